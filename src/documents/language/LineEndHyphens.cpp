/*
 * Settles whether a hyphen at a line end belongs to the word, by looking up the joined word and
 * its halves in a dictionary. The work moves between threads: the dictionary's name is picked in
 * an event of the GUI thread, the words are readied on a worker, and the lookups return to the GUI
 * thread in batches. Each step is awaited before the next begins, so the steps of one call do not
 * use the checker at the same time. A key that cannot be split is left out of the result.
 */
#include "documents/language/LineEndHyphens.h"

#include "base/async/Concurrent.h"
#include "documents/language/HunspellSpellChecker.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>

#include <vector>

namespace lectoria {

namespace {

// Runs `job` as one event of the GUI thread; the future resumes its awaiter afterwards.
template <typename Job> auto onGuiThread(Job job) -> QFuture<std::invoke_result_t<Job&>>
{
    using R = std::invoke_result_t<Job&>;
    // QPromise can only be moved; sharing it keeps the lambda copyable and the promise alive until
    // the queued call has run.
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [promise, job = std::move(job)]() mutable {
            promise->addResult(job());
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

SpellChecker& checkerOrShared(SpellChecker* spellChecker)
{
    return spellChecker ? *spellChecker : HunspellSpellChecker::shared();
}

std::optional<bool> decide(const QString& key, const QString& language, SpellChecker& checker)
{
    const qsizetype hyphen = key.indexOf(u'-');
    if (hyphen < 0)
        return std::nullopt;
    // Splits at the first hyphen only: "a-b-c" gives "a" and "b-c".
    const QString first = key.left(hyphen);
    const QString second = key.mid(hyphen + 1);
    if (first.isEmpty() || second.isEmpty())
        return std::nullopt;
    // The joined word is asked first: "infor-mation" loses its hyphen because "information" is a
    // word, whereas "well-known" keeps it if "wellknown" is unknown and "well" is known.
    if (checker.isSpelledCorrectly(first + second, language))
        return true;
    if (checker.isSpelledCorrectly(first, language))
        return false;
    return !checker.isSpelledCorrectly(second, language);
}

} // namespace

std::optional<QString> spellCheckerLanguage(const QString& language, const SpellChecker& spellChecker)
{
    const QStringList available = spellChecker.availableLanguages();
    if (available.contains(language))
        return language;
    // With the underscore in the prefix, "en" finds "en_US" but not a longer code that merely
    // begins with "en".
    const QString prefix = language + u'_';
    for (const QString& name : available)
        if (name.startsWith(prefix))
            return name;
    return std::nullopt;
}

QCoro::Task<std::map<QString, bool>> resolveLineEndHyphens(
    std::set<QString> keys, std::optional<QString> language, SpellChecker* spellChecker)
{
    std::map<QString, bool> result;
    if (keys.empty() || !language)
        co_return result;
    // The checker is held by plain pointer across the suspensions below, so one passed by the
    // caller must outlive the task.
    SpellChecker* checker = &checkerOrShared(spellChecker);
    QFuture<std::optional<QString>> chosen
        = onGuiThread([checker, language = *language] { return spellCheckerLanguage(language, *checker); });
    const std::optional<QString> checkerLanguage = co_await chosen;
    if (!checkerLanguage)
        co_return result;
    const std::vector<QString> list(keys.begin(), keys.end());
    // A dictionary takes a good tenth of a second to load: not on the GUI thread. Every word decide()
    // may ask about is readied there.
    QCoro::Task<void> preparing = runConcurrently([checker, language = *checkerLanguage, list] {
        // The split has to stay the same as in decide(), or the words looked up later would not be
        // the ones readied here.
        QStringList words;
        for (const QString& key : list)
            if (const qsizetype hyphen = key.indexOf(u'-'); hyphen >= 0)
                words << key.left(hyphen) + key.mid(hyphen + 1) << key.left(hyphen) << key.mid(hyphen + 1);
        words.removeDuplicates();
        checker->prepare(language, words);
    });
    co_await std::move(preparing);

    for (size_t start = 0; start < list.size(); start += hyphenBatchSize) {
        const auto first = list.begin() + static_cast<std::ptrdiff_t>(start);
        // The last batch takes what is left: 450 keys make batches of 200, 200 and 50.
        std::vector<QString> batch(
            first, first + static_cast<std::ptrdiff_t>(std::min(hyphenBatchSize, list.size() - start)));
        QFuture<std::vector<std::pair<QString, bool>>> job
            = onGuiThread([checker, batch = std::move(batch), language = *checkerLanguage] {
                  std::vector<std::pair<QString, bool>> decided;
                  for (const QString& key : batch)
                      if (const auto decision = decide(key, language, *checker))
                          decided.emplace_back(key, *decision);
                  return decided;
              });
        const std::vector<std::pair<QString, bool>> decisions = co_await job;
        for (const auto& [key, value] : decisions)
            result[key] = value;
    }
    co_return result;
}

} // namespace lectoria
