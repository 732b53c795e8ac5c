#include "platform/x11/X11DisplayLoss.h"

#include <QGuiApplication>
#include <QPointer>
#include <QThread>

#include <X11/Xlib.h>
#include <glib.h>
#include <xcb/xcb.h>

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
    // On the context's thread only.
    bool handled = false;
};

Receiver& receiver()
{
    // Never destroyed: a connection may break while the process ends.
    static auto* instance = new Receiver;
    return *instance;
}

void announce()
{
    if (!lost.exchange(true))
        std::fputs("Lectoria lost its display and quits.\n", stderr);
}

// On the context's thread, once.
void runOnLost()
{
    Receiver& target = receiver();
    std::function<void()> onLost;
    {
        std::lock_guard guard(target.lock);
        if (target.handled || !target.context)
            return;
        target.handled = true;
        onLost = target.onLost;
    }
    if (onLost)
        onLost();
}

// Called first, for every display; returning lets the display's exit handler decide.
int reportIOError(Display*)
{
    return 0;
}

// libX11's end for a broken connection of ours, on whichever thread noticed it: the connection's
// calls fail from now on, and the quit runs on the context's thread.
void quitInsteadOfExit(Display*, void*)
{
    announce();
    Receiver& target = receiver();
    std::lock_guard guard(target.lock);
    if (target.context)
        QMetaObject::invokeMethod(target.context, &runOnLost, Qt::QueuedConnection);
}

// The toolkit notices a broken connection of its own in its event source and exits there. This source
// comes first in the GUI thread's main loop while the connection is broken: it runs the quit before
// the toolkit's source could run, and keeps it from running for the rest of the process.
struct LossSource {
    GSource source;
    xcb_connection_t* connection;
};

gboolean isBroken(GSource* source)
{
    return xcb_connection_has_error(reinterpret_cast<LossSource*>(source)->connection) != 0;
}

gboolean prepareLoss(GSource* source, gint* timeout)
{
    *timeout = -1;
    return isBroken(source);
}

gboolean dispatchLoss(GSource*, GSourceFunc, gpointer)
{
    announce();
    runOnLost();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs lossFunctions { &prepareLoss, &isBroken, &dispatchLoss, nullptr, nullptr, nullptr };

void watchToolkitConnection(xcb_connection_t* connection)
{
    GSource* source = g_source_new(&lossFunctions, sizeof(LossSource));
    reinterpret_cast<LossSource*>(source)->connection = connection;
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_can_recurse(source, TRUE);
    // The GUI thread's loop runs the default context; the source lives as long as the process.
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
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
    if (!x11)
        return;
    if (x11->display())
        watch(x11->display());
    if (x11->connection() && context && context->thread() == QThread::currentThread())
        watchToolkitConnection(x11->connection());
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
