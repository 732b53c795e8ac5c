#pragma once

#include "documents/AttributedText.h"

#include <optional>

namespace lectoria {

// Turns characters set in the "Symbol" font into the Unicode characters they show (U+F061 and
// "a" both become α) and removes private-use characters, which no other font can show. Returns
// the input itself (sharing its storage) when nothing needs repair.
AttributedText repairSymbolFontText(const AttributedText& text);

// Whether any scalar of the text has the general category Private Use (Co).
bool containsPrivateUseCharacter(QStringView text);

// The text of one byte in the Mac Symbol encoding; none where it defines no character.
std::optional<QString> decodeMacSymbol(uchar byte);

} // namespace lectoria
