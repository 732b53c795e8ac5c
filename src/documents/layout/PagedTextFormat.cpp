/*
 * Translates text attributes and paragraph styles into the Qt fonts, formats and options that
 * lines are broken with. Character formats are made once for each distinct look and kept in a
 * cache, through which both the font and the format lookups go. A tiny image serves as the paint
 * device that fixes the resolution at 72 dots per inch, so one point is one layout unit whatever
 * the screen.
 */
#include "documents/layout/PagedTextFormat.h"

#include "documents/AttributedText.h"
#include "documents/PageSetup.h"
#include "documents/ParagraphStyle.h"

#include "base/Unicode.h"

#include <QBrush>
#include <QList>

#include <algorithm>

namespace lectoria {

namespace {

// 72 dots per inch, as dots per metre (QImage reports round(2835 × 0.0254) = 72).
constexpr int dotsPerMetreAt72DPI = 2835;

// Qt mirrors left and right in right-to-left paragraphs unless AlignAbsolute is set. Natural
// alignment leaves it out, so it follows the text's direction.
Qt::Alignment qtAlignment(ParagraphStyle::Alignment alignment)
{
    switch (alignment) {
    case ParagraphStyle::Alignment::left:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case ParagraphStyle::Alignment::center:
        return Qt::AlignHCenter;
    case ParagraphStyle::Alignment::right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case ParagraphStyle::Alignment::justified:
        return Qt::AlignJustify;
    case ParagraphStyle::Alignment::natural:
        break;
    }
    return Qt::AlignLeading;
}

QTextOption::TabType qtTabType(ParagraphStyle::TabStop::Alignment alignment)
{
    switch (alignment) {
    case ParagraphStyle::TabStop::Alignment::center:
        return QTextOption::CenterTab;
    case ParagraphStyle::TabStop::Alignment::right:
        return QTextOption::RightTab;
    case ParagraphStyle::TabStop::Alignment::decimal:
        return QTextOption::DelimiterTab;
    case ParagraphStyle::TabStop::Alignment::left:
        break;
    }
    return QTextOption::LeftTab;
}

} // namespace

// Nothing has to be drawn on the image; one pixel is enough to carry a resolution.
PagedTextFormat::PagedTextFormat()
    : m_device(1, 1, QImage::Format_Mono)
{
    m_device.setDotsPerMeterX(dotsPerMetreAt72DPI);
    m_device.setDotsPerMeterY(dotsPerMetreAt72DPI);
}

QFont PagedTextFormat::font(const TextAttributes& attributes) const
{
    QFont font;
    font.setFamilies({ attributes.fontFamily.value_or(QStringLiteral("Sans Serif")) });
    font.setStyleHint(QFont::SansSerif);
    const double size = attributes.fontSize.value_or(defaultFontSize);
    // Zero, negative, oversized and NaN sizes fail the comparison and fall back to the default,
    // because Qt accepts only point sizes above zero.
    font.setPointSizeF(size > 0 && size <= PageSetup::maximumPaperLength ? size : defaultFontSize);
    if (attributes.fontWeight)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(*attributes.fontWeight, 1, 1000)));
    font.setItalic(attributes.italic);
    font.setUnderline(attributes.underline);
    font.setStrikeOut(attributes.strikethrough);
    if (attributes.smallCaps)
        font.setCapitalization(QFont::SmallCaps);
    // Hinting would fit glyphs to the pixel grid, which at 72 dots per inch is coarse enough to
    // distort widths.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

PagedTextFormat::FormatKey::FormatKey(const TextAttributes& attributes)
    : family(attributes.fontFamily)
    , size(attributes.fontSize)
    , weight(attributes.fontWeight)
    , foreground(attributes.foregroundColor)
    , background(attributes.backgroundColor)
    , italic(attributes.italic)
    , underline(attributes.underline)
    , strikethrough(attributes.strikethrough)
    , smallCaps(attributes.smallCaps)
    , verticalAlignment(attributes.verticalAlignment)
{
}

size_t qHash(const PagedTextFormat::FormatKey& key, size_t seed)
{
    const auto colour = [](const std::optional<QColor>& c) { return c ? quint64(c->rgba64()) : quint64(1) << 63; };
    return qHashMulti(seed, key.family.value_or(QString()), key.size.value_or(-1), key.weight.value_or(-1),
        colour(key.foreground), colour(key.background),
        (key.italic ? 1 : 0) | (key.underline ? 2 : 0) | (key.strikethrough ? 4 : 0) | (key.smallCaps ? 8 : 0)
            | (int(key.verticalAlignment) << 4));
}

// Null attributes count as the default ones. The returned reference points into the cache, and a
// later call that adds a format may move the entries, so callers should copy what they want to
// keep.
const PagedTextFormat::Format& PagedTextFormat::formatOf(const SharedTextAttributes& attributes)
{
    const TextAttributes& a = attributes ? *attributes : *AttributedText::defaultAttributes();
    // The key holds just the attributes used below, so runs that differ only in, say, their
    // paragraph style share one format. An attribute that starts to affect the format must be
    // added to the key and its hash too.
    FormatKey key(a);
    const auto found = m_formats.constFind(key);
    if (found != m_formats.cend())
        return *found;
    Format made { font(a), {} };
    made.format.setFont(made.font, QTextCharFormat::FontPropertiesAll);
    if (a.verticalAlignment == TextAttributes::VerticalAlignment::superscript)
        made.format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (a.verticalAlignment == TextAttributes::VerticalAlignment::subscript)
        made.format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (a.foregroundColor)
        made.format.setForeground(QBrush(*a.foregroundColor));
    if (a.backgroundColor)
        made.format.setBackground(QBrush(*a.backgroundColor));
    return *m_formats.insert(std::move(key), std::move(made));
}

const QFont& PagedTextFormat::font(const SharedTextAttributes& attributes)
{
    return formatOf(attributes).font;
}

const QTextCharFormat& PagedTextFormat::charFormat(const SharedTextAttributes& attributes)
{
    return formatOf(attributes).format;
}

// Expects the string that is really laid out, as the wrap mode depends on its content: a very long
// run without a break opportunity switches the whole paragraph to breaking anywhere. Without a
// style, the alignment and tab stops stay at Qt's defaults.
QTextOption PagedTextFormat::textOption(const ParagraphStyle* style, QStringView paragraph) const
{
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(unicode::hasRunWithoutLineBreak(paragraph, unicode::longestRunWithoutLineBreak)
            ? QTextOption::WrapAnywhere
            : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(defaultTabInterval);
    if (!style)
        return option;
    option.setAlignment(qtAlignment(style->alignment));
    QList<QTextOption::Tab> tabs;
    for (const ParagraphStyle::TabStop& stop : style->tabStops) {
        // Only the first terminator is used, as a Qt tab takes a single delimiter; it matters for
        // decimal tabs.
        const QChar delimiter = stop.columnTerminators.isEmpty() ? QChar() : stop.columnTerminators.front();
        tabs.append(QTextOption::Tab(std::max(0.0, stop.location), qtTabType(stop.alignment), delimiter));
    }
    option.setTabs(tabs);
    return option;
}

QString PagedTextFormat::layoutString(QStringView paragraph)
{
    QString string = paragraph.toString();
    // Both characters are one UTF-16 unit, so offsets do not shift. The zero-width space keeps the
    // attachment from taking any width in the line.
    string.replace(QChar::ObjectReplacementCharacter, QChar(0x200B));
    return string;
}

} // namespace lectoria
