/*
 * Checks how PDF pages turn into a layout of text and line ranges, and how that layout is written
 * to JSON and read back. Scripted engine documents supply pages with known content, and the
 * extraction results are compared with hand-written ranges or with a plain sequential run.
 * Threading tests hold page reads at a gate or make pieces of work wait for one another, so that
 * pool usage shows up in the outcome. Other tests build page text from engine words, compare exact
 * JSON bytes, and feed the decoder damaged input that it must refuse with a DecodingError.
 */
#include "base/AppError.h"
#include "documents/pdf/PDFEngineDocument.h"
#include "documents/pdf/PDFLayout.h"
#include "documents/pdf/PDFPageTextBuilder.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <QtConcurrent>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace lectoria;

using Selection = PDFPageText::LineSelection;
using Range = PDFLayout::Range;

// Data columns store and fetch their values by meta type, so both vector types used as columns are
// declared as such here.
Q_DECLARE_METATYPE(std::vector<Selection>)
Q_DECLARE_METATYPE(std::vector<Range>)

namespace {

// The valid box shared by the fixtures. A line expected to survive extraction carries it, so
// extractPage can compare every kept line with this one rectangle.
const QRectF lineBox(10, 700, 200, 12);

// Pages reported by a scripted engine; a missing entry is a page the engine cannot read.
class ScriptedDocument : public PDFEngineDocument {
public:
    // The position in the vector is the page index, and the vector's length is the page count.
    explicit ScriptedDocument(std::vector<std::optional<PDFPageText>> pages)
        : m_pages(std::move(pages))
    {
    }
    qint64 pageCount() const override { return static_cast<qint64>(m_pages.size()); }
    bool isLocked() const override { return false; }
    // The index is used unchecked, so callers must stay within 0 to pageCount() - 1. A nullopt
    // entry is passed on as it is and stands for an unreadable page, which differs from a readable
    // page with empty text.
    std::optional<PDFPageText> pageText(qint64 index) const override { return m_pages[static_cast<size_t>(index)]; }
    // Every page of its own width.
    QSizeF pageSize(qint64 index) const override { return QSizeF(300 + double(index), 500); }

private:
    std::vector<std::optional<PDFPageText>> m_pages;
};

// Makes a page with one line covering the whole text. Empty text gives that line an empty range,
// so extraction is expected to drop it and leave a page without lines.
PDFPageText pageWithText(const QString& text)
{
    return { text, { { { { 0, text.size() } }, lineBox } }, {} };
}

// Pages that are read only once the gate opens, counting the readers waiting at it.
class GatedDocument : public PDFEngineDocument {
public:
    // The gate and the counter are held by reference and shared by all documents of one test, so
    // both must outlive every document made with them.
    GatedDocument(qint64 pages, QSemaphore& gate, std::atomic<int>& waiting)
        : m_pages(pages)
        , m_gate(gate)
        , m_waiting(waiting)
    {
    }
    qint64 pageCount() const override { return m_pages; }
    bool isLocked() const override { return false; }
    // The counter goes up before the reader blocks, so a test can see that a thread has arrived
    // while it is still held. It is not lowered again: it counts arrivals, not the readers blocked
    // at this moment.
    std::optional<PDFPageText> pageText(qint64) const override
    {
        ++m_waiting;
        m_gate.acquire();
        // Handing the permit straight back lets the next reader through, so a single release by
        // the test opens the gate for any number of pages.
        m_gate.release();
        return pageWithText(QStringLiteral("page"));
    }
    QSizeF pageSize(qint64) const override { return {}; }

private:
    qint64 m_pages;
    QSemaphore& m_gate;
    std::atomic<int>& m_waiting;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data runs before the test of the same
// name and fills the table whose rows that test then fetches one at a time.
class PDFLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void extractPage_data();
    void extractPage();
    void extractKeepsPageIndexes();
    void extractInParallelMatchesSequential();
    void extractionWorkers_data();
    void extractionWorkers();
    void extractionLeavesTheGlobalPoolFree();
    void extractionPoolWorkGetsEveryThread_data();
    void extractionPoolWorkGetsEveryThread();
    void encodesTheFileForm();
    void decodesAndRoundTrips();
    void decoderRefuses_data();
    void decoderRefuses();
    void pageTextFromWords();
    void nonFiniteWordsAreSkipped();
    void edgeMapsAndSets();
};

void PDFLayoutTest::extractPage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<Selection>>("selections");
    QTest::addColumn<std::vector<Range>>("kept");
    const QString text = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Selections store a start and a length, while the expected ranges store a start and an end.
    // Taking an end here lets both sides of a row be written alike: line(40, 50) becomes the
    // selection { 40, 10 }.
    const auto line = [](qint64 start, qint64 end, QRectF bounds = lineBox) {
        return Selection { { { start, end - start } }, bounds };
    };
    QTest::newRow("out of order is sorted")
        << text << std::vector<Selection> { line(40, 50), line(0, 10) } << std::vector<Range> { { 0, 10 }, { 40, 50 } };
    // A line is measured against the last kept one, not the last reported one. 20 to 50 starts
    // inside 10 to 30 and is dropped, so its end at 50 does not count against 30 to 40, which may
    // begin exactly where the first ends.
    QTest::newRow("overlapping line dropped, next kept")
        << text << std::vector<Selection> { line(10, 30), line(20, 50), line(30, 40) }
        << std::vector<Range> { { 10, 30 }, { 30, 40 } };
    // Sorting by start must keep the reported order of equal starts. If 0 to 20 came first it
    // would win over 0 to 5, even though both leave room for 20 to 25.
    QTest::newRow("equal starts: the first reported")
        << text << std::vector<Selection> { line(0, 5), line(0, 20), line(20, 25) }
        << std::vector<Range> { { 0, 5 }, { 20, 25 } };
    QTest::newRow("empty bounds skipped")
        << text
        << std::vector<Selection> { line(0, 5, QRectF(10, 700, 200, 0)), line(5, 10, QRectF(10, 700, 0, 12)),
               line(10, 15, QRectF()), line(15, 20) }
        << std::vector<Range> { { 15, 20 } };
    QTest::newRow("non-finite bounds skipped")
        << text
        << std::vector<Selection> { line(0, 5, QRectF(10, -INFINITY, INFINITY, INFINITY)),
               line(5, 10, QRectF(10, 700, NAN, 12)), line(10, 15) }
        << std::vector<Range> { { 10, 15 } };
    // The first piece covers 3 to 7 and the second 12 to 15. The result is one range from the
    // lowest start to the highest end, so the characters from 7 to 12 belong to the line as well.
    QTest::newRow("several ranges span the gap")
        << text << std::vector<Selection> { { { { 3, 4 }, { 12, 3 } }, lineBox } } << std::vector<Range> { { 3, 15 } };
    // The text has 62 characters, so 60 to 70 runs past its end. The whole line is dropped rather
    // than cut back to 62.
    QTest::newRow("no ranges, empty range, range past the text")
        << text << std::vector<Selection> { { {}, lineBox }, line(4, 4), line(60, 70) } << std::vector<Range> {};
    // Index 6 is a combining accent and index 7 the letter x. The range 0 to 7 takes in the accent
    // but still counts as blank; had it been kept, 6 to 8 would overlap it and be dropped, so the
    // expected result proves both decisions.
    QTest::newRow("white space and line breaks only")
        << QStringLiteral("  \n\u00A0\u2029 \u0301x") << std::vector<Selection> { line(0, 6), line(0, 7), line(6, 8) }
        << std::vector<Range> { { 6, 8 } };
}

