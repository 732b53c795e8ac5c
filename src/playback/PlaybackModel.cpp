/*
 * Turns a selected library item into speech that can be played, and mirrors the player's events in
 * observable state. select() starts a coroutine that loads the content, has the speech document
 * built on a pool thread and passes it to installPrepared(), which loads the player; voice and
 * content changes reach that same step through startRebuild(). One preparation task is held at a
 * time, and after waiting the coroutines check that model, task and item are still current before
 * touching anything. A play request made meanwhile is remembered in m_playWhenPrepared.
 */
#include "playback/PlaybackModel.h"

#include "base/FreedMemory.h"
#include "base/WorkerThreads.h"
#include "platform/audio/AudioQueuePlayer.h"

#include <QFuture>
#include <QPointer>
#include <QtConcurrent>
#include <qcorofuture.h>

#include <algorithm>

namespace lectoria {

namespace {

// Built on the global pool, from values only.
QCoro::Task<std::shared_ptr<const SpeechDocument>> buildDocument(QUuid itemID, QString text, QString voiceID)
{
    // The lambda owns its copies, so the worker thread never reaches into the model, which may
    // change or go away during the build.
    auto building = QtConcurrent::run([itemID, text = std::move(text), voiceID = std::move(voiceID)] {
        WorkerThreads::prepareCurrent();
        return SpeechDocument::build(itemID, text, voiceID);
    });
    auto document = co_await building;
    co_return document;
}

// Loading a long document's content and building its speech free much on the pool's threads, whose
// arenas would keep it from the system. Queued: by then the preparation's buffers are gone too.
void releaseFreedMemorySoon(QObject* context)
{
    QMetaObject::invokeMethod(
        context, [] { QThreadPool::globalInstance()->start(&releaseFreedMemory); }, Qt::QueuedConnection);
}

} // namespace

PlaybackModel::PlaybackModel(ChunkAudioLoader& loader, QString voiceID, ContentLoader loadContent, double rate,
    std::unique_ptr<AudioQueuePlayer> engine, QObject* parent)
    : QObject(parent)
    , m_player(loader, std::move(engine))
    , m_loadContent(std::move(loadContent))
    , m_voiceID(std::move(voiceID))
{
    m_player.setRate(static_cast<float>(rate));
    QPointer<PlaybackModel> self(this);
    m_player.onEvent = [self](const SpeechPlayer::Event& event) {
        if (self)
            self->handle(event);
    };
}

PlaybackModel::~PlaybackModel()
{
    // The callback goes first, so that nothing the player does while being torn down can reach a
    // half-destroyed model.
    m_player.onEvent = nullptr;
    cancelPreparation();
}

void PlaybackModel::handle(const SpeechPlayer::Event& event)
{
    using Kind = SpeechPlayer::Event::Kind;
    switch (event.kind) {
    case Kind::position:
        setPlayhead(event.playhead);
        setSpokenRange(event.spoken);
        break;
    case Kind::failed:
        // The state and the saved position are settled before onError runs, so the handler finds
        // the model ready for another attempt.
        setState(State::ready);
        setSpokenRange(std::nullopt);
        commitPosition();
        if (onError)
            onError(event.error);
        break;
    case Kind::loading:
        setState(State::loading);
        break;
    case Kind::playing:
        setState(State::playing);
        if (onPlaying)
            onPlaying();
        break;
    case Kind::paused:
        setState(State::paused);
        commitPosition();
        break;
    case Kind::finished:
        setState(State::ready);
        setSpokenRange(std::nullopt);
        commitPosition();
        break;
    }
}

void PlaybackModel::commitPosition()
{
    if (m_item && onCommitPosition)
        onCommitPosition(m_item->id, m_playhead);
}

// Empties the player only. The published item, document and playhead are left for the caller to
// settle.
void PlaybackModel::detachPlayer()
{
    m_player.reset();
    m_player.setDocument(nullptr);
    m_player.setPlayhead(0);
}

void PlaybackModel::cancelPreparation()
{
    if (m_prepareTask) {
        m_prepareTask->cancel();
        m_prepareTask.reset();
    }
}

// A play request still waiting for its document counts as playing, so a rebuild in the middle of
// preparation does not lose it.
bool PlaybackModel::isPlayingOrWaiting() const
{
    return m_state == State::playing || m_state == State::loading || m_playWhenPrepared;
}

void PlaybackModel::select(const LibraryItem& item)
{
    if (m_item && m_item->id == item.id)
        return;
    // Must precede setItem() and setPlayhead(): it reports m_item and m_playhead, which still
    // belong to the reading being left.
    commitPosition();
    detachPlayer();
    cancelPreparation();
    // A play request made for the previous reading must not start the new one.
    m_playWhenPrepared = false;

    setItem(item);
    setDocument(nullptr);
    setPDF(std::nullopt);
    setPages(std::nullopt);
    setSpokenRange(std::nullopt);
    // A stored offset is outside input: kept within the stored text.
    setPlayhead(std::clamp<qint64>(item.resumeOffset, 0, std::max<qint64>(item.measurements.length, 0)));
    setState(State::preparing);
    m_prepareTask = spawn(this, [this, item](CancellationToken token) { return prepare(item, std::move(token)); });
}

QCoro::Task<void> PlaybackModel::prepare(LibraryItem item, CancellationToken token)
{
    QPointer<PlaybackModel> self(this);
    // The model is tested first, since the other checks are pointless once it is gone. The id
    // comes from the coroutine's own copy of the item, which outlives the caller's.
    auto stale = [&] { return !self || token.isCancelled() || !self->isCurrent(item.id); };

    ReadingContent content;
    std::exception_ptr failure;
    auto loading = m_loadContent(item);
    try {
        content = co_await loading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A failure of a reading that has since been left is dropped silently. Otherwise the model
        // is emptied before onError hears of it.
        if (!stale()) {
            clear();
            if (onError)
                onError(failure);
        }
        co_return;
    }
    if (stale())
        co_return;

    // A PDF's pages show, and its file opens, while the speech document is built.
    if (content.pdf)
        setPDF(content.pdf);
    // The voice is read at this moment; installPrepared() compares it again when the build is
    // done.
    auto building = buildDocument(item.id, content.text, m_voiceID);
    auto document = co_await building;
    if (stale())
        co_return;
    installPrepared(std::move(document), std::move(content.pdf), std::move(content.pages));
    releaseFreedMemorySoon(this);
}

void PlaybackModel::installPrepared(std::shared_ptr<const SpeechDocument> document,
    std::optional<ReadingContent::PDFSource> pdf, std::optional<ReadingContent::PagesSource> pages)
{
    // setVoice() starts no rebuild while there is no document, so a change made during the build
    // is caught here. The text is reused, and the content is not loaded again.
    if (document->voiceID != m_voiceID) {
        // The voice changed while the document was being built.
        if (m_item)
            startRebuild(*m_item, document->text, std::move(pdf), std::move(pages));
        return;
    }
    setDocument(document);
    setPDF(std::move(pdf));
    setPages(std::move(pages));
    m_player.reset();
    m_player.setDocument(document);
    // The loaded text may be shorter than the stored measurements said: a playhead of 900 in a
    // document of 800 becomes 800. Player and model are given the same value.
    const qint64 playhead = std::clamp<qint64>(m_playhead, 0, document->length);
    m_player.setPlayhead(playhead);
    setPlayhead(playhead);
    // Set before play(), so that ready cannot overwrite a state the player reports in response.
    setState(State::ready);
    if (m_playWhenPrepared) {
        // The request is used up here, or it would start the next document installed as well.
        m_playWhenPrepared = false;
        m_player.play();
    } else {
        // Play then sounds at once when the audio is cached.
        m_player.cue();
    }
}

void PlaybackModel::startRebuild(const LibraryItem& item, const QString& text,
    std::optional<ReadingContent::PDFSource> pdf, std::optional<ReadingContent::PagesSource> pages)
{
    // The earlier task is cancelled before its handle is replaced, so its result is discarded when
    // it arrives.
    cancelPreparation();
    m_prepareTask = spawn(this, [this, item, text, voiceID = m_voiceID, pdf, pages](CancellationToken token) {
        return rebuildDocument(item, text, voiceID, pdf, pages, std::move(token));
    });
}

QCoro::Task<void> PlaybackModel::rebuildDocument(LibraryItem item, QString text, QString voiceID,
    std::optional<ReadingContent::PDFSource> pdf, std::optional<ReadingContent::PagesSource> pages,
    CancellationToken token)
{
    QPointer<PlaybackModel> self(this);
    auto building = buildDocument(item.id, std::move(text), std::move(voiceID));
    auto document = co_await building;
    // The same conditions as in prepare(): the model may be gone, the task superseded or another
    // item selected by the time the build ends.
    if (!self || token.isCancelled() || !self->isCurrent(item.id))
        co_return;
    installPrepared(std::move(document), std::move(pdf), std::move(pages));
    releaseFreedMemorySoon(this);
}

void PlaybackModel::clear()
{
    // Needs the item and playhead that the lines below wipe out.
    commitPosition();
    cancelPreparation();
    detachPlayer();
    setItem(std::nullopt);
    setDocument(nullptr);
    setPDF(std::nullopt);
    setPages(std::nullopt);
    setSpokenRange(std::nullopt);
    setPlayhead(0);
    setState(State::empty);
}

// Goes from the old text to a place on the page, then from that place to the new text. With a
// segment at content 100 and page location 40, playhead 112 lies 12 in and maps to page location
// 52; playhead 95, in the gap before it, maps to 40. A position past the last segment, or one the
// new map cannot place, becomes the end of the new text.
qint64 PlaybackModel::mapPDFPlayhead(const PDFTextMap& oldMap, const PDFTextMap& newMap, qint64 newLength) const
{
    const qsizetype index = oldMap.segmentIndex(m_playhead);
    if (index >= static_cast<qsizetype>(oldMap.segments().size()))
        return newLength;
    const PDFTextMap::Segment& segment = oldMap.segments()[static_cast<size_t>(index)];
    // A playhead in the gap before the segment stands for its first character.
    const qint64 delta = m_playhead - segment.contentLocation;
    const qint64 pageLocation = segment.pageLocation + std::max<qint64>(delta, 0);
    return newMap.contentLocation(segment.page, pageLocation).value_or(newLength);
}

void PlaybackModel::contentChanged(const LibraryItem& item, const ReadingContent& content)
{
    if (!isCurrent(item.id))
        return;
    const qint64 newLength = content.text.size();
    // Without a PDF map on both sides there is nothing to carry the playhead through, and the
    // item's stored offset is used.
    qint64 playhead = item.resumeOffset;
    if (m_pdf && content.pdf)
        playhead = mapPDFPlayhead(m_pdf->map, content.pdf->map, newLength);
    playhead = std::clamp<qint64>(playhead, 0, newLength);
    // Read before setState() below, which would erase the answer.
    const bool wasPlaying = isPlayingOrWaiting();

    detachPlayer();
    setItem(item);
    setDocument(nullptr);
    setSpokenRange(std::nullopt);
    setPlayhead(playhead);
    setState(State::preparing);
    m_playWhenPrepared = wasPlaying;
    // Committed after the playhead is moved, unlike in select(): the stored offset has to refer to
    // the new text.
    commitPosition();
    // The old sources stay published until the new document is installed.
    startRebuild(item, content.text, content.pdf, content.pages);
}

void PlaybackModel::setVoice(const QString& voiceID)
{
    if (voiceID == m_voiceID)
        return;
    m_voiceID = voiceID;
    // Without a document there is nothing to rebuild; a preparation under way picks up the new
    // voice by itself.
    if (!m_item || !m_document)
        return;
    const bool wasPlaying = isPlayingOrWaiting();
    commitPosition();
    detachPlayer();
    // Copied out first, because clearing the document may release the text with it.
    const QString text = m_document->text;
    setDocument(nullptr);
    setSpokenRange(std::nullopt);
    setState(State::preparing);
    m_playWhenPrepared = wasPlaying;
    startRebuild(*m_item, text, m_pdf, m_pages);
}

void PlaybackModel::pause()
{
    switch (m_state) {
    case State::preparing:
        // Nothing sounds yet, so pausing just withdraws the waiting play request; preparation goes
        // on.
        m_playWhenPrepared = false;
        break;
    case State::playing:
    case State::loading:
        m_player.pause();
        break;
    default:
        break;
    }
}

void PlaybackModel::togglePlayPause()
{
    // Loading counts as playing: a second press while audio is being fetched pauses instead of
    // asking to play again.
    if (m_state == State::playing || m_state == State::loading || (m_state == State::preparing && m_playWhenPrepared)) {
        pause();
        return;
    }
    switch (m_state) {
    case State::ready:
    case State::paused:
        m_player.play();
        break;
    case State::preparing:
        // There is no document to play yet; installPrepared() acts on the flag.
        m_playWhenPrepared = true;
        break;
    default:
        break;
    }
}

void PlaybackModel::startFrom(qint64 offset)
{
    // During preparation the request is dropped, not remembered as a toggle would be.
    if (!m_document)
        return;
    m_player.playFrom(offset);
}

qint64 PlaybackModel::documentLength() const
{
    if (m_document)
        return m_document->length;
    return m_item ? m_item->measurements.length : 0;
}

double PlaybackModel::estimatedDuration() const
{
    if (m_document)
        return m_document->estimatedDuration;
    return m_item ? m_item->measurements.estimatedDuration : 0;
}

void PlaybackModel::setItem(std::optional<LibraryItem> item)
{
    if (item == m_item)
        return;
    m_item = std::move(item);
    Q_EMIT itemChanged();
}

void PlaybackModel::setDocument(std::shared_ptr<const SpeechDocument> document)
{
    // Announced even when the value is unchanged, as for the PDF and pages; the other setters stay
    // silent then.
    m_document = std::move(document);
    Q_EMIT documentChanged();
}

void PlaybackModel::setPDF(std::optional<ReadingContent::PDFSource> pdf)
{
    m_pdf = std::move(pdf);
    Q_EMIT pdfChanged();
}

void PlaybackModel::setPages(std::optional<ReadingContent::PagesSource> pages)
{
    m_pages = std::move(pages);
    Q_EMIT pagesChanged();
}

void PlaybackModel::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void PlaybackModel::setSpokenRange(std::optional<OffsetRange> range)
{
    if (range == m_spokenRange)
        return;
    m_spokenRange = range;
    Q_EMIT spokenRangeChanged();
}

void PlaybackModel::setPlayhead(qint64 playhead)
{
    if (playhead == m_playhead)
        return;
    // Stored before the signal, so that listeners reading playhead() get the new value.
    m_playhead = playhead;
    Q_EMIT playheadChanged();
}

} // namespace lectoria
