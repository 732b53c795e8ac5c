#include "PointPDFWriter.h"
#include "RawPDFWriter.h"
#include "TaskRunner.h"
#include "documents/pdf/PDFImport.h"
#include "documents/pdf/PDFImportError.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "documents/pdf/PDFRunningLineDetector.h"
#include "documents/pdf/PopplerPDFDocument.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <set>

using namespace lectoria;

Q_DECLARE_METATYPE(lectoria::PDFWorkLimits)

namespace {

enum class Producer { painter, logicalNames, visualNames };

struct TextLine {
    QString text;
    double x = 50;
    double baseline = 0; // from the top of the page, in points
    double size = 11;
    QString family = QStringLiteral("DejaVu Serif");
};

struct PageContent {
    std::vector<TextLine> lines;
    bool image = false;
};

// Writes a PDF at 72 dpi, so painter units are PDF points.
void writePDF(const QString& path, const std::vector<PageContent>& pages)
{
    test::PointPDFWriter writer(path, QSizeF(420, 595));
    QPainter painter(&writer);
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        if (pages[p].image) {
            QImage picture(64, 64, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            painter.drawImage(QRectF(60, 60, 300, 300), picture);
        }
        for (const TextLine& line : pages[p].lines) {
            QFont font(line.family);
            font.setPointSizeF(line.size);
            painter.setFont(font);
            painter.drawText(QPointF(line.x, line.baseline), line.text);
        }
    }
}

// Body lines from the top of the text block down, 15 points apart.
std::vector<TextLine> body(const QStringList& texts, double top = 90)
{
    std::vector<TextLine> lines;
    for (int i = 0; i < texts.size(); ++i)
        lines.push_back({ texts[i], 50, top + 15 * i });
    return lines;
}

const QStringList prose {
    QStringLiteral("It was the best of times, it was the worst of times,"),
    QStringLiteral("it was the age of wisdom, it was the age of foolishness,"),
    QStringLiteral("it was the epoch of belief, it was the epoch of incredulity,"),
    QStringLiteral("it was the season of light, it was the season of darkness,"),
    QStringLiteral("it was the spring of hope, it was the winter of despair."),
};

QUrl fileURL(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// A well-formed PDF whose page tree is empty.
QByteArray zeroPagePDF()
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    offsets.append(pdf.size());
    pdf += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    offsets.append(pdf.size());
    pdf += "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 3\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer << /Root 1 0 R /Size 3 >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The boxes a view draws for a piece of the reading text: the unit boxes of the page words.
std::vector<QRectF> highlightBoxes(const PDFPageText& page, const PDFTextMap& map, qint64 from, qint64 to)
{
    std::vector<QRectF> boxes;
    for (const auto& piece : map.pageRanges(from, to))
        for (qint64 at = piece.location; at < piece.location + piece.length; ++at)
            for (const auto& word : page.words)
                if (at >= word.range.location && at < word.range.location + word.range.length)
                    boxes.push_back(word.unitBounds[static_cast<size_t>(at - word.range.location)]);
    return boxes;
}

QRectF unitedBoxes(const std::vector<QRectF>& boxes)
{
    QRectF united;
    for (const QRectF& box : boxes)
        united = united.isNull() ? box : united.united(box);
    return united;
}

void verifyMapAgainstPages(const PDFLayout& layout, const PDFReadingText& reading)
{
    for (const auto& segment : reading.map.segments())
        QCOMPARE(reading.text.mid(segment.contentLocation, segment.length),
            layout.pages[static_cast<size_t>(segment.page)].text.mid(segment.pageLocation, segment.length));
}

// 160 pages written as another producer writes them: a page tree four levels deep whose root gives
// every page its media box and resources, one font shared by all, every eleventh page turned and
// every thirteenth cropped; each page has a header, three body lines and a page number.
QByteArray longObjectByObjectPDF()
{
    const auto ref = [](qsizetype object) { return QByteArray::number(object) + " 0 R"; };
    // 1 catalog, 2 font, 3 root of the page tree; then each inner node, each page and its content.
    QList<QByteArray> objects { "<< /Type /Catalog /Pages 3 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", {} };
    const auto add = [&](const QByteArray& object) {
        objects.append(object);
        return objects.size();
    };
    const auto literal = [](const QString& text) { return "(" + text.toLatin1() + ")"; };
    int pageNumber = 0;
    QList<QByteArray> rootKids;
    for (int a = 0; a < 4; ++a) {
        const qsizetype middle = add({});
        QList<QByteArray> middleKids;
        for (int b = 0; b < 4; ++b) {
            const qsizetype leaf = add({});
            QList<QByteArray> pages;
            for (int c = 0; c < 10; ++c, ++pageNumber) {
                const int p = pageNumber;
                QByteArray content
                    = "BT /F1 9 Tf 50 555 Td " + literal(QStringLiteral("A Tale of Layout")) + " Tj ET\n";
                const QStringList lines { prose[p % 5], QStringLiteral("page %1 of the long book").arg(p),
                    prose[(p + 2) % 5] };
                for (int l = 0; l < lines.size(); ++l)
                    content += "BT /F1 11 Tf 50 " + QByteArray::number(505 - 15 * l) + " Td " + literal(lines[l])
                        + " Tj ET\n";
                content += "BT /F1 9 Tf 190 35 Td " + literal(QStringLiteral("Page %1").arg(p + 1)) + " Tj ET";
                const qsizetype stream = add(test::pdfStream({}, content));
                QByteArray page = "<< /Type /Page /Parent " + ref(leaf) + " /Contents " + ref(stream);
                if (p % 11 == 0 && p > 0)
                    page += " /Rotate 90";
                if (p % 13 == 0 && p > 0)
                    page += " /CropBox [10 40 410 540]";
                pages.append(ref(add(page + " >>")));
            }
            objects[leaf - 1] = "<< /Type /Pages /Parent " + ref(middle) + " /Kids [" + pages.join(' ') + "] /Count "
                + QByteArray::number(pages.size()) + " >>";
            middleKids.append(ref(leaf));
        }
        objects[middle - 1] = "<< /Type /Pages /Parent 3 0 R /Kids [" + middleKids.join(' ') + "] /Count 40 >>";
        rootKids.append(ref(middle));
    }
    objects[2] = "<< /Type /Pages /Kids [" + rootKids.join(' ')
        + "] /Count 160 /MediaBox [0 0 420 595] /Resources << /Font << /F1 2 0 R >> >> >>";
    return test::rawPDF(objects);
}

} // namespace

Q_DECLARE_METATYPE(Producer)

class PDFImportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void runningHeadersAndFooters();
    void hyphenatedLineEnds();
    void imageOnlyPage();
    void rightToLeftLinesReadInLogicalOrder();
    void mixedDirectionLinesKeepNumbersAndBrackets_data();
    void mixedDirectionLinesKeepNumbersAndBrackets();
    void ligatureLettersShareTheirGlyph();
    void parallelExtractionMatchesOneDocument_data();
    void parallelExtractionMatchesOneDocument();
    void fileChangedWhileImported_data();
    void fileChangedWhileImported();
    void refusals_data();
    void refusals();
    void drawingBeyondItsBounds_data();
    void drawingBeyondItsBounds();
    void pagesPastTheirBoundsAreLeftOut_data();
    void pagesPastTheirBoundsAreLeftOut();
    void ordinaryDocumentsWithinATenthOfTheWork();

private:
    QTemporaryDir m_dir;
};

void PDFImportTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void PDFImportTest::runningHeadersAndFooters()
{
    const QString path = m_dir.filePath(QStringLiteral("book.pdf"));
    std::vector<PageContent> pages;
    for (int p = 0; p < 4; ++p) {
        PageContent page;
        page.lines.push_back({ QStringLiteral("A Tale of Layout"), 50, 40, 9 });
        for (const TextLine& line : body({ prose[p], prose[p + 1] }))
            page.lines.push_back(line);
        page.lines.push_back({ QStringLiteral("Page %1").arg(p + 9), 190, 560, 9 });
        pages.push_back(page);
    }
    writePDF(path, pages);

    const PDFImport::Result result = test::run(PDFImport::run(fileURL(path)));
    QCOMPARE(result.pageCount, 4);
    const PDFLayout& layout = result.layout;
    QCOMPARE(layout.runningLines.size(), size_t(8));
    for (const auto& [id, edge] : layout.runningLines) {
        const auto& page = layout.pages[static_cast<size_t>(id.page)];
        const auto& line = page.lines[static_cast<size_t>(id.line)];
        const QString text = page.text.mid(line.range.lower, line.range.length());
        QCOMPARE(text,
            edge == PDFPageEdge::header ? QStringLiteral("A Tale of Layout")
                                        : QStringLiteral("Page %1").arg(id.page + 9));
        // y grows upward: headers lie above footers.
        QVERIFY(edge == PDFPageEdge::header ? line.bounds.y() > 500 : line.bounds.y() < 100);
    }
    QCOMPARE(PDFRunningLineDetector::examples(layout.pages, layout.runningLines),
        (std::map<PDFPageEdge, QString> { { PDFPageEdge::header, QStringLiteral("A Tale of Layout") },
            { PDFPageEdge::footer, QStringLiteral("Page 9") } }));

    const PDFReadingText reading = PDFReadingTextBuilder::build(layout, {});
    QVERIFY(!reading.text.contains(QStringLiteral("Layout")) && !reading.text.contains(QStringLiteral("Page")));
    QVERIFY(reading.text.startsWith(prose[0] + u' ' + prose[1] + u' ' + prose[1]));
    verifyMapAgainstPages(layout, reading);
    const PDFReadingText withHeaders = PDFReadingTextBuilder::build(layout, { PDFPageEdge::header });
    QVERIFY(withHeaders.text.startsWith(QStringLiteral("A Tale of Layout\n\n") + prose[0]));
    QCOMPARE(PDFLayout::fromJson(layout.toJson()), layout);
}

