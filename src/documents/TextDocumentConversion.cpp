/*
 * Walks a QTextDocument block by block and rebuilds it as attributed text, measured in points
 * instead of pixels. The paragraph style is worked out once per block and shared by its fragments
 * and the line feed after it, while character formats and images are converted fragment by
 * fragment. One map of table numbers lives for the whole conversion, which lets cells in different
 * blocks name the same table.
 */
#include "documents/TextDocumentConversion.h"

#include "documents/AttributedTextBuilder.h"

#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace lectoria {

namespace {

constexpr double pointsPerPixel = 0.75;

// The optional values are set only where the format holds the property, so an absent one stays
// apart from Qt's default: a format without a weight gives no weight rather than 400. The plain
// flags have no such third state and read false when unset.
TextAttributes attributesOf(const QTextCharFormat& format)
{
    TextAttributes attributes;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        attributes.fontFamily = families.first();
    // A point size wins over a pixel size; 16 pixels become 12 points.
    if (format.hasProperty(QTextFormat::FontPointSize))
        attributes.fontSize = format.fontPointSize();
    else if (format.hasProperty(QTextFormat::FontPixelSize))
        attributes.fontSize = format.intProperty(QTextFormat::FontPixelSize) * pointsPerPixel;
    if (format.hasProperty(QTextFormat::FontWeight))
        attributes.fontWeight = format.fontWeight();
    attributes.italic = format.fontItalic();
    attributes.underline = format.fontUnderline();
    attributes.strikethrough = format.fontStrikeOut();
    attributes.smallCaps = format.fontCapitalization() == QFont::SmallCaps;
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        attributes.foregroundColor = format.foreground().color();
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        attributes.backgroundColor = format.background().color();
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        attributes.verticalAlignment = TextAttributes::VerticalAlignment::superscript;
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        attributes.verticalAlignment = TextAttributes::VerticalAlignment::subscript;
    if (format.isAnchor() && !format.anchorHref().isEmpty())
        attributes.link = QUrl(format.anchorHref());
    return attributes;
}

// An image's attachment: the size the markup gives, else the loaded image's own (keeping its
// proportions when only one side is given); the image itself when the document could load it.
TextAttributes::Attachment attachmentOf(const QTextDocument& document, const QTextImageFormat& format)
{
    // A resource that is missing or no image gives a null QImage. The attachment then keeps the
    // name and the size in the markup, with 0 for a side not given.
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(format.name()));
    QImage image = resource.value<QImage>();
    double width = std::max(0.0, format.width());
    double height = std::max(0.0, format.height());
    if (!image.isNull()) {
        if (width <= 0 && height <= 0) {
            width = image.width();
            height = image.height();
        } else if (width <= 0) {
            // A 200 × 100 image given only a height of 50 gets a width of 100, in the end 75 ×
            // 37.5 points. A non-null image has no zero side to divide by.
            width = image.width() * height / image.height();
        } else if (height <= 0) {
            height = image.height() * width / image.width();
        }
    }
    return { format.name(), QSizeF(width * pointsPerPixel, height * pointsPerPixel),
        image.isNull() ? nullptr : std::make_shared<const QImage>(std::move(image)) };
}

// Qt's alignment is a set of flags that can also hold a vertical part, so single bits are tested
// instead of comparing the whole value.
ParagraphStyle::Alignment alignmentOf(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return ParagraphStyle::Alignment::center;
    if (alignment & Qt::AlignJustify)
        return ParagraphStyle::Alignment::justified;
    if (alignment & Qt::AlignRight)
        return ParagraphStyle::Alignment::right;
    if (alignment & Qt::AlignLeft)
        return ParagraphStyle::Alignment::left;
    return ParagraphStyle::Alignment::natural;
}

