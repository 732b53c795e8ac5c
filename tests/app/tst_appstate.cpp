/*
 * Runs the whole application state over a temporary home, with a scripted HTTP server, an
 * in-memory keyring and fakes for the audio engine, file chooser and URL opener. Machine holds
 * these parts and can launch and quit the state repeatedly, so a test can leave data behind in one
 * launch and check what the next makes of it. The tests drive the state's public calls and compare
 * the player, the library, the error line shown to the user and the failures recorded in the log.
 * Start-up goes on after construction, so tests that need a loaded library settle first.
 */
#include "app/AppState.h"

#include "FakeAudioQueuePlayer.h"
#include "HeldSecretBackend.h"
#include "MemorySecretBackend.h"
#include "RecordingURLOpener.h"
#include "ScriptedHTTPServer.h"
#include "SmallFileSystem.h"
#include "TaskRunner.h"
#include "TempHome.h"
#include "account/KeychainTokenStore.h"
#include "account/ReferenceDate.h"
#include "account/TokenSet.h"
#include "app/DesktopSettingsStore.h"
#include "app/DesktopVoice.h"
#include "app/Diagnostics.h"
#include "app/DocumentChooser.h"
#include "app/UserFacingErrorMessage.h"
#include "base/AppError.h"
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "capturetypes/CaptureError.h"
#include "documents/PagedDocument.h"
#include "documents/pdf/PDFImportError.h"
#include "documents/pdf/PDFLayout.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "documents/text/DocumentCaptureError.h"
#include "library/LibraryIndex.h"
#include "library/LibraryStorage.h"
#include "platform/audio/AudioError.h"
#include "platform/keyring/SecretBackend.h"
#include "speech/SpeechServiceError.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <stdexcept>

using namespace lectoria;

using State = PlaybackModel::State;

namespace {

// Before main() starts a thread.
const bool ownMounts = test::SmallFileSystem::enterOwnMountNamespace();

// Answers a file choice at once with the prepared list and keeps what it was asked, so no dialog
// is needed.
class FakeDocumentChooser final : public DocumentChooser {
public:
    QCoro::Task<QList<QUrl>> chooseFiles(QString title, QStringList mimeTypes) override
    {
        // Titles add up over the calls, so their number also tells how often the chooser was
        // asked; of the types only the latest list is kept.
        titles.append(title);
        lastTypes = mimeTypes;
        const QList<QUrl> chosen = answer; // a member named in co_return would be moved from
        co_return chosen;
    }

