/*
 * Builds the main window's content and keeps it in step with the window manager, the account and
 * the playback model. The section buttons of the rail only change the window manager, whose
 * signals lead back to showSection and syncRail. placeOverlays positions by hand what floats over
 * the section and, through keepSectionClearOf, makes the screen leave room for it, so it has to
 * run after a change of the content's size, the screen or m_signInShown. The constructor creates
 * the toggles, player card, drag filter and drop highlight before its first showSection, which
 * needs them all. Dropped files pass through acceptFileDrop and openFiles to the app state.
 */
#include "mainwindow/MainWindowView.h"

#include "app/AppState.h"
#include "app/WindowManager.h"
#include "base/async/Coroutines.h"
#include "mainwindow/ErrorStrip.h"
#include "mainwindow/LibraryList.h"
#include "mainwindow/LibraryPanelToggles.h"
#include "mainwindow/LibraryScreen.h"
#include "mainwindow/RailButton.h"
#include "mainwindow/screens/AddScreen.h"
#include "mainwindow/screens/SettingsScreen.h"
#include "mainwindow/screens/SignInArtwork.h"
#include "player/PlayerCard.h"
#include "player/PlayerEnvironment.h"
#include "ui/artwork/ArtworkEnvironment.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Popover.h"
#include "ui/kit/UiFont.h"
#include "ui/kit/WindowOpener.h"

#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace lectoria {

namespace {

// The card's button, the sign-in prompt and the offer at launch all open the window under this one
// ID.
const QString kSignInWindowID = QStringLiteral("sign-in");
constexpr int kSignInMotionMilliseconds = 250;

// Over the whole window while files are dragged over it; takes no mouse events.
class DropHighlight final : public QWidget {
public:
    explicit DropHighlight(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setSpacing(10);
        layout->addStretch(1);
        auto* icon = new IconImage(AppIcon::dropFiles, 32, this);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = new QLabel(QStringLiteral("Drop to add to your library"), this);
        text->setFont(UiFont::system(15));
        layout->addWidget(text, 0, Qt::AlignHCenter);
        layout->addWidget(new MonoLabel(QStringLiteral("PDF \u00B7 Word \u00B7 EPUB \u00B7 TXT \u00B7 RTF \u00B7 HTML"),
                              Palette::secondaryInk(), this),
            0, Qt::AlignHCenter);
        layout->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // At 85 percent the white still lets the window's content show faintly through.
        QColor veil = Palette::white();
        veil.setAlphaF(0.85f);
        painter.fillRect(rect(), veil);
        // Dash lengths count in pen widths, so at width 1 the dashes are 5 long and the gaps 4.
        // Square caps would lengthen each dash by half a width at both ends, giving 6 and 3.
        QPen pen(Palette::ink(), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({ 5, 4 });
        pen.setMiterLimit(10);
        painter.setPen(pen);
        // The half pixel centres the one-pixel line on a pixel row: at 12.5 it covers 12 to 13
        // exactly, where a whole number would straddle two rows.
        painter.drawRect(QRectF(rect()).adjusted(12.5, 12.5, -12.5, -12.5));
    }
};

// Text fields would take dropped files as text: a drag that carries files passes them by, so that
// the window stays its target.
class FileDragRefusal final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // These three event types all derive from QDropEvent, which makes the cast valid. A drag
        // leave event does not and carries no data, so it must stay out of this list.
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (!MainWindowView::fileURLs(*drag->mimeData()).isEmpty()) {
                // Both steps are needed: ignoring leaves the event unaccepted, so that Qt offers
                // the drag to the parent widgets up to the window, and returning true keeps the
                // field from seeing it and accepting it after all. Drags without local files, such
                // as plain text, go on to the field.
                drag->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Searches the whole tree below the screen once, so it covers only the fields that exist at the
// time of the call; a field created later needs the filter installed separately. The filter object
// is shared by the screens and outlives each of them.
void refuseFileDrags(QWidget* screen, QObject* refusal)
{
    for (QWidget* field : screen->findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(field)) {
            field->installEventFilter(refusal);
        } else if (auto* area = qobject_cast<QAbstractScrollArea*>(field);
                   area && (qobject_cast<QTextEdit*>(area) || qobject_cast<QPlainTextEdit*>(area))) {
            // Events over the text of a scroll area go to its viewport, a widget of its own, so a
            // filter on the area alone would miss them.
            area->installEventFilter(refusal);
            area->viewport()->installEventFilter(refusal);
        }
    }
}

// The section screens scroll clear of the floating player card.
void reserveRoomBelow(QWidget* screen)
{
    // Each screen class has its own way to take the margin, so a new section screen needs a branch
    // here; without one it gets no room and its last content can end up under the player card.
    if (auto* library = qobject_cast<LibraryScreen*>(screen))
        library->list()->setBottomContentMargin(MainWindowView::bottomContentMargin);
    else if (auto* add = qobject_cast<AddScreen*>(screen))
        add->setBottomContentMargin(MainWindowView::bottomContentMargin);
    else if (auto* settings = qobject_cast<SettingsScreen*>(screen))
        settings->setBottomContentMargin(MainWindowView::bottomContentMargin);
}

} // namespace

MainWindowView::MainWindowView(const UiContext& context, MainWindowServices services, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_services(std::move(services))
{
    AppState& state = *m_context.appState;
    WindowManager& windows = *m_context.windowManager;
    setAcceptDrops(true);
    setPalette(Palette::qtPalette(ColorScheme::light));
    setAutoFillBackground(true);
    // Only the Window role is replaced, on top of the light scheme set just before; the automatic
    // background fill paints with that role.
    QPalette white = palette();
    white.setColor(QPalette::Window, Palette::white());
    setPalette(white);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeRail());
    row->addWidget(new Hairline(Qt::Vertical, this));

    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The section reaches the top edge; the panel toggles float in the band at its top, which the
    // screens keep clear of their content.
    m_sectionHost = new QWidget(m_content);
    auto* host = new QVBoxLayout(m_sectionHost);
    host->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_sectionHost, 1);
    m_toggles = new LibraryPanelToggles(*m_context.preferences, m_content);
    row->addWidget(m_content, 1);
    // The cards float over the section: placed again whenever its area changes.
    m_content->installEventFilter(this);

