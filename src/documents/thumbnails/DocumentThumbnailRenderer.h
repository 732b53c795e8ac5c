#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace lectoria {

// Makes the picture of a document file that the library shows beside it. Called on worker
// threads, several calls at once.
class DocumentThumbnailRenderer {
public:
    virtual ~DocumentThumbnailRenderer() = default;
    // The thumbnail of the file at `path`, fitted into `pixels` with its aspect ratio kept and never
    // larger; none when the file cannot be read or has no picture to show.
    virtual std::optional<QImage> render(const QString& path, QSize pixels) const = 0;
};

} // namespace lectoria
