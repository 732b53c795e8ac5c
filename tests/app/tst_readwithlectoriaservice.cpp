// The desktop's "Read Selected Text" entry on the test session's bus, called by the real
// `lectoria --read-selection` client in a process of its own.
#include "CaptureAppFixture.h"
#include "FakeWorkspaceMonitor.h"
#include "TaskRunner.h"
#include "app/CaptureInProgressGuard.h"
#include "app/ReadWithLectoriaService.h"
#include "capture/ReadSelectionService.h"
#include "capturetypes/CapturedTextNormalization.h"

#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

// A bus name of this test's own, so that no other Lectoria on the session bus answers.
const QString serviceName
    = QStringLiteral("app.lectoria.tests.ReadSelection%1").arg(QCoreApplication::applicationPid());
const QString earlierFailure = QStringLiteral("An earlier failure");

struct ClientRun {
    int exitCode = -1;
    QString errorOutput;
};

// Runs the client with `input` on its standard input (none: no input, as from a desktop launch),
// while this process answers the bus and the selection.
// The client, started with its input file (none: no input, as from a desktop launch).
bool startClient(QProcess& client, const std::optional<QString>& inputFile, const QString& service = serviceName)
{
    client.setStandardInputFile(inputFile.value_or(QProcess::nullDevice()));
    client.start(QStringLiteral(READ_SELECTION_CLIENT_PATH), { service });
    return client.waitForStarted(30000);
}

ClientRun finishClient(QProcess& client)
{
    if (!QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 120000))
        return {};
    return { client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1,
        QString::fromUtf8(client.readAllStandardError()) };
}

ClientRun runClient(const std::optional<QByteArray>& input, const QString& service = serviceName)
{
    QProcess client;
    if (!input)
        client.setStandardInputFile(QProcess::nullDevice());
    client.start(QStringLiteral(READ_SELECTION_CLIENT_PATH), { service });
    if (!client.waitForStarted(30000))
        return {};
    if (input) {
        client.write(*input);
        client.closeWriteChannel();
    }
    return finishClient(client);
}

// A file of `length` characters of prose in paragraphs, as a long selection is; white space at
// its end, where `trailingSpaces` says.
QString proseFile(QTemporaryDir& folder, qsizetype length, qsizetype trailingSpaces = 0)
{
    const QString paragraph
        = QStringLiteral("The river carried old songs down to the sea, and the baker left warm bread on "
                         "every doorstep before dawn.\nSeven lanterns swayed above the harbour.\n\n");
    QString text = paragraph.repeated(length / paragraph.size() + 1).left(length - trailingSpaces)
        + QString(trailingSpaces, u' ');
    const QString path = folder.filePath(QStringLiteral("selection-%1.txt").arg(length));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return {};
    return path;
}

// Keeps every worker of the global thread pool busy until released.
class HeldThreadPool {
public:
    HeldThreadPool()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([this] {
                m_started.release();
                m_release.acquire();
            });
        m_started.acquire(pool->maxThreadCount());
    }
    ~HeldThreadPool() { release(); }
    void release()
    {
        if (!m_released)
            m_release.release(QThreadPool::globalInstance()->maxThreadCount());
        m_released = true;
    }

private:
    QSemaphore m_started;
    QSemaphore m_release;
    bool m_released = false;
};

} // namespace

class ReadWithLectoriaServiceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeWorkspaceMonitor> m_workspace;
    std::unique_ptr<CaptureAppFixture> m_app;
    std::unique_ptr<ReadWithLectoriaService> m_service;

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("Needs a session bus (run inside scripts/test-session.sh).");
    }

    void init()
    {
        m_workspace = std::make_unique<FakeWorkspaceMonitor>();
        m_app = std::make_unique<CaptureAppFixture>(*m_workspace);
        QVERIFY(m_app->loaded);
        m_app->state->setLastErrorMessage(earlierFailure);
        m_service = std::make_unique<ReadWithLectoriaService>(*m_app->state, *m_app->windows);
        QVERIFY(m_service->registerServicesProvider(QDBusConnection::sessionBus(), serviceName));
    }

    void cleanup()
    {
        m_service.reset();
        m_app.reset();
        m_workspace.reset();
    }

    void blankTextIsRefused_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("spaces") << QByteArray("   ");
        QTest::newRow("white space and line breaks") << QByteArray(" \n\t\r\n\u2028\u00a0 ");
    }

    void blankTextIsRefused()
    {
        QFETCH(QByteArray, input);
        const ClientRun run = runClient(input);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.errorOutput.section(u'\n', 0, 0), QStringLiteral("There's no text to read."));
        const ReadWithLectoriaService::Refusal refusal { ReadSelectionService::noTextErrorName(),
            ReadSelectionService::noTextMessage };
        QCOMPARE(lectoria::test::run(m_service->readSelectedText(QString::fromUtf8(input))), std::optional(refusal));
        QVERIFY(m_app->state->library().items().isEmpty());
        QCOMPARE(m_app->state->lastErrorMessage(), earlierFailure);
        QCOMPARE(m_app->sound.beeps, 0);
        QCOMPARE(m_app->failures().size(), 0);
        QVERIFY(!m_app->windows->isMiniPlayerVisible());
    }

    void textBecomesAReading_data()
    {
        // The frontmost application (none, another, or this one, which is not left out here) and the
        // title the reading gets.
        QTest::addColumn<std::optional<RunningApplication>>("frontmost");
        QTest::addColumn<QString>("title");
        const RunningApplication editor { 4343, QStringLiteral(" Text Editor "), QStringLiteral("org.example.Editor") };
        const RunningApplication self = FakeWorkspaceMonitor().self();
        QTest::newRow("another application") << std::optional(editor) << QStringLiteral("Text Editor");
        QTest::newRow("this application") << std::optional(self) << QStringLiteral("Lectoria");
        QTest::newRow("none") << std::optional<RunningApplication>() << QStringLiteral("Read this, please.");
    }

    void textBecomesAReading()
    {
        QFETCH(std::optional<RunningApplication>, frontmost);
        QFETCH(QString, title);
        m_workspace->frontmost = frontmost;

        const ClientRun run = runClient(QByteArray("  \n Read this, please. \t\n"));
        QCOMPARE(run.exitCode, 0);
        QTRY_COMPARE(m_app->state->library().items().size(), 1);
        const LibraryItem item = m_app->state->library().items().first();
        QCOMPARE(m_app->textOf(item), QStringLiteral("Read this, please."));
        QCOMPARE(item.source, TextCaptureRequest::Source::selectedText);
        QCOMPARE(item.title, title);
        QCOMPARE(item.sourceAppBundleID, frontmost ? frontmost->bundleIdentifier : std::nullopt);
        QTRY_COMPARE(m_app->state->playback().item()->id, item.id);
        QCOMPARE(m_app->state->lastErrorMessage(), std::nullopt);
        QTRY_VERIFY(m_app->windows->isMiniPlayerVisible());
        QCOMPARE(m_app->sound.beeps, 0);
    }

    // A text longer than the longest reading is refused by its length, before anything is made of
    // it, even when white space at its end would trim it within the limit.
    void tooLongTextIsRefused_data()
    {
        QTest::addColumn<qsizetype>("trailingSpaces");
        QTest::newRow("one character past the limit") << qsizetype(0);
        QTest::newRow("past the limit with spaces") << qsizetype(1000);
    }

    void tooLongTextIsRefused()
    {
        QFETCH(qsizetype, trailingSpaces);
        QTemporaryDir folder;
        const QString input = proseFile(folder, ReadWithLectoriaService::maximumTextLength + 1, trailingSpaces);
        QVERIFY(!input.isEmpty());
        QProcess client;
        QVERIFY(startClient(client, input));
        const ClientRun run = finishClient(client);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.errorOutput.section(u'\n', 0, 0),
            ReadSelectionService::tooLongMessage(ReadWithLectoriaService::maximumTextLength));
        // Nothing was stored, shown, logged or beeped; a reading that follows is the only one.
        QCOMPARE(runClient(QByteArray("Words")).exitCode, 0);
        QTRY_COMPARE(m_app->state->library().items().size(), 1);
        QCOMPARE(m_app->textOf(m_app->state->library().items().first()), QStringLiteral("Words"));
        QCOMPARE(m_app->sound.beeps, 0);
        QCOMPARE(m_app->failures().size(), 0);
        QCOMPARE(QDir(m_app->home.dataHome() + QStringLiteral("/LectoriaMac/Library/texts"))
                     .entryList(QDir::Files | QDir::NoDotAndDotDot)
                     .size(),
            1);
    }

    // A text of the longest length is taken whole, and made a reading off the GUI thread: while its
    // work waits for a worker, the entry answers the next call (here: refuses it) at once.
    void textAtTheLimitIsTakenWithoutHoldingTheWindow()
    {
        const QString connectionName = QStringLiteral("caller");
        QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        QVERIFY(caller.isConnected());
        const auto call = [&](const QString& text) {
            QDBusMessage message = QDBusMessage::createMethodCall(serviceName, ReadSelectionService::objectPath(),
                ReadSelectionService::interfaceName(), ReadSelectionService::methodName);
            message << text;
            return QDBusPendingCallWatcher(caller.asyncCall(message, 120000));
        };
        const QString paragraph = QStringLiteral("The river carried old songs down to the sea, and the baker left warm "
                                                 "bread on every doorstep before dawn.\n\n");
        const QString atTheLimit = paragraph.repeated(ReadWithLectoriaService::maximumTextLength / paragraph.size() + 1)
                                       .left(ReadWithLectoriaService::maximumTextLength);

        {
            HeldThreadPool held;
            // One caller's calls arrive in the order sent.
            QDBusPendingCallWatcher first = call(atTheLimit);
            QDBusPendingCallWatcher second = call(atTheLimit + u'.');
            QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 60000);
            QCOMPARE(second.error().name(), ReadSelectionService::tooLongErrorName());
            QVERIFY(!first.isFinished());
            QVERIFY(m_app->state->library().items().isEmpty());
            held.release();
            QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), 60000);
            QVERIFY2(!first.isError(), qPrintable(first.error().message()));
        }
        QDBusConnection::disconnectFromBus(connectionName);

        QTRY_COMPARE_WITH_TIMEOUT(m_app->state->library().items().size(), 1, 120000);
        const QString stored = m_app->textOf(m_app->state->library().items().first());
        QVERIFY(stored == normalizeCapturedText(atTheLimit, {}));
        QCOMPARE(m_app->sound.beeps, 0);
    }

    // The capture flag is not the entry's business.
    void ignoresTheCaptureFlag()
    {
        std::optional<CaptureInProgressGuard> capture = CaptureInProgressGuard::begin();
        QVERIFY(capture);
        QCOMPARE(runClient(QByteArray("Words")).exitCode, 0);
        QTRY_COMPARE(m_app->state->library().items().size(), 1);
        QVERIFY(isCaptureInProgress);
    }

    // A text the library cannot keep is a failure the caller is told of, with the user's message.
    void refusedByTheLibraryBeeps()
    {
        QVERIFY(m_app->breakTextStorage());
        const ClientRun run = runClient(QByteArray("Words"));
        QCOMPARE(run.exitCode, 1);
        QTRY_COMPARE(m_app->sound.beeps, 1);
        QVERIFY(m_app->state->lastErrorMessage() != earlierFailure);
        QCOMPARE(run.errorOutput.section(u'\n', 0, 0), m_app->state->lastErrorMessage().value_or(QString()));
        QCOMPARE(m_app->failures().size(), 1);
        QVERIFY(m_app->state->library().items().isEmpty());
        QVERIFY(!m_app->windows->isMiniPlayerVisible());
    }

    // Started from the desktop, without input: the text selected last, anywhere.
    void primarySelectionWithoutInput()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Needs an X11 display (run inside scripts/test-session.sh).");
        QGuiApplication::clipboard()->setText(QStringLiteral("  Selected somewhere \n"), QClipboard::Selection);
        QCOMPARE(runClient(std::nullopt).exitCode, 0);
        QTRY_COMPARE(m_app->state->library().items().size(), 1);
        QCOMPARE(m_app->textOf(m_app->state->library().items().first()), QStringLiteral("Selected somewhere"));
    }

    void withoutLectoria()
    {
        const ClientRun run = runClient(QByteArray("Words"), serviceName + QStringLiteral(".Absent"));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.errorOutput.section(u'\n', 0, 0), QStringLiteral("Lectoria is not running."));
    }

    // A second Lectoria cannot take the entry of the first.
    void oneProviderPerName()
    {
        const QString connectionName = QStringLiteral("second-instance");
        {
            QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
            QVERIFY(second.isConnected());
            ReadWithLectoriaService other(*m_app->state, *m_app->windows);
            QVERIFY(!other.registerServicesProvider(second, serviceName));
        }
        QDBusConnection::disconnectFromBus(connectionName);
        QCOMPARE(runClient(QByteArray("Still answered")).exitCode, 0);
        QTRY_COMPARE(m_app->state->library().items().size(), 1);
    }
};

QTEST_MAIN(ReadWithLectoriaServiceTest)
#include "tst_readwithlectoriaservice.moc"
