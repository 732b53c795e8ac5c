/*
 * Plays a three-chunk reading through the playback model and a PulseAudio player, with scripted
 * speech standing in for synthesis. Each test builds the speech document itself first, to learn
 * the chunks and give every one a tone with word timings, and then drives the model through select
 * and togglePlayPause. Signals and callbacks collect playheads, spoken words, commits and errors,
 * which are compared with the scripted timings. Real time passes during playback, so progress is
 * polled with generous timeouts.
 */
#include "playback/PlaybackModel.h"

#include "ScriptedSpeech.h"
#include "SoundServer.h"
#include "TaskRunner.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/PulseAudioQueuePlayer.h"
#include "speech/ChunkAudioLoader.h"
#include "speech/SpeechAudioCache.h"

#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

using State = PlaybackModel::State;

namespace {

// Three paragraphs too long to share a chunk.
QString threeParagraphs()
{
    const QStringList paragraphs {
        QStringLiteral("First paragraph of the reading, long enough to fill most of one chunk of speech"),
        QStringLiteral("Second paragraph of the reading, long enough to fill most of one chunk of speech"),
        QStringLiteral("Third paragraph of the reading, long enough to fill most of one chunk of speech"),
    };
    QStringList filled;
    // The first paragraph has 79 characters and the filler 17, so three repeats less the trailing
    // space give 287. The blank line put between paragraphs when joining keeps them apart.
    for (const QString& paragraph : paragraphs)
        filled.append((paragraph + QStringLiteral(", and then some. ")).repeated(3).trimmed());
    return filled.join(QStringLiteral("\n\n"));
}

// The first four words of a chunk, at 0.1 s steps into a 1 s tone.
std::vector<WordTiming> firstWords(const QString& chunkText)
{
    std::vector<WordTiming> words;
    qint64 start = 0;
    for (int i = 0; i < 4; ++i) {
        // Offsets are relative to the chunk, not to the whole text: the first chunk gives { 0, 5 }
        // for "First" and { 6, 15 } for "paragraph". The chunk must have a space after each of its
        // first four words, since indexOf gives -1 when none is left.
        const qint64 end = chunkText.indexOf(QLatin1Char(' '), start);
        // The starts come out at 0.1, 0.3, 0.5 and 0.7 s, all inside the 1 s tone.
        words.push_back({ 0.1 + 0.2 * i, { start, end } });
        start = end + 1;
    }
    return words;
}

// Every word of a chunk, 0.25 s apart from 0.1 s on, in a tone long enough for all of them.
std::vector<WordTiming> everyWord(const QString& chunkText)
{
    std::vector<WordTiming> words;
    qint64 start = 0;
    while (start < chunkText.size()) {
        qint64 end = chunkText.indexOf(QLatin1Char(' '), start);
        // The last word has no space after it and ends with the chunk. The next start is then past
        // the size, which ends the loop.
        if (end < 0)
            end = chunkText.size();
        // The number of words so far sets the time: 0.1 s, 0.35 s, 0.6 s and so on.
        words.push_back({ 0.1 + 0.25 * static_cast<double>(words.size()), { start, end } });
        start = end + 1;
    }
    return words;
}

LibraryItem itemFor(const QString& text)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Three paragraphs");
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.measurements = TextMeasurements(text);
    return item;
}

PlaybackModel::ContentLoader contentOf(const QString& text)
{
    // A lambda coroutine reads its captured text through the closure object, which therefore has
    // to outlive the task.
    return [text](LibraryItem) -> QCoro::Task<ReadingContent> { co_return ReadingContent { text, {}, {} }; };
}

} // namespace

class PlaybackEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsThreeChunksAloud();
    void soundServerLostMidReading();
};

