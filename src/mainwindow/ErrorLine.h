#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lectoria {

// The application's one user-visible error line, as the views that show it need it: its text,
// its dismissal and its changes. `from` fills it from the application's coordinator.
struct ErrorLine {
    std::function<std::optional<QString>()> message;
    // Clears the line.
    std::function<void()> dismiss;
    // Calls `slot` in `context`'s thread at every change of the line, until `context` is gone.
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> slot)> observe;

    // The coordinator's `lastErrorMessage()`, `setLastErrorMessage(std::nullopt)` and
    // `lastErrorMessageChanged`.
    template <typename AppStateType> static ErrorLine from(AppStateType& appState)
    {
        ErrorLine line;
        line.message = [&appState] { return std::optional<QString>(appState.lastErrorMessage()); };
        line.dismiss = [&appState] { appState.setLastErrorMessage(std::nullopt); };
        line.observe = [&appState](QObject* context, std::function<void()> slot) {
            return QObject::connect(&appState, &AppStateType::lastErrorMessageChanged, context, std::move(slot));
        };
        return line;
    }
};

} // namespace lectoria
