/*
 * Imports made-up files of several types through LibraryStore and checks the reading that results,
 * the library's own copy, the saved index and the entry shown while an import runs. The helpers at
 * the top build PDF, Word and EPUB files as bytes; a test writes them to a folder outside the
 * library and imports them from there. The first loadContent() after importing a PDF or paged
 * document gives out content the import kept, and later loads read the library's files. Several
 * tests delete a stored file to tell the two apart, so the order of their loads matters. Failed
 * imports must leave no item, entry or file behind.
 */
#include "base/AppError.h"
#include "base/AtomicFile.h"
#include "capturetypes/TextTooLongError.h"
#include "documents/AttributedText.h"
#include "documents/language/SpellChecker.h"
#include "documents/pdf/PDFLayout.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "documents/pdf/PopplerPDFDocument.h"
#include "library/LibraryIndex.h"
#include "library/LibraryStorage.h"
#include "library/LibraryStore.h"

#include "DocxBuilder.h"
#include "EPUBBuilder.h"
#include "FilesNotWhatTheyClaim.h"
#include "PointPDFWriter.h"
#include "RawPDFWriter.h"
#include "TaskRunner.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;

namespace {

// Knows no language: PDF hyphens are kept, nothing depends on the installed dictionaries.
class NoSpellChecker : public SpellChecker {
public:
    QStringList availableLanguages() const override { return {}; }
    bool isSpelledCorrectly(const QString&, const QString&) override { return false; }
};

// A PDF of `pages` pages at 72 dpi: each page has the running header "Quarterly report", a numbered
// footer and lines of prose of its own, unless `blank`.
QByteArray pdfBytes(int pages, bool blank = false)
{
    static const QStringList prose { QStringLiteral("It was the best of times, it was the worst of times,"),
        QStringLiteral("it was the age of wisdom, it was the age of foolishness,"),
        QStringLiteral("it was the epoch of belief, it was the epoch of incredulity,"),
        QStringLiteral("it was the season of light, it was the season of darkness,"),
        QStringLiteral("it was the spring of hope, it was the winter of despair,"),
        QStringLiteral("we had everything before us, we had nothing before us,"),
        QStringLiteral("we were all going direct to heaven, we were all going"),
        QStringLiteral("direct the other way; in short, the period was so far") };
    // The folder and the PDF in it are deleted on return; the caller gets only the bytes.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("made.pdf"));
    {
        // The inner block ends the painter and then the writer, so the PDF is complete on disk
        // before it is read back.
        test::PointPDFWriter writer(path, QSizeF(420, 595));
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPointSizeF(11);
        painter.setFont(font);
        for (int p = 0; p < pages; ++p) {
            if (p > 0)
                writer.newPage();
            // The page has already been begun, so a blank document still has its full number of
            // pages.
            if (blank)
                continue;
            painter.drawText(QPointF(50, 40), QStringLiteral("Quarterly report"));
            for (int line = 0; line < 6; ++line)
                painter.drawText(QPointF(50, 90 + 15 * line), prose[(p * 3 + line) % prose.size()]);
            painter.drawText(QPointF(200, 560), QString::number(p + 1));
        }
    }
    return readWholeFile(path);
}

// Pages of other sizes, each with a line of its own, as a painting producer writes them.
QByteArray pdfOfSizes(const QList<QSizeF>& sizes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sizes.pdf"));
    {
        // The first size is needed to open the writer, so the list must not be empty.
        test::PointPDFWriter writer(path, sizes.front());
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 11));
        for (qsizetype p = 0; p < sizes.size(); ++p) {
            if (p > 0) {
                // A new size counts for pages begun after it, so it has to be set before
                // newPage().
                writer.setPageSize(QPageSize(sizes[p], QPageSize::Point));
                writer.newPage();
            }
            // Every page needs some text, as a PDF without any is refused by the import.
            painter.drawText(QPointF(30, 60), QStringLiteral("Page %1 is read aloud.").arg(p + 1));
        }
    }
    return readWholeFile(path);
}

