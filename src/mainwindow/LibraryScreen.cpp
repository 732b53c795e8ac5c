/*
 * Lays out the list, the middle column and an optional details column by hand. m_listWidth and
 * m_detailsShown hold what is on screen now, and layOut turns them, together with the inset and
 * the covered areas, into geometry. Preference changes either start the spring, whose steps move
 * both numbers from values saved at its start, or set them directly. The details panel and its
 * divider are created together and deleted together in syncDetails.
 */
#include "mainwindow/LibraryScreen.h"

#include "app/AppState.h"
#include "app/WindowManager.h"
#include "mainwindow/DocumentInfoPanel.h"
#include "mainwindow/DocumentPane.h"
#include "mainwindow/ErrorStrip.h"
#include "mainwindow/LibraryList.h"
#include "mainwindow/ResizingDivider.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Preferences.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace lectoria {

namespace {
// A critically damped spring that settles in about 0.3 s.
constexpr int kSpringMilliseconds = 420;
} // namespace

LibraryScreen::LibraryScreen(AppState& appState, WindowManager& windowManager, Preferences& preferences,
    ArtworkEnvironment artwork, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_windowManager(windowManager)
    , m_preferences(preferences)
    , m_list(new LibraryList(appState, windowManager, std::move(artwork), windowManager.libraryTab(),
          preferences.value(Preferences::libraryListIsCollapsed), this))
    , m_collapsedEdge(new Hairline(Qt::Vertical, this))
    , m_middle(new QWidget(this))
    , m_errorStrip(new ErrorStrip(ErrorLine::from(appState), m_middle))
    , m_pane(new DocumentPane(appState, windowManager, preferences, m_middle))
    , m_spring(new QVariantAnimation(this))
{
    auto* middle = new QVBoxLayout(m_middle);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(m_errorStrip);
    middle->addWidget(m_pane, 1);

    m_spring->setDuration(kSpringMilliseconds);
    m_spring->setEasingCurve(QEasingCurve::OutCubic);
    m_spring->setStartValue(0.0);
    m_spring->setEndValue(1.0);
    // The targets are read again at each step, so a preference changed during the spring redirects
    // it without a restart. From 60 towards 260, an eased progress of 0.5 gives a list width of
    // 160.
    connect(m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double progress = value.toDouble();
        m_listWidth = m_springFromList + (targetListWidth() - m_springFromList) * progress;
        const double target = wantsDetails() ? 1.0 : 0.0;
        m_detailsShown = m_springFromDetails + (target - m_springFromDetails) * progress;
        layOut();
    });
    // This runs only when the spring reaches its end, not when startSpring stops it midway. The
    // animation no longer counts as running by then, so syncDetails can delete a details column
    // that has slid out.
    connect(m_spring, &QVariantAnimation::finished, this, [this] {
        m_listWidth = targetListWidth();
        syncDetails(false);
    });

    connect(&windowManager, &WindowManager::libraryTabChanged, m_list, [this](LibraryTab tab) { m_list->setTab(tab); });
    connect(&preferences, &Preferences::changed, this, &LibraryScreen::preferenceChanged);
    // A reading opened or closed adds or removes the details column at once.
    connect(&appState.playback(), &PlaybackModel::itemChanged, this, [this] { syncDetails(false); });

    // The width must be set before syncDetails, which ends in layOut and would otherwise place the
    // list with a width of 0.
    m_listWidth = targetListWidth();
    syncListEdge();
    syncDetails(false);
}

LibraryScreen::~LibraryScreen() = default;

void LibraryScreen::setShortcutTrigger(const GlobalShortcutTrigger& trigger)
{
    m_list->setShortcutTrigger(trigger);
    m_pane->setShortcutTrigger(trigger);
}

double LibraryScreen::targetListWidth() const
{
    if (m_preferences.value(Preferences::libraryListIsCollapsed))
        return collapsedListWidth;
    return ResizingDivider::usableWidth(
        m_preferences.value(Preferences::libraryListWidth), Preferences::libraryListWidth.defaultValue);
}

