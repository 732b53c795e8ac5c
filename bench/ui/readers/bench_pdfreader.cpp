// The PDF reader on a 2,415-page book: opening it at a page in the middle until that page is shown,
// a spoken-word change (highlight, follow decision and visibility on the GUI thread), and scrolling
// through it with the pictures held.
#include "PointPDFWriter.h"
#include "TaskRunner.h"
#include "documents/pdf/PDFImport.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "documents/pdf/PopplerPDFDocument.h"
#include "ui/readers/PDFReaderController.h"
#include "ui/readers/ReaderPDFView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace lectoria;

namespace {

constexpr int kPages = 2415;
constexpr int kLinesPerPage = 38;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString bookPath()
{
    return folder().filePath(QStringLiteral("book.pdf"));
}

void writeBook()
{
    static const QStringList words { "morning", "light", "came", "slowly", "over", "the", "hills", "and", "village",
        "woke", "to", "sound", "of", "bells", "she", "walked", "along", "river", "reading", "letter", "again", "its",
        "words", "were", "simple", "yet", "they", "carried", "weight", "could", "not", "name", "tomorrow" };
    test::PointPDFWriter writer(bookPath(), QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(10);
    painter.setFont(font);
    quint32 seed = 11;
    const auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) & 0x7FFF;
    };
    for (int p = 0; p < kPages; ++p) {
        if (p > 0)
            writer.newPage();
        for (int l = 0; l < kLinesPerPage; ++l) {
            QString line;
            while (line.size() < 56)
                line += words[static_cast<qsizetype>(next() % words.size())] + u' ';
            painter.drawText(QPointF(40, 50 + 14.0 * l), line.trimmed());
        }
        painter.drawText(QPointF(200, 590), QString::number(p + 1));
    }
}

struct Book {
    PDFReadingText reading;
    std::shared_ptr<const ReadingContent::PDFSource> source;
};

const Book& book()
{
    static const Book value = [] {
        writeBook();
        Book made;
        const PDFImport::Analysis analysis = PDFImport::analyze(QUrl::fromLocalFile(bookPath()));
        made.reading = PDFReadingTextBuilder::build(analysis.layout, {});
        auto source = std::make_shared<ReadingContent::PDFSource>();
        source->id = QUuid::createUuid();
        source->fileURL = QUrl::fromLocalFile(bookPath());
        source->map = made.reading.map;
        made.source = source;
        return made;
    }();
    return value;
}

PDFReaderView input(qint64 initialOffset)
{
    PDFReaderView view;
    view.source = book().source;
    view.initialOffset = initialOffset;
    view.highlightColor = QColor(245, 197, 66, 128);
    view.backgroundColor = QColor(247, 246, 242);
    view.isPlaying = true;
    view.followsPlayback = true;
    return view;
}

// The first offset read on the page.
qint64 offsetOnPage(qint64 page)
{
    for (const auto& segment : book().reading.map.segments())
        if (segment.page == page)
            return segment.contentLocation;
    return 0;
}

bool visiblePagesShown(ReaderPDFView& view)
{
    if (!view.isLaidOut())
        return false;
    const auto [first, last] = view.pageStack().pagesBetween(view.scrollY(), view.scrollY() + view.clipHeight());
    if (first == last)
        return false;
    for (qint64 page = first; page < last; ++page)
        if (!view.renderCache().isCurrent(page))
            return false;
    return true;
}

// Sleeps between events (the worker's results arrive as events), so the GUI thread's time is its
// own work and the worker is not starved by a polling loop; the timer only bounds each sleep.
void waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60000);
    QTimer tick;
    tick.start(20);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void paint(PDFReaderController& controller)
{
    QPixmap frame(controller.view()->size());
    controller.view()->render(&frame);
}

} // namespace

