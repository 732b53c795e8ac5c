#include "documents/pdf/PDFImport.h"

#include "base/async/Concurrent.h"

#include "documents/pdf/HunspellSpellChecker.h"
#include "documents/pdf/PDFImportError.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "documents/pdf/PDFRunningLineDetector.h"
#include "documents/pdf/PopplerPDFDocument.h"
#include "documents/pdf/TextCatLanguageRecognizer.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QThread>
#include <QtConcurrent>

#include <exception>
#include <mutex>

namespace lectoria::PDFImport {

namespace {

constexpr qsizetype languageSampleLimit = 19'999;

// Runs `job` as one event of the GUI thread; the future resumes its awaiter afterwards.
template <typename Job> auto onGuiThread(Job job) -> QFuture<std::invoke_result_t<Job&>>
{
    using R = std::invoke_result_t<Job&>;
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
    const QString first = key.left(hyphen);
    const QString second = key.mid(hyphen + 1);
    if (first.isEmpty() || second.isEmpty())
        return std::nullopt;
    if (checker.isSpelledCorrectly(first + second, language))
        return true;
    if (checker.isSpelledCorrectly(first, language))
        return false;
    return !checker.isSpelledCorrectly(second, language);
}

// What the detached analysis hands back.
struct Outcome {
    Analysis analysis;
    std::set<QString> hyphenKeys;
};

} // namespace

Analysis analyze(const QUrl& url)
{
    std::unique_ptr<PopplerPDFDocument> document;
    if (url.isLocalFile())
        document = PopplerPDFDocument::open(url.toLocalFile());
    if (!document)
        throw PDFImportError(PDFImportError::Case::unreadable);
    // Poppler cannot count the pages of a locked document, so the lock is checked first.
    if (document->isLocked())
        throw PDFImportError(PDFImportError::Case::locked);
    if (document->pageCount() <= 0)
        throw PDFImportError(PDFImportError::Case::unreadable);

    const qint64 pageCount = document->pageCount();
    Analysis analysis;
    const int workers = QThread::idealThreadCount();
    if (workers <= 1 || pageCount == 1) {
        analysis.layout = PDFLayout::extract(*document);
    } else {
        // The first worker takes the document already open; the others open their own.
        std::mutex mutex;
        const QString path = url.toLocalFile();
        analysis.layout = PDFLayout::extractInParallel(
            [&]() -> std::unique_ptr<PDFEngineDocument> {
                {
                    std::lock_guard lock(mutex);
                    if (document)
                        return std::move(document);
                }
                return PopplerPDFDocument::open(path);
            },
            pageCount, workers);
    }
    analysis.layout.runningLines = PDFRunningLineDetector::detect(analysis.layout.pages);
    analysis.pageCount = static_cast<qint64>(analysis.layout.pages.size());
    analysis.language = dominantLanguage(analysis.layout.pages);
    return analysis;
}

std::optional<QString> dominantLanguage(const std::vector<PDFLayout::Page>& pages)
{
    QString sample;
    for (const PDFLayout::Page& page : pages)
        if (sample.size() <= languageSampleLimit)
            sample += page.text;
    return TextCatLanguageRecognizer::shared().dominantLanguage(sample);
}

std::optional<QString> spellCheckerLanguage(const QString& language, const SpellChecker& spellChecker)
{
    const QStringList available = spellChecker.availableLanguages();
    if (available.contains(language))
        return language;
    const QString prefix = language + u'_';
    for (const QString& name : available)
        if (name.startsWith(prefix))
            return name;
    return std::nullopt;
}

QCoro::Task<std::map<QString, bool>> resolveLineEndHyphens(
    std::set<QString> keys, std::optional<QString> language, SpellChecker* spellChecker)
{
    // Awaited futures are named locals: g++ 12 mishandles temporaries inside co_await expressions.
    std::map<QString, bool> result;
    if (keys.empty() || !language)
        co_return result;
    SpellChecker* checker = &checkerOrShared(spellChecker);
    QFuture<std::optional<QString>> chosen
        = onGuiThread([checker, language = *language] { return spellCheckerLanguage(language, *checker); });
    const std::optional<QString> checkerLanguage = co_await chosen;
    if (!checkerLanguage)
        co_return result;

    const std::vector<QString> list(keys.begin(), keys.end());
    for (size_t start = 0; start < list.size(); start += hyphenBatchSize) {
        const auto first = list.begin() + static_cast<std::ptrdiff_t>(start);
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

QCoro::Task<Result> run(QUrl url, SpellChecker* spellChecker)
{
    auto analyzeDetached = [url] {
        Outcome detached;
        detached.analysis = analyze(url);
        detached.hyphenKeys = PDFReadingTextBuilder::hyphenCandidates(
            detached.analysis.layout.pages, detached.analysis.layout.runningLines);
        return detached;
    };
    // Named before it is awaited: g++ 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<Outcome> analysis = runConcurrently(std::move(analyzeDetached));
    Outcome outcome = co_await std::move(analysis);
    Result result { std::move(outcome.analysis.layout), outcome.analysis.pageCount };
    QCoro::Task<std::map<QString, bool>> decisions
        = resolveLineEndHyphens(std::move(outcome.hyphenKeys), outcome.analysis.language, spellChecker);
    result.layout.lineEndHyphens = co_await std::move(decisions);
    co_return result;
}

} // namespace lectoria::PDFImport
