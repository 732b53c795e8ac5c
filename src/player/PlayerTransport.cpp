/*
 * Drives playback from three buttons and the Space key, and shows the model's state on them.
 * Clicks go straight to the model or its player; the glyph, spinner and enabled states change only
 * in sync(), which runs at construction and when the state or the item changes. The model is held
 * by reference and has to outlive this widget.
 */
#include "player/PlayerTransport.h"

#include "playback/PlaybackModel.h"
#include "player/ChromeButton.h"
#include "ui/kit/Spinner.h"

#include <QHBoxLayout>
#include <QShortcut>

namespace lectoria {

namespace {

using State = PlaybackModel::State;

constexpr int kSkipFrame = 34;
constexpr int kSkipGlyph = 24;
constexpr int kPlayFrame = 44;
// The filled glyphs drawn the size of a 17-point bold symbol.
constexpr int kPlayGlyph = 22;
constexpr int kSpinnerDiameter = 16;

bool canSkip(State state)
{
    // Shared by skip() and sync(), so what the buttons show and what a skip accepts follow one
    // rule.
    return state == State::playing || state == State::paused;
}

} // namespace

PlayerTransport::PlayerTransport(PlaybackModel& playback, ColorScheme scheme, int spacing, QWidget* parent)
    : QWidget(parent)
    , m_playback(playback)
    , m_colors(playerChromeColors(scheme))
    , m_back(new ChromeButton(QSize(kSkipFrame, kSkipFrame), this))
    , m_playPause(new ChromeButton(QSize(kPlayFrame, kPlayFrame), this))
    , m_forward(new ChromeButton(QSize(kSkipFrame, kSkipFrame), this))
    , m_spinner(new Spinner(kSpinnerDiameter, m_playPause))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(m_back, 0, Qt::AlignVCenter);
    layout->addWidget(m_playPause, 0, Qt::AlignVCenter);
    layout->addWidget(m_forward, 0, Qt::AlignVCenter);

    m_back->setGlyph(AppIcon::skipBack10, kSkipGlyph);
    m_back->setHelp(QStringLiteral("Back 10 seconds"));
    m_forward->setGlyph(AppIcon::skipForward10, kSkipGlyph);
    m_forward->setHelp(QStringLiteral("Forward 10 seconds"));
    for (ChromeButton* button : { m_back, m_playPause, m_forward })
        button->setColor(m_colors.primary);
    m_playPause->setCircleFill(m_colors.fill);
    // Grey like the platform's small spinner, so its spokes read over the glyph beneath.
    m_spinner->setColor(m_colors.secondary);
    // The spinner is a child of the play button and in no layout, so it is centred by hand: (44 -
    // 16) / 2 = 14 from the left and the top.
    m_spinner->move((kPlayFrame - kSpinnerDiameter) / 2, (kPlayFrame - kSpinnerDiameter) / 2);

    connect(m_back, &QAbstractButton::clicked, this, [this] { skip(-10.0); });
    connect(m_forward, &QAbstractButton::clicked, this, [this] { skip(10.0); });
    connect(m_playPause, &QAbstractButton::clicked, this, [this] { m_playback.togglePlayPause(); });

    // A window shortcut: text fields take Space for themselves through the shortcut override.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(space, &QShortcut::activated, this, [this] {
        // The key calls the model directly and not through the button, so it has to respect the
        // button's state itself. isEnabled() is also false when a parent is disabled, as the whole
        // row is without an item.
        if (m_playPause->isEnabled())
            m_playback.togglePlayPause();
    });

    connect(&m_playback, &PlaybackModel::stateChanged, this, &PlayerTransport::sync);
    connect(&m_playback, &PlaybackModel::itemChanged, this, &PlayerTransport::sync);
    sync();
}

bool PlayerTransport::isSpinnerShown() const
{
    // isHidden() reads the spinner's own flag. isVisible() would also be false while the window
    // around it is not shown.
    return !m_spinner->isHidden();
}

void PlayerTransport::skip(double seconds)
{
    // The state may have moved on since the button was drawn enabled.
    if (canSkip(m_playback.state()))
        m_playback.player().skip(seconds);
}

void PlayerTransport::sync()
{
    const State state = m_playback.state();
    // Disabling the row disables its children too, while each skip button keeps its own setting
    // from below for when the row is enabled again.
    setEnabled(m_playback.item().has_value());

    const bool playing = state == State::playing;
    m_playPause->setGlyph(playing ? AppIcon::pause : AppIcon::play, kPlayGlyph, QPointF(playing ? 0 : 1, 0));
    m_playPause->setHelp(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // While preparing or loading, the play glyph stays beneath the spinner and the button stays
    // enabled; only the skips are off.
    m_spinner->setVisible(state == State::preparing || state == State::loading);

    m_back->setEnabled(canSkip(state));
    m_forward->setEnabled(canSkip(state));
}

} // namespace lectoria
