#pragma once

#include "documents/word/Properties.h"

#include <QByteArrayView>

#include <optional>

namespace lectoria {

// The parsed styles part: document defaults, named styles and the default style of each type.
struct StyleSheet {
    struct Style {
        QString type;
        std::optional<QString> basedOn;
        Properties paragraph;
        Properties run;
    };
    enum class Side { paragraph, run };

    WordNames names;
    QHash<QString, Style> styles;
    Properties defaultParagraph;
    Properties defaultRun;
    QHash<QString, QString> defaultStyleIDs;

    // Throws what parsing a part throws.
    static StyleSheet parse(QByteArrayView data, const WordNames& names, const ThemeFonts& theme);

    // The style's properties of one side merged along its basedOn chain, nearest style winning.
    Properties chainProperties(const std::optional<QString>& style, Side side) const;
    // `style` when the sheet has it with this type, else the type's default style.
    std::optional<QString> effectiveStyleID(const std::optional<QString>& style, const QString& type) const;
};

} // namespace lectoria
