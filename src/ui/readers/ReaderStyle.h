#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>

#include <optional>

namespace lectoria {

// The look of the text reader, made by the screens that show one.
struct ReaderStyle {
    // Rounded plates behind every paragraph.
    struct LineBacking {
        QColor color;
        qreal horizontalPadding = 0;
        qreal verticalPadding = 0;
        qreal cornerRadius = 0;

        bool operator==(const LineBacking&) const = default;
    };

    QFont font;
    QColor textColor;
    qreal lineSpacing = 0;
    qreal paragraphSpacing = 0; // after each paragraph
    QSizeF insets; // width: left and right; height: top and bottom
    QColor highlightColor; // plates behind the spoken word
    QColor highlightedTextColor; // glyphs of the spoken word
    std::optional<LineBacking> lineBacking;
    qreal bottomOverscroll = 0; // extra scrolling room below the text

    bool operator==(const ReaderStyle&) const = default;

    // Whether the two styles lay the text out alike (they differ at most in colours and overscroll).
    bool laysOutLike(const ReaderStyle& other) const;
};

} // namespace lectoria