void PlaybackEndToEndTest::readsThreeChunksAloud()
{
    const QString text = threeParagraphs();
    const auto expectedDocument = SpeechDocument::build(QUuid::createUuid(), text, QStringLiteral("af_bella"));
    // The checks below pause inside the second chunk and expect a third after it, so a different
    // split would make them meaningless.
    QCOMPARE(expectedDocument->chunks.size(), size_t(3));

    ScriptedSpeech speech(ScriptedSpeech::Backend::loopbackServer);
    QStringList expectedWords;
    for (const SpeechChunk& chunk : expectedDocument->chunks) {
        const auto words = firstWords(chunk.text);
        for (const WordTiming& word : words)
            expectedWords.append(chunk.text.mid(word.range.start, word.range.length()));
        speech.setAnswer(chunk.index, { ScriptedSpeech::toneMP3(1.0), words });
    }

    const LibraryItem item = itemFor(text);
    PlaybackModel model(
        speech.loader(), QStringLiteral("af_bella"), contentOf(text), 1.0, std::make_unique<PulseAudioQueuePlayer>());

    QList<std::pair<QUuid, qint64>> commits;
    model.onCommitPosition = [&](const QUuid& id, qint64 offset) { commits.append({ id, offset }); };
    int errors = 0;
    model.onError = [&](std::exception_ptr) { ++errors; };
    QList<qint64> playheads;
    QStringList spokenWords;
    connect(&model, &PlaybackModel::playheadChanged, this, [&] { playheads.append(model.playhead()); });
    connect(&model, &PlaybackModel::spokenRangeChanged, this, [&] {
        if (const auto range = model.spokenRange()) {
            const QString word = text.mid(range->start, range->length());
            // A word reported twice in a row counts once, and a cleared range adds nothing. That
            // leaves four words for each of the three chunks to compare with expectedWords.
            if (spokenWords.isEmpty() || spokenWords.last() != word)
                spokenWords.append(word);
        }
    });

    model.select(item);
    QTRY_COMPARE(model.state(), State::ready);
    QCOMPARE(model.document()->chunks.size(), size_t(3));

    model.togglePlayPause();
    QTRY_COMPARE(model.state(), State::playing);
    const SpeechChunk& second = model.document()->chunks[1];
    QTRY_VERIFY_WITH_TIMEOUT(model.playhead() > second.range.start, 10'000);
    model.togglePlayPause();
    QCOMPARE(model.state(), State::paused);
    // Passing from the first chunk into the second has committed nothing; the pause makes the
    // first commit, at the playhead where it stopped.
    QCOMPARE(commits.size(), 1);
    QCOMPARE(commits.last().first, item.id);
    QCOMPARE(commits.last().second, model.playhead());
    QVERIFY(commits.last().second > second.range.start && commits.last().second < second.range.end);

    model.togglePlayPause();
    QTRY_COMPARE_WITH_TIMEOUT(model.state(), State::ready, 15'000);
    QCOMPARE(errors, 0);
    QCOMPARE(model.playhead(), text.size());
    QCOMPARE(commits.last(), (std::pair { item.id, qint64(text.size()) }));
    QCOMPARE(spokenWords, expectedWords);
    // Neither the pause nor a change of chunk may move the playhead back, not even for one
    // notification.
    QVERIFY(std::is_sorted(playheads.begin(), playheads.end()));
}

// The sound server goes away mid-reading and comes back: the user sees the error, the audio stays in
// the cache, and the next play sounds again from where reading stopped, without a new synthesis.
void PlaybackEndToEndTest::soundServerLostMidReading()
{
    SoundServer server;
    if (!server.isAvailable())
        QSKIP("needs the test session's sound server script");
    const QString text = threeParagraphs();
    ScriptedSpeech speech;
    const auto expectedDocument = SpeechDocument::build(QUuid::createUuid(), text, QStringLiteral("af_bella"));
    for (const SpeechChunk& chunk : expectedDocument->chunks)
        speech.setAnswer(chunk.index, { ScriptedSpeech::toneMP3(5.0), everyWord(chunk.text) });
    const LibraryItem item = itemFor(text);
    PlaybackModel model(
        speech.loader(), QStringLiteral("af_bella"), contentOf(text), 1.0, std::make_unique<PulseAudioQueuePlayer>());
    QList<qint64> commits;
    model.onCommitPosition = [&](const QUuid&, qint64 offset) { commits.append(offset); };
    QList<std::exception_ptr> errors;
    model.onError = [&](std::exception_ptr error) { errors.append(error); };

    model.select(item);
    QTRY_COMPARE(model.state(), State::ready);
    const SpeechChunk first = model.document()->chunks[0];
    model.togglePlayPause();
    QTRY_COMPARE(model.state(), State::playing);
    // In the first paragraph the next word start past offset 20 is 23, the fifth word, timed at
    // 0.1 + 4 × 0.25 = 1.1 s. Most of the 5 s tone is then still to come when the server stops.
    QTRY_VERIFY_WITH_TIMEOUT(model.playhead() > first.range.start + 20, 10'000);

    QVERIFY(server.stop());
    QTRY_COMPARE(errors.size(), 1);
    QVERIFY(AudioError::isOutputFailure(errors.first()));
    QCOMPARE(model.state(), State::ready);
    QCOMPARE(model.spokenRange(), std::nullopt);
    const qint64 stoppedAt = model.playhead();
    QVERIFY(stoppedAt > first.range.start && stoppedAt < first.range.end);
    QCOMPARE(commits.last(), stoppedAt);
    QVERIFY(test::run(speech.cache().cachedAudio(first.cacheKey, first.text.size())));
    // Pins are given back asynchronously, so the count is polled. The audio stays cached without
    // them.
    QTRY_COMPARE(test::run(speech.cache().pinCount()), 0);

    QVERIFY(server.start());
    // The player has to notice the returned server by itself; play is not pressed until it reports
    // an output again.
    QTRY_VERIFY_WITH_TIMEOUT(model.player().engine().isOutputAvailable(), 10'000);
    MonitorRecording recording;
    recording.start();
    QList<qint64> playheads;
    connect(&model, &PlaybackModel::playheadChanged, this, [&] { playheads.append(model.playhead()); });
    model.togglePlayPause();
    QTRY_COMPARE(model.state(), State::playing);
    QTRY_VERIFY_WITH_TIMEOUT(model.playhead() > stoppedAt, 10'000);
    // Leaves time for some of the tone to reach the recording before the pause.
    QTest::qWait(300);
    model.togglePlayPause();
    QCOMPARE(model.state(), State::paused);
    const auto extent = SoundExtent::of(recording.stop());
    QVERIFY(extent.first >= 0);

    // On from the word where it stopped, with the audio synthesised once.
    QVERIFY(!playheads.isEmpty());
    // The smallest playhead is checked, not just the last: a restart at the beginning of the chunk
    // would show up as one value below stoppedAt.
    QVERIFY2(*std::min_element(playheads.begin(), playheads.end()) >= stoppedAt,
        qPrintable(QStringLiteral("%1 before %2").arg(playheads.first()).arg(stoppedAt)));
    // Later chunks may or may not have been asked for ahead of time, so up to one request is
    // accepted. The first was played twice and must have exactly one, the second play coming from
    // the cache.
    for (const SpeechChunk& chunk : model.document()->chunks)
        QVERIFY(speech.requestCount(chunk.index) <= 1);
    QCOMPARE(speech.requestCount(0), 1);
    QCOMPARE(errors.size(), 1);
}

QTEST_GUILESS_MAIN(PlaybackEndToEndTest)
#include "tst_playbackendtoend.moc"