void PDFImportTest::hyphenatedLineEnds()
{
    const QString path = m_dir.filePath(QStringLiteral("hyphens.pdf"));
    QStringList lines = prose;
    lines << QStringLiteral("and the story was contin-") << QStringLiteral("ued after a well-")
          << QStringLiteral("known pause in the telling of it.");
    writePDF(path, { { body(lines) } });

    const PDFImport::Result result = test::run(PDFImport::run(fileURL(path)));
    QCOMPARE(result.layout.lineEndHyphens,
        (std::map<QString, bool> { { QStringLiteral("contin-ued"), true }, { QStringLiteral("well-known"), false } }));
    const PDFReadingText reading = PDFReadingTextBuilder::build(result.layout, {});
    QVERIFY2(
        reading.text.endsWith(QStringLiteral("the story was continued after a well-known pause in the telling of it.")),
        qPrintable(reading.text));
    verifyMapAgainstPages(result.layout, reading);
}

void PDFImportTest::imageOnlyPage()
{
    const QString path = m_dir.filePath(QStringLiteral("scan.pdf"));
    writePDF(path, { { body({ prose[0] }) }, { {}, true }, { body({ prose[1] }) } });
    const PDFImport::Result result = test::run(PDFImport::run(fileURL(path)));
    QCOMPARE(result.layout.pages.size(), size_t(3));
    QCOMPARE(result.layout.pages[1].text, QString());
    QVERIFY(result.layout.pages[1].lines.empty());
    QCOMPARE(result.layout.pages[2].text.trimmed(), prose[1]);

    // Only images: the import succeeds; there is just nothing to read.
    const QString scanned = m_dir.filePath(QStringLiteral("scanned.pdf"));
    writePDF(scanned, { { {}, true }, { {}, true } });
    const PDFImport::Result images = test::run(PDFImport::run(fileURL(scanned)));
    QCOMPARE(images.pageCount, 2);
    QVERIFY(PDFReadingTextBuilder::build(images.layout, {}).text.isEmpty());
}

void PDFImportTest::rightToLeftLinesReadInLogicalOrder()
{
    QVERIFY2(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")), "The Hebrew and Arabic lines need DejaVu Sans.");
    const QString hebrew = QString::fromUtf8("שלום עולם");
    const QString mixed = QString::fromUtf8("מחיר 25 שקל (כולל) ABC def");
    const QString arabic = QString::fromUtf8("مرحبا بالعالم");
    const QString path = m_dir.filePath(QStringLiteral("rtl.pdf"));
    const QString sans = QStringLiteral("DejaVu Sans");
    // Every other line twice as large, so each line is a paragraph of its own.
    writePDF(path, { { { { hebrew, 50, 90, 9, sans }, { mixed, 50, 150, 20, sans }, { arabic, 50, 210, 9, sans } } } });

    const PDFImport::Result result = test::run(PDFImport::run(fileURL(path)));
    const PDFReadingText reading = PDFReadingTextBuilder::build(result.layout, {});
    // The writer stores Arabic as presentation forms; compatibility folding gives the letters back.
    QCOMPARE(reading.text.normalized(QString::NormalizationForm_KC), hebrew + "\n\n" + mixed + "\n\n" + arabic);
    verifyMapAgainstPages(result.layout, reading);

    const auto withBoxes = PopplerPDFDocument::open(path, true);
    const std::optional<PDFPageText> page = withBoxes->pageText(0);
    QVERIFY(page);
    QCOMPARE(page->text, result.layout.pages[0].text);
    const auto boxesOf = [&](const QString& word) {
        const qint64 at = reading.text.indexOf(word);
        return highlightBoxes(*page, reading.map, at, at + word.size());
    };
    // Right to left: the first word stands right of the second, and each word's first letter is its
    // rightmost.
    const std::vector<QRectF> shalom = boxesOf(QString::fromUtf8("שלום"));
    const std::vector<QRectF> olam = boxesOf(QString::fromUtf8("עולם"));
    QCOMPARE(shalom.size(), size_t(4));
    QCOMPARE(olam.size(), size_t(4));
    QVERIFY(unitedBoxes(olam).right() <= unitedBoxes(shalom).left());
    for (const auto* word : { &shalom, &olam })
        for (size_t i = 1; i < word->size(); ++i)
            QVERIFY((*word)[i].x() < (*word)[i - 1].x());
    // The number and the Latin words keep their left-to-right order inside the right-to-left line.
    const std::vector<QRectF> price = boxesOf(QString::fromUtf8("מחיר"));
    const std::vector<QRectF> number = boxesOf(QStringLiteral("25"));
    const std::vector<QRectF> latin = boxesOf(QStringLiteral("ABC def"));
    QCOMPARE(number.size(), size_t(2));
    QVERIFY(number[0].x() < number[1].x());
    QVERIFY(unitedBoxes(number).right() <= unitedBoxes(price).left());
    QVERIFY(latin.front().x() < latin.back().x());
    QVERIFY(unitedBoxes(latin).right() <= unitedBoxes(number).left());
    // A parenthesis drawn mirrored reads as what it is.
    QVERIFY(reading.text.contains(QString::fromUtf8("(כולל)")));
}

void PDFImportTest::mixedDirectionLinesKeepNumbersAndBrackets_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("lineAbove");
    QTest::addColumn<Producer>("producer");
    // Each line from three producers: this toolkit's painter, which shapes the line and names each glyph
    // by its shape, and two that draw the glyphs in their visual order and name them by the text's
    // characters or by their shape.
    const auto rows = [](const char* name, const QString& line, const QString& lineAbove = {}, bool painted = true) {
        if (painted)
            QTest::addRow("%s, painter", name) << line << lineAbove << Producer::painter;
        QTest::addRow("%s, logical names", name) << line << lineAbove << Producer::logicalNames;
        QTest::addRow("%s, visual names", name) << line << lineAbove << Producer::visualNames;
    };
    rows("code point inside Arabic", QString::fromUtf8("الحرف U+0621 هو الهمزة"));
    rows("code point in parentheses", QString::fromUtf8("الهمزة (U+0621) حرف"));
    rows("code point at the left end", QString::fromUtf8("رمز الهمزة U+0621"));
    rows("digits, brackets and Latin", QString::fromUtf8("الحرف [U+0621] رقم 12، والقوس (أ) ثم ABC 3.5%."));
    rows("command with a Latin argument", QString::fromUtf8("برای شروع \\begin{document} را بنویسید"));
    rows("command with a Persian argument", QString::fromUtf8("دستور \\section{مقدمه} عنوان است"));
    rows("more Latin than Persian", QString::fromUtf8("از \\usepackage{xepersian} استفاده کنید"));
    rows("Latin line with an Arabic letter", QString::fromUtf8("The letter ء is hamza (U+0621), 1 of 28."));
    rows("Hebrew list of numbers", QString::fromUtf8("ראו פרקים 12, 17 בספר"));
    rows("Arabic list of numbers", QString::fromUtf8("انظر الفصول 12، 17 من الكتاب"));
    rows("Arabic range", QString::fromUtf8("الصفحات 3-10 من الكتاب"));
    rows("Hebrew range", QString::fromUtf8("ראו עמודים 3-10 בספר"));
    rows("citation in brackets", QString::fromUtf8("כפי שנאמר [13] בספר"));
    // Its bracket pairs neither way: the citation above shows how the producer names brackets.
    rows(
        "numbered item under a citation", QString::fromUtf8("1) פריט ראשון"), QString::fromUtf8("כפי שנאמר [13] בספר"));
    rows("Latin word in parentheses", QString::fromUtf8("המילה אמא (mother) בעברית"));
    rows("command in a Persian sentence", QString::fromUtf8("بسته \\usepackage{verbatim} را بارگذاری کنید"));
    // More Latin letters than Persian ones, and a Latin letter at one end: the page's other lines show
    // it is a right-to-left paragraph.
    rows("command ending a Persian line", QString::fromUtf8("برای متن خام از \\usepackage{verbatim}"),
        QString::fromUtf8("این بسته متن را همانطور که نوشته شده نشان میدهد"));
    // No font here draws the Urdu yeh barree, and the painter draws marks apart from their letters.
    rows("lam-alef in Urdu", QString::fromUtf8("اس علاقے میں"), {}, false);
    rows("vowel marks", QString::fromUtf8("قَالَ مُحَمَّدٌ 12، 17"), {}, false);
    rows("lam-alef with hamza", QString::fromUtf8("مكتوب بالإنجليزية هنا"));
}

