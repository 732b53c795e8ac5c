#pragma once

#include "documents/AttributedText.h"
#include "documents/word/WordPackage.h"
#include "documents/xml/XMLNode.h"

#include <QVariantMap>

namespace lectoria {

// Turns a WordprocessingML main document into attributed text: paragraphs with their alignment,
// indents and spacing, runs with their formatting, tabs, breaks, symbols, field results,
// hyperlinks, images with their sizes, table cells as paragraphs with their cell membership, and
// the final section's paper size and margins as document attributes (PageSetup keys). Formatting
// is read as written; the style pass has put everything inherited there before.
class WordDocumentImporter {
public:
    struct Result {
        AttributedText text;
        QVariantMap documentAttributes;
    };

    // Throws DocumentArchive::Refusal when images exceed the package's budget.
    static Result import(XMLNode root, const WordPackage& package);
};

} // namespace lectoria
