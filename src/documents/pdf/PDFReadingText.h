#pragma once

#include "documents/pdf/PDFTextMap.h"

#include <QString>

namespace lectoria {

// The text a PDF reading reads aloud, with the place on the pages of each of its pieces.
struct PDFReadingText {
    QString text;
    PDFTextMap map;
    bool operator==(const PDFReadingText&) const = default;
};

} // namespace lectoria