    QList<QUrl> answer;
    QStringList titles;
    QStringList lastTypes;
};

// The tokens are stored and looked up under this name. If storeTokens() and launch() used
// different ones, the state would start signed out.
const QString keychainAccount = QStringLiteral("auth.session");

// The service's answer about the signed-in user; the tests recognise the user by this e-mail
// address.
QByteArray userJSON()
{
    return QByteArrayLiteral(R"({"id":"u1","email":"ada@example.org","name":"Ada","isVerified":true,)"
                             R"("hasAppleId":false,"hasGoogleId":false})");
}

// One user's machine: a home, the service, the keyring and the failure log, over which the
// application can be launched and quit again.
class Machine {
public:
    // The UUID gives each machine a keyring service name of its own. The base path is appended
    // behind the port and a slash, so "v1" ends the service URL in /v1 and an empty one in the
    // slash alone.
    explicit Machine(const QString& basePath = QString())
        : keychainService(QStringLiteral("app.lectoria.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces))
        , m_basePath(basePath)
    {
        // The default script: the session check succeeds and any other request, speech included,
        // fails with 500. A test that needs something else replaces the handler.
        server.setHandler([](const test::ScriptedHTTPServer::Request& request) {
            if (request.path.endsWith("/api/auth/me"))
                return test::ScriptedHTTPServer::Response::json(200, userJSON());
            return test::ScriptedHTTPServer::Response::json(500, R"({"error":"scripted"})");
        });
        // Created once and kept over the launches, so failures() counts the records of all of them
        // together.
        diagnostics = std::make_unique<Diagnostics>();
    }

    // Goes through the ordinary quit, so the final save still finds the home and the fakes in
    // place.
    ~Machine() { quit(); }

    // Builds the state anew over the same home, keyring and log. It returns before the start-up
    // tasks have run, and the reference is valid until the next quit() or launch().
    AppState& launch()
    {
        // The earlier state was built on the settings store that the next line replaces, so it has
        // to go first.
        quit();
        settingsStore = std::make_unique<DesktopSettingsStore>();
        AppState::Environment environment;
        environment.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(server.port()).arg(m_basePath));
        environment.urlOpener = &opener;
        // A test that sets `keyring` must do so before launching, since the choice is made here.
        environment.accountOptions.tokenStore
            = KeychainTokenStore(keychainService, keychainAccount, keyring ? keyring : &secrets);
        auto fakeEngine = std::make_unique<test::FakeAudioQueuePlayer>();
        // The plain pointer is taken before ownership moves into the environment. It lets tests
        // steer the engine for as long as the state lives.
        engine = fakeEngine.get();
        environment.audioEngine = std::move(fakeEngine);
        environment.diagnostics = diagnostics.get();
        environment.clipboard = QGuiApplication::clipboard();
        environment.documentChooser = &chooser;
        state = std::make_unique<AppState>(*settingsStore, std::move(environment));
        return *state;
    }

    // Launched, with the session checked and the library loaded.
    AppState& launchAndSettle()
    {
        AppState& launched = launch();
        // Start-up ends in three places: the library is loaded, the session is checked, and a
        // reopened reading is prepared in the player. Waiting for the first two alone could let a
        // test act on a player that is still preparing.
        const bool settled = QTest::qWaitFor([&] {
            return launched.library().isLoaded() && launched.account().hasCheckedSession()
                && launched.playback().state() != State::preparing;
        });
        // QVERIFY returns without a value and cannot be used in a function with a result, so this
        // only warns and the test's own checks have to fail.
        if (!settled)
            qWarning("the start-up tasks did not end");
        return launched;
    }

    void quit()
    {
        // Makes the call repeatable: launch() and the destructor come here too, perhaps after a
        // test has quit already.
        if (!state)
            return;
        // The library is saved for the last time in here, so it must come before the state is
        // destroyed.
        state->prepareToQuit();
        state.reset();
        // The engine belonged to the state and is gone with it.
        engine = nullptr;
    }

    // Leaves a signed-in session in the keyring; call it before launch(). The expiry lies 3600 s
    // ahead, so the access token is still good when start-up reads it.
    void storeTokens()
    {
        const TokenSet tokens { QStringLiteral("access-token"), QStringLiteral("refresh-token"),
            referenceDateNow() + 3600 };
        secrets.store(keychainService, keychainAccount, tokens.toJsonBytes());
    }

    QString supportFolder() const { return home.dataHome() + QStringLiteral("/LectoriaMac"); }
    QString settingsPath() const { return supportFolder() + QStringLiteral("/desktop-settings.json"); }

    // The failures recorded so far.
    QJsonArray failures()
    {
        // Records are written on the log's own thread; without the wait, one made just before
        // might be missing.
        diagnostics->waitForIdle();
        QFile file(diagnostics->failuresFileURL());
        // No readable file counts as no failures, which is what a fresh home has.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    // Every file below the home with its content's hash and modification time.
    QMap<QString, QByteArray> files() const
    {
        // Two such maps are equal only if nothing was added, removed or rewritten: the
        // modification time gives away even a file written again with the same content.
        QMap<QString, QByteArray> found;
        // Hidden files are included, so a temporary file with a leading dot would show up as well.
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            found.insert(path,
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex() + ' '
                    + QByteArray::number(it.fileInfo().lastModified().toMSecsSinceEpoch()));
        }
        return found;
    }

    // Has to stay the first member: members are destroyed in reverse order, so the home outlives
    // everything that reads or writes below it.
    test::TempHome home;
    test::ScriptedHTTPServer server;
    test::MemorySecretBackend secrets;
    SecretBackend* keyring = nullptr; // none: `secrets`
    QString keychainService;
    test::RecordingURLOpener opener;
    FakeDocumentChooser chooser;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<DesktopSettingsStore> settingsStore;
    // Owned by the state; null before the first launch and after quit().
    test::FakeAudioQueuePlayer* engine = nullptr;
    std::unique_ptr<AppState> state;

private:
    QString m_basePath;
};

// Puts an input file in place and returns its path. A failed write only warns, so the test goes on
// and fails at its own checks.
QString writeFile(const QString& folder, const QString& name, const QByteArray& content)
{
    const QString path = folder + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qWarning("could not write %s", qPrintable(path));
    return path;
}

// Built with the function the application itself uses, so the tests check which failure was shown
// without repeating its wording.
QString emptyTextMessage()
{
    return userFacingErrorMessage(CaptureError(CaptureError::Case::emptyText));
}

QString pdfUnreadableMessage()
{
    return userFacingErrorMessage(PDFImportError(PDFImportError::Case::unreadable));
}

// Two pages under a running title, each line on its own place on the page (y grows upward).
PDFLayout runningTitleLayout()
{
    // Built by hand, so the running title and its place are known exactly and no PDF has to be
    // parsed.
    PDFLayout layout;
    for (const QStringList& body : { QStringList { QStringLiteral("The first page begins its story here."),
                                         QStringLiteral("Its second line carries on the telling.") },
             QStringList { QStringLiteral("The second page ends the story.") } }) {
        PDFLayout::Page page;
        const auto add = [&page](const QString& text, const QRectF& bounds) {
            // The newline belongs to no line's range: "Running Title" covers 0 to 13, and the line
            // below it starts at 14.
            if (!page.text.isEmpty())
                page.text += u'\n';
            const qint64 start = page.text.size();
            page.text += text;
            page.lines.push_back({ { start, page.text.size() }, bounds });
        };
        // The title lies at 800, above the body, and comes first on each page, so it has line
        // index 0.
        add(QStringLiteral("Running Title"), QRectF(72, 800, 120, 12));
        // Each row lies 14 units lower than the one before: the first at 700, the second at 686.
        for (qsizetype row = 0; row < body.size(); ++row)
            add(body[row], QRectF(72, 700 - 14.0 * static_cast<double>(row), 400, 12));
        layout.pages.push_back(page);
    }
    layout.runningLines = { { { 0, 0 }, PDFPageEdge::header }, { { 1, 0 }, PDFPageEdge::header } };
    return layout;
}

// The reading's text when only the given edges are read aloud. With the header in the set the
// running title is part of it, with an empty set it is not, so the same words have different
// offsets in the two texts.
QString runningTitleText(const std::set<PDFPageEdge>& readEdges)
{
    return PDFReadingTextBuilder::build(runningTitleLayout(), readEdges).text;
}

// A PDF reading stored in the library with every running line read.
LibraryItem addPDFReading(LibraryStore& library, const QString& folder)
{
    const PDFLayout layout = runningTitleLayout();
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Story");
    item.source = TextCaptureRequest::Source::droppedFile;
    item.createdAt = QDateTime::currentDateTimeUtc();
    // Measured on the text with the header read, to agree with the read edges set below.
    item.measurements = TextMeasurements(runningTitleText({ PDFPageEdge::header }));
    // Two pages, one running line found at the header with its sample text, and the header among
    // the edges that are read.
    item.pdf = LibraryItem::PDFDetails { 2, { { PDFPageEdge::header, QStringLiteral("Running Title") } },
        { PDFPageEdge::header } };
    const QString source = folder + QStringLiteral("/story.pdf");
    writeFileAtomically(source, "%PDF-1.4 stand-in");
    LibraryStorage& storage = library.storage();
    // Done through the storage's own runner and waited for, so the files are in place before the
    // item is listed. An item inserted first could be opened without its text.
    test::run(storage.run(
        [&storage, layout, source, id = item.id] { storage.storePDF(layout, QUrl::fromLocalFile(source), id); }));
    library.insertNewItem(item);
    return item;
}

// Speech requests wait until released: the player stays loading, its position not yet committed.
void holdSpeech(test::ScriptedHTTPServer& server)
{
    // Replaces the default script completely, so the session check has to be answered here again.
    server.setHandler([](const test::ScriptedHTTPServer::Request& request) {
        if (request.path.endsWith("/api/auth/me"))
            return test::ScriptedHTTPServer::Response::json(200, userJSON());
        test::ScriptedHTTPServer::Response held = test::ScriptedHTTPServer::Response::json(500, "{}");
        // Speech alone is held; any other path gets its 500 at once.
        held.hold = request.path.endsWith("/tts/chunk");
        return held;
    });
}

// Tears the state down as soon as the stored session has been read: before the session check,
// which waits for the same moment, resumes.
QCoro::Task<void> quitWhenTheSessionIsRead(Machine& machine, bool& quit)
{
    // The state is used only up to this wait. Afterwards quit() destroys it, and the coroutine
    // touches nothing but the two references, which the test must keep alive until the flag is
    // set.
    co_await machine.state->account().session()->ready();
    machine.quit();
    quit = true;
}

} // namespace

// Each test builds its own Machine, so no home, keyring or failure log carries over from one to
// the next. The clipboard is shared, which is why the clipboard test empties it at its end.
class AppStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUpReopensTheLastReading_data();
    void startUpReopensTheLastReading();
    void startUpTasksRunAfterConstructionAndApart();
    void teardownBeforeTheStartUpTasksEnd_data();
    void teardownBeforeTheStartUpTasksEnd();
    void settingsAtStartUp_data();
    void settingsAtStartUp();
    void settingsWritePath_data();
    void settingsWritePath();
    void settingsWriteFailureIsShownWithoutRecord();
    void endpointsJoinTheBaseURL_data();
    void endpointsJoinTheBaseURL();
    void readCaptureOpensOrReports();
    void deleteItemEmptiesThePlayerFirst();
    void readingProgress_data();
    void readingProgress();
    void readingProgressFollowsThePlayer();
    void playbackErrors_data();
    void playbackErrors();
    void playingClearsTheErrorLine();
    void soundOutputBackClearsItsErrorLine_data();
    void soundOutputBackClearsItsErrorLine();
    void readClipboard_data();
    void readClipboard();
    void openDocuments_data();
    void openDocuments();
    void chooseDocumentsAsksForTheSupportedTypes();
    void finalSaveFailureIsRecordedBeforeQuitReturns();
    void readEdgesCommitThePositionFirst();
    void readEdgesFailureIsRecordedAndShown();
    void readEdgesOfAReadingNoLongerCurrent();
    void fullDiskKeepsWhatWasSaved();
};

// An earlier launch left two readings; the next launch reopens the one that was open last, unless
// the player got a reading before the library finished loading.
void AppStateTest::startUpReopensTheLastReading_data()
{
    QTest::addColumn<QString>("lastOpened"); // "first", "second", "none" or "missing"
    QTest::addColumn<bool>("selectDuringStartUp");
    QTest::addColumn<QString>("expectedCurrent"); // "first", "second" or "none"

    QTest::newRow("the last opened") << "first" << false << "first";
    QTest::newRow("the newest when it was last") << "second" << false << "second";
    // The player stays empty although the library holds two readings: there is no falling back to
    // the newest.
    QTest::newRow("none remembered") << "none" << false << "none";
    // The remembered id belongs to no reading, which must leave the player empty without an error.
    QTest::newRow("a reading that is gone") << "missing" << false << "none";
    // The second is selected before the library has loaded, and the remembered first must not push
    // it out.
    QTest::newRow("one selected meanwhile wins") << "first" << true << "second";
}

