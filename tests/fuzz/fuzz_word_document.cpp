// Word packages: the guard's scan, the style pass and our importer. The first byte chooses between
// a whole package as given and main document, styles and numbering parts (split at the part
// separator) packed with valid checksums, so mutations reach the XML rather than failing the CRC.
#include "FuzzGui.h"
#include "FuzzSupport.h"

#include "DocxBuilder.h"

#include "base/AppError.h"
#include "documents/word/WordDocumentLoader.h"
#include "documents/word/WordDocumentType.h"

using namespace lectoria;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::ensureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray package = fuzz::wholeOrPacked(data, size, 3, [](const QList<QByteArray>& parts) {
        test::DocxBuilder builder;
        if (parts.size() > 1) {
            builder.documentRelationships.append({ QStringLiteral("styles"), QStringLiteral("styles.xml") });
            builder.entries.append({ QStringLiteral("word/styles.xml"), parts[1] });
        }
        if (parts.size() > 2) {
            builder.documentRelationships.append({ QStringLiteral("numbering"), QStringLiteral("numbering.xml") });
            builder.entries.append({ QStringLiteral("word/numbering.xml"), parts[2] });
        }
        return builder.package(parts[0]);
    });
    // Other types go to LibreOffice or to the RTF and HTML readers, which have harnesses of their own.
    if (sniffWordDocumentType(package) != WordDocumentType::officeOpenXML)
        return 0;
    try {
        WordDocumentLoader::loadData(package);
    } catch (const AppError&) {
    }
    return 0;
}
