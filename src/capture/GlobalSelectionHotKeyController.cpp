#include "capture/GlobalSelectionHotKeyController.h"

#include "capture/DesktopGlobalShortcut.h"
#include "platform/WaylandSession.h"
#include "platform/x11/X11GlobalHotKey.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace lectoria {

namespace {

bool isApplicationActive()
{
    // A focused window that closes leaves the application's state at active (no focus change is
    // reported for it); without a focus window the user works elsewhere.
    return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive && QGuiApplication::focusWindow();
}

} // namespace

GlobalSelectionHotKeyController::GlobalSelectionHotKeyController(QObject* parent)
    : QObject(parent)
{
    if (WaylandSession::isActive())
        useDesktopShortcut(std::make_unique<DesktopGlobalShortcut>());
}

void GlobalSelectionHotKeyController::useDesktopShortcut(std::unique_ptr<DesktopGlobalShortcut> shortcut)
{
    m_desktopShortcut = std::move(shortcut);
    if (!m_desktopShortcut)
        return;
    connect(m_desktopShortcut.get(), &DesktopGlobalShortcut::changed, this,
        &GlobalSelectionHotKeyController::desktopShortcutChanged);
    // The handler runs once the desktop's message has been handled.
    connect(m_desktopShortcut.get(), &DesktopGlobalShortcut::pressed, this,
        &GlobalSelectionHotKeyController::desktopShortcutPressed, Qt::QueuedConnection);
}

GlobalSelectionHotKeyController::Holder GlobalSelectionHotKeyController::holder() const
{
    if (m_desktopShortcut) {
        switch (m_desktopShortcut->way()) {
        case DesktopGlobalShortcut::Way::desktopPortal:
            return Holder::desktopPortal;
        case DesktopGlobalShortcut::Way::keyboardSettings:
            return Holder::keyboardSettings;
        case DesktopGlobalShortcut::Way::none:
            return Holder::none;
        }
    }
    return isRegistered() ? Holder::keyGrab : Holder::none;
}

GlobalSelectionHotKeyController::Problem GlobalSelectionHotKeyController::problem() const
{
    if (!m_isUnavailable)
        return Problem::none;
    if (m_desktopShortcut && m_desktopShortcut->problem() == DesktopGlobalShortcut::Problem::noDesktopWay)
        return Problem::noDesktopWay;
    return Problem::keysTaken;
}

QString GlobalSelectionHotKeyController::triggerDescription() const
{
    return m_desktopShortcut ? m_desktopShortcut->triggerDescription() : QString();
}

void GlobalSelectionHotKeyController::release()
{
    m_isEnabled = false;
    m_onPressed = nullptr;
    if (m_desktopShortcut) {
        m_desktopWanted = false;
        m_desktopShortcut->release();
    }
    if (m_hotKey)
        m_hotKey->ungrab();
}

void GlobalSelectionHotKeyController::desktopShortcutChanged()
{
    setUnavailable(m_isEnabled && m_desktopShortcut->problem() != DesktopGlobalShortcut::Problem::none);
}

void GlobalSelectionHotKeyController::desktopShortcutPressed()
{
    if (m_isEnabled)
        pressFromDesktop();
}

void GlobalSelectionHotKeyController::pressFromDesktop()
{
    // The desktop took the key whichever window was in front, so it never reaches Lectoria as a key:
    // dropped here, it would do nothing at all. The handler reads the application the user worked
    // in last, as the mini player's Read does.
    handlePressed();
}

// The key is let go with the grab's owner.
GlobalSelectionHotKeyController::~GlobalSelectionHotKeyController() = default;

bool GlobalSelectionHotKeyController::isRegistered() const
{
    return m_hotKey && m_hotKey->isGrabbed();
}

void GlobalSelectionHotKeyController::configure(bool enabled, std::function<void()> onPressed)
{
    m_isEnabled = enabled;
    m_onPressed = std::move(onPressed);
    // Observed from the first time the hot key is wanted, and for good.
    if (enabled && !m_isObservingActivation && qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &GlobalSelectionHotKeyController::activationChanged);
        connect(
            qGuiApp, &QGuiApplication::focusWindowChanged, this, &GlobalSelectionHotKeyController::activationChanged);
        qGuiApp->installEventFilter(this);
        m_isObservingActivation = true;
    }
    updateRegistration();
}

bool GlobalSelectionHotKeyController::eventFilter(QObject* watched, QEvent* event)
{
    // A window of ours went away: perhaps the focused one, which takes the focus along unannounced.
    if (event->type() == QEvent::Hide && watched->isWindowType())
        QMetaObject::invokeMethod(this, &GlobalSelectionHotKeyController::activationChanged, Qt::QueuedConnection);
    return false;
}

void GlobalSelectionHotKeyController::activationChanged()
{
    updateRegistration();
}

void GlobalSelectionHotKeyController::updateRegistration()
{
    // The desktop holds it whether Lectoria is in front or not.
    // Asked again only when the wish changes: the desktop may ask the user each time.
    if (m_desktopShortcut) {
        if (m_desktopWanted != m_isEnabled) {
            m_desktopWanted = m_isEnabled;
            m_desktopShortcut->setWanted(m_isEnabled);
        }
        desktopShortcutChanged();
        return;
    }
    if (m_isEnabled && !isApplicationActive()) {
        registerHotKey();
        return;
    }
    if (m_hotKey)
        m_hotKey->ungrab();
    // While wanted and active, the last attempt's outcome stays.
    if (!m_isEnabled)
        setUnavailable(false);
}

void GlobalSelectionHotKeyController::registerHotKey()
{
    if (isRegistered())
        return;
    if (!X11GlobalHotKey::isSupported()) {
        setUnavailable(true);
        return;
    }
    if (!m_hotKey) {
        m_hotKey = std::make_unique<X11GlobalHotKey>();
        // The handler runs once the key event has been handled.
        connect(m_hotKey.get(), &X11GlobalHotKey::pressed, this, &GlobalSelectionHotKeyController::handlePressed,
            Qt::QueuedConnection);
    }
    setUnavailable(!m_hotKey->grab());
}

void GlobalSelectionHotKeyController::handlePressed()
{
    if (const std::function<void()> onPressed = m_onPressed)
        onPressed();
}

void GlobalSelectionHotKeyController::setUnavailable(bool unavailable)
{
    m_isUnavailable = unavailable;
    Q_EMIT isUnavailableChanged(unavailable);
}

} // namespace lectoria
