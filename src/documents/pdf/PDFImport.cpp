#include "documents/pdf/PDFImport.h"

#include "base/async/Concurrent.h"

#include "documents/language/LineEndHyphens.h"
#include "documents/language/TextCatLanguageRecognizer.h"
#include "documents/pdf/PDFImportError.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "documents/pdf/PDFRunningLineDetector.h"
#include "documents/pdf/PopplerTextDocument.h"

#include <QThread>
#include <QtConcurrent>

#include <exception>
#include <mutex>

namespace lectoria::PDFImport {

namespace {

constexpr qsizetype languageSampleLimit = 19'999;

// What the detached analysis hands back.
struct Outcome {
    Analysis analysis;
    std::set<QString> hyphenKeys;
};

} // namespace

Analysis analyze(const QUrl& url)
{
    std::unique_ptr<PopplerTextDocument> document;
    if (url.isLocalFile())
        document = PopplerTextDocument::open(url.toLocalFile());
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
                return PopplerTextDocument::open(path);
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

QCoro::Task<Result> run(QUrl url, SpellChecker* spellChecker)
{
    auto analyzeDetached = [url] {
        Outcome detached;
        detached.analysis = analyze(url);
        detached.hyphenKeys = PDFReadingTextBuilder::hyphenCandidates(
            detached.analysis.layout.pages, detached.analysis.layout.runningLines);
        return detached;
    };
    QCoro::Task<Outcome> analysis = runConcurrently(std::move(analyzeDetached), PDFLayout::extractionPool());
    Outcome outcome = co_await std::move(analysis);
    Result result { std::move(outcome.analysis.layout), outcome.analysis.pageCount };
    QCoro::Task<std::map<QString, bool>> decisions
        = resolveLineEndHyphens(std::move(outcome.hyphenKeys), outcome.analysis.language, spellChecker);
    result.layout.lineEndHyphens = co_await std::move(decisions);
    co_return result;
}

} // namespace lectoria::PDFImport
