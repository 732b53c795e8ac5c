/*
 * Serves one selection to other clients from a stored set of contents. `own` stores the contents
 * with the server time of the takeover, and `handle` then answers the requests that the connection
 * passes to it. That time decides which requests and clear notices concern the present ownership.
 * Data that fits in one piece is written to the requestor's property at once; larger data becomes
 * a transfer that moves on by one piece each time the requestor deletes the property. A transfer
 * has its own data and so goes on after the selection is lost or its contents are replaced.
 */
#include "platform/x11/X11SelectionOwner.h"

#include "base/async/Clock.h"
#include "platform/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace lectoria {

namespace {

// A requestor that stops taking INCR pieces is given up after this long.
constexpr auto transferIdleLimit = std::chrono::seconds(10);

} // namespace

X11SelectionOwner::X11SelectionOwner(X11Connection& connection, Atom selection)
    : m_connection(connection)
    , m_selection(selection)
    , m_handler(connection.addEventHandler([this](const XEvent& event) { handle(event); }))
{
    // Pieces well under the largest request the server takes, in whole 32-bit items.
    const long maxRequest = XExtendedMaxRequestSize(connection.display()) > 0
        ? XExtendedMaxRequestSize(connection.display())
        : XMaxRequestSize(connection.display());
    // Request sizes count 4-byte units. With 65535 units, half of 262140 bytes is 131070, and
    // rounding down to a multiple of 8 gives 131064. The multiple of 8 matters because Xlib keeps
    // 32-bit items as C longs, 8 bytes each on 64-bit systems.
    m_pieceSize = std::clamp<qsizetype>(qsizetype(maxRequest) * 4 / 2, 4096, 256 * 1024) / 8 * 8;
}

X11SelectionOwner::~X11SelectionOwner()
{
    // The handler's lambda holds `this`, so it must not stay registered after the object is gone.
    m_connection.removeEventHandler(m_handler);
}

bool X11SelectionOwner::own(SelectionContents contents)
{
    // A real server time is needed, not CurrentTime: it is compared with the times in later events
    // and given out as TIMESTAMP. Without one, the previous ownership and contents stay as they
    // were.
    const auto time = m_connection.serverTime();
    if (!time)
        return false;
    Display* display = m_connection.display();
    if (contents.isEmpty()) {
        XSetSelectionOwner(display, m_selection, None, *time);
        m_owned = false;
        m_contents = {};
        m_connection.sync();
        // The server has the last word: another client may have taken the selection in the
        // meantime.
        return XGetSelectionOwner(display, m_selection) == None;
    }
    // Contents and time are in place before the server is asked, so requests that follow the
    // takeover find them matching.
    m_contents = std::move(contents);
    m_ownedSince = *time;
    XSetSelectionOwner(display, m_selection, m_connection.window(), *time);
    // Setting the owner brings no reply, and the server ignores it silently when the time is older
    // than the last change of owner. Asking who owns the selection is how the outcome is known.
    m_owned = XGetSelectionOwner(display, m_selection) == m_connection.window();
    if (!m_owned)
        m_contents = {};
    return m_owned;
}

bool X11SelectionOwner::handOverToClipboardManager(std::chrono::nanoseconds timeout)
{
    Display* display = m_connection.display();
    // A running clipboard manager is recognised by its owning the CLIPBOARD_MANAGER selection;
    // with no owner there would be nobody to do the saving.
    const Atom manager = m_connection.atom("CLIPBOARD_MANAGER");
    const Atom save = m_connection.atom("SAVE_TARGETS");
    if (!m_owned || XGetSelectionOwner(display, manager) == None)
        return false;
    // No property: the manager saves every target we offer.
    XConvertSelection(display, manager, save, None, m_connection.window(), CurrentTime);
    const auto done = m_connection.waitForEvent(
        [&](const XEvent& event) {
            return event.type == SelectionNotify && event.xselection.requestor == m_connection.window()
                && event.xselection.selection == manager && event.xselection.target == save;
        },
        timeout);
    return done && done->xselection.property != None;
}

void X11SelectionOwner::handle(const XEvent& event)
{
    if (event.type == SelectionRequest && event.xselectionrequest.owner == m_connection.window()
        && event.xselectionrequest.selection == m_selection) {
        answer(event);
    } else if (event.type == SelectionClear && event.xselectionclear.window == m_connection.window()
        && event.xselectionclear.selection == m_selection && event.xselectionclear.time >= m_ownedSince) {
        // (An older notice belongs to an ownership that has since been renewed.)
        m_owned = false;
        m_contents = {};
    } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
        // The deletion tells that the requestor has taken the last piece. Window and property
        // together identify the transfer.
        const auto found = std::ranges::find_if(m_transfers, [&](const Transfer& transfer) {
            return transfer.requestor == event.xproperty.window && transfer.property == event.xproperty.atom;
        });
        if (found != m_transfers.end())
            sendPiece(*found);
    }
    // There is no timer: ended and stalled transfers are swept whenever an event comes in, so a
    // stalled one can stay past its limit while no events arrive. The sweep comes after
    // `sendPiece`, which marks a transfer as ended by setting its requestor to None.
    const auto now = BootClock::shared().now();
    std::erase_if(m_transfers, [&](const Transfer& transfer) {
        return transfer.requestor == None || now - transfer.lastProgress > transferIdleLimit;
    });
}