void AppStateTest::startUpReopensTheLastReading()
{
    QFETCH(QString, lastOpened);
    QFETCH(bool, selectDuringStartUp);
    QFETCH(QString, expectedCurrent);

    Machine machine;
    // Keyed by the names the rows use, since the ids exist only once the readings have been made.
    std::map<QString, LibraryItem> readings;
    {
        AppState& earlier = machine.launchAndSettle();
        QVERIFY(test::run(earlier.readPastedText(QStringLiteral("The first reading, about lighthouses."))));
        readings[QStringLiteral("first")] = *earlier.playback().item();
        QVERIFY(test::run(earlier.readPastedText(QStringLiteral("The second reading, about harbours."))));
        readings[QStringLiteral("second")] = *earlier.playback().item();
        // Opening the second reading made it the last opened, so the row's own choice is written
        // over that here.
        if (lastOpened == QStringLiteral("none"))
            earlier.library().setLastOpenedItemID(std::nullopt);
        else if (lastOpened == QStringLiteral("missing"))
            earlier.library().setLastOpenedItemID(QUuid::createUuid());
        else
            earlier.library().setLastOpenedItemID(readings[lastOpened].id);
        // Kept for comparison after the relaunch, which must not correct the id, not even one
        // without a reading.
        const std::optional<QUuid> remembered = earlier.library().lastOpenedItemID();
        // Saves the library and destroys the state, so `earlier` must not be used from here on.
        machine.quit();
        // The call also waits for the log's thread, so nothing is being written any more when the
        // files are listed next.
        QCOMPARE(machine.failures().size(), 0);

        const auto filesBefore = machine.files();
        AppState& state = machine.launch();
        // No event has been processed since launch(), so the library's task cannot have finished
        // yet.
        if (selectDuringStartUp)
            state.playback().select(readings[QStringLiteral("second")]);
        QTRY_VERIFY(state.library().isLoaded());
        // A loaded library does not mean a prepared player: the reopened reading's text is still
        // to come.
        QTRY_VERIFY(state.playback().state() != State::preparing);
        // Gives anything still queued a chance to run, so that a late reopening or write would
        // show in the checks below.
        QCoreApplication::processEvents();

        if (expectedCurrent == QStringLiteral("none")) {
            QCOMPARE(state.playback().item(), std::nullopt);
        } else {
            QVERIFY(state.playback().item());
            QCOMPARE(state.playback().item()->id, readings[expectedCurrent].id);
            QCOMPARE(state.playback().state(), State::ready);
        }
        QCOMPARE(state.library().items().size(), 2);
        QCOMPARE(state.library().lastOpenedItemID(), remembered);
        QCOMPARE(state.lastErrorMessage(), std::nullopt);
        // Starting writes nothing: no settings file, the index and the texts untouched.
        QCOMPARE(machine.files(), filesBefore);
        QVERIFY(!QFileInfo::exists(machine.settingsPath()));
    }
    QCOMPARE(machine.failures().size(), 0);
}

// The constructor returns before either task has run; the library's task does not wait for the
// account's, which is held at the network here.
void AppStateTest::startUpTasksRunAfterConstructionAndApart()
{
    Machine machine;
    // Without stored tokens there would be no session to check at the service and so no request to
    // hold.
    machine.storeTokens();
    {
        AppState& earlier = machine.launchAndSettle();
        QTRY_VERIFY(earlier.account().user());
        QVERIFY(test::run(earlier.readPastedText(QStringLiteral("A reading to reopen."))));
    }
    // The state is still alive here, since the block above only limited the name `earlier`. The id
    // has to be copied before the quit.
    const QUuid reading = machine.state->playback().item()->id;
    machine.quit();
    // The first launch made a request of its own; it is dropped so that the counts below start at
    // 0.
    machine.server.clearRequests();

    bool userArrived = false;
    // From now on each request is received but its answer kept back until release(), which
    // separates the account's task from the library's.
    machine.server.setHandler([&](const test::ScriptedHTTPServer::Request&) {
        test::ScriptedHTTPServer::Response response = test::ScriptedHTTPServer::Response::json(200, userJSON());
        response.hold = true;
        return response;
    });
    AppState& state = machine.launch();
    // The event loop has not run since launch(), so these checks would fail if the constructor did
    // any of the work itself.
    QVERIFY(!state.account().hasCheckedSession());
    QVERIFY(!state.library().isLoaded());
    QCOMPARE(state.playback().item(), std::nullopt);
    QCOMPARE(machine.server.requestCount(), 0);
    connect(&state.account(), &AccountManager::userChanged, this, [&] { userArrived = true; });

    QTRY_COMPARE(machine.server.heldCount(), 1);
    QCOMPARE(machine.server.requests().first().path, QByteArray("/api/auth/me"));
    // The reading is reopened while the account's request is still held, so the library's task
    // cannot be waiting for it.
    QTRY_VERIFY(state.playback().item());
    QCOMPARE(state.playback().item()->id, reading);
    // The stored tokens are enough to count as signed in; the user's details follow with the
    // service's answer.
    QVERIFY(state.account().isSignedIn());
    QVERIFY(!userArrived);

    machine.server.release();
    QTRY_VERIFY(userArrived);
    QCOMPARE(state.account().user()->email, QStringLiteral("ada@example.org"));
}

// The application quit before its start-up tasks end: nothing they wait for resumes on what the
// state owned (ASan sees it).
void AppStateTest::teardownBeforeTheStartUpTasksEnd_data()
{
    QTest::addColumn<bool>("whenTheSessionIsRead"); // else right after construction
    QTest::newRow("right after construction") << false;
    QTest::newRow("when the stored session is read") << true;
}

void AppStateTest::teardownBeforeTheStartUpTasksEnd()
{
    QFETCH(bool, whenTheSessionIsRead);
    // Declared before the machine and so destroyed after it, since the machine's state reads from
    // it.
    test::HeldSecretBackend keyring;
    Machine machine;
    const TokenSet tokens { QStringLiteral("access-token"), QStringLiteral("refresh-token"),
        referenceDateNow() + 3600 };
    // Written to this backend directly, because storeTokens() fills `secrets`, which this test
    // does not use.
    keyring.store(machine.keychainService, keychainAccount, tokens.toJsonBytes());
    machine.keyring = &keyring;
    AppState& state = machine.launch();
    bool quit = false;
    // Holds the coroutine until the end of the test; in the other row it stays empty.
    QCoro::Task<void> quitting;
    if (whenTheSessionIsRead) {
        quitting = quitWhenTheSessionIsRead(machine, quit);
        // The library's task starts after the session check, which now waits for the keyring.
        QTRY_VERIFY(state.library().isLoaded());
        // The library has loaded, yet the session check has not ended: the keyring's answer is
        // what it waits for.
        QVERIFY(!state.account().hasCheckedSession());
        // Lets the read finish, which wakes both the session check and the coroutine that quits.
        keyring.release();
    } else {
        // Here the state is torn down while the keyring still holds its answer, so the answer
        // arrives with nobody left to take it.
        machine.quit();
        quit = true;
        keyring.release();
    }
    QTRY_VERIFY(quit);
    // The keyring was asked in both rows; without a read there would have been nothing to resume
    // and the test would show nothing.
    QTRY_COMPARE(keyring.reads(), 1);
    QVERIFY(!machine.state);
    // What was queued alongside the teardown runs now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Tokens were stored, so a session check that went on after the teardown would have sent a
    // request.
    QCOMPARE(machine.server.requestCount(), 0);
}

void AppStateTest::settingsAtStartUp_data()
{
    QTest::addColumn<std::optional<QByteArray>>("file");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<bool>("failed");

    // The defaults: speed 1.0 and voice af_bella, and no failure, since a missing file is the
    // normal first start.
    QTest::newRow("no file") << std::optional<QByteArray>() << 1.0 << "af_bella" << false;
    QTest::newRow("stored values") << std::optional<QByteArray>(
        R"({"playbackSpeed": 1.5, "selectedVoiceID": "bm_george"})")
                                   << 1.5 << "bm_george" << false;
    // The text breaks off in the middle of an object.
    QTest::newRow("not JSON") << std::optional<QByteArray>("{ \"playbackSpeed\": ") << 1.0 << "af_bella" << true;
    // One unknown value spoils the whole file: the speed of 1.5 is valid by itself, yet the
    // default 1.0 applies.
    QTest::newRow("unknown font family") << std::optional<QByteArray>(
        R"({"readerFontFamily": "comic", "playbackSpeed": 1.5})")
                                         << 1.0 << "af_bella" << true;
}

