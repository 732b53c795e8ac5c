#pragma once

#include "player/PlayerChromeColors.h"

#include <QWidget>

namespace lectoria {

class ChromeButton;
class PlaybackModel;
class Spinner;

// The three transport buttons, back 10 seconds, play/pause and forward 10 seconds, with Space
// (without modifiers) as the play/pause key of the window: a focused text field keeps its spaces.
// The skips act only while playing or paused; the whole row is disabled while nothing is open.
class PlayerTransport : public QWidget {
    Q_OBJECT
public:
    PlayerTransport(PlaybackModel& playback, ColorScheme scheme, int spacing, QWidget* parent = nullptr);

    ChromeButton* backButton() const { return m_back; }
    ChromeButton* playPauseButton() const { return m_playPause; }
    ChromeButton* forwardButton() const { return m_forward; }
    bool isSpinnerShown() const;

    // Moves playback by `seconds` when it is playing or paused at the moment of the call.
    void skip(double seconds);

private:
    void sync();

    PlaybackModel& m_playback;
    PlayerChromeColors m_colors;
    ChromeButton* m_back;
    ChromeButton* m_playPause;
    ChromeButton* m_forward;
    Spinner* m_spinner;
};

} // namespace lectoria
