/*
 * Pins down the playback model's behaviour without a sound device or a real speech service. A rig
 * joins the model to scripted speech, a fake audio engine and a table of contents, and records
 * states, commits, errors and starts of playing. Tests select an item, wait for its document to be
 * built, then press play, change voice or content, or feed events in directly. Audio moves on when
 * a test calls advance, and a gate can hold the content load to test what happens during
 * preparation. Checks without polling show what must be true by the time a call returns.
 */
#include "playback/PlaybackModel.h"

#include "FakeAudioQueuePlayer.h"
#include "ScriptedSpeech.h"
#include "TaskRunner.h"
#include "base/AppError.h"
#include "base/async/SharedResult.h"
#include "speech/ChunkAudioLoader.h"
#include "speech/SpeechAudioCache.h"

#include <QSignalSpy>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

using State = PlaybackModel::State;
using Commit = std::pair<QUuid, qint64>;

namespace {

// 17 characters: "Alpha" is 0 to 5, "beta" 6 to 10 and "gamma." 11 to 17. The offsets used
// throughout, such as 6 for "beta" and 17 for the end, depend on this text.
const QString text = QStringLiteral("Alpha beta gamma.");

LibraryItem makeItem(const QString& itemText, qint64 resumeOffset = 0)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Reading");
    item.source = TextCaptureRequest::Source::manualPaste;
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.measurements = TextMeasurements(itemText);
    // Stored unchecked, so tests can hand the model offsets outside the text.
    item.resumeOffset = resumeOffset;
    return item;
}

// What the library would hand out, with an optional gate that holds every load until opened.
struct Contents {
    QHash<QUuid, ReadingContent> byID;
    std::optional<SharedResult<>> gate;
    std::exception_ptr failure;
    int calls = 0;

    PlaybackModel::ContentLoader loader()
    {
        // The closure holds a pointer to this object, which must therefore neither move nor be
        // destroyed while the model can still load.
        return [this](LibraryItem item) -> QCoro::Task<ReadingContent> {
            // Counted before the gate, so a load that is still being held is included.
            ++calls;
            if (gate)
                co_await *gate;
            // Read after the gate, so a failure set while a load is held still applies to it. It
            // stays set, and later loads fail too.
            if (failure)
                std::rethrow_exception(failure);
            // An id that was never added gives empty content rather than an error.
            co_return byID.value(item.id);
        };
    }
};

// Member order matters: the model's initialiser uses speech, engine and contents, so they are
// declared before it, and speech and contents are destroyed after it.
struct ModelRig {
    ScriptedSpeech speech;
    // The model's unique_ptr takes ownership when the model is initialised. This pointer remains
    // for tests to drive and inspect the engine, and is valid as long as the model lives.
    FakeAudioQueuePlayer* engine = new FakeAudioQueuePlayer;
    Contents contents;
    PlaybackModel model { speech.loader(), QStringLiteral("af_one"), contents.loader(), 1.0,
        std::unique_ptr<AudioQueuePlayer>(engine) };
    QList<State> states;
    QList<Commit> commits;
    int errors = 0;
    int playingCalls = 0;

    // Gives chunk 0 its answer and hooks up the recorders before any item is selected, so the
    // first change to preparing is already in states. "Alpha" starts at 0.25 s and "beta" at 1.0
    // s; starting at offset 6 therefore leaves 1 s of the tone to play.
    ModelRig()
    {
        // One chunk: two words in a 2 s tone.
        speech.setAnswer(0, { ScriptedSpeech::toneMP3(2.0), { { 0.25, { 0, 5 } }, { 1.0, { 6, 10 } } } });
        QObject::connect(&model, &PlaybackModel::stateChanged, [this] { states.append(model.state()); });
        model.onCommitPosition = [this](const QUuid& id, qint64 offset) { commits.append({ id, offset }); };
        model.onError = [this](std::exception_ptr) { ++errors; };
        model.onPlaying = [this] { ++playingCalls; };
    }

