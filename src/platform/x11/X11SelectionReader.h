#pragma once

#include "platform/x11/SelectionContents.h"

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace lectoria {

class X11Connection;

// Reads a selection (CLIPBOARD, PRIMARY) as a requestor: the owner's targets, each target's bytes
// (large ones through the INCR protocol), or the selection as text. Every conversion, and every
// INCR piece, waits at most the given time for the owner.
class X11SelectionReader {
public:
    X11SelectionReader(X11Connection& connection, std::chrono::nanoseconds targetTimeout);

    // Every target the owner offers, with its data; empty contents when nobody owns the selection;
    // nothing when any target cannot be read.
    std::optional<SelectionContents> readContents(x11::Atom selection);
    // The targets the owner offers, without the ones that only describe or act on the selection.
    std::optional<std::vector<x11::Atom>> readTargets(x11::Atom selection);
    std::optional<SelectionContents::Target> readTarget(x11::Atom selection, x11::Atom target);
    // The selection as text, asked for as UTF-8 first and as Latin-1 last.
    std::optional<QString> readText(x11::Atom selection);

private:
    std::optional<SelectionContents::Target> readProperty(bool deleteAfter);
    std::optional<SelectionContents::Target> readIncrementally();

    X11Connection& m_connection;
    std::chrono::nanoseconds m_timeout;
    x11::Atom m_property;
};

} // namespace lectoria
