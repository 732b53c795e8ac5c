/*
 * Exercises PlaybackReader as a live widget over a PlaybackModel whose speech, audio clock and
 * library contents are scripted. A test typically adds a reading to a Rig, opens it so the model
 * becomes ready, then builds a reader from options and checks which kind of reader it shows and
 * how that reader behaves. Changes that arrive through the event loop are polled with QTRY macros,
 * while plain comparisons mark what must already hold when a call returns. The Rig is declared
 * before the reader, so the model outlives the widget that refers to it. Motion's animation
 * setting is shared by the tests and is off except during the fade test.
 */
#include "ui/readers/PlaybackReader.h"

#include "FakeAudioQueuePlayer.h"
#include "ScriptedSpeech.h"
#include "base/async/SharedResult.h"
#include "speech/ChunkAudioLoader.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ScrollIndicators.h"
#include "ui/readers/DocumentPagesController.h"
#include "ui/readers/JumpToCurrentButton.h"
#include "ui/readers/PDFReaderController.h"
#include "ui/readers/PagesScrollView.h"
#include "ui/readers/ReaderController.h"
#include "ui/readers/ReaderFindBar.h"
#include "ui/readers/ReaderTextView.h"
#include "ui/readers/StartFromHerePopover.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace lectoria;
using namespace lectoria::test;

using State = PlaybackModel::State;
using Choice = PlaybackReader::Choice;

// Lets the data-driven test store this type in a column and fetch it back. The macro specialises a
// template in the global namespace, so it has to stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(PlaybackReader::ChoiceInputs)

namespace {

// Long enough to scroll the first word far out of view.
QString longText()
{
    // The first two words sit at offsets 0 to 5 and 6 to 10, matching the word timings that Rig
    // scripts for a chunk. Changing this opening breaks the tests that compare spoken ranges.
    QString text = QStringLiteral("Alpha beta gamma.\n");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Line %1 tells of rivers, hills and the long road home.\n")
                    .arg(i, 3, 10, QLatin1Char('0'));
    return text;
}

// Builds the source that makes a reading eligible for the paged reader. It needs the same text as
// the reading itself, because the tests use one set of offsets for both speech and page positions.
ReadingContent::PagesSource pagesFor(const QString& text)
{
    TextAttributes attributes;
    attributes.fontFamily = QStringLiteral("DejaVu Sans");
    attributes.fontSize = 12;
    return { QUuid::createUuid(), std::make_shared<const AttributedText>(text, attributes), PageSetup {} };
}

// A playback model over scripted speech and a silent engine on a virtual clock, with the library's
// contents held back by a gate when a test wants to see the model preparing.
struct Rig {
    ScriptedSpeech speech;
    // Raw pointer kept so that a test can advance the clock. The model receives ownership through
    // the unique_ptr in its initialiser, so nothing here deletes the engine.
    FakeAudioQueuePlayer* engine = new FakeAudioQueuePlayer;
    QHash<QUuid, ReadingContent> contents;
    // Empty means contents load without waiting. A test that wants to hold the model in preparing
    // must fill this before it selects a reading, because the loader looks at it when it runs.
    std::optional<SharedResult<>> gate;
    // Declared last on purpose: members are built in order, so the speech, engine, contents and
    // gate that its arguments use exist by then, and it is destroyed before them.
    PlaybackModel model { speech.loader(), QStringLiteral("af_one"),
        [this](LibraryItem item) -> QCoro::Task<ReadingContent> {
            if (gate)
                co_await *gate;
            // Looked up after the wait, at the moment the contents are delivered. An id that was
            // not added yields default-constructed contents, since that is what QHash::value
            // returns for a missing key.
            co_return contents.value(item.id);
        },
        1.0, std::unique_ptr<AudioQueuePlayer>(engine) };

    Rig()
    {
        // Every chunk: its first two words in a 2 s tone (the player fetches the next chunks ahead).
        for (qint64 chunk = 0; chunk < 64; ++chunk)
            speech.setAnswer(chunk, { ScriptedSpeech::toneMP3(2.0), { { 0.0, { 0, 5 } }, { 1.0, { 6, 10 } } } });
    }