double LibraryScreen::detailsWidth() const
{
    return ResizingDivider::usableWidth(
        m_preferences.value(Preferences::detailsPanelWidth), Preferences::detailsPanelWidth.defaultValue);
}

bool LibraryScreen::wantsDetails() const
{
    return m_preferences.value(Preferences::libraryShowsDetails) && m_appState.playback().item().has_value();
}

int LibraryScreen::listColumnWidth() const
{
    return static_cast<int>(std::lround(m_listWidth));
}

int LibraryScreen::detailsColumnWidth() const
{
    // The extra 1 is the divider's line, which slides in with the panel. A panel of 300 that is
    // half shown takes 301 × 0.5 = 150.5, rounded to 151.
    return m_details ? static_cast<int>(std::lround((detailsWidth() + 1) * m_detailsShown)) : 0;
}

bool LibraryScreen::isAnimating() const
{
    return m_spring->state() == QAbstractAnimation::Running;
}

void LibraryScreen::preferenceChanged(const QString& key)
{
    if (key == QLatin1String(Preferences::libraryListIsCollapsed.name)) {
        m_list->setCollapsed(m_preferences.value(Preferences::libraryListIsCollapsed));
        syncListEdge();
        startSpring();
    } else if (key == QLatin1String(Preferences::libraryShowsDetails.name)) {
        syncDetails(true);
    } else if (key == QLatin1String(Preferences::libraryListWidth.name)
        || key == QLatin1String(Preferences::detailsPanelWidth.name)) {
        // A divider moves: the column follows the pointer.
        if (!isAnimating())
            m_listWidth = targetListWidth();
        // During a spring m_listWidth is left to its steps, which already head for the new target.
        // The details width needs no such copy, since layOut reads it from the preferences.
        layOut();
    }
}

void LibraryScreen::syncListEdge()
{
    const bool collapsed = m_preferences.value(Preferences::libraryListIsCollapsed);
    m_collapsedEdge->setVisible(collapsed);
    if (collapsed) {
        delete m_listDivider;
        m_listDivider = nullptr;
    } else if (!m_listDivider) {
        m_listDivider
            = new ResizingDivider(m_preferences, Preferences::libraryListWidth, listMinimum, listMaximum, true, this);
        // A child widget created after its parent is on screen stays hidden until it is shown
        // explicitly.
        m_listDivider->show();
    }
}

void LibraryScreen::syncDetails(bool animated)
{
    const bool wanted = wantsDetails();
    if (wanted && !m_details) {
        // Each time the column comes back, the panel starts afresh.
        m_detailsDivider = new ResizingDivider(
            m_preferences, Preferences::detailsPanelWidth, detailsMinimum, detailsMaximum, false, this);
        m_details = new DocumentInfoPanel(m_appState, m_windowManager, m_preferences, this);
        m_detailsDivider->show();
        m_details->show();
        // A new column starts fully hidden, so a spring slides it in from the edge; without one,
        // the value becomes 1 further down.
        m_detailsShown = 0;
    }
    // An unwanted panel is not deleted on this path, because it must stay visible while it slides
    // out. The spring's end calls this method again without animation to remove it.
    if (animated && Motion::animationsEnabled()) {
        startSpring();
        return;
    }
    // A reading opened or closed during a spring leaves the position to the running steps, and any
    // removal waits for the end.
    if (isAnimating())
        return;
    m_detailsShown = wanted ? 1.0 : 0.0;
    if (!wanted && m_details) {
        delete m_details;
        m_details = nullptr;
        delete m_detailsDivider;
        m_detailsDivider = nullptr;
    }
    layOut();
}

void LibraryScreen::startSpring()
{
    if (!Motion::animationsEnabled()) {
        m_listWidth = targetListWidth();
        // Passing false keeps this from looping, since syncDetails calls back into startSpring
        // only when animated.
        syncDetails(false);
        return;
    }
    // Starting from what is shown now lets a toggle reversed midway turn round without a jump. The
    // stop is needed because start does nothing on an animation that is already running.
    m_springFromList = m_listWidth;
    m_springFromDetails = m_detailsShown;
    m_spring->stop();
    m_spring->start();
}

void LibraryScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void LibraryScreen::setTopInset(int inset)
{
    m_topInset = std::max(0, inset);
    layOut();
}

void LibraryScreen::setCoveredTop(const QRect& covered)
{
    if (covered == m_coveredTop)
        return;
    m_coveredTop = covered;
    layOut();
}

void LibraryScreen::setCoveredBottom(const QRect& covered)
{
    if (covered == m_coveredBottom)
        return;
    m_coveredBottom = covered;
    layOut();
}

void LibraryScreen::paintEvent(QPaintEvent*)
{
    // The details' paper reaches up through the band at the top.
    if (m_detailsBand.isEmpty())
        return;
    QPainter painter(this);
    painter.fillRect(m_detailsBand, Palette::paper());
}

void LibraryScreen::layOut()
{
    const int height = this->height();
    const int width = this->width();
    // Capping the inset at the height keeps the lower bound of the clamps below from exceeding the
    // upper one, which std::clamp requires.
    const int top = std::min(m_topInset, height);
    // Where the content of a column spanning [left, right) starts.
    auto topOf = [&](int left, int right) {
        // QRect::right() is the last pixel inside, so a card at x 300 with width 400 ends at 699:
        // it covers a column starting at 699 but not one starting at 700.
        if (m_coveredTop.isEmpty() || m_coveredTop.right() < left || m_coveredTop.left() >= right)
            return top;
        // bottom() is inclusive too. A card from y 0 with height 50 has bottom 49, so content
        // starts at 49 + 1 + 12 = 62, or at the inset if that is lower down.
        return std::clamp(m_coveredTop.bottom() + 1 + coveredGap, top, height);
    };
    const int list = listColumnWidth();
    const int listTop = topOf(0, list);
    int listBottom = height;
    // The list gives way as soon as the card overlaps its column. With a height of 800 and a card
    // at 700 it ends at 688, and never above listTop, so its height cannot turn negative.
    if (!m_coveredBottom.isEmpty() && m_coveredBottom.left() < list && m_coveredBottom.right() >= 0)
        listBottom = std::clamp(m_coveredBottom.top() - coveredGap, listTop, height);
    m_list->setGeometry(0, listTop, list, listBottom - listTop);
    // The edges run the full height.
    const QRect edge(list, 0, 1, height);
    m_collapsedEdge->setGeometry(edge);
    if (m_listDivider)
        m_listDivider->setGeometry(edge);

    int right = width;
    QRect band;
    if (m_details) {
        // The column slides in from the trailing edge: its content keeps its width.
        const int shown = detailsColumnWidth();
        const int panel = static_cast<int>(std::lround(detailsWidth()));
        // With a width of 1000 and a panel of 300, half shown, right is 1000 − 151 = 849. The
        // panel then runs from 850 past the window's edge, where the parent clips it.
        right = width - shown;
        m_detailsDivider->setGeometry(right, 0, 1, height);
        const int detailsTop = topOf(right + 1, right + 1 + panel);
        m_details->setGeometry(right + 1, detailsTop, panel, height - detailsTop);
        band = QRect(right + 1, 0, panel, detailsTop);
    }
    if (band != m_detailsBand) {
        // Old and new areas are both repainted, so no paper stays behind when the band shrinks,
        // moves or disappears.
        update(m_detailsBand.united(band));
        m_detailsBand = band;
    }
    const int middleTop = topOf(list + 1, right);
    // In a narrow window the outer columns can take up all the room; the middle then gets a width
    // of 0 instead of a negative one.
    m_middle->setGeometry(list + 1, middleTop, std::max(0, right - list - 1), height - middleTop);
    // The grab areas lie above the columns.
    if (m_listDivider && m_listDivider->handle())
        m_listDivider->handle()->raise();
    if (m_detailsDivider && m_detailsDivider->handle())
        m_detailsDivider->handle()->raise();
}

} // namespace lectoria
