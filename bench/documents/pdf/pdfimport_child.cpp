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
// (English) to the cache instead, as a first import leaves them. With --tenth <file>, it reads the
// file's pages with the standard bounds of work and with a tenth of them, and tells whether every
// page came out the same.
int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--tenth") == 0) {
        QCoreApplication app(argc, argv);
        const QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2]));
        const PDFImport::Analysis standard = PDFImport::analyze(url);
        const PDFImport::Analysis tenth = PDFImport::analyze(url, {}, PDFWorkLimits::divided(10));
        qint64 same = 0;
        for (size_t page = 0; page < standard.layout.pages.size() && page < tenth.layout.pages.size(); ++page)
            same += standard.layout.pages[page].text == tenth.layout.pages[page].text ? 1 : 0;
        std::printf("%lld of %lld pages the same with a tenth of the work\n", static_cast<long long>(same),
            static_cast<long long>(standard.pageCount));
        return same == standard.pageCount && tenth.pageCount == standard.pageCount ? 0 : 1;
    }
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
