/*
 * Runs the whole reading path against a reference service inside the test process: browser
 * sign-in, authorised speech requests, caching and playback through PulseAudio. The same text is
 * read twice. The first reading must fetch each chunk once, despite a planned refusal, and show
 * the words in the order of their timings. The second uses a new cache object and must send no
 * speech request at all. Both go through readToTheEnd(), which drives a PlaybackModel and records
 * what it signals.
 */
#include "BrowserSignIn.h"
#include "RecordingURLOpener.h"
#include "TaskRunner.h"
#include "TempHome.h"

#include "ReferenceService.h"
#include "account/AccountManager.h"
#include "account/KeychainTokenStore.h"
#include "account/SessionAuthTokenProvider.h"
#include "base/network/SharedAPISession.h"
#include "platform/audio/PulseAudioQueuePlayer.h"
#include "platform/keyring/LibsecretBackend.h"
#include "playback/PlaybackModel.h"
#include "speech/ChunkAudioLoader.h"
#include "speech/SpeechAudioCache.h"
#include "speech/SpeechService.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QUuid>
#include <QTest>

#include <algorithm>

using namespace lectoria;

using State = PlaybackModel::State;

namespace {

const QString voice = QStringLiteral("af_bella");
const QString chunkPath = QStringLiteral("/api/desktop/tts/chunk");

// Three paragraphs, each too long to share a chunk with another and short enough to keep the test brief.
QString threeParagraphs()
{
    // The blank line adds two characters between paragraphs, which count in every offset into the
    // text.
    return QStringList {
        QStringLiteral("The lighthouse keeper climbed the narrow stairs every evening at dusk, carrying a lamp, "
                       "a notebook and a flask of tea, and stopping at each small window to look out at the grey sea."),
        QStringLiteral("From the gallery she watched the ships come home across the bay, counting the sails, "
                       "writing down the wind and the weather, and waving to the fishermen she knew by their coats."),
        QStringLiteral("When the last boat was safe in the harbour she lit the great lantern, wound the clock "
                       "that turned it, and sat beside it with her book and her cold tea until the morning came."),
    }
        .join(QStringLiteral("\n\n"));
}

// Speech requests answered by the service since the spy started, by status.
QList<int> speechStatuses(const QSignalSpy& answered)
{
    QList<int> statuses;
    for (const QList<QVariant>& signal : answered) {
        // The signal carries the path first and the status second. Filtering by path keeps other
        // requests out of the count.
        if (signal.at(0).toString() == chunkPath)
            statuses.append(signal.at(1).toInt());
    }
    return statuses;
}

// One reading of the whole text from the start, as the listener hears it.
struct Reading {
    // Gains an entry only when a word is set; a change to no word leaves no trace here.
    QList<OffsetRange> spokenRanges; // each change of the spoken word
    QList<qint64> playheads;
    int errors = 0;
};

Reading readToTheEnd(ChunkAudioLoader& loader, const QString& text, double rate)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("The lighthouse");
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.measurements = TextMeasurements(text);
    PlaybackModel model(
        loader, voice,
        [text](LibraryItem) -> QCoro::Task<ReadingContent> {
            co_return ReadingContent { text, {}, {} };
        },
        rate, std::make_unique<PulseAudioQueuePlayer>());

    Reading reading;
    // The handlers are in place before select(), so errors and changes during loading are recorded
    // too.
    model.onError = [&](std::exception_ptr) { ++reading.errors; };
    QObject::connect(
        &model, &PlaybackModel::playheadChanged, &model, [&] { reading.playheads.append(model.playhead()); });
    QObject::connect(&model, &PlaybackModel::spokenRangeChanged, &model, [&] {
        if (const auto range = model.spokenRange())
            reading.spokenRanges.append(*range);
    });

    model.select(item);
    // The QTRY and QCOMPARE macros leave the enclosing function with a bare return, which does not
    // compile in one that returns a Reading. Each lambda gives them a void function to leave. A
    // failure therefore does not stop this function, and callers have to ask currentTestFailed().
    [&] { QTRY_COMPARE(model.state(), State::ready); }();
    model.togglePlayPause();
    // Playing has to be seen before waiting for ready again. The model is already ready before it
    // starts, so the next wait alone would succeed at once.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(model.state(), State::playing, 30'000); }();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(model.state(), State::ready, 90'000); }();
    [&] { QCOMPARE(model.playhead(), text.size()); }();
    return reading;
}

} // namespace

class SpeechEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAloudThroughTheServiceThenFromTheCache();
};