    // Registers the contents under a fresh id and returns the matching item without selecting it.
    // The PDF part starts out empty; a test that wants one sets it in contents before opening the
    // item. A resumeOffset places the playhead where the reading should open.
    LibraryItem add(const QString& text, qint64 resumeOffset = 0, std::optional<ReadingContent::PagesSource> pages = {})
    {
        LibraryItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("Reading");
        item.source = TextCaptureRequest::Source::manualPaste;
        item.createdAt = QDateTime::currentDateTimeUtc();
        item.measurements = TextMeasurements(text);
        item.resumeOffset = resumeOffset;
        contents.insert(item.id, ReadingContent { text, std::nullopt, std::move(pages) });
        return item;
    }

    // Selects the item and runs the event loop until the model is ready. The result is false if
    // the wait times out, so callers wrap it in QVERIFY. With an unreleased gate the contents
    // never arrive, which is why the preparing test calls select directly.
    bool open(const LibraryItem& item)
    {
        model.select(item);
        return QTest::qWaitFor([&] { return model.state() == State::ready; });
    }
};

// Options with the pages style and search both on. Tests that need the text reader reset pages on
// their own copy; each call returns a fresh value, so one test's edits don't reach another.
PlaybackReader::Options documentPaneOptions()
{
    PlaybackReader::Options options;
    options.style.font.setPixelSize(17);
    options.style.textColor = Qt::black;
    options.style.lineSpacing = 8;
    options.style.insets = QSizeF(40, 16);
    options.style.highlightColor = QColor(245, 197, 66);
    options.style.highlightedTextColor = Qt::black;
    options.style.bottomOverscroll = 128;
    options.jumpButton = { Qt::black, QColor(245, 197, 66), Qt::white, QColor(0, 0, 0, 30) };
    options.isSearchable = true;
    options.pages = PlaybackReader::PagesStyle { QColor(250, 226, 160), QColor(240, 238, 234) };
    options.bottomInset = 104;
    // A QLabel on purpose: emptyContentOf recognises the empty state by this widget type.
    options.emptyContent = [] { return new QLabel(QStringLiteral("Nothing open")); };
    return options;
}

// Constructs the reader and shows it at a fixed size, so layout and visibility checks work on a
// real, sized widget. It must be declared after the model and after anything its option callbacks
// capture by reference.
struct Shown {
    PlaybackReader reader;

    Shown(PlaybackModel& model, PlaybackReader::Options options)
        : reader(model, std::move(options))
    {
        reader.resize(700, 500);
        reader.show();
    }
};

// Null when the content is some other widget, such as the spinner or a reader, so it serves as a
// yes or no test for the empty state.
QWidget* emptyContentOf(const PlaybackReader& reader)
{
    return qobject_cast<QLabel*>(reader.content());
}

// The text reader's visible band holds the word at `offset`.
bool textShows(PlaybackReader& reader, qint64 offset)
{
    // No text reader counts as not showing the word, so callers may ask while another kind of
    // reader is up. The test uses the rectangle of the single character at the offset, and
    // touching the visible band is enough.
    ReaderTextView* view = reader.textReader() ? reader.textReader()->textView() : nullptr;
    return view && view->visibleRect().intersects(view->rectForCharacterRange({ offset, offset + 1 }));
}

} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase first. A slot ending in
// _data fills the table for the slot of the same name, which then runs once for each row.
class PlaybackReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void choosesTheReader_data();
    void choosesTheReader();
    void showsEachState();
    void showsAPDFAsItsPages();
    void readersScrollWithSlimIndicators();
    void newReaderWhenTheChoiceChanges();
    void jumpButtonShowsWhileTheWordIsOutOfView();
    void presentationChangeHidesTheJumpButton();
    void jumpButtonFades();
    void startFromHereStartsPlayback();
    void findRequestsGoToTheTextReaderOnly();
    void bottomFadeWhileTextContinuesBelow_data();
    void bottomFadeWhileTextContinuesBelow();
};