void PDFLayoutTest::extractPage()
{
    QFETCH(QString, text);
    QFETCH(std::vector<Selection>, selections);
    QFETCH(std::vector<Range>, kept);
    const PDFLayout::Page page = PDFLayout::extractPage(PDFPageText { text, selections, {} });
    QCOMPARE(page.text, text);
    std::vector<Range> ranges;
    // Comparing the boxes as well catches a line that was kept with a rejected rectangle, which
    // the ranges alone might not show.
    for (const auto& line : page.lines) {
        ranges.push_back(line.range);
        QCOMPARE(line.bounds, lineBox);
    }
    QCOMPARE(ranges, kept);
}

void PDFLayoutTest::extractKeepsPageIndexes()
{
    // An unreadable page and a readable page without text sit side by side. Both must become blank
    // entries instead of being left out, or the fourth page would move away from index 3, and
    // running lines refer to pages by index.
    ScriptedDocument document({ pageWithText(QStringLiteral("one")), std::nullopt, pageWithText(QString()),
        pageWithText(QStringLiteral("four")) });
    const PDFLayout layout = PDFLayout::extract(document);
    QCOMPARE(layout.pages.size(), size_t(4));
    QCOMPARE(layout.pages[0].text, QStringLiteral("one"));
    QVERIFY(layout.pages[1].text.isEmpty() && layout.pages[1].lines.empty());
    QVERIFY(layout.pages[2].text.isEmpty() && layout.pages[2].lines.empty());
    QCOMPARE(layout.pages[3].lines.at(0).range, (Range { 0, 4 }));
    // Extraction fills in only the pages. The other two parts of the layout stay empty at this
    // stage.
    QVERIFY(layout.runningLines.empty() && layout.lineEndHyphens.empty());
}

