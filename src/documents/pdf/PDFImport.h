#pragma once

#include "documents/pdf/PDFLayout.h"
#include "documents/pdf/PDFWorkBudget.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace lectoria {

class SpellChecker;

// A PDF file becomes its completed layout: pages and lines, running headers and footers, and the
// line-end hyphen decisions.
namespace PDFImport {

struct Result {
    PDFLayout layout;
    qint64 pageCount = 0;
};

struct Analysis {
    PDFLayout layout; // pages and running lines, no hyphen decisions
    qint64 pageCount = 0;
};

// Analyses the file off the GUI thread, then decides its hyphens with `spellChecker` (the shared
// Hunspell checker when null) in the language of the text, guessed only when there are hyphens
// to decide. Throws PDFImportError unreadable or locked.
QCoro::Task<Result> run(QUrl url, SpellChecker* spellChecker = nullptr);

// The blocking analysis: open, extract (pages in parallel, one document per worker; `observer`
// sees each page), detect running lines. Throws PDFImportError unreadable or locked; unreadable
// too when drawing a page goes beyond `limits`.
Analysis analyze(const QUrl& url, const PDFLayout::PageObserver& observer = {},
    const PDFWorkLimits& limits = PDFWorkLimits::standard());

// The dominant language of the pages' text, sampled up to about 20,000 UTF-16 units of whole pages.
std::optional<QString> dominantLanguage(const std::vector<PDFLayout::Page>& pages);

} // namespace PDFImport

} // namespace lectoria
