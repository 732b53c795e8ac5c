// What Lectoria reads of a Wayland session before anything else: which platform its windows take,
// and, for the active application, which desktop entry a process was started for.
#include "platform/WaylandSession.h"
#include "platform/a11y/AccessibilityWorkspaceMonitor.h"

#include <QTest>

using namespace lectoria;

namespace {

// Starts from an empty environment, so the session the tests run in cannot affect a row. Each
// assignment splits at its first equals sign, and later ones stay in the value.
QProcessEnvironment environmentOf(const QStringList& assignments)
{
    QProcessEnvironment environment;
    for (const QString& assignment : assignments)
        environment.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    return environment;
}

} // namespace

class WaylandSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void platformArguments_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("xwayland");
        // Both displays are present here, the combination in which XWayland is expected unless
        // something else in the row speaks against it.
        const QStringList gnome { QStringLiteral("WAYLAND_DISPLAY=wayland-0"), QStringLiteral("DISPLAY=:0") };
        QTest::newRow("Wayland with XWayland") << gnome << QStringList() << true;
        QTest::newRow("a link to open") << gnome << QStringList { QStringLiteral("lectoria://auth?code=1") } << true;
        // The session type is enough to recognise Wayland when WAYLAND_DISPLAY is absent.
        QTest::newRow("session type only")
            << QStringList { QStringLiteral("XDG_SESSION_TYPE=wayland"), QStringLiteral("DISPLAY=:1") } << QStringList()
            << true;
        // Without DISPLAY there is no X server to connect to, so the platform choice must be left
        // alone.
        QTest::newRow("no XWayland") << QStringList { QStringLiteral("WAYLAND_DISPLAY=wayland-0") } << QStringList()
                                     << false;
        QTest::newRow("X11 session") << QStringList { QStringLiteral("DISPLAY=:0"),
            QStringLiteral("XDG_SESSION_TYPE=x11") }
                                     << QStringList() << false;
        // An x11 session type outweighs WAYLAND_DISPLAY, whereas the tty type in the next row does
        // not.
        QTest::newRow("nested compositor in an X11 session") << QStringList { QStringLiteral("DISPLAY=:0"),
            QStringLiteral("XDG_SESSION_TYPE=x11"), QStringLiteral("WAYLAND_DISPLAY=wayland-1") }
                                                             << QStringList() << false;
        QTest::newRow("compositor started from a console")
            << (gnome + QStringList { QStringLiteral("XDG_SESSION_TYPE=tty") }) << QStringList() << true;
        QTest::newRow("user's QT_QPA_PLATFORM")
            << (gnome + QStringList { QStringLiteral("QT_QPA_PLATFORM=wayland") }) << QStringList() << false;
        // An empty value counts as no choice by the user, so xcb is still added. A value such as
        // wayland in the row before prevents that.
        QTest::newRow("empty QT_QPA_PLATFORM")
            << (gnome + QStringList { QStringLiteral("QT_QPA_PLATFORM=") }) << QStringList() << true;
        QTest::newRow("user's -platform")
            << gnome << QStringList { QStringLiteral("-platform"), QStringLiteral("wayland") } << false;
    }

    void platformArguments()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(bool, xwayland);
        // Owns the characters that argv points to, so it must stay alive and unchanged for as long
        // as the pointers are used.
        std::vector<QByteArray> bytes { QByteArrayLiteral("lectoria") };
        for (const QString& argument : arguments)
            bytes.push_back(argument.toUtf8());
        std::vector<char*> argv;
        // Taken by reference, because data() of a copy would point into a buffer that is gone
        // after the iteration.
        for (QByteArray& argument : bytes)
            argv.push_back(argument.data());
        // Ends the list the way C expects of argv. The count passed below comes from bytes and
        // therefore leaves this entry out.
        argv.push_back(nullptr);

        WaylandSession::PlatformArguments platform(int(bytes.size()), argv.data(), environmentOf(environment));
        QCOMPARE(platform.choseXWayland(), xwayland);
        QStringList given;
        for (int index = 0; index < platform.argc(); ++index)
            given.append(QString::fromUtf8(platform.argv()[index]));
        // The closing null must also follow the arguments that were added, not just the ones
        // passed in.
        QCOMPARE(platform.argv()[platform.argc()], nullptr);
        QStringList expected = QStringList { QStringLiteral("lectoria") } + arguments;
        if (xwayland)
            expected += QStringList { QStringLiteral("-platform"), QStringLiteral("xcb") };
        QCOMPARE(given, expected);
    }

    void gnomeDesktop_data()
    {
        QTest::addColumn<QString>("desktops");
        QTest::addColumn<bool>("gnome");
        QTest::newRow("GNOME") << QStringLiteral("GNOME") << true;
        QTest::newRow("Ubuntu's") << QStringLiteral("ubuntu:GNOME") << true;
        QTest::newRow("Plasma") << QStringLiteral("KDE") << false;
        QTest::newRow("GNOME Flashback") << QStringLiteral("GNOME-Flashback:GNOME") << true;
        // Joined to the variable's name in the test, this makes XDG_CURRENT_DESKTOP present but
        // empty.
        QTest::newRow("none") << QString() << false;
    }

    void gnomeDesktop()
    {
        QFETCH(QString, desktops);
        QFETCH(bool, gnome);
        QCOMPARE(WaylandSession::isGnome(environmentOf({ QStringLiteral("XDG_CURRENT_DESKTOP=") + desktops })), gnome);
    }

    void applicationIdFromControlGroup_data()
    {
        QTest::addColumn<QString>("controlGroup");
        QTest::addColumn<QString>("id");
        const QString user = QStringLiteral("0::/user.slice/user-1000.slice/user@1000.service/app.slice/");
        QTest::newRow("GNOME's scope") << user + QStringLiteral("app-gnome-org.gnome.gedit-4711.scope")
                                       << QStringLiteral("org.gnome.gedit");
        // The doubled backslash puts the literal text \x2d in the path. That is how systemd writes
        // a dash inside a part of a unit name, since plain dashes separate the parts, and the id
        // must come back with a real dash.
        QTest::newRow("dash in the id") << user + QStringLiteral("app-gnome-org.example.my\\x2dwriter-4711.scope")
                                        << QStringLiteral("org.example.my-writer");
        // No launcher name stands between "app-" and the id here, and the ending is not a plain
        // number, so neither may be relied on.
        QTest::newRow("Plasma's scope") << user + QStringLiteral("app-org.kde.kate-1b2c3d.scope")
                                        << QStringLiteral("org.kde.kate");
        QTest::newRow("service with instance")
            << user + QStringLiteral("app-gnome-org.gnome.Nautilus@12.service") << QStringLiteral("org.gnome.Nautilus");
        QTest::newRow("launcher and service")
            << user + QStringLiteral("app-gnome-firefox@3.service") << QStringLiteral("firefox");
        // The line starting with "0::" carries the unit even when other hierarchies are listed
        // before it.
        QTest::newRow("v1 lines first") << QStringLiteral(
            "1:name=systemd:/\n0::/user.slice/app-org.gnome.Terminal-9.scope\n")
                                        << QStringLiteral("org.gnome.Terminal");
        QTest::newRow("a terminal's shell") << user + QStringLiteral("vte-spawn-1234.scope") << QString();
        QTest::newRow("a system service") << QStringLiteral("0::/system.slice/cron.service") << QString();
        QTest::newRow("nothing") << QString() << QString();
    }

    void applicationIdFromControlGroup()
    {
        QFETCH(QString, controlGroup);
        QFETCH(QString, id);
        // A missing id is turned into an empty string, which is how the last three rows say that
        // no application is named.
        QCOMPARE(AccessibilityWorkspaceMonitor::applicationIdFromControlGroup(controlGroup).value_or(QString()), id);
    }
};

QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "tst_waylandsession.moc"