// The settings reach the player at construction; a file that does not load gives the defaults, one
// record and one message, and stays on disk as it was.
void AppStateTest::settingsAtStartUp()
{
    QFETCH(std::optional<QByteArray>, file);
    QFETCH(double, speed);
    QFETCH(QString, voice);
    QFETCH(bool, failed);

    Machine machine;
    QVERIFY(QDir().mkpath(machine.supportFolder()));
    if (file)
        writeFile(machine.supportFolder(), DesktopSettingsStore::fileName, *file);

    // Deliberately not settled: the settings must be in effect as soon as the constructor returns.
    AppState& state = machine.launch();
    QCOMPARE(state.settings().playbackSpeed, speed);
    QCOMPARE(state.settings().selectedVoiceID, voice);
    QCOMPARE(state.playback().player().rate(), float(speed));
    QCOMPARE(state.playback().voiceID(), voice);
    if (failed) {
        QCOMPARE(state.settings(), DesktopAppSettings());
        // The shown message does not depend on the error's detail, so any text will do for the
        // comparison.
        QCOMPARE(state.lastErrorMessage(), userFacingErrorMessage(DecodingError(QStringLiteral("any"))));
    } else {
        QCOMPARE(state.lastErrorMessage(), std::nullopt);
    }
    // Counted after the library has loaded, so a failure during start-up would be included.
    QTRY_VERIFY(state.library().isLoaded());
    const QJsonArray failures = machine.failures();
    QCOMPARE(failures.size(), failed ? 1 : 0);
    if (failed)
        QCOMPARE(failures.first().toObject().value(QStringLiteral("domain")).toString(), DecodingError::domainName);
    if (file) {
        QFile stored(machine.settingsPath());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // Compared byte by byte: a file that could not be loaded must not be replaced by the
        // defaults.
        QCOMPARE(stored.readAll(), *file);
    } else {
        QVERIFY(!QFileInfo::exists(machine.settingsPath()));
    }
}

// The four ways into the settings that the next test goes through. The values travel as int, since
// the enum is not registered as a column type.
enum class SettingsFrontEnd { speed, voice, resetReader, fontSize };

void AppStateTest::settingsWritePath_data()
{
    QTest::addColumn<std::optional<QByteArray>>("initialFile");
    QTest::addColumn<int>("frontEnd");
    // The value handed to the front end: a speed, a voice or a font size, and an invalid QVariant
    // for the reset, which takes none.
    QTest::addColumn<QVariant>("argument");
    // Whether the change counts as one: it then gives one signal and a new file, otherwise
    // neither.
    QTest::addColumn<bool>("written");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<double>("fontSize");

    const std::optional<QByteArray> none;
    const int speed = int(SettingsFrontEnd::speed);
    const int voice = int(SettingsFrontEnd::voice);
    const int reset = int(SettingsFrontEnd::resetReader);
    const int fontSize = int(SettingsFrontEnd::fontSize);
    QTest::newRow("speed already in effect") << none << speed << QVariant(1.0) << false << 1.0 << "af_bella" << 17.0;
    // 3.0 is cut to 2.0, which still differs from the 1.0 in effect and is therefore written.
    QTest::newRow("speed clamped") << none << speed << QVariant(3.0) << true << 2.0 << "af_bella" << 17.0;
    QTest::newRow("another voice") << none << voice << QVariant("bm_george") << true << 1.0 << "bm_george" << 17.0;
    // An unknown voice is replaced by the default. That is the voice already selected, so nothing
    // changes and nothing is written.
    QTest::newRow("unknown voice over the default")
        << none << voice << QVariant("zz_nobody") << false << 1.0 << "af_bella" << 17.0;
    // The same replacement over bm_george is a real change and is written.
    QTest::newRow("unknown voice over another") << std::optional<QByteArray>(R"({"selectedVoiceID": "bm_george"})")
                                                << voice << QVariant("zz_nobody") << true << 1.0 << "af_bella" << 17.0;
    QTest::newRow("reset at the defaults") << none << reset << QVariant() << false << 1.0 << "af_bella" << 17.0;
    // Only the reader's own settings go back, here the size from 20 to 17; speed 1.5 and bm_george
    // stay.
    QTest::newRow("reset leaves speed and voice") << std::optional<QByteArray>(
        R"({"readerFontFamily": "serif", "readerFontSize": 20, "playbackSpeed": 1.5, "selectedVoiceID": "bm_george"})")
                                                  << reset << QVariant() << true << 1.5 << "bm_george" << 17.0;
    // The caller sets 40 directly in the settings and 24 comes out, so limits also apply to
    // changes made through updateSettings().
    QTest::newRow("font size clamped") << none << fontSize << QVariant(40.0) << true << 1.0 << "af_bella" << 24.0;
}

// One write path behind four front ends: sanitised, nothing at all when equal, otherwise published,
// written pretty-printed, and speed and voice handed to the player.
void AppStateTest::settingsWritePath()
{
    QFETCH(std::optional<QByteArray>, initialFile);
    QFETCH(int, frontEnd);
    QFETCH(QVariant, argument);
    QFETCH(bool, written);
    QFETCH(double, speed);
    QFETCH(QString, voice);
    QFETCH(double, fontSize);

    Machine machine;
    QVERIFY(QDir().mkpath(machine.supportFolder()));
    if (initialFile)
        writeFile(machine.supportFolder(), DesktopSettingsStore::fileName, *initialFile);
    AppState& state = machine.launchAndSettle();
    const DesktopAppSettings before = state.settings();
    const QString voiceBefore = state.playback().voiceID();
    const float rateBefore = state.playback().player().rate();
    // Attached after start-up, so only the change under test is counted.
    QSignalSpy published(&state, &AppState::settingsChanged);

    switch (SettingsFrontEnd(frontEnd)) {
    case SettingsFrontEnd::speed:
        state.setPlaybackSpeed(argument.toDouble());
        break;
    case SettingsFrontEnd::voice:
        state.selectVoice(argument.toString());
        break;
    case SettingsFrontEnd::resetReader:
        state.resetReader();
        break;
    case SettingsFrontEnd::fontSize:
        state.updateSettings([&](DesktopAppSettings& settings) { settings.readerFontSize = argument.toDouble(); });
        break;
    }

    QCOMPARE(published.size(), written ? 1 : 0);
    QCOMPARE(state.settings().playbackSpeed, speed);
    QCOMPARE(state.settings().selectedVoiceID, voice);
    QCOMPARE(state.settings().readerFontSize, fontSize);
    QCOMPARE(state.settings().followPlayback, before.followPlayback);
    // A row that keeps the speed must leave the player's rate as it was; one that changes it must
    // pass on the value after clamping, such as 2.0 for 3.0.
    QCOMPARE(state.playback().player().rate(), speed == before.playbackSpeed ? rateBefore : float(speed));
    QCOMPARE(state.playback().voiceID(), voice == before.selectedVoiceID ? voiceBefore : voice);
    QCOMPARE(state.lastErrorMessage(), std::nullopt);

    QFile stored(machine.settingsPath());
    if (written) {
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // The file must hold exactly the encoding of the settings now in effect, so clamped values
        // are stored, not the ones asked for.
        QCOMPARE(stored.readAll(), state.settings().encoded());
    } else if (initialFile) {
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // An unchanged setting leaves even the layout of the user's file alone: it would look
        // different if it had been written again.
        QCOMPARE(stored.readAll(), *initialFile);
    } else {
        QVERIFY(!stored.exists());
    }
    QCOMPARE(machine.failures().size(), 0);
}

