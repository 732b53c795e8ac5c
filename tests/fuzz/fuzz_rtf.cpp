// Our own RTF reader and the reading text made of its result (Symbol-font repair included).
#include "FuzzGui.h"
#include "FuzzSupport.h"

#include "documents/text/DocumentText.h"
#include "documents/text/RTFReader.h"

using namespace lectoria;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::ensureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<AttributedText> text = parseRTF(fuzz::bytesOf(data, size));
    if (text)
        readingTextOfRichText(*text);
    return 0;
}
