#include "player/MiniPlayerView.h"

#include "app/DesktopReaderFontFamily.h"
#include "player/MiniPlayerColors.h"
#include "player/MiniPlayerErrorBadge.h"
#include "player/MiniPlayerIdleContent.h"
#include "player/MiniPlayerReadButton.h"
#include "player/NowPlayingText.h"
#include "player/PlaybackSpeedButton.h"
#include "player/PlayerCardChrome.h"
#include "player/PlayerIconButton.h"
#include "player/PlayerTransport.h"
#include "ui/kit/Palette.h"
#include "ui/kit/WindowOpener.h"
#include "ui/readers/PlaybackReader.h"
#include "ui/readers/ReaderTextView.h"

#include <QHBoxLayout>

namespace lectoria {

namespace {

constexpr int kPadding = 12;
constexpr int kSpacing = 8;
constexpr int kReaderPadding = 2;
constexpr qreal kBarCornerRadius = 20;

// The reading area of the mini player: text only, whatever the reading, and no find.
PlaybackReader::Options readerOptions(const PlayerEnvironment& player, ColorScheme scheme)
{
    PlaybackReader::Options options;
    options.style = MiniPlayerView::readerStyle(player.settings(), scheme);
    options.jumpButton = MiniPlayerView::jumpButtonStyle(scheme);
    options.fadesBottomEdge = true;
    options.isSearchable = false;
    options.onFindRequestHandled = [](QUuid) {};
    options.bottomInset = 0;
    options.emptyContent = [player, scheme] { return new MiniPlayerIdleContent(player, scheme); };
    return options;
}

} // namespace

MiniPlayerView::MiniPlayerView(MiniPlayerEnvironment environment, ColorScheme scheme, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_scheme(scheme)
    , m_bar(new PlayerCardChrome(*m_environment.player.playback, scheme, PlayerCardChrome::ProgressEdge::bottom, false,
          kBarCornerRadius, this))
    , m_dragArea(new WindowDragArea(m_bar))
    , m_nowPlaying(new NowPlayingText(*m_environment.player.playback, scheme, m_bar))
    , m_errorBadge(new MiniPlayerErrorBadge([this] { dismissError(); }, scheme, m_bar))
    , m_transport(new PlayerTransport(*m_environment.player.playback, scheme, 8, m_bar))
    , m_speedButton(new PlaybackSpeedButton(m_environment.player, scheme, m_bar))
    , m_readButton(new MiniPlayerReadButton([this] { readSelectedText(); }, scheme, m_bar))
    , m_mainWindowButton(new PlayerIconButton(
          AppIcon::mainWindow, QStringLiteral("Switch to the main window"), [this] { showMainWindow(); }, scheme,
          m_bar))
    , m_reader(nullptr)
{
    m_dragArea->setMoveWindow(m_environment.moveWindow);
    m_dragArea->lower();
    // Only text: a press on it belongs to the bar's background, which drags the panel.
    m_nowPlaying->setAttribute(Qt::WA_TransparentForMouseEvents);
    // It gives way first: the Read capsule and the other controls keep their widths.
    m_nowPlaying->setMinimumWidth(1);
    m_errorBadge->hide();

    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(6);
    trailing->addWidget(m_speedButton, 0, Qt::AlignVCenter);
    trailing->addWidget(m_readButton, 0, Qt::AlignVCenter);
    trailing->addWidget(m_mainWindowButton, 0, Qt::AlignVCenter);

    // Layouts, not container widgets: every point between the controls is the drag area's.
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(12, 0, 5, 0);
    row->setSpacing(14);
    // The bar's whole height: "Nothing playing" may take two lines.
    row->addWidget(m_nowPlaying, 1);
    row->addWidget(m_errorBadge, 0, Qt::AlignVCenter);
    row->addWidget(m_transport, 0, Qt::AlignVCenter);
    row->addLayout(trailing);

    const MiniPlayerEnvironment& env = m_environment;
    m_reader = new PlaybackReader(*env.player.playback, readerOptions(env.player, scheme), BootClock::shared(), this);
    m_reader->setColorScheme(scheme);
    m_reader->setFollowsPlayback(env.player.settings().followPlayback);
    // Each reading gets a reader of its own: each is fitted as it arrives.
    m_reader->installEventFilter(this);

    if (env.observeLastErrorMessage)
        env.observeLastErrorMessage(this, [this] { syncError(); });
    env.player.observeSettings(this, [this] { syncSettings(); });
    env.player.shortcutTrigger.follow(this, [this] { syncShortcutKeys(); });
    syncShortcutKeys();
    // Only later changes open the sign-in window, not the count found now.
    if (env.signInPromptRequest)
        m_signInPromptRequest = env.signInPromptRequest();
    if (env.observeSignInPromptRequest)
        env.observeSignInPromptRequest(this, [this] { signInPromptChanged(); });
    syncError();
    placeContent();
}

MiniPlayerView::~MiniPlayerView() = default;

std::function<QWidget*(QWidget* panel)> MiniPlayerView::contentFactory(
    MiniPlayerEnvironment environment, ColorScheme scheme)
{
    return [environment = std::move(environment), scheme](
               QWidget* panel) -> QWidget* { return new MiniPlayerView(environment, scheme, panel); };
}

ReaderStyle MiniPlayerView::readerStyle(const DesktopAppSettings& settings, ColorScheme scheme)
{
    const MiniPlayerColors colors = miniPlayerColors(scheme);
    ReaderStyle style;
    style.font = readerFont(settings.readerFontFamily, settings.readerFontSize);
    style.textColor = colors.strong;
    style.lineSpacing = 7;
    style.paragraphSpacing = 10;
    style.insets = QSizeF(10, 6);
    style.highlightColor = Palette::accent();
    style.highlightedTextColor = Palette::onAccentInk();
    style.lineBacking = ReaderStyle::LineBacking { colors.lineBacking, 8, 4, 8 };
    style.bottomOverscroll = 34;
    return style;
}

JumpToCurrentButton::Style MiniPlayerView::jumpButtonStyle(ColorScheme scheme)
{
    QColor fill = Palette::accent();
    fill.setAlphaF(0.62f);
    return { miniPlayerColors(scheme).strong, fill, QColor::fromRgbF(0, 0, 0, 0.62), QColor::fromRgbF(1, 1, 1, 0.24) };
}

MiniPlayerErrorBadge* MiniPlayerView::errorBadge() const
{
    return m_errorBadge->isHidden() ? nullptr : m_errorBadge;
}

void MiniPlayerView::readSelectedText()
{
    // One capture at a time, whoever started it: a press meanwhile does nothing, silently.
    std::optional<CaptureInProgressGuard> capture = CaptureInProgressGuard::begin();
    if (!capture)
        return;
    // The application in front at the press, before anything can change it.
    std::optional<RunningApplication> application
        = m_environment.lastExternalApplication ? m_environment.lastExternalApplication() : std::nullopt;
    if (m_environment.readSelection)
        m_environment.readSelection(std::move(application), std::move(*capture));
}

void MiniPlayerView::showMainWindow()
{
    WindowOpener* opener = m_environment.windowOpener;
    const std::function<void()> fallback = [opener] {
        if (opener)
            opener->openWindow(QStringLiteral("main"));
    };
    if (m_environment.showMainWindow)
        m_environment.showMainWindow(fallback);
    else
        fallback();
}

void MiniPlayerView::dismissError()
{
    if (m_environment.dismissError)
        m_environment.dismissError();
}

void MiniPlayerView::handleSignInPrompt(int, int current)
{
    if (current < 1 || !m_environment.windowOpener)
        return;
    m_environment.windowOpener->openWindow(QStringLiteral("sign-in"));
    m_environment.windowOpener->activateApplication();
}

void MiniPlayerView::signInPromptChanged()
{
    const int current = m_environment.signInPromptRequest();
    if (current == m_signInPromptRequest)
        return;
    const int previous = m_signInPromptRequest;
    m_signInPromptRequest = current;
    handleSignInPrompt(previous, current);
}

void MiniPlayerView::syncError()
{
    const std::optional<QString> message
        = m_environment.lastErrorMessage ? m_environment.lastErrorMessage() : std::nullopt;
    // Any message shows the badge, an empty one too; only the bubble needs text.
    m_errorBadge->setMessage(message.value_or(QString()));
    m_errorBadge->setVisible(message.has_value());
}

void MiniPlayerView::syncShortcutKeys()
{
    m_readButton->setShortcutKeys(m_environment.player.shortcutTrigger.keys());
}

void MiniPlayerView::syncSettings()
{
    const PlaybackReader::Options options = readerOptions(m_environment.player, m_scheme);
    // A new font or size restyles the reader; other settings leave it as it is.
    if (options.style != m_reader->options().style)
        m_reader->setOptions(options);
    m_reader->setFollowsPlayback(m_environment.player.settings().followPlayback);
}

bool MiniPlayerView::eventFilter(QObject* watched, QEvent* event)
{
    // A small floating reader scrolls by the wheel and by following, without a bar of its own.
    if (watched == m_reader && event->type() == QEvent::ChildPolished) {
        for (ReaderTextView* text : m_reader->findChildren<ReaderTextView*>())
            text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return QWidget::eventFilter(watched, event);
}

void MiniPlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

void MiniPlayerView::placeContent()
{
    const QRect card(kPadding, kPadding, std::max(0, width() - 2 * kPadding), barHeight);
    // The chrome's shadow reaches past the card into the panel's padding.
    m_bar->setGeometry(card.marginsAdded(GlassCard::shadowMargins()));
    m_dragArea->setGeometry(m_bar->cardRect());
    const int readerTop = card.bottom() + 1 + kSpacing;
    const QRect area(kPadding, readerTop, card.width(), std::max(0, height() - kPadding - readerTop));
    m_reader->setGeometry(
        area.marginsRemoved(QMargins(kReaderPadding, kReaderPadding, kReaderPadding, kReaderPadding)));
}

} // namespace lectoria