// The new settings stay in effect; the write's failure is shown, cleaned, at every effective change,
// and never recorded.
void AppStateTest::settingsWriteFailureIsShownWithoutRecord()
{
    Machine machine;
    AppState& state = machine.launchAndSettle();
    // A folder where the file should be: the atomic replace cannot happen.
    QVERIFY(QDir().mkpath(machine.settingsPath()));

    state.setPlaybackSpeed(1.5);
    QCOMPARE(state.settings().playbackSpeed, 1.5);
    QCOMPARE(state.playback().player().rate(), 1.5f);
    // The store keeps the error of its last write, and the state shows that error's cleaned
    // description.
    QVERIFY(machine.settingsStore->lastPersistenceError());
    const QString shown = cleanedErrorDescription(*machine.settingsStore->lastPersistenceError());
    QVERIFY(!shown.isEmpty());
    QCOMPARE(state.lastErrorMessage(), shown);

    // Taken away so that a message shown again can be told from one left over.
    state.setLastErrorMessage(std::nullopt);
    state.setPlaybackSpeed(1.5);
    QCOMPARE(state.lastErrorMessage(), std::nullopt); // nothing changed, nothing shown
    // A real change, so the write is tried again, fails again and brings the message back, while
    // the player still gets the new voice.
    state.selectVoice(QStringLiteral("bm_george"));
    QCOMPARE(state.lastErrorMessage(), shown);
    QCOMPARE(state.playback().voiceID(), QStringLiteral("bm_george"));
    // The failed write neither replaced nor removed the folder that stood in its way.
    QVERIFY(QFileInfo(machine.settingsPath()).isDir());
    QCOMPARE(machine.failures().size(), 0);
}

void AppStateTest::endpointsJoinTheBaseURL_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QByteArray>("prefix");

    QTest::newRow("host only") << "" << QByteArray("/");
    // Plain URL resolution would drop the last segment of a base without a closing slash, turning
    // v1 plus api/auth/me into /api/auth/me. The v1 must survive.
    QTest::newRow("a folder without its slash") << "v1" << QByteArray("/v1/");
    QTest::newRow("a folder with its slash") << "v1/" << QByteArray("/v1/");
}

// The account and the speech endpoint both live below the base URL's path, with one slash between.
void AppStateTest::endpointsJoinTheBaseURL()
{
    QFETCH(QString, basePath);
    QFETCH(QByteArray, prefix);

    Machine machine(basePath);
    // The session check asks the service only when there are tokens, and the speech request
    // carries the same access token.
    machine.storeTokens();
    AppState& state = machine.launchAndSettle();
    QTRY_VERIFY(state.account().user());
    QVERIFY(test::run(state.readPastedText(QStringLiteral("Read this aloud, please."))));
    QTRY_COMPARE(state.playback().state(), State::ready);
    // Playing is what asks for speech. The script answers with 500, which does not matter, as only
    // the request is looked at.
    state.playback().togglePlayPause();
    // The session check comes first and the speech request second; whatever may follow is not
    // looked at.
    QTRY_VERIFY(machine.server.requestCount() >= 2);

    QCOMPARE(machine.server.requests().at(0).method, QByteArray("GET"));
    QCOMPARE(machine.server.requests().at(0).path, prefix + "api/auth/me");
    QCOMPARE(machine.server.requests().at(1).method, QByteArray("POST"));
    QCOMPARE(machine.server.requests().at(1).path, prefix + "api/desktop/tts/chunk");
    QCOMPARE(machine.server.requests().at(1).header("Authorization"), QByteArray("Bearer access-token"));
}

// A capture becomes the current and the last opened reading and clears an earlier error; a refused
// one is recorded and shown and leaves the player as it was.
void AppStateTest::readCaptureOpensOrReports()
{
    Machine machine;
    AppState& state = machine.launchAndSettle();

    QVERIFY(test::run(state.readPastedText(QStringLiteral("Pasted text to read."))));
    const LibraryItem first = *state.playback().item();
    QCOMPARE(first.source, TextCaptureRequest::Source::manualPaste);
    QCOMPARE(state.library().lastOpenedItemID(), first.id);

    // Nothing is left of this text once the white space is gone, so the library refuses it.
    QVERIFY(!test::run(state.readPastedText(QStringLiteral(" \n\t "))));
    QCOMPARE(state.lastErrorMessage(), emptyTextMessage());
    // The refused text neither pushes out the current reading nor leaves an entry in the library.
    QCOMPARE(state.playback().item()->id, first.id);
    QCOMPARE(state.library().items().size(), 1);
    QCOMPARE(machine.failures().size(), 1);

    // Built by hand to reach readCapture() directly, as a capture from another application would,
    // with that application's identifier.
    TextCaptureRequest request;
    request.source = TextCaptureRequest::Source::selectedText;
    request.text = QStringLiteral("Selected in another application.");
    request.createdAt = QDateTime::currentDateTimeUtc();
    request.sourceAppBundleID = QStringLiteral("org.example.Editor");
    const std::optional<LibraryItem> second = test::run(state.readCapture(request));
    QVERIFY(second);
    QCOMPARE(second->source, TextCaptureRequest::Source::selectedText);
    QCOMPARE(state.lastErrorMessage(), std::nullopt);
    QCOMPARE(state.playback().item()->id, second->id);
    QCOMPARE(state.library().lastOpenedItemID(), second->id);
    // The library lists the newest reading first.
    QCOMPARE(state.library().items().first().id, second->id);
    // Still the one record of the blank text: a success clears the line on the screen but not the
    // log.
    QCOMPARE(machine.failures().size(), 1);
}

void AppStateTest::deleteItemEmptiesThePlayerFirst()
{
    Machine machine;
    AppState& state = machine.launchAndSettle();
    QVERIFY(test::run(state.readPastedText(QStringLiteral("An older reading."))));
    const LibraryItem older = *state.playback().item();
    QVERIFY(test::run(state.readPastedText(QStringLiteral("The current reading."))));
    const LibraryItem current = *state.playback().item();
    QTRY_COMPARE(state.playback().state(), State::ready);

    // Attached with the current reading in place, so deleting another one must produce no signal.
    QSignalSpy playerChanged(&state.playback(), &PlaybackModel::itemChanged);
    state.deleteItem(older);
    QCOMPARE(playerChanged.size(), 0);
    QCOMPARE(state.library().items().size(), 1);

    // By its id, as the library list asks.
    std::optional<bool> listedWhenEmptied;
    // Notes whether the reading was still listed when the player let go of it. The optional stays
    // empty if the player never announces a change, which the check below would notice.
    connect(&state.playback(), &PlaybackModel::itemChanged, this,
        [&] { listedWhenEmptied = state.library().item(current.id).has_value(); });
    state.deleteItem(current.id);
    // True means that the player was emptied first; with the reading deleted first, the player
    // would for a moment hold one that the library no longer has.
    QCOMPARE(listedWhenEmptied, true);
    QCOMPARE(state.playback().item(), std::nullopt);
    QCOMPARE(state.playback().state(), State::empty);
    QVERIFY(state.library().items().isEmpty());
    QCOMPARE(state.lastErrorMessage(), std::nullopt);
}

void AppStateTest::readingProgress_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("resumeOffset");
    QTest::addColumn<double>("progress");

    // A length of 0 cannot be divided by; the progress is 0 whatever the position.
    QTest::newRow("length 0") << qint64(0) << qint64(5) << 0.0;
    QTest::newRow("at the start") << qint64(200) << qint64(0) << 0.0;
    QTest::newRow("half way") << qint64(200) << qint64(100) << 0.5;
    QTest::newRow("at the end") << qint64(200) << qint64(200) << 1.0;
    // 350 of 200 would be 1.75 and is cut to 1.
    QTest::newRow("beyond the end") << qint64(200) << qint64(350) << 1.0;
}

// A reading the player does not hold: its stored position over its stored length.
void AppStateTest::readingProgress()
{
    QFETCH(qint64, length);
    QFETCH(qint64, resumeOffset);
    QFETCH(double, progress);

    Machine machine;
    AppState& state = machine.launchAndSettle();
    // Neither the library nor the player knows this reading, so the answer can come only from the
    // two numbers in it.
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.measurements.length = length;
    item.resumeOffset = resumeOffset;
    QCOMPARE(state.readingProgress(item), progress);
}

