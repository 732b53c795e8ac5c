#pragma once

#include "documents/AttributedText.h"

#include <QByteArrayView>

#include <optional>

namespace lectoria {

// Our own RTF reader: text with fonts (kept for the Symbol repair), sizes, weights, styles,
// colours, links and paragraph styles. \line gives U+2028, \page a form feed, \par and table
// cells a line feed; \u escapes and \'hh bytes are decoded (the latter in the code page of the
// font or document). None when the bytes are not RTF.
std::optional<AttributedText> parseRTF(QByteArrayView data);

} // namespace lectoria