void PDFLayoutTest::extractInParallelMatchesSequential()
{
    std::vector<std::optional<PDFPageText>> pages;
    // Pages 3, 13, 23 and so on up to 93 are unreadable, so gaps are spread through the whole
    // document. The number in each text makes a page that lands in the wrong place differ from the
    // sequential result.
    for (int i = 0; i < 97; ++i)
        pages.push_back(i % 10 == 3 ? std::nullopt : std::optional(pageWithText(QStringLiteral("page %1").arg(i))));
    // Atomic because the factory that raises it may be called from several worker threads at once.
    std::atomic<int> opened { 0 };
    std::vector<QSizeF> parallelSizes;
    const PDFLayout parallel = PDFLayout::extractInParallel(
        [&] {
            ++opened;
            return std::make_unique<ScriptedDocument>(pages);
        },
        97, 4, {}, &parallelSizes);
    std::vector<QSizeF> sizes;
    // The sequential run is the reference, and this call also fills the sizes checked below, so it
    // has to come before them.
    QCOMPARE(parallel, PDFLayout::extract(ScriptedDocument(pages), {}, &sizes));
    // Only an upper limit of four is required, as the number of documents actually opened may be
    // lower than the number of threads allowed.
    QVERIFY(opened >= 1 && opened <= 4);
    // Each page's size lands at its own index, unreadable pages included.
    QCOMPARE(sizes.size(), size_t(97));
    for (size_t i = 0; i < sizes.size(); ++i)
        QCOMPARE(sizes[i], QSizeF(300 + double(i), 500));
    QCOMPARE(parallelSizes, sizes);
}

void PDFLayoutTest::extractionWorkers_data()
{
    QTest::addColumn<qint64>("pages");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("workers");
    QTest::newRow("one page") << qint64(1) << 8 << 1;
    QTest::newRow("a few pages") << qint64(12) << 8 << 1;
    // This row and the next pin the border for a second worker: 31 pages stay with one, 32 get
    // two.
    QTest::newRow("too few for a second document") << qint64(31) << 8 << 1;
    QTest::newRow("enough for a second") << qint64(32) << 8 << 2;
    QTest::newRow("a short book stays on two") << qint64(199) << 16 << 2;
    QTest::newRow("a manual on two cores") << qint64(403) << 2 << 2;
    // With 403 pages the answer is four on eight threads and on sixteen, so here the page count
    // sets the limit. On two threads the thread count does, and 2415 pages are enough to use all
    // sixteen.
    QTest::newRow("a manual on eight cores") << qint64(403) << 8 << 4;
    QTest::newRow("a manual on sixteen cores") << qint64(403) << 16 << 4;
    QTest::newRow("a book on eight cores") << qint64(2415) << 8 << 8;
    QTest::newRow("a book on sixteen cores") << qint64(2415) << 16 << 16;
    QTest::newRow("far more pages than threads") << qint64(5000) << 4 << 4;
    QTest::newRow("a single thread") << qint64(5000) << 1 << 1;
}

