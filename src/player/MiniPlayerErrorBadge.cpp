/*
 * Shows an error as a round badge that can be dismissed in two ways. The pointer meets the anchor,
 * a child covering the whole badge, which opens the bubble and calls the dismiss callback itself.
 * A click on the button, such as the one doAction triggers, runs the same callback through the
 * clicked signal. The message is stored in the anchor alone; message() and the accessible value
 * both read it from there.
 */
#include "player/MiniPlayerErrorBadge.h"

#include "player/InstantErrorPopoverAnchor.h"
#include "ui/kit/ContinuousShape.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/Palette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

namespace lectoria {

namespace {

constexpr int kGlyph = 18;
constexpr qreal kCornerRadius = 22;

// One button element: "Error", the message as its value, and a press that dismisses it.
class ErrorBadgeAccessible final : public QAccessibleWidget {
public:
    explicit ErrorBadgeAccessible(MiniPlayerErrorBadge* badge)
        : QAccessibleWidget(badge, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        // The value is fetched from the badge on each request; other kinds, such as the name and
        // description set in the badge's constructor, come from the base class.
        if (kind == QAccessible::Value)
            return badge()->message();
        return QAccessibleWidget::text(kind);
    }
    // Reporting no children keeps the anchor and its bubble out of the accessibility tree, so the
    // badge stays a single element.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            badge()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    MiniPlayerErrorBadge* badge() const { return static_cast<MiniPlayerErrorBadge*>(widget()); }
};

// Qt offers every class name to the installed factories; null for the others lets it go on
// looking.
QAccessibleInterface* errorBadgeAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("lectoria::MiniPlayerErrorBadge") && object && object->isWidgetType())
        return new ErrorBadgeAccessible(static_cast<MiniPlayerErrorBadge*>(object));
    return nullptr;
}

} // namespace

MiniPlayerErrorBadge::MiniPlayerErrorBadge(std::function<void()> dismiss, ColorScheme scheme, QWidget* parent)
    : PlainButton(parent)
    , m_scheme(scheme)
    , m_anchor(new InstantErrorPopoverAnchor(this))
{
    // A static local is initialised once, so the first badge installs the factory and later ones
    // do not add it again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(errorBadgeAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Error"));
    setAccessibleDescription(QStringLiteral("Dismisses the message."));
    // The anchor gets a copy here, before the callback is moved into the clicked handler below;
    // the other way round it would receive an emptied function.
    m_anchor->setOnDismiss(dismiss);
    m_anchor->setGeometry(rect());
    connect(this, &QAbstractButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss)
            dismiss();
    });
}

QString MiniPlayerErrorBadge::message() const
{
    return m_anchor->message();
}

void MiniPlayerErrorBadge::setMessage(const QString& message)
{
    if (message == m_anchor->message())
        return;
    m_anchor->setMessage(message);
    // The anchor already holds the new text, so a client that asks for the value on this event
    // reads the current one. Without an active client no event is built.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, message);
        QAccessible::updateAccessibility(&change);
    }
}

QColor MiniPlayerErrorBadge::red(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

void MiniPlayerErrorBadge::resizeEvent(QResizeEvent* event)
{
    PlainButton::resizeEvent(event);
    m_anchor->setGeometry(rect());
}

void MiniPlayerErrorBadge::paintContent(QPainter& painter)
{
    const QColor sign = red(m_scheme);
    QColor fill = sign;
    fill.setAlphaF(0.18f);
    // Inset by half a unit so that the 1-wide stroke, centred on the path, stays inside: on a
    // 44-point side the path runs from 0.5 to 43.5 and the stroke from 0 to 44.
    const QPainterPath circle = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius);
    painter.fillPath(circle, fill);
    QPen stroke(Palette::badgeStroke(), 1);
    stroke.setCapStyle(Qt::FlatCap);
    stroke.setJoinStyle(Qt::MiterJoin);
    painter.setPen(stroke);
    painter.drawPath(circle);
    const QRect glyph((width() - kGlyph) / 2, (height() - kGlyph) / 2, kGlyph, kGlyph);
    painter.drawPixmap(glyph, IconImage::pixmap(AppIcon::warning, kGlyph, sign, devicePixelRatioF()));
}

} // namespace lectoria
