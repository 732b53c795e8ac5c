/*
 * Keeps a three-page stack in step with the playback model: placeholder content, a spinner, or the
 * text shown by the reader controller's widget. Document, state and settings changes go through
 * sync, which picks the page and, with a document open, continues into syncSpokenWord. That method
 * builds a fresh ReaderView from the model, the settings and the stored style and hands it to the
 * controller. Spoken-word changes enter there directly and leave the page alone.
 */
#include "player/MiniPlayerReader.h"

#include "playback/PlaybackModel.h"
#include "ui/kit/Spinner.h"
#include "ui/readers/ReaderController.h"
#include "ui/readers/ReaderView.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace lectoria {

MiniPlayerReader::MiniPlayerReader(PlayerEnvironment environment, ReaderStyle style, ColorScheme scheme,
    std::function<QWidget*(QWidget* parent)> emptyContent, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_style(std::move(style))
    , m_controller(std::make_unique<ReaderController>())
    , m_spinner(new Spinner(16))
{
    m_controller->setColorScheme(scheme);
    auto* layout = new QStackedLayout(this);
    layout->setStackingMode(QStackedLayout::StackOne);
    m_emptyContent = emptyContent ? emptyContent(this) : new QWidget(this);
    // Pages are added in the order of the Shown enumerators, because show() uses the enumerator's
    // value as the page index: emptyContent is 0, spinner 1, text 2. Changing one order without
    // the other would bring up the wrong page.
    layout->addWidget(m_emptyContent);
    auto* spinnerHost = new QWidget(this);
    auto* spinnerLayout = new QVBoxLayout(spinnerHost);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    layout->addWidget(spinnerHost);
    layout->addWidget(m_controller->widget());
    // A small floating reader: scrolled by the wheel and by following, without a bar of its own.
    m_controller->textView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    PlaybackModel* playback = m_environment.playback;
    connect(playback, &PlaybackModel::documentChanged, this, &MiniPlayerReader::sync);
    connect(playback, &PlaybackModel::stateChanged, this, &MiniPlayerReader::sync);
    // The spoken word changes at every word: only the highlight follows it.
    connect(playback, &PlaybackModel::spokenRangeChanged, this, &MiniPlayerReader::syncSpokenWord);
    m_environment.observeSettings(this, [this] { sync(); });
    // Picks up a document or state the model already had before the connections above were made.
    sync();
}

MiniPlayerReader::~MiniPlayerReader()
{
    // The reader's widget is a child of this one and goes with it; the controller must not outlive
    // its callbacks into the playback model.
    m_controller.reset();
}

void MiniPlayerReader::setStyle(const ReaderStyle& style)
{
    if (style == m_style)
        return;
    m_style = style;
    sync();
}

void MiniPlayerReader::show(Shown shown)
{
    m_shown = shown;
    auto* layout = static_cast<QStackedLayout*>(this->layout());
    layout->setCurrentIndex(static_cast<int>(shown));
}

void MiniPlayerReader::sync()
{
    PlaybackModel& playback = *m_environment.playback;
    if (!playback.document()) {
        show(playback.state() == PlaybackModel::State::preparing ? Shown::spinner : Shown::emptyContent);
        // The text page is hidden now, but its controller still gets a view without a document,
        // carrying the current style.
        ReaderView empty;
        empty.style = m_style;
        m_controller->update(empty);
        return;
    }
    show(Shown::text);
    syncSpokenWord();
}

void MiniPlayerReader::syncSpokenWord()
{
    PlaybackModel& playback = *m_environment.playback;
    // The spoken range can change with no document open; sync() has then already chosen another
    // page.
    if (!playback.document())
        return;
    ReaderView view;
    view.document = playback.document();
    view.initialOffset = playback.playhead();
    view.spokenRange = playback.spokenRange();
    view.isPlaying = playback.state() == PlaybackModel::State::playing;
    view.followsPlayback = m_environment.settings().followPlayback;
    view.style = m_style;
    view.isSearchable = false;
    // The callback holds a QPointer, so a call after the model is destroyed does nothing.
    QPointer<PlaybackModel> model(&playback);
    view.onStartFromHere = [model](qint64 offset) {
        if (model)
            model->startFrom(offset);
    };
    m_controller->update(view);
}

} // namespace lectoria
