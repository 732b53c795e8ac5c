#pragma once

#include "capture/ClipboardCoordinator.h"
#include "capture/SelectionReader.h"
#include "platform/a11y/AccessibleObject.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPromise>

#include <deque>
#include <memory>
#include <optional>

class QDBusMessage;
class QSocketNotifier;

namespace lectoria {

class AccessibilityBus;
class AccessibleTarget;
class X11Connection;
class X11Keyboard;
class X11SelectionReader;

// The capture thread's side of SelectionReader: it owns the X connection, the accessibility-bus
// connection and the clipboard coordinator, and runs queued captures one after another.
class SelectionCaptureWorker : public QObject {
    Q_OBJECT
public:
    using Result = std::shared_ptr<QPromise<std::optional<QString>>>;

    struct Timing {
        std::chrono::milliseconds accessibilityCallTimeout { 1000 };
        std::chrono::nanoseconds modifierReleaseLimit = std::chrono::seconds(2);
        std::chrono::nanoseconds modifierPollInterval = std::chrono::milliseconds(5);
    };

    SelectionCaptureWorker();
    ~SelectionCaptureWorker() override;

    // Called on the capture thread; the result is delivered through the promise.
    void enqueue(qint64 pid, Result result);
    // Remembers the element of each application that last took the focus, from now on.
    void followFocus();

Q_SIGNALS:
    void waitingForModifierRelease();
    void lateCopyWatchEnded(lectoria::SelectionReader::LateCopyWatchEnd end);

private Q_SLOTS:
    void focusChanged(const QDBusMessage& message);
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Pending {
        qint64 pid;
        Result result;
    };

    QCoro::Task<void> drain();
    QCoro::Task<std::optional<QString>> capture(qint64 pid);
    void openDisplay();
    QCoro::Task<void> openAccessibilityBus();
    std::optional<QString> primarySelectionOf(qint64 pid);
    QCoro::Task<ClipboardCoordinator::ActionOutcome> pressMenuItem(AccessibleObject item, int actionIndex);
    QCoro::Task<ClipboardCoordinator::ActionOutcome> pressControlC(qint64 pid);

    Timing m_timing;
    std::deque<Pending> m_queue;
    // The capture running now; finished with nothing if the thread stops first.
    Result m_current;
    bool m_draining = false;
    bool m_displayTried = false;
    std::unique_ptr<X11Connection> m_x11;
    std::unique_ptr<QSocketNotifier> m_x11Notifier;
    std::unique_ptr<X11Keyboard> m_keyboard;
    std::unique_ptr<X11SelectionReader> m_primaryReader;
    std::unique_ptr<ClipboardCoordinator> m_clipboard;
    std::unique_ptr<AccessibilityBus> m_bus;
    bool m_followsFocus = false;
    bool m_connectingBus = false;
    // The element that last took the focus, by the application's name on the bus.
    QHash<QString, AccessibleObject> m_lastFocused;
};

} // namespace lectoria
