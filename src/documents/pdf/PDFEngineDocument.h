#pragma once

#include "documents/pdf/PDFPageText.h"

#include <QSizeF>

#include <optional>

namespace lectoria {

// The little that the layout needs of an opened PDF. An instance is used by one thread at a time;
// parallel work opens one document per worker.
class PDFEngineDocument {
public:
    virtual ~PDFEngineDocument() = default;

    virtual qint64 pageCount() const = 0;
    virtual bool isLocked() const = 0;
    // The page's text and lines; none when the page cannot be read.
    virtual std::optional<PDFPageText> pageText(qint64 index) const = 0;
    // The page as a view shows it: its crop box in points, turned by its rotation; empty when the
    // page cannot be read.
    virtual QSizeF pageSize(qint64 index) const = 0;
};

} // namespace lectoria
