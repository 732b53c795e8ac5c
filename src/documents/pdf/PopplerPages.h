#pragma once

// Poppler's own interface, for the documents of this folder only: what the import and the views draw
// of a page, each drawing bounded by its work.
#include "documents/pdf/PDFPageText.h"
#include "documents/pdf/PDFWorkBudget.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class PDFDoc;
class SplashBitmap;

namespace lectoria::PopplerPages {

// Poppler's global settings, which live while any document of the process holds them, with its
// reports of damaged files kept off stderr: the import reports them to the user instead.
class Settings {
public:
    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

private:
    struct Holder;
    std::unique_ptr<Holder> m_holder;
};

// The file opened; none when it is no PDF. A document that needs a password opens and `locked` says so.
std::unique_ptr<PDFDoc> open(const QString& path, bool& locked);
// The same from a file's bytes in memory, which must outlive the document; they are only read.
std::unique_ptr<PDFDoc> open(const char* data, qint64 size, bool& locked);

// The page's size in points as it is shown: its crop box, turned with the page. Empty when there is
// no such page.
QSizeF pageSize(PDFDoc& document, int number);

// The page's words as text and lines, with a box per UTF-16 unit when asked. None when the page
// cannot be read or its drawing went beyond `work`'s bounds.
std::optional<PDFPageText> pageText(PDFDoc& document, int number, bool withUnitBounds, PDFPageWork& work);

// The page drawn at `dpi` on white, blue, green, red and a full alpha byte a pixel; null when it
// cannot be drawn or `work` stopped it. No image of Qt Gui: the import links none.
std::unique_ptr<SplashBitmap> render(PDFDoc& document, int number, double dpi, PDFPageWork& work);

// The areas of the page's links in y-up page points.
std::vector<QRectF> linkAreas(PDFDoc& document, int number);

} // namespace lectoria::PopplerPages
