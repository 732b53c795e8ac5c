#include "playback/PlaybackModel.h"

#include "ScriptedSpeech.h"
#include "platform/audio/PulseAudioQueuePlayer.h"
#include "speech/ChunkAudioLoader.h"

#include <QtTest>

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
        const qint64 end = chunkText.indexOf(QLatin1Char(' '), start);
        words.push_back({ 0.1 + 0.2 * i, { start, end } });
        start = end + 1;
    }
    return words;
}

} // namespace

class PlaybackEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsThreeChunksAloud();
};

void PlaybackEndToEndTest::readsThreeChunksAloud()
{
    const QString text = threeParagraphs();
    const auto expectedDocument = SpeechDocument::build(QUuid::createUuid(), text, QStringLiteral("af_bella"));
    QCOMPARE(expectedDocument->chunks.size(), size_t(3));

    ScriptedSpeech speech(ScriptedSpeech::Backend::loopbackServer);
    QStringList expectedWords;
    for (const SpeechChunk& chunk : expectedDocument->chunks) {
        const auto words = firstWords(chunk.text);
        for (const WordTiming& word : words)
            expectedWords.append(chunk.text.mid(word.range.start, word.range.length()));
        speech.setAnswer(chunk.index, { ScriptedSpeech::toneMp3(1.0), words });
    }

    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Three paragraphs");
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.measurements = TextMeasurements(text);
    PlaybackModel model(
        speech.loader(), QStringLiteral("af_bella"),
        [text](LibraryItem) -> QCoro::Task<ReadingContent> {
            co_return ReadingContent { text, {}, {} };
        },
        1.0, std::make_unique<PulseAudioQueuePlayer>());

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
    QVERIFY(std::is_sorted(playheads.begin(), playheads.end()));
}

QTEST_GUILESS_MAIN(PlaybackEndToEndTest)
#include "tst_playbackendtoend.moc"
