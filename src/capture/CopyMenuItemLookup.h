#pragma once

#include "platform/a11y/AccessibleObject.h"

namespace lectoria {

// What a search of an application's menu bar for its Copy item (Ctrl+C) found.
struct CopyMenuItemLookup {
    enum class Result {
        // An enabled item: `item` and the index of its action bound to Ctrl+C.
        found,
        // The item exists but is disabled, or its state could not be read.
        disabled,
        // No menu bar, or no item bound to Ctrl+C.
        missing,
    };

    Result result = Result::missing;
    AccessibleObject item;
    int actionIndex = -1;
    // An item bound to Shift+Ctrl+C was seen: the application copies the way terminals do.
    bool hasShiftControlCItem = false;

    bool operator==(const CopyMenuItemLookup&) const = default;
};

} // namespace lectoria
