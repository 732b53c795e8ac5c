// The guard's in-memory check of a ZIP package before any part of it is parsed.
#include "FuzzSupport.h"

#include "base/AppError.h"
#include "documents/DocumentArchive.h"

using namespace lectoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small limits keep each run quick; the standard ones allow half a gigabyte by design.
    DocumentArchive::Budget budget { 200, 1 << 20, 4 << 20, 0, 0 };
    try {
        DocumentArchive::scanPackage(fuzz::bytesOf(data, size), budget);
    } catch (const AppError&) {
    }
    return 0;
}
