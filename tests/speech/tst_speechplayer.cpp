#include "speech/SpeechPlayer.h"

#include "FakeAudioQueuePlayer.h"
#include "ScriptedSpeech.h"
#include "TaskRunner.h"
#include "base/AppError.h"
#include "platform/audio/AudioError.h"
#include "speech/ChunkAudioLoader.h"
#include "speech/SpeechAudioCache.h"
#include "speech/SpeechPlaybackError.h"

#include <QTest>

#include <functional>

using namespace lectoria;
using namespace lectoria::test;

namespace {

using Action = std::function<void(SpeechPlayer&)>;

// Three sentences, one chunk each, with a trailing space the last chunk leaves out.
const QString text = QStringLiteral("Alpha beta. Gamma delta. Epsilon zeta. ");
const QString voice = QStringLiteral("af_test");

std::shared_ptr<const SpeechDocument> threeChunkDocument()
{
    auto document = std::make_shared<SpeechDocument>();
    document->itemID = QUuid::createUuid();
    document->text = text;
    document->length = text.size();
    document->voiceID = voice;
    document->meteringID = document->itemID.toString(QUuid::WithoutBraces);
    const std::vector<OffsetRange> ranges { { 0, 11 }, { 12, 24 }, { 25, 38 } };
    for (size_t i = 0; i < ranges.size(); ++i) {
        const QString chunkText = text.mid(ranges[i].start, ranges[i].length());
        document->chunks.push_back(SpeechChunk {
            static_cast<qint64>(i), ranges[i], chunkText, SpeechChunk::makeCacheKey(chunkText, voice), 2.0 });
    }
    document->estimatedDuration = 6.0;
    return document;
}

// `count` chunks of one sentence each, with 2 s of audio apiece: "Part 0. Part 1. …".
std::shared_ptr<const SpeechDocument> manyChunkDocument(int count)
{
    auto document = std::make_shared<SpeechDocument>();
    document->itemID = QUuid::createUuid();
    document->voiceID = voice;
    document->meteringID = document->itemID.toString(QUuid::WithoutBraces);
    for (int i = 0; i < count; ++i) {
        const QString sentence = QStringLiteral("Part %1.").arg(i);
        const qint64 start = document->text.size();
        document->text += sentence + u' ';
        document->chunks.push_back(SpeechChunk {
            i, { start, start + sentence.size() }, sentence, SpeechChunk::makeCacheKey(sentence, voice), 2.0 });
    }
    document->length = document->text.size();
    document->estimatedDuration = 2.0 * count;
    return document;
}

// Two words per chunk, at 0.25 s and 1 s of a 2 s tone.
ScriptedSpeech::Answer chunkAnswer(qint64 index)
{
    static const std::vector<std::vector<WordTiming>> words {
        { { 0.25, { 0, 5 } }, { 1.0, { 6, 10 } } },
        { { 0.25, { 0, 5 } }, { 1.0, { 6, 11 } } },
        { { 0.25, { 0, 7 } }, { 1.0, { 8, 12 } } },
    };
    return { ScriptedSpeech::toneMP3(2.0), words[static_cast<size_t>(index)] };
}

struct Rig {
    ScriptedSpeech speech;
    FakeAudioQueuePlayer* engine = new FakeAudioQueuePlayer;
    SpeechPlayer player { speech.loader(), std::unique_ptr<AudioQueuePlayer>(engine) };
    QStringList events;
    std::exception_ptr lastError;

    Rig()
        : Rig(threeChunkDocument())
    {
        for (qint64 i = 0; i < 3; ++i)
            speech.setAnswer(i, chunkAnswer(i));
    }

    // Every chunk of `document` is answered with a 2 s tone without word timings.
    explicit Rig(std::shared_ptr<const SpeechDocument> document)
    {
        for (const SpeechChunk& chunk : document->chunks)
            speech.setAnswer(chunk.index, ScriptedSpeech::Answer { ScriptedSpeech::toneMP3(2.0), {} });
        player.setDocument(std::move(document));
        player.onEvent = [this](const SpeechPlayer::Event& event) {
            events.append(event.toString());
            if (event.error)
                lastError = event.error;
        };
    }

    int pins() { return test::run(speech.cache().pinCount()); }

    // The events since the last call.
    QStringList take() { return std::exchange(events, {}); }