    // Registers the content under the new item's id without selecting it. This has to come before
    // select, because the loader looks the content up by that id.
    LibraryItem add(const QString& itemText, qint64 resumeOffset = 0, std::optional<ReadingContent::PDFSource> pdf = {})
    {
        LibraryItem item = makeItem(itemText, resumeOffset);
        contents.byID.insert(item.id, ReadingContent { itemText, std::move(pdf), std::nullopt });
        return item;
    }

    void selectAndWait(const LibraryItem& item)
    {
        model.select(item);
        // On a timeout the macro returns from this helper, not from the test that called it, so
        // the test's own checks still run.
        QTRY_COMPARE(model.state(), State::ready);
    }
};

ReadingContent::PDFSource pdfSource(std::vector<PDFTextMap::Segment> segments)
{
    // Each call makes a new id, so two sources with equal segments still differ. Compare their
    // maps to compare content, and their ids to tell which source is installed.
    return { QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/library/pdfs/x.pdf")),
        PDFTextMap(std::move(segments)) };
}

} // namespace

class PlaybackModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void walksTheStateTable();
    void cachedReadingPlaysAtOnce();
    void failureLeavesTheDocumentReady();
    void loadFailureClears();
    void pdfShowsBeforeTheSpeechDocument();
    void togglesWhilePreparing_data();
    void togglesWhilePreparing();
    void voiceChangeDuringPreparationRebuildsOnce();
    void voiceChangeWhilePlayingResumes();
    void selectingTheCurrentItemDoesNothing();
    void outsideOffsetsAreClamped_data();
    void outsideOffsetsAreClamped();
    void startFromPastTheEndFinishes();
    void contentChangeCarriesThePlayhead_data();
    void contentChangeCarriesThePlayhead();
    void contentChangeWhilePlayingPlaysOn();
    void lengthAndDurationFallBack();
    void notifiesAsDocumented();
    void silentOnTheSameValue_data();
    void silentOnTheSameValue();
};

void PlaybackModelTest::initTestCase()
{
    // A failure here stops Qt Test from running the other functions, so a missing tone is reported
    // once.
    QVERIFY(!ScriptedSpeech::toneMP3(2.0).isEmpty());
}

void PlaybackModelTest::walksTheStateTable()
{
    ModelRig rig;
    const LibraryItem item = rig.add(text, 6);
    rig.selectAndWait(item);
    QCOMPARE(rig.model.playhead(), 6);
    QVERIFY(rig.model.document());
    QVERIFY(rig.commits.isEmpty());

    rig.model.togglePlayPause();
    QTRY_COMPARE(rig.model.state(), State::playing);
    QCOMPARE(rig.playingCalls, 1);
    // Started at the stored offset: "beta" is being spoken.
    QCOMPARE(rig.model.spokenRange(), (OffsetRange { 6, 10 }));

    // "beta" was cued at 1.0 s, so this reaches 1.25 s. That is still inside the word, and the
    // pause commits 6.
    rig.engine->advance(0.25);
    rig.model.togglePlayPause();
    QCOMPARE(rig.model.state(), State::paused);
    QCOMPARE(rig.commits, (QList<Commit> { { item.id, 6 } }));

    rig.model.togglePlayPause();
    // Resuming from paused goes straight to playing, with no loading state, as the list of states
    // below confirms.
    QCOMPARE(rig.model.state(), State::playing);
    // From 1.25 s to 2.25 s, past the end of the 2 s tone, so the reading finishes.
    rig.engine->advance(1.0);
    QTRY_COMPARE(rig.model.state(), State::ready);
    QCOMPARE(rig.model.playhead(), text.size());
    QCOMPARE(rig.model.spokenRange(), std::nullopt);
    QCOMPARE(rig.commits.last(), (Commit { item.id, text.size() }));
    QCOMPARE(rig.commits.size(), 2);

    // After the end, play starts again from the beginning.
    rig.model.togglePlayPause();
    QTRY_COMPARE(rig.model.state(), State::playing);
    QCOMPARE(rig.model.playhead(), 0);
    QCOMPARE(rig.states,
        (QList<State> { State::preparing, State::ready, State::loading, State::playing, State::paused, State::playing,
            State::ready, State::loading, State::playing }));
    // Starting over has moved the playhead from 17 to 0 but commits nothing; the two commits are
    // still the pause and the end.
    QCOMPARE(rig.commits.size(), 2);
}