// Each line is drawn as a paragraph of its own direction, the one its first letter gives.
void PDFImportTest::mixedDirectionLinesKeepNumbersAndBrackets()
{
    QFETCH(QString, line);
    QFETCH(QString, lineAbove);
    QFETCH(Producer, producer);
    const QString path = m_dir.filePath(QStringLiteral("mixed.pdf"));
    QStringList lines { line };
    if (!lineAbove.isEmpty())
        lines.prepend(lineAbove);
    if (producer == Producer::painter) {
        std::vector<TextLine> drawn;
        for (const QString& text : lines)
            drawn.push_back({ text, 30, 90 + 15 * double(drawn.size()), 11, QStringLiteral("DejaVu Sans") });
        writePDF(path, { { drawn } });
    } else {
        const auto names
            = producer == Producer::logicalNames ? test::ToUnicodeNames::logical : test::ToUnicodeNames::visual;
        QList<QStringList> glyphs;
        for (const QString& text : lines)
            glyphs.append(test::drawnGlyphs(text, names));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(test::drawnGlyphsPDF(glyphs));
    }
    const auto document = PopplerPDFDocument::open(path);
    QVERIFY(document);
    const std::optional<PDFPageText> page = document->pageText(0);
    QVERIFY(page);
    // The painter stores Arabic as presentation forms; compatibility folding gives the letters back.
    QCOMPARE(page->text.normalized(QString::NormalizationForm_KC), lines.join(u'\n') + u'\n');
}

