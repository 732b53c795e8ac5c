#pragma once

#include "player/PlayerCardChrome.h"
#include "player/PlayerEnvironment.h"

#include <QPointer>

namespace lectoria {

class ChromeButton;
class LibraryItemArtwork;
class NowPlayingText;
class PlaybackSpeedButton;
class PlayerIconButton;
class PlayerTransport;
class Popover;
class VoicePicker;

// The player bar at the foot of the main window: 76 points high, as wide as it is given, with what
// is playing on the left, the transport in the centre and the voice, speed and mini-player buttons
// on the right; the progress track runs along its top edge. Every control is disabled while
// nothing is open. The voice button opens the voice picker above it.
class PlayerCard : public PlayerCardChrome {
    Q_OBJECT
public:
    PlayerCard(PlayerEnvironment environment, ColorScheme scheme, QWidget* parent = nullptr);

    static constexpr int kHeight = 76;

    NowPlayingText* nowPlayingText() const { return m_nowPlaying; }
    // Shown only while there is an item.
    LibraryItemArtwork* artwork() const { return m_artwork; }
    PlayerTransport* transport() const { return m_transport; }
    ChromeButton* voiceButton() const { return m_voiceButton; }
    PlaybackSpeedButton* speedButton() const { return m_speedButton; }
    PlayerIconButton* miniPlayerButton() const { return m_miniPlayerButton; }
    QWidget* nowPlayingColumn() const { return m_nowPlayingColumn; }
    QWidget* trailingControls() const { return m_trailingControls; }

    bool isVoicePickerPresented() const;
    // The open picker, if any.
    VoicePicker* voicePicker() const;
    void toggleVoicePicker();
    // Selects the voice (the selected one too) and closes the picker.
    void selectVoice(const DesktopVoice& voice);

private:
    void syncItem();
    void syncVoice();

    PlayerEnvironment m_environment;
    ColorScheme m_scheme;
    QWidget* m_nowPlayingColumn;
    LibraryItemArtwork* m_artwork = nullptr;
    NowPlayingText* m_nowPlaying;
    PlayerTransport* m_transport;
    QWidget* m_trailingControls;
    ChromeButton* m_voiceButton;
    PlaybackSpeedButton* m_speedButton;
    PlayerIconButton* m_miniPlayerButton;
    QPointer<Popover> m_voicePopover;
};

} // namespace lectoria
