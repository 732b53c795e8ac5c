#pragma once

#include "ui/kit/GlassCard.h"

namespace lectoria {

class PlaybackModel;
class ProgressTrack;

// The player surface: an interactive glass card with a 3-point progress track flush with its top
// or bottom edge, as wide as the card and cut by its rounded corners. The track shows how far the
// reading has got and reads as "Progress" with its value in percent. Content goes in a layout set
// on the chrome, as on any GlassCard.
class PlayerCardChrome : public GlassCard {
    Q_OBJECT
public:
    enum class ProgressEdge { top, bottom };

    PlayerCardChrome(PlaybackModel& playback, ColorScheme scheme, ProgressEdge progressEdge, bool drawsTrack,
        qreal cornerRadius, QWidget* parent = nullptr);

    ProgressTrack* progressTrack() const { return m_track; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncProgress();
    void placeTrack();

    PlaybackModel& m_playback;
    ProgressEdge m_edge;
    ProgressTrack* m_track;
};

} // namespace lectoria