// The current reading: the player's position over its document, whatever the item value says.
void AppStateTest::readingProgressFollowsThePlayer()
{
    Machine machine;
    AppState& state = machine.launchAndSettle();
    QVERIFY(test::run(state.readPastedText(QStringLiteral("Some words for the player to hold."))));
    QTRY_COMPARE(state.playback().state(), State::ready);
    LibraryItem stale = *state.playback().item();
    // By its own numbers this copy is read to the end and would give 1.0, but the player stands at
    // the start of the same reading.
    stale.resumeOffset = stale.measurements.length;
    QCOMPARE(state.readingProgress(stale), 0.0);

    stale.measurements.length = 0;
    QCOMPARE(state.readingProgress(stale), 0.0);
    // Shows that the 0.0 above comes from a position of 0 and not from an empty document.
    QVERIFY(state.playback().documentLength() > 0);
}

// A missing sign-in leads to a prompt; the other two kinds lead to a message and a record in the
// log.
enum class PlaybackFailure { signInRequired, server, notOurs };

void AppStateTest::playbackErrors_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("records");

    const QString earlier = QStringLiteral("An earlier failure.");
    // Not treated as a failure: the counter rises by 1, the earlier message stays and nothing is
    // recorded.
    QTest::newRow("sign-in required") << int(PlaybackFailure::signInRequired) << 1 << earlier << 0;
    QTest::newRow("server error") << int(PlaybackFailure::server) << 0
                                  << userFacingErrorMessage(SpeechServiceError::server(503, QStringLiteral("Down.")))
                                  << 1;
    // The user gets a general sentence; the exception's own text, "internal detail", must not
    // appear.
    QTest::newRow("not one of ours") << int(PlaybackFailure::notOurs) << 0 << "Something went wrong. Please try again."
                                     << 1;
}

// Through the callback the construction installed on the player.
void AppStateTest::playbackErrors()
{
    QFETCH(int, failure);
    QFETCH(int, prompts);
    QFETCH(QString, message);
    QFETCH(int, records);

    Machine machine;
    AppState& state = machine.launchAndSettle();
    // With a line already there, each row shows whether it was replaced or left alone.
    state.setLastErrorMessage(QStringLiteral("An earlier failure."));
    QSignalSpy promptSpy(&state, &AppState::signInPromptRequestChanged);

    std::exception_ptr error;
    switch (PlaybackFailure(failure)) {
    case PlaybackFailure::signInRequired:
        error = std::make_exception_ptr(SpeechServiceError::signInRequired());
        break;
    case PlaybackFailure::server:
        error = std::make_exception_ptr(SpeechServiceError::server(503, QStringLiteral("Down.")));
        break;
    case PlaybackFailure::notOurs:
        error = std::make_exception_ptr(std::runtime_error("internal detail"));
        break;
    }
    // Called directly with the prepared error, so no speech request has to fail first.
    state.playback().onError(error);

    QCOMPARE(state.signInPromptRequest(), prompts);
    QCOMPARE(promptSpy.size(), prompts);
    QCOMPARE(state.lastErrorMessage(), message);
    QCOMPARE(machine.failures().size(), records);

    // The counter is never lowered: a second prompt raises it again.
    if (prompts) {
        // The same error once more: being a counter and not a flag, the value changes again and
        // the window can react again.
        state.playback().onError(error);
        QCOMPARE(state.signInPromptRequest(), 2);
    }
}

void AppStateTest::playingClearsTheErrorLine()
{
    Machine machine;
    AppState& state = machine.launchAndSettle();
    QSignalSpy changed(&state, &AppState::lastErrorMessageChanged);
    state.playback().onPlaying();
    // There was no line to clear, so nothing is announced.
    QCOMPARE(changed.size(), 0);

    state.setLastErrorMessage(QStringLiteral("Shown."));
    state.playback().onPlaying();
    QCOMPARE(state.lastErrorMessage(), std::nullopt);
    // One signal for showing the line and one for clearing it.
    QCOMPARE(changed.size(), 2);
}

void AppStateTest::soundOutputBackClearsItsErrorLine_data()
{
    QTest::addColumn<bool>("soundOutputFailure");
    QTest::addColumn<bool>("laterLine");
    QTest::newRow("sound output gone") << true << false;
    QTest::newRow("another failure") << false << false;
    // A later message has taken the place of the one about the sound output and must survive the
    // output's return.
    QTest::newRow("sound output gone, then another line") << true << true;
}

// The line that says the sound output is gone goes once the output is back, played or not; other
// lines stay.
void AppStateTest::soundOutputBackClearsItsErrorLine()
{
    QFETCH(bool, soundOutputFailure);
    QFETCH(bool, laterLine);
    Machine machine;
    AppState& state = machine.launchAndSettle();
    // Taken away first, so that making it available again below is a change.
    machine.engine->setOutputAvailable(false);
    const std::exception_ptr failure = soundOutputFailure
        ? std::make_exception_ptr(AudioError(AudioError::outputUnavailable, QStringLiteral("(no sound server)")))
        : std::make_exception_ptr(SpeechServiceError::server(503, QStringLiteral("Down.")));
    state.playback().onError(failure);
    QVERIFY(state.lastErrorMessage());
    if (soundOutputFailure)
        QCOMPARE(state.lastErrorMessage(), QStringLiteral("No sound output is available. (no sound server)"));
    if (laterLine)
        state.setLastErrorMessage(QStringLiteral("A later failure."));
    // The line as it stands just before the output returns; the rows that keep it expect exactly
    // this afterwards.
    const std::optional<QString> shown = state.lastErrorMessage();

    machine.engine->setOutputAvailable(true);
    // Only the first row, with the sound output's own message still showing, ends with an empty
    // line.
    QCOMPARE(state.lastErrorMessage(), soundOutputFailure && !laterLine ? std::nullopt : shown);
}

void AppStateTest::readClipboard_data()
{
    QTest::addColumn<QVariantMap>("formats");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("message");

    const QString unavailable = userFacingErrorMessage(CaptureError(CaptureError::Case::clipboardUnavailable));
    QTest::newRow("text") << QVariantMap { { "text/plain", QByteArray("Copied words to read.") } } << true << QString();
    // Some programs offer their text under this type with a charset and not as plain text/plain;
    // it must be found as well.
    QTest::newRow("UTF-8 text") << QVariantMap { { "text/plain;charset=utf-8", QByteArray("Caf\xc3\xa9 au lait.") } }
                                << true << QString();
    // Empty text is still text: the message is the one for empty text and not the one for a
    // clipboard without any.
    QTest::newRow("empty text") << QVariantMap { { "text/plain", QByteArray() } } << false << emptyTextMessage();
    QTest::newRow("blank text") << QVariantMap { { "text/plain", QByteArray(" \n ") } } << false << emptyTextMessage();
    QTest::newRow("an image only") << QVariantMap { { "image/png", QByteArray("\x89PNG\r\n\x1a\n") } } << false
                                   << unavailable;
    // QMimeData::text() would offer the address of the copied file as text; it must not become a
    // reading.
    QTest::newRow("copied files only") << QVariantMap { { "text/uri-list", QByteArray("file:///tmp/a.pdf\r\n") } }
                                       << false << unavailable;
    QTest::newRow("nothing") << QVariantMap() << false << unavailable;
}

// No text on the clipboard is its own failure; empty text goes to the library, which refuses it.
void AppStateTest::readClipboard()
{
    QFETCH(QVariantMap, formats);
    QFETCH(bool, opened);
    QFETCH(QString, message);

    Machine machine;
    AppState& state = machine.launchAndSettle();
    // Not deleted here, because the clipboard takes ownership in setMimeData().
    auto* data = new QMimeData;
    for (auto it = formats.cbegin(); it != formats.cend(); ++it)
        data->setData(it.key(), it.value().toByteArray());
    QGuiApplication::clipboard()->setMimeData(data);

    QCOMPARE(test::run(state.readClipboard()), opened);
    QCOMPARE(state.library().items().size(), opened ? 1 : 0);
    if (opened) {
        QCOMPARE(state.lastErrorMessage(), std::nullopt);
        QCOMPARE(state.playback().item()->source, TextCaptureRequest::Source::clipboard);
        QCOMPARE(state.playback().item()->title.isEmpty(), false);
    } else {
        QCOMPARE(state.lastErrorMessage(), message);
        QCOMPARE(state.playback().item(), std::nullopt);
    }
    // Both kinds of refusal, the missing text and the empty one, leave exactly one record.
    QCOMPARE(machine.failures().size(), opened ? 0 : 1);
    QGuiApplication::clipboard()->clear();
}

