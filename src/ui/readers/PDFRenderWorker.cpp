/*
 * Runs one background loop for each worker, which opens a PDF, reads page details, draws pages and
 * gathers selected text. The public request methods change the queues in Shared under its mutex
 * and wake the loop. The loop takes one job a turn, in the order open, details, drawings, text,
 * and does the slow part with the mutex released. Results return through post as queued calls to
 * the callbacks. Document numbers and render generations are compared before work starts, and the
 * generation again while drawing, so overtaken jobs are skipped.
 */
#include "ui/readers/PDFRenderWorker.h"

#include "base/WorkerThreads.h"
#include "documents/pdf/PopplerPDFDocument.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace lectoria {

struct PDFRenderWorker::Shared {
    explicit Shared(const PDFWorkLimits& limits)
        : limits(limits)
    {
    }

    const PDFWorkLimits limits;
    std::mutex mutex; // guards what follows, up to the counters
    std::condition_variable wake;
    PDFRenderWorker* owner = nullptr; // null once the worker is gone
    bool stopping = false;
    struct OpenRequest {
        quint64 document = 0;
        QString path;
        std::shared_ptr<const std::vector<QSizeF>> pageSizes;
    };
    std::optional<OpenRequest> pendingOpen;
    // The document asked for last. It can run ahead of openDocument in run, which changes only
    // once the loop has dealt with the open request.
    quint64 document = 0;
    std::deque<qint64> details;
    std::deque<RenderRequest> renders;
    std::optional<TextRequest> text;
    // Pages of the current generation drawn last or being drawn, newest first, with their
    // resolutions: their pictures are on their way to the reader or held by it (until it says it
    // dropped them), so a new request that names them again at the same resolution is not drawn twice.
    std::deque<PageRender> drawn;
    static constexpr size_t drawnRemembered = 4;
    // Atomic because the stale check reads it in the middle of a drawing, when the mutex is not
    // held.
    std::atomic<quint64> renderGeneration { 0 };
    std::atomic<qint64> renderCount { 0 };
    std::atomic<qint64> drawingsStarted { 0 };
};

QThreadPool& PDFRenderWorker::threads()
{
    // Never destroyed: a drawing may still be stopping while the process exits.
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool();
        // A thread for every worker alive, and for those whose drawing is still stopping.
        threads->setMaxThreadCount(256);
        return threads;
    }();
    return *pool;
}

PDFRenderWorker::PDFRenderWorker(QObject* parent, const PDFWorkLimits& limits)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>(limits))
{
    m_shared->owner = this;
    // The loop occupies this pool thread until stopping is set. It captures the shared state and
    // not the worker, so the worker can be destroyed while the loop is still busy.
    threads().start([shared = m_shared] {
        WorkerThreads::prepareCurrent();
        run(shared);
    });
}

PDFRenderWorker::~PDFRenderWorker()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
        m_shared->stopping = true;
        // No longer matches a drawing of a nonzero generation, so its stale check turns true and
        // it can stop early.
        m_shared->renderGeneration = 0;
    }
    m_shared->wake.notify_all();
}

// The destructor needs the same mutex to clear owner, so the worker cannot go away between the
// check and the posting. Callers must have released the mutex, which is not recursive. The queued
// call runs later without it, so a callback may make new requests.
void PDFRenderWorker::post(Shared& shared, std::function<void(PDFRenderWorker&)> deliver)
{
    // Posted while the worker is known to be alive; Qt drops the event if it goes before delivery.
    std::lock_guard lock(shared.mutex);
    if (PDFRenderWorker* owner = shared.owner)
        QMetaObject::invokeMethod(
            owner, [owner, deliver = std::move(deliver)] { deliver(*owner); }, Qt::QueuedConnection);
}

qint64 PDFRenderWorker::renderCount() const
{
    return m_shared->renderCount.load();
}

qint64 PDFRenderWorker::drawingsStarted() const
{
    return m_shared->drawingsStarted.load();
}

void PDFRenderWorker::open(quint64 document, const QString& path, std::shared_ptr<const std::vector<QSizeF>> pageSizes)
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->pendingOpen = Shared::OpenRequest { document, path, std::move(pageSizes) };
        // Set at once, so requests for the new document are accepted while its file still waits to
        // be opened. The loop handles pendingOpen first, so they meet the right file.
        m_shared->document = document;
        m_shared->details.clear();
        m_shared->renders.clear();
        m_shared->text.reset();
        m_shared->drawn.clear();
        m_shared->renderGeneration = 0;
    }
    m_shared->wake.notify_all();
}

