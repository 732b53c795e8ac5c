#include "platform/x11/X11DisplayLoss.h"

#include <QGuiApplication>
#include <QPointer>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace lectoria {

namespace {

std::atomic<bool> lost { false };

struct Receiver {
    std::mutex lock;
    QPointer<QObject> context;
    std::function<void()> onLost;
};

Receiver& receiver()
{
    // Never destroyed: a connection may break while the process ends.
    static auto* instance = new Receiver;
    return *instance;
}

// Called first, for every display; returning lets the display's exit handler decide.
int reportIOError(Display*)
{
    return 0;
}

void quitInsteadOfExit(Display*, void*)
{
    if (lost.exchange(true))
        return;
    std::fputs("Lectoria lost its display and quits.\n", stderr);
    Receiver& target = receiver();
    std::lock_guard guard(target.lock);
    if (target.context && target.onLost)
        QMetaObject::invokeMethod(target.context, target.onLost, Qt::QueuedConnection);
}

} // namespace

void X11DisplayLoss::install(QObject* context, std::function<void()> onLost)
{
    {
        Receiver& target = receiver();
        std::lock_guard guard(target.lock);
        target.context = context;
        target.onLost = std::move(onLost);
    }
    // The toolkit's own handler ends in libX11's default, which exits.
    XSetIOErrorHandler(&reportIOError);
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->display())
        watch(x11->display());
}

void X11DisplayLoss::watch(x11::Display* display)
{
    if (display)
        XSetIOErrorExitHandler(display, &quitInsteadOfExit, nullptr);
}

bool X11DisplayLoss::hasHappened()
{
    return lost.load();
}

} // namespace lectoria
