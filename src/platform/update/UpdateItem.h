#pragma once

#include <QString>

namespace lectoria {

// A newer version found in the update feed, downloaded and verified.
struct UpdateItem {
    // The machine version compared with the running one ("1.2.0").
    QString version;
    // The version as shown ("1.2").
    QString displayVersionString;
    // The verified download; the installed program is never replaced with it.
    QString filePath;

    bool operator==(const UpdateItem&) const = default;
};

} // namespace lectoria