void PDFRenderWorker::requestDetails(quint64 document, const std::vector<qint64>& pages)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (document != m_shared->document)
            return;
        std::deque<qint64>& details = m_shared->details;
        // Going backwards while pushing to the front keeps the caller's order: with 7, 2 queued,
        // asking for 2, 5 gives 2, 5, 7. Removing each page first avoids reading it twice.
        for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
            details.erase(std::remove(details.begin(), details.end(), *it), details.end());
            details.push_front(*it);
        }
    }
    m_shared->wake.notify_all();
}

void PDFRenderWorker::requestRenders(quint64 document, quint64 generation, double dpi, const std::vector<qint64>& pages)
{
    std::vector<PageRender> renders;
    renders.reserve(pages.size());
    for (qint64 page : pages)
        renders.push_back({ page, dpi });
    requestRenders(document, generation, renders);
}

void PDFRenderWorker::requestRenders(quint64 document, quint64 generation, const std::vector<PageRender>& pages)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (document != m_shared->document)
            return;
        // Pictures of another generation do not count as drawn, so the same pages are queued
        // again. The comparison has to come before the new value is stored.
        if (generation != m_shared->renderGeneration)
            m_shared->drawn.clear();
        m_shared->renderGeneration = generation;
        m_shared->renders.clear();
        // With page 3 remembered at 144 dpi, asking for pages 3 and 4 at 144 queues only page 4,
        // while page 3 at 72 would be queued again.
        for (const PageRender& render : pages)
            if (std::find(m_shared->drawn.begin(), m_shared->drawn.end(), render) == m_shared->drawn.end())
                m_shared->renders.push_back({ generation, render.dpi, render.page });
    }
    m_shared->wake.notify_all();
}

void PDFRenderWorker::requestText(
    quint64 document, quint64 ticket, qint64 fromPage, qint64 fromLocation, qint64 toPage, qint64 toLocation)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (document != m_shared->document)
            return;
        m_shared->text = TextRequest { ticket, fromPage, fromLocation, toPage, toLocation, fromPage, {} };
    }
    m_shared->wake.notify_all();
}

void PDFRenderWorker::forgetDrawn(const std::vector<qint64>& pages)
{
    if (pages.empty())
        return;
    std::lock_guard lock(m_shared->mutex);
    std::deque<PageRender>& drawn = m_shared->drawn;
    for (qint64 page : pages)
        drawn.erase(std::remove_if(
                        drawn.begin(), drawn.end(), [page](const PageRender& render) { return render.page == page; }),
            drawn.end());
}

