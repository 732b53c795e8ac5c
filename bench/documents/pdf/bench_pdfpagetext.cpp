// A page's text built from its word boxes: forty lines of Hebrew and Arabic prose, forty lines dense
// with numbers, brackets and Latin words (the hardest to read back), and the dense page in English.
// Right-to-left lines are read back into reading order (the engine gives them as drawn); this is what
// that costs on top of a page of one direction.
#include "documents/pdf/PDFPageTextBuilder.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <unicode/ubidi.h>

#include <memory>
#include <vector>

using namespace lectoria;

namespace {

constexpr int linesPerPage = 40;

// The line as it stands on the page from left to right: laid out by the bidi algorithm, brackets
// mirrored in right-to-left runs.
QString drawn(const QString& line)
{
    const std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(line.size());
    ubidi_setPara(
        bidi.get(), reinterpret_cast<const UChar*>(line.utf16()), length, UBIDI_DEFAULT_LTR, nullptr, &status);
    QString visual(line.size(), Qt::Uninitialized);
    ubidi_writeReordered(bidi.get(), reinterpret_cast<UChar*>(visual.data()), length, UBIDI_DO_MIRRORING, &status);
    return U_SUCCESS(status) ? visual : line;
}

// The words of a page as the engine reports them: each line's words from left to right.
std::vector<PDFPageTextBuilder::Word> page(const QStringList& lines)
{
    std::vector<PDFPageTextBuilder::Word> words;
    for (int l = 0; l < linesPerPage; ++l) {
        const QStringList lineWords = drawn(lines[l % lines.size()]).split(u' ');
        double x = 40;
        for (qsizetype w = 0; w < lineWords.size(); ++w) {
            const double width = 6.0 * double(lineWords[w].size());
            words.push_back({ lineWords[w], QRectF(x, 60 + 18 * l, width, 12), w + 1 < lineWords.size(),
                w + 1 == lineWords.size(), {} });
            x += width + 3;
        }
    }
    return words;
}

const QStringList rightToLeft {
    QString::fromUtf8("ראו פרקים 12, 17 בספר כפי שנאמר [13] על ידי המחבר בשנת 1998 בעמודים 3-10"),
    QString::fromUtf8("الحرف U+0621 هو الهمزة وانظر الفصول 12، 17 من الكتاب (الطبعة الثانية) ص 3-10"),
    QString::fromUtf8("برای متن خام از بسته \\usepackage{verbatim} و دستور \\begin{verbatim} استفاده کنید"),
    QString::fromUtf8("המילה אמא (mother) בעברית היא אחת המילים הראשונות שתינוק לומד לומר בקול רם"),
};

const QStringList rightToLeftProse {
    QString::fromUtf8("בראשית ברא אלהים את השמים ואת הארץ והארץ היתה תהו ובהו וחשך על פני תהום ורוח"),
    QString::fromUtf8("في البدء كانت الكلمة وكانت الكلمة عند الله وكان الكلمة الله هذا كان في البدء"),
    QString::fromUtf8("این کتاب برای کسانی نوشته شده است که می خواهند نوشتن متن های فارسی را بیاموزند"),
    QString::fromUtf8("ויאמר אלהים יהי אור ויהי אור וירא אלהים את האור כי טוב ויבדל אלהים בין האור"),
};

const QStringList leftToRight {
    QStringLiteral("See chapters 12, 17 of the book as it was said [13] by the author in 1998 on pages 3-10"),
    QStringLiteral("The letter U+0621 is hamza and see chapters 12, 17 of the book (second edition) p 3-10"),
    QStringLiteral("For raw text use the package \\usepackage{verbatim} and the command \\begin{verbatim}"),
    QStringLiteral("The word mother (אמא) in English is among the first words a baby learns to say aloud"),
};

void BM_PageText(benchmark::State& state, const QStringList* lines)
{
    const std::vector<PDFPageTextBuilder::Word> words = page(*lines);
    for (auto _ : state)
        benchmark::DoNotOptimize(PDFPageTextBuilder::build(words, 842));
}

} // namespace

BENCHMARK_CAPTURE(BM_PageText, rightToLeftProse, &rightToLeftProse)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PageText, rightToLeftDense, &rightToLeft)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PageText, leftToRightDense, &leftToRight)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