void AppStateTest::openDocuments_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("readings"); // newest first, by title
    QTest::addColumn<QString>("message");
    // The values the error line takes while the files are opened, in order, with std::nullopt
    // where a success clears it.
    QTest::addColumn<QList<std::optional<QString>>>("lines");

    const QString pdf = pdfUnreadableMessage();
    const QString unsupported
        = userFacingErrorMessage(DocumentCaptureError::unsupportedFileType(QStringLiteral("xyz")));
    // Alpha finds no line to clear and adds no entry, Broken.PDF sets the message, and Gamma
    // clears it again: two entries, and no message at the end.
    QTest::newRow("the middle one fails")
        << QStringList { "Alpha.txt", "Broken.PDF", "Gamma.txt" } << true << QStringList { "Gamma", "Alpha" }
        << QString() << QList<std::optional<QString>> { pdf, std::nullopt };
    // The call still reports success, since one file was opened, but the last failure stays on the
    // screen.
    QTest::newRow("the last one fails") << QStringList { "Alpha.txt", "Broken.PDF" } << true << QStringList { "Alpha" }
                                        << pdf << QList<std::optional<QString>> { pdf };
    // Each failure replaces the line directly, so both are seen and the last one remains.
    QTest::newRow("all fail") << QStringList { "Broken.PDF", "Odd.xyz" } << false << QStringList() << unsupported
                              << QList<std::optional<QString>> { pdf, unsupported };
    QTest::newRow("none") << QStringList() << false << QStringList() << QString() << QList<std::optional<QString>>();
}

// One file after another: each success becomes the current reading and clears the line, each
// failure is recorded and shown, and the rest still follow. "PDF" in capitals is a PDF.
void AppStateTest::openDocuments()
{
    QFETCH(QStringList, files);
    QFETCH(bool, opened);
    QFETCH(QStringList, readings);
    QFETCH(QString, message);
    QFETCH(QList<std::optional<QString>>, lines);

    Machine machine;
    AppState& state = machine.launchAndSettle();
    QTemporaryDir folder;
    QList<QUrl> urls;
    for (const QString& name : files) {
        QByteArray content = "The text of " + name.toUtf8() + ".";
        // The content follows from the name: something that begins like a PDF but cannot be read,
        // or binary bytes for the unknown type. Those start with a zero byte, so their length of 6
        // has to be given.
        if (name.endsWith(QStringLiteral(".PDF")))
            content = "%PDF-1.4 broken beyond repair";
        else if (name.endsWith(QStringLiteral(".xyz")))
            content = QByteArray("\x00\x01\x02\x03\xff\xfe", 6);
        urls.append(QUrl::fromLocalFile(writeFile(folder.path(), name, content)));
    }
    QList<std::optional<QString>> seen;
    // Connected after start-up, so the list begins with the first file.
    connect(&state, &AppState::lastErrorMessageChanged, this, [&] { seen.append(state.lastErrorMessage()); });
    int failures = 0;
    // Each message seen belongs to one failure, so the filled entries give the number of records
    // expected: a message and a std::nullopt make 1.
    for (const auto& line : lines)
        failures += line ? 1 : 0;

    QCOMPARE(test::run(state.openDocuments(urls)), opened);
    QStringList titles;
    for (const LibraryItem& item : state.library().items())
        titles.append(item.title);
    QCOMPARE(titles, readings);
    QCOMPARE(seen, lines);
    QCOMPARE(state.lastErrorMessage(), message.isEmpty() ? std::nullopt : std::optional<QString>(message));
    if (opened) {
        // The last file that succeeded is current, and being the newest it is also the first in
        // the library.
        QCOMPARE(state.playback().item()->id, state.library().items().first().id);
        QCOMPARE(state.library().lastOpenedItemID(), state.library().items().first().id);
    } else {
        QCOMPARE(state.playback().item(), std::nullopt);
    }
    QCOMPARE(machine.failures().size(), failures);
    // Failed files have to leave the list of running imports too, not only those that were opened.
    QVERIFY(state.library().importsInProgress().isEmpty());
}