void PDFRenderWorker::run(const std::shared_ptr<Shared>& shared)
{
    Shared& s = *shared;
    // The open file and its number belong to this thread alone and are used without the mutex.
    std::unique_ptr<PopplerPDFDocument> pdf;
    quint64 openDocument = 0;
    for (;;) {
        std::unique_lock lock(s.mutex);
        // The condition is tested before sleeping too, so a request made while the loop was busy
        // is not missed.
        s.wake.wait(
            lock, [&] { return s.stopping || s.pendingOpen || !s.details.empty() || !s.renders.empty() || s.text; });
        // Tested before the queues, so work still pending is abandoned when the worker goes.
        if (s.stopping)
            break;

        if (s.pendingOpen) {
            // The slot is emptied under the mutex; an open request that arrives during the loading
            // fills it again and is taken next turn.
            const Shared::OpenRequest request = *std::exchange(s.pendingOpen, std::nullopt);
            lock.unlock();
            pdf.reset();
            pdf = PopplerPDFDocument::open(request.path, true, s.limits);
            if (pdf && pdf->isLocked())
                pdf.reset();
            // Recorded even when opening failed: pdf is then null, and later jobs for this
            // document are skipped.
            openDocument = request.document;
            // A failure is reported as well, with isOpen false and no sizes.
            Opened opened { request.document, pdf != nullptr, {} };
            // Sizes known already spare a pass that loads every page of a long book.
            if (pdf && request.pageSizes && static_cast<qint64>(request.pageSizes->size()) == pdf->pageCount())
                opened.pageSizes = *request.pageSizes;
            else if (pdf)
                opened.pageSizes = pdf->pageSizes();
            post(s, [opened](PDFRenderWorker& worker) {
                if (worker.onOpened)
                    worker.onOpened(opened);
            });
            continue;
        }

        if (!s.details.empty()) {
            const qint64 page = s.details.front();
            s.details.pop_front();
            // Read under the mutex together with the page, because open clears the queue whenever
            // it changes the number; the popped page therefore belongs to this document.
            const quint64 document = s.document;
            lock.unlock();
            if (!pdf || document != openDocument || page < 0 || page >= pdf->pageCount())
                continue;
            auto details = std::make_shared<PDFPageDetails>();
            details->page = page;
            details->size = pdf->pageSize(page);
            // A page whose text cannot be read still gets its details, with empty text.
            details->text = pdf->pageText(page).value_or(PDFPageText());
            details->links = pdf->linkAreas(page);
            std::shared_ptr<const PDFPageDetails> result = std::move(details);
            post(s, [document, result](PDFRenderWorker& worker) {
                if (worker.onDetails)
                    worker.onDetails(document, result);
            });
            continue;
        }

        // With no open request, details or drawings left, the wait can only have ended because of
        // a text request, so readTextPage may rely on s.text being set. It is called with the
        // mutex held.
        if (s.renders.empty()) {
            readTextPage(shared, lock, pdf.get(), openDocument);
            continue;
        }

        const RenderRequest request = s.renders.front();
        s.renders.pop_front();
        const quint64 document = s.document;
        if (request.generation == s.renderGeneration.load()) {
            // The reader holds one picture a page, the last drawn: an earlier size of it is gone.
            s.drawn.erase(std::remove_if(s.drawn.begin(), s.drawn.end(),
                              [&](const PageRender& drawn) { return drawn.page == request.page; }),
                s.drawn.end());
            // A fifth page pushes out the oldest entry, and that page would be drawn again if
            // asked for.
            s.drawn.push_front({ request.page, request.dpi });
            if (s.drawn.size() > Shared::drawnRemembered)
                s.drawn.pop_back();
        }
        lock.unlock();
        if (!pdf || document != openDocument || request.generation != s.renderGeneration.load())
            continue;
        // Capturing s by reference is fine here, as the thread's shared pointer outlasts the call.
        const std::function<bool()> stale
            = [&s, generation = request.generation] { return s.renderGeneration.load() != generation; };
        ++s.drawingsStarted;
        bool undrawable = false;
        const QImage image = pdf->render(request.page, request.dpi, stale, &undrawable);
        // A null picture without the undrawable flag is dropped silently; with the flag it is
        // posted, so the receiver learns that no picture will come.
        if (image.isNull() && !undrawable)
            continue;
        ++s.renderCount;
        const Rendered rendered { document, request.generation, request.page, image, image.isNull() };
        post(s, [rendered](PDFRenderWorker& worker) {
            if (worker.onRendered)
                worker.onRendered(rendered);
        });
    }
}

// Handles one page and returns to run, which then looks at opens, details and drawings before the
// next page. Pages 3 to 5 take three turns: the first two put the request back with nextPage 4 and
// 5, the third posts the text.
void PDFRenderWorker::readTextPage(const std::shared_ptr<Shared>& shared, std::unique_lock<std::mutex>& lock,
    const PopplerPDFDocument* pdf, quint64 openDocument)
{
    Shared& s = *shared;
    TextRequest request = std::move(*s.text);
    s.text.reset();
    const quint64 document = s.document;
    lock.unlock();
    if (!pdf || document != openDocument)
        return;
    const qint64 page = request.nextPage;
    // An end beyond the file is cut to its last page. A start beyond it reads nothing and posts
    // empty text.
    const qint64 last = std::min(request.toPage, pdf->pageCount() - 1);
    if (page <= last) {
        const QString text = pdf->pageText(page).value_or(PDFPageText()).text;
        // Only the first page starts at fromLocation and only the last stops at toLocation; pages
        // between are taken whole.
        appendSelectedPart(request.text, text, page == request.fromPage ? request.fromLocation : 0,
            page == request.toPage ? request.toLocation : text.size());
        ++request.nextPage;
    }
    if (request.nextPage <= last) {
        // Put back unless a newer request came meanwhile.
        lock.lock();
        // The request is also dropped when the document has changed, and a dropped request gets no
        // onText call.
        if (!s.text && s.document == document)
            s.text = std::move(request);
        lock.unlock();
        return;
    }
    post(s, [document, ticket = request.ticket, text = std::move(request.text)](PDFRenderWorker& worker) {
        if (worker.onText)
            worker.onText(document, ticket, text);
    });
}

} // namespace lectoria