// Pages written object by object, with `pageEntries` (boxes, rotation) for each; the page tree passes
// `treeEntries` down to its pages.
QByteArray rawPDFOfPages(const QList<QByteArray>& pageEntries, const QByteArray& treeEntries = {})
{
    // Objects are numbered by their place in the list, from 1: catalog, page tree, font, then a
    // page and its content stream in turn. Page p is object 4 + 2p and its stream 5 + 2p, so the
    // second page is 6 and draws from 7. Another object put in before the pages would shift all
    // these references.
    QByteArray kids;
    for (qsizetype p = 0; p < pageEntries.size(); ++p)
        kids += QByteArray::number(4 + 2 * p) + " 0 R ";
    QList<QByteArray> objects { "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageEntries.size()) + " " + treeEntries
            + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>" };
    for (qsizetype p = 0; p < pageEntries.size(); ++p) {
        objects << "<< /Type /Page /Parent 2 0 R " + pageEntries[p]
                + " /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(5 + 2 * p) + " 0 R >>";
        // Lines of their own in places of their own, so that none runs as a header or footer.
        static const QList<QByteArray> prose { "It was the best of times,", "it was the age of wisdom,",
            "it was the epoch of belief,", "it was the season of light," };
        // The first line of page p is at y = 450 - 40p and the second 14 points lower: 450 and 436
        // on the first page, 410 and 396 on the next.
        objects << test::pdfStream({},
            "BT /F1 12 Tf 100 " + QByteArray::number(450 - 40 * p) + " Td (" + prose[p % prose.size()]
                + ") Tj 0 -14 Td (" + prose[(p + 1) % prose.size()] + ") Tj ET");
    }
    return test::rawPDF(objects);
}

// The page break inside the first paragraph is what makes this two pages, the count
// importsEachKind() expects of paged documents.
QByteArray docxBytes()
{
    test::DocxBuilder docx;
    docx.body = QStringLiteral("<w:p><w:r><w:t>A letter on two pages.</w:t><w:br w:type=\"page\"/></w:r></w:p>"
                               "<w:p><w:r><w:t>Yours sincerely.</w:t></w:r></w:p>");
    return docx.package();
}

// The title inside the book differs from the file name, so a test can see which one is used. The
// two chapters count as two pages.
QByteArray epubBytes(const QString& folder)
{
    test::EPUBBuilder book;
    book.setTitle(QStringLiteral("The Book's Own Title"));
    book.addChapter(QStringLiteral("one"), QStringLiteral("one.xhtml"), QStringLiteral("<p>Chapter one.</p>"));
    book.addChapter(QStringLiteral("two"), QStringLiteral("two.xhtml"), QStringLiteral("<p>Chapter two.</p>"));
    return readWholeFile(book.write(folder));
}

// An item as the index stores it: its date to the whole second.
LibraryItem asStored(LibraryItem item)
{
    item.createdAt = item.createdAt.addMSecs(-item.createdAt.time().msec());
    return item;
}

// What an imported reading consists of: `pdf` sets the item's pdf, `paged` its pagedDocument, and
// `text` sets neither but gives the item a text preview.
enum class Kind { pdf, paged, text };

} // namespace

// The test data table carries the kind as an optional, which is a type of its own to Qt and needs
// its own declaration.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(std::optional<Kind>)

class DocumentImportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void importsEachKind_data();
    void importsEachKind();
    void filesNotWhatTheyClaim_data();
    void filesNotWhatTheyClaim();
    void pdfReading();
    void pdfHandOverEqualsLaterOpen_data();
    void pdfHandOverEqualsLaterOpen();
    void pagedReadingContentIsHandedOverOnce();