    AppIcons& icons = m_context.appIcons ? *m_context.appIcons : AppIcons::shared();
    m_playerCard = new PlayerCard(PlayerEnvironment::from(state, windows, icons), ColorScheme::light, m_content);
    m_playerCard->raise();

    // The animation only drives m_signInShown from 0 to 1 or back; placeOverlays turns the number
    // into position and opacity, and moves the section along with it.
    m_signInMotion = new QVariantAnimation(this);
    m_signInMotion->setDuration(kSignInMotionMilliseconds);
    m_signInMotion->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_signInMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_signInShown = value.toDouble();
        placeOverlays();
    });
    connect(m_signInMotion, &QVariantAnimation::finished, this, [this] {
        // The wish is asked again at the end because it decides what the finished move was: after
        // moving in, the card stays; after moving out, it is deleted. The QPointer then reads
        // null, and placing once more gives the section the card's room back.
        if (!isSignInCardWanted() && m_signInCard) {
            delete m_signInCard.data();
            placeOverlays();
        }
    });

    m_fileDragRefusal = new FileDragRefusal(this);
    m_dropHighlight = new DropHighlight(this);
    m_dropHighlight->hide();

    // A new section needs a new screen, while a change of the library tab, connected below, only
    // updates the rail from here.
    connect(&windows, &WindowManager::mainWindowSectionChanged, this, [this](MainWindowSection section) {
        showSection(section);
        syncRail();
    });
    connect(&windows, &WindowManager::libraryTabChanged, this, &MainWindowView::syncRail);
    connect(&state.playback(), &PlaybackModel::itemChanged, this, &MainWindowView::followOpenedItem);
    connect(&state, &AppState::signInPromptRequestChanged, this, &MainWindowView::handleSignInPrompt);
    AccountManager& account = state.account();
    // The launch offer waits for the session check, so the end of the check has to trigger it as
    // well as the card.
    connect(&account, &AccountManager::hasCheckedSessionChanged, this, [this] {
        syncSignInCard();
        offerSignInAtLaunch();
    });
    connect(&account, &AccountManager::isSignedInChanged, this, &MainWindowView::syncSignInCard);

    // The opened item is followed from its next change on, not for the one open now.
    if (const std::optional<LibraryItem>& item = state.playback().item())
        m_followedItemID = item->id;
    // The signals report only later changes, so the present state is applied once by hand. If the
    // session check is already over, the card and the launch offer are dealt with here.
    showSection(windows.mainWindowSection());
    syncRail();
    syncSignInCard();
    offerSignInAtLaunch();
}

