#pragma once

#include <QByteArray>

#include "platform/x11/X11Types.h"

#include <vector>

namespace lectoria {

// Everything a selection owner offered, target by target, as the owner sent it. `data` holds the
// property value as Xlib hands it out (items of 32-bit format are longs), which is also how it is
// given back when the contents are served again. An unowned selection has no targets.
struct SelectionContents {
    struct Target {
        x11::Atom target = x11::noResource;
        x11::Atom type = x11::noResource;
        int format = 8;
        QByteArray data;

        // Xlib's in-memory size of one item of a property format.
        static int bytesPerItem(int format)
        {
            return format == 32 ? int(sizeof(long)) : format == 16 ? int(sizeof(short)) : 1;
        }
        int itemCount() const { return int(data.size() / bytesPerItem(format)); }

        bool operator==(const Target&) const = default;
    };

    std::vector<Target> targets;

    bool isEmpty() const { return targets.empty(); }
    const Target* find(x11::Atom target) const
    {
        for (const auto& entry : targets)
            if (entry.target == target)
                return &entry;
        return nullptr;
    }
    bool operator==(const SelectionContents&) const = default;
};

} // namespace lectoria
