// The encoding guess of plain-text files.
#include "FuzzSupport.h"

#include "documents/text/PlainTextDecoding.h"

using namespace lectoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    decodePlainText(fuzz::bytesOf(data, size));
    return 0;
}
