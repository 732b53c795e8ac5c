#pragma once

#include "documents/PageSetup.h"
#include "documents/pdf/PDFTextMap.h"

#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace lectoria {

class AttributedText;

// What is read and shown for one reading: the reading text, and the PDF or the paged document it
// came from. Every reading offset counts UTF-16 units of `text`. Handed over, never compared.
struct ReadingContent {
    struct PDFSource {
        QUuid id; // new for every load, so a reader sees that its source changed
        QUrl fileURL; // the library's copy of the PDF
        PDFTextMap map;
        // Each page as the reader shows it, when the import just measured them: the reader then
        // needs no pass over the file's pages. Absent for a reading opened from the library.
        std::shared_ptr<const std::vector<QSizeF>> pageSizes = nullptr;
    };

    struct PagesSource {
        QUuid id; // new for every load
        std::shared_ptr<const AttributedText> text; // its plain string is the content's `text`
        PageSetup pageSetup;
    };

    QString text;
    std::optional<PDFSource> pdf;
    std::optional<PagesSource> pages;
};

} // namespace lectoria
