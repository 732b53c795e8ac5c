#pragma once

#include "player/MiniPlayerEnvironment.h"
#include "ui/kit/ColorScheme.h"
#include "ui/readers/JumpToCurrentButton.h"
#include "ui/readers/ReaderStyle.h"

#include <QWidget>

#include <functional>

namespace lectoria {

class MiniPlayerErrorBadge;
class MiniPlayerReadButton;
class PlaybackReader;
class NowPlayingText;
class PlaybackSpeedButton;
class PlayerCardChrome;
class PlayerIconButton;
class PlayerTransport;

// The whole content of the mini-player panel: a 64-point player bar (what is playing, the error
// badge while there is a message, the transport, speed, Read and the way back to the main window,
// on the chrome with its progress along the bottom edge, dragged by its background) over a small
// transparent reader of the open reading, or an idle message while nothing is open. It draws no
// surface of its own beyond the two. Opens the sign-in window when a speech request asks the user to
// sign in. GUI thread only.
class MiniPlayerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 64;

    MiniPlayerView(
        MiniPlayerEnvironment environment, ColorScheme scheme = ColorScheme::dark, QWidget* parent = nullptr);
    ~MiniPlayerView() override;

    // What the panel's controller builds its content with: a view in `scheme` for each panel.
    static std::function<QWidget*(QWidget* panel)> contentFactory(
        MiniPlayerEnvironment environment, ColorScheme scheme = ColorScheme::dark);

    // The reader's look for the settings and the colour scheme.
    static ReaderStyle readerStyle(const DesktopAppSettings& settings, ColorScheme scheme);
    // The colours of the reader's "Jump to Current" button in the colour scheme.
    static JumpToCurrentButton::Style jumpButtonStyle(ColorScheme scheme);

    PlayerCardChrome* bar() const { return m_bar; }
    WindowDragArea* dragArea() const { return m_dragArea; }
    NowPlayingText* nowPlayingText() const { return m_nowPlaying; }
    // Present exactly while there is an error message.
    MiniPlayerErrorBadge* errorBadge() const;
    PlayerTransport* transport() const { return m_transport; }
    PlaybackSpeedButton* speedButton() const { return m_speedButton; }
    MiniPlayerReadButton* readButton() const { return m_readButton; }
    PlayerIconButton* mainWindowButton() const { return m_mainWindowButton; }
    // The reading area: every reading as text, never searchable, its bottom edge fading.
    PlaybackReader* reader() const { return m_reader; }

    // Reads the selection of the application the user was in last, unless a capture runs already.
    void readSelectedText();
    void showMainWindow();
    void dismissError();
    // The sign-in prompt counter went from `previous` to `current`.
    void handleSignInPrompt(int previous, int current);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncError();
    void syncSettings();
    void syncShortcutKeys();
    void signInPromptChanged();
    void placeContent();

    MiniPlayerEnvironment m_environment;
    ColorScheme m_scheme;
    PlayerCardChrome* m_bar;
    WindowDragArea* m_dragArea;
    NowPlayingText* m_nowPlaying;
    MiniPlayerErrorBadge* m_errorBadge;
    PlayerTransport* m_transport;
    PlaybackSpeedButton* m_speedButton;
    MiniPlayerReadButton* m_readButton;
    PlayerIconButton* m_mainWindowButton;
    PlaybackReader* m_reader;
    int m_signInPromptRequest = 0;
};

} // namespace lectoria