// A reading whose audio is cached is readied for play when it is selected: play then sounds within
// the press, at the stored place. One whose audio is not cached asks for nothing before play.
void PlaybackModelTest::cachedReadingPlaysAtOnce()
{
    ModelRig rig;
    const LibraryItem item = rig.add(text, 6);
    rig.selectAndWait(item);
    rig.model.togglePlayPause();
    QTRY_COMPARE(rig.model.state(), State::playing);
    QCOMPARE(rig.speech.requestCount(0), 1);

    const LibraryItem other = rig.add(QStringLiteral("Other words here."));
    rig.selectAndWait(other);
    // That nothing happens can't be polled for, so a short wait gives an unwanted cue or request
    // time to show.
    QTest::qWait(50);
    QVERIFY(!rig.engine->currentItem());
    // Requests are counted by chunk index, and both readings have a chunk 0, so a request for the
    // other one would raise this to 2.
    QCOMPARE(rig.speech.requestCount(0), 1);

    rig.selectAndWait(item);
    QTRY_VERIFY(rig.model.player().isCued());
    QVERIFY(rig.engine->currentItem());
    // Cued means that the item is in the engine but held at rate 0, while the model still shows
    // ready and no spoken word.
    QCOMPARE(rig.engine->rate(), 0.0f);
    QCOMPARE(rig.model.state(), State::ready);
    QCOMPARE(rig.model.spokenRange(), std::nullopt);
    rig.states.clear();
    rig.model.togglePlayPause();
    // Checked without polling: with the item cued, the press itself starts playing and the loading
    // state is skipped.
    QCOMPARE(rig.model.state(), State::playing);
    QCOMPARE(rig.states, QList<State> { State::playing });
    QCOMPARE(rig.engine->rate(), 1.0f);
    QCOMPARE(rig.engine->currentTime(), 1.0);
    QCOMPARE(rig.model.spokenRange(), (OffsetRange { 6, 10 }));
    QCOMPARE(rig.speech.requestCount(0), 1);
    QCOMPARE(rig.playingCalls, 2);

    // Selecting another reading lets the readied one go.
    rig.model.togglePlayPause();
    rig.selectAndWait(other);
    QVERIFY(!rig.engine->currentItem());
}

void PlaybackModelTest::failureLeavesTheDocumentReady()
{
    ModelRig rig;
    // An answer without audio makes the load fail after play is pressed, when the document already
    // exists.
    rig.speech.setAnswer(0, ScriptedSpeech::Answer { {}, {}, 503, false });
    const LibraryItem item = rig.add(text, 6);
    rig.selectAndWait(item);
    const auto document = rig.model.document();
    rig.model.togglePlayPause();
    QTRY_COMPARE(rig.errors, 1);
    QCOMPARE(rig.model.state(), State::ready);
    QCOMPARE(rig.model.item(), item);
    QCOMPARE(rig.model.document(), document);
    QCOMPARE(rig.model.spokenRange(), std::nullopt);
    // The position is committed although nothing was heard, and the playhead stays at 6 for the
    // next try.
    QCOMPARE(rig.commits, (QList<Commit> { { item.id, 6 } }));

    // The next try starts again from the kept position.
    rig.speech.setAnswer(0, { ScriptedSpeech::toneMP3(2.0), { { 0.25, { 0, 5 } }, { 1.0, { 6, 10 } } } });
    rig.model.togglePlayPause();
    QTRY_COMPARE(rig.model.state(), State::playing);
    QCOMPARE(rig.model.playhead(), 6);
}

