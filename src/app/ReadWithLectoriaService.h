#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace lectoria {

class AppState;
class WindowManager;

// The desktop's "Read Selected Text" entry: the method ReadSelectedText(text) on the session bus
// (ReadSelectionService names it), called by `lectoria --read-selection`. Text that is not blank becomes
// a new reading titled after the frontmost application; blank text is refused with "There's no text to
// read.", and text longer than `maximumTextLength` with the too-long error, both changing nothing; a
// text the library could not keep is answered with the not-kept error and the user's message.
// Needs no accessibility and ignores the capture flag. The text is trimmed and made a reading off
// the GUI thread, and the call is answered once the text has been judged, so the window stays
// responsive whatever the caller sends. The method CaptureSelection() runs `onCaptureSelection` (the
// global shortcut's press, which the desktop's own shortcut stands for on a Wayland session).
// Created once by the application entry; GUI thread only.
class ReadWithLectoriaService final : public QDBusVirtualObject {
    Q_OBJECT
public:
    ReadWithLectoriaService(AppState& appState, WindowManager& windowManager, QObject* parent = nullptr);
    ~ReadWithLectoriaService() override;

    // Puts the entry on the bus: its object, then its name. False when the bus is missing or the
    // name is another process's (another Lectoria runs). `service`: ReadSelectionService::serviceName()
    // but in tests.
    bool registerServicesProvider(
        QDBusConnection connection = QDBusConnection::sessionBus(), const QString& service = {});

    // A refused call: the D-Bus error's name and its message.
    struct Refusal {
        QString errorName;
        QString message;
        bool operator==(const Refusal&) const = default;
    };

    // The longest text taken, in UTF-16 code units: the longest reading the library makes of a
    // document.
    static const qsizetype maximumTextLength;

    // What the method does: the refusal of a text that is too long (at once) or blank, or of one the
    // library could not keep (with the user's message of why), else nothing. The call is answered
    // once the reading is kept and the mini player shown, or the failure beeped.
    QCoro::Task<std::optional<Refusal>> readSelectedText(QString text);

    // Runs after the CaptureSelection call has been answered.
    std::function<void()> onCaptureSelection;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QCoro::Task<void> answer(QDBusMessage message, QDBusConnection connection);

    QPointer<AppState> m_appState;
    QPointer<WindowManager> m_windowManager;
    std::optional<QDBusConnection> m_connection;
    QString m_service;
};

} // namespace lectoria