private:
    QString libraryPath(const QString& name = {}) const
    {
        return m_home->dataHome() + QStringLiteral("/LectoriaMac/Library/") + name;
    }
    // Writes into the folder of the sources, not into the library, so an imported copy can be told
    // from its original.
    QUrl write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_files.filePath(name);
        writeFileAtomically(path, bytes);
        return QUrl::fromLocalFile(path);
    }
    // Picks the import by file name alone, in any case of letters, whatever the bytes are. A
    // broken file named .pdf therefore takes the PDF road.
    QCoro::Task<LibraryItem> import(const QUrl& url)
    {
        return url.fileName().endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? m_store->importPDF(url)
                                                                                    : m_store->importDocument(url);
    }

    // The store is declared after the home it works in, so it is destroyed before it.
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<LibraryStore> m_store;
    NoSpellChecker m_checker;
    // Belongs to the test object and not to init(), because Qt Test calls a _data method before
    // init() runs for its first row, and importsEachKind_data() already needs this folder.
    QTemporaryDir m_files;
};

void DocumentImportTest::init()
{
    m_home = std::make_unique<test::TempHome>();
    m_store = std::make_unique<LibraryStore>();
    m_store->spellChecker = &m_checker;
    // Each data row begins with a newly loaded, empty library.
    test::run(m_store->load());
}

void DocumentImportTest::cleanup()
{
    // The store holds a plain pointer to the checker and works in the home's folder, so it is
    // destroyed while both still exist.
    m_store.reset();
    m_home.reset();
}

void DocumentImportTest::importsEachKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title"); // of the reading, or the error's description
    QTest::addColumn<QString>("entryKind");
    QTest::addColumn<std::optional<Kind>>("kind"); // none: the import fails

    // Only the last suffix is taken off for the title.
    QTest::newRow("PDF with two dots in its name") << "Report.final.pdf" << pdfBytes(3) << "Report.final"
                                                   << "PDF" << std::optional(Kind::pdf);
    // The kind is shown in capitals for every file, but the stored extension keeps the letters of
    // the name: "DOCX" here, "epub" in the next row.
    QTest::newRow("Word document in capitals") << "Letter.DOCX" << docxBytes() << "Letter"
                                               << "DOCX" << std::optional(Kind::paged);
    // While the import runs the entry is called "book", after the file; the finished reading takes
    // the title from inside the book.
    QTest::newRow("EPUB with its own title") << "book.epub" << epubBytes(m_files.path()) << "The Book's Own Title"
                                             << "EPUB" << std::optional(Kind::paged);
    // The entry shows the base name with its spaces, " Notes ", and the reading's title is
    // trimmed.
    QTest::newRow("Markdown") << " Notes .md" << QByteArray("# Notes\n\nSome *words* here.") << "Notes"
                              << "MD" << std::optional(Kind::text);
    QTest::newRow("plain text") << "plain.txt" << QByteArray("Just text.") << "plain"
                                << "TXT" << std::optional(Kind::text);

    // The file opens as a PDF and has two pages, so this failure comes from the search for text
    // and not from opening it.
    QTest::newRow("PDF without text") << "scan.pdf" << pdfBytes(2, true)
                                      << "This PDF has no selectable text, so there's nothing to read. Scanned pages "
                                         "need text recognition first."
                                      << "PDF" << std::optional<Kind>();
    QTest::newRow("not a PDF") << "broken.pdf" << QByteArray("%PDF-1.4 nothing else") << "The PDF could not be opened."
                               << "PDF" << std::optional<Kind>();
    // The bytes begin like a ZIP archive, as a real .docx does, but no archive follows.
    QTest::newRow("damaged Word document")
        << "damaged.docx" << QByteArray("PK\x03\x04 not really a package")
        << "Lectoria couldn’t open this document. It may be damaged or password-protected."
        << "DOCX" << std::optional<Kind>();
    // The UTF-8 byte order mark comes first, followed by bytes that never occur in UTF-8, so
    // decoding fails rather than giving unreadable text.
    QTest::newRow("undecodable text") << "broken.txt" << QByteArray("\xEF\xBB\xBF\xFF\xFE\xFD")
                                      << "The document text encoding is not supported."
                                      << "TXT" << std::optional<Kind>();
    QTest::newRow("white space only text")
        << "blank.txt" << QByteArray(" \n\t\n ") << "There is no readable text to open."
        << "TXT" << std::optional<Kind>();
    QTest::newRow("NUL characters as text")
        << "zeros.txt" << QByteArray(4096, '\0') << "There is no readable text to open."
        << "TXT" << std::optional<Kind>();
    // 37 is odd, so its multiples pass through all 256 byte values before they repeat: 0, 37, 74
    // and so on, with 7 * 37 = 259 giving 3. The 4096 bytes hold each value 16 times.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char(i * 37 % 256);
    QTest::newRow("binary data as text") << "data.txt" << binary << "There is no readable text to open."
                                         << "TXT" << std::optional<Kind>();
    // The same limit as every other road into the library.
    QTest::newRow("text longer than any reading")
        << "long.txt" << QByteArray("word ").repeated(TextTooLongError::maximumLength / 5 + 1)
        << TextTooLongError::message(TextTooLongError::maximumLength) << "TXT" << std::optional<Kind>();
}

