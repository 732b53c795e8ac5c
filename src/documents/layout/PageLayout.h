#pragma once

#include "documents/PageSetup.h"
#include "documents/TextRange.h"

#include <QRectF>

namespace lectoria {

class AttributedText;

// Where the lines of a paged document go. Container coordinates: y grows downwards from the top of
// the first page's text band; page i's band runs from i × pagePitch to i × pagePitch + textBandHeight,
// and no line may start in the margins and the gap between two bands. x = 0 is the left edge of the
// text area. Relies on a page setup with a positive paper size and text area, as the readers make.
class PageLayout {
public:
    // The gap between two sheets, in points; the paged view leaves the same.
    static constexpr double sheetGap = 16;

    explicit PageLayout(const PageSetup& pageSetup);

    const PageSetup& pageSetup() const { return m_pageSetup; }
    double pagePitch() const { return m_pageSetup.paperSize.height() + sheetGap; }
    double textBandHeight() const
    {
        return m_pageSetup.paperSize.height() - m_pageSetup.topMargin - m_pageSetup.bottomMargin;
    }
    double textWidth() const
    {
        return m_pageSetup.paperSize.width() - m_pageSetup.leftMargin - m_pageSetup.rightMargin;
    }

    // One line as the layout proposes it.
    struct LineFragment {
        QRectF rect; // the line's whole height, its spacing included
        QRectF usedRect; // what its glyphs take
        double baselineOffset = 0; // from the top of `rect`
    };

    // Settles one line of `characters` of `text`, proposed below the previous one: a paragraph
    // separator line takes no height; a line after a page break, one that would start below its
    // band, or one whose glyphs would reach below it moves to the top of the next band (a line
    // taller than a whole band stays). True when the fragment changed.
    bool placeLineFragment(const AttributedText& text, TextRange characters, LineFragment& fragment) const;

    // The number of pages of lines whose glyphs reach down to `usedBottom`: text ending within half
    // a point of a band's top does not count that page. At least 1.
    qint64 countPages(double usedBottom) const;

private:
    PageSetup m_pageSetup;
};

} // namespace lectoria