// Each worker holds a document and a page's working set of its own: a document gets as many as its
// pages are worth, never more than there are threads, and the extraction opens no more than that.
void PDFLayoutTest::extractionWorkers()
{
    QFETCH(qint64, pages);
    QFETCH(int, threads);
    QFETCH(int, workers);
    QCOMPARE(PDFLayout::extractionWorkers(pages, threads), workers);

    // One scripted document is built up front and each worker gets a copy of it, so no two workers
    // read through the same object.
    const auto document = std::make_shared<ScriptedDocument>(
        std::vector<std::optional<PDFPageText>>(static_cast<size_t>(pages), pageWithText(QStringLiteral("page"))));
    std::atomic<int> opened { 0 };
    const PDFLayout parallel = PDFLayout::extractInParallel(
        [&] {
            ++opened;
            return std::make_unique<ScriptedDocument>(*document);
        },
        pages, threads);
    QVERIFY(opened >= 1);
    // The limit is the expected worker count of the row, not its thread count: for 403 pages on
    // sixteen threads a fifth document would already fail. The message gives the number opened.
    QVERIFY2(opened <= workers, qPrintable(QStringLiteral("%1 documents opened").arg(opened.load())));
    QCOMPARE(parallel.pages.size(), size_t(pages));
    QCOMPARE(parallel, PDFLayout::extract(*document));
}

// Painting waits on Qt's global pool (the raster engine spreads large fills over it): an import
// whose every worker is busy must leave that pool's threads free.
void PDFLayoutTest::extractionLeavesTheGlobalPoolFree()
{
    // Starts without permits, so every page read blocks until the test releases one.
    QSemaphore gate;
    std::atomic<int> waiting { 0 };
    // More workers than any pool has threads, as the import started from a pool thread would want.
    const int workers = QThread::idealThreadCount() + 1;
    // Pages enough for every worker.
    const qint64 pages = 128 * workers;
    QCOMPARE(PDFLayout::extractionWorkers(pages, workers), workers);
    // The extraction blocks its caller until the gate opens, so it runs on a thread of its own and
    // leaves the test thread free to observe it and open the gate.
    std::thread import([&] {
        PDFLayout::extractInParallel(
            [&] { return std::make_unique<GatedDocument>(pages, gate, waiting); }, pages, workers);
    });
    // Every thread the extraction can have is taken.
    const bool allBusy = QTest::qWaitFor([&] { return waiting.load() >= QThread::idealThreadCount(); }, 10000);
    std::atomic<bool> ran { false };
    // By default the global pool has as many threads as idealThreadCount(). If the held readers
    // occupied them, this task would stay queued until the gate opened and the wait below would
    // run out.
    QThreadPool::globalInstance()->start([&ran] { ran = true; });
    const bool ranWhileImporting = QTest::qWaitFor([&] { return ran.load(); }, 3000);
    // Nothing is verified before the gate is open and the import joined. A failing check returns
    // from the function at once, and destroying a thread that is still joinable ends the whole
    // process. The two results are therefore kept in variables and checked at the end.
    gate.release();
    import.join();
    // The task writes to a local variable by reference, so it must have finished before this
    // function returns.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QVERIFY(allBusy);
    QVERIFY(ranWhileImporting);
}

void PDFLayoutTest::extractionPoolWorkGetsEveryThread_data()
{
    QTest::addColumn<bool>("fromPoolThread");
    QTest::newRow("started on one of the pool's threads, as an import is") << true;
    QTest::newRow("started on another thread") << false;
}