void PlaybackReaderTest::initTestCase()
{
    // With animations off, scrolls and the jump button's appearance settle without running a
    // transition.
    Motion::setAnimationsEnabled(false);
    // Rig uses this tone as the audio of its chunks. Checking it once here makes a failure to
    // produce it stop the run at its cause rather than as playback timeouts later.
    QVERIFY(!ScriptedSpeech::toneMP3(2.0).isEmpty());
}

void PlaybackReaderTest::choosesTheReader_data()
{
    QTest::addColumn<PlaybackReader::ChoiceInputs>("inputs");
    QTest::addColumn<Choice>("expected");

    // Every combination of pages style, PDF, pages and speech document: what is shown while the
    // model prepares, and in every other state.
    struct Row {
        bool pagesStyle, pdf, pages, document;
        Choice preparing, otherwise;
    };
    // Sixteen rows cover the four flags. With the pages style a PDF wins even before a speech
    // document exists. Otherwise a missing document gives the spinner or the empty content, and an
    // existing one gives pages when both the style and a pages source are present, else text.
    const Row rows[] = {
        { false, false, false, false, Choice::spinner, Choice::empty },
        { false, false, false, true, Choice::text, Choice::text },
        { false, false, true, false, Choice::spinner, Choice::empty },
        { false, false, true, true, Choice::text, Choice::text },
        { false, true, false, false, Choice::spinner, Choice::empty },
        { false, true, false, true, Choice::text, Choice::text },
        { false, true, true, false, Choice::spinner, Choice::empty },
        { false, true, true, true, Choice::text, Choice::text },
        { true, false, false, false, Choice::spinner, Choice::empty },
        { true, false, false, true, Choice::text, Choice::text },
        { true, false, true, false, Choice::spinner, Choice::empty },
        { true, false, true, true, Choice::pages, Choice::pages },
        { true, true, false, false, Choice::pdf, Choice::pdf },
        { true, true, false, true, Choice::pdf, Choice::pdf },
        { true, true, true, false, Choice::pdf, Choice::pdf },
        { true, true, true, true, Choice::pdf, Choice::pdf },
    };
    const State states[]
        = { State::empty, State::preparing, State::ready, State::loading, State::playing, State::paused };
    // Sixteen rows times six states make 96 cases. The state matters just where there is neither a
    // document nor a PDF to show: pages style with pages but no document expects the spinner in
    // preparing and the empty content in the other five states.
    for (const Row& row : rows) {
        for (State state : states) {
            const QByteArray name = QByteArray(row.pagesStyle ? "pages style" : "text only") + (row.pdf ? ", PDF" : "")
                + (row.pages ? ", pages" : "") + (row.document ? ", document" : "") + ", "
                + QMetaEnum::fromType<State>().valueToKey(static_cast<int>(state));
            QTest::newRow(name.constData()) << PlaybackReader::ChoiceInputs { row.pagesStyle, row.pdf, row.pages,
                row.document, state } << (state == State::preparing ? row.preparing : row.otherwise);
        }
    }
}

void PlaybackReaderTest::choosesTheReader()
{
    QFETCH(PlaybackReader::ChoiceInputs, inputs);
    QFETCH(Choice, expected);
    QCOMPARE(PlaybackReader::choose(inputs), expected);
}