void AppStateTest::chooseDocumentsAsksForTheSupportedTypes()
{
    Machine machine;
    AppState& state = machine.launchAndSettle();
    // The files need not exist, since choosing only passes the addresses on.
    const QList<QUrl> chosen { QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")) };
    machine.chooser.answer = chosen;
    const QList<QUrl> answered = test::run(state.chooseDocuments());
    QCOMPARE(answered, chosen);
    QCOMPARE(machine.chooser.titles, QStringList { QStringLiteral("Open Documents") });
    QCOMPARE(machine.chooser.lastTypes, supportedDocumentTypes());

    // An empty answer is what a cancelled dialog gives: no message and no record.
    machine.chooser.answer.clear();
    QCOMPARE(test::run(state.chooseDocuments()), QList<QUrl>());
    QCOMPARE(state.lastErrorMessage(), std::nullopt);
    QCOMPARE(machine.failures().size(), 0);
}

// The library's last save at quit fails; the failure is in the log by the time quitting returns,
// though the log's own writing happens on its thread.
void AppStateTest::finalSaveFailureIsRecordedBeforeQuitReturns()
{
    Machine machine;
    AppState& state = machine.launchAndSettle();
    QVERIFY(test::run(state.readPastedText(QStringLiteral("Something to keep."))));
    QCOMPARE(machine.failures().size(), 0);
    const QString index = machine.supportFolder() + QStringLiteral("/Library/index.json");
    // Writes whatever is still due, so that no outstanding save puts the index back after it is
    // removed.
    state.library().flush();
    QVERIFY(QFile::remove(index));
    // A folder where the index belongs makes the save at quit fail, even for a user with all
    // rights.
    QVERIFY(QDir().mkpath(index));

    QCOMPARE(state.librarySaveFailureAtQuit(), std::nullopt);
    // Called directly and not through quit(), so the state is still there to be asked afterwards.
    state.prepareToQuit();
    // What the process says as it ends.
    QCOMPARE(state.librarySaveFailureAtQuit(),
        QStringLiteral("Lectoria could not save your library. ") + *state.lastErrorMessage());
    // Read straight from the file, because failures() would wait for the log's thread and so hide
    // a record that came too late.
    QFile log(machine.diagnostics->failuresFileURL());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QJsonArray failures = QJsonDocument::fromJson(log.readAll()).array();
    QCOMPARE(failures.size(), 1);
    QVERIFY(state.lastErrorMessage());
    QVERIFY(QFileInfo(index).isDir());
    // The state has already prepared to quit; dropping it here keeps the machine's destructor from
    // doing so a second time.
    machine.state.reset();
}

// The place reached in the player, not yet committed, is what the rebuilt text carries over.
void AppStateTest::readEdgesCommitThePositionFirst()
{
    Machine machine;
    holdSpeech(machine.server);
    AppState& state = machine.launchAndSettle();
    const LibraryItem item = addPDFReading(state.library(), machine.home.path());
    state.playback().select(item);
    QTRY_COMPARE(state.playback().state(), State::ready);
    const QString anchor = QStringLiteral("Its second line");
    // The second line's offset in the text that still contains the running title.
    const qint64 reached = runningTitleText({ PDFPageEdge::header }).indexOf(anchor);
    state.playback().startFrom(reached);
    // The held speech request keeps the player here; once audio played, the position might move
    // on.
    QTRY_COMPARE(state.playback().state(), State::loading);
    QCOMPARE(state.playback().playhead(), reached);
    // The library still has the old position, so the new one exists only in the player. This is
    // what makes the checks below meaningful.
    QCOMPARE(state.library().item(item.id)->resumeOffset, 0);

    // The empty set reads no edge, so the title drops out of the text and what follows it moves
    // forward.
    test::run(state.setReadEdges({}, item.id));
    const LibraryItem updated = *state.library().item(item.id);
    QCOMPARE(updated.pdf->readEdges, std::set<PDFPageEdge>());
    // The offset is a different number in the shorter text, so the check goes by the words found
    // there.
    QVERIFY(runningTitleText({}).mid(updated.resumeOffset).startsWith(anchor));
    // The player reads the new text from the same place.
    QCOMPARE(state.playback().item()->pdf->readEdges, std::set<PDFPageEdge>());
    QVERIFY(runningTitleText({}).mid(state.playback().playhead()).startsWith(anchor));
    QCOMPARE(state.lastErrorMessage(), std::nullopt);
}

// A text that cannot be rebuilt is recorded and shown; the reading keeps its text, and the position
// committed before stays saved.
void AppStateTest::readEdgesFailureIsRecordedAndShown()
{
    Machine machine;
    holdSpeech(machine.server);
    AppState& state = machine.launchAndSettle();
    const LibraryItem item = addPDFReading(state.library(), machine.home.path());
    state.playback().select(item);
    QTRY_COMPARE(state.playback().state(), State::ready);
    // Kept to see at the end that the failed change did not give the player another document.
    const auto document = state.playback().document();
    const qint64 reached = runningTitleText({ PDFPageEdge::header }).indexOf(QStringLiteral("second page"));
    state.playback().startFrom(reached);
    QTRY_COMPARE(state.playback().playhead(), reached);
    // The new text is rebuilt from the stored layout, so taking the layout away makes the change
    // fail.
    QVERIFY(QFile::remove(state.library().storage().layoutPath(item.id)));

    test::run(state.setReadEdges({}, item.id));
    // The expected error gets an empty path, as the message for the user does not name the file.
    QCOMPARE(state.lastErrorMessage(), userFacingErrorMessage(FileError(FileError::readNoSuchFile, QString())));
    QCOMPARE(machine.failures().size(), 1);
    QCOMPARE(state.library().item(item.id)->pdf->readEdges, std::set<PDFPageEdge> { PDFPageEdge::header });
    // The position is committed before the rebuilding starts, so it stays saved although the
    // rebuilding failed.
    QCOMPARE(state.library().item(item.id)->resumeOffset, reached);
    QCOMPARE(state.playback().document(), document);
    QCOMPARE(state.playback().item()->pdf->readEdges, std::set<PDFPageEdge> { PDFPageEdge::header });
}

// The user opens another reading while the text is rebuilt: the library takes the change, the player
// keeps the reading it now has.
void AppStateTest::readEdgesOfAReadingNoLongerCurrent()
{
    Machine machine;
    AppState& state = machine.launchAndSettle();
    QVERIFY(test::run(state.readPastedText(QStringLiteral("Another reading to turn to."))));
    const LibraryItem other = *state.playback().item();
    const LibraryItem item = addPDFReading(state.library(), machine.home.path());
    state.playback().select(item);
    QTRY_COMPARE(state.playback().state(), State::ready);

    // A QCoro task starts running with the call, so the change is already under way when the next
    // line selects another reading.
    QCoro::Task<void> changing = state.setReadEdges({}, item.id);
    state.playback().select(other);
    test::run(std::move(changing));
    QCOMPARE(state.library().item(item.id)->pdf->readEdges, std::set<PDFPageEdge>());
    QCOMPARE(state.playback().item()->id, other.id);
    QTRY_COMPARE(state.playback().state(), State::ready);
    // The player holds the other reading's own text and not the rebuilt one.
    QCOMPARE(state.playback().document()->length, other.measurements.length);
    QCOMPARE(state.lastErrorMessage(), std::nullopt);
}

// A disk that fills: a reading's text, the index and the settings that cannot be written whole are
// not written at all, the user is told, and what was saved before stays as it was.
void AppStateTest::fullDiskKeepsWhatWasSaved()
{
    // Mounting a small disk needs the namespace entered before main(); where the system does not
    // allow that, the test is skipped.
    if (!ownMounts)
        QSKIP(qPrintable(test::SmallFileSystem::unavailableReason()));
    Machine machine;
    test::SmallFileSystem disk(512 * 1024);
    QVERIFY(disk.isMounted());
    // Set before the launch, so that the library and the settings are created on the small disk.
    // The paths below are therefore built from the disk and not from the machine's folders.
    qputenv("XDG_DATA_HOME", QFile::encodeName(disk.path()));
    AppState& state = machine.launchAndSettle();
    QVERIFY(test::run(state.readPastedText(QStringLiteral("A first reading that is saved."))));
    state.setPlaybackSpeed(1.5);
    const LibraryItem first = *state.playback().item();
    LibraryStorage& storage = state.library().storage();
    // An empty job that waits its turn behind the saves queued so far; once it has run, the files
    // can be read in their final form.
    test::run(storage.run([] {}));
    const QString settingsPath = disk.path() + QStringLiteral("/LectoriaMac/desktop-settings.json");
    // The index, the settings and the list of texts are noted now and must be the same after the
    // failed writes.
    const QByteArray index = readWholeFile(storage.indexPath());
    const QByteArray settings = readWholeFile(settingsPath);
    const QStringList texts = QDir(storage.textsDirectory()).entryList(QDir::Files | QDir::Hidden);
    const QString diskFull = userFacingErrorMessage(FileError(FileError::writeOutOfSpace, QString()));

    // A reading longer than the room left.
    QVERIFY(disk.fillLeaving(4096));
    // The sentence has 25 characters, so 400 of them need 10000 bytes where only 4096 are left.
    QVERIFY(!test::run(state.readPastedText(QStringLiteral("Words that will not fit. ").repeated(400))));
    QCOMPARE(state.lastErrorMessage(), diskFull);
    QCOMPARE(state.library().items().size(), 1);
    // Hidden files are listed too, so a half-written temporary file left behind would be noticed.
    QCOMPARE(QDir(storage.textsDirectory()).entryList(QDir::Files | QDir::Hidden), texts);

    // No room at all: the index and the settings.
    QVERIFY(disk.fillLeaving(0));
    state.setLastErrorMessage(std::nullopt);
    // Changes nothing but the index. The save happens a little later, hence the waiting check on
    // the next line.
    state.library().setResumeOffset(7, first.id);
    QTRY_COMPARE(state.lastErrorMessage(), diskFull);
    test::run(storage.run([] {}));
    QCOMPARE(readWholeFile(storage.indexPath()), index);

    state.setLastErrorMessage(std::nullopt);
    state.setPlaybackSpeed(2.0);
    // Checked first, because the lines below dereference the message.
    QVERIFY(state.lastErrorMessage());
    // A failed settings write has its own wording: it names the file and the lack of space, where
    // the library shows the general message for a full disk.
    QVERIFY2(state.lastErrorMessage()->contains(QStringLiteral("desktop-settings.json"))
            && state.lastErrorMessage()->contains(QStringLiteral("enough space")),
        qPrintable(*state.lastErrorMessage()));
    QCOMPARE(readWholeFile(settingsPath), settings);
    // The new speed applies although it could not be saved, so memory and file differ until the
    // next successful write.
    QCOMPARE(state.settings().playbackSpeed, 2.0);
    // The unfinished temporary file beside the settings has been removed as well.
    QCOMPARE(QDir(QFileInfo(settingsPath).path())
                 .entryList({ QStringLiteral(".desktop-settings*") }, QDir::Files | QDir::Hidden),
        QStringList());

    // With room again, everything is written whole.
    disk.release();
    // Differs from the 2.0 in effect; an equal value would not be written at all.
    state.setPlaybackSpeed(1.25);
    QCOMPARE(DesktopAppSettings::decode(readWholeFile(settingsPath)).playbackSpeed, 1.25);
    state.library().setResumeOffset(9, first.id);
    test::run(storage.run([] {}));
    // One reading was ever saved, so the first item in the index is the one whose position was set
    // to 9.
    QCOMPARE(LibraryIndex::fromJson(readWholeFile(storage.indexPath())).items.first().resumeOffset, 9);
    // The disk is declared after the machine and so destroyed before it; quitting here lets the
    // last save happen while the disk is still mounted.
    machine.quit();
}

QTEST_MAIN(AppStateTest)
#include "tst_appstate.moc"
