// Lectoria on a Wayland desktop: the test session's headless GNOME compositor (mutter, with XWayland),
// a text editor that is a native Wayland client, and the desktop's two ways of holding Super+E for
// Lectoria: a custom shortcut of GNOME's keyboard settings, and the desktop portal's global shortcuts.
#include "CaptureTargetProcess.h"
#include "FakeGlobalShortcutsPortal.h"
#include "LectoriaSession.h"
#include "MiniPlayerProbe.h"
#include "ReadSelectedTextEntry.h"
#include "ReadingWatch.h"
#include "StoredLibrary.h"
#include "TaskRunner.h"
#include "WebBrowser.h"

#include "platform/a11y/AccessibilityStatus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gio/gio.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <QDirIterator>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <signal.h>

using namespace lectoria;
using namespace lectoria::test;

namespace {

const QString firstLine = QStringLiteral("Quiet rivers carry old songs down to the sea.");
const QString secondLine = QStringLiteral("The baker left warm bread on every doorstep before dawn.");
// Long enough to be still playing after a few clicks and keys.
const QString thirdLine = QStringLiteral(
    "Along the winding coast road the old bus rattled past fishing villages, salt marshes and white "
    "lighthouses, stopping wherever someone waved from a gate, until the driver rested by the harbour at dusk.");
const QString mediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString entrySchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString entriesPath = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
const QString lectoriaEntry = entriesPath + QStringLiteral("lectoria-read-selection/");

// Why this test cannot run here; empty when it can.
QString unavailableReason()
{
    const QString reason = qEnvironmentVariable("LECTORIA_WAYLAND_UNAVAILABLE");
    if (!reason.isEmpty())
        return QStringLiteral("no Wayland compositor in the test session: ") + reason;
    if (qEnvironmentVariable("LECTORIA_WAYLAND_DISPLAY").isEmpty())
        return QStringLiteral("not run inside the test session (scripts/test-session.sh)");
    if (QStandardPaths::findExecutable(QStringLiteral("gedit")).isEmpty())
        return QStringLiteral("gedit is not installed");
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, qPrintable(entrySchema), TRUE) : nullptr;
    if (!schema)
        return QStringLiteral("GNOME's keyboard-settings schemas are not installed");
    g_settings_schema_unref(schema);
    return LectoriaSession::unavailableReason();
}

// A GNOME session on the test session's compositor: its Wayland socket, its XWayland display, and
// GSettings kept in the home's own key file (where GNOME keeps them in dconf).
void useWaylandSession(AppHome& home, bool gnome = true)
{
    home.setVariable(QStringLiteral("WAYLAND_DISPLAY"), qEnvironmentVariable("LECTORIA_WAYLAND_DISPLAY"));
    home.setVariable(QStringLiteral("DISPLAY"), qEnvironmentVariable("LECTORIA_XWAYLAND_DISPLAY"));
    home.setVariable(QStringLiteral("XAUTHORITY"), qEnvironmentVariable("LECTORIA_XWAYLAND_AUTHORITY"));
    home.setVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    home.setVariable(QStringLiteral("XDG_CURRENT_DESKTOP"), gnome ? QStringLiteral("GNOME") : QStringLiteral("LXQt"));
    home.setVariable(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    home.setVariable(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    // Lectoria chooses its platform itself.
    home.setVariable(QStringLiteral("QT_QPA_PLATFORM"), std::nullopt);
}

// The GSettings of a home, read afresh from its key file each time.
class HomeSettings {
public:
    explicit HomeSettings(const AppHome& home)
        : m_backend(g_keyfile_settings_backend_new(
            qPrintable(home.configHome() + QStringLiteral("/glib-2.0/settings/keyfile")), "/", nullptr))
    {
    }
    ~HomeSettings() { g_object_unref(m_backend); }

    QString string(const QString& schema, const QString& path, const char* key) const
    {
        GSettings* settings = open(schema, path);
        gchar* value = g_settings_get_string(settings, key);
        const QString text = QString::fromUtf8(value);
        g_free(value);
        g_object_unref(settings);
        return text;
    }
    QStringList entries() const
    {
        GSettings* settings = open(mediaKeys, {});
        gchar** values = g_settings_get_strv(settings, "custom-keybindings");
        QStringList list;
        for (gchar** value = values; value && *value; ++value)
            list.append(QString::fromUtf8(*value));
        g_strfreev(values);
        g_object_unref(settings);
        return list;
    }
    // The user's own shortcut, as the keyboard settings write it.
    void addUserEntry(const QString& name, const QString& command, const QString& binding)
    {
        const QString path = entriesPath + QStringLiteral("custom0/");
        GSettings* entry = open(entrySchema, path);
        g_settings_set_string(entry, "name", qPrintable(name));
        g_settings_set_string(entry, "command", qPrintable(command));
        g_settings_set_string(entry, "binding", qPrintable(binding));
        g_object_unref(entry);
        GSettings* settings = open(mediaKeys, {});
        const QByteArray bytes = path.toUtf8();
        const gchar* list[] = { bytes.constData(), nullptr };
        g_settings_set_strv(settings, "custom-keybindings", list);
        g_object_unref(settings);
        g_settings_sync();
    }

private:
    GSettings* open(const QString& schema, const QString& path) const
    {
        GSettingsSchema* found
            = g_settings_schema_source_lookup(g_settings_schema_source_get_default(), qPrintable(schema), TRUE);
        GSettings* settings
            = g_settings_new_full(found, m_backend, path.isEmpty() ? nullptr : path.toUtf8().constData());
        g_settings_schema_unref(found);
        return settings;
    }

    GSettingsBackend* m_backend;
};

// The environment of an X client of the compositor's XWayland.
QProcessEnvironment xwaylandEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("LECTORIA_XWAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XAUTHORITY"), qEnvironmentVariable("LECTORIA_XWAYLAND_AUTHORITY"));
    return environment;
}

