// A PDF's stored layout file, read back on every opening of the document.
#include "FuzzSupport.h"

#include "base/AppError.h"
#include "documents/pdf/PDFLayout.h"

#include <cmath>

using namespace lectoria;

// Parses the input as a layout and stops quietly if it is refused. An accepted layout must pass
// checks on its lines, then on the running lines that refer to them, and last survive being
// written and parsed again; a breach aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PDFLayout layout;
    try {
        layout = PDFLayout::fromJson(fuzz::bytesOf(data, size));
    } catch (const AppError&) {
        return 0;
    }
    // What the decoder accepts is what the reading-text builder may rely on.
    for (const PDFLayout::Page& page : layout.pages) {
        for (const PDFLayout::Line& line : page.lines) {
            // An empty range at the very end passes: with 5 characters, 5 to 5 holds but 3 to 6
            // aborts.
            fuzz::require(
                0 <= line.range.lower && line.range.lower <= line.range.upper && line.range.upper <= page.text.size(),
                "line range inside its page");
            const QRectF& b = line.bounds;
            fuzz::require(std::isfinite(b.x()) && std::isfinite(b.y()) && std::isfinite(b.width())
                    && std::isfinite(b.height()) && b.width() > 0 && b.height() > 0,
                "bounds finite and not empty");
        }
    }
    for (const auto& [id, edge] : layout.runningLines) {
        fuzz::require(id.page >= 0 && id.page < qint64(layout.pages.size()), "running line's page exists");
        // Indexing `pages` here relies on the page check before it having aborted on a bad index.
        fuzz::require(
            id.line >= 0 && id.line < qint64(layout.pages[size_t(id.page)].lines.size()), "running line's line exists");
    }
    try {
        fuzz::require(PDFLayout::fromJson(layout.toJson()) == layout, "layout round-trips");
    } catch (const AppError&) {
        // Unlike in the first parse, a refusal here is a failure, as the JSON came from an
        // accepted layout.
        fuzz::require(false, "an accepted layout reads back");
    }
    return 0;
}
