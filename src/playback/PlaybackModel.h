#pragma once

#include "base/async/Spawn.h"
#include "library/LibraryItem.h"
#include "library/ReadingContent.h"
#include "speech/OffsetRange.h"
#include "speech/SpeechDocument.h"
#include "speech/SpeechPlayer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace lectoria {

class AudioQueuePlayer;
class ChunkAudioLoader;

// The one object through which the application drives speech and learns where reading stands: it
// holds the current reading, has its speech document built off the GUI thread, hands it to the
// player, and publishes the player's events as seven observable properties.
class PlaybackModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<lectoria::LibraryItem> item READ item NOTIFY itemChanged)
    Q_PROPERTY(std::shared_ptr<const lectoria::SpeechDocument> document READ document NOTIFY documentChanged)
    Q_PROPERTY(std::optional<lectoria::ReadingContent::PDFSource> pdf READ pdf NOTIFY pdfChanged)
    Q_PROPERTY(std::optional<lectoria::ReadingContent::PagesSource> pages READ pages NOTIFY pagesChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(std::optional<lectoria::OffsetRange> spokenRange READ spokenRange NOTIFY spokenRangeChanged)
    Q_PROPERTY(qint64 playhead READ playhead NOTIFY playheadChanged)

public:
    // No finished or failed state: the end of the document and a failure both lead to `ready`.
    enum class State { empty, preparing, ready, loading, playing, paused };
    Q_ENUM(State)

    using ContentLoader = std::function<QCoro::Task<ReadingContent>(LibraryItem)>;

    // `engine` is the queue player the speech player plays through.
    PlaybackModel(ChunkAudioLoader& loader, QString voiceID, ContentLoader loadContent, double rate,
        std::unique_ptr<AudioQueuePlayer> engine, QObject* parent = nullptr);
    ~PlaybackModel() override;

    // The reading position worth keeping: the item's id and a UTF-16 offset.
    std::function<void(const QUuid&, qint64)> onCommitPosition;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onPlaying;

    const std::optional<LibraryItem>& item() const { return m_item; }
    const std::shared_ptr<const SpeechDocument>& document() const { return m_document; }
    const std::optional<ReadingContent::PDFSource>& pdf() const { return m_pdf; }
    const std::optional<ReadingContent::PagesSource>& pages() const { return m_pages; }
    State state() const { return m_state; }
    const std::optional<OffsetRange>& spokenRange() const { return m_spokenRange; }
    qint64 playhead() const { return m_playhead; }

    SpeechPlayer& player() { return m_player; }
    const QString& voiceID() const { return m_voiceID; }

    void select(const LibraryItem& item);
    void commitPosition();
    void clear();
    // The current reading's content changed (its PDF running lines, say); the playhead is carried
    // over through the old and new PDF maps.
    void contentChanged(const LibraryItem& item, const ReadingContent& content);
    void setVoice(const QString& voiceID);
    void pause();
    void togglePlayPause();
    void startFrom(qint64 offset);

    // The document's length, else the item's stored length, else 0.
    qint64 documentLength() const;
    // The document's estimate in seconds, else the item's stored one, else 0.
    double estimatedDuration() const;

Q_SIGNALS:
    void itemChanged();
    void documentChanged();
    void pdfChanged();
    void pagesChanged();
    void stateChanged();
    void spokenRangeChanged();
    void playheadChanged();

private:
    void handle(const SpeechPlayer::Event& event);
    QCoro::Task<void> prepare(LibraryItem item, CancellationToken token);
    QCoro::Task<void> rebuildDocument(LibraryItem item, QString text, QString voiceID,
        std::optional<ReadingContent::PDFSource> pdf, std::optional<ReadingContent::PagesSource> pages,
        CancellationToken token);
    void installPrepared(std::shared_ptr<const SpeechDocument> document, std::optional<ReadingContent::PDFSource> pdf,
        std::optional<ReadingContent::PagesSource> pages);
    void startRebuild(const LibraryItem& item, const QString& text, std::optional<ReadingContent::PDFSource> pdf,
        std::optional<ReadingContent::PagesSource> pages);
    void cancelPreparation();
    void detachPlayer();
    bool isCurrent(const QUuid& id) const { return m_item && m_item->id == id; }
    bool isPlayingOrWaiting() const;
    // The reading position on the new text of a PDF whose map changed.
    qint64 mapPDFPlayhead(const PDFTextMap& oldMap, const PDFTextMap& newMap, qint64 newLength) const;

    void setItem(std::optional<LibraryItem> item);
    void setDocument(std::shared_ptr<const SpeechDocument> document);
    void setPDF(std::optional<ReadingContent::PDFSource> pdf);
    void setPages(std::optional<ReadingContent::PagesSource> pages);
    void setState(State state);
    void setSpokenRange(std::optional<OffsetRange> range);
    void setPlayhead(qint64 playhead);

    std::optional<LibraryItem> m_item;
    std::shared_ptr<const SpeechDocument> m_document;
    std::optional<ReadingContent::PDFSource> m_pdf;
    std::optional<ReadingContent::PagesSource> m_pages;
    State m_state = State::empty;
    std::optional<OffsetRange> m_spokenRange;
    qint64 m_playhead = 0;
    SpeechPlayer m_player;
    ContentLoader m_loadContent;
    QString m_voiceID;
    std::optional<SpawnedTask<void>> m_prepareTask;
    bool m_playWhenPrepared = false;
};

} // namespace lectoria
