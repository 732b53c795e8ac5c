/*
 * Runs a complete AppState over a reference service: sign in, paste a paragraph, play it, then
 * quit or lose the sound output. Rig holds what has to outlast one AppState, namely the service,
 * the token store entry, the URL opener and the failure log, so a test can launch twice over the
 * same data. Each test waits for the session check and the library load before signing in, and for
 * the ready state before pressing play. A finished run calls prepareToQuit before its AppState is
 * destroyed.
 */
#include "app/AppState.h"

#include "BrowserSignIn.h"
#include "RecordingURLOpener.h"
#include "SoundServer.h"
#include "TaskRunner.h"
#include "TempHome.h"

#include "ReferenceService.h"
#include "account/KeychainTokenStore.h"
#include "app/DesktopSettingsStore.h"
#include "app/Diagnostics.h"
#include "platform/keyring/LibsecretBackend.h"

#include <QTest>
#include <QUrlQuery>

using namespace lectoria;

using State = PlaybackModel::State;

namespace {

// A home, the reference service, a failure log and a keyring entry of the test's own.
struct Rig {
    // Members are built in this order and destroyed in reverse, so the home exists before the
    // others and outlives them.
    test::TempHome home;
    reference::ReferenceService service { reference::ReferenceService::Options {} };
    Diagnostics diagnostics;
    test::RecordingURLOpener opener;
    // The random part gives each Rig its own keyring entry. Launches from one Rig share it, which
    // is how a second launch can find the session of the first.
    const KeychainTokenStore tokenStore { QStringLiteral("app.lectoria.tests.")
            + QUuid::createUuid().toString(QUuid::WithoutBraces),
        QStringLiteral("auth.session") };
    // Must stay below service, because its initialiser calls it. The result is kept so that the
    // test function can verify it.
    const bool listening = service.listen(0) != 0;

    // The body runs while tokenStore is still alive. A failed QVERIFY returns from the test
    // function, so the entry is cleared on that path too.
    ~Rig() { LibsecretBackend::shared().clear(tokenStore.service(), tokenStore.account()); }

    // The AppState gets pointers to the opener and the diagnostics, so the Rig must outlive it.
    // Callers also declare settingsStore before the state, which makes it the later one to be
    // destroyed.
    std::unique_ptr<AppState> launch(DesktopSettingsStore& settingsStore)
    {
        AppState::Environment environment;
        environment.apiBaseURL = service.baseURL();
        environment.urlOpener = &opener;
        // Relative resolution replaces the last path segment: a base path of /v1/ would give
        // /v1/desktop, while /v1 would give /desktop.
        environment.accountOptions.signInPageURL = service.baseURL().resolved(QUrl(QStringLiteral("desktop")));
        environment.accountOptions.tokenStore = tokenStore;
        environment.diagnostics = &diagnostics;
        return std::make_unique<AppState>(settingsStore, std::move(environment));
    }

    // Through the browser's sign-in page, as the user does; whether it worked.
    bool signIn(AppState& state)
    {
        // Comparing with the earlier count proves that this call opened exactly one page.
        // Otherwise last() could return the page of an earlier sign-in, or be called on an empty
        // list.
        const qsizetype opened = opener.opened.size();
        state.account().beginBrowserSignIn(BrowserSignInMode::signIn);
        if (opener.opened.size() != opened + 1)
            return false;
        // Submitting the page yields a query with code and state. Both go back to the account to
        // complete the sign-in begun above.
        const QUrlQuery query(
            test::run(test::submitSignInPage(opener.opened.last(), QStringLiteral("ada@example.org"))));
        return test::run(state.account().completeBrowserSignIn(
            query.queryItemValue(QStringLiteral("code")), query.queryItemValue(QStringLiteral("state"))));
    }
};

} // namespace

class AppStateEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAPastedParagraphAloudAndResumesAfterRelaunch();
    void soundOutputErrorClearsOncePlayingAgain_data();
    void soundOutputErrorClearsOncePlayingAgain();
};