void PlaybackModelTest::loadFailureClears()
{
    ModelRig rig;
    const LibraryItem first = rig.add(text, 3);
    rig.selectAndWait(first);
    // Set after the first reading has loaded, so the failure hits the second one alone.
    rig.contents.failure = std::make_exception_ptr(AppError(QStringLiteral("NSCocoaErrorDomain"), 260, "missing"));
    const LibraryItem second = rig.add(QStringLiteral("Other text."), 2);
    rig.model.select(second);
    QTRY_COMPARE(rig.model.state(), State::empty);
    QCOMPARE(rig.errors, 1);
    QCOMPARE(rig.model.item(), std::nullopt);
    QCOMPARE(rig.model.playhead(), 0);
    // Leaving the first reading, then clearing the second.
    QCOMPARE(rig.commits, (QList<Commit> { { first.id, 3 }, { second.id, 2 } }));
}

void PlaybackModelTest::pdfShowsBeforeTheSpeechDocument()
{
    ModelRig rig;
    const LibraryItem item = rig.add(text, 0, pdfSource({ { 0, 0, 0, 17 } }));
    QList<bool> documentBuiltAtPDF;
    QObject::connect(&rig.model, &PlaybackModel::pdfChanged, [&] {
        // The signal also comes when the source is cleared; those notifications say nothing about
        // the order and are skipped.
        if (rig.model.pdf())
            documentBuiltAtPDF.append(rig.model.document() != nullptr);
    });
    rig.selectAndWait(item);
    QVERIFY(!documentBuiltAtPDF.isEmpty());
    QCOMPARE(documentBuiltAtPDF.first(), false);
    QVERIFY(rig.model.pdf());
    QCOMPARE(rig.model.pdf()->map, pdfSource({ { 0, 0, 0, 17 } }).map);
    QVERIFY(rig.model.document());
}

// Toggling during preparation flips whether playing follows, and pause switches it off. An odd
// number of toggles therefore plays, while "tt" and "tp" end in ready.
void PlaybackModelTest::togglesWhilePreparing_data()
{
    QTest::addColumn<QString>("actions"); // t: togglePlayPause, p: pause
    QTest::addColumn<bool>("plays");
    QTest::newRow("toggle once") << "t" << true;
    QTest::newRow("toggle twice") << "tt" << false;
    QTest::newRow("toggle, then pause") << "tp" << false;
    QTest::newRow("toggle three times") << "ttt" << true;
}

void PlaybackModelTest::togglesWhilePreparing()
{
    QFETCH(QString, actions);
    QFETCH(bool, plays);
    ModelRig rig;
    // Must be set before select, because the load looks for the gate when it runs. The model then
    // stays in preparing until setValue.
    rig.contents.gate = SharedResult<>();
    rig.model.select(rig.add(text));
    for (QChar action : actions) {
        if (action == 't')
            rig.model.togglePlayPause();
        else
            rig.model.pause();
        QCOMPARE(rig.model.state(), State::preparing);
    }
    rig.contents.gate->setValue();
    if (plays) {
        QTRY_COMPARE(rig.model.state(), State::playing);
        QCOMPARE(rig.states, (QList<State> { State::preparing, State::ready, State::loading, State::playing }));
    } else {
        QTRY_COMPARE(rig.model.state(), State::ready);
        // Play would start after ready, so the state is checked again after a wait, and no audio
        // may have been requested.
        QTest::qWait(100);
        QCOMPARE(rig.model.state(), State::ready);
        QCOMPARE(rig.speech.requestCount(0), 0);
    }
}

