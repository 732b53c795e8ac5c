#pragma once

#include "platform/x11/SelectionContents.h"

#include <QByteArray>

#include <chrono>
#include <vector>

namespace lectoria {

class X11Connection;

// Owns a selection with given contents and answers every requestor with the bytes of each target
// exactly as they were given (TARGETS, TIMESTAMP and MULTIPLE answered here; large data through
// the INCR protocol). Requests are answered as the connection dispatches its events.
class X11SelectionOwner {
public:
    X11SelectionOwner(X11Connection& connection, x11::Atom selection);
    ~X11SelectionOwner();
    X11SelectionOwner(const X11SelectionOwner&) = delete;
    X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

    // Takes the selection with these contents; empty contents leave the selection without an
    // owner. False when the server's timestamp could not be had or another owner won.
    bool own(SelectionContents contents);
    // Until another client takes the selection.
    bool isOwner() const { return m_owned; }
    // Asks the desktop's clipboard manager to keep a copy of what we own (SAVE_TARGETS), and
    // answers its requests until it is done: what we own outlives us. False when there is no
    // manager or it did not finish in time.
    bool handOverToClipboardManager(std::chrono::nanoseconds timeout);
    const SelectionContents& contents() const { return m_contents; }

private:
    struct Transfer {
        x11::Window requestor = 0;
        x11::Atom property = x11::noResource;
        x11::Atom type = x11::noResource;
        int format = 8;
        QByteArray data;
        qsizetype sent = 0;
        std::chrono::nanoseconds lastProgress {};
    };

    void handle(const x11::Event& event);
    void answer(const x11::Event& request);
    bool convert(x11::Window requestor, x11::Atom property, x11::Atom target);
    bool convertMultiple(x11::Window requestor, x11::Atom property);
    void sendPiece(Transfer& transfer);

    X11Connection& m_connection;
    x11::Atom m_selection;
    int m_handler;
    bool m_owned = false;
    x11::Time m_ownedSince = 0;
    SelectionContents m_contents;
    std::vector<Transfer> m_transfers;
    qsizetype m_pieceSize;
};

} // namespace lectoria