// The whole application below its windows, over the reference service and the sound server: sign in,
// paste a paragraph, listen to part of it, quit, and find it reopened where listening stopped.
void AppStateEndToEndTest::readsAPastedParagraphAloudAndResumesAfterRelaunch()
{
    Rig rig;
    QVERIFY(rig.listening);

    const QString paragraph = QStringLiteral(
        "The lighthouse keeper climbed the narrow stairs every evening at dusk, carrying a lamp, a notebook "
        "and a flask of tea, and stopping at each small window to look out at the grey sea below.");
    // Declared outside the two blocks, these carry the expected reading and position from the
    // first run to the second.
    QUuid readingID;
    qint64 stoppedAt = 0;
    {
        // The block ends the first run: its AppState and settings store are gone before the second
        // pair is made, so nothing can be carried over in those objects.
        DesktopSettingsStore settingsStore;
        auto state = rig.launch(settingsStore);
        QTRY_VERIFY(state->account().hasCheckedSession());
        QVERIFY(!state->account().isSignedIn());
        QTRY_VERIFY(state->library().isLoaded());
        QVERIFY(rig.signIn(*state));

        QVERIFY(test::run(state->readPastedText(paragraph)));
        PlaybackModel& playback = state->playback();
        readingID = playback.item()->id;
        QTRY_COMPARE(playback.state(), State::ready);
        QStringList spoken;
        // Turns each reported range into its text, so a start of 0 and a length of 3 append "The".
        // A change to no range appends nothing.
        connect(&playback, &PlaybackModel::spokenRangeChanged, this, [&] {
            if (const auto range = playback.spokenRange())
                spoken.append(paragraph.mid(range->start, range->length()));
        });
        playback.togglePlayPause();
        QTRY_COMPARE_WITH_TIMEOUT(playback.state(), State::playing, 30'000);
        // Six ranges out of 35 words put the pause inside the paragraph, away from both ends.
        QTRY_VERIFY_WITH_TIMEOUT(spoken.size() >= 6, 30'000);
        playback.togglePlayPause();
        QCOMPARE(playback.state(), State::paused);
        // Read after the pause, when the position has settled. A value of 0 would prove little
        // later, since a reading opened afresh could also start there.
        stoppedAt = playback.playhead();
        QVERIFY(stoppedAt > 0 && stoppedAt < paragraph.size());
        QCOMPARE(spoken.first(), QStringLiteral("The"));
        // The first three ranges must join to "The lighthouse keeper"; a skipped or repeated word
        // would break the prefix.
        QVERIFY(paragraph.startsWith(spoken.mid(0, 3).join(u' ')));

        // The pause committed the position to the library.
        QCOMPARE(state->library().item(readingID)->resumeOffset, stoppedAt);
        QCOMPARE(state->lastErrorMessage(), std::nullopt);
        QCOMPARE(state->signInPromptRequest(), 0);
        state->prepareToQuit();
    }

    {
        DesktopSettingsStore settingsStore;
        auto state = rig.launch(settingsStore);
        // Nothing is pasted or opened in this run, so the item has to be restored by the launch
        // itself.
        QTRY_VERIFY(state->playback().item());
        QCOMPARE(state->playback().item()->id, readingID);
        // Compared without waiting: the position must already be right when the item appears, even
        // before playback is ready.
        QCOMPARE(state->playback().playhead(), stoppedAt);
        QTRY_COMPARE(state->playback().state(), State::ready);
        // signIn is not called here, so the session has to come from the token store entry shared
        // through the Rig.
        QTRY_VERIFY(state->account().isSignedIn());
        QCOMPARE(state->lastErrorMessage(), std::nullopt);
        state->prepareToQuit();
    }
    // Both runs are over; waiting for the log to go idle keeps a pending write from landing after
    // the file check.
    rig.diagnostics.waitForIdle();
    QVERIFY(!QFileInfo::exists(rig.diagnostics.failuresFileURL()));
}

// The rows vary whether the test waits for the output to return before going on, and whether it
// then presses play. The middle row presses play straight after the server starts, when the engine
// may not have noticed it yet.
void AppStateEndToEndTest::soundOutputErrorClearsOncePlayingAgain_data()
{
    QTest::addColumn<bool>("waitForOutput");
    QTest::addColumn<bool>("playAgain");
    QTest::newRow("play once the output is back") << true << true;
    QTest::newRow("play as soon as the server runs") << false << true;
    QTest::newRow("output back, nothing played") << true << false;
}

// No sound server when play is pressed: the error line shows. Once the server is back the line goes,
// and stays gone while the reading sounds.
void AppStateEndToEndTest::soundOutputErrorClearsOncePlayingAgain()
{
    QFETCH(bool, waitForOutput);
    QFETCH(bool, playAgain);
    test::SoundServer server;
    if (!server.isAvailable())
        QSKIP("needs the test session's sound server script");
    Rig rig;
    QVERIFY(rig.listening);
    DesktopSettingsStore settingsStore;
    const std::unique_ptr<AppState> launched = rig.launch(settingsStore);
    AppState& state = *launched;
    QTRY_VERIFY(state.account().hasCheckedSession());
    QTRY_VERIFY(state.library().isLoaded());
    QVERIFY(rig.signIn(state));

    QVERIFY(test::run(state.readPastedText(QStringLiteral(
        "The lighthouse keeper climbed the narrow stairs every evening at dusk, carrying a lamp, a notebook "
        "and a flask of tea, and stopping at each small window to look out at the grey sea below."))));
    PlaybackModel& playback = state.playback();
    QTRY_COMPARE(playback.state(), State::ready);

    // Stopped once the reading is ready, so it is pressing play that meets the missing output.
    QVERIFY(server.stop());
    playback.togglePlayPause();
    QTRY_COMPARE_WITH_TIMEOUT(state.lastErrorMessage(),
        std::optional<QString>(QStringLiteral("No sound output is available. (no sound server)")), 30'000);
    // The failed start must fall back to ready, from where the next toggle can start playback
    // again.
    QTRY_COMPARE(playback.state(), State::ready);

    QVERIFY(server.start());
    if (waitForOutput)
        QTRY_VERIFY_WITH_TIMEOUT(playback.player().engine().isOutputAvailable(), 10'000);
    // With no second press, the returning output alone must have cleared the message, and playback
    // must not have started by itself.
    if (!playAgain) {
        QCOMPARE(state.lastErrorMessage(), std::nullopt);
        QCOMPARE(playback.state(), State::ready);
        state.prepareToQuit();
        return;
    }
    // The playing state alone does not show that the reading advances, so the playhead must also
    // pass this mark.
    const qint64 before = playback.playhead();
    playback.togglePlayPause();
    QTRY_COMPARE_WITH_TIMEOUT(playback.state(), State::playing, 30'000);
    QTRY_VERIFY_WITH_TIMEOUT(playback.playhead() > before, 15'000);
    QCOMPARE(state.lastErrorMessage(), std::nullopt);
    // qWait keeps the event loop running for a second, giving a late error the chance to appear
    // before the message is checked again.
    QTest::qWait(1000);
    QCOMPARE(state.lastErrorMessage(), std::nullopt);
    playback.togglePlayPause();
    state.prepareToQuit();
}

QTEST_MAIN(AppStateEndToEndTest)
#include "tst_appstateendtoend.moc"