void DocumentImportTest::importsEachKind()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QFETCH(QString, entryKind);
    QFETCH(std::optional<Kind>, kind);
    const QUrl url = write(name, bytes);

    // A copy of the list is taken at each change, since the store's own list is empty again by the
    // time the import has ended.
    QList<QList<LibraryStore::ImportInProgress>> shown;
    connect(m_store.get(), &LibraryStore::importsInProgressChanged, this,
        [this, &shown] { shown.append(m_store->importsInProgress()); });
    std::optional<LibraryItem> item;
    QString failure;
    try {
        item = test::run(import(url));
    } catch (const AppError& error) {
        // Not every error has a text meant for the user; the general description stands in for it.
        // Exceptions other than AppError are not caught and fail the test.
        failure = error.userFacingDescription().value_or(error.localizedDescription());
    }

    // The entry was shown, alone, while the import ran, and is gone however it ended.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].size(), 1);
    QCOMPARE(shown[0][0].title, QFileInfo(name).completeBaseName());
    QCOMPARE(shown[0][0].kind, entryKind);
    QVERIFY(shown[1].isEmpty());
    QVERIFY(m_store->importsInProgress().isEmpty());
    // Waits for storage work still queued, so that the checks on files below see the final state.
    test::run(m_store->storage().run([] {}));

    // In a failing row the title column holds the error text instead.
    if (!kind) {
        QCOMPARE(failure, title);
        QVERIFY(m_store->items().isEmpty());
        QVERIFY(!QFile::exists(libraryPath(QStringLiteral("index.json"))));
        // Nothing copied or written for it is left behind.
        for (const QString& folder : { m_store->storage().pdfsDirectory(), m_store->storage().documentsDirectory() })
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        return;
    }
    // If the import failed against expectation, the test log shows its error text.
    QVERIFY2(item, qPrintable(failure));
    QCOMPARE(m_store->items(), QList<LibraryItem> { *item });
    QCOMPARE(item->title, title);
    QCOMPARE(item->source, TextCaptureRequest::Source::droppedFile);
    QCOMPARE(item->sourceURL, std::optional<QUrl>(url));
    QCOMPARE(item->resumeOffset, qint64(0));
    QCOMPARE(item->pdf.has_value(), *kind == Kind::pdf);
    QCOMPARE(item->pagedDocument.has_value(), *kind == Kind::paged);
    QCOMPARE(item->textPreview.has_value(), *kind == Kind::text);
    // A text reading has a stored file too, but only PDF and paged documents must be byte-for-byte
    // copies of their source.
    const std::optional<QUrl> copy = m_store->fileURL(*item);
    QVERIFY(copy && QFile::exists(copy->toLocalFile()));
    if (*kind != Kind::text)
        QCOMPARE(readWholeFile(copy->toLocalFile()), bytes);
    if (*kind == Kind::paged) {
        QCOMPARE(item->pagedDocument->fileExtension, QFileInfo(name).suffix());
        QVERIFY(copy->toLocalFile().endsWith(u'.' + QFileInfo(name).suffix()));
        QCOMPARE(item->pagedDocument->pageCount, qint64(2));
    }
    // The measurements saved with the item have to fit the very text that loading it gives the
    // reader.
    const ReadingContent content = test::run(m_store->loadContent(*item));
    QCOMPARE(item->measurements, TextMeasurements(content.text));
    QCOMPARE(content.pdf.has_value(), *kind == Kind::pdf);
    QCOMPARE(content.pages.has_value(), *kind == Kind::paged);
    const LibraryIndex saved = LibraryIndex::fromJson(readWholeFile(libraryPath(QStringLiteral("index.json"))));
    QCOMPARE(saved.items, QList<LibraryItem> { asStored(*item) });
}

