// The paged reader on a 500-page word-processor document: shown as pages (laid out off the GUI
// thread, installed, opened at a resume offset in the middle and painted), and a spoken-word change.
#include "documents/AttributedTextBuilder.h"
#include "documents/ParagraphStyle.h"
#include "ui/readers/DocumentPagesController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>

using namespace lectoria;

namespace {

// Justified body paragraphs of 40 to 160 words joined by reading separators, as a document reader
// hands them over, until the layout holds 500 pages.
std::shared_ptr<const AttributedText> document()
{
    // Built once and shared by both benchmarks, since generating it takes far more than one word
    // change.
    static const std::shared_ptr<const AttributedText> text = [] {
        static const QStringList words = QStringLiteral(
            "the river was wide and slow where it passed mill evenings light lay on like sheet of brass "
            "walked along towpath every day after school counting barges carried coal timber whole deck "
            "crated geese complained length lock learned names painted their bows dogs rode roofs summer")
                                             .split(QLatin1Char(' '));
        TextAttributes body;
        body.fontFamily = QStringLiteral("DejaVu Serif");
        body.fontSize = 12;
        auto style = std::make_shared<ParagraphStyle>();
        style->alignment = ParagraphStyle::Alignment::justified;
        style->paragraphSpacing = 6;
        body.paragraphStyle = style;
        // A copy of the body attributes, so the separator differs from the text only in its flag.
        TextAttributes separator = body;
        separator.readingParagraphSeparator = true;
        // The fixed seed gives the same words and paragraph lengths in each run, which keeps the
        // figures comparable.
        QRandomGenerator random(7);
        AttributedTextBuilder builder;
        // About 3,000 characters fill a page of this text; a few more make sure of 500 pages.
        while (builder.length() < 500 * 3'100) {
            // bounded(120) yields 0 to 119, so a paragraph has 40 to 159 words.
            const int count = 40 + static_cast<int>(random.bounded(120));
            QString paragraph;
            for (int i = 0; i < count; ++i) {
                paragraph += words[static_cast<int>(random.bounded(static_cast<int>(words.size())))];
                paragraph += i + 1 == count ? QStringLiteral(".") : QStringLiteral(" ");
            }
            builder.append(paragraph, body);
            // Two line breaks follow each paragraph, and only the second carries the separator
            // flag.
            builder.append(u"\n", body);
            builder.append(u"\n", separator);
        }
        return std::make_shared<const AttributedText>(std::move(builder).build());
    }();
    return text;
}

void paint(DocumentPagesController& controller)
{
    QPixmap frame(controller.scrollView()->size());
    controller.scrollView()->render(&frame);
}

double threadCPUSeconds()
{
    // This clock counts the calling thread alone, so both readings of a difference must come from
    // the same thread. 2 seconds and 500,000,000 nanoseconds give 2.5.
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool waitForPages(DocumentPagesController& controller)
{
    // The pages are installed through the event loop, so the wait has to handle events. After 60
    // seconds it gives up and the caller gets false.
    const QDeadlineTimer deadline(60'000);
    while (!controller.pages() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return controller.pages() != nullptr;
}

} // namespace

static void BM_ShowAsPages(benchmark::State& state)
{
    const auto text = document();
    qint64 pages = 0;
    // Atomic because the layout builder adds to it off the GUI thread. It is declared outside the
    // loop and so outlives each controller whose builder refers to it.
    std::atomic<double> layoutCPU = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = std::make_unique<DocumentPagesController>();
        // The layout's own CPU time, which a loaded machine does not stretch as it does the wall time.
        controller->setLayoutBuilder([&layoutCPU](SharedAttributedText laidOut, const PageSetup& pageSetup) {
            const auto start = threadCPUSeconds();
            auto result = std::make_shared<const LaidOutPages>(std::move(laidOut), pageSetup);
            layoutCPU += threadCPUSeconds() - start;
            return result;
        });
        controller->scrollView()->resize(900, 700);
        controller->scrollView()->show();
        // Showing the view is settled while the clock stands still, so the measured part begins
        // with the update.
        QApplication::processEvents();
        DocumentPagesView view;
        view.source = { QUuid::createUuid(), text, PageSetup {} };
        view.initialOffset = text->length() / 2;
        view.highlightColor = QColor(245, 197, 66);
        state.ResumeTiming();
        controller->update(view);
        if (!waitForPages(*controller)) {
            state.SkipWithError("the layout did not finish");
            break;
        }
        paint(*controller);
        state.PauseTiming();
        pages = controller->pages()->pageCount();
        // The controller is destroyed while timing is paused, so tearing down 500 pages is not
        // counted as opening them.
        controller.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = static_cast<double>(pages);
    // Divides the sum by the iterations: three layouts of 1,500 ms together show as 500.
    state.counters["layoutCPUms"] = benchmark::Counter(layoutCPU * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShowAsPages)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_SpokenWordChange(benchmark::State& state)
{
    DocumentPagesController controller;
    controller.scrollView()->resize(900, 700);
    controller.scrollView()->show();
    DocumentPagesView view;
    view.source = { QUuid::createUuid(), document(), PageSetup {} };
    view.initialOffset = view.source.text->length() / 2;
    view.highlightColor = QColor(245, 197, 66);
    view.isPlaying = true;
    view.followsPlayback = true;
    controller.update(view);
    // The pages must be there before the loop, or the first changes would run against a reader
    // without a layout.
    if (!waitForPages(controller)) {
        state.SkipWithError("the layout did not finish");
        return;
    }
    paint(controller);
    const QString& string = view.source.text->string();
    qint64 at = view.initialOffset;
    qint64 changes = 0;
    for (auto _ : state) {
        // The next word, as playback would publish it; following scrolls now and then.
        const qint64 start = string.indexOf(QLatin1Char(' '), at) + 1;
        // With "one two three" and at on the first space, 3, the word runs from 4 to 7, and at
        // moves to 7, the space before the next word. Only spaces divide words here, so a range
        // can reach across a paragraph break.
        const qint64 end = string.indexOf(QLatin1Char(' '), start);
        at = end;
        view.spokenRange = OffsetRange { start, end };
        controller.update(view);
        ++changes;
        state.PauseTiming();
        // Carries out the scroll that following asked for, outside the measured time, so the next
        // word meets the view where playback would have left it.
        if (const auto destination = controller.scroller().destination())
            controller.scroller().scroll(*destination, false);
        // Painting every 64th change keeps the view drawn as it moves on, and its cost stays out
        // of the figure.
        if (changes % 64 == 0)
            paint(controller);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SpokenWordChange)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Unlike a plain set, this keeps a platform chosen in the environment. It must precede
    // QApplication, which reads the variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Builds the shared text up front, so neither benchmark pays for it on first use.
    document();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
