#pragma once

#include "documents/ParagraphStyle.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace lectoria {

// One set of character attributes. Sets are shared between runs and texts through
// `std::shared_ptr<const TextAttributes>` and never changed once shared.
struct TextAttributes {
    enum class VerticalAlignment { baseline, superscript, subscript };

    // An inline object (an image) standing for the one U+FFFC character that carries it.
    struct Attachment {
        QString source; // the resource name the document used
        QSizeF size; // points
        std::shared_ptr<const QImage> image; // compared by identity
        bool operator==(const Attachment&) const = default;
    };

    std::optional<QString> fontFamily;
    std::optional<double> fontSize; // points
    std::optional<int> fontWeight; // 100 to 900; 400 regular, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool smallCaps = false; // lower-case letters drawn as small capitals
    std::optional<QColor> foregroundColor;
    std::optional<QColor> backgroundColor;
    VerticalAlignment verticalAlignment = VerticalAlignment::baseline;
    double baselineOffset = 0; // points, positive raises
    std::optional<QUrl> link;
    std::optional<Attachment> attachment;
    std::shared_ptr<const ParagraphStyle> paragraphStyle; // compared by value
    // Reading marks: a line feed that ends a page, and a line feed inserted between paragraphs
    // for the reading text only.
    bool pageBreak = false;
    bool readingParagraphSeparator = false;

    bool operator==(const TextAttributes& other) const;
};

using SharedTextAttributes = std::shared_ptr<const TextAttributes>;

// Equal when the same set or sets with equal values.
bool sameAttributes(const SharedTextAttributes& a, const SharedTextAttributes& b);

} // namespace lectoria
