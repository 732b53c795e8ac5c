#pragma once

#include "documents/pdf/PDFWorkBudget.h"
#include "ui/readers/PDFPageDetails.h"

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThreadPool;

namespace lectoria {

class PopplerPDFDocument;

// The PDF reader's own thread, which opens the file in a document of its own (poppler documents
// are never shared between threads), and on request draws pages and reads their details. Requests
// carry the generation of the document they are for and, for pictures, of the scale: work for an
// older one is skipped, and a drawing under way stops as soon as a newer scale is asked for.
// Results arrive on the GUI thread through the callbacks; their tags let the reader drop late ones.
// Each page is drawn within the bounds of a page's work; one past them arrives as undrawable. The
// thread is never waited for: a worker going away asks its drawing to stop and leaves the thread to
// finish on its own, in threads() (which quitting waits for only so long).
class PDFRenderWorker : public QObject {
    Q_OBJECT
public:
    struct Opened {
        quint64 document = 0;
        bool isOpen = false; // false: the file could not be opened (or is locked)
        std::vector<QSizeF> pageSizes;
    };
    struct Rendered {
        quint64 document = 0;
        quint64 generation = 0;
        qint64 page = 0;
        QImage image; // null when the page could not be drawn
        bool undrawable = false;
    };

    explicit PDFRenderWorker(QObject* parent = nullptr, const PDFWorkLimits& limits = PDFWorkLimits::standard());
    ~PDFRenderWorker() override; // asks the drawing under way to stop, without waiting for it

    // Opens the file for `document`; everything still pending is dropped. Its pages' sizes are
    // `pageSizes` when given (one per page), else read from the file.
    void open(quint64 document, const QString& path, std::shared_ptr<const std::vector<QSizeF>> pageSizes = nullptr);
    // Details are read before any drawing, the most recently asked first.
    void requestDetails(quint64 document, const std::vector<qint64>& pages);
    struct PageRender {
        qint64 page = 0;
        double dpi = 0;
        bool operator==(const PageRender&) const = default;
    };
    // Replaces the pending drawings: `pages` in the order given, each at its own resolution.
    void requestRenders(quint64 document, quint64 generation, const std::vector<PageRender>& pages);
    // The same, all at `dpi`.
    void requestRenders(quint64 document, quint64 generation, double dpi, const std::vector<qint64>& pages);
    // Reads the text from (fromPage, fromLocation) to (toPage, toLocation) of the page texts, the
    // pages' parts joined as appendSelectedPart does, after any details and drawings asked for; a
    // newer request replaces it. `onText` brings it with its ticket.
    void requestText(
        quint64 document, quint64 ticket, qint64 fromPage, qint64 fromLocation, qint64 toPage, qint64 toLocation);
    // The reader dropped these pages' pictures: a later request for them draws them again.
    void forgetDrawn(const std::vector<qint64>& pages);

    std::function<void(const Opened&)> onOpened;
    std::function<void(quint64 document, const std::shared_ptr<const PDFPageDetails>&)> onDetails;
    std::function<void(const Rendered&)> onRendered;
    std::function<void(quint64 document, quint64 ticket, const QString& text)> onText;

    // Pages drawn since the start, and drawings begun, for tests and benchmarks.
    qint64 renderCount() const;
    qint64 drawingsStarted() const;

    // The threads of every worker, also of those gone whose drawing is still stopping. Never destroyed.
    static QThreadPool& threads();

private:
    struct RenderRequest {
        quint64 generation;
        double dpi;
        qint64 page;
    };
    // Read one page per turn, so that pictures asked for meanwhile are not held up.
    struct TextRequest {
        quint64 ticket = 0;
        qint64 fromPage = 0;
        qint64 fromLocation = 0;
        qint64 toPage = 0;
        qint64 toLocation = 0;
        qint64 nextPage = 0;
        QString text;
    };

    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared);
    // Reads the next page of the text request (taken under `lock`, which it releases).
    static void readTextPage(const std::shared_ptr<Shared>& shared, std::unique_lock<std::mutex>& lock,
        const PopplerPDFDocument* pdf, quint64 openDocument);
    // Runs `deliver` on the GUI thread unless the worker is gone by then.
    static void post(Shared& shared, std::function<void(PDFRenderWorker&)> deliver);

    // What the worker and its thread share: the thread holds it until it ends.
    std::shared_ptr<Shared> m_shared;
};

} // namespace lectoria