void X11SelectionOwner::answer(const XEvent& event)
{
    const XSelectionRequestEvent& request = event.xselectionrequest;
    // Obsolete requestors name no property; the target's name serves then.
    const Atom property = request.property == None ? request.target : request.property;
    // A request dated before the takeover was meant for an earlier owner and is refused.
    // CurrentTime is 0 and would fail the comparison, so it is accepted by name.
    const bool current = m_owned && (request.time == CurrentTime || request.time >= m_ownedSince);
    bool converted = false;
    if (current) {
        // MULTIPLE reads its list from the property the request names, so the fallback for
        // obsolete requestors cannot serve it.
        converted = request.target == m_connection.atom("MULTIPLE") && request.property != None
            ? convertMultiple(request.requestor, property)
            : convert(request.requestor, property, request.target);
    }
    XEvent reply {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    // A refusal is answered too, with None as the property; otherwise the requestor would wait for
    // a reply that does not come.
    reply.xselection.property = converted ? property : None;
    reply.xselection.time = request.time;
    X11Connection::ErrorTrap trap(m_connection);
    XSendEvent(m_connection.display(), request.requestor, False, NoEventMask, &reply);
    // The requestor's window may be gone by now. The result is dropped because nothing here
    // depends on the reply having arrived.
    trap.failed();
}

bool X11SelectionOwner::convert(::Window requestor, Atom property, Atom target)
{
    Display* display = m_connection.display();
    X11Connection::ErrorTrap trap(m_connection);
    if (target == m_connection.atom("TARGETS")) {
        // Xlib expects the items of a 32-bit property as C longs, whatever their size in memory.
        // Two stored targets make a list of five atoms.
        std::vector<long> atoms { long(m_connection.atom("TARGETS")), long(m_connection.atom("TIMESTAMP")),
            long(m_connection.atom("MULTIPLE")) };
        for (const auto& entry : m_contents.targets)
            atoms.push_back(long(entry.target));
        XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
        return !trap.failed();
    }
    if (target == m_connection.atom("TIMESTAMP")) {
        const long time = long(m_ownedSince);
        XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&time), 1);
        return !trap.failed();
    }
    // The search is by target, but the property gets the type and format stored with the entry,
    // which may differ from the target's name.
    const auto* entry = m_contents.find(target);
    if (!entry)
        return false;
    if (entry->data.size() <= m_pieceSize) {
        XChangeProperty(display, requestor, property, entry->type, entry->format, PropModeReplace,
            reinterpret_cast<const unsigned char*>(entry->data.constData()), entry->itemCount());
        return !trap.failed();
    }
    // INCR: announce a lower bound of the size, then one piece per deletion of the property.
    XSelectInput(display, requestor, PropertyChangeMask);
    // Listening had to begin before this announcement: the requestor may delete the property at
    // once, and a missed deletion would leave the transfer waiting for its first piece.
    const long announced = long(entry->data.size());
    XChangeProperty(display, requestor, property, m_connection.atom("INCR"), 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&announced), 1);
    if (trap.failed())
        return false;
    // A new conversion into the same property replaces the unfinished one. If both stayed,
    // `handle` would find the older entry first and send its data.
    std::erase_if(m_transfers,
        [&](const Transfer& transfer) { return transfer.requestor == requestor && transfer.property == property; });
    // Nothing has been sent yet: the first piece goes out when the requestor deletes the
    // announcement.
    m_transfers.push_back(
        { requestor, property, entry->type, entry->format, entry->data, 0, BootClock::shared().now() });
    return true;
}

bool X11SelectionOwner::convertMultiple(::Window requestor, Atom property)
{
    Display* display = m_connection.display();
    X11Connection::ErrorTrap trap(m_connection);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The property lists pairs of target and property. The length counts 32-bit units, so up to
    // 65536 atoms are read; the list is not deleted because it is written back below.
    const int status = XGetWindowProperty(
        display, requestor, property, 0, 0x10000, False, AnyPropertyType, &type, &format, &items, &remaining, &data);
    if (status != Success || format != 32 || !data) {
        if (data)
            XFree(data);
        return false;
    }
    std::vector<long> pairs(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
    XFree(data);
    // An odd atom at the end has no partner and is passed over: with five items, the pairs start
    // at 0 and 2.
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const auto target = static_cast<Atom>(pairs[i]);
        const auto targetProperty = static_cast<Atom>(pairs[i + 1]);
        // A failed target is replaced by None in the list, which tells the requestor which ones to
        // skip, and the others still count. Refusing MULTIPLE inside MULTIPLE keeps this from
        // nesting.
        if (target == m_connection.atom("MULTIPLE") || !convert(requestor, targetProperty, target))
            pairs[i] = long(None);
    }
    XChangeProperty(display, requestor, property, type, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(pairs.data()), int(pairs.size()));
    return !trap.failed();
}

void X11SelectionOwner::sendPiece(Transfer& transfer)
{
    const int itemBytes = SelectionContents::Target::bytesPerItem(transfer.format);
    // With pieces of 131064 bytes, 300000 bytes of format 8 go out as 131064, 131064, 37872 and
    // then 0. Rounding to whole items keeps an item from being split between pieces.
    const qsizetype length = std::min(m_pieceSize / itemBytes * itemBytes, transfer.data.size() - transfer.sent);
    X11Connection::ErrorTrap trap(m_connection);
    XChangeProperty(m_connection.display(), transfer.requestor, transfer.property, transfer.type, transfer.format,
        PropModeReplace, reinterpret_cast<const unsigned char*>(transfer.data.constData() + transfer.sent),
        int(length / itemBytes));
    const bool finished = length == 0;
    transfer.sent += length;
    transfer.lastProgress = BootClock::shared().now();
    // The empty piece ends the transfer; a requestor that went away ends it too.
    if (finished)
        XSelectInput(m_connection.display(), transfer.requestor, NoEventMask);
    // The entry is only marked here; `handle` erases it in its sweep, when it no longer uses its
    // iterator into the list.
    if (trap.failed() || finished)
        transfer.requestor = None;
}

} // namespace lectoria