// The process and the title of the window that the compositor holds active on XWayland.
QString xwaylandActiveWindow()
{
    QProcess active;
    active.setProcessEnvironment(xwaylandEnvironment());
    active.start(QStringLiteral("xdotool"),
        { QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid"), QStringLiteral("getwindowname") });
    if (!active.waitForFinished(30000) || active.exitCode() != 0)
        return {};
    return QString::fromUtf8(active.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).join(u' ');
}

// A keyboard and a pointer of the compositor, through its remote-desktop interface, as a person uses
// them. While a keyboard exists the focused window is active, as on a desktop with one. The pointer
// goes to a point of the screen through a screen-cast stream of the whole monitor, which the
// compositor's session is linked to: without one it moves only relative to where it is.
class CompositorInput : public QObject {
    Q_OBJECT
public:
    bool start()
    {
        const QDBusMessage created = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("CreateSession")));
        if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) {
            qWarning("No remote-desktop session: %s", qPrintable(created.errorMessage()));
            return false;
        }
        m_session = created.arguments().constFirst().value<QDBusObjectPath>().path();
        if (const QString reason = qEnvironmentVariable("LECTORIA_SCREENCAST_UNAVAILABLE"); !reason.isEmpty())
            m_pointerUnavailable
                = QStringLiteral("the compositor has no screen-cast stream for its pointer: ") + reason;
        else if (!recordMonitor())
            return false;
        // The compositor plugs the keyboard in at its first key.
        if (!call(QStringLiteral("Start"), {}) || !press({ shift }))
            return false;
        if (m_stream.isEmpty())
            return true;
        // Motion on the stream counts only once the compositor has it running.
        if (!waitUntil([this] { return m_streamNode.has_value(); })) {
            qWarning("The screen-cast stream %s never started", qPrintable(m_stream));
            return false;
        }
        return true;
    }
    // Why the pointer cannot go to a point here; empty when it can.
    QString pointerUnavailable() const { return m_pointerUnavailable; }
    // Presses the keys (keysyms) in order and lets them go in the reverse order.
    bool press(const QList<quint32>& keys)
    {
        for (const quint32 key : keys) {
            if (!call(QStringLiteral("NotifyKeyboardKeysym"), { key, true }))
                return false;
        }
        for (auto key = keys.crbegin(); key != keys.crend(); ++key) {
            if (!call(QStringLiteral("NotifyKeyboardKeysym"), { *key, false }))
                return false;
        }
        return true;
    }
    // Moves the pointer to this point of an XWayland window in one move and clicks the left button,
    // once XWayland has the pointer there.
    bool click(QPoint point)
    {
        if (m_stream.isEmpty()) {
            qWarning("%s", qPrintable(m_pointerUnavailable));
            return false;
        }
        if (!call(QStringLiteral("NotifyPointerMotionAbsolute"), { m_stream, double(point.x()), double(point.y()) }))
            return false;
        std::optional<QPoint> there;
        if (!waitUntil([&] { return (there = xwaylandPointer()) == point; })) {
            qWarning("The pointer was sent to %d,%d, and XWayland has it at %s", point.x(), point.y(),
                there ? qPrintable(QStringLiteral("%1,%2").arg(there->x()).arg(there->y())) : "no place");
            return false;
        }
        return call(QStringLiteral("NotifyPointerButton"), { leftButton, true })
            && call(QStringLiteral("NotifyPointerButton"), { leftButton, false });
    }

    static constexpr quint32 control = 0xffe3;
    static constexpr quint32 shift = 0xffe1;
    static constexpr quint32 alt = 0xffe9;
    static constexpr quint32 home = 0xff50;
    static constexpr quint32 end = 0xff57;
    static constexpr quint32 down = 0xff54;
    static constexpr quint32 f4 = 0xffc1;
    static constexpr quint32 x = 0x78;
    static constexpr quint32 a = 0x61;

private Q_SLOTS:
    void streamAdded(uint node) { m_streamNode = node; }

private:
    // A screen-cast session of the compositor's monitor, linked to the remote-desktop session, which
    // starts it.
    bool recordMonitor()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, m_session, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({ QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), QStringLiteral("SessionId") });
        const QDBusMessage id = QDBusConnection::sessionBus().call(get);
        if (id.type() != QDBusMessage::ReplyMessage || id.arguments().isEmpty()) {
            qWarning("The remote-desktop session has no id: %s", qPrintable(id.errorMessage()));
            return false;
        }
        QDBusMessage create = QDBusMessage::createMethodCall(screenCast, QStringLiteral("/org/gnome/Mutter/ScreenCast"),
            QStringLiteral("org.gnome.Mutter.ScreenCast"), QStringLiteral("CreateSession"));
        create.setArguments({ QVariantMap { { QStringLiteral("remote-desktop-session-id"),
            id.arguments().constFirst().value<QDBusVariant>().variant().toString() } } });
        const QDBusMessage created = QDBusConnection::sessionBus().call(create);
        if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) {
            qWarning("No screen-cast session: %s", qPrintable(created.errorMessage()));
            return false;
        }
        // The empty connector is the primary monitor, the only one of the headless compositor.
        QDBusMessage record = QDBusMessage::createMethodCall(screenCast,
            created.arguments().constFirst().value<QDBusObjectPath>().path(),
            QStringLiteral("org.gnome.Mutter.ScreenCast.Session"), QStringLiteral("RecordMonitor"));
        record.setArguments({ QString(), QVariantMap() });
        const QDBusMessage recording = QDBusConnection::sessionBus().call(record);
        if (recording.type() != QDBusMessage::ReplyMessage || recording.arguments().isEmpty()) {
            qWarning("No screen-cast stream of the monitor: %s", qPrintable(recording.errorMessage()));
            return false;
        }
        m_stream = recording.arguments().constFirst().value<QDBusObjectPath>().path();
        return QDBusConnection::sessionBus().connect(screenCast, m_stream,
            QStringLiteral("org.gnome.Mutter.ScreenCast.Stream"), QStringLiteral("PipeWireStreamAdded"), this,
            SLOT(streamAdded(uint)));
    }
    static std::optional<QPoint> xwaylandPointer()
    {
        QProcess where;
        where.setProcessEnvironment(xwaylandEnvironment());
        where.start(QStringLiteral("xdotool"), { QStringLiteral("getmouselocation"), QStringLiteral("--shell") });
        if (!where.waitForFinished(30000) || where.exitCode() != 0)
            return std::nullopt;
        QPoint point;
        for (const QByteArray& line : where.readAllStandardOutput().split('\n')) {
            if (line.startsWith("X="))
                point.setX(line.mid(2).toInt());
            else if (line.startsWith("Y="))
                point.setY(line.mid(2).toInt());
        }
        return point;
    }
    bool call(const QString& method, const QList<QVariant>& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, m_session, QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), method);
        message.setArguments(arguments);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning("%s: %s", qPrintable(method), qPrintable(reply.errorMessage()));
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    static inline const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    static inline const QString screenCast = QStringLiteral("org.gnome.Mutter.ScreenCast");
    static constexpr qint32 leftButton = 0x110; // BTN_LEFT
    QString m_session;
    QString m_stream;
    std::optional<uint> m_streamNode;
    QString m_pointerUnavailable;
};

