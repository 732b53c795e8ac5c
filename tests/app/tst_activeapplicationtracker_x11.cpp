#include "app/ActiveApplicationTracker.h"
#include "platform/x11/X11WorkspaceMonitor.h"

#include "TempHome.h"
#include "X11TestWindows.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

const QString ownIdentifier = QStringLiteral("app.lectoria.Lectoria");

bool activate(unsigned long window)
{
    return xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window) });
}

} // namespace

class ActiveApplicationTrackerX11Test : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void followsActivationsAndIgnoresOurs();
};

void ActiveApplicationTrackerX11Test::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Needs an X11 display with a window manager (run inside scripts/test-session.sh).");
    if (!hasXdotool())
        QSKIP("Needs xdotool (scripts/install-deps.sh).");
}

void ActiveApplicationTrackerX11Test::followsActivationsAndIgnoresOurs()
{
    TempHome home;
    // One of the two applications is installed with a desktop entry that names its window class.
    const QString applications = home.dataHome() + QStringLiteral("/applications");
    QVERIFY(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/org.example.TestWriter.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Test Writer\nExec=true\nStartupWMClass=LectoriaTestB\n");
    entry.close();

    X11TestWindow first;
    QVERIFY(first.start(QStringLiteral("lectoria-test-a"), QStringLiteral("LectoriaTestA")));
    X11TestWindow second;
    QVERIFY(second.start(QStringLiteral("lectoria-test-b"), QStringLiteral("LectoriaTestB")));
    QRasterWindow ours;
    ours.resize(200, 120);
    ours.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ours));

    QVERIFY(activate(second.window()));
    X11WorkspaceMonitor workspace(ownIdentifier);
    QVERIFY(workspace.isAvailable());
    ActiveApplicationTracker tracker(workspace);
    QSignalSpy activations(&workspace, &WorkspaceMonitor::applicationActivated);

    // The application in front at launch, named by its desktop entry.
    const RunningApplication writer { second.pid(), QStringLiteral("Test Writer"),
        QStringLiteral("org.example.TestWriter") };
    QCOMPARE(tracker.lastExternalApplication(), std::optional(writer));

    // Without an entry, the window class names it; the process comes from the server.
    const RunningApplication other { first.pid(), QStringLiteral("LectoriaTestA"), QStringLiteral("LectoriaTestA") };
    QVERIFY(activate(first.window()));
    QTRY_COMPARE(tracker.lastExternalApplication(), std::optional(other));

    // Our own window is activated and announced, and the tracker keeps the other application.
    QVERIFY(activate(ours.winId()));
    QTRY_VERIFY(!activations.isEmpty()
        && activations.last().at(0).value<RunningApplication>().processIdentifier
            == QCoreApplication::applicationPid());
    const auto self = activations.last().at(0).value<RunningApplication>();
    QCOMPARE(self.bundleIdentifier, std::optional(ownIdentifier));
    QCOMPARE(tracker.lastExternalApplication(), std::optional(other));

    QVERIFY(activate(second.window()));
    QTRY_COMPARE(tracker.lastExternalApplication(), std::optional(writer));

    // With this application in front at launch, there is nothing to read from yet.
    QVERIFY(activate(ours.winId()));
    QTRY_COMPARE(workspace.frontmostApplication(), std::optional(self));
    ActiveApplicationTracker startedInFront(workspace);
    QVERIFY(!startedInFront.lastExternalApplication());
}

QTEST_MAIN(ActiveApplicationTrackerX11Test)
#include "tst_activeapplicationtracker_x11.moc"
