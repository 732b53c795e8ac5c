#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace lectoria::test {

// The desktop portal's GlobalShortcuts interface as a desktop offers it, on a connection of its own
// to the session bus under `service`: sessions are created and shortcuts bound at once (no dialog),
// and the test presses a bound shortcut or closes a session as the desktop would.
class FakeGlobalShortcutsPortal final : public QDBusVirtualObject {
    Q_OBJECT
public:
    struct Binding {
        QString session;
        QString id;
        QString description;
        QString preferredTrigger;
    };

    explicit FakeGlobalShortcutsPortal(QString service = QStringLiteral("org.freedesktop.portal.Desktop"));
    ~FakeGlobalShortcutsPortal() override;

    // Whether it owns its name on the bus.
    bool isServing() const { return m_serving; }

    // How the desktop behind the portal answers.
    enum class Desktop {
        // Binds each shortcut asked for and lists them in its answer, as GNOME's and KDE's do.
        binds,
        // Answers success with an empty list and binds nothing.
        bindsNothing,
        // KDE Plasma's: keeps each shortcut asked for without keys and answers success with an empty
        // list; a session token it has not seen before opens its settings at that new entry, where
        // the user gives the keys (`giveKeys`), which it reports with ShortcutsChanged.
        registersWithoutKeys,
        // The portal offers the interface but the backend it picks has none: each session's request
        // ends with response 2, as the portal answers when a backend call fails.
        backendFails,
    };
    void behaveAs(Desktop desktop) { m_desktop = desktop; }
    // The answer to the next BindShortcuts: 0 binds, 1 is the user's cancelling, 2 another end.
    void answerBindingsWith(uint response) { m_bindResponse = response; }
    // The desktop ends each session while its shortcuts are being bound, without answering.
    void closeSessionsWhileBinding(bool closes) { m_closesWhileBinding = closes; }
    // How the desktop names the trigger it gave, in its answer; empty: it names none.
    void describeTriggersAs(QString description) { m_triggerDescription = std::move(description); }

    int sessionsCreated() const { return m_sessionsCreated; }
    // The session tokens its settings were opened for, in order (a KDE-like desktop).
    QStringList settingsOpenedFor() const { return m_settingsOpenedFor; }
    // The user gives a shortcut kept without keys these keys in the desktop's settings: the binding
    // counts from now on, and the desktop reports it, described so.
    void giveKeys(const QString& session, const QString& id, const QString& description);
    // Sessions open now (created and neither closed by their owner nor by `closeSession`).
    QStringList openSessions() const { return m_openSessions; }
    QList<Binding> bindings() const { return m_bindings; }
    // The last binding made in a session still open.
    std::optional<Binding> currentBinding() const;

    // The desktop's report of a press of a shortcut of a session.
    void activate(const QString& session, const QString& id);
    // The desktop ends a session, as when its portal restarts.
    void closeSession(const QString& session);
    // The user gives a bound shortcut other keys in the desktop's settings, which it describes so.
    void changeTrigger(const QString& session, const QString& id, const QString& description);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void respond(const QString& requestPath, uint response, const QVariantMap& results);

    QString m_connectionName;
    QDBusConnection m_connection;
    QString m_service;
    bool m_serving = false;
    Desktop m_desktop = Desktop::binds;
    uint m_bindResponse = 0;
    bool m_closesWhileBinding = false;
    QString m_triggerDescription;
    int m_sessionsCreated = 0;
    QStringList m_openSessions;
    QList<Binding> m_bindings;
    // Shortcuts kept without keys, and the tokens of the sessions the desktop has seen.
    QList<Binding> m_keptWithoutKeys;
    QStringList m_knownTokens;
    // The keys given to a shortcut, by "TOKEN/ID": the desktop's settings keep them for that entry.
    QHash<QString, QString> m_keysGiven;
    QStringList m_settingsOpenedFor;
};

} // namespace lectoria::test

Q_DECLARE_METATYPE(lectoria::test::FakeGlobalShortcutsPortal::Desktop)
