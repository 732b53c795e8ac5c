#pragma once

#include "documents/word/WordNames.h"
#include "documents/xml/XmlDocument.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace lectoria {

// The main document of a Word package rewritten so that every paragraph and run carries its whole
// formatting directly, with each paragraph's key and layout for re-applying after import.
struct StyledWordDocument {
    struct LineSpacing {
        enum class Kind { multiple, exactly, atLeast };
        Kind kind = Kind::multiple;
        double value = 1;
        bool operator==(const LineSpacing&) const = default;
    };
    struct TabStop {
        enum class Alignment { left, center, right, decimal };
        double location = 0;
        Alignment alignment = Alignment::left;
        bool operator==(const TabStop&) const = default;
    };
    struct Layout {
        std::optional<LineSpacing> lineSpacing;
        std::optional<double> firstLineOffset;
        std::vector<TabStop> tabStops;
        bool isEmpty() const { return !lineSpacing && !firstLineOffset && tabStops.empty(); }
        bool operator==(const Layout&) const = default;
    };
    struct Paragraph {
        QString key;
        Layout layout;
        bool operator==(const Paragraph&) const = default;
    };

    WordNames names;
    // The rewritten main document; the importer reads it directly.
    XmlDocument document;
    std::vector<Paragraph> paragraphs;
};

} // namespace lectoria
