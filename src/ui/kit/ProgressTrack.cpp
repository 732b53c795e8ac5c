/*
 * Paints a capsule-shaped progress bar and presents it to assistive technologies. The raw fraction
 * is kept as given and clamped only when `fillWidth` turns it into a width, which both the
 * painting and the repaint check use. Without a clip shape the bar is drawn straight onto the
 * widget; with one it goes through an off-screen image. The spoken value is separate text set by
 * the owner and does not follow the fraction.
 */
#include "ui/kit/ProgressTrack.h"

#include "ui/kit/ContinuousShape.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lectoria {

namespace {

// Presents the track as a progress bar with the value text its owner gives it.
class ProgressTrackAccessible final : public QAccessibleWidget {
public:
    explicit ProgressTrackAccessible(ProgressTrack* track)
        : QAccessibleWidget(track, QAccessible::ProgressBar)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        // Only the value is answered here; the name and the other texts come from the widget as
        // usual.
        if (kind == QAccessible::Value)
            return static_cast<ProgressTrack*>(widget())->accessibleValue();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* progressTrackAccessible(const QString& className, QObject* object)
{
    // The name is the one in the class's meta-object, namespace included, so renaming the class or
    // its namespace must be matched here. Null leaves the object to Qt's other factories.
    if (className == QLatin1String("lectoria::ProgressTrack") && object && object->isWidgetType())
        return new ProgressTrackAccessible(static_cast<ProgressTrack*>(object));
    return nullptr;
}

} // namespace

ProgressTrack::ProgressTrack(
    double fraction, int height, const QColor& fill, std::optional<QColor> track, QWidget* parent)
    : QWidget(parent)
    , m_fraction(fraction)
    , m_fill(fill)
    , m_track(std::move(track))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicks and hovering pass to whatever lies under the bar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A static local is initialised once, so the factory is installed with the first bar and not
    // again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(progressTrackAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

void ProgressTrack::setAccessibleValue(const QString& value)
{
    if (m_accessibleValue == value)
        return;
    // Stored before the event goes out, so a reader that asks back in response gets the new text.
    m_accessibleValue = value;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, value);
        QAccessible::updateAccessibility(&change);
    }
}

double ProgressTrack::clampedFraction(double fraction)
{
    // `std::clamp` would hand not-a-number straight back, since every comparison with it is false.
    if (std::isnan(fraction))
        return 0.0;
    return std::clamp(fraction, 0.0, 1.0);
}

void ProgressTrack::setFraction(double fraction)
{
    // Repaint only when the drawn width moves; the playhead changes at every spoken word.
    const qreal before = fillWidth();
    m_fraction = fraction;
    if (std::abs(fillWidth() - before) >= 0.25 / std::max<qreal>(1.0, devicePixelRatioF()))
        update();
}

void ProgressTrack::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void ProgressTrack::setTrack(std::optional<QColor> track)
{
    m_track = std::move(track);
    update();
}

qreal ProgressTrack::fillWidth() const
{
    return width() * clampedFraction(m_fraction);
}

void ProgressTrack::setClipShape(std::optional<QPainterPath> shape)
{
    m_clipShape = std::move(shape);
    update();
}

QSize ProgressTrack::sizeHint() const
{
    // The width is only a starting point, as the size policy lets the bar expand; the height is
    // the fixed one from the constructor.
    return { 100, height() };
}

void ProgressTrack::paintEvent(QPaintEvent*)
{
    // Shared by both ways of painting, so a clipped bar is drawn just like a whole one.
    auto draw = [this](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
        if (m_track)
            painter.fillPath(capsule(bounds), *m_track);
        const qreal filled = fillWidth();
        if (filled > 0)
            painter.fillPath(capsule(QRectF(bounds.left(), bounds.top(), filled, bounds.height())), m_fill);
    };
    QPainter painter(this);
    if (!m_clipShape) {
        draw(painter);
        return;
    }
    // A clip path would cut without smoothing; the bar is drawn apart and masked by the shape.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp: a bar of 200 × 4 at a ratio of 2 gets 400 × 8. Setting
    // the ratio on the image lets `draw` go on using the widget's coordinates.
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    // A new `QImage` holds undefined pixels, so both images are cleared before anything is drawn.
    layer.fill(Qt::transparent);
    QImage mask(layer.size(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the mask is read below.
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.fillPath(*m_clipShape, Qt::black);
    }
    {
        QPainter layerPainter(&layer);
        draw(layerPainter);
        // Keeps the bar only as far as the mask is opaque: a pixel the shape half covers keeps
        // half its opacity, which gives the smooth edge.
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layerPainter.drawImage(QPointF(0, 0), mask);
    }
    painter.drawImage(QPointF(0, 0), layer);
}

} // namespace lectoria
