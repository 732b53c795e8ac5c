/*
 * Turns the loosely typed attribute map of a document reader into a paper size and margins that
 * layout can use. Each value is first read on its own with its own fallback, then the paper is
 * made valid and capped. Only then are paper and margins checked against each other, since values
 * that are fine singly can still leave no room for text.
 */
#include "documents/PageSetup.h"

#include <cmath>

namespace lectoria {

namespace {

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

double PageSetup::nonNegativeNumber(const QString& key, const QVariantMap& attributes, double fallback)
{
    const auto found = attributes.constFind(key);
    if (found == attributes.cend() || !isNumber(*found))
        return fallback;
    const double value = found->toDouble();
    // Infinite margins would reach layout as infinite page sizes.
    return std::isfinite(value) && value >= 0 ? value : fallback;
}

PageSetup PageSetup::fromDocumentAttributes(const QVariantMap& attributes)
{
    const PageSetup standard;
    PageSetup setup;
    const auto paper = attributes.constFind(paperSizeKey);
    if (paper != attributes.cend() && paper->typeId() == QMetaType::QSizeF)
        setup.paperSize = paper->toSizeF();
    setup.topMargin = nonNegativeNumber(topMarginKey, attributes, standard.topMargin);
    setup.leftMargin = nonNegativeNumber(leftMarginKey, attributes, standard.leftMargin);
    setup.bottomMargin = nonNegativeNumber(bottomMarginKey, attributes, standard.bottomMargin);
    setup.rightMargin = nonNegativeNumber(rightMarginKey, attributes, standard.rightMargin);

    const double width = setup.paperSize.width();
    const double height = setup.paperSize.height();
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0))
        setup.paperSize = standard.paperSize;
    // The cap comes before the text area check because it can use up the room: paper 20,000 points
    // wide with side margins of 8,000 leaves 14,400 − 16,000, below zero.
    setup.paperSize = { std::min(setup.paperSize.width(), maximumPaperLength),
        std::min(setup.paperSize.height(), maximumPaperLength) };

    const auto textAreaIsPositive = [&] {
        return setup.paperSize.width() - setup.leftMargin - setup.rightMargin > 0
            && setup.paperSize.height() - setup.topMargin - setup.bottomMargin > 0;
    };
    if (!textAreaIsPositive()) {
        setup.topMargin = setup.leftMargin = setup.bottomMargin = setup.rightMargin = 72;
        // Margins of 72 need more than 144 points in both directions; paper 100 points wide leaves
        // −44, so the paper goes back to the standard too.
        if (!textAreaIsPositive())
            setup = standard;
    }
    return setup;
}

} // namespace lectoria
