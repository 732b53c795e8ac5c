#pragma once

namespace lectoria {

// The tabs of the library list.
enum class LibraryTab {
    documents,
    history,
};

} // namespace lectoria
