#pragma once

#include "documents/AttributedText.h"

class QTextDocument;

namespace lectoria {

// The text of a QTextDocument with its character and paragraph formats: blocks are separated by a
// line feed, line breaks inside a block stay U+2028, images become attachments on U+FFFC, and a
// paragraph in a table records its cell. Lengths in pixels become points (0.75 pt per px).
AttributedText attributedTextFromTextDocument(const QTextDocument& document);

} // namespace lectoria
