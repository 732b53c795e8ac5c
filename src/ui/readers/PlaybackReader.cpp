/*
 * Turns the playback model's values into one visible widget and keeps it current. Model signals
 * are gathered by scheduleSync into a single queued sync(), which picks a Choice, has
 * replaceContent rebuild widget and controller when the choice differs, then hands the shown
 * reader a fresh view value. That order matters, because updateReader fills whichever controller
 * replaceContent left in place. Readers answer through callbacks: word visibility drives the jump
 * button, text below drives the fade, and a start offset goes back to the model.
 */
#include "ui/readers/PlaybackReader.h"

#include "app/AppState.h"
#include "ui/kit/Spinner.h"
#include "ui/readers/DocumentPagesController.h"
#include "ui/readers/PDFReaderController.h"
#include "ui/readers/ReaderController.h"
#include "ui/readers/ReaderTextView.h"

#include <QGridLayout>
#include <QResizeEvent>

namespace lectoria {

// The first rule that holds wins, so a document that is already there beats the preparing state.
// Pages without a document fall through: while preparing they give the spinner, otherwise the
// empty content.
PlaybackReader::Choice PlaybackReader::choose(const ChoiceInputs& inputs)
{
    if (inputs.hasPagesStyle && inputs.hasPDF)
        return Choice::pdf; // even before the speech document exists
    if (inputs.hasPagesStyle && inputs.hasPages && inputs.hasDocument)
        return Choice::pages;
    if (inputs.hasDocument)
        return Choice::text;
    if (inputs.state == PlaybackModel::State::preparing)
        return Choice::spinner;
    return Choice::empty;
}

PlaybackReader::PlaybackReader(AppState& appState, Options options, QWidget* parent)
    : PlaybackReader(appState.playback(), std::move(options), BootClock::shared(), parent)
{
    // The delegated constructor has already synced with the default of true, so the setting read
    // here needs the second sync() below to reach the reader.
    m_followsPlayback = appState.settings().followPlayback;
    QPointer<AppState> state(&appState);
    connect(&appState, &AppState::settingsChanged, this, [this, state] {
        if (state)
            setFollowsPlayback(state->settings().followPlayback);
    });
    sync();
}

PlaybackReader::PlaybackReader(PlaybackModel& playback, Options options, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_playback(&playback)
    , m_clock(clock)
    , m_options(std::move(options))
    , m_jumpButton(new JumpToCurrentButton(this))
{
    setAccessibleName(QStringLiteral("Reading area"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_jumpButton->setStyle(m_options.jumpButton);
    connect(m_jumpButton, &QAbstractButton::clicked, this, [this] {
        // The reader scrolls to the spoken word when it sees the counter change.
        ++m_jumpRequest;
        // Called directly, not queued, so the shown reader gets the new count within the click.
        sync();
    });

    // The model publishes one change as several signals (the document before its pages and
    // playhead, say); the readers see the result once, not each step of it.
    for (auto signal : { &PlaybackModel::documentChanged, &PlaybackModel::pdfChanged, &PlaybackModel::pagesChanged,
             &PlaybackModel::stateChanged, &PlaybackModel::spokenRangeChanged, &PlaybackModel::playheadChanged })
        connect(&playback, signal, this, &PlaybackReader::scheduleSync);
    // Signals tell only of later changes; what the model already holds is applied here.
    sync();
}

PlaybackReader::~PlaybackReader()
{
    // The readers' widgets are children of this one; their controllers delete them first.
    m_textReader.reset();
    m_pagesReader.reset();
    m_pdfReader.reset();
}

// A new emptyContent takes effect when the empty choice next begins, since sync() rebuilds the
// content only when the choice changes.
void PlaybackReader::setOptions(Options options)
{
    m_options = std::move(options);
    m_jumpButton->setStyle(m_options.jumpButton);
    sync();
}

void PlaybackReader::setFollowsPlayback(bool follows)
{
    // settingsChanged does not say which setting changed, so an equal value ends here without a
    // sync.
    if (follows == m_followsPlayback)
        return;
    m_followsPlayback = follows;
    sync();
}

// The scheme is kept as well as passed on, because replaceContent gives it to each reader it
// creates later.
void PlaybackReader::setColorScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    if (m_textReader)
        m_textReader->setColorScheme(scheme);
    if (m_pagesReader)
        m_pagesReader->setColorScheme(scheme);
    if (m_pdfReader)
        m_pdfReader->setColorScheme(scheme);
}

void PlaybackReader::scheduleSync()
{
    if (m_syncPending)
        return;
    m_syncPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct sync() in the meantime has cleared the flag and applied the same values, so
            // this queued call has nothing left to do.
            if (m_syncPending)
                sync();
        },
        Qt::QueuedConnection);
}

void PlaybackReader::sync()
{
    // Cleared before the work, so that a signal arriving during the update can queue another pass.
    m_syncPending = false;
    // Once the model is destroyed the QPointer is null, and the last content stays as it is.
    if (!m_playback)
        return;
    const PlaybackModel& playback = *m_playback;

    // Not the same as the choice: pages count here even before the document arrives. On the first
    // pass m_showsPages holds no value, so nothing counts as a switch.
    const bool showsPages = m_options.pages && (playback.pdf() || playback.pages());
    if (m_showsPages && *m_showsPages != showsPages) {
        // The next reader has not said yet whether the word is in view: no button until it does.
        m_isSpokenWordVisible = true;
    }
    m_showsPages = showsPages;

    const Choice choice = choose({ m_options.pages.has_value(), playback.pdf().has_value(),
        playback.pages().has_value(), playback.document() != nullptr, playback.state() });
    // m_choice starts without a value, so the first pass builds content whatever the choice is,
    // the empty one included.
    if (choice != m_choice)
        replaceContent(choice);
    updateReader();
    updateBottomFade();
    updateJumpButton(false);
}

void PlaybackReader::replaceContent(Choice choice)
{
    m_choice = choice;
    m_textReader.reset();
    m_pagesReader.reset();
    m_pdfReader.reset();
    // ReaderController deletes its own widget, which leaves this QPointer null and the delete
    // without effect. A spinner or empty content has no controller and is deleted here.
    delete m_content;
    if (choice != Choice::pdf)
        m_pdfSource.reset();

    // A new reader starts from scratch: it opens at the playhead, sees the word as visible and no
    // text below until it reports otherwise, so the stale reports of the last one must go.
    m_isSpokenWordVisible = true;
    m_hasTextBelow = false;

    auto* grid = static_cast<QGridLayout*>(layout());
    QWidget* content = nullptr;
    switch (choice) {
    case Choice::pdf:
        m_pdfReader = std::make_unique<PDFReaderController>(m_clock);
        m_pdfReader->setColorScheme(m_scheme);
        content = m_pdfReader->view();
        break;
    case Choice::pages:
        m_pagesReader = std::make_unique<DocumentPagesController>(m_clock);
        m_pagesReader->setColorScheme(m_scheme);
        content = m_pagesReader->scrollView();
        break;
    case Choice::text:
        m_textReader = std::make_unique<ReaderController>(m_clock);
        m_textReader->setColorScheme(m_scheme);
        content = m_textReader->widget();
        // The find bar pushes the text down when it opens: the button goes along.
        m_textReader->textView()->installEventFilter(this);
        break;
    case Choice::spinner:
        content = new Spinner(16);
        break;
    case Choice::empty:
        // The layout makes the returned widget a child of this one, and the next replaceContent
        // deletes it, so the function must build a new widget on each call.
        content = m_options.emptyContent ? m_options.emptyContent() : nullptr;
        break;
    }
    m_content = content;
    if (content) {
        // A widget that does not grow is centred in the whole area; one that grows fills it.
        grid->addWidget(content, 0, 0);
        content->show();
    }
    // The content was added after the button and would otherwise be stacked above it.
    m_jumpButton->raise();
}

// At most one of the three controllers exists, so the branches mirror the choice; for the spinner
// and the empty content none is taken.
void PlaybackReader::updateReader()
{
    const PlaybackModel& playback = *m_playback;
    const bool isPlaying = playback.state() == PlaybackModel::State::playing;
    // The controllers keep these callbacks and may call them from the event loop later, hence the
    // guarded pointer instead of a bare `this`.
    QPointer<PlaybackReader> self(this);
    auto onStartFromHere = [self](qint64 offset) {
        if (self)
            self->startFrom(offset);
    };
    auto onVisibility = [self](bool visible) {
        if (self)
            self->spokenWordVisibilityChanged(visible);
    };

    if (m_pdfReader && m_options.pages) {
        PDFReaderView view;
        view.source = pdfSource();
        view.initialOffset = playback.playhead();
        view.spokenRange = playback.spokenRange();
        view.isPlaying = isPlaying;
        view.followsPlayback = m_followsPlayback;
        view.highlightColor = m_options.pages->highlightColor;
        view.backgroundColor = m_options.pages->backgroundColor;
        view.jumpRequest = m_jumpRequest;
        view.bottomInset = m_options.bottomInset;
        view.onStartFromHere = onStartFromHere;
        view.onSpokenWordVisibilityChange = onVisibility;
        m_pdfReader->update(view);
    } else if (m_pagesReader && m_options.pages && playback.pages()) {
        DocumentPagesView view;
        view.source = *playback.pages();
        view.initialOffset = playback.playhead();
        view.spokenRange = playback.spokenRange();
        view.isPlaying = isPlaying;
        view.followsPlayback = m_followsPlayback;
        view.highlightColor = m_options.style.highlightColor;
        view.backgroundColor = m_options.pages->backgroundColor;
        view.jumpRequest = m_jumpRequest;
        view.onStartFromHere = onStartFromHere;
        view.onSpokenWordVisibilityChange = onVisibility;
        view.bottomInset = m_options.bottomInset;
        m_pagesReader->update(view);
    } else if (m_textReader) {
        ReaderView view;
        view.document = playback.document();
        // Sent with every update, but ReaderController reads it only when the document changes;
        // after that the position moves through spokenRange.
        view.initialOffset = playback.playhead();
        view.spokenRange = playback.spokenRange();
        view.isPlaying = isPlaying;
        view.followsPlayback = m_followsPlayback;
        view.style = m_options.style;
        view.jumpRequest = m_jumpRequest;
        view.isSearchable = m_options.isSearchable;
        view.findRequest = m_options.findRequest;
        view.onFindRequestHandled = m_options.onFindRequestHandled;
        view.onStartFromHere = onStartFromHere;
        view.onSpokenWordVisibilityChange = onVisibility;
        view.onTextBelowChange = [self](bool textBelow) {
            if (self)
                self->textBelowChanged(textBelow);
        };
        m_textReader->update(view);
    }
}

// The copy is kept until the model has no PDF, the id differs or another choice is shown. Its
// stable pointer also goes into each view value, so successive updates share one object.
std::shared_ptr<const ReadingContent::PDFSource> PlaybackReader::pdfSource()
{
    const auto& pdf = m_playback->pdf();
    if (!pdf) {
        m_pdfSource.reset();
        return nullptr;
    }
    // One shared copy per source id, so that an update copies no map.
    if (!m_pdfSource || m_pdfSource->id != pdf->id)
        m_pdfSource = std::make_shared<const ReadingContent::PDFSource>(*pdf);
    return m_pdfSource;
}

void PlaybackReader::updateJumpButton(bool animated)
{
    const bool readerShown = m_choice == Choice::pdf || m_choice == Choice::pages || m_choice == Choice::text;
    // Without a spoken range there is nothing to jump to, whatever the reader last reported. Only
    // reader reports animate the change; sync() switches the button at once.
    const bool shown = readerShown && !m_isSpokenWordVisible && m_playback && m_playback->spokenRange().has_value();
    placeJumpButton();
    m_jumpButton->setShown(shown, animated);
    m_jumpButton->raise();
}

void PlaybackReader::updateBottomFade()
{
    if (!m_textReader || !m_textReader->textView())
        return;
    const bool fades = m_options.fadesBottomEdge && m_hasTextBelow;
    // A height of 0 removes the fade, so this also undoes an earlier one when the option is turned
    // off or the end of the text comes into view.
    m_textReader->textView()->setBottomFade(fades ? bottomFadeHeight : 0);
}

void PlaybackReader::placeJumpButton()
{
    // Over the top edge of the text itself, so never over the find bar above it.
    int top = 0;
    if (m_textReader && m_textReader->textView())
        top = m_textReader->textView()->mapTo(this, QPoint(0, 0)).y();
    const QSize size = m_jumpButton->sizeHint();
    // The button is not in the layout, so it is centred by hand: in a width of 800, a button 140
    // wide starts at x = 330.
    m_jumpButton->setGeometry(
        (width() - size.width()) / 2, top + JumpToCurrentButton::topPadding, size.width(), size.height());
}

bool PlaybackReader::eventFilter(QObject* watched, QEvent* event)
{
    // Only the text view's position matters here; a change of this widget's own size comes through
    // resizeEvent. The event is passed on, not consumed.
    if (m_textReader && watched == m_textReader->textView() && event->type() == QEvent::Move)
        placeJumpButton();
    return QWidget::eventFilter(watched, event);
}

void PlaybackReader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeJumpButton();
}

void PlaybackReader::spokenWordVisibilityChanged(bool visible)
{
    m_isSpokenWordVisible = visible;
    updateJumpButton(true);
}

void PlaybackReader::textBelowChanged(bool textBelow)
{
    // Stored as well as applied, because sync() sets the fade again from this value on each pass.
    m_hasTextBelow = textBelow;
    updateBottomFade();
}

void PlaybackReader::startFrom(qint64 offset)
{
    if (m_playback)
        m_playback->startFrom(offset);
}

} // namespace lectoria