// Lam-alef is one glyph for two letters: each letter is highlighted on its own half, lam on the right
// where it is drawn, and the two halves make the glyph.
void PDFImportTest::ligatureLettersShareTheirGlyph()
{
    const QString path = m_dir.filePath(QStringLiteral("ligature.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(
        test::drawnGlyphsPDF({ test::drawnGlyphs(QString::fromUtf8("اس علاقے میں"), test::ToUnicodeNames::logical) }));
    file.close();
    const auto document = PopplerPDFDocument::open(path, true);
    QVERIFY(document);
    const std::optional<PDFPageText> page = document->pageText(0);
    QVERIFY(page);
    const qint64 lam = page->text.indexOf(QString::fromUtf8("لا"));
    QVERIFY(lam > 0);
    std::vector<QRectF> boxes;
    for (const qint64 at : { lam - 1, lam, lam + 1, lam + 2 })
        for (const auto& word : page->words)
            if (at >= word.range.location && at < word.range.location + word.range.length)
                boxes.push_back(word.unitBounds[static_cast<size_t>(at - word.range.location)]);
    QCOMPARE(boxes.size(), size_t(4));
    // ain, lam, alef, qaf from right to left; lam and alef split the glyph's 6 points between them.
    for (size_t i = 1; i < boxes.size(); ++i)
        QVERIFY(boxes[i].right() <= boxes[i - 1].left() + 0.01);
    QCOMPARE(boxes[1].width() + boxes[2].width(), 6.0);
    QCOMPARE(boxes[2].right(), boxes[1].left());
}

void PDFImportTest::parallelExtractionMatchesOneDocument_data()
{
    QTest::addColumn<bool>("objectByObject");
    QTest::addColumn<qint64>("bytesInMemory");
    const qint64 inMemory = PDFWorkLimits::standard().bytesInMemory;
    QTest::newRow("Qt's PDF writer: one flat page tree, a font per file") << false << inMemory;
    QTest::newRow("written object by object: a deep page tree, inherited boxes, turned and cropped pages")
        << true << inMemory;
    // Beyond the size read into memory, each worker reads the file itself.
    QTest::newRow("Qt's PDF writer, read from disk") << false << qint64(0);
    QTest::newRow("written object by object, read from disk") << true << qint64(0);
}

// The pages spread over every worker, each with a document of its own, read exactly as one
// document reads them on one thread: text, lines, sizes, running lines and the layout file's bytes.
void PDFImportTest::parallelExtractionMatchesOneDocument()
{
    QFETCH(bool, objectByObject);
    QFETCH(qint64, bytesInMemory);
    PDFWorkLimits limits;
    limits.bytesInMemory = bytesInMemory;
    const QString path = m_dir.filePath(QStringLiteral("long.pdf"));
    if (objectByObject) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(longObjectByObjectPDF());
    } else {
        std::vector<PageContent> pages;
        for (int p = 0; p < 64; ++p)
            pages.push_back(
                { body({ prose[p % 5], QStringLiteral("page %1 of the long book").arg(p), prose[(p + 2) % 5] }),
                    p % 7 == 3 });
        writePDF(path, pages);
    }
    const auto document = PopplerPDFDocument::open(path);
    QVERIFY(document);
    std::vector<QSizeF> sizes;
    PDFLayout sequential = PDFLayout::extract(*document, {}, &sizes);
    const qint64 pageCount = document->pageCount();
    QCOMPARE(sizes, document->pageSizes());
    std::vector<QSizeF> parallelSizes;
    const PDFLayout parallel = PDFLayout::extractInParallel(
        [&] { return PopplerPDFDocument::open(path); }, pageCount, 4, {}, &parallelSizes);
    QCOMPARE(parallel, sequential);
    QCOMPARE(parallelSizes, sizes);
    const PDFImport::Analysis analysis = PDFImport::analyze(fileURL(path), {}, limits);
    QCOMPARE(analysis.layout.pages, sequential.pages);
    // The import's own documents measure the pages as the views' document does.
    QCOMPARE(analysis.pageSizes, sizes);
    sequential.runningLines = PDFRunningLineDetector::detect(sequential.pages);
    QVERIFY(!sequential.runningLines.empty());
    QCOMPARE(analysis.layout.runningLines, sequential.runningLines);
    QCOMPARE(analysis.layout.toJson(), sequential.toJson());

    if (objectByObject) {
        QCOMPARE(pageCount, 160);
        QCOMPARE(sequential.pages[37].text,
            QStringLiteral("A Tale of Layout\n") + prose[2] + u'\n' + QStringLiteral("page 37 of the long book\n")
                + prose[4] + QStringLiteral("\nPage 38\n"));
        QCOMPARE(sizes[0], QSizeF(420, 595));
        QCOMPARE(sizes[11], QSizeF(595, 420)); // turned a quarter
        QCOMPARE(sizes[13], QSizeF(400, 500)); // cropped
        return;
    }
    QCOMPARE(
        sequential.pages[5].text, prose[0] + u'\n' + QStringLiteral("page 5 of the long book\n") + prose[2] + u'\n');

    // For views: a box per UTF-16 unit of every word, inside the word's box, in y-up page space.
    const auto withBoxes = PopplerPDFDocument::open(path, true);
    const auto page = withBoxes->pageText(5);
    QVERIFY(page && !page->words.empty());
    QCOMPARE(page->text, sequential.pages[5].text);
    for (const auto& word : page->words) {
        QCOMPARE(qsizetype(word.unitBounds.size()), qsizetype(word.range.length));
        for (const QRectF& box : word.unitBounds)
            QVERIFY(word.bounds.adjusted(-0.01, -0.01, 0.01, 0.01).contains(box));
        QVERIFY(word.bounds.y() > 400); // the first lines sit near the top of a 595-point page
    }
}

