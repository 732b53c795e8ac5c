// The lectoria program as a user starts it: under X with a window manager, beside the reference
// service, a second start handing over what it was given, and a quit by signal.
#include "BrowserSignIn.h"
#include "ReferenceService.h"
#include "TaskRunner.h"

#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace lectoria;

namespace {

const QString program = QStringLiteral(LECTORIA_PROGRAM_PATH);

QProcessEnvironment applicationEnvironment(const QString& fakeBin, const QString& openedURLs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The user's start: not the test host (the sign-in window is offered at launch).
    environment.remove(QStringLiteral("XCTestConfigurationFilePath"));
    // The browser: a stand-in that writes down the page it was asked to open.
    environment.insert(QStringLiteral("PATH"), fakeBin + u':' + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("LECTORIA_OPENED_URLS"), openedURLs);
    return environment;
}

// The visible top-level windows with exactly this title.
QStringList visibleWindows(const QString& title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), u'^' + title + u'$' });
    search.waitForFinished(10'000);
    return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10'000) && tool.exitCode() == 0;
}

// A later start: exits at once, having handed its arguments over.
int startAgain(const QProcessEnvironment& environment, const QStringList& arguments = {})
{
    QProcess later;
    later.setProcessEnvironment(environment);
    later.start(program, arguments);
    if (!later.waitForFinished(60'000))
        return -1;
    return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -2;
}

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsSignsInThroughTheBrowserReopensAndQuits();
    void helpAndVersionAnswerOnTheCommandLine_data();
    void helpAndVersionAnswerOnTheCommandLine();
};

void ApplicationTest::startsSignsInThroughTheBrowserReopensAndQuits()
{
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("Needs the X display of the test session");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("Needs xdotool");
    reference::ReferenceService service({});
    // The program speaks to the service its build names.
    if (service.listen(8765) != 8765)
        QSKIP("Port 8765 is taken; the program's service address cannot be served");
    QSignalSpy answered(&service, &reference::ReferenceService::requestAnswered);

    QTemporaryDir fakeBin;
    const QString openedURLs = fakeBin.filePath(QStringLiteral("opened.txt"));
    {
        QFile script(fakeBin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$LECTORIA_OPENED_URLS\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    const QProcessEnvironment environment = applicationEnvironment(fakeBin.path(), openedURLs);

    QProcess lectoria;
    lectoria.setProcessEnvironment(environment);
    lectoria.start(program);
    QVERIFY(lectoria.waitForStarted());

    // The main window, and for this new user the sign-in window beside it.
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(QStringLiteral("Lectoria")).size(), 1, 60'000);
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(QStringLiteral("Sign In")).size(), 1, 60'000);
    // Return starts the browser sign-in.
    const QString signInWindow = visibleWindows(QStringLiteral("Sign In")).first();
    QVERIFY(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), signInWindow }));
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return") }));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(openedURLs), 30'000);
    QFile opened(openedURLs);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    const QUrl page(QString::fromUtf8(opened.readLine()).trimmed());
    QCOMPARE(page.path(), QStringLiteral("/desktop"));

    // The browser returns through the desktop, which starts the program with the link.
    const QUrl callback = test::run(test::submitSignInPage(page, QStringLiteral("ada@example.org")));
    QCOMPARE(callback.scheme(), QStringLiteral("lectoria"));
    QCOMPARE(startAgain(environment, { callback.toString(QUrl::FullyEncoded) }), 0);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(answered.cbegin(), answered.cend(),
                                 [](const QList<QVariant>& answer) {
                                     return answer.at(0).toString() == u"/api/auth/desktop/exchange"
                                         && answer.at(1).toInt() == 200;
                                 }),
        30'000);
    // Signed in, the sign-in window goes.
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(QStringLiteral("Sign In")).size(), 0, 30'000);

    // Closing the main window leaves the program running; starting it again shows the window.
    const QString mainWindow = visibleWindows(QStringLiteral("Lectoria")).first();
    QVERIFY(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainWindow }));
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4") }));
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(QStringLiteral("Lectoria")).size(), 0, 30'000);
    QCOMPARE(lectoria.state(), QProcess::Running);
    QCOMPARE(startAgain(environment), 0);
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(QStringLiteral("Lectoria")).size(), 1, 30'000);

    // A quit by signal ends the program cleanly.
    ::kill(static_cast<pid_t>(lectoria.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(lectoria.state(), QProcess::NotRunning, 60'000);
    const QByteArray errors = lectoria.readAllStandardError();
    QCOMPARE(lectoria.exitStatus(), QProcess::NormalExit);
    QVERIFY2(lectoria.exitCode() == 0, errors.constData());
    QVERIFY2(!errors.contains("AddressSanitizer") && !errors.contains("runtime error"), errors.constData());
}

void ApplicationTest::helpAndVersionAnswerOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");

    QTest::newRow("--help") << QStringList { "--help" } << "Usage: lectoria [OPTION] [lectoria://LINK...]";
    QTest::newRow("-h") << QStringList { "-h" } << "Usage: lectoria [OPTION] [lectoria://LINK...]";
    QTest::newRow("--version") << QStringList { "--version" } << "Lectoria " LECTORIA_PROGRAM_VERSION;
    QTest::newRow("-v after a link") << QStringList { "lectoria://auth/desktop?code=x", "-v" }
                                     << "Lectoria " LECTORIA_PROGRAM_VERSION;
}

// Answered on the terminal at once, whether Lectoria runs or not; a running Lectoria hears nothing
// of it (its closed window stays closed) and no second one starts.
void ApplicationTest::helpAndVersionAnswerOnTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("Needs the X display of the test session");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("Needs xdotool");

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Under the test host: no sign-in window, no hot key.
    environment.insert(QStringLiteral("XCTestConfigurationFilePath"), QStringLiteral("/dev/null"));
    for (const char* folder : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR" }) {
        const QString path = home.filePath(QLatin1String(folder));
        QVERIFY(QDir().mkpath(path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QLatin1String(folder), path);
    }
    const auto answer = [&](const QStringList& given) -> std::optional<QString> {
        QProcess asked;
        asked.setProcessEnvironment(environment);
        asked.start(program, given);
        if (!asked.waitForFinished(30'000)) {
            asked.kill();
            asked.waitForFinished();
            return std::nullopt;
        }
        if (asked.exitStatus() != QProcess::NormalExit || asked.exitCode() != 0)
            return std::nullopt;
        return QString::fromLocal8Bit(asked.readAllStandardOutput());
    };

    // Nothing runs: the answer, and no window.
    const std::optional<QString> alone = answer(arguments);
    QVERIFY(alone);
    QCOMPARE(alone->section(u'\n', 0, 0), firstLine);
    QVERIFY(alone->endsWith(u'\n'));
    QCOMPARE(visibleWindows(QStringLiteral("Lectoria")).size(), 0);

    // Lectoria runs with its window closed: the same answer, and the window stays closed.
    QProcess lectoria;
    lectoria.setProcessEnvironment(environment);
    lectoria.start(program);
    QVERIFY(lectoria.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(QStringLiteral("Lectoria")).size(), 1, 60'000);
    QVERIFY(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"),
        visibleWindows(QStringLiteral("Lectoria")).first() }));
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4") }));
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(QStringLiteral("Lectoria")).size(), 0, 30'000);
    QCOMPARE(answer(arguments), alone);
    QTest::qWait(500);
    QCOMPARE(visibleWindows(QStringLiteral("Lectoria")).size(), 0);
    QCOMPARE(lectoria.state(), QProcess::Running);
    // A plain second start still brings the window back: the program was listening all along.
    QCOMPARE(startAgain(environment), 0);
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(QStringLiteral("Lectoria")).size(), 1, 30'000);

    ::kill(static_cast<pid_t>(lectoria.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(lectoria.state(), QProcess::NotRunning, 60'000);
    QCOMPARE(lectoria.exitStatus(), QProcess::NormalExit);
}

QTEST_MAIN(ApplicationTest)
#include "tst_application.moc"
