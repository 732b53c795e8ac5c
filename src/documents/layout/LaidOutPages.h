#pragma once

#include "documents/AttributedText.h"
#include "documents/PageSetup.h"
#include "documents/layout/PageLayout.h"

#include <QtGlobal>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTextLayout;

namespace lectoria {

// A paged document's text laid out on its pages, once and completely, on the calling thread (any
// thread; one thread at a time afterwards). Each paragraph is set with one QTextLayout in 72-dpi
// design metrics, and PageLayout places its lines; what is kept is every line's place, compactly,
// not the layouts: `paragraphLayout` sets a paragraph again, with the same line breaks, for drawing.
//
// Geometry is in points, in PageLayout's container coordinates. Offsets are UTF-16 offsets into
// the text's string, the reading text of the document.
class LaidOutPages {
public:
    struct Line {
        qint64 start = 0;
        qint32 length = 0; // the last line of a paragraph holds its terminator too
        qint32 paragraph = 0;
        double top = 0; // the line fragment: its whole height, spacing included
        float height = 0;
        float x = 0; // where the text starts: the paragraph's indent
        float width = 0; // the width the text was broken to
        float usedLeft = 0; // the glyphs' extent, its top relative to `top`
        float usedTop = 0;
        float usedWidth = 0;
        float usedHeight = 0;
        float baseline = 0; // relative to `top`

        double usedBottom() const { return top + usedTop + usedHeight; }
    };

    struct Paragraph {
        qint64 start = 0;
        qint32 length = 0; // without its terminator
        qint32 terminatorLength = 0;
        qint32 firstLine = 0;
        qint32 lineCount = 0;
    };

    // With `maximumPages`, the layout stops once the text passes that many pages (exceedsPages).
    LaidOutPages(SharedAttributedText text, const PageSetup& pageSetup, std::optional<qint64> maximumPages = {});
    ~LaidOutPages();
    LaidOutPages(const LaidOutPages&) = delete;
    LaidOutPages& operator=(const LaidOutPages&) = delete;

    const SharedAttributedText& text() const { return m_text; }
    const PageLayout& pageLayout() const { return m_pageLayout; }
    // At least 1.
    qint64 pageCount() const { return m_pageCount; }
    // The lowest point the glyphs of any line reach (0 for an empty text).
    double usedBottom() const { return m_usedBottom; }
    // Whether the layout stopped at the most pages it was given; it then holds only what came before.
    bool exceedsPages() const { return m_exceedsPages; }

    const std::vector<Line>& lines() const { return m_lines; }
    const std::vector<Paragraph>& paragraphs() const { return m_paragraphs; }

    // The page a line's fragment starts on.
    qint64 pageOfLine(qsizetype line) const;
    // The line holding the character at `offset`; none outside the text (a negative offset too).
    std::optional<qsizetype> lineAt(qint64 offset) const;
    // The lines [first, last) that hold characters of [lower, upper); none for an empty, inverted or
    // negative range.
    std::pair<qsizetype, qsizetype> linesOfRange(qint64 lower, qint64 upper) const;
    // The lines [first, last) whose fragments meet [top, bottom).
    std::pair<qsizetype, qsizetype> linesBetween(double top, double bottom) const;

    // Paragraph `index` set again as when it was laid out, its lines placed where they are here.
    // U+FFFC stands as U+200B; an attachment's image is drawn by the caller on the line's baseline.
    std::unique_ptr<QTextLayout> paragraphLayout(qsizetype index) const;

    // The page count of a finished layout whose glyphs reach down to `usedBottom`.
    static qint64 countPages(double usedBottom, const PageLayout& pageLayout)
    {
        return pageLayout.countPages(usedBottom);
    }

private:
    struct Setter;

    void layOut(std::optional<qint64> maximumPages);

    SharedAttributedText m_text;
    PageLayout m_pageLayout;
    std::vector<Line> m_lines;
    std::vector<Paragraph> m_paragraphs;
    double m_usedBottom = 0;
    qint64 m_pageCount = 1;
    bool m_exceedsPages = false;
    std::unique_ptr<Setter> m_setter;
};

} // namespace lectoria