void PlaybackModelTest::voiceChangeDuringPreparationRebuildsOnce()
{
    ModelRig rig;
    rig.contents.gate = SharedResult<>();
    const LibraryItem item = rig.add(text);
    rig.model.select(item);
    // Attached after select, so it counts what follows. The first setVoice names the voice already
    // in use, the second a new one, and together they lead to a single document.
    QSignalSpy documents(&rig.model, &PlaybackModel::documentChanged);

    rig.model.setVoice(QStringLiteral("af_one"));
    rig.model.setVoice(QStringLiteral("af_two"));
    QCOMPARE(rig.model.state(), State::preparing);
    QVERIFY(rig.commits.isEmpty());

    rig.contents.gate->setValue();
    QTRY_COMPARE(rig.model.state(), State::ready);
    QCOMPARE(rig.model.document()->voiceID, QStringLiteral("af_two"));
    QCOMPARE(documents.count(), 1);
    // The voice change during the held load does not start another: the content is loaded once and
    // the document built from it in the new voice.
    QCOMPARE(rig.contents.calls, 1);
    QCOMPARE(rig.states, (QList<State> { State::preparing, State::ready }));
}

void PlaybackModelTest::voiceChangeWhilePlayingResumes()
{
    ModelRig rig;
    const LibraryItem item = rig.add(text, 6);
    rig.selectAndWait(item);
    rig.model.togglePlayPause();
    QTRY_COMPARE(rig.model.state(), State::playing);
    rig.states.clear();

    rig.model.setVoice(QStringLiteral("af_two"));
    // By the time setVoice returns, the old document is gone and the position committed. Playing
    // then comes back without another press, by way of ready and loading.
    QCOMPARE(rig.model.state(), State::preparing);
    QCOMPARE(rig.model.document(), nullptr);
    QCOMPARE(rig.model.playhead(), 6);
    QCOMPARE(rig.commits, (QList<Commit> { { item.id, 6 } }));
    QTRY_COMPARE(rig.model.state(), State::playing);
    QCOMPARE(rig.model.document()->voiceID, QStringLiteral("af_two"));
    QCOMPARE(rig.states, (QList<State> { State::preparing, State::ready, State::loading, State::playing }));
    QCOMPARE(rig.model.playhead(), 6);
}

void PlaybackModelTest::selectingTheCurrentItemDoesNothing()
{
    ModelRig rig;
    const LibraryItem item = rig.add(text, 3);
    rig.selectAndWait(item);
    QSignalSpy itemSpy(&rig.model, &PlaybackModel::itemChanged);
    LibraryItem changed = item;
    changed.resumeOffset = 9;
    changed.title = QStringLiteral("Renamed");
    // The id decides whether this is the same reading. The new title and offset are ignored here;
    // contentChanged is the way to bring in an updated item.
    rig.model.select(changed);
    QCOMPARE(rig.model.item(), item);
    QCOMPARE(rig.model.state(), State::ready);
    QCOMPARE(itemSpy.count(), 0);
    QVERIFY(rig.commits.isEmpty());
}

void PlaybackModelTest::outsideOffsetsAreClamped_data()
{
    QTest::addColumn<qint64>("resumeOffset");
    QTest::addColumn<qint64>("published");
    QTest::addColumn<qint64>("playingAt");
    QTest::newRow("negative") << -5LL << 0LL << 0LL;
    QTest::newRow("inside") << 6LL << 6LL << 6LL;
    QTest::newRow("at the end: starts again") << 17LL << 17LL << 0LL;
    // 400 is clamped to the text's length, so 17 is shown while ready. Play from the end means
    // starting over, so playing begins at 0.
    QTest::newRow("beyond the end: starts again") << 400LL << 17LL << 0LL;
}

void PlaybackModelTest::outsideOffsetsAreClamped()
{
    QFETCH(qint64, resumeOffset);
    QFETCH(qint64, published);
    QFETCH(qint64, playingAt);
    ModelRig rig;
    QList<qint64> playheads;
    QObject::connect(&rig.model, &PlaybackModel::playheadChanged, [&] { playheads.append(rig.model.playhead()); });
    rig.model.select(rig.add(text, resumeOffset));
    // Checked before the content has been waited for: the clamped value is published by select
    // itself.
    QCOMPARE(rig.model.playhead(), published);
    QTRY_COMPARE(rig.model.state(), State::ready);
    QCOMPARE(rig.model.player().playhead(), published);
    rig.model.togglePlayPause();
    QTRY_COMPARE(rig.model.state(), State::playing);
    QCOMPARE(rig.model.playhead(), playingAt);

    rig.model.startFrom(-3);
    QTRY_COMPARE(rig.model.state(), State::playing);
    QCOMPARE(rig.model.playhead(), 0);
    // Every notified value is checked, so an unclamped offset may not appear even briefly.
    for (qint64 playhead : playheads)
        QVERIFY2(playhead >= 0 && playhead <= text.size(), qPrintable(QString::number(playhead)));
}

