#pragma once

#include "documents/TextAttributes.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>
#include <QTextOption>

#include <optional>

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
    // The character format of an attribute set; cached by the values it is made of, so a document
    // whose importer made a set for every run keeps one format for each look, not for each run.
    // The reference holds until the next call.
    const QTextCharFormat& charFormat(const SharedTextAttributes& attributes);
    // Alignment, tabs and design metrics of a paragraph (its layout string); the default paragraph
    // without a style. A paragraph with a very long run without a break opportunity wraps anywhere.
    QTextOption textOption(const ParagraphStyle* style, QStringView paragraph) const;

    // The characters a paragraph is laid out with: an attachment (U+FFFC) becomes U+200B, so
    // offsets stay the same and the attachment's size is applied by the layout.
    static QString layoutString(QStringView paragraph);

    // The attributes a character format is made of.
    struct FormatKey {
        std::optional<QString> family;
        std::optional<double> size;
        std::optional<int> weight;
        std::optional<QColor> foreground;
        std::optional<QColor> background;
        bool italic = false;
        bool underline = false;
        bool strikethrough = false;
        bool smallCaps = false;
        TextAttributes::VerticalAlignment verticalAlignment = TextAttributes::VerticalAlignment::baseline;

        explicit FormatKey(const TextAttributes& attributes);
        bool operator==(const FormatKey&) const = default;
    };

private:
    struct Format {
        QFont font;
        QTextCharFormat format;
    };
    const Format& formatOf(const SharedTextAttributes& attributes);

    QImage m_device;
    QHash<FormatKey, Format> m_formats;
};

size_t qHash(const PagedTextFormat::FormatKey& key, size_t seed = 0);

} // namespace lectoria
