/*
 * Lays out the player bar and keeps it in step with the playback model and the settings.
 * syncItem() follows the open item: it enables or disables the three columns and creates, updates
 * or removes the artwork. syncVoice() follows the settings and redraws the voice button, so
 * selectVoice() only sends the choice and closes the picker. The voice popover is rebuilt at each
 * opening and deleted once closed, which the guarded m_voicePopover tracks.
 */
#include "player/PlayerCard.h"

#include "playback/PlaybackModel.h"
#include "player/ChromeButton.h"
#include "player/NowPlayingText.h"
#include "player/PlaybackSpeedButton.h"
#include "player/PlayerIconButton.h"
#include "player/PlayerTransport.h"
#include "player/VoicePicker.h"
#include "ui/artwork/LibraryItemArtwork.h"
#include "ui/kit/Popover.h"

#include <QHBoxLayout>

namespace lectoria {

namespace {
constexpr qreal kCornerRadius = 20;
constexpr int kVoiceAvatar = 44;
} // namespace

// The base class is initialised first, so it reads environment.playback before the environment is
// moved; the later initialisers must use m_environment. They run in the header's declaration
// order, which creates each column before the widgets that take it as parent. The playback pointer
// is dereferenced here and must not be null.
PlayerCard::PlayerCard(PlayerEnvironment environment, ColorScheme scheme, QWidget* parent)
    : PlayerCardChrome(*environment.playback, scheme, ProgressEdge::top, true, kCornerRadius, parent)
    , m_environment(std::move(environment))
    , m_scheme(scheme)
    , m_nowPlayingColumn(new QWidget(this))
    , m_nowPlaying(new NowPlayingText(*m_environment.playback, scheme, m_nowPlayingColumn))
    , m_transport(new PlayerTransport(*m_environment.playback, scheme, 18, this))
    , m_trailingControls(new QWidget(this))
    , m_voiceButton(new ChromeButton(QSize(kVoiceAvatar, kVoiceAvatar), m_trailingControls))
    , m_speedButton(new PlaybackSpeedButton(m_environment, scheme, m_trailingControls))
    , m_miniPlayerButton(new PlayerIconButton(
          AppIcon::miniPlayer, QStringLiteral("Switch to the mini player"),
          [this] {
              // Looked up at click time; without an action the click does nothing.
              if (m_environment.showMiniPlayer)
                  m_environment.showMiniPlayer();
          },
          scheme, m_trailingControls))
{
    const PlayerChromeColors colors = playerChromeColors(scheme);
    // The artwork's kind icon is drawn in the foreground colour.
    QPalette chrome = palette();
    chrome.setColor(QPalette::WindowText, colors.primary);
    m_nowPlayingColumn->setPalette(chrome);

    auto* nowPlaying = new QHBoxLayout(m_nowPlayingColumn);
    nowPlaying->setContentsMargins(0, 0, 0, 0);
    nowPlaying->setSpacing(12);
    nowPlaying->addWidget(m_nowPlaying, 1, Qt::AlignVCenter);

    auto* trailing = new QHBoxLayout(m_trailingControls);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(6);
    trailing->addStretch(1);
    trailing->addWidget(m_voiceButton, 0, Qt::AlignVCenter);
    trailing->addWidget(m_speedButton, 0, Qt::AlignVCenter);
    trailing->addWidget(m_miniPlayerButton, 0, Qt::AlignVCenter);

    // Both side columns stretch alike, so the transport stays in the middle of the card.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 9, 0);
    layout->setSpacing(20);
    layout->addWidget(m_nowPlayingColumn, 1);
    layout->addWidget(m_transport, 0, Qt::AlignVCenter);
    layout->addWidget(m_trailingControls, 1);
    const QMargins shadow = shadowMargins();
    // kHeight is the height of the card alone, so the shadow's margins above and below are added
    // to keep them from eating into it.
    setFixedHeight(kHeight + shadow.top() + shadow.bottom());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_voiceButton->setHitShape(PlainButton::HitShape::circle);
    connect(m_voiceButton, &QAbstractButton::clicked, this, &PlayerCard::toggleVoicePicker);

    connect(m_environment.playback, &PlaybackModel::itemChanged, this, &PlayerCard::syncItem);
    m_environment.observeSettings(this, [this] { syncVoice(); });
    // The connections above report later changes only, so both run once here to set the first
    // state.
    syncItem();
    syncVoice();
}

void PlayerCard::syncItem()
{
    const std::optional<LibraryItem>& item = m_environment.playback->item();
    const bool hasItem = item.has_value();
    // PlayerTransport disables itself by the same test, so the two agree whichever handler runs
    // first.
    for (QWidget* column : { m_nowPlayingColumn, static_cast<QWidget*>(m_transport), m_trailingControls })
        column->setEnabled(hasItem);
    if (!hasItem) {
        // Deleting the widget also takes it out of the column's layout. The plain pointer has to
        // be cleared by hand, since artwork() hands it out and the next item is tested against it.
        delete m_artwork;
        m_artwork = nullptr;
        if (m_voicePopover)
            m_voicePopover->close();
        return;
    }
    // From one item to the next the same widget is kept and only its content changes.
    if (m_artwork) {
        m_artwork->setItem(*item);
        return;
    }
    m_artwork = new LibraryItemArtwork(
        m_environment.artwork, *item, LibraryItemArtwork::Metrics::playerCard(), m_nowPlayingColumn);
    // Index 0 puts the artwork to the left of the text, which the constructor has already added.
    static_cast<QHBoxLayout*>(m_nowPlayingColumn->layout())->insertWidget(0, m_artwork, 0, Qt::AlignVCenter);
}

void PlayerCard::syncVoice()
{
    const DesktopVoice& voice = DesktopVoice::voiceForID(m_environment.settings().selectedVoiceID);
    m_voiceButton->setVoice(voice);
    m_voiceButton->setHelp(QStringLiteral("Voice: %1").arg(voice.name));
}

bool PlayerCard::isVoicePickerPresented() const
{
    return m_voicePopover && m_voicePopover->isVisible();
}

VoicePicker* PlayerCard::voicePicker() const
{
    // The cast relies on toggleVoicePicker() being the only code that sets m_voicePopover, with a
    // VoicePicker as its content.
    return isVoicePickerPresented() ? static_cast<VoicePicker*>(m_voicePopover->content()) : nullptr;
}

void PlayerCard::toggleVoicePicker()
{
    // A closed popover may still await deletion, so the test is for visibility and not just for a
    // pointer.
    if (isVoicePickerPresented()) {
        m_voicePopover->close();
        return;
    }
    // Built anew at each opening, from the settings as they are now.
    auto* popover = new Popover(m_voiceButton);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setScheme(m_scheme);
    popover->setContent(new VoicePicker(
        m_environment.settings().selectedVoiceID, [this](const DesktopVoice& voice) { selectVoice(voice); }));
    m_voicePopover = popover;
    popover->showFor(m_voiceButton, Popover::Side::top);
}

void PlayerCard::selectVoice(const DesktopVoice& voice)
{
    m_environment.selectVoice(voice);
    if (m_voicePopover)
        m_voicePopover->close();
}

} // namespace lectoria