void PlaybackModelTest::startFromPastTheEndFinishes()
{
    ModelRig rig;
    const LibraryItem item = rig.add(text, 2);
    rig.selectAndWait(item);
    // 57 is clamped to 17 and finishes at once, with one commit. This differs from
    // togglePlayPause, which starts over from the beginning when the playhead is at the end.
    rig.model.startFrom(text.size() + 40);
    QCOMPARE(rig.model.state(), State::ready);
    QCOMPARE(rig.model.playhead(), text.size());
    QCOMPARE(rig.model.spokenRange(), std::nullopt);
    QCOMPARE(rig.commits, (QList<Commit> { { item.id, text.size() } }));
}

void PlaybackModelTest::contentChangeCarriesThePlayhead_data()
{
    using Segment = PDFTextMap::Segment;
    QTest::addColumn<std::vector<Segment>>("oldMap");
    QTest::addColumn<std::vector<Segment>>("newMap");
    QTest::addColumn<bool>("newHasPDF");
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<qint64>("expected");

    // Old text: the body of pages 0 and 1. New text: the header of page 0 read as well.
    const std::vector<Segment> body { { 0, 0, 10, 20 }, { 21, 1, 10, 20 } };
    const std::vector<Segment> withHeader { { 0, 0, 0, 9 }, { 10, 0, 10, 20 }, { 31, 1, 10, 20 } };
    // 25 is 4 into the old segment at 21, which is position 14 on page 1. The new segment for that
    // place starts at 31, so the playhead becomes 35.
    QTest::newRow("inside a segment") << body << withHeader << true << 25LL << 35LL;
    // 20 is the separator between the segments, so the next one's start counts: 21 becomes 31.
    QTest::newRow("in the gap before a segment") << body << withHeader << true << 20LL << 31LL;
    // A place past the old map, or one that the new map lacks, goes to the end of the new text,
    // 60.
    QTest::newRow("past the old map's end") << body << withHeader << true << 41LL << 60LL;
    QTest::newRow("no place in the new map") << body << std::vector<Segment> { { 0, 0, 0, 9 } } << true << 25LL << 60LL;
    QTest::newRow("new content without a PDF keeps the stored offset") << body << withHeader << false << 25LL << 7LL;
}

void PlaybackModelTest::contentChangeCarriesThePlayhead()
{
    using Segment = PDFTextMap::Segment;
    QFETCH(std::vector<Segment>, oldMap);
    QFETCH(std::vector<Segment>, newMap);
    QFETCH(bool, newHasPDF);
    QFETCH(qint64, playhead);
    QFETCH(qint64, expected);

    ModelRig rig;
    const QString oldText = QString(41, QLatin1Char('a'));
    const LibraryItem item = rig.add(oldText, playhead, pdfSource(oldMap));
    rig.selectAndWait(item);
    const QUuid oldSource = rig.model.pdf()->id;
    QCOMPARE(rig.model.playhead(), playhead);

    LibraryItem updated = item;
    // Differs from every carried result, so a 7 can come from nowhere but the stored offset, used
    // when the new content has no PDF.
    updated.resumeOffset = 7;
    const QString newText = QString(60, QLatin1Char('b'));
    updated.measurements = TextMeasurements(newText);
    const auto newPDF = newHasPDF ? std::optional(pdfSource(newMap)) : std::nullopt;
    rig.model.contentChanged(updated, ReadingContent { newText, newPDF, std::nullopt });
    // The new playhead is published and committed before the new document exists, so nothing is
    // lost if preparation is interrupted.
    QCOMPARE(rig.model.playhead(), expected);
    QCOMPARE(rig.model.state(), State::preparing);
    QCOMPARE(rig.model.item(), updated);
    QCOMPARE(rig.commits, (QList<Commit> { { item.id, expected } }));
    // The old source stays on show until the new document is installed.
    QCOMPARE(rig.model.pdf()->id, oldSource);
    QTRY_COMPARE(rig.model.state(), State::ready);
    QCOMPARE(rig.model.document()->text, newText);
    QCOMPARE(rig.model.pdf().has_value(), newHasPDF);
    if (newHasPDF)
        QCOMPARE(rig.model.pdf()->id, newPDF->id);
}