// From the update that names the file to the middle page drawn on screen: open, page sizes, the
// page's words for the offset, the pictures of the visible pages.
static void BM_OpenAtMiddlePage(benchmark::State& state)
{
    const qint64 offset = offsetOnPage(kPages / 2) + 200;
    double pageOfView = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = std::make_unique<PDFReaderController>();
        controller->view()->resize(900, 700);
        controller->view()->show();
        QApplication::processEvents();
        state.ResumeTiming();
        controller->update(input(offset));
        waitUntil([&] { return !controller->pendingScrollOffset() && visiblePagesShown(*controller->view()); });
        paint(*controller);
        state.PauseTiming();
        pageOfView = double(
            controller->view()->pageStack().pageAt(controller->view()->viewportToDocument(QPointF(450, 350)), true));
        controller.reset();
        state.ResumeTiming();
    }
    state.counters["page in view"] = pageOfView;
}
BENCHMARK(BM_OpenAtMiddlePage)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The worker's part of opening, step by step: the file and every page's size; the middle page's
// words; its picture at the width of the view above.
static void BM_WorkerOpenWithPageSizes(benchmark::State& state)
{
    qint64 pages = 0;
    for (auto _ : state) {
        const auto pdf = PopplerPDFDocument::open(bookPath(), true);
        pages = static_cast<qint64>(pdf->pageSizes().size());
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_WorkerOpenWithPageSizes)->Unit(benchmark::kMillisecond);

// The file alone, without reading its pages.
static void BM_WorkerOpenFile(benchmark::State& state)
{
    for (auto _ : state) {
        const auto pdf = PopplerPDFDocument::open(bookPath(), true);
        benchmark::DoNotOptimize(pdf->pageCount());
    }
}
BENCHMARK(BM_WorkerOpenFile)->Unit(benchmark::kMillisecond);

static void BM_WorkerMiddlePageWords(benchmark::State& state)
{
    const auto pdf = PopplerPDFDocument::open(bookPath(), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(pdf->pageText(kPages / 2));
}
BENCHMARK(BM_WorkerMiddlePageWords)->Unit(benchmark::kMillisecond);

static void BM_WorkerMiddlePagePicture(benchmark::State& state)
{
    const auto pdf = PopplerPDFDocument::open(bookPath(), true);
    const double dpi = 72 * (900.0 - 24) / pdf->pageSize(kPages / 2).width();
    for (auto _ : state)
        benchmark::DoNotOptimize(pdf->render(kPages / 2, dpi));
}
BENCHMARK(BM_WorkerMiddlePagePicture)->Unit(benchmark::kMillisecond);

static void BM_SpokenWordChange(benchmark::State& state)
{
    PDFReaderController controller;
    controller.view()->resize(900, 700);
    controller.view()->show();
    const qint64 start = offsetOnPage(kPages / 2);
    controller.update(input(start));
    waitUntil([&] { return !controller.pendingScrollOffset() && visiblePagesShown(*controller.view()); });
    const QString& text = book().reading.text;
    PDFReaderView view = input(start);
    qint64 at = start;
    qint64 repainted = 0;
    qint64 changes = 0;
    for (auto _ : state) {
        // The next word, as playback would publish it; following scrolls now and then.
        const qint64 from = text.indexOf(QLatin1Char(' '), at) + 1;
        const qint64 to = text.indexOf(QLatin1Char(' '), from);
        at = to;
        view.spokenRange = OffsetRange { from, to };
        controller.update(view);
        repainted += controller.view()->lastSpokenRepaint().size();
        ++changes;
        state.PauseTiming();
        // Following lands at once, and the pictures and words asked for arrive, as they would
        // between two words.
        if (const auto destination = controller.scroller().destination())
            controller.scroller().scroll(*destination, false);
        if (changes % 32 == 0) {
            paint(controller);
            QApplication::processEvents();
        }
        state.ResumeTiming();
    }
    state.counters["repainted rects per change"] = double(repainted) / double(changes);
    state.counters["pages read"]
        = double(controller.view()->pageStack().pageAt(controller.view()->viewportToDocument(QPointF(450, 350)), true)
            - kPages / 2);
}
BENCHMARK(BM_SpokenWordChange)->Unit(benchmark::kMicrosecond);

// Scrolling 200 pages a screen at a time, each screen painted and its pictures awaited, in a window
// as wide as the argument (at 2,600 and 2x one page alone is past the budget): the pictures drawn and the most held, by count and by bytes. The program
// runs it again at 2x device pixels in a child of its own (the ratio is fixed per process).
static void BM_ScrollThroughPages(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    qint64 drawn = 0;
    int mostHeld = 0;
    qint64 mostBytes = 0;
    for (auto _ : state) {
        PDFReaderController controller;
        controller.view()->resize(width, 700);
        controller.view()->show();
        controller.update(input(offsetOnPage(100)));
        ReaderPDFView& view = *controller.view();
        waitUntil([&] { return !controller.pendingScrollOffset() && visiblePagesShown(view); });
        const qint64 before = view.worker().renderCount();
        const double end = view.pageStack().pageRect(300).top();
        while (view.scrollY() < end) {
            view.setScrollY(view.scrollY() + view.clipHeight());
            paint(controller);
            waitUntil([&] { return visiblePagesShown(view); });
            mostHeld = std::max(mostHeld, view.renderCache().size());
            qint64 bytes = 0;
            for (const auto& entry : view.renderCache())
                bytes += entry.image.sizeInBytes();
            mostBytes = std::max(mostBytes, bytes);
        }
        drawn = view.worker().renderCount() - before;
    }
    state.counters["pages drawn"] = double(drawn);
    state.counters["most pictures held"] = mostHeld;
    state.counters["most MB held"] = double(mostBytes) / (1024 * 1024);
    state.counters["device pixel ratio"] = qApp->devicePixelRatio();
}
BENCHMARK(BM_ScrollThroughPages)->Arg(900)->Arg(1900)->Arg(2600)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The window while the 2,415-page book is imported: the reader's pages painted every 16 ms at twice
// their pictures' pixels (smoothly scaled, as on a 2× screen while new pictures are on their way),
// and the longest the GUI thread is held from one frame to the next. The import's parallel
// extraction must not take the threads that painting waits on.
static void BM_LongestStallDuringImport(benchmark::State& state)
{
    PDFReaderController controller;
    controller.view()->resize(900, 700);
    controller.view()->show();
    controller.update(input(offsetOnPage(10)));
    ReaderPDFView& view = *controller.view();
    waitUntil([&] { return !controller.pendingScrollOffset() && visiblePagesShown(view); });
    const auto paintFrame = [&view] {
        QPixmap picture(view.size() * 2);
        picture.setDevicePixelRatio(2);
        view.render(&picture);
    };
    // The first frame at this scale starts what later frames reuse; it is no part of the import.
    paintFrame();
    double longest = 0;
    double importSeconds = 0;
    double longestPaint = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        QTimer frame;
        QObject::connect(&frame, &QTimer::timeout, [&] {
            // From one frame's start to the next: 16 ms when nothing holds the thread.
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, double(now - last) / 1e6);
            last = now;
            paintFrame();
            longestPaint = std::max(longestPaint, double(clock.nsecsElapsed() - now) / 1e6);
            ++frames;
        });
        frame.start(16);
        test::run(PDFImport::run(QUrl::fromLocalFile(bookPath())));
        frame.stop();
        importSeconds = double(clock.nsecsElapsed()) / 1e9;
    }
    state.counters["longest GUI stall ms"] = longest;
    state.counters["frames"] = double(frames);
    state.counters["import s"] = importSeconds;
    state.counters["longest paint ms"] = longestPaint;
}
BENCHMARK(BM_LongestStallDuringImport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    book();
    std::fprintf(stderr, "book of %d pages written and imported in %.1f s\n", kPages, double(timer.elapsed()) / 1000);
    const bool isChild = !qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!isChild) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--benchmark_filter=BM_ScrollThroughPages/(1900|2600)") });
        child.waitForFinished(-1);
    }
    return 0;
}
