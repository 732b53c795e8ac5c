/*
 * Times the loading of Word and OpenDocument files that are built in memory, so no sample files
 * are needed. Two generators write WordprocessingML by hand, one with formatting mostly in styles
 * and one with direct formatting on its runs and paragraphs, and DocxBuilder packs each into a
 * docx. The benchmarks make their input before the timed loop and pass the bytes to
 * WordDocumentLoader; one also lays the result out to count pages. The OpenDocument benchmark goes
 * through LibreOffice and controls when that process starts and stops.
 */
#include "DocxBuilder.h"
#include "OpenDocumentBuilder.h"

#include "documents/layout/LaidOutPages.h"
#include "documents/word/LibreOfficeConverter.h"
#include "documents/word/WordDocumentLoader.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>

using namespace lectoria;

namespace {

// About 300 pages: 3,000 paragraphs of some 60 words in styled runs, every tenth a list item,
// with a small table every 100 paragraphs.
QByteArray threeHundredPages()
{
    test::DocxBuilder builder;
    // Sizes are in the format's own units: w:sz counts half-points, so 22 is 11 pt, and w:after
    // counts twentieths of a point, so 160 is 8 pt. With the auto rule w:line counts 240ths of a
    // line, so 259 is about 1.08 lines.
    builder.styles = QStringLiteral(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Body Face\"/><w:sz w:val=\"22\"/></w:rPr>"
        "</w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr>"
        "</w:pPrDefault></w:docDefaults><w:style w:type=\"paragraph\" w:styleId=\"Normal\" w:default=\"1\"/>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:basedOn w:val=\"Normal\"/><w:pPr><w:keepNext/>"
        "<w:spacing w:before=\"240\"/><w:contextualSpacing/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Emphasis\"><w:rPr><w:i/></w:rPr></w:style>");
    // The %1 in w:lvlText is Word's own placeholder for the item's number, not one of Qt's. It
    // survives because arg() is not called on this string.
    builder.numbering = QStringLiteral(
        "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:lvlText w:val=\"%1.\"/>"
        "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
    const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog while the reader listens ");
    QString body;
    for (int i = 0; i < 3000; ++i) {
        if (i % 100 == 0)
            body += QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Chapter %1</w:t></w:r>"
                                   "</w:p>")
                        .arg(i / 100 + 1);
        body += QStringLiteral("<w:p>");
        // These 300 paragraphs all name the same w:numId, so they form one list that runs through
        // the whole document.
        if (i % 10 == 0)
            body += QStringLiteral("<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>");
        // Runs 0, 1 and 3 are plain, run 2 takes the character style and run 4 is bold, so
        // neighbouring runs differ around both. xml:space keeps the blank at the end of the words.
        for (int run = 0; run < 5; ++run)
            body += QStringLiteral("<w:r>%1<w:t xml:space=\"preserve\">%2%3</w:t></w:r>")
                        .arg(run == 2      ? QStringLiteral("<w:rPr><w:rStyle w:val=\"Emphasis\"/></w:rPr>")
                                : run == 4 ? QStringLiteral("<w:rPr><w:b/></w:rPr>")
                                           : QString(),
                            words, QString::number(i));
        body += QStringLiteral("</w:p>");
        // Falls halfway between two chapter headings, which come at multiples of 100, and so gives
        // 30 tables of one row and two cells.
        if (i % 100 == 50)
            body += QStringLiteral("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r>"
                                   "<w:t>B</w:t></w:r></w:p></w:tc></w:tr></w:tbl>");
    }
    // The body's section properties must be its last element. The page size is in twentieths of a
    // point: 12240 by 15840 is 612 by 792 pt, which is Letter.
    body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>");
    builder.body = body;
    return builder.package();
}

void loadThreeHundredPages(benchmark::State& state)
{
    const QByteArray docx = threeHundredPages();
    qsizetype length = 0;
    for (auto _ : state) {
        // The document is destroyed at the end of each pass, so freeing it counts towards the time
        // as well as loading it.
        const PagedDocument document = WordDocumentLoader::loadData(docx);
        length = document.text->length();
        benchmark::DoNotOptimize(length);
    }
    state.counters["characters"] = double(length);
    state.counters["docx bytes"] = double(docx.size());
}
BENCHMARK(loadThreeHundredPages)->Unit(benchmark::kMillisecond)->Iterations(3);

// A report as a word processor saves it, of about 240,000 characters: every run and paragraph mark
// carries its full direct formatting (fonts, sizes, language, colour), paragraphs their spacing and
// alignment, with headings, list items, a table every few pages and revision ids on every element.
QByteArray wordProcessorReport()
{
    test::DocxBuilder builder;
    builder.styles = QStringLiteral(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\"/>"
        "<w:sz w:val=\"22\"/><w:lang w:val=\"en-GB\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
        "<w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Normal\" w:default=\"1\"><w:qFormat/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/>"
        "<w:pPr><w:keepNext/><w:spacing w:before=\"240\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/>"
        "<w:sz w:val=\"28\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:basedOn w:val=\"Normal\"/><w:pPr>"
        "<w:ind w:left=\"720\"/><w:contextualSpacing/></w:pPr></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/>"
        "</w:tblBorders></w:tblPr></w:style>");
    builder.numbering = QStringLiteral(
        "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/>"
        "<w:lvlText w:val=\"•\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr><w:rPr>"
        "<w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/></w:rPr></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
    const QStringList pieces { QStringLiteral("The committee reviewed the quarterly figures "),
        QStringLiteral("and found that spending on maintenance "), QStringLiteral("had risen by nearly a fifth, "),
        QStringLiteral("mostly because of repairs to the northern bridge; "),
        QStringLiteral("the members asked for a breakdown by site "), QStringLiteral("before the next meeting. ") };
    const QStringList colours { QStringLiteral("1F1F1F"), QStringLiteral("2E74B5"), QStringLiteral("000000") };
    // Builds the w:rPr that runs and paragraph marks share, with the formatting chosen by
    // remainders so that it varies but repeats exactly on each run. Variant 3 is bold, variant 5
    // italic, and 38 both (38 % 7 is 3 and 38 % 11 is 5). The elements are added in the order the
    // schema lays down, so a new one has to go in its proper place.
    const auto runProperties = [&](int variant) {
        QString rPr = QStringLiteral("<w:rPr><w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"Times New Roman\" "
                                     "w:hAnsi=\"Calibri\" w:cs=\"Arial\"/>");
        if (variant % 7 == 3)
            rPr += QStringLiteral("<w:b/><w:bCs/>");
        if (variant % 11 == 5)
            rPr += QStringLiteral("<w:i/><w:iCs/>");
        rPr += QStringLiteral("<w:color w:val=\"%1\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/>"
                              "<w:lang w:val=\"en-GB\" w:eastAsia=\"en-GB\"/></w:rPr>")
                   .arg(colours[variant % colours.size()]);
        return rPr;
    };
    // `style` is a ready piece of markup, or empty, and goes first because the schema wants
    // w:pStyle and w:numPr ahead of spacing and alignment. The run properties at the end format
    // the paragraph mark itself. Variants divisible by 5 are left-aligned, the others justified.
    const auto paragraphProperties = [&](int variant, const QString& style) {
        return QStringLiteral("<w:pPr>%1<w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/>"
                              "<w:jc w:val=\"%2\"/>%3</w:pPr>")
            .arg(style, variant % 5 == 0 ? QStringLiteral("left") : QStringLiteral("both"), runProperties(variant));
    };
    QString body;
    // Counts on across paragraphs. With six pieces to a paragraph, paragraph 1 starts at variant
    // 6, so bold and italic fall on different pieces from one paragraph to the next.
    int run = 0;
    for (int p = 0; p < 900; ++p) {
        // Gives an id of eight hex digits that differs for each paragraph: 00A10000 for paragraph
        // 0, 00A10025 for paragraph 1. The largest offset, 899 * 37, still leaves the number at
        // six digits before the zeros.
        const QString rsid = QStringLiteral("00%1").arg(QString::number(0xA10000 + p * 37, 16).toUpper());
        if (p % 40 == 0)
            body += QStringLiteral("<w:p w:rsidR=\"%1\">%2<w:r>%3<w:t>Section %4</w:t></w:r></w:p>")
                        .arg(rsid, paragraphProperties(p, QStringLiteral("<w:pStyle w:val=\"Heading2\"/>")),
                            runProperties(p), QString::number(p / 40 + 1));
        // Paragraphs 4, 13, 22 and so on, 100 in all. The indent comes from ListParagraph and the
        // numbering level, the bullet from the level alone.
        const bool listItem = p % 9 == 4;
        body += QStringLiteral("<w:p w:rsidR=\"%1\" w:rsidRDefault=\"%1\">").arg(rsid)
            + paragraphProperties(p,
                listItem ? QStringLiteral("<w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/>"
                                          "<w:numId w:val=\"1\"/></w:numPr>")
                         : QString());
        for (const QString& piece : pieces) {
            body += QStringLiteral("<w:r w:rsidRPr=\"%1\">%2<w:t xml:space=\"preserve\">%3</w:t></w:r>")
                        .arg(rsid, runProperties(run), piece);
            ++run;
        }
        // An empty bookmark, opened and closed at the same spot. The paragraph's index serves as
        // id and name, which keeps both unique in the document.
        body += QStringLiteral("<w:bookmarkStart w:id=\"%1\" w:name=\"_Ref%1\"/><w:bookmarkEnd w:id=\"%1\"/></w:p>")
                    .arg(p);
        // Gives 15 tables, after paragraphs 30, 90 and so on up to 870.
        if (p % 60 == 30) {
            body
                += QStringLiteral("<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
                                  "</w:tblPr>");
            for (int r = 0; r < 6; ++r) {
                body += QStringLiteral("<w:tr>");
                // Each cell carries full paragraph and run properties too, varied by row and by
                // column: the cell at row 2, column 3 reads "Site 2, 3750" and is bold, since
                // variant 3 is.
                for (int c = 0; c < 4; ++c)
                    body += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"2254\" w:type=\"dxa\"/></w:tcPr><w:p>%1"
                                           "<w:r>%2<w:t>%3</w:t></w:r></w:p></w:tc>")
                                .arg(paragraphProperties(r, QString()), runProperties(c),
                                    QStringLiteral("Site %1, %2").arg(r).arg(c * 1250));
                body += QStringLiteral("</w:tr>");
            }
            body += QStringLiteral("</w:tbl>");
        }
    }
    // 11906 by 16838 twentieths of a point is A4, and margins of 1440 are one inch.
    body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                           "w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>");
    builder.body = body;
    return builder.package();
}

