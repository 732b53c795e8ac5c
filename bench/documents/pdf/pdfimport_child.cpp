// One PDF import as a process of its own, as pdftotext is one: bench_pdfimport runs it on each book.
// It links what the import needs and nothing else (no Qt Gui, no network), for in the application
// every library is loaded long before a file is dropped.
#include "documents/language/HunspellSpellChecker.h"
#include "documents/pdf/PDFImport.h"
#include "documents/pdf/PDFReadingTextBuilder.h"

#include "TaskRunner.h"

#include <QCoreApplication>

#include <cstdio>

using namespace lectoria;

// The whole import of the file (extraction, running lines, hyphen decisions, reading text and its
// map), as the library runs it. With --word-lists, it writes the word lists of the books' language
// (English) to the cache instead, as a first import leaves them.
int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    QCoreApplication app(argc, argv);
    if (qstrcmp(argv[1], "--word-lists") == 0) {
        const HunspellSpellChecker& checker = HunspellSpellChecker::shared();
        for (const QString& language : checker.availableLanguages())
            if (language.startsWith(QLatin1String("en_")) && !checker.writeWordList(language))
                return 1;
        return 0;
    }
    // Word lists wait for the import, as they do for the library's.
    const HunspellSpellChecker::ImportRunning running;
    const PDFImport::Result result = test::run(PDFImport::run(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]))));
    const PDFReadingText reading = PDFReadingTextBuilder::build(result.layout, {});
    std::printf("%lld pages, %lld units\n", static_cast<long long>(result.pageCount),
        static_cast<long long>(reading.text.size()));
    return reading.text.isEmpty() ? 1 : 0;
}
