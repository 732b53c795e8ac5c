// Hostile documents and audio: the time of deeply nested markup, the GUI thread's longest stall while a book
// loads or a file is imported, and the peak memory of small files that inflate far. Each memory case loads its file in
// a child process of its own (this program started again with --load), which reports its peak resident size, so one
// case's memory does not hide another's.
#include "DocxBuilder.h"
#include "EPUBBuilder.h"
#include "FilesNotWhatTheyClaim.h"
#include "MP3Fixture.h"
#include "OpenDocumentBuilder.h"
#include "RawPDFWriter.h"
#include "RawZipWriter.h"
#include "TaskRunner.h"

#include "base/AppError.h"
#include "base/async/Concurrent.h"
#include "documents/DocumentArchive.h"
#include "documents/layout/LaidOutPages.h"
#include "documents/loading/DocumentLoader.h"
#include "documents/pdf/PDFImport.h"
#include "documents/pdf/PopplerPDFDocument.h"
#include "documents/text/DocumentText.h"
#include "library/LibraryStorage.h"
#include "library/LibraryStore.h"
#include "platform/audio/MP3Decoder.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace lectoria;

namespace {

QString nestedMarkup(int depth)
{
    return QStringLiteral("<div>x").repeated(depth) + QStringLiteral("</div>").repeated(depth);
}

// One row of `cells` cells over `cells` rows of one cell: a grid of cells × cells places to Qt.
QString tableGridMarkup(int cells)
{
    return QStringLiteral("<table><tr>") + QStringLiteral("<td>x</td>").repeated(cells) + QStringLiteral("</tr>")
        + QStringLiteral("<tr><td>x</td></tr>").repeated(cells) + QStringLiteral("</table>");
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

const QByteArray prose = "<p>The river ran quietly past the old mill, and the children counted the boats that "
                         "drifted by. <i>Indeed.</i></p>\n";

// An OpenDocument text of one table: 300 rows of 300 cells as written, or a row and a cell that
// repeat 1,000 times each.
QByteArray openDocumentTable(bool repeated)
{
    const QByteArray head
        = R"(<?xml version="1.0" encoding="UTF-8"?>)"
          R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
          R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
          R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2">)"
          R"(<office:body><office:text><table:table table:name="T">)";
    const QByteArray tail = "</table:table></office:text></office:body></office:document-content>";
    QByteArray unit;
    qint64 count = 0;
    if (repeated) {
        unit = R"(<table:table-column table:number-columns-repeated="1000"/>)"
               R"(<table:table-row table:number-rows-repeated="1000">)"
               R"(<table:table-cell table:number-columns-repeated="1000"><text:p>a</text:p></table:table-cell>)"
               R"(</table:table-row>)";
        count = 1;
    } else {
        unit = "<table:table-row>" + QByteArray("<table:table-cell><text:p>a</text:p></table:table-cell>").repeated(300)
            + "</table:table-row>";
        count = 300;
    }
    test::RawZipWriter zip;
    zip.addFile("mimetype", "application/vnd.oasis.opendocument.text");
    zip.addRepeated("content.xml", head, unit, count, tail);
    zip.addFile("META-INF/manifest.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0")"
        R"( manifest:version="1.2"><manifest:file-entry manifest:full-path="/")"
        R"( manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
        R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
        R"(</manifest:manifest>)");
    return zip.finish();
}

// `count` pages of a line of prose; the first `costly` of them draw after it forms that each draw the
// next twice, 30 deep.
QByteArray pagesWithCostlyOnes(int count, int costly)
{
    const auto ref = [](qsizetype object) { return QByteArray::number(object) + " 0 R"; };
    const qsizetype firstForm = 4 + 2 * qsizetype(count);
    QList<QByteArray> objects { "<< /Type /Catalog /Pages 2 0 R >>", {},
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>" };
    QList<QByteArray> kids;
    for (int p = 0; p < count; ++p) {
        const qsizetype page = objects.size() + 1;
        kids.append(ref(page));
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 3 0 R >> "
                       "/XObject << /X "
            + ref(firstForm) + " >> >> /Contents " + ref(page + 1) + " >>");
        const QByteArray line = "BT /F1 11 Tf 50 500 Td (The river ran quietly past the old mill.) Tj ET\n";
        objects.append(test::pdfStream({}, p < costly ? line + "/X Do" : line));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids.join(' ') + "] /Count " + QByteArray::number(count) + " >>";
    for (int level = 0; level < 30; ++level) {
        const QByteArray next = level + 1 < 30 ? "<< /XObject << /X " + ref(firstForm + level + 1) + " >> >>" : "<< >>";
        objects.append(test::pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 420 595] /Resources " + next,
            level + 1 < 30 ? QByteArray("/X Do /X Do") : QByteArray("BT /F1 11 Tf 50 400 Td (Hello) Tj ET")));
    }
    return test::rawPDF(objects);
}

