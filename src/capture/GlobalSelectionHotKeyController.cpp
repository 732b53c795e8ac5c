#include "capture/GlobalSelectionHotKeyController.h"

#include "capture/DesktopGlobalShortcut.h"
#include "platform/WaylandSession.h"
#include "platform/x11/X11GlobalHotKey.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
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
    , m_retry(new QTimer(this))
{
    // Slow: another client lets a key go without telling anyone, and a try costs a few requests.
    m_retry->setInterval(std::chrono::seconds(5));
    connect(m_retry, &QTimer::timeout, this, &GlobalSelectionHotKeyController::recheck);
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
    if (m_desktopShortcut && m_desktopShortcut->problem() == DesktopGlobalShortcut::Problem::awaitingKeys)
        return Problem::awaitingKeys;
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
    m_retry->stop();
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
    // A window of ours shown again: the user may come to see whether the key is free now.
    if (event->type() == QEvent::Show && watched->isWindowType()) {
        const Qt::WindowType type = static_cast<QWindow*>(watched)->type();
        if ((type == Qt::Window || type == Qt::Dialog) && !m_isRecheckPending) {
            m_isRecheckPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_isRecheckPending = false;
                    recheck();
                },
                Qt::QueuedConnection);
        }
    }
    return false;
}

void GlobalSelectionHotKeyController::setRetryInterval(std::chrono::milliseconds interval)
{
    m_retry->setInterval(interval);
}

X11GlobalHotKey& GlobalSelectionHotKeyController::hotKey()
{
    if (!m_hotKey) {
        m_hotKey = std::make_unique<X11GlobalHotKey>();
        // The handler runs once the key event has been handled.
        connect(m_hotKey.get(), &X11GlobalHotKey::pressed, this, &GlobalSelectionHotKeyController::handlePressed,
            Qt::QueuedConnection);
        connect(m_hotKey.get(), &X11GlobalHotKey::displayChanged, this,
            &GlobalSelectionHotKeyController::displayChanged, Qt::QueuedConnection);
    }
    return *m_hotKey;
}

void GlobalSelectionHotKeyController::displayChanged()
{
    // A new keyboard map may put the key elsewhere: a grab held is taken again for it.
    if (isRegistered() && !isApplicationActive())
        m_hotKey->ungrab();
    recheck();
}

void GlobalSelectionHotKeyController::recheck()
{
    if (!m_isEnabled || m_desktopShortcut)
        return;
    if (!isApplicationActive()) {
        registerHotKey();
        return;
    }
    // In front the key stays Lectoria's own: only whether it could be had is learnt.
    if (!X11GlobalHotKey::isSupported()) {
        setUnavailable(true);
        return;
    }
    setUnavailable(!hotKey().isFree());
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
    setUnavailable(!hotKey().grab());
}

void GlobalSelectionHotKeyController::handlePressed()
{
    if (const std::function<void()> onPressed = m_onPressed)
        onPressed();
}

void GlobalSelectionHotKeyController::setUnavailable(bool unavailable)
{
    m_isUnavailable = unavailable;
    // A failed grab is tried again now and then for as long as it is wanted.
    const bool retries = unavailable && m_isEnabled && !m_desktopShortcut && X11GlobalHotKey::isSupported();
    if (retries && !m_retry->isActive())
        m_retry->start();
    else if (!retries)
        m_retry->stop();
    Q_EMIT isUnavailableChanged(unavailable);
}

} // namespace lectoria
