// The text reader on a 1,000-page book (2.5 million characters): the first frame at a resume
// offset in the middle, a spoken-word change (highlight and follow decision), a window resize, and
// the memory the open book takes; and the first frame and a resize of one paragraph of a megabyte.
#include "ui/readers/ReaderController.h"
#include "ui/readers/ReaderTextView.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace lectoria;

namespace {

// The text is built on the first call and kept; later calls return a QString that shares its
// buffer. The fixed seeds here and in oneParagraph() give the same text on each run, so timings
// can be compared.
QString book()
{
    static const QString text = [] {
        static const QStringList words = QStringLiteral(
            "the river was wide and slow where it passed mill evenings light lay on like sheet of brass "
            "walked along towpath every day after school counting barges carried coal timber whole deck "
            "crated geese complained length lock learned names painted their bows dogs rode roofs summer")
                                             .split(QLatin1Char(' '));
        QRandomGenerator random(7);
        QString result;
        // Leaves room beyond the loop's limit, because the paragraph that crosses 2,500,000
        // characters is still finished. With at most 159 words of up to ten letters, that adds
        // less than 2,000 characters.
        result.reserve(2'600'000);
        while (result.size() < 2'500'000) {
            // Paragraphs of 40 to 160 words.
            const int count = 40 + static_cast<int>(random.bounded(120));
            for (int i = 0; i < count; ++i) {
                result += words[static_cast<int>(random.bounded(static_cast<int>(words.size())))];
                // A newline follows the last word directly, without a space, so splitting at
                // spaces later yields pieces that hold the end of one paragraph and the start of
                // the next.
                result += i + 1 == count ? QStringLiteral(".\n") : QStringLiteral(" ");
            }
        }
        return result;
    }();
    return text;
}

// A megabyte without a line break, as pasted from many web pages and PDFs.
QString oneParagraph()
{
    static const QString text = [] {
        QString result;
        result.reserve(1'050'000);
        QRandomGenerator random(11);
        // Splitting at spaces leaves pieces such as "brass.\nthe" where a paragraph ended.
        const QStringList words = book().left(4000).split(QLatin1Char(' '));
        while (result.size() < 1'000'000) {
            const int count = 8 + static_cast<int>(random.bounded(20));
            for (int i = 0; i < count; ++i) {
                QString word = words[static_cast<int>(random.bounded(static_cast<int>(words.size())))];
                // Turns "brass.\nthe" into "brassthe". Without this, a newline would get into the
                // text and it would no longer be one paragraph.
                word.remove(QLatin1Char('\n')).remove(QLatin1Char('.'));
                result += word;
                result += i + 1 == count ? QStringLiteral(". ") : QStringLiteral(" ");
            }
        }
        return result;
    }();
    return text;
}

// The benchmarks share one style so that they lay text out alike. The font size is in pixels,
// which keeps line breaks independent of the screen's resolution.
ReaderStyle style()
{
    ReaderStyle style;
    style.font = QFont(QStringLiteral("DejaVu Sans"));
    style.font.setPixelSize(17);
    style.textColor = Qt::black;
    style.lineSpacing = 8;
    style.insets = QSizeF(40, 16);
    style.highlightColor = QColor(245, 197, 66);
    style.highlightedTextColor = Qt::black;
    style.bottomOverscroll = 128;
    return style;
}

std::shared_ptr<const SpeechDocument> document()
{
    auto doc = std::make_shared<SpeechDocument>();
    doc->itemID = QUuid::createUuid();
    doc->text = book();
    // Counted in UTF-16 units, like the positions indexOf() returns, so offsets and spoken ranges
    // can be taken from either.
    doc->length = doc->text.size();
    return doc;
}

// The second field of statm counts resident pages: 25,600 pages of 4,096 bytes give 100 MB. A file
// that cannot be opened or has too few fields gives 0.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0) : 0;
}

// Paints what a window would show now.
void paint(ReaderController& controller)
{
    // render() draws before it returns, so the cost of painting falls inside the measured time
    // without waiting for the event loop.
    QPixmap frame(controller.widget()->size());
    controller.widget()->render(&frame);
}

} // namespace

