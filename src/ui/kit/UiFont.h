#pragma once

#include <QFont>
#include <QString>

namespace lectoria {

enum class FontWeight { light, regular, medium, semibold, bold };

// Fonts in design points (one point is one logical pixel). The interface face is Inter when it is
// installed, else the desktop's general font; "monospaced" is the desktop's fixed-width font.
class UiFont {
public:
    UiFont() = delete;

    static QFont system(qreal size, FontWeight weight = FontWeight::regular);
    static QFont monospaced(qreal size, FontWeight weight = FontWeight::regular);

    // `font` with letter tracking of `tracking` points (negative tightens).
    static QFont tracked(QFont font, qreal tracking);
    // Gives `font` a size of `size` points: whole sizes as pixel sizes, fractional ones as the
    // matching point size at the primary screen's logical resolution.
    static void setSize(QFont& font, qreal size);
    // The size of `font` in design points, whichever way it was set.
    static qreal size(const QFont& font);

    static QFont::Weight qtWeight(FontWeight weight);
    // The family of `system()`.
    static QString interfaceFamily();
};

} // namespace lectoria
