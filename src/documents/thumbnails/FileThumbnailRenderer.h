#pragma once

#include "documents/thumbnails/DocumentThumbnailRenderer.h"

#include <functional>

namespace lectoria {

// The thumbnails of the library's stored files, by file name extension: a PDF's first page, an
// EPUB's cover, the preview a docx or OpenDocument file carries (else its first laid-out page, when
// a page renderer is given), a text file's first lines on a page. Anything else has none.
class FileThumbnailRenderer final : public DocumentThumbnailRenderer {
public:
    // Draws the first page of a Word or OpenDocument file as the reader lays it out.
    using PageRenderer = std::function<std::optional<QImage>(const QString& path, QSize pixels)>;

    explicit FileThumbnailRenderer(PageRenderer firstLaidOutPage = {});

    std::optional<QImage> render(const QString& path, QSize pixels) const override;

private:
    PageRenderer m_firstLaidOutPage;
};

} // namespace lectoria
