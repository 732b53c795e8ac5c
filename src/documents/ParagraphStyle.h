#pragma once

#include <QList>
#include <QString>

namespace lectoria {

// How a paragraph is laid out. Lengths are in points; a line height of 0 means "not set".
struct ParagraphStyle {
    enum class Alignment { natural, left, center, right, justified };

    struct TabStop {
        enum class Alignment { left, center, right, decimal };
        double location = 0;
        Alignment alignment = Alignment::left;
        // Characters a right-aligned column ends at (decimal tabs: the locale's decimal separator).
        QString columnTerminators;
        bool operator==(const TabStop&) const = default;
    };

    // Membership of a table cell; a paragraph nested in tables lists its cells outermost first.
    struct TextBlock {
        int table = 0; // identifies the table within one document
        int row = 0;
        int column = 0;
        int rowSpan = 1;
        int columnSpan = 1;
        bool operator==(const TextBlock&) const = default;
    };

    Alignment alignment = Alignment::natural;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double tailIndent = 0;
    double lineHeightMultiple = 0;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    double lineSpacing = 0;
    double paragraphSpacingBefore = 0;
    double paragraphSpacing = 0;
    QList<TabStop> tabStops;
    QList<TextBlock> textBlocks;

    bool operator==(const ParagraphStyle&) const = default;
};

} // namespace lectoria