// New content for the reading being played: the document is rebuilt, playing goes on from the new
// playhead, and the old queue gives its pins back.
void PlaybackModelTest::contentChangeWhilePlayingPlaysOn()
{
    ModelRig rig;
    const LibraryItem item = rig.add(text);
    rig.selectAndWait(item);
    const auto oldDocument = rig.model.document();
    rig.model.togglePlayPause();
    QTRY_COMPARE(rig.model.state(), State::playing);
    QTRY_COMPARE(test::run(rig.speech.cache().pinCount()), 1);
    rig.states.clear();

    LibraryItem updated = item;
    // The content has no PDF to map through, so this stored offset becomes the new playhead.
    updated.resumeOffset = 6;
    rig.model.contentChanged(updated, ReadingContent { text, std::nullopt, std::nullopt });
    QCOMPARE(rig.model.state(), State::preparing);
    QCOMPARE(rig.model.document(), nullptr);
    QCOMPARE(rig.model.spokenRange(), std::nullopt);
    QCOMPARE(rig.model.playhead(), 6);
    QCOMPARE(rig.commits, (QList<Commit> { { item.id, 6 } }));
    QVERIFY(!rig.engine->currentItem());

    QTRY_COMPARE(rig.model.state(), State::playing);
    QCOMPARE(rig.states, (QList<State> { State::preparing, State::ready, State::loading, State::playing }));
    QVERIFY(rig.model.document() && rig.model.document() != oldDocument);
    QCOMPARE(rig.model.player().document(), rig.model.document());
    QCOMPARE(rig.model.playhead(), 6);
    QCOMPARE(rig.model.spokenRange(), (OffsetRange { 6, 10 }));
    QCOMPARE(rig.playingCalls, 2);
    // One pin, not two: the new queue holds its own and the old one has been returned.
    QTRY_COMPARE(test::run(rig.speech.cache().pinCount()), 1);
    // Text and voice are unchanged, so the rebuilt document plays the cached audio without a
    // second request.
    QCOMPARE(rig.speech.requestCount(0), 1);
}

void PlaybackModelTest::lengthAndDurationFallBack()
{
    ModelRig rig;
    QCOMPARE(rig.model.documentLength(), 0);
    QCOMPARE(rig.model.estimatedDuration(), 0.0);

    rig.contents.gate = SharedResult<>();
    LibraryItem item = rig.add(text);
    // Deliberately unlike the real length of 17, so the checks can tell the item's stored
    // measurements from the document's own values.
    item.measurements = TextMeasurements(99, 20, 12.5);
    rig.model.select(item);
    QCOMPARE(rig.model.documentLength(), 99);
    QCOMPARE(rig.model.estimatedDuration(), 12.5);

    rig.contents.gate->setValue();
    QTRY_VERIFY(rig.model.document());
    QCOMPARE(rig.model.documentLength(), text.size());
    QCOMPARE(rig.model.estimatedDuration(), rig.model.document()->estimatedDuration);

    rig.model.clear();
    QCOMPARE(rig.model.documentLength(), 0);
    QCOMPARE(rig.model.estimatedDuration(), 0.0);
}

