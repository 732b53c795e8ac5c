#pragma once

#include "AppUnderTest.h"

#include <QString>

#include <optional>

namespace lectoria::test {

// The floating mini player of a running Lectoria as the accessibility bus shows it: its panel (the
// window with the Read button) and what is inside it, looked for there only, since the main window
// has controls of the same names.
class MiniPlayerProbe {
public:
    explicit MiniPlayerProbe(AppUnderTest& app)
        : m_app(app)
    {
    }

    // The panel, when it is on screen.
    std::optional<AccessibleObject> panel();
    // Finds a showing object of the panel now.
    std::optional<AccessibleObject> find(const AccessibleQuery& query);
    // Waits until the panel shows a button with this name (its help text: "Play", "Pause", …).
    bool waitForControl(const QString& name, int limitMs = appWaitMs);
    // Presses that button through the accessibility bus, as a screen reader user does.
    bool press(const QString& name);
    // Clicks that button with the pointer, as a person does.
    bool click(const QString& name);
    // Waits until the panel shows this reading's title.
    bool waitForTitle(const QString& title, int limitMs = appWaitMs);

private:
    AppUnderTest& m_app;
};

// Closes Lectoria's main window as the user does who goes on working in other applications (the
// program stays, and what it reads then shows in the mini player). Returns once the window is gone.
bool closeMainWindow(AppUnderTest& app);

} // namespace lectoria::test