    // The chunk's synthesis is answered only by `speech.releaseHeld()`.
    void holdAnswer(qint64 index)
    {
        auto held = chunkAnswer(index);
        held.hold = true;
        speech.setAnswer(index, held);
    }
};

// Starting at offset 0 seeks to the first word, at 0.25 s.
const QStringList startFromZero { "position(0)", "loading", "playing", "position(0, 0..<5)" };

} // namespace

// Waits for exactly these events since the last check, then forgets them.
#define EXPECT_EVENTS(rig, ...)                                                                                        \
    do {                                                                                                               \
        QTRY_COMPARE((rig).events, QStringList(__VA_ARGS__));                                                          \
        (rig).events.clear();                                                                                          \
    } while (false)

Q_DECLARE_METATYPE(Action)

class SpeechPlayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void starts_data();
    void starts();
    void playsChunkAfterChunkToTheEnd();
    void pauseWhileLoadingStaysSilent();
    void playDuringStartWaitsForReadiness();
    void cueQueuesOnlyCachedAudio_data();
    void cueQueuesOnlyCachedAudio();
    void failedCueStaysSilent();
    void queueRunningDryLoadsThenPlays();
    void prefetchFailureSilentThenReported();
    void staleResultAfterResetIsDropped();
    void chunkWithoutTimingsIsSpokenWhole();
    void unplayableAudioIsDroppedFromCache_data();
    void unplayableAudioIsDroppedFromCache();
    void lostOutputKeepsTheAudio();
    void prefetchStopsAboutFortyFiveSecondsAhead();
    void everyPinIsGivenBack_data();
    void everyPinIsGivenBack();
    void skips_data();
    void skips();
    void wordRange_data();
    void wordRange();
    void seekTime_data();
    void seekTime();
    void rateAppliesWhilePlayingAndLater();
};

void SpeechPlayerTest::initTestCase()
{
    QVERIFY(!ScriptedSpeech::toneMP3(2.0).isEmpty());
}

void SpeechPlayerTest::starts_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("seeks");

    QTest::newRow("from the start") << Action([](SpeechPlayer& p) { p.playFrom(0); }) << startFromZero << 1;
    QTest::newRow("between words seeks to the next word")
        << Action([](SpeechPlayer& p) { p.playFrom(5); })
        << QStringList { "position(5)", "loading", "playing", "position(6, 6..<10)" } << 1;
    QTest::newRow("inside a word seeks to its start")
        << Action([](SpeechPlayer& p) { p.playFrom(14); })
        << QStringList { "position(14)", "loading", "playing", "position(12, 12..<17)" } << 1;
    QTest::newRow("after the chunk's last word: no seek")
        << Action([](SpeechPlayer& p) { p.playFrom(10); })
        << QStringList { "position(10)", "loading", "playing", "position(0)" } << 0;
    QTest::newRow("negative offset starts at 0")
        << Action([](SpeechPlayer& p) { p.playFrom(-7); }) << startFromZero << 1;
    QTest::newRow("offset past the text finishes")
        << Action([](SpeechPlayer& p) { p.playFrom(500); }) << QStringList { "position(39)", "finished" } << 0;
    QTest::newRow("play at the end starts again") << Action([](SpeechPlayer& p) {
        p.setPlayhead(39);
        p.play();
    }) << startFromZero << 1;
    QTest::newRow("play after the last chunk finishes") << Action([](SpeechPlayer& p) {
        p.setPlayhead(38);
        p.play();
    }) << QStringList { "position(39)", "finished" } << 0;
}

void SpeechPlayerTest::starts()
{
    QFETCH(Action, action);
    QFETCH(QStringList, expected);
    QFETCH(int, seeks);
    Rig rig;
    action(rig.player);
    QTRY_COMPARE(rig.events, expected);
    QCOMPARE(rig.engine->seekCount(), seeks);
}

