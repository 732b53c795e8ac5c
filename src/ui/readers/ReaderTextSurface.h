#pragma once

#include "speech/OffsetRange.h"
#include "ui/readers/PrefixSumTree.h"
#include "ui/readers/ReaderStyle.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextLayout;

namespace lectoria {

// The reading text laid out for a reader, without a widget: one QTextLayout per paragraph, made
// only for the paragraphs that are looked at and dropped again when far away, with every
// paragraph's height in a prefix-sum tree (an estimate until the paragraph is laid out). It
// answers the geometry the readers need (rectangles of ranges, the spoken word's plates, paragraph
// plates, the word under a point) and paints a band of the text.
//
// A paragraph longer than `pieceLength` (a page pasted without line breaks) is laid out in pieces
// of at most that many characters, cut after a sentence where one ends in the piece's second half
// (。！？ as well as ". "), else after a space, else at a word boundary (Chinese, Japanese, Thai),
// else between two characters: laying out a whole megabyte at once would hold the window for most of
// a second on opening and on every resize. A piece starts a new line, with no paragraph spacing
// before it, in the direction of the whole paragraph; offsets and word bounds are those of the text,
// whatever the pieces.
//
// Coordinates are document coordinates: x from the surface's left edge, y from the top of the
// text's top inset, growing downwards. Offsets are UTF-16 offsets into the text.
class ReaderTextSurface {
public:
    ReaderTextSurface();
    ~ReaderTextSurface();
    ReaderTextSurface(const ReaderTextSurface&) = delete;
    ReaderTextSurface& operator=(const ReaderTextSurface&) = delete;

    // Replaces the text; paragraphs end after "\n", "\r", "\r\n" or U+2029.
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    qint64 length() const { return m_text.size(); }

    // The font, spacings and insets shape the layout; a change of them drops every layout. The
    // line backing's paddings shape the cached plates.
    void setStyle(const ReaderStyle& style);
    const ReaderStyle& style() const { return m_style; }
    // The width of the whole surface, insets included. A change drops every layout.
    void setWidth(qreal width);
    qreal width() const { return m_width; }

    // Top inset, paragraphs and bottom inset (the overscroll is not part of it).
    qreal documentHeight() const;

    static constexpr int pieceLength = 4096;

    // Paragraphs, and the pieces of long ones, in the order of the text.
    int paragraphCount() const { return static_cast<int>(m_paragraphs.size()); }
    // The paragraph at document height `y` (the first or last one outside the text).
    int paragraphAt(qreal y) const;
    int paragraphContaining(qint64 offset) const;
    qreal paragraphTop(int index) const;
    qreal paragraphHeight(int index) const;
    // The paragraph's range, its terminator included.
    OffsetRange paragraphRange(int index) const;
    bool isLaidOut(int index) const;

    // Lays out the paragraphs that meet [top, bottom) and corrects their heights. Paragraphs below
    // move by the corrections; callers that show the text keep their view anchored (ReaderTextView).
    void ensureLayout(qreal top, qreal bottom);

    // The bounding rectangle of the range's lines (whole line heights), spanning every line of the
    // range; for an empty range the caret's line at the offset. Null outside the text.
    QRectF rectForCharacterRange(OffsetRange range);
    // The spoken word's plates: per line fragment, the glyph extent grown by 4 × 2. Empty when the
    // range is empty or does not lie inside the text.
    QList<QRectF> lineFragmentRects(OffsetRange range);
    // The line rectangles of one paragraph for its plate: per line, the glyph extent of the line
    // without leading and trailing white space and U+FFFC.
    QList<QRectF> paragraphLineRects(int index);
    // The plates of the paragraphs that meet `rect`, as one path (cached per paragraph).
    QPainterPath paragraphPlates(const QRectF& rect);

    // The word under a point: the nearest glyph's box grown by 4 × 2 must hold the point, the
    // glyph must not be a link, and the word must hold a letter or digit.
    std::optional<OffsetRange> wordRange(QPointF point);
    // The caret offset nearest to a point (for selections).
    qint64 offsetAt(QPointF point);
    // The word around an offset by the word boundaries (for double clicks); may be punctuation.
    OffsetRange wordBoundsAt(qint64 offset);

    // Tells whether the character at an offset carries a link; none carries one by default.
    std::function<bool(qint64)> isLink;

    struct Highlight {
        OffsetRange range;
        QColor background;
        QColor foreground; // invalid: the text colour
    };
    struct PaintOptions {
        std::optional<OffsetRange> spokenRange;
        QColor spokenPlateColor;
        QColor spokenTextColor;
        // Selection and find matches, drawn behind the glyphs in order.
        std::vector<Highlight> highlights;
    };
    // Paints the text that meets `exposed` (document coordinates) with the painter's transform
    // mapping document coordinates to the device. Lays out what it paints.
    void paint(QPainter& painter, const QRectF& exposed, const PaintOptions& options);

    // Layouts made since the text was set (a paragraph laid out again counts again).
    int layoutCount() const { return m_layoutCount; }
    int laidOutParagraphCount() const { return m_laidOutCount; }
    // Paragraph layouts are dropped, oldest first, beyond this many laid-out characters.
    void setLayoutBudget(qint64 characters) { m_layoutBudget = characters; }

private:
    struct Paragraph {
        qint64 start = 0;
        int length = 0; // without the terminator
        int terminator = 0;
        bool continues = false; // a piece of a long paragraph that goes on in the next one
        bool rightToLeft = false; // the direction of the whole paragraph
        std::unique_ptr<QTextLayout> layout;
        std::optional<QPainterPath> plate; // relative to the paragraph's top
        quint64 lastUse = 0;
    };

    // Adds [start, end) as one paragraph, or as pieces when it is long.
    void addParagraph(qint64 start, qint64 end, int terminator);
    qreal spacingAfter(const Paragraph& paragraph) const;
    void rebuildHeights();
    double estimatedHeight(const Paragraph& paragraph) const;
    QTextLayout& layoutOf(int index);
    void dropLayout(Paragraph& paragraph);
    void evictBeyondBudget(quint64 keepFrom);
    qreal lineWidth() const;
    qreal lineHeight() const;
    // The glyph extent of [from, to) on one line: ascent to descent of the font at the baseline.
    QRectF glyphExtent(int index, int lineNumber, int from, int to);

    QString m_text;
    ReaderStyle m_style;
    qreal m_width = 0;
    qreal m_averageCharWidth = 8;
    qreal m_fontLineHeight = 20;
    qreal m_ascent = 16;
    qreal m_descent = 4;
    std::vector<Paragraph> m_paragraphs;
    PrefixSumTree m_heights;
    quint64 m_useClock = 0;
    int m_layoutCount = 0;
    int m_laidOutCount = 0;
    qint64 m_laidOutCharacters = 0;
    qint64 m_layoutBudget = 400000;
};

} // namespace lectoria