// A display of the test's own, ended as a session ends: an X server, or a GNOME compositor with its
// XWayland (on a bus of its own, so that it meets the session's compositor nowhere).
class OwnDisplay {
public:
    ~OwnDisplay()
    {
        end();
        m_process.waitForFinished(10000);
    }
    bool startXServer()
    {
        m_process.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        if (!m_process.waitForStarted(appWaitMs)
            || !waitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }))
            return false;
        m_display = u':' + QString::fromUtf8(m_process.readLine()).trimmed();
        m_serverPid = m_process.processId();
        return m_display.size() > 1;
    }
    bool startCompositor()
    {
        if (!m_files.isValid())
            return false;
        const QString tell = m_files.filePath(QStringLiteral("compositor"));
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("dbus-run-session"),
            { QStringLiteral("--"), QStringLiteral("mutter"), QStringLiteral("--headless"), QStringLiteral("--wayland"),
                QStringLiteral("--virtual-monitor"), QStringLiteral("1280x800"), QStringLiteral("--sm-disable"),
                QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"),
                QStringLiteral("printf '%s\\n' \"$WAYLAND_DISPLAY\" \"$DISPLAY\" \"$XAUTHORITY\" \"$PPID\" >\"$1.tmp\" "
                               "&& mv \"$1.tmp\" \"$1\" && exec tail --pid=\"$PPID\" -f /dev/null"),
                QStringLiteral("bash"), tell });
        if (!m_process.waitForStarted(appWaitMs)
            || !waitUntil([&] { return QFile::exists(tell) || m_process.state() == QProcess::NotRunning; }))
            return false;
        QFile file(tell);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        if (lines.size() < 4)
            return false;
        m_wayland = lines[0].startsWith(u'/') ? lines[0] : qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + lines[0];
        m_display = lines[1];
        m_authority = lines[2];
        m_serverPid = lines[3].toLongLong();
        return !m_display.isEmpty() && m_serverPid > 0;
    }
    void useIn(AppHome& home) const
    {
        home.setVariable(QStringLiteral("DISPLAY"), m_display);
        home.setVariable(
            QStringLiteral("XAUTHORITY"), m_authority.isEmpty() ? std::nullopt : std::optional(m_authority));
        home.setVariable(QStringLiteral("QT_QPA_PLATFORM"), std::nullopt);
        if (m_wayland.isEmpty()) {
            home.setVariable(QStringLiteral("WAYLAND_DISPLAY"), std::nullopt);
            home.setVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
            return;
        }
        home.setVariable(QStringLiteral("WAYLAND_DISPLAY"), m_wayland);
        home.setVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        home.setVariable(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        home.setVariable(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    }
    // The server or the compositor goes at once, as when it crashes.
    void end()
    {
        if (m_serverPid > 0)
            ::kill(pid_t(m_serverPid), SIGKILL);
        m_serverPid = 0;
    }

private:
    QTemporaryDir m_files;
    QProcess m_process;
    QString m_wayland;
    QString m_display;
    QString m_authority;
    qint64 m_serverPid = 0;
};

// The crash reports a run left for its next start.
QStringList pendingReports(const AppHome& home)
{
    QStringList found;
    QDirIterator files(home.path(), { QStringLiteral("*.pending") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        found.append(files.next());
    return found;
}

} // namespace

class WaylandSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void keyboardSettingsHoldSuperEForTheSelection();
    void usersOwnSuperEIsLeftAlone();
    void desktopPortalHoldsSuperE();
    void theKeysTheDesktopGaveAreNamed();
    void aPortalThatHoldsNothingIsNotTheWay_data();
    void aPortalThatHoldsNothingIsNotTheWay();
    void aClickInTheMiniPlayerLeavesTheEditorItsKeys();
    void aDesktopThatAsksForKeysKeepsTheShortcut();
    void anX11ApplicationOffTheBusIsRead();
    void theEditorLeftForLectoriasWindowIsRead();
    void aWebPageReadsAsItShows();
    void theSessionEndingIsAQuit_data();
    void theSessionEndingIsAQuit();
    void cleanup();
    void cleanupTestCase();

private:
    // A text editor of the Wayland session with `line` selected, in front with the keyboard focus.
    bool startEditorWithSelection(const AppHome& home, int line);
    // Selects that line of the editor's text with the keyboard; whether `expected` became the selection.
    bool selectLine(int line, const QString& expected);
    // Whether the editor's text has the keyboard focus and no window of Lectoria is active.
    bool editorHasTheKeyboard();
    void stopEditor();
    // The newest reading once there are `count`.
    std::optional<QJsonObject> waitForReadings(const AppHome& home, qsizetype count);
    bool openShortcutSettings(AppUnderTest& app);
    bool isOnXWayland(qint64 pid);

    CompositorInput m_input;
    QTemporaryDir m_documents;
    QString m_document;
    std::unique_ptr<QProcess> m_editor;
    std::optional<AccessibleObject> m_editorText;
    std::unique_ptr<AppUnderTest> m_editorOnBus;
    std::optional<bool> m_accessibilityWasOn;
    std::unique_ptr<LectoriaSession> m_session;
};

void WaylandSessionTest::initTestCase()
{
    QVERIFY(m_documents.isValid());
    m_document = m_documents.filePath(QStringLiteral("notes.txt"));
    QFile file(m_document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write((QStringList { firstLine, secondLine, thirdLine }.join(u'\n') + u'\n').toUtf8());
    file.close();
    QVERIFY(m_input.start());
    // The user's desktop lets assistive programs read other applications.
    m_accessibilityWasOn = run(AccessibilityStatus::isEnabled());
    QVERIFY(run(AccessibilityStatus::setEnabled(true)));
}

void WaylandSessionTest::cleanup()
{
    if (QTest::currentTestFailed() && m_session)
        qWarning("Output of lectoria:\n%s", m_session->app().output().constData());
    if (QTest::currentTestFailed() && m_editor)
        qWarning("Output of gedit:\n%s", m_editor->readAll().constData());
    stopEditor();
    m_session.reset();
}

void WaylandSessionTest::cleanupTestCase()
{
    if (m_accessibilityWasOn)
        run(AccessibilityStatus::setEnabled(*m_accessibilityWasOn));
}

bool WaylandSessionTest::startEditorWithSelection(const AppHome& home, int line)
{
    stopEditor();
    m_editor = std::make_unique<QProcess>();
    m_editor->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = home.environment();
    m_editor->setProcessEnvironment(environment);
    m_editor->start(QStringLiteral("gedit"), { m_document });
    if (!m_editor->waitForStarted(appWaitMs))
        return false;
    AccessibilityClient& bus = m_session->app().accessibility();
    m_editorText.reset();
    // Shown in front with the focus in its text.
    const bool focused = waitUntil([&] {
        const auto root = bus.applicationOf(m_editor->processId());
        if (!root)
            return false;
        for (const AccessibleObject& text : bus.findAll(*root, byName(QString(), QStringLiteral("text")))) {
            if (bus.has(text, AccessibilityClient::focused)
                && bus.text(text).value_or(QString()).contains(secondLine)) {
                m_editorText = text;
                return true;
            }
        }
        return false;
    });
    if (!focused) {
        const auto root = bus.applicationOf(m_editor->processId());
        qWarning(
            "gedit never showed its text with the focus:\n%s", root ? qPrintable(bus.dump(*root)) : "not on the bus");
        return false;
    }
    return selectLine(line, QStringList { firstLine, secondLine, thirdLine }.at(line));
}

bool WaylandSessionTest::selectLine(int line, const QString& expected)
{
    // Selected as a person selects a line: to the document's start, down, and Shift+End.
    using Keys = CompositorInput;
    if (!m_input.press({ Keys::control, Keys::home }))
        return false;
    for (int i = 0; i < line; ++i) {
        if (!m_input.press({ Keys::down }))
            return false;
    }
    // The long last line wraps in the window, where End stops: Control+Shift+End selects it whole.
    const QList<quint32> toTheEnd = line == 2 ? QList<quint32> { Keys::control, Keys::shift, Keys::end }
                                              : QList<quint32> { Keys::shift, Keys::end };
    if (!m_input.press(toTheEnd))
        return false;
    AccessibilityClient& bus = m_session->app().accessibility();
    return waitUntil([&] {
        const QList<std::pair<int, int>> ranges = bus.selections(*m_editorText);
        const QString text = bus.text(*m_editorText).value_or(QString());
        return ranges.size() == 1 && text.mid(ranges[0].first, ranges[0].second - ranges[0].first) == expected;
    });
}

bool WaylandSessionTest::editorHasTheKeyboard()
{
    AccessibilityClient& bus = m_session->app().accessibility();
    const auto lectoria = m_session->app().root();
    if (!m_editorText || !lectoria || !bus.has(*m_editorText, AccessibilityClient::focused))
        return false;
    const QList<AccessibleObject> windows = bus.children(*lectoria);
    return std::none_of(windows.cbegin(), windows.cend(),
        [&](const AccessibleObject& window) { return bus.has(window, AccessibilityClient::active); });
}

void WaylandSessionTest::stopEditor()
{
    if (!m_editor)
        return;
    m_editor->terminate();
    if (!m_editor->waitForFinished(10000)) {
        m_editor->kill();
        m_editor->waitForFinished(10000);
    }
    m_editor.reset();
}

std::optional<QJsonObject> WaylandSessionTest::waitForReadings(const AppHome& home, qsizetype count)
{
    if (!waitUntil([&] { return storedReadings(home).size() >= count; }))
        return std::nullopt;
    return storedReadings(home).first().toObject();
}

bool WaylandSessionTest::openShortcutSettings(AppUnderTest& app)
{
    return app.activate(byName(QStringLiteral("Settings"), QStringLiteral("push button")))
        && app.waitFor(byName(QStringLiteral("Shortcut"), QStringLiteral("check box"))).has_value();
}

bool WaylandSessionTest::isOnXWayland(qint64 pid)
{
    QProcess search;
    search.setProcessEnvironment(xwaylandEnvironment());
    search.start(
        QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid) });
    return search.waitForFinished(30000) && search.exitCode() == 0
        && !search.readAllStandardOutput().trimmed().isEmpty();
}

