#include "capture/GlobalSelectionHotKeyController.h"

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
