/*
 * Paints and fades a button that floats over a reader. setShown() records what is wanted and
 * either sets the opacity at once or starts the fade, whose values all pass through setOpacity(),
 * the one place that also decides whether the widget is visible. sizeHint() and paintEvent() build
 * on the same constants, so a change of layout has to be made in both.
 */
#include "ui/readers/JumpToCurrentButton.h"

#include "base/AppIcon.h"
#include "ui/kit/ContinuousShape.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/Motion.h"
#include "ui/kit/UiFont.h"

#include <QPainter>
#include <QVariantAnimation>

namespace lectoria {

namespace {

constexpr int kIconSize = 14;
constexpr int kSpacing = 7;
constexpr int kLabelPadding = 8;
constexpr int kCapsuleHeight = 26;
constexpr int kPlatePadding = 5;
constexpr qreal kCapsuleRadius = 8;
constexpr qreal kPlateRadius = 11;

} // namespace

JumpToCurrentButton::JumpToCurrentButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_fade(new QVariantAnimation(this))
{
    setText(QStringLiteral("Jump to Current"));
    setAccessibleName(QStringLiteral("Jump to current playback position"));
    setFont(UiFont::system(12, FontWeight::semibold));
    setCursor(Qt::PointingHandCursor);
    // Reached with the keyboard like any button, but a click must not take the focus from the text.
    setFocusPolicy(Qt::TabFocus);
    m_fade->setDuration(fadeMilliseconds);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(
        m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setOpacity(value.toReal()); });
    // Sized here from the hint, after the text and font it depends on are set.
    resize(sizeHint());
    hide();
}

void JumpToCurrentButton::setStyle(const Style& style)
{
    if (style == m_style)
        return;
    m_style = style;
    update();
}

bool JumpToCurrentButton::isFading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

void JumpToCurrentButton::setShown(bool shown, bool animated)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Stopped before the new opacity is applied, or a running fade would go on overwriting it.
    m_fade->stop();
    const qreal target = shown ? 1 : 0;
    if (!animated || !Motion::animationsEnabled()) {
        setOpacity(target);
        return;
    }
    // Starts from the present opacity, so a fade reversed at 0.4 carries on from there without a
    // jump.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

void JumpToCurrentButton::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    // Gone, it takes no clicks and no focus; while fading out it is still drawn.
    setVisible(opacity > 0);
    update();
}

QSize JumpToCurrentButton::sizeHint() const
{
    // Fractional advances: a width rounded down would cut the label's last letter.
    const QFontMetricsF metrics(font());
    // A label 100.3 wide is rounded up to 101, giving 8 + 14 + 7 + 101 + 8 = 138, and 148 with the
    // plate's padding; the height is 26 + 10 = 36.
    const int label = kLabelPadding + kIconSize + kSpacing + qCeil(metrics.horizontalAdvance(text())) + kLabelPadding;
    return QSize(label + 2 * kPlatePadding, kCapsuleHeight + 2 * kPlatePadding);
}

void JumpToCurrentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pressed look multiplies the fade: half faded and held down, the button is drawn at 0.4.
    painter.setOpacity(m_opacity * (isDown() ? 0.8 : 1.0));

    // Moved in by half the pen's width, so the border lies wholly inside the widget and is not cut
    // off at its edges.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_style.plateBorder, 1));
    painter.setBrush(m_style.plate);
    painter.drawPath(continuousRoundedRect(plate, kPlateRadius));

    const QRectF capsule = QRectF(rect()).adjusted(kPlatePadding, kPlatePadding, -kPlatePadding, -kPlatePadding);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.fill);
    painter.drawPath(continuousRoundedRect(capsule, kCapsuleRadius));

    const QPixmap icon = IconImage::pixmap(AppIcon::chevronDown, kIconSize, m_style.foreground, devicePixelRatioF());
    const qreal iconX = capsule.left() + kLabelPadding;
    painter.drawPixmap(QPointF(iconX, capsule.center().y() - kIconSize / 2.0), icon);

    painter.setPen(m_style.foreground);
    painter.setFont(font());
    const QRectF label(iconX + kIconSize + kSpacing, capsule.top(),
        capsule.right() - kLabelPadding - (iconX + kIconSize + kSpacing), capsule.height());
    // At the hinted size the label just fits, and the extra half point keeps rounding from
    // shortening it; the ellipsis appears only when the widget is made narrower.
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width() + 0.5);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace lectoria
