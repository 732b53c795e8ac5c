#pragma once

#include "documents/pdf/PDFLayout.h"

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
    std::optional<QString> language;
};

// Analyses the file off the GUI thread, then decides its hyphens with `spellChecker` (the shared
// Hunspell checker when null). Throws PDFImportError unreadable or locked.
QCoro::Task<Result> run(QUrl url, SpellChecker* spellChecker = nullptr);

// The blocking analysis: open, extract (pages in parallel, one document per worker), detect running
// lines, guess the language. Throws PDFImportError unreadable or locked.
Analysis analyze(const QUrl& url);

// The dominant language of the pages' text, sampled up to about 20,000 UTF-16 units of whole pages.
std::optional<QString> dominantLanguage(const std::vector<PDFLayout::Page>& pages);

// The spell checker's name for a recognised language: the same name, else the first regional
// variant of it ("pt" → "pt_BR"), else none. GUI thread only.
std::optional<QString> spellCheckerLanguage(const QString& language, const SpellChecker& spellChecker);

// Decides each key: drop the hyphen when the joined word is spelled correctly or neither half is;
// keep it when the joined word is unknown and a half is known. The checker is used on the GUI thread
// in jobs of at most 200 keys, with the event loop free between them. Never fails; no language or no
// matching dictionary gives no decisions.
QCoro::Task<std::map<QString, bool>> resolveLineEndHyphens(
    std::set<QString> keys, std::optional<QString> language, SpellChecker* spellChecker = nullptr);

inline constexpr size_t hyphenBatchSize = 200;

} // namespace PDFImport

} // namespace lectoria
