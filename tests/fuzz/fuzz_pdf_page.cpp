// A PDF's first pages as the import reads them and the reader draws them, within a tenth of the
// standard bounds of work: whatever the file asks for, each page ends, read and drawn or left out.
#include "FuzzSupport.h"

#include "documents/pdf/PopplerPDFDocument.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

using namespace lectoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_pdf_page";
    static char* argv[] = { name, nullptr };
    static QGuiApplication* application = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)application;
    const QString path = fuzz::scratchFolder().filePath(QStringLiteral("page.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const auto document = PopplerPDFDocument::open(path, true, PDFWorkLimits::divided(10));
    if (!document || document->isLocked())
        return 0;
    for (qint64 page = 0; page < std::min<qint64>(document->pageCount(), 3); ++page) {
        const std::optional<PDFPageText> text = document->pageText(page);
        if (text) {
            for (const PDFPageText::Word& word : text->words)
                fuzz::require(word.range.location >= 0 && word.range.location + word.range.length <= text->text.size(),
                    "word inside its page's text");
        }
        bool undrawable = false;
        const QImage picture = document->render(page, 36, {}, &undrawable);
        fuzz::require(picture.isNull() == undrawable, "a page is drawn or said to be undrawable");
    }
    return 0;
}