// Stands outside any namespace, as the macro needs, and before the first method that uses the type
// as a column.
Q_DECLARE_METATYPE(test::NotWhatItClaims)

void DocumentImportTest::filesNotWhatTheyClaim_data()
{
    using test::NotWhatItClaims;
    QTest::addColumn<QString>("name");
    QTest::addColumn<NotWhatItClaims>("shape");
    QTest::addColumn<QString>("failure"); // empty: any
    const QString unreadable
        = QStringLiteral("Lectoria couldn’t open this document. It may be damaged or password-protected.");
    // Each name stands for one road through the import, with the error that road gives. Combined
    // with the two shapes below, the four names make eight rows.
    const QList<std::pair<QString, QString>> kinds {
        { QStringLiteral("notes.txt"), QString() }, // its type is not a text's, or it is not a regular file
        { QStringLiteral("report.pdf"), QStringLiteral("The PDF could not be opened.") },
        { QStringLiteral("letter.docx"), unreadable },
        { QStringLiteral("book.epub"), unreadable },
    };
    for (const auto& [name, failure] : kinds) {
        QTest::addRow("%s, a link to /dev/zero", qPrintable(name)) << name << NotWhatItClaims::linkToDevZero << failure;
        // Opening a FIFO for reading normally waits until someone opens it for writing, and here
        // nobody does, so an import that simply opened it would hang.
        QTest::addRow("%s, a FIFO", qPrintable(name)) << name << NotWhatItClaims::fifo << failure;
    }
    // Far more bytes than any encoding needs for the longest reading: refused before it is read.
    QTest::newRow("notes.txt, a sparse file of 16 GiB")
        << "notes.txt" << NotWhatItClaims::sparseGiant << TextTooLongError::message(TextTooLongError::maximumLength);
}

