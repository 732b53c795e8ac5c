#pragma once

#include "documents/TextAttributes.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>
#include <QTextOption>

namespace lectoria {

struct ParagraphStyle;

// How the characters and paragraphs of a paged document are set with QTextLayout, in 72-dpi design
// metrics (a point is a unit, no hinting), so that line breaks and page counts do not depend on the
// screen. One instance per thread: formats are cached by attribute set.
class PagedTextFormat {
public:
    // The size of text whose attributes give none, in points.
    static constexpr double defaultFontSize = 12;
    // Tab stops every this many points when a paragraph sets none.
    static constexpr double defaultTabInterval = 28;

    PagedTextFormat();

    // The device fonts are measured on: 72 dots per inch.
    const QPaintDevice* device() const { return &m_device; }

    QFont font(const TextAttributes& attributes) const;
    // The font of an attribute set, cached like its format.
    const QFont& font(const SharedTextAttributes& attributes);
    // The character format of an attribute set; cached by the set's identity, so keep the sets
    // alive as long as this object.
    const QTextCharFormat& charFormat(const SharedTextAttributes& attributes);
    // Alignment, tabs and design metrics of a paragraph; the default paragraph without a style.
    QTextOption textOption(const ParagraphStyle* style) const;

    // The characters a paragraph is laid out with: an attachment (U+FFFC) becomes U+200B, so
    // offsets stay the same and the attachment's size is applied by the layout.
    static QString layoutString(QStringView paragraph);

private:
    QImage m_device;
    QHash<const TextAttributes*, QTextCharFormat> m_formats;
    QHash<const TextAttributes*, QFont> m_fonts;
};

} // namespace lectoria