void WaylandSessionTest::keyboardSettingsHoldSuperEForTheSelection()
{
    m_session = std::make_unique<LectoriaSession>();
    AppHome& home = m_session->home();
    useWaylandSession(home);
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());
    AppUnderTest& app = m_session->app();
    // Its windows are XWayland's, where the mini player can float above the others.
    QVERIFY2(isOnXWayland(app.pid()), "Lectoria has no window on XWayland");

    // GNOME without global shortcuts: Super+E is a custom shortcut that runs this very program.
    const QString command = LectoriaSession::program() + QStringLiteral(" --read-selection");
    HomeSettings settings(home);
    QVERIFY2(waitUntil([&] { return HomeSettings(home).entries().contains(lectoriaEntry); }),
        qPrintable(HomeSettings(home).entries().join(u' ')));
    QCOMPARE(settings.string(entrySchema, lectoriaEntry, "name"), QStringLiteral("Lectoria: Read Selected Text"));
    QCOMPARE(settings.string(entrySchema, lectoriaEntry, "binding"), QStringLiteral("<Super>e"));
    QCOMPARE(settings.string(entrySchema, lectoriaEntry, "command"), command);

    // The user selects a line in the editor and presses Super+E: the desktop runs the command.
    QVERIFY(startEditorWithSelection(home, 0));
    const qsizetype before = storedReadings(home).size();
    QProcess shortcut;
    shortcut.setProcessEnvironment(home.environment());
    shortcut.setStandardInputFile(QProcess::nullDevice());
    shortcut.setProcessChannelMode(QProcess::MergedChannels);
    shortcut.start(LectoriaSession::program(), { QStringLiteral("--read-selection") });
    QVERIFY(shortcut.waitForFinished(appWaitMs));
    QVERIFY2(shortcut.exitCode() == 0, shortcut.readAll().constData());

    // Exactly that line, titled after the editor that the accessibility bus named the active one.
    const auto reading = waitForReadings(home, before + 1);
    QVERIFY(reading);
    QCOMPARE(reading->value(QStringLiteral("source")).toString(), QStringLiteral("selectedText"));
    QCOMPARE(storedlibrary::text(home, *reading), firstLine);
    QCOMPARE(reading->value(QStringLiteral("sourceAppBundleID")).toString(), QStringLiteral("org.gnome.gedit"));
    QCOMPARE(reading->value(QStringLiteral("title")).toString(), QStringLiteral("gedit"));

    // The settings switch takes the shortcut away, and puts it back.
    QVERIFY(openShortcutSettings(app));
    QVERIFY(app.activate(byName(QStringLiteral("Shortcut"), QStringLiteral("check box")), QStringLiteral("Toggle")));
    QVERIFY(waitUntil([&] { return !HomeSettings(home).entries().contains(lectoriaEntry); }));
    QCOMPARE(HomeSettings(home).string(entrySchema, lectoriaEntry, "command"), QString());
    QVERIFY(app.activate(byName(QStringLiteral("Shortcut"), QStringLiteral("check box")), QStringLiteral("Toggle")));
    QVERIFY(waitUntil([&] { return HomeSettings(home).entries().contains(lectoriaEntry); }));
    QCOMPARE(HomeSettings(home).string(entrySchema, lectoriaEntry, "command"), command);
    const auto caption
        = app.waitFor(nameContaining(QStringLiteral("Lectoria: Read Selected Text"), QStringLiteral("label")));
    QVERIFY(caption);

    // Quitting gives Super+E back to the desktop (its command would find no Lectoria to read), and the
    // next start takes it again.
    QVERIFY(app.terminate());
    QVERIFY(!HomeSettings(home).entries().contains(lectoriaEntry));
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());
    QVERIFY(waitUntil([&] { return HomeSettings(home).entries().contains(lectoriaEntry); }));
    QCOMPARE(HomeSettings(home).string(entrySchema, lectoriaEntry, "command"), command);
}

