#pragma once

namespace lectoria {

// The main window's sections.
enum class MainWindowSection {
    library,
    add,
    settings,
};

} // namespace lectoria
