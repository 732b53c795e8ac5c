#pragma once

#include <QString>

#include <optional>

namespace lectoria {

// An application with a window on the display, as the desktop reports it: what a capture reads
// from and what the library records as the text's source.
struct RunningApplication {
    qint64 processIdentifier = 0;
    // The name people know the application by (the desktop entry's name, else the window class).
    std::optional<QString> localizedName;
    // The desktop-entry id, else the WM class: what `sourceAppBundleID` stores.
    std::optional<QString> bundleIdentifier;

    bool operator==(const RunningApplication&) const = default;
};

} // namespace lectoria
