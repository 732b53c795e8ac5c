#pragma once

#include <QtGlobal>

namespace lectoria {

// The AT-SPI roles this code tells apart, with their numbers on the bus.
enum class AccessibleRole : quint32 {
    menuBar = 34,
    terminal = 60,
};

} // namespace lectoria
