#pragma once

#include <QCache>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <optional>

namespace lectoria {

class DocumentThumbnailRenderer;

// The one in-memory cache of document thumbnails, keyed by file, point size and display scale.
// Thumbnails are drawn on worker threads and reach the cache on the GUI thread; a failure is not
// kept, so the next request for it tries again. Nothing is written to disk. GUI thread only.
class DocumentThumbnails : public QObject {
    Q_OBJECT
public:
    explicit DocumentThumbnails(std::shared_ptr<const DocumentThumbnailRenderer> renderer, QObject* parent = nullptr);
    ~DocumentThumbnails() override;

    // The instance the views use, drawing with the library's file renderer; never released.
    static DocumentThumbnails& shared();

    // "<path>|<width>x<height>@<scale>": the sizes truncated toward zero, the scale as the shortest
    // decimal that reads back as the same number, always with a fraction ("2.0", "1.5"). None for
    // a size or scale that is not a finite number, or a size beyond what an int holds.
    static std::optional<QString> cacheKey(const QString& path, double width, double height, double scale);
    static QString scaleText(double scale);

    // The thumbnail of a local file at `width` × `height` points on a display of `scale`: from the
    // cache, else drawn at exactly that size and resolution (its device pixel ratio is `scale`) and
    // kept. None for no URL, a file that cannot be thumbnailed, or unusable sizes; never throws.
    QCoro::Task<std::optional<QImage>> thumbnail(std::optional<QUrl> url, double width, double height, double scale);

    // The cached image under `key`, without drawing anything.
    std::optional<QImage> cachedImage(const QString& key) const;

private:
    std::shared_ptr<const DocumentThumbnailRenderer> m_renderer;
    QCache<QString, QImage> m_images;
    QThreadPool m_pool;
};

} // namespace lectoria
