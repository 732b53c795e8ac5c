#pragma once

namespace lectoria {

// Registers the kit's compiled-in icons and portraits; a static library's resources are not
// registered by themselves. Safe to call any number of times.
void ensureKitResources();

} // namespace lectoria