MainWindowView::~MainWindowView()
{
    // Its destroyed signal runs syncRail, which reads members and rail buttons. Deleting the
    // popover here makes that happen while they still exist, rather than during the base class's
    // destruction.
    if (m_supportPopover)
        delete m_supportPopover.data();
}

QWidget* MainWindowView::makeRail()
{
    auto* rail = new QWidget(this);
    rail->setFixedWidth(railWidth);
    rail->setAutoFillBackground(true);
    QPalette paper = rail->palette();
    paper.setColor(QPalette::Window, Palette::paper());
    paper.setColor(QPalette::WindowText, Palette::ink());
    rail->setPalette(paper);
    auto* layout = new QVBoxLayout(rail);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(18);
    auto* logo = new LectoriaLogo(22, rail);
    logo->setAccessibleName(QStringLiteral("Lectoria"));
    auto* logoBox = new QVBoxLayout;
    logoBox->setContentsMargins(0, 0, 0, 4);
    logoBox->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addLayout(logoBox);

    WindowManager& windows = *m_context.windowManager;
    // Buttons appear in the order of these calls, and each joins m_railButtons, where railButton
    // finds it by its text.
    auto add = [&](AppIcon icon, const QString& text, bool filled) {
        auto* button = new RailButton(icon, text, filled, rail);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        m_railButtons.append(button);
        return button;
    };
    QPointer<WindowManager> manager(&windows);
    // The section and the library tab are separate state, so both are set: from Settings, the
    // first call brings the library back and the second picks the tab. The click does not select
    // the button; syncRail does.
    connect(add(AppIcon::documents, QStringLiteral("Documents"), false), &QAbstractButton::clicked, this, [manager] {
        manager->setMainWindowSection(MainWindowSection::library);
        manager->setLibraryTab(LibraryTab::documents);
    });
    connect(add(AppIcon::history, QStringLiteral("History"), false), &QAbstractButton::clicked, this, [manager] {
        manager->setMainWindowSection(MainWindowSection::library);
        manager->setLibraryTab(LibraryTab::history);
    });
    connect(add(AppIcon::add, QStringLiteral("Add to library"), true), &QAbstractButton::clicked, this,
        [manager] { manager->setMainWindowSection(MainWindowSection::add); });
    // The stretch takes the free height, which pushes the buttons added after it to the bottom.
    layout->addStretch(1);
    m_supportButton = add(AppIcon::support, QStringLiteral("Support"), false);
    connect(m_supportButton, &QAbstractButton::clicked, this, &MainWindowView::toggleSupport);
    connect(add(AppIcon::settings, QStringLiteral("Settings"), false), &QAbstractButton::clicked, this,
        [manager] { manager->setMainWindowSection(MainWindowSection::settings); });
    return rail;
}

// Compares the accessible name exactly and gives null when nothing matches. syncRail uses the
// result unchecked, so the texts there must stay equal to those in makeRail.
RailButton* MainWindowView::railButton(const QString& text) const
{
    for (RailButton* button : m_railButtons) {
        if (button->accessibleName() == text)
            return button;
    }
    return nullptr;
}

// Works out every selection from current state instead of from the last click, so it can be called
// at any time and in any number. Support does not depend on the section: its button can be
// selected together with, say, Documents.
void MainWindowView::syncRail()
{
    const WindowManager& windows = *m_context.windowManager;
    const MainWindowSection section = windows.mainWindowSection();
    const bool library = section == MainWindowSection::library;
    railButton(QStringLiteral("Documents"))->setSelected(library && windows.libraryTab() == LibraryTab::documents);
    railButton(QStringLiteral("History"))->setSelected(library && windows.libraryTab() == LibraryTab::history);
    railButton(QStringLiteral("Add to library"))->setSelected(section == MainWindowSection::add);
    railButton(QStringLiteral("Settings"))->setSelected(section == MainWindowSection::settings);
    m_supportButton->setSelected(isSupportPresented());
    m_toggles->setShown(library);
}

bool MainWindowView::isSupportPresented() const
{
    // Visibility counts too, because a popover that deletes itself on close goes only when control
    // returns to the event loop; until then the pointer is still set.
    return m_supportPopover && m_supportPopover->isVisible();
}