void WaylandSessionTest::usersOwnSuperEIsLeftAlone()
{
    m_session = std::make_unique<LectoriaSession>();
    AppHome& home = m_session->home();
    useWaylandSession(home);
    HomeSettings(home).addUserEntry(QStringLiteral("Files"), QStringLiteral("nautilus"), QStringLiteral("<Super>e"));
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());
    AppUnderTest& app = m_session->app();

    // The settings say why Super+E does not read, and what to bind instead.
    QVERIFY(openShortcutSettings(app));
    QVERIFY(app.waitFor(nameContaining(
        QStringLiteral("Super+E is already a shortcut in your keyboard settings"), QStringLiteral("label"))));
    QVERIFY(app.find(nameContaining(QStringLiteral("--read-selection"), QStringLiteral("label"))));
    // The user's shortcut is as it was, and Lectoria's is not there.
    const HomeSettings settings(home);
    QCOMPARE(settings.entries(), QStringList { entriesPath + QStringLiteral("custom0/") });
    QCOMPARE(
        settings.string(entrySchema, entriesPath + QStringLiteral("custom0/"), "binding"), QStringLiteral("<Super>e"));
    QCOMPARE(
        settings.string(entrySchema, entriesPath + QStringLiteral("custom0/"), "command"), QStringLiteral("nautilus"));
    QCOMPARE(settings.string(entrySchema, lectoriaEntry, "command"), QString());
}

void WaylandSessionTest::desktopPortalHoldsSuperE()
{
    FakeGlobalShortcutsPortal portal;
    QVERIFY2(portal.isServing(), "another desktop portal owns the name");
    m_session = std::make_unique<LectoriaSession>();
    AppHome& home = m_session->home();
    useWaylandSession(home);
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());

    // A session with the shortcut bound, Super+E preferred, described for the desktop's settings.
    QVERIFY(waitUntil([&] { return portal.currentBinding().has_value(); }));
    const auto binding = *portal.currentBinding();
    QCOMPARE(binding.preferredTrigger, QStringLiteral("LOGO+e"));
    QCOMPARE(binding.description, QStringLiteral("Read Selected Text"));
    // The keyboard settings get no second binding of the keys.
    QVERIFY(!HomeSettings(home).entries().contains(lectoriaEntry));

    // A press the desktop reports reads the selection of the editor in front.
    QVERIFY(startEditorWithSelection(home, 0));
    const qsizetype before = storedReadings(home).size();
    portal.activate(binding.session, binding.id);
    auto reading = waitForReadings(home, before + 1);
    QVERIFY(reading);
    QCOMPARE(storedlibrary::text(home, *reading), firstLine);
    QCOMPARE(reading->value(QStringLiteral("sourceAppBundleID")).toString(), QStringLiteral("org.gnome.gedit"));

    // The desktop ends the session: the shortcut is bound again in a new one, and works there.
    portal.closeSession(binding.session);
    QVERIFY(waitUntil([&] { return portal.sessionsCreated() == 2 && portal.currentBinding(); }));
    QVERIFY(startEditorWithSelection(home, 1));
    portal.activate(portal.currentBinding()->session, portal.currentBinding()->id);
    reading = waitForReadings(home, before + 2);
    QVERIFY(reading);
    QCOMPARE(storedlibrary::text(home, *reading), secondLine);
}

