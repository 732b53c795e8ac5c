#pragma once

#include "documents/AttributedText.h"
#include "documents/MarkupNesting.h"
#include "documents/word/WordNames.h"
#include "documents/word/WordPackage.h"
#include "documents/xml/XMLDocument.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace lectoria {

class AttributedTextBuilder;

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
    WordPackage package;
    // The rewritten main document; the importer reads it directly, so no package is rebuilt.
    XMLDocument document;
    std::vector<Paragraph> paragraphs;

    // None when the bytes are no Word package the pass can handle (no archive, no main document,
    // a root element without a prefix). Throws DocumentArchive::Refusal (entities, nesting deeper
    // than 256, budget) and XMLError.
    static std::optional<StyledWordDocument> build(const QByteArray& data);

    // A copy of `text` with each paragraph's recorded layout written into the imported paragraph
    // that its key pairs it with.
    AttributedText apply(const AttributedText& text) const;
    static void applyLayout(TextRange range, const Layout& layout, AttributedTextBuilder& text);

    static constexpr int maximumDepth = maximumMarkupDepth;
};

} // namespace lectoria
