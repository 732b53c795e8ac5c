#include "ui/kit/KitResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerKitResources()
{
    Q_INIT_RESOURCE(kit);
}

namespace lectoria {

void ensureKitResources()
{
    static const bool registered = [] {
        registerKitResources();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace lectoria
