// The stripping of remote addresses from an unpacked book's markup and style sheets.
#include "FuzzSupport.h"

#include "documents/DocumentArchive.h"

using namespace lectoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QByteArray stripped = DocumentArchive::stripRemoteReferences(bytes);
    fuzz::require(stripped.size() <= bytes.size(), "stripping never adds bytes");
    return 0;
}