void PDFImportTest::fileChangedWhileImported_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("cut to nothing") << QStringLiteral("empty");
    QTest::newRow("cut in half") << QStringLiteral("half");
    QTest::newRow("replaced by another PDF") << QStringLiteral("other");
}

// A file changed on disk once its first page is read is still imported whole as it was when the
// import read it: every worker reads the one copy read at the start, none the changed file.
void PDFImportTest::fileChangedWhileImported()
{
    QFETCH(QString, change);
    const QString path = m_dir.filePath(QStringLiteral("changing.pdf"));
    const QByteArray original = longObjectByObjectPDF();
    const auto write = [&](const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(original));
    const PDFImport::Analysis untouched = PDFImport::analyze(fileURL(path));
    QCOMPARE(untouched.pageCount, 160);

    const QString otherPath = m_dir.filePath(QStringLiteral("other.pdf"));
    writePDF(otherPath, { { body({ prose[0], prose[1] }), false }, { body({ prose[2] }), false } });
    QFile otherFile(otherPath);
    QVERIFY(otherFile.open(QIODevice::ReadOnly));
    const QByteArray changed = change == u"empty" ? QByteArray()
        : change == u"half"                       ? original.left(original.size() / 2)
                                                  : otherFile.readAll();
    std::atomic<bool> done { false };
    std::atomic<bool> written { false };
    const PDFImport::Analysis analysis = PDFImport::analyze(fileURL(path), [&](qint64, qint64, const PDFLayout::Page&) {
        if (!done.exchange(true))
            written = write(changed);
    });
    QVERIFY(written);
    QCOMPARE(analysis.pageCount, untouched.pageCount);
    QCOMPARE(analysis.layout, untouched.layout);
    QCOMPARE(analysis.pageSizes, untouched.pageSizes);
}

void PDFImportTest::refusals_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<PDFImportError::Case>("error");
    QTest::addColumn<QString>("message");
    const QString unreadable = QStringLiteral("The PDF could not be opened.");
    QTest::newRow("not a PDF") << m_dir.filePath(QStringLiteral("notes.pdf")) << PDFImportError::Case::unreadable
                               << unreadable;
    QTest::newRow("zero pages") << m_dir.filePath(QStringLiteral("empty.pdf")) << PDFImportError::Case::unreadable
                                << unreadable;
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("missing.pdf")) << PDFImportError::Case::unreadable
                                  << unreadable;
    QTest::newRow("locked")
        << QFINDTESTDATA("fixtures/locked.pdf") << PDFImportError::Case::locked
        << QStringLiteral("This PDF is password-protected. Remove the password in a PDF viewer, then add it again.");
}

