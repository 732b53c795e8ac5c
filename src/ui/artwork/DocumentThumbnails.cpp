/*
 * Answers requests for thumbnails of local files. A request becomes a text key, is looked up in a
 * byte-limited cache and, on a miss, is drawn by the renderer on a small private thread pool. The
 * coroutine then stores the finished image and hands it back. Requests that cannot be keyed, sized
 * or drawn end in none and leave the cache untouched, and the cache is filled only once a drawing
 * has finished.
 */
#include "ui/artwork/DocumentThumbnails.h"

#include "base/async/Concurrent.h"
#include "documents/thumbnails/FileThumbnailRenderer.h"
#include "documents/thumbnails/ThumbnailSources.h"
#include "ui/artwork/ArtworkEnvironment.h"

#include <QLocale>
#include <QPointer>

#include <cmath>
#include <limits>

namespace lectoria {

namespace {

// A thumbnail of a library row is a few tens of kilobytes; this holds thousands of them.
constexpr qsizetype kCacheBytes = 64 * 1024 * 1024;
// Rows that scroll into view ask for many at once; the rest of the machine keeps its cores.
constexpr int kRenderThreads = 2;

std::optional<qint64> truncatedSize(double value)
{
    // Not-a-number has to be caught here: both range comparisons below are false for it, and it
    // would reach the integer cast.
    if (!std::isfinite(value))
        return std::nullopt;
    // Truncating before the range check lets 2147483647.5 through as 2147483647; -0.5 becomes 0.
    const double truncated = std::trunc(value);
    if (truncated > std::numeric_limits<int>::max() || truncated < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

} // namespace

DocumentThumbnails::DocumentThumbnails(std::shared_ptr<const DocumentThumbnailRenderer> renderer, QObject* parent)
    : QObject(parent)
    , m_renderer(std::move(renderer))
    , m_images(kCacheBytes)
{
    m_pool.setMaxThreadCount(kRenderThreads);
}

DocumentThumbnails::~DocumentThumbnails()
{
    m_pool.waitForDone();
}

DocumentThumbnails& DocumentThumbnails::shared()
{
    // Allocated and never deleted, so no static destructor waits for the pool at exit.
    static DocumentThumbnails* instance
        = new DocumentThumbnails(std::make_shared<FileThumbnailRenderer>(&ThumbnailSources::firstLaidOutPage));
    return *instance;
}

DocumentThumbnails& ArtworkEnvironment::sharedThumbnails()
{
    return DocumentThumbnails::shared();
}

QString DocumentThumbnails::scaleText(double scale)
{
    // 2.0 prints as "2" and gains ".0"; 1.5 stays as it is, and 1e+20 is left alone because of its
    // exponent. Infinity and not-a-number print without "." or "e", hence the finite check.
    QString text = QString::number(scale, 'g', QLocale::FloatingPointShortest);
    const bool hasFractionOrExponent = text.contains(QLatin1Char('.')) || text.contains(QLatin1Char('e'));
    if (std::isfinite(scale) && !hasFractionOrExponent)
        text += QStringLiteral(".0");
    return text;
}

std::optional<QString> DocumentThumbnails::cacheKey(const QString& path, double width, double height, double scale)
{
    const std::optional<qint64> wide = truncatedSize(width);
    const std::optional<qint64> high = truncatedSize(height);
    if (!wide || !high || !std::isfinite(scale))
        return std::nullopt;
    return path + QLatin1Char('|') + QString::number(*wide) + QLatin1Char('x') + QString::number(*high)
        + QLatin1Char('@') + scaleText(scale);
}

std::optional<QImage> DocumentThumbnails::cachedImage(const QString& key) const
{
    // The cache owns the object and may delete it on a later insert, so a copy is returned; QImage
    // shares its pixels, which keeps that cheap.
    if (const QImage* image = m_images.object(key))
        return *image;
    return std::nullopt;
}

QCoro::Task<std::optional<QImage>> DocumentThumbnails::thumbnail(
    std::optional<QUrl> url, double width, double height, double scale)
{
    if (!url || !url->isLocalFile())
        co_return std::nullopt;
    const QString path = url->toLocalFile();
    const std::optional<QString> key = cacheKey(path, width, height, scale);
    if (!key)
        co_return std::nullopt;
    if (std::optional<QImage> hit = cachedImage(*key))
        co_return hit;

    // Drawn at the exact size asked for, at the display's resolution: no larger than shown.
    const double pixelWidth = std::round(width * scale);
    const double pixelHeight = std::round(height * scale);
    // 30 × 40 points at scale 2 give 60 × 80 pixels. A zero or negative scale, or a product that
    // overflowed to infinity, fails here, before the casts to int.
    if (!(pixelWidth >= 1 && pixelHeight >= 1 && pixelWidth <= 16384 && pixelHeight <= 16384))
        co_return std::nullopt;
    const QSize pixels(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight));

    // This object may be destroyed while the coroutine is suspended, so the job works on its own
    // copies and the cache is reached through a guarded pointer.
    QPointer<DocumentThumbnails> self(this);
    std::shared_ptr<const DocumentThumbnailRenderer> renderer = m_renderer;
    auto rendering = runConcurrently(
        [renderer, path, pixels]() -> std::optional<QImage> {
            // An exception becomes none inside the worker, so it cannot come out of the co_await.
            try {
                return renderer->render(path, pixels);
            } catch (...) {
                return std::nullopt;
            }
        },
        &m_pool);
    std::optional<QImage> image = co_await rendering;
    if (!image || image->isNull())
        co_return std::nullopt;
    // With this ratio a 60 × 80 image at scale 2 measures 30 × 40 points. The cache charges by
    // bytes, at least 1 per image; an image larger than the whole limit is dropped on insert, but
    // the caller still gets its own copy.
    image->setDevicePixelRatio(scale);
    // Back on the GUI thread: only here is the cache touched.
    if (self)
        self->m_images.insert(*key, new QImage(*image), std::max<qsizetype>(1, image->sizeInBytes()));
    co_return image;
}

} // namespace lectoria
