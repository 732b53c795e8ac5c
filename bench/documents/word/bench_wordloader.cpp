#include "DocxBuilder.h"
#include "OpenDocumentBuilder.h"

#include "documents/word/LibreOfficeConverter.h"
#include "documents/word/WordDocumentLoader.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

using namespace lectoria;

namespace {

// About 300 pages: 3,000 paragraphs of some 60 words in styled runs, every tenth a list item,
// with a small table every 100 paragraphs.
QByteArray threeHundredPages()
{
    test::DocxBuilder builder;
    builder.styles = QStringLiteral(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Body Face\"/><w:sz w:val=\"22\"/></w:rPr>"
        "</w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr>"
        "</w:pPrDefault></w:docDefaults><w:style w:type=\"paragraph\" w:styleId=\"Normal\" w:default=\"1\"/>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:basedOn w:val=\"Normal\"/><w:pPr><w:keepNext/>"
        "<w:spacing w:before=\"240\"/><w:contextualSpacing/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Emphasis\"><w:rPr><w:i/></w:rPr></w:style>");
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
        if (i % 10 == 0)
            body += QStringLiteral("<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>");
        for (int run = 0; run < 5; ++run)
            body += QStringLiteral("<w:r>%1<w:t xml:space=\"preserve\">%2%3</w:t></w:r>")
                        .arg(run == 2      ? QStringLiteral("<w:rPr><w:rStyle w:val=\"Emphasis\"/></w:rPr>")
                                : run == 4 ? QStringLiteral("<w:rPr><w:b/></w:rPr>")
                                           : QString(),
                            words, QString::number(i));
        body += QStringLiteral("</w:p>");
        if (i % 100 == 50)
            body += QStringLiteral("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r>"
                                   "<w:t>B</w:t></w:r></w:p></w:tc></w:tr></w:tbl>");
    }
    body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>");
    builder.body = body;
    return builder.package();
}

void loadThreeHundredPages(benchmark::State& state)
{
    const QByteArray docx = threeHundredPages();
    qsizetype length = 0;
    for (auto _ : state) {
        const PagedDocument document = WordDocumentLoader::loadData(docx);
        length = document.text->length();
        benchmark::DoNotOptimize(length);
    }
    state.counters["characters"] = double(length);
    state.counters["docx bytes"] = double(docx.size());
}
BENCHMARK(loadThreeHundredPages)->Unit(benchmark::kMillisecond)->Iterations(3);

// An OpenDocument text opened after the first: LibreOffice already runs. The first one, which starts
// it, is timed once beside.
void openOpenDocumentText(benchmark::State& state)
{
    if (!LibreOfficeConverter::isAvailable()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    LibreOfficeConverter::stopWarmInstance();
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs.append(QStringLiteral("Paragraph %1 of a short guide, in plain words that are read aloud.").arg(i));
    const QByteArray odt = test::openDocumentText(paragraphs);
    QElapsedTimer first;
    first.start();
    benchmark::DoNotOptimize(WordDocumentLoader::loadData(odt).text->length());
    const double firstSeconds = double(first.nsecsElapsed()) / 1e9;
    for (auto _ : state)
        benchmark::DoNotOptimize(WordDocumentLoader::loadData(odt).text->length());
    state.counters["first open s"] = firstSeconds;
    LibreOfficeConverter::stopWarmInstance();
}
BENCHMARK(openOpenDocumentText)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