// An import waits on one of the pool's threads for the pages it spread over the pool: that thread
// must not keep a core from them.
void PDFLayoutTest::extractionPoolWorkGetsEveryThread()
{
    QFETCH(bool, fromPoolThread);
    QThreadPool* const pool = PDFLayout::extractionPool();
    // A thread an earlier extraction is still handing back would not be started for a piece.
    QVERIFY(pool->waitForDone(10000));
    // Read while the pool is idle. It serves both as the number of pieces to run and as the value
    // the pool must show again at the end.
    const int threads = pool->maxThreadCount();
    std::mutex mutex;
    std::condition_variable arrivedAll;
    int arrived = 0;
    std::atomic<int> metAll { 0 };
    // Each piece waits for every other: they meet only if all run at once.
    const auto run = [&] {
        PDFLayout::eachOnExtractionPool(threads, [&](qint64) {
            std::unique_lock lock(mutex);
            ++arrived;
            arrivedAll.notify_all();
            // The wait gives up the mutex, which lets the other pieces arrive. The timeout turns a
            // missing thread into a failed comparison instead of a hang, since a piece that waits
            // in vain does not raise metAll.
            if (arrivedAll.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == threads; }))
                ++metAll;
        });
    };
    // The launcher itself occupies a pool thread here. With 8 threads and 8 pieces only 7 other
    // threads remain, so a launcher that merely waited would keep the eighth piece from arriving
    // unless the pool got one thread more for that time.
    if (fromPoolThread)
        QtConcurrent::run(pool, run).waitForFinished();
    else
        run();
    QCOMPARE(metAll.load(), threads);
    // The lent thread is taken back: the pool is as it was.
    QVERIFY(pool->waitForDone(10000));
    // A thread lent and not taken back would show here as a limit one higher than at the start,
    // and would grow with each further extraction.
    QCOMPARE(pool->maxThreadCount(), threads);
    QCOMPARE(pool->activeThreadCount(), 0);
}

void PDFLayoutTest::encodesTheFileForm()
{
    PDFLayout layout;
    QCOMPARE(layout.toJson(), QByteArray(R"({"pages":[],"runningLines":[],"lineEndHyphens":{}})"));

    layout.pages.push_back({ QStringLiteral("Page 1\n\"a/b\"\u00E9\u0007"),
        { { { 0, 6 }, QRectF(72, 700.5, 40.25, 12) }, { { 7, 12 }, QRectF(72, 680, 30, 12) } } });
    layout.runningLines[{ 0, 0 }] = PDFPageEdge::footer;
    layout.lineEndHyphens[QStringLiteral("contin-ued")] = true;
    layout.lineEndHyphens[QStringLiteral("well-known")] = false;
    // Bytes are compared rather than parsed values, so key order, spacing and number form are
    // fixed too. Running lines are a flat array in which each key object is followed by its edge.
    // The literal is split because \xC3\xA9 would not be read as an escape inside a raw string.
    QCOMPARE(layout.toJson(),
        QByteArray(R"({"pages":[{"text":"Page 1\n\"a\/b\")"
                   "\xC3\xA9"
                   R"(\u0007","lines":[{"range":[0,6],"bounds":[[72,700.5],[40.25,12]]},)"
                   R"({"range":[7,12],"bounds":[[72,680],[30,12]]}]}],"runningLines":[{"page":0,"line":0},"footer"],)"
                   R"("lineEndHyphens":{"contin-ued":true,"well-known":false}})"));
    QCOMPARE(PDFLayout::fromJson(layout.toJson()), layout);

    // A book's pages are written in runs on several threads: the same form, every page in its place.
    const QByteArray head = R"({"pages":[)";
    const QByteArray tail = R"(],"runningLines":[],"lineEndHyphens":{}})";
    PDFLayout book;
    QByteArrayList pageForms;
    for (int p = 0; p < 1000; ++p) {
        PDFLayout single;
        // Every ninth page, starting with page 4, is blank, so pages without text or lines also
        // fall among the runs.
        if (p % 9 != 4)
            single.pages.push_back(
                { QStringLiteral("page %1").arg(p), { { { 0, 4 }, QRectF(72, 700 - p % 50, 30, 12) } } });
        else
            single.pages.emplace_back();
        const QByteArray form = single.toJson();
        // The expected form comes from encoding each page alone and cutting off the surrounding
        // head and tail. Joined with single commas, these pieces show a comma lost or doubled
        // where two runs meet.
        pageForms.append(form.mid(head.size(), form.size() - head.size() - tail.size()));
        book.pages.push_back(single.pages.front());
    }
    QCOMPARE(book.toJson(), head + pageForms.join(',') + tail);
}

