/*
 * Decides which page a proposed line falls on and how many pages the text fills. Pages repeat at a
 * fixed pitch down one continuous y axis, so both answers come from dividing by that pitch, and a
 * line changes page by being shifted down.
 */
#include "documents/layout/PageLayout.h"

#include "documents/AttributedText.h"

#include <algorithm>
#include <cmath>

namespace lectoria {

PageLayout::PageLayout(const PageSetup& pageSetup)
    : m_pageSetup(pageSetup)
{
}

bool PageLayout::placeLineFragment(const AttributedText& text, TextRange characters, LineFragment& fragment) const
{
    if (characters.length <= 0 || characters.location < 0 || characters.end() > text.length())
        return false;
    if (characters.length == 1 && text.attributesAt(characters.location).readingParagraphSeparator) {
        fragment.rect.setHeight(0);
        fragment.usedRect.setHeight(0);
        fragment.baselineOffset = 0;
        return true;
    }
    const double top = fragment.rect.top();
    const double pitch = pagePitch();
    const double pageTop = std::max(0.0, std::floor(top / pitch)) * pitch;
    const double nextPageTop = pageTop + pitch;
    const double bandBottom = pageTop + textBandHeight();

    const bool afterPageBreak = characters.location >= 1 && text.attributesAt(characters.location - 1).pageBreak;
    // A line already at the top of its page stays there after a page break, so the break leaves no
    // blank page.
    const bool move = (afterPageBreak && top > pageTop) || top >= bandBottom
        || (fragment.usedRect.bottom() > bandBottom && fragment.rect.height() <= textBandHeight());
    if (!move)
        return false;
    const double shift = nextPageTop - top;
    fragment.rect.translate(0, shift);
    fragment.usedRect.translate(0, shift);
    return true;
}

qint64 PageLayout::countPages(double usedBottom) const
{
    if (!(usedBottom > 0))
        return 1;
    // Kept well inside qint64 whatever a document claims.
    const double pages = std::min(std::floor((usedBottom - 0.5) / pagePitch()) + 1, 1e15);
    return std::max<qint64>(1, static_cast<qint64>(pages));
}

} // namespace lectoria
