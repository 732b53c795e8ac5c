#include "ui/kit/GlassCard.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"

#include <QCache>
#include <QPainter>

#include <cmath>
#include <vector>

namespace lectoria {

namespace {

// The shadow: black, blur radius 14 (a Gaussian of half that deviation), 4 points down.
constexpr qreal kBlurRadius = 14.0;
constexpr qreal kOffsetY = 4.0;
constexpr int kSpread = 21; // three deviations: where the blur has faded out

qreal shadowOpacity(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? 0.24 : 0.12;
}

// One horizontal pass of a box blur of `radius` over an alpha plane, written transposed so that
// calling it twice blurs both directions.
void boxBlurTransposed(const std::vector<float>& in, std::vector<float>& out, int width, int height, int radius)
{
    const float scale = 1.0f / (2 * radius + 1);
    for (int y = 0; y < height; ++y) {
        const float* row = in.data() + static_cast<size_t>(y) * width;
        float sum = 0;
        for (int x = -radius; x <= radius; ++x)
            sum += (x >= 0 && x < width) ? row[x] : 0.0f;
        for (int x = 0; x < width; ++x) {
            out[static_cast<size_t>(x) * height + y] = sum * scale;
            const int leaving = x - radius;
            const int entering = x + radius + 1;
            if (leaving >= 0)
                sum -= row[leaving];
            if (entering < width)
                sum += row[entering];
        }
    }
}

// Three box blurs of width w approximate a Gaussian of deviation `sigma` when 3(w² - 1)/12 = sigma².
void gaussianBlur(std::vector<float>& plane, int width, int height, qreal sigma)
{
    const int radius = std::max(1, static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    std::vector<float> scratch(plane.size());
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurTransposed(plane, scratch, width, height, radius);
        boxBlurTransposed(scratch, plane, height, width, radius);
    }
}

QCache<QString, QImage>& shadowCache()
{
    static QCache<QString, QImage> cache(16 * 1024 * 1024);
    return cache;
}

} // namespace

GlassCard::GlassCard(qreal cornerRadius, ColorScheme scheme, QWidget* parent)
    : QWidget(parent)
    , m_radius(cornerRadius)
    , m_scheme(scheme)
{
    setContentsMargins(shadowMargins());
    setAttribute(Qt::WA_TranslucentBackground);
}

void GlassCard::setScheme(ColorScheme scheme)
{
    if (m_scheme == scheme)
        return;
    m_scheme = scheme;
    update();
}

QMargins GlassCard::shadowMargins()
{
    const int vertical = static_cast<int>(kOffsetY);
    return { kSpread, kSpread - vertical, kSpread, kSpread + vertical };
}

QRect GlassCard::cardRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

namespace {

// The blurred shadow of a card of exactly `size` (in points).
QImage blurredShadow(QSizeF size, qreal cornerRadius, ColorScheme scheme, qreal devicePixelRatio)
{
    const QMargins margins = GlassCard::shadowMargins();
    const int width = static_cast<int>(std::ceil((size.width() + margins.left() + margins.right()) * devicePixelRatio));
    const int height
        = static_cast<int>(std::ceil((size.height() + margins.top() + margins.bottom()) * devicePixelRatio));
    if (width <= 0 || height <= 0)
        return {};

    // The card's silhouette where its shadow falls, then blurred.
    QImage silhouette(width, height, QImage::Format_Alpha8);
    silhouette.fill(0);
    {
        QPainter painter(&silhouette);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        const QRectF card(QPointF(margins.left(), margins.top() + kOffsetY), size);
        painter.fillPath(continuousRoundedRect(card, cornerRadius), Qt::black);
    }
    std::vector<float> plane(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar* line = silhouette.constScanLine(y);
        for (int x = 0; x < width; ++x)
            plane[static_cast<size_t>(y) * width + x] = line[x] / 255.0f;
    }
    gaussianBlur(plane, width, height, kBlurRadius / 2.0 * devicePixelRatio);

    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const float opacity = static_cast<float>(shadowOpacity(scheme));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float alpha = plane[static_cast<size_t>(y) * width + x] * opacity * 255.0f;
            line[x] = qRgba(0, 0, 0, std::clamp(static_cast<int>(std::lround(alpha)), 0, 255));
        }
    }
    return shadow;
}