void SpeechPlayerTest::playsChunkAfterChunkToTheEnd()
{
    Rig rig;
    rig.player.playFrom(0);
    EXPECT_EVENTS(rig, startFromZero);
    // About 45 s may be queued: both following chunks are, one at a time.
    QTRY_COMPARE(rig.player.queuedCount(), 3);
    QVERIFY(!rig.player.isPrefetching());

    const QList<std::pair<double, QStringList>> steps {
        { 0.75, { "position(6, 6..<10)" } },
        { 1.0, { "playing", "position(12)" } },
        { 0.5, { "position(12, 12..<17)" } },
        { 0.75, { "position(18, 18..<23)" } },
        { 0.75, { "playing", "position(25)" } },
        { 2.0, { "position(33, 33..<37)", "position(39)", "finished" } },
    };
    for (const auto& [seconds, expected] : steps) {
        // A prefetched item may still be opening; the engine holds playback until it is ready.
        QTRY_COMPARE(rig.engine->currentItem()->status(), AudioPlayerItem::Status::readyToPlay);
        rig.engine->advance(seconds);
        EXPECT_EVENTS(rig, expected);
    }
    QCOMPARE(rig.player.playhead(), 39);
    QCOMPARE(rig.player.queuedCount(), 0);
    QVERIFY(!rig.player.currentIndex());
}

void SpeechPlayerTest::pauseWhileLoadingStaysSilent()
{
    Rig rig;
    rig.holdAnswer(0);
    rig.player.playFrom(0);
    QTRY_COMPARE(rig.speech.heldCount(), 1);
    rig.player.pause();
    QCOMPARE(rig.take(), (QStringList { "position(0)", "loading", "paused" }));

    rig.speech.releaseHeld();
    EXPECT_EVENTS(rig, (QStringList { "paused", "position(0, 0..<5)" }));
    QCOMPARE(rig.engine->rate(), 0.0f);
    rig.engine->advance(1.0);
    QCoreApplication::processEvents();
    QVERIFY(rig.events.isEmpty());

    rig.player.play();
    QCOMPARE(rig.take(), QStringList { "playing" });
    QCOMPARE(rig.engine->rate(), 1.0f);
}

void SpeechPlayerTest::playDuringStartWaitsForReadiness()
{
    Rig rig;
    rig.engine->setHoldingReadiness(true);
    rig.player.playFrom(5);
    rig.player.pause();
    QTRY_VERIFY(rig.engine->currentItem());
    // The starting item is queued but not ready: play must neither sound nor report playing yet.
    rig.player.play();
    QCOMPARE(rig.engine->rate(), 0.0f);
    QCOMPARE(rig.take(), (QStringList { "position(5)", "loading", "paused" }));

    rig.engine->makeReady(rig.engine->currentItem());
    EXPECT_EVENTS(rig, (QStringList { "playing", "position(6, 6..<10)" }));
    QCOMPARE(rig.engine->rate(), 1.0f);
    QCOMPARE(rig.engine->currentTime(), 1.0);
}

void SpeechPlayerTest::cueQueuesOnlyCachedAudio_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("playDuringCue");
    QTest::addColumn<QStringList>("atPlay"); // told within the call to play
    QTest::addColumn<QStringList>("afterPlay");
    // The playhead is at 5, between "Alpha" and "beta" (1 s into the chunk's audio).
    QTest::newRow("cached, played once cued")
        << true << false << QStringList { "playing", "position(6, 6..<10)" } << QStringList {};
    QTest::newRow("cached, played while cueing")
        << true << true << QStringList { "loading" } << QStringList { "playing", "position(6, 6..<10)" };
    QTest::newRow("not cached: play starts as ever") << false << false << QStringList { "position(5)", "loading" }
                                                     << QStringList { "playing", "position(6, 6..<10)" };
    QTest::newRow("not cached, played while looking: synthesised")
        << false << true << QStringList { "loading" } << QStringList { "playing", "position(6, 6..<10)" };
}