ParagraphStyle paragraphStyleOf(const QTextBlock& block, QHash<const QTextTable*, int>& tableNumbers)
{
    const QTextBlockFormat format = block.blockFormat();
    ParagraphStyle style;
    style.alignment = alignmentOf(format.alignment());
    // One indent level counts as 40 pixels. With one level, no margin and a text indent of −20,
    // the lines start at 30 points and the first line at 15: both indents are distances from the
    // same edge.
    style.headIndent = (format.leftMargin() + format.indent() * 40.0) * pointsPerPixel;
    style.firstLineHeadIndent = style.headIndent + format.textIndent() * pointsPerPixel;
    style.tailIndent = format.rightMargin() * pointsPerPixel;
    style.paragraphSpacingBefore = format.topMargin() * pointsPerPixel;
    style.paragraphSpacing = format.bottomMargin() * pointsPerPixel;
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // Qt gives proportional heights in percent: 150 becomes 1.5, while 100 is left at 0, the
        // value for not set.
        if (format.lineHeight() != 100)
            style.lineHeightMultiple = format.lineHeight() / 100.0;
        break;
    case QTextBlockFormat::FixedHeight:
        style.minimumLineHeight = style.maximumLineHeight = format.lineHeight() * pointsPerPixel;
        break;
    case QTextBlockFormat::MinimumHeight:
        style.minimumLineHeight = format.lineHeight() * pointsPerPixel;
        break;
    case QTextBlockFormat::LineDistanceHeight:
        style.lineSpacing = format.lineHeight() * pointsPerPixel;
        break;
    default:
        break;
    }
    for (const QTextOption::Tab& tab : format.tabPositions()) {
        using Alignment = ParagraphStyle::TabStop::Alignment;
        const Alignment alignment = tab.type == QTextOption::CenterTab ? Alignment::center
            : tab.type == QTextOption::RightTab                        ? Alignment::right
            : tab.type == QTextOption::DelimiterTab                    ? Alignment::decimal
                                                                       : Alignment::left;
        style.tabStops.append({ tab.position * pointsPerPixel, alignment,
            tab.type == QTextOption::DelimiterTab ? QString(tab.delimiter) : QString() });
    }
    // Cells of the tables around the block, outermost first.
    for (QTextFrame* frame = QTextCursor(block).currentFrame(); frame; frame = frame->parentFrame()) {
        // The walk also meets frames that are no tables, the root frame among them, and passes
        // through them to tables further out.
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        const QTextTableCell cell = table->cellAt(block.position());
        if (!cell.isValid())
            continue;
        // A table gets the next free number when it is first met and keeps it for later blocks.
        // The map's size is read before the insertion, so the numbers run 0, 1, 2.
        const int number = tableNumbers.contains(table) ? tableNumbers.value(table)
                                                        : tableNumbers.insert(table, int(tableNumbers.size())).value();
        // The walk goes from the innermost table outwards, so each cell is put in front of those
        // already listed.
        style.textBlocks.prepend(
            { number, cell.row(), cell.column(), std::max(1, cell.rowSpan()), std::max(1, cell.columnSpan()) });
    }
    return style;
}

} // namespace

AttributedText attributedTextFromTextDocument(const QTextDocument& document)
{
    AttributedTextBuilder builder;
    QHash<const QTextTable*, int> tableNumbers;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const ParagraphStyle paragraph = paragraphStyleOf(block, tableNumbers);
        // A style that holds nothing but default values is stored as no style at all.
        const auto sharedParagraph
            = paragraph == ParagraphStyle() ? nullptr : std::make_shared<const ParagraphStyle>(paragraph);
        const auto withParagraph = [&](TextAttributes attributes) {
            attributes.paragraphStyle = sharedParagraph;
            return std::make_shared<const TextAttributes>(std::move(attributes));
        };
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            if (!piece.isValid())
                continue;
            QString text = piece.text();
            text.remove(QChar(0xFDD0)).remove(QChar(0xFDD1)); // frame markers, not text
            TextAttributes attributes = attributesOf(piece.charFormat());
            if (piece.charFormat().isImageFormat())
                attributes.attachment = attachmentOf(document, piece.charFormat().toImageFormat());
            builder.append(text, withParagraph(std::move(attributes)));
        }
        // Line feeds join blocks and do not end the last one: a, an empty block and b give a, two
        // line feeds, b. An empty block has no text fragments, so this line feed is what carries
        // its paragraph style.
        if (block.next().isValid())
            builder.append(u"\n", withParagraph(attributesOf(block.charFormat())));
    }
    return std::move(builder).build();
}

} // namespace lectoria
