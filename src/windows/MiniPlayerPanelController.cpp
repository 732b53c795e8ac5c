/*
 * Places, shows and hides one panel widget and keeps its position in a QSettings store. The first
 * placePanel() takes the position from the store or centres the panel; after that the panel's own
 * position counts, and reported moves are written back by saveFrame(). Screen changes lead to
 * keepOnScreen(), which passes the geometry to keptOnScreen(), a rule without state, and moves the
 * panel only when the result differs. The panel's callbacks point back at the controller, so the
 * destructor detaches them before the members are destroyed.
 */
#include "windows/MiniPlayerPanelController.h"

#include "windows/MiniPlayerPanel.h"
#include "windows/MiniPlayerPlaceholder.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include <algorithm>

namespace lectoria {

namespace {

// A 470 × 300 panel in an area of 1920 × 1080 at (0, 0) lands at (725, 390). A size larger than
// the area sticks out on both sides.
QRect centred(const QSize& size, const QRect& area)
{
    return QRect(
        QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2), size);
}

// Rectangles that do not intersect count as 0. The product is taken in 64 bits, so it cannot
// overflow an int.
qint64 area(const QRect& rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

QRect primaryVisibleFrame()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

// m_ownFrameStore is declared before m_frameStore, so it is already filled when the pointer falls
// back to it. A frameStore that is passed in is not owned and has to outlive the controller.
MiniPlayerPanelController::MiniPlayerPanelController(
    ContentFactory content, std::function<void()> onClose, QSettings* frameStore, QObject* parent)
    : AbstractMiniPlayerPanelController(parent)
    , m_onClose(std::move(onClose))
    , m_ownFrameStore(frameStore ? nullptr
                                 : std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                     QStringLiteral("Lectoria"), QStringLiteral("Lectoria")))
    , m_frameStore(frameStore ? frameStore : m_ownFrameStore.get())
    , m_panel(std::make_unique<MiniPlayerPanel>())
{
    m_panel->setContent(content ? content(m_panel.get()) : new MiniPlayerPlaceholder(m_panel.get()));
    m_panel->onMoved = [this] { saveFrame(); };
    m_panel->onClosed = [this] { panelDidClose(); };
    // The native window exists from now on, so the window manager can drive it before it is shown.
    m_panel->winId();

    // screenAdded reports only later screens, so the ones already present are connected here.
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        screenParametersChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &MiniPlayerPanelController::screenParametersChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &MiniPlayerPanelController::screenParametersChanged);
}

MiniPlayerPanelController::~MiniPlayerPanelController()
{
    // Closing the panel from here must not report a close.
    if (m_panel) {
        m_panel->onMoved = nullptr;
        m_panel->onClosed = nullptr;
    }
}

WindowManager::MiniPlayerPanelFactory MiniPlayerPanelController::factory(ContentFactory content, QSettings* frameStore)
{
    // The factory can be called more than once, so each controller gets a copy of `content`; only
    // onClose is moved.
    return [content = std::move(content), frameStore](std::function<void()> onClose) {
        return std::make_unique<MiniPlayerPanelController>(content, std::move(onClose), frameStore);
    };
}

QWindow* MiniPlayerPanelController::panel() const
{
    return m_panel ? m_panel->windowHandle() : nullptr;
}

QWidget* MiniPlayerPanelController::panelWidget() const
{
    return m_panel.get();
}

void MiniPlayerPanelController::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &MiniPlayerPanelController::screenParametersChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &MiniPlayerPanelController::screenParametersChanged);
}

QRect MiniPlayerPanelController::placePanel()
{
    if (!m_panel)
        return {};
    if (!m_hasPlacedPanel) {
        QPoint origin = centred(panelSize, primaryVisibleFrame()).topLeft();
        // Only the position of the saved frame is used. A saved 600 × 400 frame at (100, 80) gives
        // a 470 × 300 panel at (100, 80).
        const QVariant saved = m_frameStore->value(frameKey);
        if (saved.typeId() == QMetaType::QRect && saved.toRect().isValid())
            origin = saved.toRect().topLeft();
        m_panel->setGeometry(QRect(origin, panelSize));
        // Set after the geometry, so a move reported while setGeometry() runs is not saved as if
        // the user had made it.
        m_hasPlacedPanel = true;
    }
    keepOnScreen();
    return m_panel->frameGeometry();
}

void MiniPlayerPanelController::orderFront()
{
    if (!m_panel)
        return;
    m_panel->show();
    m_panel->raise();
}

void MiniPlayerPanelController::orderOut()
{
    if (m_panel)
        m_panel->hide();
}

void MiniPlayerPanelController::keepOnScreen()
{
    if (!m_panel)
        return;
    QList<QRect> visibleFrames;
    for (QScreen* screen : QGuiApplication::screens())
        visibleFrames << screen->availableGeometry();
    const QRect frame = m_panel->frameGeometry();
    const QRect kept = keptOnScreen(frame, visibleFrames, primaryVisibleFrame());
    if (kept.topLeft() != frame.topLeft())
        m_panel->move(kept.topLeft());
}

QRect MiniPlayerPanelController::keptOnScreen(
    const QRect& frame, const QList<QRect>& visibleFrames, const QRect& centreIn)
{
    // Containment in one screen is checked first, before overlaps are compared.
    for (const QRect& visible : visibleFrames) {
        if (visible.contains(frame))
            return frame;
    }
    qsizetype best = -1;
    qint64 bestOverlap = 0;
    for (qsizetype i = 0; i < visibleFrames.size(); ++i) {
        const qint64 overlap = area(visibleFrames[i].intersected(frame));
        // The strict comparison lets the earlier screen win a tie, and a screen without overlap is
        // never chosen, so `best` stays -1 for a panel off every screen.
        if (overlap > bestOverlap) {
            best = i;
            bestOverlap = overlap;
        }
    }
    if (best < 0)
        return centreIn.isValid() ? centred(frame.size(), centreIn) : frame;

    const QRect& visible = visibleFrames[best];
    // x + width is one past the last pixel, unlike QRect::right(), so subtracting the panel's
    // width needs no correction. On a 1920 × 1080 screen at (0, 0), a 470 × 300 panel at (1800,
    // 900) moves to (1450, 780).
    const int right = visible.x() + visible.width();
    const int bottom = visible.y() + visible.height();
    const int x = std::min(right - frame.width(), std::max(frame.x(), visible.x()));
    // y grows downwards here: the top edge is the bound applied last.
    const int y = std::max(visible.y(), std::min(frame.y(), bottom - frame.height()));
    return QRect(QPoint(x, y), frame.size());
}

void MiniPlayerPanelController::screenParametersChanged()
{
    // A hidden panel is left alone; placePanel() applies the rule again.
    if (m_panel && m_panel->isVisible())
        keepOnScreen();
}

void MiniPlayerPanelController::saveFrame()
{
    if (m_panel && m_hasPlacedPanel)
        m_frameStore->setValue(frameKey, m_panel->frameGeometry());
}

void MiniPlayerPanelController::panelDidClose()
{
    // The frame is written before m_onClose runs, so nothing the owner does in response can change
    // what is saved.
    saveFrame();
    if (m_onClose)
        m_onClose();
}

} // namespace lectoria
