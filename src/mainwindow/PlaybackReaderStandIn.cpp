/*
 * Shows one child widget at a time, chosen from the playback model: a text reader while there is a
 * document, a spinner while one is being prepared, the owner's empty content otherwise. Model and
 * settings signals go through scheduleSync, which queues one sync for a burst of them; the
 * constructor and setOptions call sync directly. sync swaps the widget through replaceContent only
 * when the choice differs, then hands the reader a fresh view.
 */
#include "mainwindow/PlaybackReaderStandIn.h"

#include "app/AppState.h"
#include "ui/kit/Spinner.h"
#include "ui/readers/ReaderController.h"
#include "ui/readers/ReaderView.h"

#include <QGridLayout>

namespace lectoria {

PlaybackReaderStandIn::PlaybackReaderStandIn(AppState& appState, Options options, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_options(std::move(options))
{
    setAccessibleName(QStringLiteral("Reading area"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PlaybackModel& playback = m_appState.playback();
    for (auto signal : { &PlaybackModel::itemChanged, &PlaybackModel::documentChanged, &PlaybackModel::stateChanged,
             &PlaybackModel::spokenRangeChanged, &PlaybackModel::playheadChanged })
        connect(&playback, signal, this, &PlaybackReaderStandIn::scheduleSync);
    connect(&m_appState, &AppState::settingsChanged, this, &PlaybackReaderStandIn::scheduleSync);
    sync();
}

PlaybackReaderStandIn::~PlaybackReaderStandIn()
{
    // The controller's widget is a child of this one and goes first.
    if (m_textReader)
        delete m_textReader->widget();
}

void PlaybackReaderStandIn::setOptions(Options options)
{
    m_options = std::move(options);
    sync();
}

void PlaybackReaderStandIn::scheduleSync()
{
    // The model publishes a change in several steps; the reader takes them in once.
    if (m_syncPending)
        return;
    m_syncPending = true;
    QMetaObject::invokeMethod(this, &PlaybackReaderStandIn::sync, Qt::QueuedConnection);
}

void PlaybackReaderStandIn::sync()
{
    // Cleared before the work, so that a signal raised during the update queues another pass
    // instead of being dropped.
    m_syncPending = false;
    const PlaybackModel& playback = m_appState.playback();
    Choice choice = Choice::empty;
    // A document wins over the state: with one present the text stays up even while the state is
    // preparing.
    if (playback.document())
        choice = Choice::text;
    else if (playback.state() == PlaybackModel::State::preparing)
        choice = Choice::spinner;
    // m_choice starts without a value, so the first sync builds content even when the choice is
    // empty.
    if (choice != m_choice)
        replaceContent(choice);
    if (m_choice == Choice::text)
        updateReader();
}

void PlaybackReaderStandIn::replaceContent(Choice choice)
{
    if (m_textReader) {
        delete m_textReader->widget();
        m_textReader.reset();
    }
    // Deleting the reader's widget above has already cleared this QPointer, so only a spinner or
    // empty content is freed here.
    delete m_content.data();
    m_choice = choice;
    auto* layout = static_cast<QGridLayout*>(this->layout());
    switch (choice) {
    case Choice::text:
        m_textReader = std::make_unique<ReaderController>();
        m_content = m_textReader->widget();
        break;
    case Choice::spinner: {
        auto* holder = new QWidget(this);
        auto* centred = new QGridLayout(holder);
        centred->addWidget(new Spinner(16, holder), 0, 0, Qt::AlignCenter);
        m_content = holder;
        break;
    }
    case Choice::pdf:
    case Choice::pages:
    case Choice::empty:
        m_content = m_options.emptyContent ? m_options.emptyContent() : new QWidget;
        break;
    }
    layout->addWidget(m_content, 0, 0);
    // A widget added to a parent that is already visible stays hidden until it is shown.
    m_content->show();
}

void PlaybackReaderStandIn::updateReader()
{
    PlaybackModel& playback = m_appState.playback();
    ReaderView view;
    view.document = playback.document();
    view.initialOffset = playback.playhead();
    view.spokenRange = playback.spokenRange();
    view.isPlaying = playback.state() == PlaybackModel::State::playing;
    view.followsPlayback = m_appState.settings().followPlayback;
    view.style = m_options.style;
    view.isSearchable = m_options.isSearchable;
    view.findRequest = m_options.findRequest;
    view.onFindRequestHandled = m_options.onFindRequestHandled;
    // The callback may be called after this widget is gone; the QPointer then reads null and
    // nothing starts.
    QPointer<PlaybackReaderStandIn> self(this);
    view.onStartFromHere = [self](qint64 offset) {
        if (self)
            self->m_appState.playback().startFrom(offset);
    };
    m_textReader->update(view);
}

} // namespace lectoria