SupportPopover* MainWindowView::supportPopover() const
{
    // The cast holds because toggleSupport is the one place that fills this popover, and it puts a
    // SupportPopover in it.
    return isSupportPresented() ? static_cast<SupportPopover*>(m_supportPopover->content()) : nullptr;
}

void MainWindowView::toggleSupport()
{
    if (isSupportPresented()) {
        m_supportPopover->close();
        return;
    }
    // The form is built from references to both objects, so without either of them the button does
    // nothing.
    if (!m_context.preferences || !m_services.mail)
        return;
    auto* popover = new Popover(m_supportButton);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setScheme(ColorScheme::light);
    // The form may ask to close after the popover is gone; the guarded pointer then reads null and
    // the request is dropped.
    QPointer<Popover> guard(popover);
    popover->setContent(new SupportPopover(*m_context.preferences, *m_services.mail, m_services.makeReport, [guard] {
        if (guard)
            guard->close();
    }));
    // The rail shows the button as selected exactly while the form is open.
    connect(popover, &QObject::destroyed, this, &MainWindowView::syncRail);
    // Stored before syncRail, which reads this pointer to select the button. On destruction the
    // pointer is cleared before the destroyed signal goes out, so the same function then deselects
    // it.
    m_supportPopover = popover;
    popover->showFor(m_supportButton, Popover::Side::trailing);
    syncRail();
}

void MainWindowView::showSection(MainWindowSection section)
{
    // Each section starts afresh.
    delete m_screen.data();
    m_shownSection = section;
    AppState& state = *m_context.appState;
    WindowManager& windows = *m_context.windowManager;
    QWidget* screen = nullptr;
    switch (section) {
    case MainWindowSection::library: {
        AppIcons& icons = m_context.appIcons ? *m_context.appIcons : AppIcons::shared();
        auto* library = new LibraryScreen(
            state, windows, *m_context.preferences, ArtworkEnvironment::from(state, icons), m_sectionHost);
        library->setShortcutTrigger(m_services.shortcutTrigger);
        screen = library;
        break;
    }
    case MainWindowSection::add: {
        auto* add = new AddScreen(
            AddScreenActions::from(state, windows), new ErrorStrip(ErrorLine::from(state)), m_sectionHost);
        add->setShortcutTrigger(m_services.shortcutTrigger);
        screen = add;
        break;
    }
    case MainWindowSection::settings:
        screen = new SettingsScreen(state, m_services.settings, new ErrorStrip(ErrorLine::from(state)), m_sectionHost);
        break;
    }
    // Both apply to one screen object, so they are repeated for every new screen, once its
    // constructor has made the fields.
    reserveRoomBelow(screen);
    refuseFileDrags(screen, m_fileDragRefusal);
    // The library's columns reach the top edge under the toggles; the other screens start below them.
    if (auto* library = qobject_cast<LibraryScreen*>(screen))
        library->setTopInset(topBandHeight);
    m_sectionHost->layout()->addWidget(screen);
    // Has to be set before placeOverlays, since keepSectionClearOf looks at m_screen to choose
    // between the library's way of keeping clear and that of the other screens.
    m_screen = screen;
    placeOverlays();
    // A child created under a parent that is already visible stays hidden until it is shown.
    screen->show();
    // The last one raised lies on top, so the player card goes over the toggles and the sign-in
    // card, if there is one, over both.
    m_toggles->listToggle()->raise();
    m_toggles->detailsToggle()->raise();
    m_playerCard->raise();
    if (m_signInCard)
        m_signInCard->raise();
}

// Only builds the card; syncSignInCard shows it and placeOverlays gives it its place and height.
QWidget* MainWindowView::makeSignInCard()
{
    auto* card = new GlassCard(20, ColorScheme::light, m_content);
    card->setObjectName(QStringLiteral("signInCard"));
    auto* layout = new QHBoxLayout(card);
    // The card's own padding: the widget's contents margins already keep its shadow's room.
    layout->setContentsMargins(18, 14, 14, 14);
    layout->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("Sign in to start listening"), card);
    title->setFont(UiFont::system(14, FontWeight::medium));
    texts->addWidget(title);
    auto* body = new QLabel(
        QStringLiteral("Lectoria reads your documents and selected text aloud once you\u2019re signed in."), card);
    body->setFont(UiFont::system(12));
    body->setWordWrap(true);
    QPalette secondary = body->palette();
    secondary.setColor(QPalette::WindowText, Palette::secondaryInk());
    body->setPalette(secondary);
    texts->addWidget(body);
    layout->addLayout(texts, 1);
    m_signInButton = new InkButton(QStringLiteral("Sign in"), InkButtonStyle { InkButtonSize::regular }, card);
    QPointer<MainWindowView> self(this);
    connect(m_signInButton, &QAbstractButton::clicked, this, [this] {
        // Opened without bringing the application forward.
        if (m_context.windowOpener)
            m_context.windowOpener->openWindow(kSignInWindowID);
    });
    layout->addWidget(m_signInButton, 0, Qt::AlignVCenter);
    return card;
}

