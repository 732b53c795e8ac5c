#pragma once

#include <QtGlobal>

namespace lectoria {

// An object's AT-SPI state set: a 64-bit field sent as two 32-bit words, low word first.
class AccessibleStates {
public:
    // The states this code reads, with their bit numbers on the bus.
    enum State : int {
        active = 1,
        enabled = 8,
        focused = 12,
        showing = 25,
        managesDescendants = 31,
    };

    AccessibleStates() = default;
    AccessibleStates(quint32 low, quint32 high)
        : m_bits(quint64(low) | (quint64(high) << 32))
    {
    }
    bool has(State state) const { return (m_bits >> state) & 1; }
    bool operator==(const AccessibleStates&) const = default;

private:
    quint64 m_bits = 0;
};

} // namespace lectoria
