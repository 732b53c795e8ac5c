/*
 * Has the owner convert the selection into a property of the connection's own window, waits for
 * the notice, then reads and deletes that property. The target list, the whole contents and the
 * text all go through `readTarget`, one conversion after the other because they share the one
 * property. An answer of type INCR switches to a loop that collects pieces. A refusal, a timeout
 * or a failed read comes back as an empty optional.
 */
#include "platform/x11/X11SelectionReader.h"

#include "platform/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace lectoria {

namespace {

// Targets that describe the selection or act on it rather than hold its data.
constexpr const char* metaTargets[]
    = { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY" };

} // namespace

X11SelectionReader::X11SelectionReader(X11Connection& connection, std::chrono::nanoseconds targetTimeout)
    : m_connection(connection)
    , m_timeout(targetTimeout)
    , m_property(connection.atom("_LECTORIA_SELECTION"))
{
}

std::optional<SelectionContents> X11SelectionReader::readContents(Atom selection)
{
    // Asked first because a conversion without an owner is refused, which would look like a
    // failure.
    if (XGetSelectionOwner(m_connection.display(), selection) == None)
        return SelectionContents {};
    const auto targets = readTargets(selection);
    if (!targets)
        return std::nullopt;
    SelectionContents contents;
    for (const Atom target : *targets) {
        auto data = readTarget(selection, target);
        // Contents are returned whole or not at all: if the second of three targets fails, the
        // first is dropped and the third is not asked for.
        if (!data)
            return std::nullopt;
        contents.targets.push_back(std::move(*data));
    }
    return contents;
}

std::optional<std::vector<Atom>> X11SelectionReader::readTargets(Atom selection)
{
    const auto list = readTarget(selection, m_connection.atom("TARGETS"));
    // The cast below relies on this: only items of format 32 are laid out as C longs.
    if (!list || list->format != 32)
        return std::nullopt;
    std::vector<Atom> skipped;
    for (const char* name : metaTargets)
        skipped.push_back(m_connection.atom(name));
    std::vector<Atom> targets;
    const auto* atoms = reinterpret_cast<const long*>(list->data.constData());
    for (int i = 0; i < list->itemCount(); ++i) {
        const auto target = static_cast<Atom>(atoms[i]);
        // The first mention of a target keeps its place and repeats are dropped: TARGETS,
        // UTF8_STRING, STRING, UTF8_STRING becomes UTF8_STRING, STRING.
        if (target == None || std::ranges::find(skipped, target) != skipped.end()
            || std::ranges::find(targets, target) != targets.end())
            continue;
        targets.push_back(target);
    }
    return targets;
}

std::optional<SelectionContents::Target> X11SelectionReader::readTarget(Atom selection, Atom target)
{
    Display* display = m_connection.display();
    const ::Window window = m_connection.window();
    // Clears what an earlier conversion may have left, so that it cannot be read as the answer to
    // this one.
    XDeleteProperty(display, window, m_property);
    XConvertSelection(display, selection, target, m_property, window, CurrentTime);
    const auto notice = m_connection.waitForEvent(
        [&](const XEvent& event) {
            // Comparing the target as well passes over a late answer to an earlier request for
            // another target.
            return event.type == SelectionNotify && event.xselection.requestor == window
                && event.xselection.selection == selection && event.xselection.target == target;
        },
        m_timeout);
    if (!notice || notice->xselection.property == None)
        return std::nullopt;
    // Deleting matters beyond tidiness: for INCR it is the sign on which the owner writes the
    // first piece.
    auto value = readProperty(true);
    if (!value)
        return std::nullopt;
    if (value->type == m_connection.atom("INCR"))
        value = readIncrementally();
    // The property carries a type and a format but not the target asked for, so that is filled in
    // here.
    if (value)
        value->target = target;
    return value;
}

std::optional<SelectionContents::Target> X11SelectionReader::readProperty(bool deleteAfter)
{
    SelectionContents::Target value;
    long offset = 0;
    for (;;) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        X11Connection::ErrorTrap trap(m_connection);
        // Each round reads up to 0x100000 units of 4 bytes, 4 MiB. The server deletes the property
        // only when a read reaches its end, so asking for deletion in every round does not lose
        // the rest.
        const int status = XGetWindowProperty(m_connection.display(), m_connection.window(), m_property, offset,
            0x100000, deleteAfter, AnyPropertyType, &type, &format, &items, &remaining, &data);
        // A property that does not exist gives Success with type None.
        if (status != Success || type == None) {
            if (data)
                XFree(data);
            return std::nullopt;
        }
        value.type = type;
        value.format = format;
        // This is the size in memory, not on the wire: Xlib hands out 32-bit items as C longs.
        const auto bytes = static_cast<qsizetype>(items) * SelectionContents::Target::bytesPerItem(format);
        value.data.append(reinterpret_cast<const char*>(data), bytes);
        XFree(data);
        // When a full round of format 8 leaves a rest, its 4194304 items move the offset by
        // 4194304 * 8 / 32 = 1048576 units.
        if (remaining == 0)
            break;
        // Offsets count 32-bit units of the property's wire form.
        offset += static_cast<long>(items * static_cast<unsigned long>(format) / 32);
    }
    return value;
}

std::optional<SelectionContents::Target> X11SelectionReader::readIncrementally()
{
    // The owner writes each piece after we deleted the previous one; the last piece is empty.
    const ::Window window = m_connection.window();
    SelectionContents::Target whole;
    bool first = true;
    for (;;) {
        // Only new values count: our own deletions raise PropertyNotify on this window too, with
        // the other state.
        const auto written = m_connection.waitForEvent(
            [&](const XEvent& event) {
                return event.type == PropertyNotify && event.xproperty.window == window
                    && event.xproperty.atom == m_property && event.xproperty.state == PropertyNewValue;
            },
            m_timeout);
        if (!written)
            return std::nullopt;
        auto piece = readProperty(true);
        if (!piece)
            return std::nullopt;
        // The announcement had the type INCR; the data's real type and format come with the first
        // piece, even when that piece is empty.
        if (first) {
            whole.type = piece->type;
            whole.format = piece->format;
            first = false;
        }
        if (piece->data.isEmpty())
            return whole;
        whole.data.append(piece->data);
    }
}

std::optional<QString> X11SelectionReader::readText(Atom selection)
{
    if (XGetSelectionOwner(m_connection.display(), selection) == None)
        return std::nullopt;
    for (const char* name : { "UTF8_STRING", "text/plain;charset=utf-8" }) {
        // A value of another format is not text in bytes, so the next name is tried. Empty text is
        // a valid result. An owner that answers nothing costs three timeouts in this method.
        if (const auto value = readTarget(selection, m_connection.atom(name)); value && value->format == 8)
            return QString::fromUtf8(value->data);
    }
    // STRING is defined as Latin-1, so decoding it as UTF-8 would spoil accented letters.
    if (const auto value = readTarget(selection, XA_STRING); value && value->format == 8)
        return QString::fromLatin1(value->data);
    return std::nullopt;
}

} // namespace lectoria
