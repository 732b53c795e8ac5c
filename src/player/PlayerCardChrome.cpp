/*
 * Keeps a thin progress track on one edge of a glass card. Model signals lead to syncProgress(),
 * which sets the fraction and its spoken percentage; resizing leads to placeTrack(), which sets
 * the geometry. The track belongs to no layout, so nothing else positions it.
 */
#include "player/PlayerCardChrome.h"

#include "playback/PlaybackModel.h"
#include "player/PlaybackProgress.h"
#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ProgressTrack.h"

namespace lectoria {

namespace {
constexpr int kTrackHeight = 3;
}

PlayerCardChrome::PlayerCardChrome(PlaybackModel& playback, ColorScheme scheme, ProgressEdge progressEdge,
    bool drawsTrack, qreal cornerRadius, QWidget* parent)
    : GlassCard(cornerRadius, scheme, parent)
    , m_playback(playback)
    , m_edge(progressEdge)
    , m_track(new ProgressTrack(
          0.0, kTrackHeight, Palette::accent(), drawsTrack ? std::optional(Palette::track()) : std::nullopt, this))
{
    m_track->setAccessibleName(QStringLiteral("Progress"));
    // The playhead moves at every spoken word: only the track follows it here.
    connect(&m_playback, &PlaybackModel::playheadChanged, this, &PlayerCardChrome::syncProgress);
    connect(&m_playback, &PlaybackModel::documentChanged, this, &PlayerCardChrome::syncProgress);
    connect(&m_playback, &PlaybackModel::itemChanged, this, &PlayerCardChrome::syncProgress);
    syncProgress();
}

void PlayerCardChrome::syncProgress()
{
    const double fraction = playbackFraction(m_playback);
    m_track->setFraction(fraction);
    m_track->setAccessibleValue(progressPercentText(fraction));
}

void PlayerCardChrome::resizeEvent(QResizeEvent* event)
{
    GlassCard::resizeEvent(event);
    placeTrack();
}

void PlayerCardChrome::placeTrack()
{
    const QRect card = cardRect();
    // QRect::bottom() is the last row inside, hence the + 1. A card with top 10 and height 76 has
    // bottom 85, so the track starts at 83 and covers rows 83 to 85.
    const int y = m_edge == ProgressEdge::top ? card.top() : card.bottom() + 1 - kTrackHeight;
    m_track->setGeometry(card.left(), y, card.width(), kTrackHeight);
    // The clip is in the track's own coordinates, so the card's outline is shifted by the track's
    // position.
    m_track->setClipShape(continuousRoundedRect(QRectF(card).translated(-card.left(), -y), cornerRadius()));
    // Content added after the track would otherwise be stacked above it.
    m_track->raise();
}

} // namespace lectoria