// A cue readies the start of a cached chunk, paused and silent, so that play sounds at once; it
// never asks for a synthesis, and a play pressed meanwhile turns it into an ordinary start.
void SpeechPlayerTest::cueQueuesOnlyCachedAudio()
{
    QFETCH(bool, cached);
    QFETCH(bool, playDuringCue);
    QFETCH(QStringList, atPlay);
    QFETCH(QStringList, afterPlay);
    Rig rig;
    const SpeechChunk& first = rig.player.document()->chunks[0];
    if (cached) {
        const auto answer = chunkAnswer(0);
        test::run(rig.speech.cache().storeAudio(answer.mp3, answer.words, first.cacheKey));
    }
    rig.player.setPlayhead(5);
    rig.player.cue();
    if (!playDuringCue) {
        QTRY_VERIFY(!rig.player.isStarting());
        QCOMPARE(rig.player.isCued(), cached);
        QCOMPARE(rig.player.queuedCount(), cached ? 1 : 0);
        QCOMPARE(rig.pins(), cached ? 1 : 0);
        QCOMPARE(rig.engine->rate(), 0.0f);
        if (cached)
            QCOMPARE(rig.engine->currentTime(), 1.0);
        // Nothing told, nothing fetched ahead.
        QTest::qWait(50);
        QCOMPARE(rig.take(), QStringList());
        QCOMPARE(rig.speech.requestCount(0), 0);
        QCOMPARE(rig.speech.requestCount(1), 0);
        QCOMPARE(rig.player.queuedCount(), cached ? 1 : 0);
    }

    rig.player.play();
    QCOMPARE(rig.take(), atPlay);
    EXPECT_EVENTS(rig, afterPlay);
    QTRY_COMPARE(rig.engine->rate(), 1.0f);
    QCOMPARE(rig.engine->currentTime(), 1.0);
    QCOMPARE(rig.speech.requestCount(0), cached ? 0 : 1);
    // Playing fetches ahead as any start does.
    QTRY_COMPARE(rig.player.queuedCount(), 3);
}

// Audio that cannot be played or a cache that cannot be read fails a cue without a word: the player
// is left empty, and play then reports what goes wrong as any start does.
void SpeechPlayerTest::failedCueStaysSilent()
{
    Rig rig;
    rig.engine->setHoldingReadiness(true);
    const auto answer = chunkAnswer(0);
    test::run(rig.speech.cache().storeAudio(answer.mp3, answer.words, rig.player.document()->chunks[0].cacheKey));
    rig.player.cue();
    QTRY_VERIFY(rig.engine->currentItem());
    rig.engine->failReadiness(
        rig.engine->currentItem(), std::make_exception_ptr(AppError(QStringLiteral("Test"), 1, "unreadable")));
    QTRY_VERIFY(!rig.player.isStarting());
    QVERIFY(!rig.player.isCued());
    QVERIFY(!rig.engine->currentItem());
    QTRY_COMPARE(rig.pins(), 0);
    QTest::qWait(50);
    QCOMPARE(rig.take(), QStringList());

    rig.engine->setHoldingReadiness(false);
    rig.player.play();
    EXPECT_EVENTS(rig, startFromZero);
    QCOMPARE(rig.speech.requestCount(0), 1);
}

void SpeechPlayerTest::queueRunningDryLoadsThenPlays()
{
    Rig rig;
    rig.holdAnswer(1);
    rig.player.playFrom(0);
    EXPECT_EVENTS(rig, startFromZero);
    QTRY_COMPARE(rig.speech.heldCount(), 1);

    rig.engine->advance(2.0);
    EXPECT_EVENTS(rig, (QStringList { "position(6, 6..<10)", "loading" }));
    QCOMPARE(rig.player.currentIndex(), 1);

    rig.speech.releaseHeld();
    EXPECT_EVENTS(rig, (QStringList { "playing", "position(12)" }));
    QTRY_COMPARE(rig.player.queuedCount(), 2);
}

void SpeechPlayerTest::prefetchFailureSilentThenReported()
{
    Rig rig;
    rig.speech.setAnswer(1, ScriptedSpeech::Answer { {}, {}, 500, false });
    rig.player.playFrom(0);
    EXPECT_EVENTS(rig, startFromZero);
    // Chunk 0 is still queued: the failure is dropped.
    QTRY_COMPARE(rig.speech.requestCount(1), 1);
    QTRY_VERIFY(!rig.player.isPrefetching());
    QVERIFY(rig.events.isEmpty());

    // Once the queue runs dry the chunk is asked for again, and now the listener waits for it.
    rig.engine->advance(2.0);
    EXPECT_EVENTS(rig, (QStringList { "position(6, 6..<10)", "loading", "failed" }));
    QCOMPARE(rig.speech.requestCount(1), 2);
    QVERIFY(rig.lastError);
    QCOMPARE(rig.player.queuedCount(), 0);
    QCOMPARE(rig.player.playhead(), 6);
}

void SpeechPlayerTest::staleResultAfterResetIsDropped()
{
    Rig rig;
    rig.holdAnswer(0);
    rig.player.playFrom(0);
    QTRY_COMPARE(rig.speech.heldCount(), 1);
    rig.player.reset();
    rig.player.reset();
    rig.speech.releaseHeld();
    QTest::qWait(100);
    QCOMPARE(rig.take(), (QStringList { "position(0)", "loading" }));
    QVERIFY(!rig.engine->currentItem());
    QVERIFY(!rig.player.isStarting());
    QCOMPARE(rig.player.queuedCount(), 0);
}