void PlaybackReaderTest::showsEachState()
{
    Rig rig;
    Shown shown(rig.model, documentPaneOptions());
    PlaybackReader& reader = shown.reader;

    // Nothing open: the creator's empty content, filling the area.
    QCOMPARE(reader.choice(), Choice::empty);
    QVERIFY(emptyContentOf(reader));
    // Polled because the content may get its size from a layout pass after the widget is shown.
    QTRY_COMPARE(reader.content()->size(), reader.size());

    // Preparing a paged reading: a spinner, centred, until the document exists.
    const QString text = longText();
    const LibraryItem paged = rig.add(text, 0, pagesFor(text));
    // Filled before the selection, so the loader stops at it and the model stays in preparing long
    // enough for the spinner to be observed.
    rig.gate.emplace();
    rig.model.select(paged);
    QTRY_COMPARE(reader.choice(), Choice::spinner);
    QTRY_COMPARE(reader.content()->geometry().center(), reader.rect().center());
    QVERIFY(!emptyContentOf(reader));

    // Releases the waiting loader. The document then exists and the same reader must swap the
    // spinner for pages without new options.
    rig.gate->setValue();
    QTRY_COMPARE(rig.model.state(), State::ready);
    QTRY_COMPARE(reader.choice(), Choice::pages);
    QVERIFY(reader.pagesReader());
    QCOMPARE(reader.content(), reader.pagesReader()->scrollView());
    QCOMPARE(reader.pagesReader()->scrollView()->backgroundColor(), documentPaneOptions().pages->backgroundColor);
    QVERIFY(!reader.textReader());

    // A plain text reading in the same reader: the text reader.
    const LibraryItem plain = rig.add(QStringLiteral("Just some words to read."));
    // Empty again, so the plain reading loads straight through.
    rig.gate.reset();
    QVERIFY(rig.open(plain));
    QTRY_COMPARE(reader.choice(), Choice::text);
    QVERIFY(reader.textReader() && !reader.pagesReader());
    // Ties the text reader to the reading just opened, not merely to some text reader being
    // present.
    QCOMPARE(reader.textReader()->documentKey()->itemID, plain.id);

    rig.model.clear();
    QTRY_COMPARE(reader.choice(), Choice::empty);
    QVERIFY(!reader.textReader());
}

void PlaybackReaderTest::showsAPDFAsItsPages()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("reading.pdf"));
    {
        // The inner scope ends the painter first and then the writer, in reverse order of
        // declaration, so the file is complete before a reader opens it.
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(QPointF(200, 200), QStringLiteral("Alpha beta gamma."));
    }
    Rig rig;
    const LibraryItem item = rig.add(QStringLiteral("Alpha beta gamma."));
    // Set before open, because the loader hands the model a copy of these contents. No text
    // segments are mapped, as this test looks at which reader appears and at its file and colour.
    rig.contents[item.id].pdf = ReadingContent::PDFSource { QUuid::createUuid(), QUrl::fromLocalFile(path),
        PDFTextMap(std::vector<PDFTextMap::Segment> {}) };
    QVERIFY(rig.open(item));
    // Declared before the reader, whose callback appends to it by reference.
    QList<QUuid> handled;
    PlaybackReader::Options options = documentPaneOptions();
    options.onFindRequestHandled = [&handled](QUuid id) { handled.append(id); };
    options.findRequest = ReaderFindRequest { QUuid::createUuid(), ReaderFindRequest::Action::showFindInterface };
    Shown shown(rig.model, options);
    PlaybackReader& reader = shown.reader;

    // With pages shown: the file's own pages, and no find.
    QCOMPARE(reader.choice(), Choice::pdf);
    QVERIFY(reader.pdfReader() && !reader.textReader());
    QCOMPARE(reader.content(), reader.pdfReader()->view());
    QCOMPARE(reader.pdfReader()->fileURL(), QUrl::fromLocalFile(path));
    QCOMPARE(reader.pdfReader()->highlightColor(), options.pages->highlightColor);
    // An absence can't be polled for, so the test gives the event loop 50 ms in which a wrong
    // acknowledgement could arrive.
    QTest::qWait(50);
    QVERIFY(handled.isEmpty());

    // Without: the reading text, which performs the find.
    options.pages.reset();
    // The same options still carry the find request with the same id. It was left pending by the
    // PDF reader, so the new text reader is the one to perform it.
    reader.setOptions(options);
    QCOMPARE(reader.choice(), Choice::text);
    QVERIFY(!reader.pdfReader() && reader.textReader());
    QTRY_COMPARE(handled.size(), 1);
}

