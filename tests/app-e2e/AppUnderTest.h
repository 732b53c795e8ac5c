#pragma once

#include "AccessibilityClient.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>

namespace lectoria::test {

// How long a wait on the application may take: generous, so that a loaded machine running the
// sanitizers passes; a working application answers in a fraction of it.
constexpr int appWaitMs = 60000;

// Polls `condition` until it holds or `limitMs` pass, keeping the test's event loop running.
bool waitUntil(const std::function<bool()>& condition, int limitMs = appWaitMs);

// The home of one user of the application under test: HOME, the XDG folders and a runtime folder of
// its own, kept across starts of the application so that a second start finds what the first left.
// Its bin/ folder comes first on the application's PATH and holds a browser and a mail program
// that only note what they were given.
class AppHome {
public:
    AppHome();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString dataHome() const { return path() + QStringLiteral("/data"); }
    QString cacheHome() const { return path() + QStringLiteral("/cache"); }
    QString configHome() const { return path() + QStringLiteral("/config"); }
    QString runtimeDir() const { return path() + QStringLiteral("/runtime"); }
    // The application's own folders below them.
    QString applicationSupport() const { return dataHome() + QStringLiteral("/LectoriaMac"); }
    QString libraryFolder() const { return applicationSupport() + QStringLiteral("/Library"); }
    QString libraryIndex() const { return libraryFolder() + QStringLiteral("/index.json"); }
    QString settingsFile() const { return applicationSupport() + QStringLiteral("/desktop-settings.json"); }
    QString audioCache() const { return cacheHome() + QStringLiteral("/LectoriaMac/SpeechAudio"); }

    // Every URL the application handed to the browser, in order.
    QList<QUrl> openedURLs() const;
    // The argument lists the application handed to the mail program, one per call.
    QList<QStringList> mailCalls() const;

    // The environment an application of this home runs in: the test session's display, buses and
    // sound server, this home's folders, accessibility on, and not marked as running under tests;
    // then the variables set here.
    QProcessEnvironment environment() const;
    // Sets a variable of that environment, or with none removes it.
    void setVariable(const QString& name, std::optional<QString> value) { m_variables[name] = std::move(value); }

private:
    QTemporaryDir m_dir;
    std::map<QString, std::optional<QString>> m_variables;
};

// One program of the desktop started for a test and driven as a user drives it. Its output is kept
// and printed when the test fails; the process is ended when the object goes.
class AppUnderTest {
public:
    AppUnderTest(QString program, const AppHome& home);
    ~AppUnderTest();
    AppUnderTest(const AppUnderTest&) = delete;
    AppUnderTest& operator=(const AppUnderTest&) = delete;

    // Starts it and waits until it is on the accessibility bus.
    bool start(const QStringList& arguments = {});
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    // Starts the program a second time with these arguments, as the desktop does for a link or a
    // file, and waits for that second process to end: its exit code (-1 when it crashed or hung).
    int startAgain(const QStringList& arguments);
    // Sends SIGTERM, as the session does at log-out, and waits for the end: whether it exited
    // normally with code 0.
    bool terminate();
    // Waits for the process to end on its own (after the user quit it).
    bool waitForExit(int limitMs = appWaitMs);
    int exitCode() const { return m_process.exitCode(); }
    // Whether it ended by a signal (a crash, an abort) rather than by exiting.
    bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    QByteArray output() const { return m_output; }

    AccessibilityClient& accessibility() { return m_accessibility; }
    // Its application object on the accessibility bus.
    std::optional<AccessibleObject> root();

    // Waits until a showing object matches; on a timeout the tree is printed.
    std::optional<AccessibleObject> waitFor(const AccessibleQuery& query, int limitMs = appWaitMs);
    // Waits until nothing showing matches any more.
    bool waitForNo(const AccessibleQuery& query, int limitMs = appWaitMs);
    // Finds it now, without waiting.
    std::optional<AccessibleObject> find(const AccessibleQuery& query);
    // Waits for the control and performs its action ("Press" unless told otherwise).
    bool activate(const AccessibleQuery& query, const QString& action = QStringLiteral("Press"));
    // Waits until the first object matching `query` has a name that satisfies `accept`; the name.
    std::optional<QString> waitForName(
        const AccessibleQuery& query, const std::function<bool(const QString&)>& accept, int limitMs = appWaitMs);
    // What a screen reader reads as an object's content: its text, else its description (a value
    // label's), else its name.
    QString shownText(const AccessibleObject& object);
    // Waits until an object matching `query` shows a text that satisfies `accept`; that text.
    std::optional<QString> waitForText(
        const AccessibleQuery& query, const std::function<bool(const QString&)>& accept, int limitMs = appWaitMs);
    // The centre of a control on screen, for clicks and drops.
    std::optional<QPoint> centreOf(const AccessibleQuery& query);
    // Clicks the control with the mouse.
    bool click(const AccessibleQuery& query);
    // Brings its window to the front with the keyboard focus.
    bool activateWindow();
    // The tree as text.
    QString dump();

private:
    void readOutput();

    QString m_program;
    const AppHome& m_home;
    QProcess m_process;
    QByteArray m_output;
    AccessibilityClient m_accessibility;
    std::optional<AccessibleObject> m_root;
};

} // namespace lectoria::test
