/*
 * Sizes and paints a button for one voice, laid out left to right as portrait, label and chevron.
 * The voice last set feeds both the size hint and the painting, so setVoice asks for a new layout
 * as well as a repaint. Measuring and drawing share one font, one label text and the same spacing
 * constants; changing one side alone would elide the label or leave a gap.
 */
#include "mainwindow/screens/SettingsVoiceButton.h"

#include "base/AppIcon.h"
#include "ui/kit/ContinuousShape.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"
#include "ui/kit/VoiceAvatar.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lectoria {

namespace {

constexpr int kPadding = 10;
constexpr int kSpacing = 8;

QFont labelFont()
{
    return UiFont::system(13);
}

} // namespace

SettingsVoiceButton::SettingsVoiceButton(const DesktopVoice& voice, QWidget* parent)
    : PlainButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setVoice(voice);
}

QString SettingsVoiceButton::labelText(const DesktopVoice& voice)
{
    return voice.name + QStringLiteral(" \u00B7 ") + voice.language;
}

void SettingsVoiceButton::setVoice(const DesktopVoice& voice)
{
    m_voice = voice;
    setAccessibleName(tr("Voice: %1").arg(labelText(voice)));
    // The fixed size policy ties the width to sizeHint, so the layout must ask again. The repaint
    // is requested separately because two labels can be equally wide.
    updateGeometry();
    update();
}

QSize SettingsVoiceButton::sizeHint() const
{
    const qreal text = QFontMetricsF(labelFont()).horizontalAdvance(labelText(m_voice));
    // Everything but the text takes 70: 10 + 22 + 8 before it and 8 + 12 + 10 after. The text is
    // rounded up, so 100.3 becomes 101 and the width 171.
    const int width
        = kPadding + kAvatarSize + kSpacing + static_cast<int>(std::ceil(text)) + kSpacing + kChevronSize + kPadding;
    return { width, kHeight };
}

QSize SettingsVoiceButton::minimumSizeHint() const
{
    return sizeHint();
}

void SettingsVoiceButton::paintContent(QPainter& painter)
{
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Palette::hairline(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(box, 6));

    const qreal ratio = devicePixelRatioF();
    qreal x = kPadding;
    const int avatarTop = (height() - kAvatarSize) / 2;
    painter.drawPixmap(
        QRectF(x, avatarTop, kAvatarSize, kAvatarSize), VoiceAvatar::pixmap(m_voice, kAvatarSize, ratio), QRectF());
    x += kAvatarSize + kSpacing;

    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(Palette::ink());
    const qreal chevronLeft = width() - kPadding - kChevronSize;
    // At the hinted width this leaves the label its rounded-up advance; below a width of 70 it
    // stops at zero instead of going negative.
    const QRectF textRect(x, 0, std::max<qreal>(0, chevronLeft - kSpacing - x), height());
    const QString text = QFontMetricsF(font).elidedText(labelText(m_voice), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);

    const int chevronTop = (height() - kChevronSize) / 2;
    painter.drawPixmap(QRectF(chevronLeft, chevronTop, kChevronSize, kChevronSize),
        IconImage::pixmap(AppIcon::chevronUpDown, kChevronSize, Palette::mutedInk(), ratio), QRectF());
}

} // namespace lectoria
