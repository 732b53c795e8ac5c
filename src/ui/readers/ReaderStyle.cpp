/*
 * Compares only the style fields that decide where lines break and paragraphs stand.
 */
#include "ui/readers/ReaderStyle.h"

namespace lectoria {

bool ReaderStyle::laysOutLike(const ReaderStyle& other) const
{
    return font == other.font && lineSpacing == other.lineSpacing && paragraphSpacing == other.paragraphSpacing
        && insets == other.insets;
}

} // namespace lectoria
