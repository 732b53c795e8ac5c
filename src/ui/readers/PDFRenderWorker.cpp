#include "ui/readers/PDFRenderWorker.h"

#include "base/WorkerThreads.h"
#include "documents/pdf/PopplerPDFDocument.h"

#include <algorithm>

namespace lectoria {

PDFRenderWorker::PDFRenderWorker(QObject* parent)
    : QObject(parent)
{
    m_thread = std::thread([this] { run(); });
}

PDFRenderWorker::~PDFRenderWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_renderGeneration = 0;
    }
    m_wake.notify_all();
    m_thread.join();
}

void PDFRenderWorker::open(quint64 document, const QString& path, std::shared_ptr<const std::vector<QSizeF>> pageSizes)
{
    {
        std::lock_guard lock(m_mutex);
        m_pendingOpen = OpenRequest { document, path, std::move(pageSizes) };
        m_document = document;
        m_details.clear();
        m_renders.clear();
        m_text.reset();
        m_drawn.clear();
        m_renderGeneration = 0;
    }
    m_wake.notify_all();
}

void PDFRenderWorker::requestDetails(quint64 document, const std::vector<qint64>& pages)
{
    {
        std::lock_guard lock(m_mutex);
        if (document != m_document)
            return;
        for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
            m_details.erase(std::remove(m_details.begin(), m_details.end(), *it), m_details.end());
            m_details.push_front(*it);
        }
    }
    m_wake.notify_all();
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
        std::lock_guard lock(m_mutex);
        if (document != m_document)
            return;
        if (generation != m_renderGeneration)
            m_drawn.clear();
        m_renderGeneration = generation;
        m_renders.clear();
        for (const PageRender& render : pages)
            if (std::find(m_drawn.begin(), m_drawn.end(), render) == m_drawn.end())
                m_renders.push_back({ generation, render.dpi, render.page });
    }
    m_wake.notify_all();
}

void PDFRenderWorker::requestText(
    quint64 document, quint64 ticket, qint64 fromPage, qint64 fromLocation, qint64 toPage, qint64 toLocation)
{
    {
        std::lock_guard lock(m_mutex);
        if (document != m_document)
            return;
        m_text = TextRequest { ticket, fromPage, fromLocation, toPage, toLocation, fromPage, {} };
    }
    m_wake.notify_all();
}

void PDFRenderWorker::forgetDrawn(const std::vector<qint64>& pages)
{
    if (pages.empty())
        return;
    std::lock_guard lock(m_mutex);
    for (qint64 page : pages)
        m_drawn.erase(std::remove_if(m_drawn.begin(), m_drawn.end(),
                          [page](const PageRender& render) { return render.page == page; }),
            m_drawn.end());
}

void PDFRenderWorker::run()
{
    WorkerThreads::prepareCurrent();
    std::unique_ptr<PopplerPDFDocument> pdf;
    quint64 openDocument = 0;
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(
            lock, [this] { return m_stopping || m_pendingOpen || !m_details.empty() || !m_renders.empty() || m_text; });
        if (m_stopping)
            break;

        if (m_pendingOpen) {
            const OpenRequest request = *std::exchange(m_pendingOpen, std::nullopt);
            lock.unlock();
            pdf.reset();
            pdf = PopplerPDFDocument::open(request.path, true);
            if (pdf && pdf->isLocked())
                pdf.reset();
            openDocument = request.document;
            Opened opened { request.document, pdf != nullptr, {} };
            // Sizes known already spare a pass that loads every page of a long book.
            if (pdf && request.pageSizes && static_cast<qint64>(request.pageSizes->size()) == pdf->pageCount())
                opened.pageSizes = *request.pageSizes;
            else if (pdf)
                opened.pageSizes = pdf->pageSizes();
            QMetaObject::invokeMethod(
                this,
                [this, opened] {
                    if (onOpened)
                        onOpened(opened);
                },
                Qt::QueuedConnection);
            continue;
        }

        if (!m_details.empty()) {
            const qint64 page = m_details.front();
            m_details.pop_front();
            const quint64 document = m_document;
            lock.unlock();
            if (!pdf || document != openDocument || page < 0 || page >= pdf->pageCount())
                continue;
            auto details = std::make_shared<PDFPageDetails>();
            details->page = page;
            details->size = pdf->pageSize(page);
            details->text = pdf->pageText(page).value_or(PDFPageText());
            details->links = pdf->linkAreas(page);
            std::shared_ptr<const PDFPageDetails> result = std::move(details);
            QMetaObject::invokeMethod(
                this,
                [this, document, result] {
                    if (onDetails)
                        onDetails(document, result);
                },
                Qt::QueuedConnection);
            continue;
        }

        if (m_renders.empty()) {
            readTextPage(lock, pdf.get(), openDocument);
            continue;
        }

        const RenderRequest request = m_renders.front();
        m_renders.pop_front();
        const quint64 document = m_document;
        if (request.generation == m_renderGeneration.load()) {
            // The reader holds one picture a page, the last drawn: an earlier size of it is gone.
            m_drawn.erase(std::remove_if(m_drawn.begin(), m_drawn.end(),
                              [&](const PageRender& drawn) { return drawn.page == request.page; }),
                m_drawn.end());
            m_drawn.push_front({ request.page, request.dpi });
            if (m_drawn.size() > drawnRemembered)
                m_drawn.pop_back();
        }
        lock.unlock();
        if (!pdf || document != openDocument || request.generation != m_renderGeneration.load())
            continue;
        const std::function<bool()> stale
            = [this, generation = request.generation] { return m_renderGeneration.load() != generation; };
        const QImage image = pdf->render(request.page, request.dpi, stale);
        if (image.isNull())
            continue;
        ++m_renderCount;
        const Rendered rendered { document, request.generation, request.page, image };
        QMetaObject::invokeMethod(
            this,
            [this, rendered] {
                if (onRendered)
                    onRendered(rendered);
            },
            Qt::QueuedConnection);
    }
}

void PDFRenderWorker::readTextPage(
    std::unique_lock<std::mutex>& lock, const PopplerPDFDocument* pdf, quint64 openDocument)
{
    TextRequest request = std::move(*m_text);
    m_text.reset();
    const quint64 document = m_document;
    lock.unlock();
    if (!pdf || document != openDocument)
        return;
    const qint64 page = request.nextPage;
    const qint64 last = std::min(request.toPage, pdf->pageCount() - 1);
    if (page <= last) {
        const QString text = pdf->pageText(page).value_or(PDFPageText()).text;
        appendSelectedPart(request.text, text, page == request.fromPage ? request.fromLocation : 0,
            page == request.toPage ? request.toLocation : text.size());
        ++request.nextPage;
    }
    if (request.nextPage <= last) {
        // Put back unless a newer request came meanwhile.
        lock.lock();
        if (!m_text && m_document == document)
            m_text = std::move(request);
        lock.unlock();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, document, ticket = request.ticket, text = std::move(request.text)] {
            if (onText)
                onText(document, ticket, text);
        },
        Qt::QueuedConnection);
}

} // namespace lectoria
