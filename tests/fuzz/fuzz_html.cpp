// HTML files read for their text: the charset rules, the resource-free import and the reading text.
#include "FuzzGui.h"
#include "FuzzSupport.h"

#include "base/AppError.h"
#include "documents/text/DocumentText.h"

using namespace lectoria;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::ensureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    decodeHTML(bytes);
    try {
        readingTextOfRichText(importHTML(bytes));
    } catch (const AppError&) {
    }
    return 0;
}
