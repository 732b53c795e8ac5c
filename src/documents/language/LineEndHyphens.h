#pragma once

#include <QCoroTask>
#include <QString>

#include <map>
#include <optional>
#include <set>

namespace lectoria {

class SpellChecker;

// Decisions on hyphens at line ends, keyed by hyphen keys: the two halves, lower case, joined by
// "-" ("infor-mation"). True drops the hyphen, false keeps it. Shared by the PDF import and the
// import of captured text.

// The spell checker's name for a recognised language: the same name, else the first regional
// variant of it ("pt" → "pt_BR"), else none. On the thread the checker is used on (any, for Hunspell).
std::optional<QString> spellCheckerLanguage(const QString& language, const SpellChecker& spellChecker);

// Decides each key with `spellChecker` (the shared Hunspell checker when null): drop the hyphen when
// the joined word is spelled correctly or neither half is; keep it when the joined word is unknown and
// a half is known. The checker prepares the language and the words it will be asked on a worker
// thread, then is used on the GUI thread in jobs of at most 200 keys, with the event loop free
// between them. Never fails; no language or no matching dictionary gives no decisions.
QCoro::Task<std::map<QString, bool>> resolveLineEndHyphens(
    std::set<QString> keys, std::optional<QString> language, SpellChecker* spellChecker = nullptr);

inline constexpr size_t hyphenBatchSize = 200;

} // namespace lectoria