// Before the session check ends the answer is no, so a user who turns out to be signed in never
// sees the card flash up at launch.
bool MainWindowView::isSignInCardWanted() const
{
    const AccountManager& account = m_context.appState->account();
    return account.hasCheckedSession() && !account.isSignedIn();
}

void MainWindowView::syncSignInCard()
{
    const bool wanted = isSignInCardWanted();
    // A card still on its way out is used again instead of being replaced, and only its movement
    // turns round.
    if (wanted && !m_signInCard) {
        m_signInCard = static_cast<GlassCard*>(makeSignInCard());
        m_signInCard->show();
        m_signInCard->raise();
    }
    if (!m_signInCard)
        return;
    const double target = wanted ? 1.0 : 0.0;
    // Nobody would see the move, or motion is switched off, so the end state is set at once. The
    // animation's finished handler does not do the deleting on this path, so it is done here,
    // before the overlays are placed without the card.
    if (!Motion::animationsEnabled() || !isVisible()) {
        m_signInMotion->stop();
        m_signInShown = target;
        if (!wanted)
            delete m_signInCard.data();
        placeOverlays();
        return;
    }
    m_signInMotion->stop();
    // Starts from wherever the card is now, so a reversal does not jump: one that was leaving and
    // had reached 0.4 runs from 0.4 to 1.
    m_signInMotion->setStartValue(m_signInShown);
    m_signInMotion->setEndValue(target);
    m_signInMotion->start();
}

void MainWindowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event)
{
    // The content can get its new size from the layout after the window's own resize event, so its
    // resize is watched as well. The event is passed on, not consumed.
    if (watched == m_content && event->type() == QEvent::Resize)
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

// Computes everything afresh from the content's size and m_signInShown and keeps nothing between
// calls, so repeated calls are harmless. It runs on every step of the sign-in animation.
void MainWindowView::placeOverlays()
{
    // A card's widget is larger than the card one sees, by the room for its shadow. Positions
    // below are worked out for the visible card and widened by these margins when the geometry is
    // set.
    const QMargins shadow = GlassCard::shadowMargins();
    const QRect area = m_content->rect();
    // The player card: at most 640 wide, centred, 20 from the sides and 14 from the foot.
    const int cardWidth = std::min(playerCardMaximumWidth, std::max(0, area.width() - 40));
    // With 600 of width the card is 560 wide and starts at 20; with 1000 it stops at 640 and
    // starts at 180.
    const int cardLeft = area.left() + (area.width() - cardWidth) / 2;
    // QRect's bottom is the last row inside, one less than the edge, hence the 1: at a height of
    // 700 the card's foot lies at 686.
    const int cardTop = area.bottom() + 1 - 14 - PlayerCard::kHeight;
    m_playerCard->setGeometry(cardLeft - shadow.left(), cardTop - shadow.top(),
        cardWidth + shadow.left() + shadow.right(), PlayerCard::kHeight + shadow.top() + shadow.bottom());

    const QRect playerCard(cardLeft, cardTop, cardWidth, PlayerCard::kHeight);
    // Stays empty without a card, which keepSectionClearOf takes to mean that nothing is covered
    // at the top.
    QRect signInCard;
    if (m_signInCard) {
        const int width = std::min(signInCardMaximumWidth, std::max(0, area.width() - 40));
        const int left = area.left() + (area.width() - width) / 2;
        const int outerWidth = width + shadow.left() + shadow.right();
        // The height is that of the whole widget with the shadow's room, as is the width it is
        // measured for; the shadow is taken off again for the rectangle passed on below.
        QLayout* layout = m_signInCard->layout();
        // The explanation wraps onto as many lines as it needs.
        const int height
            = layout->hasHeightForWidth() ? layout->totalHeightForWidth(outerWidth) : layout->totalSizeHint().height();
        // Over the section, below the band of the toggles; it moves in from the top edge and fades in.
        const int shownTop = area.top() + topBandHeight + 12;
        const int hiddenTop = area.top() + topBandHeight - height;
        // With a height of 100 the card moves from -56 to 56 as m_signInShown goes from 0 to 1,
        // and is at 0 halfway.
        const int top = static_cast<int>(std::lround(hiddenTop + (shownTop - hiddenTop) * m_signInShown));
        m_signInCard->setGeometry(left - shadow.left(), top - shadow.top(), outerWidth, height);
        signInCard = QRect(left, top, width, height - shadow.top() - shadow.bottom());
        // The effect exists only while the card is partly shown. Once it is in place, setting null
        // makes Qt delete the effect, and the card is painted directly again.
        if (m_signInShown < 1.0) {
            auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_signInCard->graphicsEffect());
            if (!fade) {
                fade = new QGraphicsOpacityEffect(m_signInCard);
                m_signInCard->setGraphicsEffect(fade);
            }
            fade->setOpacity(m_signInShown);
        } else {
            m_signInCard->setGraphicsEffect(nullptr);
        }
    }
    keepSectionClearOf(signInCard, playerCard);
    // The toggles in the band: the list's at the leading end, the details' at the trailing end.
    QWidget* listToggle = m_toggles->listToggle();
    QWidget* detailsToggle = m_toggles->detailsToggle();
    // The toggles are not in a layout, so they get their preferred size and are centred in the
    // band: one 28 high in the band of 44 starts at 8.
    const QSize listSize = listToggle->sizeHint();
    const QSize detailsSize = detailsToggle->sizeHint();
    listToggle->setGeometry(
        QRect(QPoint(area.left() + 8, area.top() + (topBandHeight - listSize.height()) / 2), listSize));
    detailsToggle->setGeometry(QRect(
        QPoint(area.right() + 1 - 8 - detailsSize.width(), area.top() + (topBandHeight - detailsSize.height()) / 2),
        detailsSize));
    // Covers the whole window, rail included, so it takes this widget's rectangle and not the
    // content's.
    m_dropHighlight->setGeometry(rect());
    m_dropHighlight->raise();
}

void MainWindowView::keepSectionClearOf(const QRect& signInCard, const QRect& playerCard)
{
    // What the sign-in card would cover starts below it: the library column by column, the other
    // screens whole. Those scroll clear of the player card by the room below their content.
    QLayout* host = m_sectionHost->layout();
    if (auto* library = qobject_cast<LibraryScreen*>(m_screen.data())) {
        // The host outlives the screens, so a top margin set for another section is still there
        // when the library comes in. Activating applies the change at once, before the library's
        // position is read below.
        if (host->contentsMargins().top() != 0) {
            host->setContentsMargins(0, 0, 0, 0);
            host->activate();
        }
        // The cards are given in the content's coordinates and the library expects its own, so its
        // position is subtracted.
        const QPoint origin = library->mapTo(m_content, QPoint(0, 0));
        library->setCoveredTop(signInCard.isEmpty() ? QRect() : signInCard.translated(-origin));
        library->setCoveredBottom(playerCard.translated(-origin));
        return;
    }
    // The band of the toggles is the least that stays free. A card whose visible part spans 56 to
    // 136 pushes the screen to 136 plus the gap; while it is still high up, moving in, the band's
    // 44 wins.
    int top = topBandHeight;
    if (!signInCard.isEmpty())
        top = std::max(top, signInCard.bottom() + 1 + LibraryScreen::coveredGap);
    if (host->contentsMargins().top() != top) {
        host->setContentsMargins(0, top, 0, 0);
        // At once, so that the card and what it keeps clear move together.
        host->activate();
    }
}

// --- Drops ---

