#include "documents/layout/PagedTextFormat.h"

#include "documents/AttributedText.h"
#include "documents/PageSetup.h"
#include "documents/ParagraphStyle.h"

#include <QBrush>
#include <QList>

#include <algorithm>

namespace lectoria {

namespace {

// 72 dots per inch, as dots per metre (QImage reports round(2835 × 0.0254) = 72).
constexpr int dotsPerMetreAt72DPI = 2835;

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
    font.setPointSizeF(size > 0 && size <= PageSetup::maximumPaperLength ? size : defaultFontSize);
    if (attributes.fontWeight)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(*attributes.fontWeight, 1, 1000)));
    font.setItalic(attributes.italic);
    font.setUnderline(attributes.underline);
    font.setStrikeOut(attributes.strikethrough);
    if (attributes.smallCaps)
        font.setCapitalization(QFont::SmallCaps);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

const QFont& PagedTextFormat::font(const SharedTextAttributes& attributes)
{
    const auto found = m_fonts.constFind(attributes.get());
    if (found != m_fonts.cend())
        return *found;
    return *m_fonts.insert(attributes.get(), font(attributes ? *attributes : *AttributedText::defaultAttributes()));
}

const QTextCharFormat& PagedTextFormat::charFormat(const SharedTextAttributes& attributes)
{
    const TextAttributes* key = attributes.get();
    const auto found = m_formats.constFind(key);
    if (found != m_formats.cend())
        return *found;
    const TextAttributes& a = attributes ? *attributes : *AttributedText::defaultAttributes();
    QTextCharFormat format;
    format.setFont(font(a), QTextCharFormat::FontPropertiesAll);
    if (a.verticalAlignment == TextAttributes::VerticalAlignment::superscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (a.verticalAlignment == TextAttributes::VerticalAlignment::subscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (a.foregroundColor)
        format.setForeground(QBrush(*a.foregroundColor));
    if (a.backgroundColor)
        format.setBackground(QBrush(*a.backgroundColor));
    return *m_formats.insert(key, format);
}

QTextOption PagedTextFormat::textOption(const ParagraphStyle* style) const
{
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(defaultTabInterval);
    if (!style)
        return option;
    option.setAlignment(qtAlignment(style->alignment));
    QList<QTextOption::Tab> tabs;
    for (const ParagraphStyle::TabStop& stop : style->tabStops) {
        const QChar delimiter = stop.columnTerminators.isEmpty() ? QChar() : stop.columnTerminators.front();
        tabs.append(QTextOption::Tab(std::max(0.0, stop.location), qtTabType(stop.alignment), delimiter));
    }
    option.setTabs(tabs);
    return option;
}

QString PagedTextFormat::layoutString(QStringView paragraph)
{
    QString string = paragraph.toString();
    string.replace(QChar::ObjectReplacementCharacter, QChar(0x200B));
    return string;
}

} // namespace lectoria
