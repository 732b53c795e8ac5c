/*
 * Defines the interface's fixed colours and maps them onto a Qt palette for either scheme. Each
 * colour accessor builds its value on first use in a function-local static and returns a reference
 * to it, so the order in which other files' statics are initialised does not matter. The named
 * colours are the same in both schemes; `qtPalette` is where the scheme makes a difference, and it
 * returns a new palette by value.
 */
#include "ui/kit/Palette.h"

namespace lectoria {

namespace {

QColor rgb255(int red, int green, int blue)
{
    return QColor::fromRgb(red, green, blue);
}

// Opacity runs from 0 to 1, and what lies beneath shows through: 0.05 over white gives about 242
// of 255 in each channel.
QColor blackAt(double opacity)
{
    QColor color = Qt::black;
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

} // namespace

const QColor& Palette::ink()
{
    static const QColor color = rgb255(17, 17, 17);
    return color;
}

const QColor& Palette::secondaryInk()
{
    static const QColor color = rgb255(111, 111, 111);
    return color;
}

const QColor& Palette::mutedInk()
{
    static const QColor color = rgb255(163, 160, 154);
    return color;
}

const QColor& Palette::hairline()
{
    static const QColor color = rgb255(232, 230, 225);
    return color;
}

const QColor& Palette::paper()
{
    static const QColor color = rgb255(251, 250, 248);
    return color;
}

const QColor& Palette::wash()
{
    static const QColor color = rgb255(241, 238, 233);
    return color;
}

const QColor& Palette::track()
{
    static const QColor color = rgb255(236, 233, 227);
    return color;
}

const QColor& Palette::white()
{
    static const QColor color = Qt::white;
    return color;
}

const QColor& Palette::accent()
{
    static const QColor color = rgb255(245, 197, 66);
    return color;
}

const QColor& Palette::accentSoft()
{
    // Derived from the accent, so a change there carries over; the lambda alters a copy, as the
    // accent itself is shared and constant.
    static const QColor color = [] {
        QColor soft = accent();
        soft.setAlphaF(0.5f);
        return soft;
    }();
    return color;
}

const QColor& Palette::warning()
{
    static const QColor color = rgb255(180, 35, 44);
    return color;
}

const QColor& Palette::chromeInk()
{
    // Given as fractions: about (18, 18, 23) out of 255, slightly bluer than the plain ink.
    static const QColor color = QColor::fromRgbF(0.07f, 0.07f, 0.09f);
    return color;
}

const QColor& Palette::chromeFill()
{
    static const QColor color = blackAt(0.05);
    return color;
}

const QColor& Palette::onAccentInk()
{
    // Over the accent this blends to roughly (34, 28, 9), a dark tone of the accent's own hue.
    static const QColor color = blackAt(0.86);
    return color;
}

const QColor& Palette::darkLineBacking()
{
    static const QColor color = blackAt(0.62);
    return color;
}

const QColor& Palette::darkCardTint()
{
    static const QColor color = blackAt(0.78);
    return color;
}

const QColor& Palette::badgeStroke()
{
    static const QColor color = blackAt(0.06);
    return color;
}

QPalette Palette::qtPalette(ColorScheme scheme)
{
    // Roles not set below, such as LinkVisited, keep what the default palette holds.
    QPalette palette;
    if (scheme == ColorScheme::light) {
        const QColor disabledText = mutedInk();
        palette.setColor(QPalette::Window, white());
        palette.setColor(QPalette::WindowText, ink());
        palette.setColor(QPalette::Base, white());
        palette.setColor(QPalette::AlternateBase, paper());
        palette.setColor(QPalette::Text, ink());
        palette.setColor(QPalette::Button, white());
        palette.setColor(QPalette::ButtonText, ink());
        palette.setColor(QPalette::BrightText, white());
        palette.setColor(QPalette::PlaceholderText, mutedInk());
        // Tooltips invert the scheme: dark with white text here, white with ink text in the dark
        // palette.
        palette.setColor(QPalette::ToolTipBase, ink());
        palette.setColor(QPalette::ToolTipText, white());
        palette.setColor(QPalette::Highlight, accent());
        palette.setColor(QPalette::HighlightedText, ink());
        palette.setColor(QPalette::Link, ink());
        // These five run from lightest to darkest, the order in which Qt styles use them to shade
        // raised and sunken edges.
        palette.setColor(QPalette::Light, white());
        palette.setColor(QPalette::Midlight, paper());
        palette.setColor(QPalette::Mid, hairline());
        palette.setColor(QPalette::Dark, mutedInk());
        palette.setColor(QPalette::Shadow, secondaryInk());
        // The calls above set the active, inactive and disabled groups alike, so this has to come
        // after them or the disabled colours would be overwritten.
        for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
            palette.setColor(QPalette::Disabled, role, disabledText);
        return palette;
    }
    // Fields are a little darker than the window around them, 22 against 30, while the light
    // scheme uses white for both.
    const QColor window = QColor::fromRgb(30, 30, 32);
    const QColor base = QColor::fromRgb(22, 22, 24);
    // The text colours are white at three opacities, so they adapt to the surface: over the
    // window's 30 they come to about 237, 165 and 109.
    QColor primary = Qt::white;
    primary.setAlphaF(0.92f);
    QColor secondary = Qt::white;
    secondary.setAlphaF(0.6f);
    QColor faint = Qt::white;
    faint.setAlphaF(0.35f);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, primary);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, primary);
    palette.setColor(QPalette::Button, QColor::fromRgb(44, 44, 48));
    palette.setColor(QPalette::ButtonText, primary);
    palette.setColor(QPalette::BrightText, white());
    palette.setColor(QPalette::PlaceholderText, secondary);
    palette.setColor(QPalette::ToolTipBase, white());
    palette.setColor(QPalette::ToolTipText, ink());
    palette.setColor(QPalette::Highlight, accent());
    // The accent is a light colour, so selected text must be dark here too; the near-white primary
    // would hardly show on it.
    palette.setColor(QPalette::HighlightedText, onAccentInk());
    palette.setColor(QPalette::Link, accent());
    palette.setColor(QPalette::Light, QColor::fromRgb(70, 70, 74));
    palette.setColor(QPalette::Midlight, QColor::fromRgb(56, 56, 60));
    palette.setColor(QPalette::Mid, QColor::fromRgb(48, 48, 52));
    palette.setColor(QPalette::Dark, QColor::fromRgb(16, 16, 18));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, faint);
    return palette;
}

} // namespace lectoria
