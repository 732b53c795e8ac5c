/*
 * Picks the way to make a thumbnail from the file name's extension alone, ignoring case, and
 * leaves the drawing to ThumbnailSources or to the page renderer given at construction.
 */
#include "documents/thumbnails/FileThumbnailRenderer.h"

#include "base/PathExtension.h"
#include "documents/thumbnails/ThumbnailSources.h"

#include <QFileInfo>

namespace lectoria {

FileThumbnailRenderer::FileThumbnailRenderer(PageRenderer firstLaidOutPage)
    : m_firstLaidOutPage(std::move(firstLaidOutPage))
{
}

std::optional<QImage> FileThumbnailRenderer::render(const QString& path, QSize pixels) const
{
    const QString extension = pathExtension(QFileInfo(path).fileName()).toLower();
    if (extension == QLatin1String("pdf"))
        return ThumbnailSources::pdfFirstPage(path, pixels);
    if (extension == QLatin1String("epub"))
        return ThumbnailSources::epubCover(path, pixels);
    if (extension == QLatin1String("txt") || extension == QLatin1String("text"))
        return ThumbnailSources::textFirstPage(path, pixels);
    const bool wordProcessing = extension == QLatin1String("docx") || extension == QLatin1String("odt");
    if (wordProcessing || extension == QLatin1String("doc")) {
        // A doc file goes straight to the page renderer. For docx and odt the embedded preview
        // comes first, and one that is missing or cannot be decoded leads on to the renderer.
        if (wordProcessing) {
            if (std::optional<QImage> preview = ThumbnailSources::officeEmbeddedThumbnail(path, pixels))
                return preview;
        }
        // Calling an empty std::function would throw, so without a renderer these files end with
        // no thumbnail.
        if (m_firstLaidOutPage)
            return m_firstLaidOutPage(path, pixels);
    }
    return std::nullopt;
}

} // namespace lectoria