void PlaybackModelTest::notifiesAsDocumented()
{
    ModelRig rig;
    const LibraryItem item = rig.add(text);
    rig.selectAndWait(item);
    QSignalSpy itemSpy(&rig.model, &PlaybackModel::itemChanged);
    QSignalSpy documentSpy(&rig.model, &PlaybackModel::documentChanged);
    QSignalSpy pdfSpy(&rig.model, &PlaybackModel::pdfChanged);
    QSignalSpy stateSpy(&rig.model, &PlaybackModel::stateChanged);
    QSignalSpy playheadSpy(&rig.model, &PlaybackModel::playheadChanged);

    // Same item, same playhead, a document again: document and pdf notify on every assignment,
    // item, state and playhead only on change.
    rig.model.contentChanged(item, ReadingContent { text, std::nullopt, std::nullopt });
    QTRY_COMPARE(rig.model.state(), State::ready);
    QCOMPARE(itemSpy.count(), 0);
    QCOMPARE(playheadSpy.count(), 0);
    // Once when the old document is dropped and once when the new one is installed. The PDF source
    // notifies once although it was empty before and after.
    QCOMPARE(documentSpy.count(), 2);
    QCOMPARE(pdfSpy.count(), 1);
    QCOMPARE(stateSpy.count(), 2);

    rig.model.clear();
    QCOMPARE(itemSpy.count(), 1);
    QCOMPARE(rig.model.state(), State::empty);
    // The content change and clear each commit, even though the playhead was 0 both times.
    QCOMPARE(rig.commits, (QList<Commit> { { item.id, 0 }, { item.id, 0 } }));
}

void PlaybackModelTest::silentOnTheSameValue_data()
{
    using Event = SpeechPlayer::Event;
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<int>("stateChanges");
    QTest::addColumn<int>("spokenRangeChanges");
    QTest::addColumn<int>("playheadChanges");
    const OffsetRange beta { 6, 10 };
    QTest::newRow("the same position twice")
        << QList { Event::position(6, beta), Event::position(6, beta) } << 0 << 1 << 1;
    // Moving from 6 to 8 changes the playhead twice in all, counting the step from 0, but the
    // spoken range stays "beta" and notifies once.
    QTest::newRow("within one word") << QList { Event::position(6, beta), Event::position(8, beta) } << 0 << 1 << 2;
    QTest::newRow("playing twice") << QList { Event::playing(), Event::playing() } << 1 << 0 << 0;
    QTest::newRow("paused twice") << QList { Event::paused(), Event::paused() } << 1 << 0 << 0;
    QTest::newRow("a failure while ready")
        << QList { Event::failed(std::make_exception_ptr(CancellationError())) } << 0 << 0 << 0;
    // The first finished takes the model from playing to ready, and the second finds it ready
    // already. The event alone does not move the playhead.
    QTest::newRow("finished twice") << QList { Event::playing(), Event::finished(), Event::finished() } << 2 << 0 << 0;
}

void PlaybackModelTest::silentOnTheSameValue()
{
    QFETCH(QList<SpeechPlayer::Event>, events);
    QFETCH(int, stateChanges);
    QFETCH(int, spokenRangeChanges);
    QFETCH(int, playheadChanges);
    ModelRig rig;
    rig.selectAndWait(rig.add(text));
    QSignalSpy stateSpy(&rig.model, &PlaybackModel::stateChanged);
    QSignalSpy spokenRangeSpy(&rig.model, &PlaybackModel::spokenRangeChanged);
    QSignalSpy playheadSpy(&rig.model, &PlaybackModel::playheadChanged);
    // The events the speech player reports, straight into the model.
    for (const SpeechPlayer::Event& event : events)
        rig.model.player().onEvent(event);
    QCOMPARE(stateSpy.count(), stateChanges);
    QCOMPARE(spokenRangeSpy.count(), spokenRangeChanges);
    QCOMPARE(playheadSpy.count(), playheadChanges);
}

QTEST_GUILESS_MAIN(PlaybackModelTest)
#include "tst_playbackmodel.moc"