void SpeechPlayerTest::chunkWithoutTimingsIsSpokenWhole()
{
    Rig rig;
    rig.speech.setAnswer(0, ScriptedSpeech::Answer { ScriptedSpeech::toneMP3(2.0), {} });
    rig.player.playFrom(3);
    EXPECT_EVENTS(rig, (QStringList { "position(3)", "loading", "playing", "position(0, 0..<11)" }));
    rig.engine->advance(1.5);
    QCoreApplication::processEvents();
    QVERIFY(rig.events.isEmpty());
}

void SpeechPlayerTest::unplayableAudioIsDroppedFromCache_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("never becomes ready") << 0;
    QTest::newRow("queued item fails") << 1;
    QTest::newRow("fails to play to its end") << 2;
}

void SpeechPlayerTest::unplayableAudioIsDroppedFromCache()
{
    QFETCH(int, how);
    Rig rig;
    const auto error = std::make_exception_ptr(AppError(QStringLiteral("AudioError"), 1, QStringLiteral("bad")));
    qint64 failingChunk = 0;
    rig.engine->setHoldingReadiness(true);
    rig.player.playFrom(0);
    QTRY_VERIFY(rig.engine->currentItem());
    if (how == 0) {
        rig.engine->failReadiness(rig.engine->currentItem(), error);
    } else {
        rig.engine->makeReady(rig.engine->currentItem());
        EXPECT_EVENTS(rig, startFromZero);
        QTRY_COMPARE(rig.player.queuedCount(), 3);
        failingChunk = 1;
        const auto item = rig.engine->items()[1];
        if (how == 1) {
            rig.engine->failReadiness(item, nullptr);
        } else {
            rig.engine->makeReady(item);
            rig.engine->failToPlayToEnd(item, nullptr);
        }
    }
    QTRY_VERIFY(rig.events.contains("failed"));
    QCOMPARE(rig.events.last(), QStringLiteral("failed"));
    QCOMPARE(rig.events.count("failed"), 1);
    QCOMPARE(rig.player.queuedCount(), 0);
    if (how > 0) {
        try {
            std::rethrow_exception(rig.lastError);
        } catch (const SpeechPlaybackError& failure) {
            QCOMPARE(failure.kind(), SpeechPlaybackError::playbackFailed);
        }
    }

    // The damaged audio was dropped: the next attempt synthesises the chunk again.
    rig.engine->setHoldingReadiness(false);
    rig.take();
    rig.player.playFrom(failingChunk == 0 ? 0 : 12);
    QTRY_COMPARE(rig.speech.requestCount(failingChunk), 2);
    QTRY_VERIFY(!rig.events.isEmpty() && rig.events.last().startsWith("position"));
    QVERIFY(!rig.events.contains("failed"));
}

// A failed sound output says nothing about the audio: it stays in the cache, and the next play
// uses it without a new synthesis.
void SpeechPlayerTest::lostOutputKeepsTheAudio()
{
    Rig rig;
    rig.player.playFrom(0);
    EXPECT_EVENTS(rig, startFromZero);
    QTRY_COMPARE(rig.player.queuedCount(), 3);
    rig.engine->advance(0.5);
    rig.take();

    rig.engine->failToPlayToEnd(rig.engine->currentItem(),
        std::make_exception_ptr(AudioError(AudioError::outputUnavailable, QStringLiteral("(no sound server)"))));
    QCOMPARE(rig.take(), QStringList { "failed" });
    QVERIFY(AudioError::isOutputFailure(rig.lastError));
    QCOMPARE(rig.player.queuedCount(), 0);
    QCOMPARE(rig.player.playhead(), 0);
    QTRY_COMPARE(rig.pins(), 0);

    rig.player.play();
    EXPECT_EVENTS(rig, startFromZero);
    QTRY_COMPARE(rig.player.queuedCount(), 3);
    for (qint64 i = 0; i < 3; ++i)
        QCOMPARE(rig.speech.requestCount(i), 1);
}