// The readers' scroll bars are the slim indicators the rest of the window shows, in the reader's
// scheme, not Fusion's full bars.
void PlaybackReaderTest::readersScrollWithSlimIndicators()
{
    // The expected width is measured on an ordinary scroll area rather than written down as a
    // number. The check below that it is narrower than a plain bar keeps the comparison from
    // passing when no styling was applied.
    QScrollArea reference;
    useScrollIndicators(&reference, ColorScheme::dark);
    const int slim = reference.verticalScrollBar()->sizeHint().width();
    QVERIFY(slim < QScrollBar(Qt::Vertical).sizeHint().width());
    // Width alone can't tell the dark scheme from the light one, so the style sheet is compared as
    // well.
    auto slimIn = [&](QAbstractScrollArea* area, ColorScheme scheme) {
        QScrollBar* bar = area->verticalScrollBar();
        return bar->sizeHint().width() == slim && bar->styleSheet() == scrollIndicatorStyleSheet(scheme);
    };

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("reading.pdf"));
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(QPointF(200, 200), QStringLiteral("Alpha beta gamma."));
    }
    Rig rig;
    const QString text = longText();
    const LibraryItem paged = rig.add(text, 0, pagesFor(text));
    const LibraryItem pdf = rig.add(QStringLiteral("Alpha beta gamma."));
    rig.contents[pdf.id].pdf = ReadingContent::PDFSource { QUuid::createUuid(), QUrl::fromLocalFile(path),
        PDFTextMap(std::vector<PDFTextMap::Segment> {}) };
    Shown shown(rig.model, documentPaneOptions());
    PlaybackReader& reader = shown.reader;
    // Nothing is open yet, so the scheme has to be remembered and applied to readers created
    // later. The last step of the test covers the other case, a scheme change while a reader is
    // already shown.
    reader.setColorScheme(ColorScheme::dark);

    QVERIFY(rig.open(paged));
    QTRY_COMPARE(reader.choice(), Choice::pages);
    QVERIFY(slimIn(reader.pagesReader()->scrollView(), ColorScheme::dark));
    QVERIFY(rig.open(pdf));
    QTRY_COMPARE(reader.choice(), Choice::pdf);
    QVERIFY(slimIn(reader.pdfReader()->view(), ColorScheme::dark));
    PlaybackReader::Options textOnly = documentPaneOptions();
    textOnly.pages.reset();
    reader.setOptions(textOnly);
    QCOMPARE(reader.choice(), Choice::text);
    QVERIFY(slimIn(reader.textReader()->textView(), ColorScheme::dark));
    reader.setColorScheme(ColorScheme::light);
    QVERIFY(slimIn(reader.textReader()->textView(), ColorScheme::light));
}

void PlaybackReaderTest::newReaderWhenTheChoiceChanges()
{
    Rig rig;
    const QString text = longText();
    // Offset 8418, far below the first screen. It is passed as the resume offset, so a reader that
    // opens at the top instead of the playhead is caught.
    const qint64 deep = text.indexOf(QStringLiteral("Line 150"));
    const LibraryItem item = rig.add(text, deep, pagesFor(text));
    QVERIFY(rig.open(item));
    Shown shown(rig.model, documentPaneOptions());
    PlaybackReader& reader = shown.reader;
    QCOMPARE(reader.choice(), Choice::pages);
    // A QPointer turns null when its object is deleted, which lets the test tell a replaced reader
    // from a kept one even after the old one is gone.
    QPointer<DocumentPagesController> pages = reader.pagesReader();
    QTRY_VERIFY(pages->pages());

    // An update that keeps the choice keeps the reader.
    reader.setFollowsPlayback(false);
    QCOMPARE(reader.pagesReader(), pages.data());

    // Pages off: a new text reader, opened at the playhead.
    PlaybackReader::Options textOnly = documentPaneOptions();
    textOnly.pages.reset();
    reader.setOptions(textOnly);
    QCOMPARE(reader.choice(), Choice::text);
    // Not polled: the old reader must already be destroyed when setOptions returns, so a deferred
    // deletion would fail here.
    QVERIFY(!pages);
    QVERIFY(reader.textReader());
    QTRY_VERIFY(textShows(reader, deep));
    QVERIFY(!textShows(reader, 0));

    // Pages on again: another new paged reader, opening at the playhead once laid out.
    QPointer<ReaderController> textReader = reader.textReader();
    reader.setOptions(documentPaneOptions());
    QVERIFY(!textReader);
    QVERIFY(reader.pagesReader());
    QTRY_VERIFY(reader.pagesReader()->pages());
    DocumentPagesController& fresh = *reader.pagesReader();
    // Both rectangles are in the document's coordinates, so the playhead's word is in view when
    // they intersect. The next check confirms that the view really scrolled to get there.
    QTRY_VERIFY(fresh.scrollView()->documentVisibleRect().intersects(fresh.wordRect({ deep, deep + 1 })));
    QVERIFY(fresh.scrollView()->bounds().top() > 0);
}

