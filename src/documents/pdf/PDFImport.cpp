#include "documents/pdf/PDFImport.h"

#include "base/async/Concurrent.h"

#include "documents/language/HunspellSpellChecker.h"
#include "documents/language/LineEndHyphens.h"
#include "documents/language/TextCatLanguageRecognizer.h"
#include "documents/pdf/PDFImportError.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "documents/pdf/PDFRunningLineDetector.h"
#include "documents/pdf/PopplerTextDocument.h"

#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <exception>
#include <mutex>

namespace lectoria::PDFImport {

namespace {

constexpr qsizetype languageSampleLimit = 19'999;

// What the detached analysis hands back.
struct Outcome {
    Analysis analysis;
    std::set<QString> hyphenKeys;
    std::optional<QString> language;
};

// Loads the language guesser and the shared checker's dictionary for the first page with a hyphen to
// decide, on a thread of its own while the other pages are extracted, rather than after them. A
// document with no such hyphen loads neither.
class Preparation {
public:
    void see(const PDFLayout::Page& page)
    {
        if (m_started.load(std::memory_order_relaxed) || !PDFReadingTextBuilder::hasHyphenCandidate(page)
            || m_started.exchange(true))
            return;
        QThreadPool::globalInstance()->start([text = page.text] {
            WorkerThreads::prepareCurrent();
            const std::optional<QString> language = TextCatLanguageRecognizer::shared().dominantLanguage(text);
            HunspellSpellChecker& checker = HunspellSpellChecker::shared();
            if (const std::optional<QString> name = language ? spellCheckerLanguage(*language, checker) : std::nullopt)
                checker.prepare(*name);
        });
    }

private:
    std::atomic<bool> m_started { false };
};

} // namespace

Analysis analyze(const QUrl& url, const PDFLayout::PageObserver& observer, const PDFWorkLimits& limits)
{
    // One budget for the whole import: a page beyond its bounds stops every worker.
    const auto budget = std::make_shared<PDFWorkBudget>(limits);
    std::unique_ptr<PopplerTextDocument> document;
    if (url.isLocalFile())
        document = PopplerTextDocument::open(url.toLocalFile(), budget);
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
        analysis.layout = PDFLayout::extract(*document, observer);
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
                return PopplerTextDocument::open(path, budget);
            },
            pageCount, workers, observer);
    }
    // A drawing that never ends, or ends only after minutes, is no document to read.
    if (budget->isExceeded())
        throw PDFImportError(PDFImportError::Case::unreadable);
    analysis.layout.runningLines = PDFRunningLineDetector::detect(analysis.layout.pages);
    analysis.pageCount = static_cast<qint64>(analysis.layout.pages.size());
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

QCoro::Task<Result> run(QUrl url, SpellChecker* spellChecker)
{
    auto preparation = spellChecker ? nullptr : std::make_shared<Preparation>();
    auto analyzeDetached = [url, preparation] {
        Outcome detached;
        PDFLayout::PageObserver observer;
        if (preparation)
            observer = [preparation](const PDFLayout::Page& page) { preparation->see(page); };
        detached.analysis = analyze(url, observer);
        detached.hyphenKeys = PDFReadingTextBuilder::hyphenCandidates(
            detached.analysis.layout.pages, detached.analysis.layout.runningLines);
        if (!detached.hyphenKeys.empty())
            detached.language = dominantLanguage(detached.analysis.layout.pages);
        return detached;
    };
    QCoro::Task<Outcome> analysis = runConcurrently(std::move(analyzeDetached), PDFLayout::extractionPool());
    Outcome outcome = co_await std::move(analysis);
    Result result { std::move(outcome.analysis.layout), outcome.analysis.pageCount };
    QCoro::Task<std::map<QString, bool>> decisions
        = resolveLineEndHyphens(std::move(outcome.hyphenKeys), std::move(outcome.language), spellChecker);
    result.layout.lineEndHyphens = co_await std::move(decisions);
    co_return result;
}

} // namespace lectoria::PDFImport
