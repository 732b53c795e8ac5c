#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The pictures a document file can be shown by, each fitted into `pixels` (aspect ratio kept,
// never larger) and none when the file has none or cannot be read. Safe on any thread.
namespace lectoria::ThumbnailSources {

// The first page of a PDF, rendered; none for a locked or unreadable one.
std::optional<QImage> pdfFirstPage(const QString& path, QSize pixels);
// An EPUB's cover image, as its package names it (the manifest's cover-image item, else the item
// the "cover" metadata names), read through the archive guard.
std::optional<QImage> epubCover(const QString& path, QSize pixels);
// The preview a word processor stored in the file: the thumbnail relationship of a docx, or
// Thumbnails/thumbnail.png of an OpenDocument file. Formats Qt cannot decode give none.
std::optional<QImage> officeEmbeddedThumbnail(const QString& path, QSize pixels);
// The first page of a Word or OpenDocument file as the paged reader lays it out: its paper, margins
// and formatted text (pictures left out); none when it cannot be loaded.
std::optional<QImage> firstLaidOutPage(const QString& path, QSize pixels);
// The first lines of a UTF-8 text file laid out on a white letter-sized page.
std::optional<QImage> textFirstPage(const QString& path, QSize pixels);

// `image` scaled down to fit `pixels`; a smaller image is returned as it is.
QImage fitted(const QImage& image, QSize pixels);
// Decodes image bytes, scaled down to fit `pixels` while decoding where the format allows.
std::optional<QImage> decodeFitted(const QByteArray& data, QSize pixels);

} // namespace lectoria::ThumbnailSources