// The fixtures of the memory cases, by name.
QByteArray fixture(const QString& name)
{
    test::EPUBBuilder book;
    if (name == u"epub-200-chapters") { // an ordinary book of about a million characters
        for (int c = 0; c < 200; ++c)
            book.addChapter(QStringLiteral("c%1").arg(c), QStringLiteral("c%1.xhtml").arg(c),
                QString::fromLatin1(prose).repeated(45));
        return book.build();
    }
    if (name == u"epub-nested-20000") { // a few kilobytes of nested divisions
        book.addChapter(QStringLiteral("deep"), QStringLiteral("deep.xhtml"), nestedMarkup(20'000));
        return book.build();
    }
    if (name == u"epub-spine-100000-repeats") { // one chapter that the spine names 100,000 times
        book.addManifestItem({ QStringLiteral("c"), QStringLiteral("c.xhtml") });
        book.addPackageFile(QStringLiteral("c.xhtml"), test::EPUBBuilder::xhtml(QString::fromLatin1(prose)));
        for (int i = 0; i < 100'000; ++i)
            book.addSpineEntry({ QStringLiteral("c"), std::nullopt });
        return book.build();
    }
    if (name == u"epub-250-MB-chapter") {
        book.addRepeatedChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), prose, 250'000'000 / prose.size());
        return book.build();
    }
    if (name == u"epub-text-near-the-limit" || name == u"epub-markup-over-the-limit") {
        // Two chapters of 8 MB come to just under the text limit and are read; four of 20 MB pass
        // no markup limit.
        const bool near = name == u"epub-text-near-the-limit";
        for (int c = 0; c < (near ? 2 : 4); ++c)
            book.addRepeatedChapter(QStringLiteral("c%1").arg(c), QStringLiteral("c%1.xhtml").arg(c), prose,
                (near ? 8'000'000 : 20'000'000) / prose.size());
        return book.build();
    }
    if (name == u"epub-dense-elements") {
        book.addRepeatedChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), "<b>a</b>", 3'000'000);
        return book.build();
    }
    if (name == u"epub-table-grid") { // one row of 20,000 cells over 20,000 rows of one: it loads as text
        book.addChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), tableGridMarkup(20'000));
        return book.build();
    }
    if (name == u"epub-most-elements") { // just within the limits: it loads
        book.addRepeatedChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), "<b>a</b>", 199'000);
        return book.build();
    }
    // 490,000 cells that the grid check lets through, a table as written; and 99,856, just within the
    // cell limit.
    if (name == u"epub-table-700-by-700" || name == u"epub-table-316-by-316") {
        const int side = name == u"epub-table-700-by-700" ? 700 : 316;
        const QString row
            = QStringLiteral("<tr>") + QStringLiteral("<td>a</td>").repeated(side) + QStringLiteral("</tr>");
        book.addChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"),
            QStringLiteral("<table>") + row.repeated(side) + QStringLiteral("</table>"));
        return book.build();
    }
    // Illustrations of 2 MiB of drawing each (46,000 small shapes) beside a short chapter: they are no
    // text, so the book loads. Twenty are drawn; of forty, those past the drawing budget are left out.
    if (name == u"epub-twenty-2-MiB-illustrations" || name == u"epub-forty-2-MiB-illustrations") {
        QByteArray picture = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"800\">";
        for (int i = 0; picture.size() < 2 * 1024 * 1024; ++i)
            picture += "<path d=\"M" + QByteArray::number((i * 37) % 590) + " " + QByteArray::number((i * 53) % 790)
                + " l6 2 l-2 7 z\" fill=\"#" + QByteArray::number(0x100000 + (i * 7919) % 0xEFFFFF, 16) + "\"/>\n";
        picture += "</svg>";
        QString pictures;
        for (int i = 0; i < (name == u"epub-twenty-2-MiB-illustrations" ? 20 : 40); ++i) {
            book.addPackageFile(QStringLiteral("p%1.svg").arg(i), picture);
            pictures += QStringLiteral("<p><img src=\"p%1.svg\"/></p>").arg(i);
        }
        book.addChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), QString::fromLatin1(prose) + pictures);
        return book.build();
    }
    if (name == u"epub-attributes-500000") { // one paragraph of 500,000 attributes, within the book's limit
        QString list;
        for (int i = 0; i < 500'000; ++i)
            list += QStringLiteral(" a%1=\"1\"").arg(i);
        book.addChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), QStringLiteral("<p%1>text</p>").arg(list));
        return book.build();
    }
    // A table of 1,000 × 1,000 cells, 5 MB, read as an HTML file.
    if (name == u"html-table-1000-by-1000") {
        const QByteArray row = "<tr>" + QByteArray("<td>x").repeated(1'000) + "\n";
        return "<html><body><table>" + row.repeated(1'000) + "</table></body></html>";
    }
    if (name == u"epub-paragraphs") { // just within the element limits, each element a paragraph
        book.addRepeatedChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), "<p>a</p>", 199'000);
        return book.build();
    }
    // 30 forms that each draw the next twice: 2^29 lines of text, imported or drawn by the page view
    if (name.startsWith(u"pdf-nested-forms"))
        return test::nestedFormsPDF(30);
    // Content that draws content without poppler asking the device, imported or drawn: each is past a
    // page's bounds, drawn or not.
    if (name.startsWith(u"pdf-pattern-fan-out"))
        return test::costlyPages::patternFanOut(30);
    if (name.startsWith(u"pdf-pattern-tiny-cells"))
        return test::costlyPages::patternCells(0.001);
    if (name.startsWith(u"pdf-pattern-text-cells"))
        return test::costlyPages::patternCells(0.06, true);
    if (name.startsWith(u"pdf-function-shading"))
        return test::costlyPages::functionShading(800);
    if (name.startsWith(u"pdf-image-1e10-pixels"))
        return test::costlyPages::image(100'000, 100'000);
    if (name.startsWith(u"pdf-groups-fan-out"))
        return test::costlyPages::groupsFanOut(30);
    if (name.startsWith(u"pdf-glyph-fan-out"))
        return test::costlyPages::glyphFanOut(30);
    // 600 pages that share the nested forms: refused once more pages than a document may leave out are
    // past their bounds; and one such page among 300 of prose, left out while the rest is read.
    if (name.startsWith(u"pdf-prose-page")) // the peer: a page of one line of prose
        return pagesWithCostlyOnes(1, 0);
    if (name == u"pdf-600-costly-pages" || name == u"pdf-one-costly-page-of-300")
        return pagesWithCostlyOnes(
            name == u"pdf-600-costly-pages" ? 600 : 300, name == u"pdf-600-costly-pages" ? 600 : 1);
    // Free-format frame headers (no bitrate, so the decoder looks ahead for the next frame) and
    // nothing else, 1,880 bytes; and an honest minute of speech-service audio, which the bounds admit.
    if (name == u"mp3-free-format-headers")
        return QByteArray("\xff\xfb\x00\x00", 4).repeated(470);
    if (name == u"mp3-one-minute") {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("tone.mp3"));
        QFile file(path);
        return test::writeToneMP3(path, 60 * 24'000, 440.0, 24'000, 1) && file.open(QIODevice::ReadOnly)
            ? file.readAll()
            : QByteArray();
    }
    test::DocxBuilder docx;
    if (name == u"docx-paragraphs") // 748,000 elements, just within the element limit
        return docx.packageRepeating(QStringLiteral("<w:p><w:r><w:t>a</w:t></w:r></w:p>"), 187'000);
    if (name == u"docx-table-cells" || name == u"docx-table-cells-within") // 450,000 or 99,950 cells in rows of 50
        return docx.packageRepeating(QStringLiteral("<w:tbl><w:tr>")
                + QStringLiteral("<w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>").repeated(50)
                + QStringLiteral("</w:tr></w:tbl>"),
            name == u"docx-table-cells" ? 9'000 : 1'999);
    if (name == u"docx-page-breaks") // a page for each of 149,000 paragraphs, within the element limit
        return docx.packageRepeating(
            QStringLiteral("<w:p><w:r><w:t>a</w:t><w:br w:type=\"page\"/></w:r></w:p>"), 149'000);
    if (name == u"odt-table-cells" || name == u"odt-repeated-cells")
        return openDocumentTable(name == u"odt-repeated-cells");
    // A spreadsheet object whose formatted tail repeats a million empty cells: no text, so it loads.
    if (name == u"odt-embedded-sheet-repeated-cells")
        return test::openDocumentWithRepeatedCells({ QStringLiteral("Sales this year.") }, 1'000'000, true);
    // The main part named by its relationship word/document.bin: 2 million paragraphs (104 KB), or
    // 300,000 table cells in rows of 50 (three times the cell limit).
    if (name == u"docx-bin-paragraphs" || name == u"docx-bin-table-cells") {
        docx.documentPath = docx.documentTarget = QStringLiteral("word/document.bin");
        if (name == u"docx-bin-paragraphs")
            return docx.packageRepeating(QStringLiteral("<w:p><w:r><w:t>a</w:t></w:r></w:p>"), 2'000'000);
        return docx.packageRepeating(QStringLiteral("<w:tbl><w:tr>")
                + QStringLiteral("<w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>").repeated(50)
                + QStringLiteral("</w:tr></w:tbl>"),
            6'000);
    }
    // The reported main parts that began with no "<": word/document.bin of 500,000 table cells in rows
    // of 50 after 2,048 spaces, after a byte-order mark and 3,000 newlines, or in EBCDIC.
    if (name == u"docx-bin-after-spaces" || name == u"docx-bin-after-a-mark-and-newlines"
        || name == u"docx-bin-in-EBCDIC") {
        docx.documentPath = docx.documentTarget = QStringLiteral("word/document.bin");
        if (name == u"docx-bin-after-spaces")
            docx.documentLead = QByteArray(2'048, ' ');
        else if (name == u"docx-bin-after-a-mark-and-newlines")
            docx.documentLead = "\xEF\xBB\xBF" + QByteArray(3'000, '\n');
        else
            docx.documentInEBCDIC = true;
        return docx.packageRepeating(QStringLiteral("<w:tbl><w:tr>")
                + QStringLiteral("<w:tc><w:p/></w:tc>").repeated(50) + QStringLiteral("</w:tr></w:tbl>"),
            10'000);
    }
    // One paragraph of 500,000 attributes; a root of 200,000 namespace declarations.
    if (name == u"docx-attributes-500000" || name == u"docx-namespaces-200000") {
        QByteArray list;
        const bool declarations = name == u"docx-namespaces-200000";
        for (int i = 0; i < (declarations ? 200'000 : 500'000); ++i)
            list += declarations ? " xmlns:n" + QByteArray::number(i) + "=\"urn:x" + QByteArray::number(i) + "\""
                                 : " w:a" + QByteArray::number(i) + "=\"1\"";
        const QByteArray root = "<w:document xmlns:w=\"" + test::DocxBuilder::wordNamespace.toUtf8() + "\"";
        const QByteArray paragraph = "<w:p><w:r><w:t>Readable text.</w:t></w:r></w:p>";
        return docx.package(declarations
                ? root + list + "><w:body>" + paragraph + "</w:body></w:document>"
                : root + "><w:body><w:p" + list + "><w:r><w:t>x</w:t></w:r></w:p></w:body></w:document>");
    }
    // As Word writes paragraphs, with revision marks and spacing: 140,000 of them come to 700,000
    // elements and 1,400,000 attributes, within both limits.
    if (name == u"docx-attributes-within")
        return docx.packageRepeating(
            QStringLiteral("<w:p w:rsidR=\"00A1\" w:rsidRDefault=\"00A1\" w:rsidP=\"00A1\" w:rsidRPr=\"00B2\">"
                           "<w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
                           "</w:pPr><w:r w:rsidRPr=\"00B2\"><w:t xml:space=\"preserve\">a </w:t></w:r></w:p>"),
            140'000);
    if (name == u"odt-attributes-500000") {
        QByteArray list;
        for (int i = 0; i < 500'000; ++i)
            list += " text:a" + QByteArray::number(i) + "=\"1\"";
        return test::openDocumentWithMarkup({}, QString::fromLatin1("<text:p" + list + ">x</text:p>"));
    }
    if (name == u"docx-dense-runs")
        return docx.packageRepeating(QStringLiteral("<w:p><w:r><w:t>a</w:t></w:r></w:p>"), 5'000'000);
    if (name == u"docx-long-text")
        return docx.packageRepeating(
            QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(QString::fromLatin1(prose).repeated(40)), 20'000);
    return {};
}

// The fixture's file name: its kind from the start of the case's name.
QString fileName(const QString& name)
{
    return QStringLiteral("f.") + name.section(u'-', 0, 0);
}

// The peak resident size of this program since it started (VmHWM): unlike getrusage's maximum it
// leaves out the parent's pages the process had before exec.
long long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// As the audio engine decodes a chunk: its length scanned, then every frame read.
QString decodeMP3(const QString& path)
{
    MP3Decoder decoder(path);
    const qint64 frames = decoder.scanFrameCount();
    decoder.seek(0);
    std::vector<float> buffer(size_t(4096 * decoder.format().channels));
    qint64 read = 0;
    for (qsizetype got; (got = decoder.read(buffer.data(), 4096)) > 0;)
        read += got;
    return QStringLiteral("decoded %1 of %2 frames").arg(read).arg(frames);
}

// As the PDF reader shows a page: its text for the highlight, then its picture (at 72 dpi, or at
// 150, a page's width on a wide window, for cases whose name ends so).
QString drawPDFPage(const QString& path, double dpi)
{
    const auto document = PopplerPDFDocument::open(path, true);
    if (!document)
        return QStringLiteral("not opened");
    const bool text = document->pageText(0).has_value();
    bool undrawable = false;
    const bool picture = !document->render(0, dpi, {}, &undrawable).isNull();
    if (text && !picture && undrawable)
        return QStringLiteral("text read, picture past its bounds");
    return text || picture ? QStringLiteral("drawn") : QStringLiteral("refused (neither text nor picture)");
}

// The processor time of this program since it started, in milliseconds: on a busy machine its own
// figure, where the time that passed also counts the others'.
long long processorMilliseconds()
{
    timespec spent {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return static_cast<long long>(spent.tv_sec) * 1000 + spent.tv_nsec / 1'000'000;
}

// The child: loads the file and prints its outcome, its peak resident size, its time and its processor
// time.
int loadInChild(const QString& path, const QString& name)
{
    QElapsedTimer timer;
    timer.start();
    QString outcome;
    try {
        if (name.endsWith(u"-drawn") || path.endsWith(u".mp3")) {
            outcome = path.endsWith(u".mp3") ? decodeMP3(path)
                                             : drawPDFPage(path, name.endsWith(u"-150-dpi-drawn") ? 150 : 72);
            std::printf("%s\n%lld\n%lld\n%lld\n", qPrintable(outcome), peakResidentKiB(),
                static_cast<long long>(timer.elapsed()), processorMilliseconds());
            return 0;
        }
        if (path.endsWith(u".pdf")) {
            const PDFImport::Analysis analysis = PDFImport::analyze(QUrl::fromLocalFile(path));
            const auto empty = std::count_if(analysis.layout.pages.begin(), analysis.layout.pages.end(),
                [](const PDFLayout::Page& page) { return page.text.isEmpty(); });
            outcome = QStringLiteral("read %1 pages, %2 empty").arg(analysis.pageCount).arg(empty);
            std::printf("%s\n%lld\n%lld\n%lld\n", qPrintable(outcome), peakResidentKiB(),
                static_cast<long long>(timer.elapsed()), processorMilliseconds());
            return 0;
        }
        if (path.endsWith(u".html")) { // as the import of a text file does
            outcome = QStringLiteral("read %1 characters").arg(DocumentLoader::readText(path).size());
            std::printf("%s\n%lld\n%lld\n%lld\n", qPrintable(outcome), peakResidentKiB(),
                static_cast<long long>(timer.elapsed()), processorMilliseconds());
            return 0;
        }
        // As the import does: the document is loaded, then laid out on its pages to count them.
        const PagedDocument document = test::run(DocumentLoader::loadPaged(path));
        const LaidOutPages pages(document.text, document.pageSetup, PagedDocument::maximumPageCount);
        if (pages.exceedsPages())
            outcome = QStringLiteral("refused beyond %1 pages").arg(PagedDocument::maximumPageCount);
        else
            outcome = QStringLiteral("loaded %1 units on %2 pages").arg(document.text->length()).arg(pages.pageCount());
    } catch (const AppError& error) {
        outcome = QStringLiteral("refused (%1 %2)").arg(error.domain()).arg(error.code());
    }
    std::printf("%s\n%lld\n%lld\n%lld\n", qPrintable(outcome), peakResidentKiB(),
        static_cast<long long>(timer.elapsed()), processorMilliseconds());
    return 0;
}

void BM_PeakMemory(benchmark::State& state, const QString& name)
{
    QTemporaryDir folder;
    const QByteArray bytes = fixture(name);
    const QString path = folder.filePath(fileName(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        state.SkipWithError("fixture not written");
        return;
    }
    file.close();
    QStringList lines;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--load"), path, name });
        child.waitForFinished(-1);
        lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n');
    }
    if (lines.size() < 3) {
        state.SkipWithError("the child did not report");
        return;
    }
    state.SetLabel(lines[0].toStdString());
    state.counters["file_KB"] = double(bytes.size()) / 1024;
    state.counters["peak_MB"] = lines[1].toDouble() / 1024;
    state.counters["child_ms"] = lines[2].toDouble();
    if (lines.size() > 3 && !lines[3].isEmpty())
        state.counters["child_cpu_ms"] = lines[3].toDouble();
}

// Files that are not what they claim, in the library's place of its own files or imported as text.
// The library cases take a library folder whose index or reading text is replaced; the text cases a
// file of the size their name gives.
const QUuid claimedReading = QUuid::fromString(QStringLiteral("0E6A1B8C-2F4D-4C1A-9B7E-5D3F2A1C0B9E"));

// Writes `bytes` of `unit` repeated (cut to size) without holding them all.
bool writeRepeated(const QString& path, const QByteArray& unit, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block = unit.repeated((1 << 20) / unit.size() + 1).left(1 << 20);
    for (qint64 written = 0; written < bytes; written += block.size())
        if (file.write(block.constData(), std::min<qint64>(block.size(), bytes - written)) < 0)
            return false;
    return true;
}

// The case's file or library folder inside `folder`: the path its child takes.
QString claimFixture(const QString& folder, const QString& name)
{
    using test::NotWhatItClaims;
    if (name.startsWith(u"library-")) {
        const QString root = folder + QStringLiteral("/Library");
        const LibraryStorage storage(root, folder + QStringLiteral("/no-history.json"));
        const QString path = name.contains(u"-index-") ? storage.indexPath() : storage.textPath(claimedReading);
        const NotWhatItClaims shape = name.endsWith(u"fifo") ? NotWhatItClaims::fifo : NotWhatItClaims::linkToDevZero;
        return test::makeNotWhatItClaims(path, shape) ? root : QString();
    }
    const QString path = folder + QStringLiteral("/f.txt");
    const qint64 megabytes = name.section(u'-', 1, 1).chopped(2).toLongLong() * 1'000'000;
    bool written = false;
    if (name.endsWith(u"NUL")) {
        written = writeRepeated(path, QByteArray(1, '\0'), megabytes);
    } else if (name.endsWith(u"invalid-UTF-8")) { // Latin-1 prose: text, but not UTF-8
        written = writeRepeated(path, "Le caf\xe9 na\xeff, la cr\xe8me br\xfbl\xe9e et l'\xe9t\xe9. ", megabytes);
    } else if (name.endsWith(u"random-bytes")) {
        QByteArray noise(1 << 20, Qt::Uninitialized);
        QRandomGenerator random(64);
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        written = writeRepeated(path, noise, megabytes);
    } else {
        written = writeRepeated(path, prose, megabytes);
    }
    return written ? path : QString();
}

// The child's work for a case: the library's start or a reading's opening, or a text file's import.
QString claimInChild(const QString& path, const QString& name)
{
    try {
        if (name.startsWith(u"library-")) {
            LibraryStorage storage(path, path + QStringLiteral("/../no-history.json"));
            if (name.contains(u"-index-"))
                return QStringLiteral("loaded %1 readings").arg(storage.loadIndex().items.size());
            return QStringLiteral("read %1 units").arg(storage.readText(claimedReading).size());
        }
        LibraryStore store;
        test::run(store.load());
        const LibraryItem item = test::run(store.importDocument(QUrl::fromLocalFile(path)));
        return QStringLiteral("imported %1 units").arg(item.measurements.length);
    } catch (const AppError& error) {
        return QStringLiteral("refused (%1 %2)").arg(error.domain()).arg(error.code());
    }
}

// A case's child is given two minutes: one that waits on a FIFO or reads a device never ends.
void BM_NotWhatItClaims(benchmark::State& state, const QString& name)
{
    QTemporaryDir folder;
    const QString path = claimFixture(folder.path(), name);
    if (path.isEmpty()) {
        state.SkipWithError("fixture not written");
        return;
    }
    QStringList lines;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--claim"), path, name });
        if (!child.waitForFinished(120'000)) {
            child.kill();
            child.waitForFinished(-1);
            state.SkipWithError("the child waited or read for two minutes");
            return;
        }
        lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n');
    }
    if (lines.size() < 3) {
        state.SkipWithError("the child did not report");
        return;
    }
    state.SetLabel(lines[0].toStdString());
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024;
    state.counters["peak_MB"] = lines[1].toDouble() / 1024;
    state.counters["child_ms"] = lines[2].toDouble();
    state.counters["child_cpu_ms"] = lines.value(3).toDouble(); // the whole child's, its start included
}

void BM_NestedHTMLImport(benchmark::State& state)
{
    const QByteArray markup = nestedMarkup(int(state.range(0))).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(importHTML(markup));
    state.counters["bytes"] = double(markup.size());
}

// Markup that Qt's importer once spent minutes on although it is small: a list of many items, a table
// whose grid is far larger than its cells, and deep nesting that a stray quote or a style sheet hid
// from the flattening.
void BM_BoundedHTMLImport(benchmark::State& state, const QString& markup)
{
    const QByteArray bytes = markup.toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(importHTML(bytes));
    state.counters["bytes"] = double(bytes.size());
}

void BM_NestedEPUBChapter(benchmark::State& state)
{
    QTemporaryDir folder;
    test::EPUBBuilder builder;
    builder.addChapter(QStringLiteral("deep"), QStringLiteral("deep.xhtml"), nestedMarkup(int(state.range(0))));
    const QString path = builder.write(folder.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(DocumentLoader::loadPaged(path)));
}

// The longest time the GUI thread went without running its events while a 200-chapter book of about
// a million characters loaded.
void BM_GUIThreadStallDuringEPUBLoad(benchmark::State& state)
{
    QTemporaryDir folder;
    test::EPUBBuilder builder;
    for (int c = 0; c < 200; ++c)
        builder.addChapter(
            QStringLiteral("c%1").arg(c), QStringLiteral("c%1.xhtml").arg(c), QString::fromLatin1(prose).repeated(45));
    const QString path = builder.write(folder.path());
    qint64 longest = 0;
    for (auto _ : state) {
        QElapsedTimer sinceLast;
        sinceLast.start();
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, sinceLast.restart()); });
        ticks.start();
        benchmark::DoNotOptimize(QCoro::waitFor(DocumentLoader::loadPaged(path)));
    }
    state.counters["longest_stall_ms"] = double(longest);
}

// The longest time the GUI thread went without running its events while a file was imported into the
// library (loaded, laid out on pages, counted, copied and indexed) or refused.
void BM_GUIThreadStallDuringImport(benchmark::State& state, const QString& name)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(fileName(name)), fixture(name));
    LibraryStore store;
    test::run(store.load());
    qint64 longest = 0;
    QString outcome;
    for (auto _ : state) {
        QElapsedTimer sinceLast;
        sinceLast.start();
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, sinceLast.restart()); });
        ticks.start();
        try {
            const LibraryItem item = test::run(store.importDocument(QUrl::fromLocalFile(path)));
            outcome = QStringLiteral("imported");
        } catch (const AppError& error) {
            outcome = QStringLiteral("refused (%1 %2)").arg(error.domain()).arg(error.code());
        }
    }
    state.SetLabel(outcome.toStdString());
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024;
    state.counters["longest_stall_ms"] = double(longest);
}

// Unpacking alone, remote references stripped from every web resource: two chapters of 8 MB.
void BM_ExtractLargeBook(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path
        = writeFile(folder.filePath(QStringLiteral("book.epub")), fixture(QStringLiteral("epub-text-near-the-limit")));
    for (auto _ : state) {
        QTemporaryDir target;
        DocumentArchive::extractAll(path, target.filePath(QStringLiteral("book")), 20'000, 1 << 28, 1 << 29);
    }
}

} // namespace

BENCHMARK(BM_ExtractLargeBook)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NestedHTMLImport)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_BoundedHTMLImport, list_of_10000_items,
    QStringLiteral("<ul>") + QStringLiteral("<li>x</li>").repeated(10'000) + QStringLiteral("</ul>"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_BoundedHTMLImport, table_grid_2000_by_2000, tableGridMarkup(2'000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_BoundedHTMLImport, nesting_20000_behind_a_stray_quote,
    QStringLiteral("<meta charset=a\"b>") + nestedMarkup(20'000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_BoundedHTMLImport, nesting_20000_in_a_style_sheet_left_open,
    QStringLiteral("<style>p{") + QStringLiteral("<div>x").repeated(20'000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_NestedEPUBChapter)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GUIThreadStallDuringEPUBLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_GUIThreadStallDuringImport, epub_200_chapters, QStringLiteral("epub-200-chapters"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_GUIThreadStallDuringImport, epub_nested_20000, QStringLiteral("epub-nested-20000"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_GUIThreadStallDuringImport, epub_spine_100000_repeats, QStringLiteral("epub-spine-100000-repeats"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_GUIThreadStallDuringImport, epub_table_grid, QStringLiteral("epub-table-grid"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_GUIThreadStallDuringImport, epub_text_near_the_limit, QStringLiteral("epub-text-near-the-limit"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_GUIThreadStallDuringImport, epub_most_elements, QStringLiteral("epub-most-elements"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_GUIThreadStallDuringImport, epub_250_MB_chapter, QStringLiteral("epub-250-MB-chapter"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_GUIThreadStallDuringImport, docx_long_text, QStringLiteral("docx-long-text"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_nested_forms, QStringLiteral("pdf-nested-forms"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_nested_forms_drawn, QStringLiteral("pdf-nested-forms-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_prose_page_drawn, QStringLiteral("pdf-prose-page-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_prose_page_150_dpi_drawn, QStringLiteral("pdf-prose-page-150-dpi-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_pattern_fan_out, QStringLiteral("pdf-pattern-fan-out"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_pattern_fan_out_drawn, QStringLiteral("pdf-pattern-fan-out-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_pattern_fan_out_150_dpi_drawn, QStringLiteral("pdf-pattern-fan-out-150-dpi-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_pattern_tiny_cells, QStringLiteral("pdf-pattern-tiny-cells"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_pattern_tiny_cells_drawn, QStringLiteral("pdf-pattern-tiny-cells-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(
    BM_PeakMemory, pdf_pattern_tiny_cells_150_dpi_drawn, QStringLiteral("pdf-pattern-tiny-cells-150-dpi-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_pattern_text_cells, QStringLiteral("pdf-pattern-text-cells"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_pattern_text_cells_drawn, QStringLiteral("pdf-pattern-text-cells-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(
    BM_PeakMemory, pdf_pattern_text_cells_150_dpi_drawn, QStringLiteral("pdf-pattern-text-cells-150-dpi-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_function_shading, QStringLiteral("pdf-function-shading"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_function_shading_drawn, QStringLiteral("pdf-function-shading-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(
    BM_PeakMemory, pdf_function_shading_150_dpi_drawn, QStringLiteral("pdf-function-shading-150-dpi-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_image_1e10_pixels, QStringLiteral("pdf-image-1e10-pixels"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_image_1e10_pixels_drawn, QStringLiteral("pdf-image-1e10-pixels-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(
    BM_PeakMemory, pdf_image_1e10_pixels_150_dpi_drawn, QStringLiteral("pdf-image-1e10-pixels-150-dpi-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_groups_fan_out, QStringLiteral("pdf-groups-fan-out"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_groups_fan_out_drawn, QStringLiteral("pdf-groups-fan-out-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_groups_fan_out_150_dpi_drawn, QStringLiteral("pdf-groups-fan-out-150-dpi-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_glyph_fan_out, QStringLiteral("pdf-glyph-fan-out"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_glyph_fan_out_drawn, QStringLiteral("pdf-glyph-fan-out-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_glyph_fan_out_150_dpi_drawn, QStringLiteral("pdf-glyph-fan-out-150-dpi-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_nested_forms_150_dpi_drawn, QStringLiteral("pdf-nested-forms-150-dpi-drawn"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_600_costly_pages, QStringLiteral("pdf-600-costly-pages"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, pdf_one_costly_page_of_300, QStringLiteral("pdf-one-costly-page-of-300"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, mp3_free_format_headers, QStringLiteral("mp3-free-format-headers"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, mp3_one_minute, QStringLiteral("mp3-one-minute"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_nested_20000, QStringLiteral("epub-nested-20000"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_spine_100000_repeats, QStringLiteral("epub-spine-100000-repeats"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_250_MB_chapter, QStringLiteral("epub-250-MB-chapter"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_text_near_the_limit, QStringLiteral("epub-text-near-the-limit"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_markup_over_the_limit, QStringLiteral("epub-markup-over-the-limit"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_dense_elements, QStringLiteral("epub-dense-elements"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_table_grid, QStringLiteral("epub-table-grid"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_most_elements, QStringLiteral("epub-most-elements"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_table_700_by_700, QStringLiteral("epub-table-700-by-700"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_table_316_by_316, QStringLiteral("epub-table-316-by-316"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_table_cells_within, QStringLiteral("docx-table-cells-within"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_paragraphs, QStringLiteral("epub-paragraphs"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_paragraphs, QStringLiteral("docx-paragraphs"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_table_cells, QStringLiteral("docx-table-cells"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_page_breaks, QStringLiteral("docx-page-breaks"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, odt_table_cells, QStringLiteral("odt-table-cells"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, odt_repeated_cells, QStringLiteral("odt-repeated-cells"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_bin_paragraphs, QStringLiteral("docx-bin-paragraphs"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_bin_table_cells, QStringLiteral("docx-bin-table-cells"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, odt_embedded_sheet_repeated_cells, QStringLiteral("odt-embedded-sheet-repeated-cells"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_bin_after_spaces, QStringLiteral("docx-bin-after-spaces"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(
    BM_PeakMemory, docx_bin_after_a_mark_and_newlines, QStringLiteral("docx-bin-after-a-mark-and-newlines"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_bin_in_EBCDIC, QStringLiteral("docx-bin-in-EBCDIC"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_attributes_500000, QStringLiteral("docx-attributes-500000"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_namespaces_200000, QStringLiteral("docx-namespaces-200000"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_attributes_within, QStringLiteral("docx-attributes-within"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, odt_attributes_500000, QStringLiteral("odt-attributes-500000"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_twenty_2_MiB_illustrations, QStringLiteral("epub-twenty-2-MiB-illustrations"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_forty_2_MiB_illustrations, QStringLiteral("epub-forty-2-MiB-illustrations"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, epub_attributes_500000, QStringLiteral("epub-attributes-500000"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, html_table_1000_by_1000, QStringLiteral("html-table-1000-by-1000"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_dense_runs, QStringLiteral("docx-dense-runs"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, docx_long_text, QStringLiteral("docx-long-text"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_CAPTURE(BM_NotWhatItClaims, library_index_link_to_dev_zero, QStringLiteral("library-index-link-to-dev-zero"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_NotWhatItClaims, library_index_fifo, QStringLiteral("library-index-fifo"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_NotWhatItClaims, library_text_link_to_dev_zero, QStringLiteral("library-text-link-to-dev-zero"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_NotWhatItClaims, library_text_fifo, QStringLiteral("library-text-fifo"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_NotWhatItClaims, txt_100MB_NUL, QStringLiteral("txt-100MB-NUL"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_NotWhatItClaims, txt_60MB_NUL, QStringLiteral("txt-60MB-NUL"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_NotWhatItClaims, txt_50MB_invalid_UTF_8, QStringLiteral("txt-50MB-invalid-UTF-8"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_NotWhatItClaims, txt_50MB_random_bytes, QStringLiteral("txt-50MB-random-bytes"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_NotWhatItClaims, txt_100MB_text, QStringLiteral("txt-100MB-text"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_NotWhatItClaims, txt_20MB_text, QStringLiteral("txt-20MB-text"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The peer: the longest text a reading takes, imported.
BENCHMARK_CAPTURE(BM_NotWhatItClaims, txt_16MB_text, QStringLiteral("txt-16MB-text"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The library of the import cases lives in a folder of its own.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QGuiApplication application(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--claim") {
        QElapsedTimer timer;
        timer.start();
        const QString outcome = claimInChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        std::printf("%s\n%lld\n%lld\n%lld\n", qPrintable(outcome), peakResidentKiB(),
            static_cast<long long>(timer.elapsed()), processorMilliseconds());
        return 0;
    }
    if (argc >= 3 && QByteArray(argv[1]) == "--load")
        return loadInChild(QString::fromLocal8Bit(argv[2]), argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    // Writes a memory case's file, for looking at it with other tools.
    if (argc == 4 && QByteArray(argv[1]) == "--write") {
        QFile file(QString::fromLocal8Bit(argv[3]));
        return file.open(QIODevice::WriteOnly) && file.write(fixture(QString::fromLocal8Bit(argv[2]))) > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
