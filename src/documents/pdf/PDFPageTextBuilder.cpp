#include "documents/pdf/PDFPageTextBuilder.h"

#include <algorithm>
#include <cmath>

namespace lectoria::PDFPageTextBuilder {

namespace {

QRectF flipped(const QRectF& r, double pageHeight)
{
    return { r.x(), pageHeight - r.bottom(), r.width(), r.height() };
}

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Character boxes are per code point; a surrogate pair gets its character's box twice.
std::vector<QRectF> unitBounds(const Word& word, double pageHeight)
{
    std::vector<QRectF> units;
    if (word.characterBounds.empty())
        return units;
    units.reserve(static_cast<size_t>(word.text.size()));
    size_t character = 0;
    for (qsizetype i = 0; i < word.text.size(); ++i) {
        if (character >= word.characterBounds.size() || !isFinite(word.characterBounds[character]))
            return {};
        units.push_back(flipped(word.characterBounds[character], pageHeight));
        if (!(word.text.at(i).isHighSurrogate() && i + 1 < word.text.size() && word.text.at(i + 1).isLowSurrogate()))
            ++character;
    }
    if (character != word.characterBounds.size())
        return {};
    return units;
}

QRectF united(const QRectF& a, const QRectF& b)
{
    const double left = std::min(a.left(), b.left());
    const double top = std::min(a.top(), b.top());
    return { left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top };
}

} // namespace

PDFPageText build(const std::vector<Word>& words, double pageHeight)
{
    PDFPageText page;
    page.words.reserve(words.size());
    qint64 lineStart = -1;
    qint64 lineEnd = -1;
    QRectF lineBounds;
    const auto closeLine = [&] {
        if (lineStart < 0)
            return;
        page.text.truncate(lineEnd);
        page.lines.push_back({ { { lineStart, lineEnd - lineStart } }, lineBounds });
        page.text += u'\n';
        lineStart = -1;
    };
    for (const Word& word : words) {
        const QRectF bounds = flipped(word.bounds, pageHeight);
        // A word whose box is not finite (an absurd font size) has no place on the page.
        if (!word.text.isEmpty() && isFinite(word.bounds) && isFinite(bounds)) {
            if (lineStart < 0) {
                lineStart = page.text.size();
                lineBounds = bounds;
            } else {
                lineBounds = united(lineBounds, bounds);
            }
            page.words.push_back({ { page.text.size(), word.text.size() }, bounds, unitBounds(word, pageHeight) });
            page.text += word.text;
            lineEnd = page.text.size();
        }
        if (word.endsLine)
            closeLine();
        else if (word.hasSpaceAfter && lineStart >= 0 && !page.text.endsWith(u' '))
            page.text += u' ';
    }
    closeLine();
    return page;
}

} // namespace lectoria::PDFPageTextBuilder