// 40 chunks of 2 s: chunks are queued one at a time while less than 45 s lie ahead of the one
// playing, so 23 wait behind it; each chunk that ends lets one more in.
void SpeechPlayerTest::prefetchStopsAboutFortyFiveSecondsAhead()
{
    Rig rig(manyChunkDocument(40));
    rig.player.playFrom(0);
    QTRY_VERIFY(rig.events.contains("playing"));
    QTRY_COMPARE(rig.player.queuedCount(), 24);
    QTRY_VERIFY(!rig.player.isPrefetching());
    QCOMPARE(rig.speech.requestCount(23), 1);
    QCOMPARE(rig.speech.requestCount(24), 0);
    QCOMPARE(rig.pins(), 24);

    QTRY_COMPARE(rig.engine->currentItem()->status(), AudioPlayerItem::Status::readyToPlay);
    rig.engine->advance(2.0);
    QTRY_COMPARE(rig.speech.requestCount(24), 1);
    QTRY_VERIFY(!rig.player.isPrefetching());
    QCOMPARE(rig.player.currentIndex(), 1);
    QCOMPARE(rig.player.queuedCount(), 24);
    QCOMPARE(rig.speech.requestCount(25), 0);
}

void SpeechPlayerTest::everyPinIsGivenBack_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("lastEvent");
    QTest::newRow("reset") << Action([](SpeechPlayer& p) { p.reset(); }) << "";
    QTest::newRow("cued, then reset") << Action([](SpeechPlayer& p) {
        p.reset();
        p.setPlayhead(0);
        p.cue();
        QTRY_VERIFY(p.isCued());
        p.reset();
    }) << "";
    QTest::newRow("finish") << Action([](SpeechPlayer& p) { p.finish(); }) << "finished";
    QTest::newRow("start elsewhere, then reset") << Action([](SpeechPlayer& p) {
        p.playFrom(p.document()->chunks[30].range.start);
        p.reset();
    }) << "loading";
    QTest::newRow("played to the end") << Action([](SpeechPlayer& p) {
        auto& engine = static_cast<FakeAudioQueuePlayer&>(p.engine());
        while (p.currentIndex()) {
            QTRY_VERIFY(
                !engine.currentItem() || engine.currentItem()->status() == AudioPlayerItem::Status::readyToPlay);
            engine.advance(2.0);
            QCoreApplication::processEvents();
        }
    }) << "finished";
}

// The player pins what it queues and gives every pin back, however the queue ends.
void SpeechPlayerTest::everyPinIsGivenBack()
{
    QFETCH(Action, action);
    QFETCH(QString, lastEvent);
    Rig rig(manyChunkDocument(40));
    rig.player.playFrom(0);
    QTRY_COMPARE(rig.player.queuedCount(), 24);
    QTRY_COMPARE(rig.pins(), 24);

    action(rig.player);
    if (!lastEvent.isEmpty())
        QTRY_COMPARE(rig.events.last(), lastEvent);
    QTRY_COMPARE(rig.pins(), 0);
    // Work that went stale meanwhile gives its pins back too.
    QTest::qWait(50);
    QCOMPARE(rig.pins(), 0);
}

void SpeechPlayerTest::skips_data()
{
    QTest::addColumn<qint64>("startChunk");
    QTest::addColumn<double>("playedSeconds"); // after the start's seek to 0.25 s
    QTest::addColumn<double>("skipSeconds");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<qint64>("landingChunk");
    QTest::addColumn<double>("landingTime");

    QTest::newRow("inside the chunk") << 0LL << 0.25 << 0.75 << QStringList { "position(6, 6..<10)" } << 0LL << 1.25;
    QTest::newRow("back inside the chunk") << 0LL << 1.25 << -1.0 << QStringList { "position(0, 0..<5)" } << 0LL << 0.5;
    QTest::newRow("onto the exact end of the next chunk")
        << 0LL << 0.25 << 3.5 << QStringList { "loading", "playing", "position(25)" } << 2LL << 0.0;
    QTest::newRow("target equal to the duration")
        << 0LL << 0.75 << 1.0 << QStringList { "loading", "playing", "position(12)" } << 1LL << 0.0;
    QTest::newRow("back onto the exact start of a chunk")
        << 1LL << 0.25 << -2.5 << QStringList { "loading", "playing", "position(0)" } << 0LL << 0.0;
    QTest::newRow("back into the previous chunk")
        << 1LL << 0.25 << -1.0 << QStringList { "loading", "playing", "position(6, 6..<10)" } << 0LL << 1.5;
    QTest::newRow("across two chunks") << 0LL << 0.25 << 4.75
                                       << QStringList { "loading", "playing", "position(33, 33..<37)" } << 2LL << 1.25;
    QTest::newRow("past the start") << 0LL << 0.25 << -10.0 << QStringList { "loading", "playing", "position(0)" }
                                    << 0LL << 0.0;
    QTest::newRow("past the end") << 2LL << 0.25 << 10.0 << QStringList { "position(39)", "finished" } << -1LL << 0.0;
}

