#pragma once

#include <QString>

namespace lectoria {

// One object on the accessibility bus: the connection that serves it and its object path.
struct AccessibleObject {
    QString service;
    QString path;

    bool operator==(const AccessibleObject&) const = default;
};

} // namespace lectoria