void SpeechEndToEndTest::readsAloudThroughTheServiceThenFromTheCache()
{
    // Declared first and so destroyed last, after the service, the account and the caches.
    test::TempHome home;
    reference::ReferenceService service({});
    // Port 0 lets the system choose a free port, so the base URL is read only after this call.
    QVERIFY(service.listen(0) != 0);
    QSignalSpy answered(&service, &reference::ReferenceService::requestAnswered);

    // Signed in the way a user is: the browser page, then the code exchanged with the verifier.
    test::RecordingURLOpener opener;
    AccountManager::Options options;
    options.signInPageURL = service.baseURL().resolved(QUrl(QStringLiteral("desktop")));
    // The random part gives each run its own keyring entry, apart from those of other runs.
    options.tokenStore
        = KeychainTokenStore(QStringLiteral("app.lectoria.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
            QStringLiteral("auth.session"));
    // A failed check returns from the test at once; the guard removes the keyring entry on that
    // path too.
    const auto forgetTokens = qScopeGuard(
        [&] { LibsecretBackend::shared().clear(options.tokenStore->service(), options.tokenStore->account()); });
    AccountManager account(service.baseURL(), opener, options);
    test::run(account.restoreSession());
    account.beginBrowserSignIn(BrowserSignInMode::signIn);
    // Submits the page the manager asked to open. The callback URL that comes back carries the
    // code and state, which are passed on to finish the sign-in.
    const QUrl callback = test::run(test::submitSignInPage(opener.opened.last(), QStringLiteral("ada@example.org")));
    const QUrlQuery query(callback);
    QVERIFY(test::run(account.completeBrowserSignIn(
        query.queryItemValue(QStringLiteral("code")), query.queryItemValue(QStringLiteral("state")))));

    const QString text = threeParagraphs();
    // Built separately from the model to learn the expected chunk ranges. Its random id does not
    // matter, because the cache is looked up by chunk text and voice.
    const auto document = SpeechDocument::build(QUuid::createUuid(), text, voice);
    QCOMPARE(document->chunks.size(), size_t(3));

    auto speech = std::make_shared<SpeechService>(SpeechService::chunkEndpoint(service.baseURL()), sharedAPISession(),
        std::make_shared<SessionAuthTokenProvider>(account.session()));
    {
        auto cache = std::make_shared<SpeechAudioCache>();
        ChunkAudioLoader loader(cache, speech);
        // Drops whatever was answered during sign-in, so the list covers this reading alone.
        answered.clear();
        // The first synthesis is told to come back later; the listener only hears a short wait.
        service.planFaults(*reference::FaultPlan::parse(QStringLiteral("429"), 0.3));

        const Reading reading = readToTheEnd(loader, text, 1.0);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(reading.errors, 0);
        // Sorted because chunks may be answered in any order. Four answers for three chunks leave
        // room for the one refusal and its retry; a chunk fetched twice would add another 200.
        QList<int> statuses = speechStatuses(answered);
        std::sort(statuses.begin(), statuses.end());
        QCOMPARE(statuses, (QList<int> { 200, 200, 200, 429 })); // every chunk synthesised once

        // The spoken words are the service's timed words, in reading order.
        QList<OffsetRange> timedWords;
        // Word timings count from the start of their chunk. In a chunk starting at 200, a word at
        // 5..8 becomes 205..208 in the whole text.
        for (const SpeechChunk& chunk : document->chunks) {
            const auto audio
                = test::run(cache->cachedAudio(SpeechChunk::makeCacheKey(chunk.text, voice), chunk.text.size()));
            QVERIFY(audio);
            QVERIFY(audio->words.size() > 10);
            for (const WordTiming& word : audio->words)
                timedWords.append({ chunk.range.start + word.range.start, chunk.range.start + word.range.end });
        }
        QVERIFY(!reading.spokenRanges.isEmpty());
        qsizetype next = 0;
        // Each search starts after the previous match, so words may be skipped but not repeated or
        // revisited. After matches at positions 0, 1 and 3 the search goes on from 4, and seeing
        // word 2 then gives -1.
        for (const OffsetRange& spoken : reading.spokenRanges) {
            const qsizetype at = timedWords.indexOf(spoken, next);
            QVERIFY2(at >= 0,
                qPrintable(QStringLiteral("\"%1\" out of order or not a timed word")
                               .arg(text.mid(spoken.start, spoken.length()))));
            next = at + 1;
        }
        // Words come about a fifth of a second apart, so hardly any may pass unseen.
        QVERIFY2(reading.spokenRanges.size() * 10 >= timedWords.size() * 9,
            qPrintable(QStringLiteral("%1 of %2 words").arg(reading.spokenRanges.size()).arg(timedWords.size())));
        // Equal neighbours are allowed; a single step backwards fails.
        QVERIFY(std::is_sorted(reading.playheads.begin(), reading.playheads.end()));

        test::run(cache->totalSize()); // the cache's file work has ended
    }

    // A new cache over the same folder, as after a relaunch: everything plays without the service.
    {
        auto cache = std::make_shared<SpeechAudioCache>();
        ChunkAudioLoader loader(cache, speech);
        answered.clear();
        // Double speed shortens the second pass. Here it is enough that some word was shown,
        // without the nine-in-ten share asked of the first reading.
        const Reading reading = readToTheEnd(loader, text, 2.0);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(reading.errors, 0);
        QCOMPARE(speechStatuses(answered), QList<int>());
        QVERIFY(!reading.spokenRanges.isEmpty());
        test::run(cache->totalSize());
    }
    // Delivers events still queued while the service and the account exist, before the locals are
    // destroyed.
    QCoreApplication::processEvents();
}

QTEST_GUILESS_MAIN(SpeechEndToEndTest)
#include "tst_speechendtoend.moc"