// Only the update and the first paint are timed. Each iteration gets a new controller, as one that
// already showed the book could reuse its layouts.
static void BM_FirstFrameAtMiddleOffset(benchmark::State& state)
{
    const auto doc = document();
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = std::make_unique<ReaderController>();
        controller->widget()->resize(900, 700);
        controller->widget()->show();
        ReaderView view;
        view.style = style();
        // A new document object for each iteration, with the same ID and the text's buffer shared
        // rather than copied.
        view.document = std::make_shared<SpeechDocument>(*doc);
        view.initialOffset = doc->length / 2;
        state.ResumeTiming();
        controller->update(view);
        paint(*controller);
        state.PauseTiming();
        // Destroyed by hand while the clock is stopped; at the end of the scope its teardown would
        // be timed.
        controller.reset();
        state.ResumeTiming();
    }
}
// A fixed count, because the untimed setup would make a run long if the library chose the
// iterations by measured time.
BENCHMARK(BM_FirstFrameAtMiddleOffset)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same for one paragraph of a megabyte: what the GUI thread does from the update that names
// the text to the first frame.
static void BM_FirstFrameOneLongParagraph(benchmark::State& state)
{
    auto doc = std::make_shared<SpeechDocument>();
    doc->itemID = QUuid::createUuid();
    doc->text = oneParagraph();
    doc->length = doc->text.size();
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = std::make_unique<ReaderController>();
        controller->widget()->resize(900, 700);
        controller->widget()->show();
        ReaderView view;
        view.style = style();
        view.document = std::make_shared<SpeechDocument>(*doc);
        view.initialOffset = doc->length / 2;
        state.ResumeTiming();
        controller->update(view);
        paint(*controller);
        state.PauseTiming();
        controller.reset();
        state.ResumeTiming();
    }
    // Reported as it stands, to show the size of the text next to the time.
    state.counters["characters"] = double(doc->length);
}
BENCHMARK(BM_FirstFrameOneLongParagraph)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_SpokenWordChange(benchmark::State& state)
{
    ReaderController controller;
    controller.widget()->resize(900, 700);
    controller.widget()->show();
    ReaderView view;
    view.style = style();
    view.document = document();
    view.initialOffset = view.document->length / 2;
    view.isPlaying = true;
    view.followsPlayback = true;
    controller.update(view);
    paint(controller);
    // Refers into the document held by view, which must therefore not be replaced during the loop.
    const QString& text = view.document->text;
    qint64 at = view.initialOffset;
    qint64 repainted = 0;
    qint64 changes = 0;
    for (auto _ : state) {
        // The next word, as playback would publish it; following scrolls now and then.
        const qint64 start = text.indexOf(QLatin1Char(' '), at) + 1;
        // In "the river was" with at = 3, the word starts at 4 and ends at 9, the index of the
        // next space. The search then goes on from 9, so each iteration moves one word ahead. At a
        // paragraph's end the range also takes in the first word of the next paragraph.
        const qint64 end = text.indexOf(QLatin1Char(' '), start);
        at = end;
        view.spokenRange = OffsetRange { start, end };
        controller.update(view);
        // Read straight after the update, before the untimed scrolling and painting below can
        // affect it.
        repainted += controller.textView()->lastSpokenRepaint().size();
        ++changes;
        state.PauseTiming();
        // Following lands at once here, so the words stay in view as they would while playing.
        if (const auto destination = controller.scroller().destination())
            controller.scroller().scroll(*destination, false);
        if (changes % 64 == 0)
            paint(controller);
        state.ResumeTiming();
    }
    state.counters["repainted rects per change"] = double(repainted) / double(changes);
}
BENCHMARK(BM_SpokenWordChange)->Unit(benchmark::kMicrosecond);

static void BM_ResizeWindow(benchmark::State& state)
{
    ReaderController controller;
    controller.widget()->resize(900, 700);
    controller.widget()->show();
    ReaderView view;
    view.style = style();
    view.document = document();
    view.initialOffset = view.document->length / 2;
    controller.update(view);
    paint(controller);
    int width = 900;
    for (auto _ : state) {
        // Alternates between 860 and 900, since resizing to the current size would cause no new
        // layout. The width starts at 900, so the first iteration already changes it.
        width = width == 900 ? 860 : 900;
        controller.widget()->resize(width, 700);
        paint(controller);
    }
}
BENCHMARK(BM_ResizeWindow)->Unit(benchmark::kMillisecond);

// Each resize lays the text out anew at the new width: for one paragraph of a megabyte, only what
// is shown may be laid out again.
static void BM_ResizeOneLongParagraph(benchmark::State& state)
{
    ReaderController controller;
    controller.widget()->resize(900, 700);
    controller.widget()->show();
    ReaderView view;
    view.style = style();
    auto doc = std::make_shared<SpeechDocument>();
    doc->itemID = QUuid::createUuid();
    // Builds the text on first use, here outside the timed loop.
    doc->text = oneParagraph();
    doc->length = doc->text.size();
    view.document = doc;
    view.initialOffset = doc->length / 2;
    controller.update(view);
    paint(controller);
    int width = 900;
    for (auto _ : state) {
        width = width == 900 ? 860 : 900;
        controller.widget()->resize(width, 700);
        paint(controller);
    }
}
BENCHMARK(BM_ResizeOneLongParagraph)->Unit(benchmark::kMillisecond);

static void BM_ResidentMemoryWithTheBookOpen(benchmark::State& state)
{
    // main() has already built the book, so its text is part of this figure and drops out of the
    // difference. Memory still held from benchmarks run earlier in the process is included too.
    const double before = residentMegabytes();
    ReaderController controller;
    controller.widget()->resize(900, 700);
    controller.widget()->show();
    ReaderView view;
    view.style = style();
    view.document = document();
    view.initialOffset = view.document->length / 2;
    controller.update(view);
    paint(controller);
    // Scrolled through a good part of the book: layouts far away are dropped again.
    for (int i = 0; i < 200; ++i) {
        // Up to 600,000 pixels in 200 steps. Painting after each step makes the reader lay out
        // what it passes.
        controller.textView()->setScrollY(controller.textView()->scrollY() + 3000);
        paint(controller);
    }
    // The loop only satisfies the library, which needs one; the results are the counters below,
    // taken while the controller is still alive.
    for (auto _ : state)
        benchmark::DoNotOptimize(controller.textView()->surface().laidOutParagraphCount());
    state.counters["resident MB"] = residentMegabytes();
    state.counters["resident MB for the reader"] = residentMegabytes() - before;
    state.counters["laid-out paragraphs"] = controller.textView()->surface().laidOutParagraphCount();
}
BENCHMARK(BM_ResidentMemoryWithTheBookOpen)->Iterations(1);

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform when constructed. A platform set by
    // the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Builds the book ahead of the benchmarks, so that neither their times nor the memory
    // difference include it.
    book();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
