/*
 * Measures how long LaidOutPages takes to lay out one long synthetic document, and how much heap
 * the finished layout holds. The text is made once, before timing starts, from a fixed seed, so
 * each run lays out the same words. Each iteration then builds a fresh layout and reads its
 * figures while it is still alive. main sets up Qt before the benchmark runs, for the layout sets
 * text with fonts.
 */
#include "documents/AttributedTextBuilder.h"
#include "documents/PagedDocument.h"
#include "documents/layout/LaidOutPages.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QStringList>

#include <malloc.h>

using namespace lectoria;

namespace {

// A long document as the Word reader makes one: body paragraphs of 12-point serif, 1.15 lines apart
// with spacing after, a bold heading every twenty paragraphs, a page break before every tenth heading,
// and the reading separators between paragraphs. About `characters` long.
SharedAttributedText document(qsizetype characters)
{
    static const QStringList words = QStringLiteral(
        "the morning light came slowly over hills and village woke to sound of bells she walked along river "
        "reading letter again its words were simple yet they carried weight could not name tomorrow everything "
        "changes café on corner was already open smell bread drifted into street information consideration")
                                         .split(u' ');
    ParagraphStyle bodyStyle;
    bodyStyle.paragraphSpacing = 12;
    bodyStyle.lineHeightMultiple = 1.15;
    bodyStyle.alignment = ParagraphStyle::Alignment::justified;
    TextAttributes body;
    body.fontFamily = QStringLiteral("DejaVu Serif");
    body.fontSize = 12;
    body.paragraphStyle = std::make_shared<const ParagraphStyle>(bodyStyle);
    // Copied after the paragraph style is set, so headings share the body's spacing and justified
    // alignment and differ only in size and weight.
    TextAttributes heading = body;
    heading.fontSize = 16;
    heading.fontWeight = 700;
    const auto bodyAttributes = std::make_shared<const TextAttributes>(body);
    const auto headingAttributes = std::make_shared<const TextAttributes>(heading);

    AttributedTextBuilder builder;
    quint32 seed = 5;
    // The unsigned product wraps at 32 bits, which keeps the sequence well defined. The result is
    // 0 to 32767, taken from the upper bits because the low ones repeat in short cycles.
    const auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) & 0x7FFF;
    };
    for (int paragraph = 0; builder.length() < characters; ++paragraph) {
        if (paragraph % 20 == 0) {
            // The first form feed comes before paragraph 200, whose heading is Chapter 11 (200 /
            // 20 + 1). Paragraph 0 is excluded so that the document does not open with a page
            // break.
            builder.append(paragraph % 200 == 0 && paragraph > 0 ? u"\f" : u"", bodyAttributes);
            builder.append(QStringLiteral("Chapter %1\n").arg(paragraph / 20 + 1), headingAttributes);
        }
        QString text;
        while (text.size() < 600)
            text += words[static_cast<qsizetype>(next() % words.size())] + u' ';
        builder.append(text.trimmed() + QStringLiteral(".\n"), bodyAttributes);
    }
    return std::make_shared<const AttributedText>(markReadingBreaks(std::move(builder).build()));
}

void BM_LayOutDocument(benchmark::State& state)
{
    const SharedAttributedText text = document(state.range(0));
    const PageSetup setup; // Letter, one-inch margins
    qint64 pages = 0;
    size_t lines = 0;
    double heldMB = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        const auto laidOut = std::make_unique<LaidOutPages>(text, setup);
        // Taken while laidOut is alive, so it shows what the finished layout keeps, not what was
        // allocated and freed on the way.
        heldMB = static_cast<double>(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
        pages = laidOut->pageCount();
        lines = laidOut->lines().size();
        benchmark::DoNotOptimize(laidOut.get());
    }
    state.counters["characters"] = static_cast<double>(text->length());
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["heldMB"] = heldMB;
    state.counters["lineBytes"] = static_cast<double>(sizeof(LaidOutPages::Line));
}

} // namespace

BENCHMARK(BM_LayOutDocument)->Arg(1'200'000)->Unit(benchmark::kMillisecond)->MinTime(3);

int main(int argc, char** argv)
{
    // Must be set before the QGuiApplication is made, which picks its platform then; a value from
    // the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