void SpeechPlayerTest::skips()
{
    QFETCH(qint64, startChunk);
    QFETCH(double, playedSeconds);
    QFETCH(double, skipSeconds);
    QFETCH(QStringList, expected);
    QFETCH(qint64, landingChunk);
    QFETCH(double, landingTime);

    Rig rig;
    rig.player.playFrom(rig.player.document()->chunks[static_cast<size_t>(startChunk)].range.start);
    QTRY_COMPARE(rig.events.size(), 4);
    QTRY_VERIFY(!rig.player.isPrefetching());
    rig.engine->advance(playedSeconds);
    QCoreApplication::processEvents();
    rig.take();

    rig.player.skip(skipSeconds);
    QTRY_COMPARE(rig.events, expected);
    if (landingChunk < 0) {
        QVERIFY(!rig.player.currentIndex());
        return;
    }
    QCOMPARE(rig.player.currentIndex(), landingChunk);
    QCOMPARE(rig.engine->currentTime(), landingTime);
    QVERIFY(rig.player.wantsPlayback());
}

void SpeechPlayerTest::wordRange_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<int>("expected"); // -1: no word

    QTest::newRow("before the first word") << 0.1 << -1;
    QTest::newRow("exactly at a word") << 1.0 << 1;
    QTest::newRow("between words") << 0.7 << 0;
    QTest::newRow("after the last") << 9.0 << 2;
    // 0.2505 s is tick 150 (0.25 s) at 1/600 s, so it has started by 0.2502 s.
    QTest::newRow("compared in ticks") << 0.2502 << 0;
}

void SpeechPlayerTest::wordRange()
{
    QFETCH(double, time);
    QFETCH(int, expected);
    const std::vector<WordTiming> words { { 0.2505, { 0, 3 } }, { 1.0, { 4, 8 } }, { 2.0, { 9, 12 } } };
    const auto found = SpeechPlayer::wordRange(time, words);
    QCOMPARE(found ? static_cast<int>(*found) : -1, expected);
    QVERIFY(!SpeechPlayer::wordRange(time, {}));
}

void SpeechPlayerTest::seekTime_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<double>("expected");
    QTest::newRow("inside a word") << 5LL << 1.0;
    QTest::newRow("word start") << 0LL << 0.25;
    QTest::newRow("in a gap: the nearest following word") << 3LL << 1.0;
    QTest::newRow("after the last word") << 13LL << 0.0;
}

void SpeechPlayerTest::seekTime()
{
    QFETCH(qint64, offset);
    QFETCH(double, expected);
    // Listed out of text order: the following word is the one with the smallest start.
    const std::vector<WordTiming> words { { 0.25, { 0, 3 } }, { 2.0, { 9, 12 } }, { 1.0, { 4, 8 } } };
    QCOMPARE(SpeechPlayer::seekTime(offset, words), expected);
}

void SpeechPlayerTest::rateAppliesWhilePlayingAndLater()
{
    Rig rig;
    rig.player.setRate(1.5f);
    QCOMPARE(rig.engine->rate(), 0.0f);
    QCOMPARE(rig.engine->defaultRate(), 1.5f);
    rig.player.playFrom(0);
    QTRY_COMPARE(rig.events.size(), 4);
    QCOMPARE(rig.engine->rate(), 1.5f);
    rig.player.setRate(2.0f);
    QCOMPARE(rig.engine->rate(), 2.0f);
    rig.player.pause();
    rig.player.setRate(0.75f);
    QCOMPARE(rig.engine->rate(), 0.0f);
    rig.player.play();
    QCOMPARE(rig.engine->rate(), 0.75f);
}

QTEST_GUILESS_MAIN(SpeechPlayerTest)
#include "tst_speechplayer.moc"