// The desktop's portal gave the shortcut keys of its own: the library's empty history, the pane's
// hint and the Add screen name those, and the new ones at once when the desktop binds it again or
// the user changes them in its settings.
void WaylandSessionTest::theKeysTheDesktopGaveAreNamed()
{
    FakeGlobalShortcutsPortal portal;
    QVERIFY2(portal.isServing(), "another desktop portal owns the name");
    portal.describeTriggersAs(QStringLiteral("Ctrl+Alt+R"));
    m_session = std::make_unique<LectoriaSession>();
    useWaylandSession(m_session->home());
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());
    AppUnderTest& app = m_session->app();
    QVERIFY(waitUntil([&] { return portal.currentBinding().has_value(); }));
    const auto history = [](const QString& keys) {
        return byName(
            QStringLiteral("Text you read with %1, from the clipboard, or by pasting is kept here.").arg(keys),
            QStringLiteral("label"));
    };
    const auto showsCaps = [&app](const QStringList& keys) {
        for (const QString& key : keys) {
            if (!app.waitFor(byName(key)))
                return false;
        }
        return !app.find(byName(QStringLiteral("Super")));
    };

    QVERIFY(app.activate(byName(QStringLiteral("History"), QStringLiteral("push button"))));
    QVERIFY(app.waitFor(history(QStringLiteral("Ctrl+Alt+R"))));
    QVERIFY(showsCaps({ QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("R") }));

    // The desktop ends the session and binds the shortcut again with other keys.
    portal.describeTriggersAs(QStringLiteral("Ctrl+Alt+T"));
    portal.closeSession(portal.currentBinding()->session);
    QVERIFY(waitUntil([&] { return portal.sessionsCreated() == 2 && portal.currentBinding(); }));
    QVERIFY(app.waitFor(history(QStringLiteral("Ctrl+Alt+T"))));
    QVERIFY(app.waitForNo(history(QStringLiteral("Ctrl+Alt+R"))));

    QVERIFY(app.activate(byName(QStringLiteral("Add to library"), QStringLiteral("push button"))));
    QVERIFY(app.waitFor(byName(QStringLiteral("From any app"))));
    QVERIFY(showsCaps({ QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("T") }));

    // The user gives it other keys in the desktop's settings, with the Add screen in view.
    const auto binding = *portal.currentBinding();
    portal.changeTrigger(binding.session, binding.id, QStringLiteral("Meta+Shift+S"));
    QVERIFY(showsCaps({ QStringLiteral("Meta"), QStringLiteral("Shift"), QStringLiteral("S") }));
    QVERIFY(app.waitForNo(byName(QStringLiteral("Ctrl"))));
}

void WaylandSessionTest::aPortalThatHoldsNothingIsNotTheWay_data()
{
    QTest::addColumn<FakeGlobalShortcutsPortal::Desktop>("behaviour");
    QTest::addColumn<bool>("gnome");
    using Desktop = FakeGlobalShortcutsPortal::Desktop;
    QTest::newRow("GNOME, success with an empty list") << Desktop::bindsNothing << true;
    QTest::newRow("GNOME, the portal's backend fails") << Desktop::backendFails << true;
    QTest::newRow("another desktop, the portal's backend fails") << Desktop::backendFails << false;
}

// A portal that offers global shortcuts but binds nothing: on GNOME the keyboard settings hold Super+E
// after all; elsewhere the settings say what to bind.
void WaylandSessionTest::aPortalThatHoldsNothingIsNotTheWay()
{
    QFETCH(FakeGlobalShortcutsPortal::Desktop, behaviour);
    QFETCH(bool, gnome);
    FakeGlobalShortcutsPortal portal;
    QVERIFY2(portal.isServing(), "another desktop portal owns the name");
    portal.behaveAs(behaviour);
    m_session = std::make_unique<LectoriaSession>();
    AppHome& home = m_session->home();
    useWaylandSession(home, gnome);
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());
    AppUnderTest& app = m_session->app();

    QVERIFY(waitUntil([&] { return portal.sessionsCreated() > 0; }));
    const QString command = LectoriaSession::program() + QStringLiteral(" --read-selection");
    QVERIFY(openShortcutSettings(app));
    if (gnome) {
        QVERIFY2(waitUntil([&] { return HomeSettings(home).entries().contains(lectoriaEntry); }),
            qPrintable(HomeSettings(home).entries().join(u' ')));
        QCOMPARE(HomeSettings(home).string(entrySchema, lectoriaEntry, "binding"), QStringLiteral("<Super>e"));
        QCOMPARE(HomeSettings(home).string(entrySchema, lectoriaEntry, "command"), command);
        QVERIFY(app.waitFor(nameContaining(QStringLiteral("Lectoria: Read Selected Text"), QStringLiteral("label"))));
    } else {
        QVERIFY(app.waitFor(
            nameContaining(QStringLiteral("This desktop doesn't let apps set a shortcut"), QStringLiteral("label"))));
        QVERIFY(app.find(nameContaining(QStringLiteral("--read-selection"), QStringLiteral("label"))));
        QVERIFY(!HomeSettings(home).entries().contains(lectoriaEntry));
    }
    QVERIFY(!app.find(nameContaining(QStringLiteral("Your desktop holds this shortcut"), QStringLiteral("label"))));
    QVERIFY(!portal.currentBinding());
    QVERIFY(portal.openSessions().isEmpty());
}

