/*
 * Shows a document's thumbnail fitted on a white rounded card, with a placeholder widget in its
 * place while there is no image. The first show event starts an asynchronous request to the
 * thumbnail cache, and a later change of URL starts another. Each request carries a generation
 * number, so only the answer to the latest one is taken. The finished card is kept as a pixmap and
 * composed again only for a new image or a different pixel ratio.
 */
#include "ui/artwork/DocumentThumbnail.h"

#include "base/async/Coroutines.h"
#include "ui/artwork/DocumentThumbnails.h"
#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"

#include <QPainter>

#include <cmath>

namespace lectoria {

namespace {
constexpr qreal kCornerRadius = 3;
}

// The parameters are taken by value so that they survive the suspension in the coroutine frame.
// The QPointer becomes null when the widget is destroyed, which is why it is tested after the
// co_await. The cache is a plain pointer and must outlive the request.
struct DocumentThumbnailTask {
    // Asks the cache and hands the answer to the view, if it is still there.
    static QCoro::Task<void> run(QPointer<DocumentThumbnail> view, DocumentThumbnails* thumbnails,
        std::optional<QUrl> url, QSizeF size, qreal scale, quint64 generation)
    {
        auto asking = thumbnails->thumbnail(std::move(url), size.width(), size.height(), scale);
        std::optional<QImage> image = co_await asking;
        if (view)
            view->finishTask(generation, std::move(image));
    }
};

DocumentThumbnail::DocumentThumbnail(
    DocumentThumbnails& thumbnails, std::optional<QUrl> url, QSizeF size, QWidget* placeholder, QWidget* parent)
    : QWidget(parent)
    , m_thumbnails(thumbnails)
    , m_url(std::move(url))
    , m_size(size)
{
    // The size has to be fixed first, because setPlaceholder() centres the placeholder by width()
    // and height().
    setFixedSize(sizeHint());
    setPlaceholder(placeholder);
}

QSize DocumentThumbnail::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 40.5 becomes 41. Painting still uses
    // the exact `m_size`.
    return { static_cast<int>(std::ceil(m_size.width())), static_cast<int>(std::ceil(m_size.height())) };
}

void DocumentThumbnail::setPlaceholder(QWidget* placeholder)
{
    // Passing the current placeholder again must return here, or the widget would be deleted and
    // then used.
    if (m_placeholder == placeholder)
        return;
    delete m_placeholder;
    m_placeholder = placeholder;
    if (placeholder) {
        // The thumbnail now owns the placeholder. Changing the parent also hides it, so
        // syncPlaceholder() has to set its visibility at the end.
        placeholder->setParent(this);
        const QSize natural = placeholder->sizeHint().isValid() ? placeholder->sizeHint() : placeholder->size();
        // Never larger than the thumbnail, and centred: 24 wide in a width of 60 starts at x = 18.
        const QSize shown = natural.boundedTo(size());
        placeholder->setGeometry(QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown));
    }
    syncPlaceholder();
}

void DocumentThumbnail::setURL(std::optional<QUrl> url)
{
    if (m_url == url)
        return;
    // Before the first show the URL is only stored, and showEvent() asks for it later.
    m_url = std::move(url);
    // The image of the previous URL stays until the new answer.
    if (m_started)
        startTask();
}

void DocumentThumbnail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Hiding and showing the widget again does not repeat the request.
    if (!m_started)
        startTask();
}

void DocumentThumbnail::startTask()
{
    m_started = true;
    // A later answer replaces an earlier one; the generation tells a stale answer apart.
    const quint64 generation = ++m_generation;
    detach(DocumentThumbnailTask::run(
               QPointer<DocumentThumbnail>(this), &m_thumbnails, m_url, m_size, devicePixelRatioF(), generation),
        this);
}

void DocumentThumbnail::finishTask(quint64 generation, std::optional<QImage> image)
{
    // If request 2 starts while 1 is pending, the answer to 1 is dropped here, even when it
    // arrives last.
    if (generation != m_generation)
        return;
    // An answer without an image is taken too: it clears the old one, brings the placeholder back
    // and still emits imageLoaded().
    m_image = std::move(image);
    m_composed = QPixmap();
    syncPlaceholder();
    update();
    Q_EMIT imageLoaded();
}

void DocumentThumbnail::syncPlaceholder()
{
    if (m_placeholder)
        m_placeholder->setVisible(!m_image);
}

void DocumentThumbnail::paintEvent(QPaintEvent*)
{
    if (!m_image)
        return;
    const QRectF frame(QPointF(0, 0), m_size);
    const qreal ratio = devicePixelRatioF();
    if (m_composed.isNull() || !qFuzzyCompare(m_composed.devicePixelRatio(), ratio)) {
        // The white card, the image fitted and centred on it, then cut to the rounded shape.
        QImage layer((m_size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(frame, Palette::white());
        const QSizeF natural = m_image->deviceIndependentSize();
        // An image with an empty size cannot be scaled, so the card stays plain white.
        if (!natural.isEmpty()) {
            // A 100 x 200 image on a 40 x 56 card is scaled by 0.28 to 28 x 56 and starts at x =
            // 6.
            const QSizeF shown = natural.scaled(m_size, Qt::KeepAspectRatio);
            const QRectF target(frame.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
            painter.drawImage(target, *m_image);
        }
        QImage mask(layer.size(), QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(ratio);
        mask.fill(Qt::transparent);
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.fillPath(continuousRoundedRect(frame, kCornerRadius), Qt::black);
        maskPainter.end();
        // Multiplies the card by the mask's alpha, which gives smooth corners where a clip path
        // would leave jagged ones.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(QPointF(0, 0), mask);
        painter.end();
        m_composed = QPixmap::fromImage(layer);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(QPointF(0, 0), m_composed);
    painter.setPen(QPen(Palette::hairline(), 1.0));
    painter.setBrush(Qt::NoBrush);
    // A pen of width 1 reaches half a unit to each side of its path. The inset of 0.5 keeps the
    // line inside the frame, and the radius of 2.5 keeps it parallel to the card's edge.
    painter.drawPath(continuousRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5));
}

} // namespace lectoria