void PlaybackReaderTest::jumpButtonShowsWhileTheWordIsOutOfView()
{
    Rig rig;
    // One chunk of speech, in a reader small enough to scroll its first word away.
    const QString text = QStringLiteral("Alpha beta gamma. ")
        + QStringLiteral("The barges came down from the hills with the current behind them. ").repeated(4);
    const LibraryItem item = rig.add(text);
    QVERIFY(rig.open(item));
    PlaybackReader::Options options = documentPaneOptions();
    options.pages.reset();
    PlaybackReader reader(rig.model, options);
    reader.resize(320, 90);
    reader.show();
    JumpToCurrentButton* button = reader.jumpButton();
    QCOMPARE(button->accessibleName(), QStringLiteral("Jump to current playback position"));
    QCOMPARE(button->text(), QStringLiteral("Jump to Current"));
    // The text must be laid out to a width before word positions and scrolling mean anything.
    QTRY_VERIFY(reader.textReader()->textView()->hasWidth());
    ReaderTextView* view = reader.textReader()->textView();

    // Playback starts on the first word and stays there, because the virtual clock stands still
    // until the test advances it. The scrolling below therefore can't race with the speech.
    rig.model.togglePlayPause();
    QTRY_COMPARE(rig.model.state(), State::playing);
    QCOMPARE(rig.model.spokenRange(), (OffsetRange { 0, 5 }));
    QTRY_COMPARE(view->spokenRange(), (OffsetRange { 0, 5 }));
    QVERIFY(!button->isVisible());

    // The wheel takes the word out of view: the button comes, centred at the top.
    QWheelEvent wheel(QPointF(100, 40), view->mapToGlobal(QPointF(100, 40)), QPoint(0, -5000), QPoint(0, -5000),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    QTRY_VERIFY(!reader.isSpokenWordVisible());
    QTRY_VERIFY(button->isVisible());
    QCOMPARE(button->geometry().top(), JumpToCurrentButton::topPadding);
    // One pixel of slack allows for integer rounding when the button and the reader differ in odd
    // or even width.
    QVERIFY(qAbs(button->geometry().center().x() - reader.rect().center().x()) <= 1);

    // Pressing it scrolls back to the word; once the word is in view the button goes.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(reader.jumpRequest(), 1);
    QTRY_VERIFY(reader.isSpokenWordVisible());
    QTRY_VERIFY(!button->isVisible());
    QVERIFY(textShows(reader, 0));

    // Out of view again, then the reading ends: no spoken word, no button.
    QApplication::sendEvent(view->viewport(), &wheel);
    QTRY_VERIFY(button->isVisible());

    // The find bar opens above the text: the button goes down with the text, off the find field.
    PlaybackReader::Options searching = options;
    searching.isSearchable = true;
    searching.findRequest = ReaderFindRequest { QUuid::createUuid(), ReaderFindRequest::Action::showFindInterface };
    // The request arrives while the button is already up, so the test covers moving a visible
    // button and not just placing a new one. Its top is now measured from the text view, which the
    // find bar has pushed down.
    reader.setOptions(searching);
    ReaderFindBar* findBar = reader.textReader()->findBar();
    QTRY_VERIFY(findBar->isVisible());
    QTRY_COMPARE(button->geometry().top(), view->mapTo(&reader, QPoint(0, 0)).y() + JumpToCurrentButton::topPadding);
    QVERIFY(!button->geometry().intersects(QRect(findBar->mapTo(&reader, QPoint(0, 0)), findBar->size())));
    QVERIFY(button->isVisible());
    // The single chunk holds 2 s of sound, so 5 s runs past its end and the spoken range becomes
    // empty. The word is still scrolled away at this point, which shows that the button needs a
    // spoken word as well.
    rig.engine->advance(5.0);
    QTRY_COMPARE(rig.model.spokenRange(), std::nullopt);
    QTRY_VERIFY(!button->isVisible());
}

void PlaybackReaderTest::presentationChangeHidesTheJumpButton()
{
    Rig rig;
    const QString text = longText();
    const LibraryItem item = rig.add(text, 0, pagesFor(text));
    QVERIFY(rig.open(item));
    Shown shown(rig.model, documentPaneOptions());
    PlaybackReader& reader = shown.reader;
    // Pages are laid out after the reader appears. Waiting for them gives the scroll below a real
    // sheet frame to aim at.
    QTRY_VERIFY(reader.pagesReader() && reader.pagesReader()->pages());
    rig.model.togglePlayPause();
    QTRY_VERIFY(reader.pagesReader()->spokenRange());

    PagesScrollView* pages = reader.pagesReader()->scrollView();
    // The spoken word is at the very start of the document and the clock is still, so going to the
    // bottom of the sheets takes it out of view.
    pages->scrollToPoint(QPointF(0, pages->sheets().frame.bottom()));
    QTRY_VERIFY(reader.jumpButton()->isVisible());

    // Pages off while the word is out of view: the button goes at once, before the text reader
    // has said anything.
    PlaybackReader::Options textOnly = documentPaneOptions();
    textOnly.pages.reset();
    reader.setOptions(textOnly);
    // Checked without polling. The out-of-view state belonged to the paged reader, so it must be
    // dropped within setOptions; carrying it over would leave the button up for a reader that has
    // not reported yet.
    QVERIFY(reader.isSpokenWordVisible());
    QVERIFY(!reader.jumpButton()->isVisible());
    QCOMPARE(reader.choice(), Choice::text);
}

void PlaybackReaderTest::jumpButtonFades()
{
    // Fading needs animations, which initTestCase turned off. The last line turns them off again
    // for the tests that follow.
    Motion::setAnimationsEnabled(true);
    JumpToCurrentButton button;
    button.setShown(true, true);
    QVERIFY(button.isFading());
    // Read straight after the call, before the event loop has run, so the fade must begin below
    // full opacity instead of jumping to it.
    QVERIFY(button.opacity() < 1);
    QTRY_COMPARE(button.opacity(), 1.0);
    QVERIFY(button.isVisible());
    button.setShown(false, true);
    QVERIFY(button.isVisible()); // still drawn while it fades out
    QTRY_VERIFY(!button.isVisible());
    QCOMPARE(button.opacity(), 0.0);

    // Without animation the change is immediate.
    button.setShown(true, false);
    QVERIFY(!button.isFading());
    QCOMPARE(button.opacity(), 1.0);
    Motion::setAnimationsEnabled(false);
}

void PlaybackReaderTest::startFromHereStartsPlayback()
{
    Rig rig;
    const QString text = longText();
    const LibraryItem item = rig.add(text);
    QVERIFY(rig.open(item));
    PlaybackReader::Options options = documentPaneOptions();
    options.pages.reset();
    Shown shown(rig.model, options);
    PlaybackReader& reader = shown.reader;
    QTRY_VERIFY(reader.textReader()->textView()->hasWidth());

    // "beta" is at offset 6, so the range is 6 to 10, the second word scripted for the first
    // chunk. Starting from the playhead at 0 would report 0 to 5 instead, so the final comparison
    // proves that the chosen word was used.
    const qint64 word = text.indexOf(QStringLiteral("beta"));
    reader.textReader()->showStartPopover({ word, word + 4 });
    StartFromHerePopover* popover = reader.textReader()->startPopover();
    QVERIFY(popover && popover->isShown());
    QTest::mouseClick(popover->button(), Qt::LeftButton);
    QTRY_COMPARE(rig.model.state(), State::playing);
    QCOMPARE(rig.model.spokenRange(), (OffsetRange { word, word + 4 }));
}

void PlaybackReaderTest::findRequestsGoToTheTextReaderOnly()
{
    Rig rig;
    const QString text = longText();
    const LibraryItem item = rig.add(text, 0, pagesFor(text));
    QVERIFY(rig.open(item));
    QList<QUuid> handled;
    PlaybackReader::Options options = documentPaneOptions();
    options.onFindRequestHandled = [&handled](QUuid id) { handled.append(id); };
    options.findRequest = ReaderFindRequest { QUuid::createUuid(), ReaderFindRequest::Action::showFindInterface };
    Shown shown(rig.model, options);
    PlaybackReader& reader = shown.reader;

    // The paged reader has no find: the request stays pending.
    QCOMPARE(reader.choice(), Choice::pages);
    QTest::qWait(50);
    QVERIFY(handled.isEmpty());

    // Shown as text, it is performed and acknowledged once.
    options.pages.reset();
    reader.setOptions(options);
    QCOMPARE(reader.choice(), Choice::text);
    // Comparing the whole list checks the id and the count together: one acknowledgement, for this
    // request.
    QTRY_COMPARE(handled, QList<QUuid> { options.findRequest->id });
    QVERIFY(reader.textReader()->isFindBarVisible());
    // Another pass over unchanged options must recognise the request as already handled; otherwise
    // the find would be performed again on each update.
    reader.sync();
    QTest::qWait(50);
    QCOMPARE(handled.size(), 1);

    // Not searchable: neither performed nor acknowledged.
    options.isSearchable = false;
    // A new id, so the request can't be skipped as a repeat of the handled one. What keeps it from
    // being performed is that searching is off.
    options.findRequest = ReaderFindRequest { QUuid::createUuid(), ReaderFindRequest::Action::nextMatch };
    reader.setOptions(options);
    QTest::qWait(50);
    QCOMPARE(handled.size(), 1);
}

void PlaybackReaderTest::bottomFadeWhileTextContinuesBelow_data()
{
    QTest::addColumn<bool>("fadesBottomEdge");
    QTest::newRow("fading") << true;
    QTest::newRow("not fading") << false;
}

void PlaybackReaderTest::bottomFadeWhileTextContinuesBelow()
{
    QFETCH(bool, fadesBottomEdge);
    Rig rig;
    const LibraryItem item = rig.add(longText());
    QVERIFY(rig.open(item));
    PlaybackReader::Options options = documentPaneOptions();
    options.pages.reset();
    options.fadesBottomEdge = fadesBottomEdge;
    Shown shown(rig.model, options);
    PlaybackReader& reader = shown.reader;
    // Available without waiting, because the model was ready and pages were off before the reader
    // was built. The choice doesn't change afterwards, so the pointer stays valid to the end.
    ReaderTextView* view = reader.textReader()->textView();

    QTRY_VERIFY(reader.hasTextBelow());
    // hasTextBelow is true in both rows, so it reports the position in the text independently of
    // the option, which decides just whether a fade is drawn.
    QCOMPARE(view->bottomFade(), fadesBottomEdge ? PlaybackReader::bottomFadeHeight : 0.0);

    // The end of the text in view: nothing fades.
    view->setScrollY(view->maximumScrollY());
    // At the end the fade height is 0 in both rows, so in the fading row it has to drop from
    // bottomFadeHeight as the view scrolls.
    QTRY_VERIFY(!reader.hasTextBelow());
    QCOMPARE(view->bottomFade(), 0.0);
}

// Provides main with a QApplication, which the widgets need. The test class is declared in this
// source file, so its generated meta-object code is included right after.
QTEST_MAIN(PlaybackReaderTest)
#include "tst_playbackreader.moc"