void PDFLayoutTest::decodesAndRoundTrips()
{
    // The keys come in another order than the encoder writes, with an unknown key, line breaks
    // between tokens and numbers such as 1.0 and 3e0. The running line stands before the pages it
    // refers to, so it can be checked against them only once they are read.
    const QByteArray file = R"({"lineEndHyphens":{"a-b":false},"extra":1,"runningLines":[{"page":0,"line":2},"header"],
        "pages":[{"text":"one\ntwo\nthree","lines":[{"range":[0,3],"bounds":[[1,2.5],[3,4]]},
        {"range":[4,7],"bounds":[[1.0,2],[3,4]]},{"range":[8,13],"bounds":[[1,2],[3e0,4]]}]}]})";
    const PDFLayout layout = PDFLayout::fromJson(file);
    QCOMPARE(layout.pages.size(), size_t(1));
    QCOMPARE(layout.pages[0].lines[0].bounds, QRectF(1, 2.5, 3, 4));
    QCOMPARE(layout.pages[0].lines[2].range, (Range { 8, 13 }));
    QCOMPARE(layout.runningLines.size(), size_t(1));
    QCOMPARE(layout.runningLines.at({ 0, 2 }), PDFPageEdge::header);
    QCOMPARE(layout.lineEndHyphens.at(QStringLiteral("a-b")), false);
    QCOMPARE(PDFLayout::fromJson(layout.toJson()), layout);

    // A page text opening with U+FEFF keeps it, so the line ranges still fit the text.
    PDFLayout marked;
    // The mark counts as one character, so the range ends at 6. Were it stripped on reading, five
    // characters would remain and the range would run past the text, which the decoder refuses.
    marked.pages.push_back({ QStringLiteral("\uFEFFHello"), { { { 0, 6 }, QRectF(72, 700, 40, 12) } } });
    QCOMPARE(PDFLayout::fromJson(marked.toJson()), marked);
}

void PDFLayoutTest::decoderRefuses_data()
{
    QTest::addColumn<QByteArray>("file");
    // Wraps one line, and optionally a running line entry, in an otherwise complete file with a
    // text of six characters. A row then differs from an acceptable file only in the part it
    // passes in.
    const auto withLine = [](const char* line, const char* running = "") {
        return QByteArray(R"({"pages":[{"text":"abcdef","lines":[)") + line + R"(]}],"runningLines":[)" + running
            + R"(],"lineEndHyphens":{}})";
    };
    QTest::newRow("no lineEndHyphens") << QByteArray(R"({"pages":[],"runningLines":[{"page":0,"line":2},"header"]})");
    QTest::newRow("no pages") << QByteArray(R"({"runningLines":[],"lineEndHyphens":{}})");
    QTest::newRow("odd runningLines") << QByteArray(R"({"pages":[],"runningLines":["header"],"lineEndHyphens":{}})");
    QTest::newRow("edge left") << withLine(
        R"({"range":[0,3],"bounds":[[1,2],[3,4]]})", R"({"page":0,"line":0},"left")");
    QTest::newRow("running line past the lines")
        << withLine(R"({"range":[0,3],"bounds":[[1,2],[3,4]]})", R"({"page":0,"line":1},"header")");
    QTest::newRow("running line on no page")
        << withLine(R"({"range":[0,3],"bounds":[[1,2],[3,4]]})", R"({"page":1,"line":0},"footer")");
    QTest::newRow("negative running line")
        << withLine(R"({"range":[0,3],"bounds":[[1,2],[3,4]]})", R"({"page":0,"line":-1},"footer")");
    QTest::newRow("lower above upper") << withLine(R"({"range":[3,2],"bounds":[[1,2],[3,4]]})");
    // The end may be at most 6 for this text, so 7 is the smallest end that has to be refused.
    QTest::newRow("range past the text") << withLine(R"({"range":[2,7],"bounds":[[1,2],[3,4]]})");
    QTest::newRow("negative range") << withLine(R"({"range":[-1,2],"bounds":[[1,2],[3,4]]})");
    QTest::newRow("fractional range") << withLine(R"({"range":[0.5,2],"bounds":[[1,2],[3,4]]})");
    QTest::newRow("three range values") << withLine(R"({"range":[0,1,2],"bounds":[[1,2],[3,4]]})");
    QTest::newRow("zero width") << withLine(R"({"range":[0,3],"bounds":[[1,2],[0,4]]})");
    QTest::newRow("zero height") << withLine(R"({"range":[0,3],"bounds":[[1,2],[3,0]]})");
    QTest::newRow("negative height") << withLine(R"({"range":[0,3],"bounds":[[1,2],[3,-4]]})");
    // 1e999 is valid JSON grammar but too large for a double, so the syntax alone does not rule it
    // out.
    QTest::newRow("infinite number") << withLine(R"({"range":[0,3],"bounds":[[1e999,2],[3,4]]})");
    QTest::newRow("bounds as text") << withLine(R"({"range":[0,3],"bounds":[["1",2],[3,4]]})");
    QTest::newRow("flat bounds") << withLine(R"({"range":[0,3],"bounds":[1,2,3,4]})");
    QTest::newRow("hyphen decision as text")
        << QByteArray(R"({"pages":[],"runningLines":[],"lineEndHyphens":{"a-b":"yes"}})");
    QTest::newRow("not JSON") << QByteArray("{\"pages\":[");
    QTest::newRow("an array") << QByteArray("[]");
}