void PDFImportTest::refusals()
{
    QFETCH(QString, path);
    QFETCH(PDFImportError::Case, error);
    QFETCH(QString, message);
    QFile notes(m_dir.filePath(QStringLiteral("notes.pdf")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("Just some notes, not a PDF at all.\n");
    notes.close();
    QFile empty(m_dir.filePath(QStringLiteral("empty.pdf")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.write(zeroPagePDF());
    empty.close();

    const auto failure = test::errorOf<PDFImportError>(PDFImport::run(fileURL(path)));
    QVERIFY(failure);
    QCOMPARE(failure->errorCase(), error);
    QCOMPARE(failure->userFacingDescription(), std::optional<QString>(message));
    QCOMPARE(failure->domain(), QStringLiteral("PDFImportError"));
}

namespace {

// Small bounds, so that each bound and not another one stops the drawing.
PDFWorkLimits limits(qint64 work, std::chrono::milliseconds pageTime = std::chrono::minutes(10))
{
    PDFWorkLimits limits;
    limits.workPerPage = work;
    limits.timePerPage = pageTime;
    limits.timePerDocument = std::chrono::hours(1);
    return limits;
}

// `count` pages of prose; those in `costly` draw, after their line, forms that each draw the next
// twice, 30 deep.
QByteArray pagesWithCostlyOnes(int count, const std::set<int>& costly)
{
    // 1 catalog, 2 pages, 3 font, then each page and its content, then the forms.
    const auto ref = [](qsizetype object) { return QByteArray::number(object) + " 0 R"; };
    const qsizetype firstForm = 4 + 2 * qsizetype(count);
    QList<QByteArray> objects { "<< /Type /Catalog /Pages 2 0 R >>", {},
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>" };
    QList<QByteArray> kids;
    for (int p = 0; p < count; ++p) {
        const qsizetype pageObject = objects.size() + 1;
        kids.append(ref(pageObject));
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 3 0 R >> "
                       "/XObject << /X "
            + ref(firstForm) + " >> >> /Contents " + ref(pageObject + 1) + " >>");
        const QByteArray line = "BT /F1 11 Tf 50 500 Td (" + prose[p % prose.size()].toLatin1() + ") Tj ET\n";
        objects.append(test::pdfStream({}, costly.count(p) > 0 ? line + "/X Do" : line));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids.join(' ') + "] /Count " + QByteArray::number(count) + " >>";
    for (int level = 0; level < 30; ++level) {
        const QByteArray next = level + 1 < 30 ? "<< /XObject << /X " + ref(firstForm + level + 1) + " >> >>" : "<< >>";
        objects.append(test::pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 420 595] /Resources " + next,
            level + 1 < 30 ? QByteArray("/X Do /X Do") : QByteArray("0 0 m 10 10 l S")));
    }
    return test::rawPDF(objects);
}

} // namespace

void PDFImportTest::drawingBeyondItsBounds_data()
{
    using namespace std::chrono_literals;
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<PDFWorkLimits>("limits");
    QTest::addColumn<QString>("text"); // the page's text as imported and read by the views
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("blankCorner");
    const QByteArray text = "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET";
    const QByteArray path = "0 0 m 100 100 l S";
    const QString hello = QStringLiteral("Hello world\n");
    const QString readable = QStringLiteral("Readable text on the page.\n");
    const QString glyph = readable + QStringLiteral("g\n"); // the glyph's name stands for its character
    // Each form draws the next twice: 2^29 leaves, which never end. Poppler's own abort check never
    // runs inside forms this small.
    QTest::newRow("forms drawing text, beyond the work")
        << test::nestedFormsPDF(30, text) << limits(200'000) << QString() << false << true;
    QTest::newRow("forms drawing paths, beyond the work")
        << test::nestedFormsPDF(30, path) << limits(200'000) << QString() << false << true;
    QTest::newRow("forms drawing text, beyond the time")
        << test::nestedFormsPDF(30, text) << limits(std::numeric_limits<qint64>::max(), 1s) << QString() << false
        << true;
    // One content stream of many operators: poppler's abort check runs, and it counts too.
    QTest::newRow("a long content stream, beyond the work")
        << test::rawPDF({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
               test::pdfStream({}, QByteArray("1 w ").repeated(400'000)) })
        << limits(200'000) << QString() << false << true;
    // Content poppler draws without asking the device, past the bounds: the picture is left out,
    // the text (which patterns, shadings, images and glyph procedures never add to) is kept.
    QTest::newRow("patterns filling their cells with the next, 30 deep")
        << test::costlyPages::patternFanOut(30) << limits(200'000) << readable << false << true;
    QTest::newRow("a pattern of 0.001-point cells")
        << test::costlyPages::patternCells(0.001) << limits(200'000) << readable << false << true;
    QTest::newRow("a pattern of cells that draw a letter")
        << test::costlyPages::patternCells(0.06, true) << limits(200'000) << readable << false << true;
    QTest::newRow("a shading of a long calculator function")
        << test::costlyPages::functionShading(800) << limits(200'000) << readable << false << true;
    QTest::newRow("an image of 10,000 × 10,000 pixels")
        << test::costlyPages::image(10'000, 10'000) << limits(200'000) << readable << false << true;
    QTest::newRow("a glyph procedure drawing forms, 30 deep")
        << test::costlyPages::glyphFanOut(30) << limits(200'000) << glyph << false << true;
    // Forms entered as groups draw their text too: past the bounds, the page's text goes with them.
    QTest::newRow("transparency groups drawing the next twice, 30 deep")
        << test::costlyPages::groupsFanOut(30) << limits(200'000) << QString() << false << true;
    // 512 leaves and the like: within the same bounds, read and drawn as any page is.
    QTest::newRow("forms drawing text, within the work")
        << test::nestedFormsPDF(10, text) << limits(200'000) << hello << true << true;
    QTest::newRow("forms drawing paths, within the work")
        << test::nestedFormsPDF(10, path + "\n" + text) << limits(200'000) << hello << true << true;
    QTest::newRow("a pattern of 10-point cells")
        << test::costlyPages::patternCells(10) << limits(200'000) << readable << true << false;
    QTest::newRow("a pattern of 10-point cells that draw a letter")
        << test::costlyPages::patternCells(10, true) << limits(200'000) << readable << true << false;
    QTest::newRow("a shading of a short calculator function")
        << test::costlyPages::functionShading(1) << limits(200'000) << readable << true << false;
    QTest::newRow("an image of 300 × 300 pixels")
        << test::costlyPages::image(300, 300) << limits(200'000) << readable << true << false;
    QTest::newRow("a glyph procedure drawing forms, 5 deep")
        << test::costlyPages::glyphFanOut(5) << limits(200'000) << glyph << true << true;
    QTest::newRow("transparency groups drawing the next twice, 5 deep")
        << test::costlyPages::groupsFanOut(5) << limits(200'000) << readable << true << false;
}

// A page whose drawing goes beyond its bounds is imported as an empty page, and the views neither
// read its text nor draw it, saying it cannot be drawn; within the bounds both go on as for any page.
void PDFImportTest::drawingBeyondItsBounds()
{
    QFETCH(QByteArray, pdf);
    QFETCH(PDFWorkLimits, limits);
    QFETCH(QString, text);
    QFETCH(bool, drawn);
    QFETCH(bool, blankCorner);
    const QString path = m_dir.filePath(QStringLiteral("drawing.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(pdf);
    file.close();

    const PDFImport::Analysis analysis = PDFImport::analyze(fileURL(path), {}, limits);
    QCOMPARE(analysis.layout.pages.size(), size_t(1));
    QCOMPARE(analysis.layout.pages[0].text, text);

    const auto view = PopplerPDFDocument::open(path, true, limits);
    QVERIFY(view);
    const std::optional<PDFPageText> page = view->pageText(0);
    bool undrawable = false;
    const QImage picture = view->render(0, 36, {}, &undrawable);
    QCOMPARE(page.value_or(PDFPageText()).text, text);
    QCOMPARE(picture.isNull(), !drawn);
    QCOMPARE(undrawable, !drawn);
    if (!drawn)
        return;
    QCOMPARE(picture.size(), QSize(306, 396));
    // The paper is white and opaque; the words are drawn on it, left of 100 and above 50 pixels.
    if (blankCorner)
        QCOMPARE(picture.pixel(2, 2), qRgb(255, 255, 255));
    QCOMPARE(qAlpha(picture.pixel(2, 2)), 255);
    bool inked = false;
    for (int y = 30; y < 50; ++y)
        for (int x = 30; x < 100; ++x)
            inked = inked || picture.pixel(x, y) != qRgb(255, 255, 255);
    QVERIFY(inked);
}

void PDFImportTest::pagesPastTheirBoundsAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<PDFWorkLimits>("limits");
    QTest::addColumn<QList<bool>>("read"); // which pages have their text; none when the file is refused
    PDFWorkLimits fewBeyond = limits(20'000);
    fewBeyond.pagesBeyondBounds = 2;
    PDFWorkLimits littleWork = limits(20'000);
    littleWork.workPerDocument = 2'000;
    QTest::newRow("one costly page among readable ones")
        << pagesWithCostlyOnes(3, { 1 }) << limits(20'000) << QList<bool> { true, false, true };
    QTest::newRow("as many costly pages as a document may leave out")
        << pagesWithCostlyOnes(4, { 0, 2 }) << fewBeyond << QList<bool> { false, true, false, true };
    QTest::newRow("more costly pages than a document may leave out")
        << pagesWithCostlyOnes(4, { 0, 1, 2 }) << fewBeyond << QList<bool> {};
    // Each page is cheap; all of them together are past the document's work.
    QTest::newRow("readable pages past the document's work")
        << pagesWithCostlyOnes(60, {}) << littleWork << QList<bool> {};
    QTest::newRow("readable pages within the document's work")
        << pagesWithCostlyOnes(60, {}) << limits(20'000) << QList<bool>(60, true);
}

// A page past its bound is left empty and the rest of the document is read; only the document past
// its own bound, in pages left out or in the work of all its pages, is refused. Each is counted in
// work, so the outcome is the same however busy the machine is.
void PDFImportTest::pagesPastTheirBoundsAreLeftOut()
{
    QFETCH(QByteArray, pdf);
    QFETCH(PDFWorkLimits, limits);
    QFETCH(QList<bool>, read);
    const QString path = m_dir.filePath(QStringLiteral("pages.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(pdf);
    file.close();

    std::optional<PDFImport::Analysis> analysis;
    try {
        analysis = PDFImport::analyze(fileURL(path), {}, limits);
    } catch (const PDFImportError& error) {
        QCOMPARE(error.errorCase(), PDFImportError::Case::unreadable);
    }
    QCOMPARE(!analysis, read.isEmpty());
    if (!analysis)
        return;
    QCOMPARE(analysis->pageCount, qint64(read.size()));
    for (qsizetype p = 0; p < read.size(); ++p) {
        QCOMPARE(analysis->layout.pages[size_t(p)].text.startsWith(prose[p % prose.size()]), read[p]);
        QCOMPARE(analysis->layout.pages[size_t(p)].lines.empty(), !read[p]);
    }
}

// The documents these tests make, ordinary in every way, are read and drawn just the same with a tenth
// of the standard work: the bounds stand well clear of real pages.
void PDFImportTest::ordinaryDocumentsWithinATenthOfTheWork()
{
    const QString painted = m_dir.filePath(QStringLiteral("painted.pdf"));
    std::vector<PageContent> pages;
    QStringList lines;
    for (int repeat = 0; repeat < 8; ++repeat)
        lines += prose;
    for (int p = 0; p < 4; ++p)
        pages.push_back({ body(lines), p == 1 });
    writePDF(painted, pages);
    const QString book = m_dir.filePath(QStringLiteral("book.pdf"));
    QFile file(book);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(longObjectByObjectPDF());
    file.close();

    const PDFWorkLimits tenth = PDFWorkLimits::divided(10);
    for (const QString& path : { painted, book }) {
        const PDFImport::Analysis standard = PDFImport::analyze(fileURL(path));
        const PDFImport::Analysis bounded = PDFImport::analyze(fileURL(path), {}, tenth);
        QCOMPARE(bounded.pageCount, standard.pageCount);
        for (size_t p = 0; p < standard.layout.pages.size(); ++p)
            QCOMPARE(bounded.layout.pages[p].text, standard.layout.pages[p].text);
        const auto view = PopplerPDFDocument::open(path, true, tenth);
        QVERIFY(view);
        for (qint64 p = 0; p < std::min<qint64>(view->pageCount(), 4); ++p)
            QVERIFY(!view->render(p, 300).isNull());
    }
}

QTEST_MAIN(PDFImportTest)
#include "tst_pdfimport.moc"
