/*
 * Compares sets of text attributes by value, so that equal formatting held in different objects
 * counts as the same.
 */
#include "documents/TextAttributes.h"

namespace lectoria {

bool TextAttributes::operator==(const TextAttributes& other) const
{
    // Equal pointers, both null included, settle it at once; otherwise both styles must exist and
    // match in value. A defaulted comparison would compare only the two addresses.
    const bool sameParagraphStyle = paragraphStyle == other.paragraphStyle
        || (paragraphStyle && other.paragraphStyle && *paragraphStyle == *other.paragraphStyle);
    return sameParagraphStyle && fontFamily == other.fontFamily && fontSize == other.fontSize
        && fontWeight == other.fontWeight && italic == other.italic && underline == other.underline
        && strikethrough == other.strikethrough && smallCaps == other.smallCaps
        && foregroundColor == other.foregroundColor && backgroundColor == other.backgroundColor
        && verticalAlignment == other.verticalAlignment && baselineOffset == other.baselineOffset && link == other.link
        && attachment == other.attachment && pageBreak == other.pageBreak
        && readingParagraphSeparator == other.readingParagraphSeparator;
}

bool sameAttributes(const SharedTextAttributes& a, const SharedTextAttributes& b)
{
    return a == b || (a && b && *a == *b);
}

} // namespace lectoria
