// The player's costs that repeat: what one spoken word repaints in the player card, and how long
// a document thumbnail takes to draw, off the GUI thread and through the cache.
#include "PlayerTestRig.h"
#include "documents/thumbnails/FileThumbnailRenderer.h"
#include "documents/thumbnails/ThumbnailSources.h"
#include "player/PlayerCard.h"
#include "ui/artwork/DocumentThumbnails.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace lectoria;

namespace {

// Counts what is painted inside a widget tree (in the root's coordinates) and its layout passes.
class PaintCounter final : public QObject {
public:
    // The filter goes only on widgets that exist now, so the tree must be complete before the
    // counter is made; children added later go uncounted.
    explicit PaintCounter(QWidget* root)
        : m_root(root)
    {
        root->installEventFilter(this);
        for (QWidget* child : root->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    // Both totals only grow. A caller takes a snapshot before a step and subtracts it afterwards.
    qint64 paintedPixels = 0;
    int layoutRequests = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The rectangles of a region do not overlap, so their areas add up: 100 × 20 and 10 × 10
        // give 2,100. Each watched widget counts for itself, so a spot painted by a parent and
        // again by its child counts twice.
        if (event->type() == QEvent::Paint) {
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                paintedPixels += qint64(rect.width()) * rect.height();
        } else if (event->type() == QEvent::LayoutRequest && watched != m_root->window()) {
            // Requests to the window that holds the root are left out, also when the root is that
            // window itself.
            ++layoutRequests;
        }
        // Returning true would swallow the event, and the painting and layout to be measured would
        // not happen.
        return false;
    }

private:
    QWidget* m_root;
};

QString longText()
{
    // The space after each copy keeps its last word from running into the first word of the next.
    QString text;
    for (int paragraph = 0; paragraph < 200; ++paragraph)
        text += test::PlayerTestRig::defaultText() + QLatin1Char(' ');
    return text;
}

// A report-like first page: a heading band, paragraphs of text and a chart, then more pages.
QString writeReport(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dpi one painter unit is one point, so the sizes below, the font's 10 pixels included,
    // are in points.
    writer.setResolution(72);
    QPainter painter(&writer);
    const QRectF page = painter.viewport();
    for (int number = 0; number < 20; ++number) {
        // The writer starts on an open page. A call for number 0 would leave the first page blank,
        // and that is the page the thumbnails show.
        if (number > 0)
            writer.newPage();
        painter.fillRect(QRectF(0, 0, page.width(), 120), QColor(36, 84, 140));
        QFont body;
        body.setPixelSize(10);
        painter.setFont(body);
        qreal y = 150;
        for (int block = 0; block < 10; ++block) {
            // Receives the space the text really took, while 400 is only the height on offer. A
            // block 60 high moves y from 150 to 220.
            QRectF used;
            painter.drawText(QRectF(40, y, page.width() - 80, 400), Qt::TextWordWrap,
                test::PlayerTestRig::defaultText().repeated(3), &used);
            y += used.height() + 10;
        }
        painter.fillRect(QRectF(40, y, 120, 90), QColor(90, 140, 200));
    }
    // Ending the painter completes the PDF before its path is handed to a reader.
    painter.end();
    return path;
}

const QString& reportPath()
{
    // The report is written on the first call and shared by the PDF benchmarks for the rest of the
    // process. The folder is declared before the path because writing needs it, and it is removed
    // at exit.
    static QTemporaryDir folder;
    static const QString path = writeReport(folder.filePath(QStringLiteral("report.pdf")));
    return path;
}

} // namespace

static void BM_SpokenWordTick(benchmark::State& state)
{
    test::PlayerTestRig rig;
    PlayerCard card(rig.environment(), ColorScheme::light);
    card.resize(800, card.height());
    card.show();
    const QString text = longText();
    if (!rig.driveTo(PlaybackModel::State::playing, rig.makeItem(TextCaptureRequest::Source::selectedText, 0, text))) {
        state.SkipWithError("playback did not start");
        return;
    }
    // The events of showing the card and starting playback are handled before the counter exists,
    // so the first full paint is not charged to a word.
    QCoreApplication::processEvents();
    PaintCounter counter(&card);
    qint64 words = 0;
    qint64 wordPixels = 0;
    int wordLayoutPasses = 0;
    for (auto _ : state) {
        // Between chunks the next one loads; only ticks within playing audio are measured.
        state.PauseTiming();
        while (rig.model.state() != PlaybackModel::State::playing)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 before = rig.model.playhead();
        const qint64 pixelsBefore = counter.paintedPixels;
        const int layoutsBefore = counter.layoutRequests;
        state.ResumeTiming();

        // One word is spoken every half second of audio.
        rig.engine->advance(0.5);
        // Repaints asked for with update() wait in the event queue. Handling events here brings
        // them into the measured time.
        QCoreApplication::processEvents();

        state.PauseTiming();
        // A tick that left the playhead in place or ended the playing state is not counted as a
        // word, and its pixels and layout passes are dropped. Its time still belongs to the
        // iteration.
        if (rig.model.playhead() != before && rig.model.state() == PlaybackModel::State::playing) {
            ++words;
            wordPixels += counter.paintedPixels - pixelsBefore;
            wordLayoutPasses += counter.layoutRequests - layoutsBefore;
        }
        state.ResumeTiming();
    }
    // The share is the mean painted area per word over the card's area: 100 words that paint
    // 2,000,000 pixels on a card of 50,000 give 0.4. Widening to 64 bits comes before the
    // multiplication, and without a counted word both ratios are reported as 0.
    const qint64 cardPixels = qint64(card.cardRect().width()) * card.cardRect().height();
    state.counters["words"] = double(words);
    state.counters["repaintedShareOfCard"] = words ? double(wordPixels) / double(words * cardPixels) : 0;
    state.counters["layoutPassesPerWord"] = words ? double(wordLayoutPasses) / double(words) : 0;
}
// The count is fixed, so each run asks for 400 × 0.5 = 200 seconds of audio.
BENCHMARK(BM_SpokenWordTick)->Unit(benchmark::kMicrosecond)->Iterations(400);

static void BM_PDFFirstPageRender(benchmark::State& state)
{
    // Fetched before the loop, so writing the report is not measured. The drawing is then called
    // directly on this thread, without DocumentThumbnails.
    const QString& path = reportPath();
    const QSize pixels(60, 80); // a 30 × 40 frame on a display of scale 2
    for (auto _ : state)
        benchmark::DoNotOptimize(ThumbnailSources::pdfFirstPage(path, pixels));
}
BENCHMARK(BM_PDFFirstPageRender)->Unit(benchmark::kMillisecond);

static void BM_PDFThumbnailThroughTheCache(benchmark::State& state)
{
    // A new cache each time: a miss drawn on the worker thread and handed back to this one.
    const QUrl url = QUrl::fromLocalFile(reportPath());
    qint64 guiBlock = 0;
    qint64 requests = 0;
    for (auto _ : state) {
        DocumentThumbnails thumbnails(std::make_shared<FileThumbnailRenderer>());
        QElapsedTimer blocked;
        blocked.start();
        // A QCoro task starts running at the call and returns at its first suspension, so the
        // clock reads just the part done on this thread. The wait below runs the event loop until
        // the picture is there.
        auto asking = thumbnails.thumbnail(url, 30, 40, 2);
        guiBlock += blocked.nsecsElapsed();
        ++requests;
        benchmark::DoNotOptimize(QCoro::waitFor(asking));
    }
    // How long the request holds the GUI thread before the drawing goes to the worker.
    state.counters["guiThreadUsPerRequest"] = requests ? double(guiBlock) / double(requests) / 1000.0 : 0;
}
BENCHMARK(BM_PDFThumbnailThroughTheCache)->Unit(benchmark::kMillisecond);

static void BM_ThumbnailCacheHit(benchmark::State& state)
{
    DocumentThumbnails thumbnails(std::make_shared<FileThumbnailRenderer>());
    const QUrl url = QUrl::fromLocalFile(reportPath());
    // Fills the cache with the same file, size and scale that the loop asks for, so the requests
    // in the loop can be hits.
    QCoro::waitFor(thumbnails.thumbnail(url, 30, 40, 2));
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(thumbnails.thumbnail(url, 30, 40, 2)));
}
BENCHMARK(BM_ThumbnailCacheHit)->Unit(benchmark::kMicrosecond);

static void BM_TextFirstPageRender(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("text.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(longText().toUtf8()) < 0) {
        state.SkipWithError("cannot write the text file");
        return;
    }
    // Closing flushes the buffered text, so the renderer finds the whole file. The folder lives
    // until the function returns and so outlasts the loop.
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(ThumbnailSources::textFirstPage(path, QSize(60, 80)));
}
BENCHMARK(BM_TextFirstPageRender)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first. It
    // replaces a value set by the user.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
