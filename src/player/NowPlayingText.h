#pragma once

#include "player/PlayerChromeColors.h"

#include <QWidget>

namespace lectoria {

class ElidedLabel;
class PlaybackModel;
class TimeLineLabel;

// What is playing: "Nothing playing", or the reading's title over its time line
// ("Selected text · 1:05 / 4:10"). Only the time line follows the playhead.
class NowPlayingText : public QWidget {
    Q_OBJECT
public:
    NowPlayingText(PlaybackModel& playback, ColorScheme scheme, QWidget* parent = nullptr);

    // The lines shown, top to bottom.
    QStringList shownTexts() const;
    ElidedLabel* titleLabel() const { return m_title; }
    ElidedLabel* emptyLabel() const { return m_empty; }
    TimeLineLabel* timeLineLabel() const { return m_timeLine; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitEmptyLines();
    void sync();
    void syncTimeLine();

    PlaybackModel& m_playback;
    ElidedLabel* m_empty;
    ElidedLabel* m_title;
    TimeLineLabel* m_timeLine;
};

} // namespace lectoria
