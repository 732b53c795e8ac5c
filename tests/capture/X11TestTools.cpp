/*
 * Plays other X11 clients for the tests: a hand on the keyboard, a clipboard owner and a clipboard
 * manager. The two clients share one pattern: the constructor starts run() on a thread, which
 * opens its own connection, takes a selection and serves requests until told to stop. Only atomic
 * flags and, for the saved text, a mutex link that thread to the test's. Requests come in through
 * an event handler, which is called while run() waits for events.
 */
#include "X11TestTools.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11SelectionReader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace lectoria::test {

bool setKeyDown(const QByteArray& keysymName, bool down)
{
    // Opened at the first call and kept for later ones; a failed open is kept too, so each later
    // call then returns false.
    static const std::unique_ptr<X11Connection> connection = X11Connection::open();
    if (!connection)
        return false;
    Display* display = connection->display();
    const KeySym sym = XStringToKeysym(keysymName.constData());
    // 0 is never a valid keycode, so it stands both for an unknown name and for a keysym that no
    // key of the current layout gives.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    // Waits until the server has processed the event; the client it goes to may still have to read
    // it.
    XSync(display, False);
    return true;
}

RefusingClipboardOwner::RefusingClipboardOwner(QString text)
    : m_text(std::move(text))
    , m_thread([this] { run(); })
{
    // Once this ends, owns() has its answer. run() sets m_ready on failure as well, or this would
    // spin forever.
    while (!m_ready)
        std::this_thread::yield();
}

RefusingClipboardOwner::~RefusingClipboardOwner()
{
    m_stop = true;
    m_thread.join();
}

void RefusingClipboardOwner::run()
{
    const auto connection = X11Connection::open();
    if (!connection) {
        m_ready = true;
        return;
    }
    Display* display = connection->display();
    const Atom clipboard = connection->atom("CLIPBOARD");
    const Atom targets = connection->atom("TARGETS");
    const Atom utf8 = connection->atom("UTF8_STRING");
    const Atom unreadable = connection->atom("application/x-lectoria-unreadable");
    const QByteArray text = m_text.toUtf8();
    connection->addEventHandler([&](const XEvent& event) {
        if (event.type == SelectionClear)
            m_owning = false;
        if (event.type != SelectionRequest)
            return;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = request.property;
        if (request.target == targets) {
            // Xlib takes format 32 data as an array of long, even where long has 64 bits; the
            // count is in elements, not bytes.
            const long offered[] = { long(targets), long(utf8), long(unreadable) };
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(offered), 3);
        } else if (request.target == utf8) {
            XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
        } else {
            // None tells the requestor that the conversion failed. The third target offered above
            // ends here.
            reply.xselection.property = None;
        }
        // Sent after the property is written, as the requestor reads it on this event.
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    });
    XSetSelectionOwner(display, clipboard, connection->window(), CurrentTime);
    // XSetSelectionOwner reports no failure, so the server is asked who owns it now.
    m_owning = XGetSelectionOwner(display, clipboard) == connection->window();
    m_ready = true;
    // The predicate accepts nothing, so each wait runs its 20 ms while the handler answers, and
    // m_stop is seen soon after.
    while (!m_stop)
        connection->waitForEvent([](const XEvent&) { return false; }, std::chrono::milliseconds(20));
}

FakeClipboardManager::FakeClipboardManager()
    : m_thread([this] { run(); })
{
    while (!m_ready)
        std::this_thread::yield();
}

FakeClipboardManager::~FakeClipboardManager()
{
    m_stop = true;
    // m_stop is checked between rounds only, so a read under way is finished first.
    m_thread.join();
}

QString FakeClipboardManager::savedText() const
{
    std::lock_guard guard(m_lock);
    return m_saved;
}

void FakeClipboardManager::run()
{
    const auto connection = X11Connection::open();
    if (!connection) {
        m_ready = true;
        return;
    }
    Display* display = connection->display();
    const Atom manager = connection->atom("CLIPBOARD_MANAGER");
    const Atom save = connection->atom("SAVE_TARGETS");
    X11SelectionReader reader(*connection, std::chrono::seconds(5));
    // Kept for the loop below instead of being answered in the handler, because reading the
    // clipboard needs further events from this same connection.
    std::optional<XSelectionRequestEvent> request;
    connection->addEventHandler([&](const XEvent& event) {
        if (event.type == SelectionRequest && event.xselectionrequest.selection == manager
            && event.xselectionrequest.target == save)
            request = event.xselectionrequest;
    });
    XSetSelectionOwner(display, manager, connection->window(), CurrentTime);
    m_owning = XGetSelectionOwner(display, manager) == connection->window();
    m_ready = true;
    while (!m_stop) {
        connection->waitForEvent([](const XEvent&) { return false; }, std::chrono::milliseconds(20));
        if (!request)
            continue;
        const std::optional<QString> text = reader.readText(connection->atom("CLIPBOARD"));
        {
            // Locked for the assignment alone, so savedText() never waits for the clipboard's
            // owner.
            std::lock_guard guard(m_lock);
            m_saved = text.value_or(QString());
        }
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request->requestor;
        reply.xselection.selection = manager;
        reply.xselection.target = save;
        reply.xselection.time = request->time;
        // An empty text still counts as saved; only a failed read, which also empties m_saved, is
        // answered with None.
        reply.xselection.property = text ? save : None;
        XSendEvent(display, request->requestor, False, NoEventMask, &reply);
        XFlush(display);
        request.reset();
    }
}

} // namespace lectoria::test