void PDFLayoutTest::decoderRefuses()
{
    QFETCH(QByteArray, file);
    // The exception type matters: an error of another type fails the row just as a successful
    // decode does.
    QVERIFY_THROWS_EXCEPTION(DecodingError, PDFLayout::fromJson(file));
}

void PDFLayoutTest::pageTextFromWords()
{
    // Engine space is y-down on a page 800 points high.
    using Word = PDFPageTextBuilder::Word;
    // The first flag puts a space after the word, the second ends the line. "wor" has neither and
    // joins "ld" without a gap, while "ld" has both and is followed by a line break only.
    const std::vector<Word> words {
        { QStringLiteral("Hello"), QRectF(72, 100, 30, 12), true, false, { QRectF(72, 100, 6, 12) } },
        { QStringLiteral("wor"), QRectF(106, 98, 20, 14), false, false, {} },
        { QStringLiteral("ld"), QRectF(126, 100, 10, 12), true, true, {} },
        { QString(), QRectF(), true, false, {} },
        { QString::fromUtf8("\U0001D400b"), QRectF(72, 120, 20, 12), true, true,
            { QRectF(72, 120, 10, 12), QRectF(82, 120, 10, 12) } },
    };
    const PDFPageText page = PDFPageTextBuilder::build(words, 800);
    QCOMPARE(page.text, QString::fromUtf8("Hello world\n\U0001D400b\n"));
    QCOMPARE(page.lines.size(), size_t(2));
    QCOMPARE(page.lines[0].ranges, (std::vector<PDFPageText::TextRange> { { 0, 11 } }));
    // The union of the three boxes runs from 72 to 136 across and from 98 to 112 down. Turned to
    // y-up on a page 800 high, its lower edge lies at 800 - 112 = 688, with a height of 14.
    QCOMPARE(page.lines[0].bounds, QRectF(72, 688, 64, 14));
    // Ranges count UTF-16 units: the line break at 11 belongs to neither line, and the
    // mathematical letter takes two units, so it makes 3 together with the b.
    QCOMPARE(page.lines[1].ranges, (std::vector<PDFPageText::TextRange> { { 12, 3 } }));
    QCOMPARE(page.lines[1].bounds, QRectF(72, 668, 20, 12));
    // The empty word leaves no entry, so the fifth input word is found at index 3.
    QCOMPARE(page.words.size(), size_t(4));
    QCOMPARE(page.words[2].range, (PDFPageText::TextRange { 9, 2 }));
    // A character box count that does not match the word is dropped rather than misaligned.
    QVERIFY(page.words[0].unitBounds.empty());
    // There is one box per UTF-16 unit, so the box of the first character is repeated for both
    // halves of its surrogate pair.
    QCOMPARE(page.words[3].unitBounds,
        (std::vector<QRectF> { QRectF(72, 668, 10, 12), QRectF(72, 668, 10, 12), QRectF(82, 668, 10, 12) }));
}

