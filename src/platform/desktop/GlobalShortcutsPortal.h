#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QDBusMessage;

namespace lectoria {

// One global shortcut held through the desktop portal's GlobalShortcuts interface, the way a Wayland
// compositor lets an application have a key for the whole desktop: a session is created, the
// shortcut bound in it with a preferred trigger and a description (the desktop may ask the user, and
// may give another trigger), and the desktop reports each press as Activated, and other keys the
// user gives it later as ShortcutsChanged. When the desktop closes the session, the shortcut is bound
// again in a new one. GUI thread only.
class GlobalShortcutsPortal final : public QObject {
    Q_OBJECT
public:
    struct Shortcut {
        QString id;
        QString description;
        // In the portal's form, "LOGO+e".
        QString preferredTrigger;
    };

    enum class State {
        idle,
        // Creating the session or binding the shortcut.
        binding,
        bound,
        // The desktop keeps the shortcut but gave it no keys (KDE Plasma's answer until the user
        // chooses them in its settings); the session stays, and the keys come with ShortcutsChanged.
        awaitingKeys,
        // The desktop refused or did not answer; tried again at the next `bind`.
        failed,
    };
    Q_ENUM(State)

    static inline const QString defaultService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    // The session's token, the same at every start: a desktop that lists sessions in its settings by
    // their token (KDE Plasma) keeps one entry for Lectoria, with the keys the user gave it.
    static inline const QString sessionToken = QStringLiteral("lectoria");

    explicit GlobalShortcutsPortal(QDBusConnection connection = QDBusConnection::sessionBus(),
        QString service = defaultService, QObject* parent = nullptr);
    // Closes the session.
    ~GlobalShortcutsPortal() override;

    // Asks whether the desktop offers the interface (it answers its version); `done` runs with the
    // answer, on the GUI thread, unless this object is gone by then.
    void checkOffered(std::function<void(bool offered)> done);

    // Binds the shortcut, unless it is bound or being bound already.
    void bind(Shortcut shortcut);
    // Closes the session: the shortcut is let go and not bound again.
    void close();

    State state() const { return m_state; }
    // How the desktop describes the trigger it gave the shortcut; empty when it did not say.
    QString triggerDescription() const { return m_triggerDescription; }
    QString sessionHandle() const { return m_session; }

Q_SIGNALS:
    void stateChanged(lectoria::GlobalShortcutsPortal::State state);
    // The shortcut was pressed.
    void activated();
    // The desktop describes the bound shortcut's keys anew (the user changed them in its settings).
    void triggerChanged();

private Q_SLOTS:
    void handleResponse(const QDBusMessage& message);
    void handleActivated(const QDBusMessage& message);
    void handleShortcutsChanged(const QDBusMessage& message);
    void handleSessionClosed(const QDBusMessage& message);

private:
    enum class Step { none, createSession, bindShortcuts };

    void createSession();
    void bindShortcuts();
    // Sends a call that answers with a request object, and waits for that request's Response.
    void sendRequest(Step step, QDBusMessage call, const QString& token);
    void listenToRequest(const QString& path);
    void stopListeningToRequest();
    void sessionCreated(const QVariantMap& results);
    void shortcutsBound(const QVariantMap& results);
    // Closes the desktop's session without waiting.
    void endSession();
    void fail();
    void setState(State state);
    QString nextToken();

    QDBusConnection m_connection;
    QString m_service;
    Shortcut m_shortcut;
    State m_state = State::idle;
    bool m_wanted = false;
    Step m_step = Step::none;
    QString m_requestPath;
    QString m_session;
    QString m_triggerDescription;
    quint64 m_tokens = 0;
    bool m_listeningToPortal = false;
    // How long the session has been bound (invalid until it is): one the desktop closes at once, or
    // before it is bound, is not bound again and again.
    QElapsedTimer m_sessionAge;
    int m_quickCloses = 0;
};

} // namespace lectoria