// The user clicks the mini player's controls with the compositor's pointer while working in the
// editor: each control acts at the first click, the editor keeps the keyboard (the next key is typed
// there), and the next Super+E reads from it again.
void WaylandSessionTest::aClickInTheMiniPlayerLeavesTheEditorItsKeys()
{
    if (const QString reason = m_input.pointerUnavailable(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    FakeGlobalShortcutsPortal portal;
    QVERIFY2(portal.isServing(), "another desktop portal owns the name");
    m_session = std::make_unique<LectoriaSession>();
    QVERIFY(m_session->isServing());
    AppHome& home = m_session->home();
    useWaylandSession(home);
    QVERIFY(m_session->start());
    QVERIFY(m_session->signInFromSignInWindow(QStringLiteral("grace@example.org")));
    AppUnderTest& app = m_session->app();
    QVERIFY(waitUntil([&] { return portal.currentBinding().has_value(); }));
    // The user works in other applications: Lectoria's window is closed (the program stays).
    const AccessibleQuery mainWindow = byName(QStringLiteral("Lectoria"), QStringLiteral("frame"));
    // Alt+F4 closes the window the compositor holds active: Lectoria's main window, once it has shown.
    QVERIFY(app.waitFor(mainWindow));
    QString active;
    QVERIFY2(waitUntil([&] {
        active = xwaylandActiveWindow();
        return active == QStringLiteral("%1 Lectoria").arg(app.pid());
    }),
        qPrintable(QStringLiteral("the compositor's active window: ") + active));
    QVERIFY(m_input.press({ CompositorInput::alt, CompositorInput::f4 }));
    QVERIFY(app.waitForNo(mainWindow));

    QVERIFY(startEditorWithSelection(home, 2));
    const qsizetype before = storedReadings(home).size();
    portal.activate(portal.currentBinding()->session, portal.currentBinding()->id);
    const auto reading = waitForReadings(home, before + 1);
    QVERIFY(reading);
    QCOMPARE(storedlibrary::text(home, *reading), thirdLine);
    MiniPlayerProbe miniPlayer(app);
    QVERIFY(miniPlayer.waitForControl(QStringLiteral("Play")));
    QVERIFY(editorHasTheKeyboard());

    // Each control acts at the first click: the control turns into `then`.
    const auto click = [&](const QString& control, const QString& then) {
        const auto button = miniPlayer.find(byName(control, QStringLiteral("push button")));
        const auto box = button ? app.accessibility().extents(*button) : std::nullopt;
        if (!box || box->isEmpty() || !m_input.click(box->center()))
            return false;
        if (!miniPlayer.waitForControl(then)) {
            qWarning("A click on %s at %d,%d did not make it %s", qPrintable(control), box->center().x(),
                box->center().y(), qPrintable(then));
            return false;
        }
        return true;
    };
    QVERIFY(click(QStringLiteral("Play"), QStringLiteral("Pause")));
    QVERIFY2(editorHasTheKeyboard(), "a click on Play took the keyboard from the editor");
    // The key typed next replaces the editor's selection.
    QVERIFY(m_input.press({ CompositorInput::x }));
    QVERIFY2(waitUntil([&] {
        const QString text = app.accessibility().text(*m_editorText).value_or(QString());
        return text.contains(secondLine + QStringLiteral("\nx")) && !text.contains(thirdLine);
    }),
        "the key after a click on Play never reached the editor");
    // A busy machine may have let the reading end meanwhile: it is played again to be paused.
    if (!miniPlayer.find(byName(QStringLiteral("Pause"), QStringLiteral("push button"))))
        QVERIFY(click(QStringLiteral("Play"), QStringLiteral("Pause")));
    QVERIFY(click(QStringLiteral("Pause"), QStringLiteral("Play")));
    QVERIFY2(editorHasTheKeyboard(), "a click on Pause took the keyboard from the editor");

    // The next Super+E reads the editor's selection again.
    QVERIFY(selectLine(1, secondLine));
    portal.activate(portal.currentBinding()->session, portal.currentBinding()->id);
    const auto next = waitForReadings(home, before + 2);
    QVERIFY2(next, "Super+E after the clicks read nothing");
    QCOMPARE(storedlibrary::text(home, *next), secondLine);
}

// KDE Plasma's portal keeps the shortcut without keys and opens its settings at a new entry named
// after the session's token: the row says the keys are to be given there, no hint names a key, and
// the keys the user gives come to Lectoria and read. The next start is the same entry: the desktop's
// settings do not open again.
void WaylandSessionTest::aDesktopThatAsksForKeysKeepsTheShortcut()
{
    FakeGlobalShortcutsPortal portal;
    QVERIFY2(portal.isServing(), "another desktop portal owns the name");
    portal.behaveAs(FakeGlobalShortcutsPortal::Desktop::registersWithoutKeys);
    m_session = std::make_unique<LectoriaSession>();
    AppHome& home = m_session->home();
    useWaylandSession(home, false);
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());
    AppUnderTest& app = m_session->app();
    QVERIFY(waitUntil([&] { return portal.sessionsCreated() > 0; }));

    // No hint names a key that does nothing.
    QVERIFY(app.activate(byName(QStringLiteral("History"), QStringLiteral("push button"))));
    QVERIFY(app.waitFor(
        byName(QStringLiteral("Text you read from other apps, from the clipboard, or by pasting is kept here."),
            QStringLiteral("label"))));
    QVERIFY(openShortcutSettings(app));
    QVERIFY(app.waitFor(nameContaining(QStringLiteral("it has no keys yet"), QStringLiteral("label"))));
    QVERIFY(!app.find(nameContaining(QStringLiteral("doesn't let apps set a shortcut"), QStringLiteral("label"))));
    QVERIFY(app.find(byName(QStringLiteral("Keep Lectoria ready from when you log in."), QStringLiteral("label"))));
    QCOMPARE(portal.openSessions().size(), 1);
    QCOMPARE(portal.settingsOpenedFor().size(), 1);

    // The user gives it keys in the desktop's settings.
    const QString session = portal.openSessions().constFirst();
    portal.giveKeys(session, QStringLiteral("read-selected-text"), QStringLiteral("Ctrl+Alt+R"));
    QVERIFY(app.waitFor(nameContaining(QStringLiteral("press Ctrl+Alt+R."), QStringLiteral("label"))));
    QVERIFY(
        app.waitFor(byName(QStringLiteral("Keep Ctrl+Alt+R ready from when you log in."), QStringLiteral("label"))));
    QVERIFY(startEditorWithSelection(home, 0));
    const qsizetype before = storedReadings(home).size();
    portal.activate(session, QStringLiteral("read-selected-text"));
    const auto reading = waitForReadings(home, before + 1);
    QVERIFY(reading);
    QCOMPARE(storedlibrary::text(home, *reading), firstLine);

    // The next start: the same entry of the desktop's settings, with its keys.
    QVERIFY(app.terminate());
    QVERIFY(portal.openSessions().isEmpty());
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());
    QVERIFY(openShortcutSettings(m_session->app()));
    QVERIFY(m_session->app().waitFor(nameContaining(QStringLiteral("press Ctrl+Alt+R."), QStringLiteral("label"))));
    QCOMPARE(portal.sessionsCreated(), 2);
    QCOMPARE(portal.settingsOpenedFor().size(), 1);
}

// An X11 application of XWayland that never joins the accessibility bus, in front with a selection
// (its PRIMARY selection): the compositor names its window XWayland's active one, so Super+E reads it
// there, titled after it, although the bus last heard of the editor.
void WaylandSessionTest::anX11ApplicationOffTheBusIsRead()
{
    FakeGlobalShortcutsPortal portal;
    QVERIFY2(portal.isServing(), "another desktop portal owns the name");
    m_session = std::make_unique<LectoriaSession>();
    AppHome& home = m_session->home();
    useWaylandSession(home);
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());
    QVERIFY(waitUntil([&] { return portal.currentBinding().has_value(); }));
    QVERIFY(startEditorWithSelection(home, 0));

    CaptureTargetProcess target;
    target.useDisplay(
        qEnvironmentVariable("LECTORIA_XWAYLAND_DISPLAY"), qEnvironmentVariable("LECTORIA_XWAYLAND_AUTHORITY"));
    const QString selection = QStringLiteral("Lines an old terminal keeps to itself");
    QVERIFY(target.startInvisible(QStringLiteral("primary"), selection));
    QString active;
    QVERIFY2(waitUntil([&] {
        active = xwaylandActiveWindow();
        return active.startsWith(QString::number(target.pid()) + u' ');
    }),
        qPrintable(QStringLiteral("the compositor's active window: ") + active));
    const qsizetype before = storedReadings(home).size();
    portal.activate(portal.currentBinding()->session, portal.currentBinding()->id);

    const auto reading = waitForReadings(home, before + 1);
    QVERIFY(reading);
    QCOMPARE(storedlibrary::text(home, *reading), selection);
    QCOMPARE(reading->value(QStringLiteral("sourceAppBundleID")).toString(), QStringLiteral("capture_target"));
    QCOMPARE(reading->value(QStringLiteral("title")).toString(), QStringLiteral("capture_target"));
}