// A file that is not what it claims fails its import at once, whichever road it takes, and leaves
// nothing behind.
void DocumentImportTest::filesNotWhatTheyClaim()
{
    QFETCH(QString, name);
    QFETCH(test::NotWhatItClaims, shape);
    QFETCH(QString, failure);
    // A folder for this row alone, so the odd file disappears with it.
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QVERIFY(test::makeNotWhatItClaims(path, shape));
    // Stays in scope to the end of the method, so the import and the wait for the storage both
    // fall within its life.
    const test::Watchdog watchdog("importing a file that is not what it claims");

    std::optional<QString> seen;
    try {
        test::run(import(QUrl::fromLocalFile(path)));
    } catch (const AppError& error) {
        seen = error.userFacingDescription().value_or(error.localizedDescription());
    }
    // The import has to fail, and with an AppError; success leaves this empty.
    QVERIFY(seen);
    if (!failure.isEmpty())
        QCOMPARE(*seen, failure);
    test::run(m_store->storage().run([] {}));
    QVERIFY(m_store->items().isEmpty());
    QVERIFY(m_store->importsInProgress().isEmpty());
    // All three folders are checked, as the roads store their files in different ones. Hidden
    // files are listed too, so a leftover with a leading dot would be found.
    for (const QString& folder : { m_store->storage().textsDirectory(), m_store->storage().pdfsDirectory(),
             m_store->storage().documentsDirectory() })
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void DocumentImportTest::pdfReading()
{
    const QUrl url = write(QStringLiteral("Quarterly.pdf"), pdfBytes(4));
    const LibraryItem item = test::run(m_store->importPDF(url));
    QVERIFY(item.pdf);
    QCOMPARE(item.pdf->pageCount, qint64(4));
    // Headers and footers are found and shown by example, but not read until asked for.
    QVERIFY(item.pdf->readEdges.empty());
    // at() throws if no header was found. For the footer only its presence is checked, since its
    // number differs from page to page.
    QCOMPARE(item.pdf->runningLineExamples.at(PDFPageEdge::header), QStringLiteral("Quarterly report"));
    QVERIFY(item.pdf->runningLineExamples.contains(PDFPageEdge::footer));
    test::run(m_store->storage().run([] {}));
    // The layout on disk has to be enough to rebuild the reading: the text built from it here,
    // with no edges to be read, is the measure for every load below.
    const PDFLayout layout = PDFLayout::fromJson(readWholeFile(m_store->storage().layoutPath(item.id)));
    QCOMPARE(layout.pages.size(), size_t(4));
    const PDFReadingText expected = PDFReadingTextBuilder::build(layout, {});
    QVERIFY(!expected.text.contains(QStringLiteral("Quarterly report")));
    QCOMPARE(item.measurements, TextMeasurements(expected.text));

    // The first load is the text the import built, handed over without reading the layout back.
    const QString layoutFile = m_store->storage().layoutPath(item.id);
    const QByteArray layoutBytes = readWholeFile(layoutFile);
    // With the layout gone, a load can succeed only from what the import kept in memory.
    QVERIFY(QFile::remove(layoutFile));
    const ReadingContent handedOver = test::run(m_store->loadContent(item));
    QCOMPARE(handedOver.text, expected.text);
    QCOMPARE(handedOver.pdf->map, expected.map);
    QCOMPARE(handedOver.pdf->fileURL, m_store->fileURL(item).value());
    // The kept text has been given out and the layout is missing, so the second load fails. This
    // shows that it is handed over once only.
    QVERIFY(test::failureOf(m_store->loadContent(item)));
    writeFileAtomically(layoutFile, layoutBytes);

    // Then each load rebuilds the same text and map, as a new source.
    const ReadingContent first = test::run(m_store->loadContent(item));
    const ReadingContent second = test::run(m_store->loadContent(item));
    QCOMPARE(first.text, expected.text);
    QCOMPARE(first.pdf->map, expected.map);
    QCOMPARE(second.text, first.text);
    QCOMPARE(second.pdf->map, first.pdf->map);
    // Equal content still gets an identity of its own at each load.
    QVERIFY(first.pdf->id != second.pdf->id);
    QCOMPARE(first.pdf->fileURL, m_store->fileURL(item).value());
}

void DocumentImportTest::pdfHandOverEqualsLaterOpen_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QSizeF>>("shown"); // each page as the reader shows it, in points

    QTest::newRow("painted, portrait and landscape")
        << pdfOfSizes({ QSizeF(420, 595), QSizeF(842, 595), QSizeF(300, 300) })
        << QList<QSizeF> { QSizeF(420, 595), QSizeF(842, 595), QSizeF(300, 300) };
    // The crop box on the second page leaves 576 - 36 = 540 by 756 - 36 = 720 points, shown as 720
    // by 540 after a quarter turn. The turn by 270 swaps 300 and 500, while the one by 180 changes
    // no size.
    QTest::newRow("written, cropped and turned")
        << rawPDFOfPages({ "/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792] /CropBox [36 36 576 756] /Rotate 90",
               "/MediaBox [0 0 300 500] /Rotate 270", "/MediaBox [0 0 400 200] /Rotate 180" })
        << QList<QSizeF> { QSizeF(612, 792), QSizeF(720, 540), QSizeF(500, 300), QSizeF(400, 200) };
    // The first page takes the quarter turn from the page tree and is shown as 700 by 500. The
    // second has a /Rotate of its own, and its 0 overrides the tree's 90.
    QTest::newRow("written, turned by the page tree")
        << rawPDFOfPages({ "/MediaBox [0 0 500 700]", "/MediaBox [0 0 500 700] /Rotate 0" }, "/Rotate 90")
        << QList<QSizeF> { QSizeF(700, 500), QSizeF(500, 700) };
}