void loadWordProcessorReport(benchmark::State& state)
{
    const QByteArray docx = wordProcessorReport();
    qsizetype length = 0;
    for (auto _ : state) {
        const PagedDocument document = WordDocumentLoader::loadData(docx);
        length = document.text->length();
        benchmark::DoNotOptimize(length);
    }
    state.counters["characters"] = double(length);
    state.counters["docx bytes"] = double(docx.size());
}
BENCHMARK(loadWordProcessorReport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same as the library imports it: loaded, then laid out on its pages to count them.
void importWordProcessorReport(benchmark::State& state)
{
    const QByteArray docx = wordProcessorReport();
    qint64 pages = 0;
    for (auto _ : state) {
        const PagedDocument document = WordDocumentLoader::loadData(docx);
        // Loads the same bytes as loadWordProcessorReport, so the gap between the two results is
        // roughly the cost of layout. The page setup comes from the loaded document, not from a
        // default one.
        pages = LaidOutPages(document.text, document.pageSetup, PagedDocument::maximumPageCount).pageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(importWordProcessorReport)->Unit(benchmark::kMillisecond)->Iterations(3);

// An OpenDocument text opened after the first: LibreOffice already runs. The first one, which starts
// it, is timed once beside.
void openOpenDocumentText(benchmark::State& state)
{
    if (!LibreOfficeConverter::isAvailable()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    // Ends an instance left running from before; otherwise the open timed by `first` would not
    // include LibreOffice's start.
    LibreOfficeConverter::stopWarmInstance();
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs.append(QStringLiteral("Paragraph %1 of a short guide, in plain words that are read aloud.").arg(i));
    const QByteArray odt = test::openDocumentText(paragraphs);
    QElapsedTimer first;
    first.start();
    // Has to come before the loop: it leaves LibreOffice running, and the timed passes rely on
    // that.
    benchmark::DoNotOptimize(WordDocumentLoader::loadData(odt).text->length());
    const double firstSeconds = double(first.nsecsElapsed()) / 1e9;
    for (auto _ : state)
        benchmark::DoNotOptimize(WordDocumentLoader::loadData(odt).text->length());
    state.counters["first open s"] = firstSeconds;
    LibreOfficeConverter::stopWarmInstance();
}
// Wall time is used because the conversion runs in LibreOffice's own process, whose work this
// process's CPU time would not show.
BENCHMARK(openOpenDocumentText)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The layout sets text with fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made before the benchmarks run and kept until main returns, so it outlives each layout. It
    // also takes Qt's own options out of argv before the benchmark library reads the rest.
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