// Copies `source` into a larger image, repeating its middle column and row: the shadow of a
// longer straight edge is the same along its length.
QImage stretchedMiddle(const QImage& source, QSize target)
{
    QImage result(target, source.format());
    const int sourceMiddleX = source.width() / 2;
    const int sourceMiddleY = source.height() / 2;
    const int extraX = target.width() - source.width();
    const int extraY = target.height() - source.height();
    for (int y = 0; y < target.height(); ++y) {
        const int sy = y < sourceMiddleY ? y : (y < sourceMiddleY + extraY ? sourceMiddleY : y - extraY);
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        std::copy(in, in + sourceMiddleX, out);
        std::fill(out + sourceMiddleX, out + sourceMiddleX + extraX, in[sourceMiddleX]);
        std::copy(in + sourceMiddleX, in + source.width(), out + sourceMiddleX + extraX);
    }
    return result;
}

} // namespace

QImage GlassCard::shadowImage(QSizeF size, qreal cornerRadius, ColorScheme scheme, qreal devicePixelRatio)
{
    auto key = [&](QSizeF of) {
        return QStringLiteral("%1x%2 r%3 %4 @%5")
            .arg(of.width())
            .arg(of.height())
            .arg(cornerRadius)
            .arg(int(scheme))
            .arg(devicePixelRatio);
    };
    if (const QImage* cached = shadowCache().object(key(size)))
        return *cached;

    // Past the corners and the blur, a card's shadow does not change along its edges: blur a card
    // just large enough to hold both, and stretch its middle to the size asked for. Resizing a
    // window then costs a copy, not a blur.
    const qreal core = 2 * (cornerRadius * 1.5 + kSpread) + 2;
    const QSizeF base(std::min(size.width(), core), std::min(size.height(), core));
    QImage baseShadow;
    if (const QImage* cached = shadowCache().object(key(base))) {
        baseShadow = *cached;
    } else {
        baseShadow = blurredShadow(base, cornerRadius, scheme, devicePixelRatio);
        if (baseShadow.isNull())
            return {};
        baseShadow.setDevicePixelRatio(devicePixelRatio);
        shadowCache().insert(key(base), new QImage(baseShadow), std::max<qsizetype>(1, baseShadow.sizeInBytes()));
    }
    if (base == size)
        return baseShadow;

    const QMargins margins = shadowMargins();
    const QSize target(
        static_cast<int>(std::ceil((size.width() + margins.left() + margins.right()) * devicePixelRatio)),
        static_cast<int>(std::ceil((size.height() + margins.top() + margins.bottom()) * devicePixelRatio)));
    QImage shadow = stretchedMiddle(baseShadow, target);
    shadow.setDevicePixelRatio(devicePixelRatio);
    shadowCache().insert(key(size), new QImage(shadow), std::max<qsizetype>(1, shadow.sizeInBytes()));
    return shadow;
}

void GlassCard::paint(QPainter& painter, const QRectF& card, qreal cornerRadius, ColorScheme scheme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QMargins margins = shadowMargins();
    painter.drawImage(
        card.topLeft() - QPointF(margins.left(), margins.top()), shadowImage(card.size(), cornerRadius, scheme, ratio));

    const QPainterPath shape = continuousRoundedRect(card, cornerRadius);
    const QPainterPath inner = continuousRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5);
    if (scheme == ColorScheme::dark) {
        // The regular material, then the card's dark tint over it.
        painter.fillPath(shape, QColor::fromRgb(58, 58, 62, 235));
        painter.fillPath(shape, Palette::darkCardTint());
        QColor border = Qt::white;
        border.setAlphaF(0.12f);
        painter.setPen(QPen(border, 1.0));
    } else {
        painter.fillPath(shape, Palette::paper());
        painter.setPen(QPen(Palette::hairline(), 1.0));
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(inner);
    painter.restore();
}

void GlassCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(cardRect()), m_radius, m_scheme);
}

} // namespace lectoria