// What the import hands to the reader with a new PDF reading is what the reading gets when it is
// opened later from the library: the same text and map, and the page sizes the reader's own pass over
// the stored copy measures.
void DocumentImportTest::pdfHandOverEqualsLaterOpen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QSizeF>, shown);
    const LibraryItem item = test::run(m_store->importPDF(write(QStringLiteral("sizes.pdf"), bytes)));
    QVERIFY(item.pdf);
    QCOMPARE(item.pdf->pageCount, qint64(shown.size()));

    // This has to be the first load after the import, as only that one gets the kept content with
    // its page sizes.
    const ReadingContent handedOver = test::run(m_store->loadContent(item));
    QVERIFY(handedOver.pdf);
    QVERIFY(handedOver.pdf->pageSizes);
    const std::unique_ptr<PopplerPDFDocument> stored
        = PopplerPDFDocument::open(m_store->storage().pdfPath(item.id), true);
    QVERIFY(stored);
    QCOMPARE(*handedOver.pdf->pageSizes, stored->pageSizes());
    // Compared with sizes worked out by hand as well, so a mistake shared by the import and the
    // later measuring would still show.
    QCOMPARE(*handedOver.pdf->pageSizes, std::vector<QSizeF>(shown.begin(), shown.end()));

    // The kept content is used up, so this load goes through the stored files as it would for a
    // reading opened from the library.
    const ReadingContent later = test::run(m_store->loadContent(item));
    QVERIFY(later.pdf);
    QCOMPARE(later.text, handedOver.text);
    QCOMPARE(later.pdf->map, handedOver.pdf->map);
    QCOMPARE(later.pdf->fileURL, handedOver.pdf->fileURL);
    // Opened from the library, the reader measures the pages of the file itself.
    QVERIFY(!later.pdf->pageSizes);
}

void DocumentImportTest::pagedReadingContentIsHandedOverOnce()
{
    const QByteArray bytes = epubBytes(m_files.path());
    const LibraryItem book = test::run(m_store->importDocument(write(QStringLiteral("book.epub"), bytes)));
    // Imported after the book and loaded before it, to show that neither step pushes out the
    // content kept for the book.
    const LibraryItem note = test::run(m_store->importDocument(write(QStringLiteral("note.txt"), "A note.")));
    // Loading another reading leaves the kept content in place.
    QCOMPARE(test::run(m_store->loadContent(note)).text, QStringLiteral("A note."));

    // Without the library's copy, only the content the import kept can be had, and only once.
    const QString copy = m_store->fileURL(book).value().toLocalFile();
    // Takes away the only other source, so a successful load proves that the content came from the
    // import.
    QVERIFY(QFile::remove(copy));
    const ReadingContent first = test::run(m_store->loadContent(book));
    QVERIFY(first.pages && !first.pdf);
    QCOMPARE(first.pages->text->string(), first.text);
    QCOMPARE(book.measurements, TextMeasurements(first.text));
    // The first load used up the kept content, and there is no file left to read.
    QVERIFY(test::failureOf(m_store->loadContent(book)));

    // Then the copy is loaded each time, as a new source.
    writeFileAtomically(copy, bytes);
    const ReadingContent second = test::run(m_store->loadContent(book));
    QVERIFY(second.pages);
    QVERIFY(second.pages->id != first.pages->id);
    QCOMPARE(second.text, first.text);
    // Compares the texts themselves and not the pointers, so the styling of the reloaded book has
    // to match too.
    QCOMPARE(*second.pages->text, *first.pages->text);
    QCOMPARE(second.pages->pageSetup, first.pages->pageSetup);
}

// Drawing text with QPainter needs a running GUI application, which this macro sets up before the
// tests run.
QTEST_MAIN(DocumentImportTest)
#include "tst_documentimport.moc"
