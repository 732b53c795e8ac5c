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
    std::vector<QSizeF> pageSizes; // each page as a view shows it
};

struct Analysis {
    PDFLayout layout; // pages and running lines, no hyphen decisions
    qint64 pageCount = 0;
    std::vector<QSizeF> pageSizes;
};

// Analyses the file off the GUI thread, then decides its hyphens with `spellChecker` (the shared
// Hunspell checker when null) in the language of the text, guessed only when there are hyphens
// to decide. Throws PDFImportError unreadable or locked.
QCoro::Task<Result> run(QUrl url, SpellChecker* spellChecker = nullptr);

// The blocking analysis: open, extract (pages in parallel, one document per worker; `observer`
// sees each page) with each page's size, detect running lines. A page whose drawing goes past its bound in
// `limits` is an empty page. Throws PDFImportError unreadable or locked; unreadable too when the document
// goes past its bound.
Analysis analyze(const QUrl& url, const PDFLayout::PageObserver& observer = {},
    const PDFWorkLimits& limits = PDFWorkLimits::standard());

// The text a language is guessed from: whole pages from the first on, up to about 20,000 UTF-16
// units. Pages may be added in any order; the sample is complete once the pages it takes are in.
// A page further than a window past the first missing one is not kept, and such a sample may never
// complete.
class LanguageSample {
public:
    // Whether this page completed the sample.
    bool add(qint64 index, qint64 pageCount, const QString& text);
    bool isComplete() const { return m_complete; }
    QString take() { return std::move(m_text); }

    static constexpr qsizetype limit = 19'999; // pages are added while the text is no longer
    static constexpr qint64 window = 64;

private:
    std::map<qint64, QString> m_waiting;
    qint64 m_pages = 0; // pages 0 to m_pages - 1 are in
    QString m_text;
    bool m_complete = false;
};

// The dominant language of the pages' text, guessed from their LanguageSample.
std::optional<QString> dominantLanguage(const std::vector<PDFLayout::Page>& pages);

} // namespace PDFImport

} // namespace lectoria