void PDFLayoutTest::nonFiniteWordsAreSkipped()
{
    // Poppler reports infinite boxes for text set in an absurd font size; such a word would make the
    // layout file unreadable.
    using Word = PDFPageTextBuilder::Word;
    const std::vector<Word> words {
        { QStringLiteral("Before"), QRectF(72, 100, 30, 12), true, false, {} },
        { QStringLiteral("huge"), QRectF(-INFINITY, -INFINITY, INFINITY, INFINITY), true, false, {} },
        { QStringLiteral("after"), QRectF(106, 100, 20, 12), false, true,
            { QRectF(106, 100, 4, 12), QRectF(110, 100, NAN, 12), QRectF(114, 100, 4, 12), QRectF(118, 100, 4, 12),
                QRectF(122, 100, 4, 12) } },
        { QStringLiteral("alone"), QRectF(72, NAN, 30, 12), false, true, {} },
    };
    const PDFPageText page = PDFPageTextBuilder::build(words, 800);
    QCOMPARE(page.text, QStringLiteral("Before after\n"));
    QCOMPARE(page.lines.size(), size_t(1));
    QCOMPARE(page.lines[0].bounds, QRectF(72, 688, 54, 12));
    QCOMPARE(page.words.size(), size_t(2));
    QVERIFY(page.words[1].unitBounds.empty());

    // Carries the result through extraction and the file form, because the decoder refuses numbers
    // that are not finite.
    PDFLayout layout;
    layout.pages.push_back(PDFLayout::extractPage(page));
    QCOMPARE(PDFLayout::fromJson(layout.toJson()), layout);
}

void PDFLayoutTest::edgeMapsAndSets()
{
    const std::map<PDFPageEdge, QString> texts { { PDFPageEdge::header, QStringLiteral("A Title") },
        { PDFPageEdge::footer, QStringLiteral("Page 3") } };
    // Pairs are written as alternating edge and text in the map's order, header before footer.
    // Reading accepts them in either order.
    const QJsonArray flat { "header", "A Title", "footer", "Page 3" };
    QCOMPARE(encodeEdgeTexts(texts), flat);
    QCOMPARE(decodeEdgeTexts(QJsonArray { "footer", "Page 3", "header", "A Title" }), texts);
    QCOMPARE(encodeEdgeSet({ PDFPageEdge::footer }), QJsonArray { "footer" });
    QCOMPARE(decodeEdgeSet(QJsonArray { "footer", "header" }),
        (std::set<PDFPageEdge> { PDFPageEdge::header, PDFPageEdge::footer }));
    QVERIFY(decodeEdgeSet(QJsonArray {}).empty());
    // Both are hashable for Qt's containers.
    QCOMPARE((QSet<PDFPageEdge> { PDFPageEdge::header, PDFPageEdge::footer, PDFPageEdge::header }).size(), 2);
    // The same numbers swapped name a different line, so { 0, 1 } and { 1, 0 } both stay and only
    // the repeated entry collapses.
    QCOMPARE((QSet<PDFLayout::LineID> { { 0, 1 }, { 1, 0 }, { 0, 1 } }).size(), 2);

    // In turn: an edge without its text, an unknown edge, a text that is not a string, and a value
    // that is not an array.
    for (const QJsonValue& bad : { QJsonValue(QJsonArray { "header" }), QJsonValue(QJsonArray { "left", "x" }),
             QJsonValue(QJsonArray { "header", 3 }), QJsonValue(QStringLiteral("header")) })
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeEdgeTexts(bad));
    // Edge names are case-sensitive, so "Header" is refused, as are a number in place of a name
    // and a null value.
    for (const QJsonValue& bad : { QJsonValue(QJsonArray { "Header" }), QJsonValue(QJsonArray { 1 }), QJsonValue() })
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeEdgeSet(bad));
}

// Generates a main function that creates no application object. The moc output is included after
// it because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_APPLESS_MAIN(PDFLayoutTest)
#include "tst_pdflayout.moc"