QList<QUrl> MainWindowView::fileURLs(const QMimeData& data)
{
    // The text field filter and the window's own drop handling share this test, so a drag that the
    // fields pass by counts as files for the window too.
    QList<QUrl> files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

void MainWindowView::setDropTargeted(bool targeted)
{
    m_dropHighlight->setVisible(targeted);
    if (targeted)
        m_dropHighlight->raise();
}

std::optional<Qt::DropAction> MainWindowView::fileDropAction(Qt::DropActions offered)
{
    // A source offering move and link gets a link; one offering only a move gets nothing, and
    // acceptFileDrop then refuses the drag.
    if (offered & Qt::CopyAction)
        return Qt::CopyAction;
    if (offered & Qt::LinkAction)
        return Qt::LinkAction;
    return std::nullopt;
}

namespace {

// Takes a drag or drop of files as a copy or a link; anything else is refused. Whether it was taken.
bool acceptFileDrop(QDropEvent& event)
{
    const std::optional<Qt::DropAction> action = MainWindowView::fileDropAction(event.possibleActions());
    if (!action || MainWindowView::fileURLs(*event.mimeData()).isEmpty()) {
        event.ignore();
        return false;
    }
    // The source learns this action, so it is set explicitly; accepting the proposed one could
    // report a move.
    event.setDropAction(*action);
    event.accept();
    return true;
}

} // namespace

void MainWindowView::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptFileDrop(*event))
        setDropTargeted(true);
}

void MainWindowView::dragMoveEvent(QDragMoveEvent* event)
{
    // The answer is worked out anew for every move; the highlight stays as drag enter left it.
    acceptFileDrop(*event);
}

void MainWindowView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void MainWindowView::dropEvent(QDropEvent* event)
{
    // A drop ends the drag without a leave event, so the highlight has to go here, even if the
    // drop is then refused.
    setDropTargeted(false);
    if (acceptFileDrop(*event))
        drop(*event->mimeData());
}

void MainWindowView::drop(const QMimeData& data)
{
    openFiles(fileURLs(data));
}

void MainWindowView::openFiles(const QList<QUrl>& urls)
{
    // Filtered again because callers can pass any list, not just one from fileURLs.
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.append(url);
    }
    if (files.isEmpty())
        return;
    // The library is brought up before the opening starts, and nothing here waits for the opening
    // to end.
    m_context.windowManager->setMainWindowSection(MainWindowSection::library);
    detach(runOpenFiles(std::move(files)), this);
}

// Takes the list by value so that it lives in the coroutine's own frame; a reference could dangle
// once the caller has returned.
QCoro::Task<void> MainWindowView::runOpenFiles(QList<QUrl> urls)
{
    // The coordinator outlives the window; its result is not needed here.
    AppState& state = *m_context.appState;
    co_await state.openDocuments(std::move(urls));
}

// --- Reactions ---

void MainWindowView::followOpenedItem()
{
    const std::optional<LibraryItem>& item = m_context.appState->playback().item();
    const std::optional<QUuid> id = item ? std::optional<QUuid>(item->id) : std::nullopt;
    // A change signal for the same item must not move the user off a tab chosen since.
    if (id == m_followedItemID)
        return;
    // Stored even when nothing is open, so that closing an item and opening the same one again
    // counts as a new opening and picks its tab again.
    m_followedItemID = id;
    if (!item)
        return;
    // Only the tab follows the item; the section stays, so someone in Settings is not taken away
    // from it.
    m_context.windowManager->setLibraryTab(
        item->source == TextCaptureRequest::Source::droppedFile ? LibraryTab::documents : LibraryTab::history);
}

void MainWindowView::handleSignInPrompt()
{
    // Zero or less stands for no request and opens nothing.
    if (m_context.appState->signInPromptRequest() <= 0 || !m_context.windowOpener)
        return;
    m_context.windowOpener->openWindow(kSignInWindowID);
    // Unlike the card's button and the offer at launch, a prompt also brings the application to
    // the front.
    m_context.windowOpener->activateApplication();
}

void MainWindowView::offerSignInAtLaunch()
{
    const AccountManager& account = m_context.appState->account();
    WindowManager& windows = *m_context.windowManager;
    // Called from the constructor and again when the session check ends; whichever call first
    // meets all the conditions makes the offer.
    if (!account.hasCheckedSession() || account.isSignedIn() || m_services.isRunningTests
        || windows.hasOfferedSignInAtLaunch())
        return;
    // Kept in the window manager rather than in this view, so a main window built anew does not
    // offer again. It is set before the window opens, and also when there is no opener.
    windows.setHasOfferedSignInAtLaunch(true);
    if (m_context.windowOpener)
        m_context.windowOpener->openWindow(kSignInWindowID);
}

} // namespace lectoria