// The user leaves the editor for Lectoria's main window, whereupon the editor reports no focused
// element: Super+E reads the selection of the element the user left.
void WaylandSessionTest::theEditorLeftForLectoriasWindowIsRead()
{
    FakeGlobalShortcutsPortal portal;
    QVERIFY2(portal.isServing(), "another desktop portal owns the name");
    m_session = std::make_unique<LectoriaSession>();
    AppHome& home = m_session->home();
    useWaylandSession(home);
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());
    AppUnderTest& app = m_session->app();
    QVERIFY(waitUntil([&] { return portal.currentBinding().has_value(); }));
    QVERIFY(startEditorWithSelection(home, 1));

    // A second start brings the main window forward.
    QCOMPARE(app.startAgain({}), 0);
    QString active;
    QVERIFY2(waitUntil([&] {
        active = xwaylandActiveWindow();
        return active == QStringLiteral("%1 Lectoria").arg(app.pid());
    }),
        qPrintable(QStringLiteral("the compositor's active window: ") + active));
    QVERIFY(waitUntil([&] { return !app.accessibility().has(*m_editorText, AccessibilityClient::focused); }));
    const qsizetype before = storedReadings(home).size();
    portal.activate(portal.currentBinding()->session, portal.currentBinding()->id);

    const auto reading = waitForReadings(home, before + 1);
    QVERIFY(reading);
    QCOMPARE(storedlibrary::text(home, *reading), secondLine);
    QCOMPARE(reading->value(QStringLiteral("sourceAppBundleID")).toString(), QStringLiteral("org.gnome.gedit"));
}

// A web page selected whole in the browser, a native client of the compositor: Super+E reads the words
// the page shows, its paragraphs apart.
void WaylandSessionTest::aWebPageReadsAsItShows()
{
    if (const QString reason = WebBrowser::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    const QString page = WebBrowser::writeSamplePage(m_documents.path());
    QVERIFY(!page.isEmpty());
    FakeGlobalShortcutsPortal portal;
    QVERIFY2(portal.isServing(), "another desktop portal owns the name");
    m_session = std::make_unique<LectoriaSession>();
    AppHome& home = m_session->home();
    useWaylandSession(home);
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());
    AppUnderTest& app = m_session->app();
    QVERIFY(waitUntil([&] { return portal.currentBinding().has_value(); }));
    QProcessEnvironment environment = home.environment();
    environment.insert(QStringLiteral("MOZ_ENABLE_WAYLAND"), QStringLiteral("1"));
    WebBrowser browser;
    QVERIFY(browser.open(page, WebBrowser::samplePageTitle, environment, app.accessibility()));
    QVERIFY(m_input.press({ CompositorInput::control, CompositorInput::a }));
    QVERIFY(browser.waitForSelection(app.accessibility()));
    const qsizetype before = storedReadings(home).size();
    portal.activate(portal.currentBinding()->session, portal.currentBinding()->id);

    const auto reading = waitForReadings(home, before + 1);
    QVERIFY(reading);
    QCOMPARE(storedlibrary::text(home, *reading), WebBrowser::samplePageReading);
    QCOMPARE(reading->value(QStringLiteral("sourceAppBundleID")).toString(), QStringLiteral("firefox-esr"));
}

void WaylandSessionTest::theSessionEndingIsAQuit_data()
{
    QTest::addColumn<bool>("compositor");
    QTest::newRow("the X server ends") << false;
    QTest::newRow("the compositor and its XWayland end") << true;
}

// The session ends under Lectoria while it reads aloud (a log-out, a crashed shell): the display goes
// away, and Lectoria quits as at any quit: the reading's place is kept, its keyboard-settings entry
// is gone with it, and nothing crashed.
void WaylandSessionTest::theSessionEndingIsAQuit()
{
    QFETCH(bool, compositor);
    const QString passage = thirdLine;
    OwnDisplay display;
    QVERIFY(compositor ? display.startCompositor() : display.startXServer());
    m_session = std::make_unique<LectoriaSession>();
    QVERIFY(m_session->isServing());
    AppHome& home = m_session->home();
    display.useIn(home);
    QVERIFY(m_session->start());
    QVERIFY(m_session->signInFromSignInWindow(QStringLiteral("ada@example.org")));
    AppUnderTest& app = m_session->app();
    if (compositor)
        QVERIFY(waitUntil([&] { return HomeSettings(home).entries().contains(lectoriaEntry); }));

    // A reading opens in the main window and plays.
    QCOMPARE(readWithLectoria(home, passage), 0);
    QVERIFY(waitUntil([&] { return storedReadings(home).size() == 1; }));
    QVERIFY(app.activate(byName(QStringLiteral("Play"), QStringLiteral("push button"))));
    QVERIFY2(waitUntil([&] { return playedSeconds(app).value_or(0) >= 2; }), "the time line never passed two seconds");

    display.end();

    QVERIFY2(app.waitForExit(), "Lectoria outlived its display");
    QVERIFY2(!app.crashed(), "Lectoria crashed as its display went");
    QCOMPARE(app.exitCode(), 0);
    QCOMPARE(pendingReports(home), QStringList());
    QVERIFY(!HomeSettings(home).entries().contains(lectoriaEntry));
    const QJsonArray kept = storedReadings(home);
    QCOMPARE(kept.size(), 1);
    const int resumeOffset = kept.first().toObject().value(QStringLiteral("resumeOffset")).toInt();
    QVERIFY2(resumeOffset > 0 && resumeOffset < passage.size(), qPrintable(QString::number(resumeOffset)));
}

int main(int argc, char** argv)
{
    // A test that cannot run here says why and counts as skipped, never as passed.
    if (const QString reason = unavailableReason(); !reason.isEmpty()) {
        std::printf("SKIP: %s\n", qPrintable(reason));
        return 77;
    }
    QApplication application(argc, argv);
    WaylandSessionTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_wayland.moc"
