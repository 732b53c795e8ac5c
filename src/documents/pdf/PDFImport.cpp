#include "documents/pdf/PDFImport.h"

#include "base/FileContents.h"
#include "base/FreedMemory.h"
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

// What the detached analysis hands back.
struct Outcome {
    Analysis analysis;
    std::set<QString> hyphenKeys;
    std::optional<QString> language;
};

// Readies the hyphen decisions while the pages are extracted rather than after them: it loads the
// language guesser beside the first pages (once a process: the guesser is kept), and once the pages
// of dominantLanguage()'s sample are in and one of them has a hyphen to decide, it guesses their
// language and readies the shared checker's dictionary for it. Any thread.
class Preparation {
public:
    Preparation()
    {
        // Waiting for the first page with a hyphen put the guesser's load on the critical path of
        // a short document.
        QThreadPool::globalInstance()->start([] {
            WorkerThreads::prepareCurrent();
            TextCatLanguageRecognizer::shared();
            HunspellSpellChecker::shared();
        });
    }

    void see(qint64 index, qint64 pageCount, const PDFLayout::Page& page)
    {
        const bool hyphen
            = !m_needed.load(std::memory_order_relaxed) && PDFReadingTextBuilder::hasHyphenCandidate(page);
        const std::lock_guard lock(m_mutex);
        if (hyphen)
            m_needed = true;
        m_sample.add(index, pageCount, page.text);
        if (m_needed && m_sample.isComplete() && !m_guessing) {
            m_guessing = true;
            m_language = QtConcurrent::run(QThreadPool::globalInstance(), [sample = m_sample.take()] {
                WorkerThreads::prepareCurrent();
                std::optional<QString> language = TextCatLanguageRecognizer::shared().dominantLanguage(sample);
                if (language)
                    QThreadPool::globalInstance()->start([language = *language] {
                        WorkerThreads::prepareCurrent();
                        HunspellSpellChecker& checker = HunspellSpellChecker::shared();
                        if (const std::optional<QString> name = spellCheckerLanguage(language, checker))
                            checker.prepare(*name, {});
                    });
                return language;
            });
        }
    }

    // dominantLanguage() of the pages, when it was guessed here (it waits for the guess).
    std::optional<std::optional<QString>> language()
    {
        QFuture<std::optional<QString>> guess;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_guessing)
                return std::nullopt;
            guess = m_language;
        }
        return guess.result();
    }

private:
    std::atomic<bool> m_needed { false };
    std::mutex m_mutex; // guards the members below
    LanguageSample m_sample;
    bool m_guessing = false;
    QFuture<std::optional<QString>> m_language;
};

} // namespace

Analysis analyze(const QUrl& url, const PDFLayout::PageObserver& observer, const PDFWorkLimits& limits)
{
    // One budget for the whole import: a page past its bounds is left empty, the document past its
    // own stops every worker.
    const auto budget = std::make_shared<PDFWorkBudget>(limits);
    std::unique_ptr<PopplerTextDocument> document;
    // Every worker reads one copy of the file in memory: not each through small reads of its own,
    // and all the same version of the file, even when it changes while it is read.
    std::shared_ptr<const FileContents> contents;
    if (url.isLocalFile()) {
        contents = FileContents::read(url.toLocalFile(), limits.bytesInMemory);
        document = contents ? PopplerTextDocument::open(contents, budget)
                            : PopplerTextDocument::open(url.toLocalFile(), budget);
    }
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
    const bool parallel = workers > 1 && pageCount > 1;
    if (!parallel) {
        analysis.layout = PDFLayout::extract(*document, observer, &analysis.pageSizes);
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
                return contents ? PopplerTextDocument::open(contents, budget) : PopplerTextDocument::open(path, budget);
            },
            pageCount, workers, observer, &analysis.pageSizes);
    }
    // Too many pages past their bounds, or all of them together past the document's, is no document
    // to read.
    if (budget->isExceeded())
        throw PDFImportError(PDFImportError::Case::unreadable);
    analysis.layout.runningLines = PDFRunningLineDetector::detect(analysis.layout.pages);
    // The workers' documents are gone; what they freed stays in their arenas until handed back.
    // That takes tens of milliseconds and holds each arena's lock in turn: after the detection,
    // which allocates on every thread, and beside the rest of the import.
    if (parallel)
        QThreadPool::globalInstance()->start(&releaseFreedMemory);
    analysis.pageCount = static_cast<qint64>(analysis.layout.pages.size());
    return analysis;
}

bool LanguageSample::add(qint64 index, qint64 pageCount, const QString& text)
{
    if (m_complete || index < m_pages || index >= m_pages + window)
        return false;
    m_waiting.emplace(index, text);
    for (auto next = m_waiting.find(m_pages); next != m_waiting.end(); next = m_waiting.find(m_pages)) {
        if (m_text.size() <= limit)
            m_text += next->second;
        m_waiting.erase(next);
        ++m_pages;
    }
    m_complete = m_text.size() > limit || m_pages >= pageCount;
    if (m_complete)
        m_waiting.clear();
    return m_complete;
}

std::optional<QString> dominantLanguage(const std::vector<PDFLayout::Page>& pages)
{
    LanguageSample sample;
    const auto count = static_cast<qint64>(pages.size());
    for (qint64 index = 0; index < count; ++index)
        if (sample.add(index, count, pages[static_cast<size_t>(index)].text))
            break;
    return TextCatLanguageRecognizer::shared().dominantLanguage(sample.take());
}

QCoro::Task<Result> run(QUrl url, SpellChecker* spellChecker)
{
    auto preparation = spellChecker ? nullptr : std::make_shared<Preparation>();
    auto analyzeDetached = [url, preparation] {
        Outcome detached;
        PDFLayout::PageObserver observer;
        if (preparation)
            observer = [preparation](qint64 index, qint64 pageCount, const PDFLayout::Page& page) {
                preparation->see(index, pageCount, page);
            };
        detached.analysis = analyze(url, observer);
        detached.hyphenKeys = PDFReadingTextBuilder::hyphenCandidates(
            detached.analysis.layout.pages, detached.analysis.layout.runningLines);
        if (!detached.hyphenKeys.empty()) {
            const auto guessed = preparation ? preparation->language() : std::nullopt;
            detached.language = guessed ? *guessed : dominantLanguage(detached.analysis.layout.pages);
        }
        return detached;
    };
    QCoro::Task<Outcome> analysis = runConcurrently(std::move(analyzeDetached), PDFLayout::extractionPool());
    Outcome outcome = co_await std::move(analysis);
    Result result { std::move(outcome.analysis.layout), outcome.analysis.pageCount,
        std::move(outcome.analysis.pageSizes) };
    QCoro::Task<std::map<QString, bool>> decisions
        = resolveLineEndHyphens(std::move(outcome.hyphenKeys), std::move(outcome.language), spellChecker);
    result.layout.lineEndHyphens = co_await std::move(decisions);
    co_return result;
}

} // namespace lectoria::PDFImport
