#include "ui/readers/PDFReaderController.h"

#include "FakeClock.h"
#include "PDFReaderFixture.h"
#include "RawPDFWriter.h"
#include "ui/readers/PDFRenderWorker.h"
#include "ui/readers/ReaderPDFView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include <cmath>

using namespace lectoria;
using namespace lectoria::test;
using namespace std::chrono_literals;

namespace {

constexpr int kWait = 30000; // pages are drawn on another thread; a loaded machine may take a while

qint64 pictureKey(ReaderPDFView* view, qint64 page)
{
    for (const auto& entry : view->renderCache())
        if (entry.page == page)
            return entry.image.cacheKey();
    return 0;
}

// The share of the viewport pixels in `area` that show `color` laid over white paper.
double tintedShare(ReaderPDFView* view, const QRect& area, const QColor& color)
{
    const QImage shown = view->viewport()->grab().toImage();
    const QRect inside = area.intersected(shown.rect());
    if (inside.isEmpty())
        return 0;
    int tinted = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel(shown.pixel(x, y));
            if (std::abs(pixel.red() - color.red()) <= 3 && std::abs(pixel.green() - color.green()) <= 3
                && std::abs(pixel.blue() - color.blue()) <= 3)
                ++tinted;
        }
    return double(tinted) / double(inside.width() * inside.height());
}

std::vector<FixturePage> pages()
{
    std::vector<FixturePage> result {
        { { { QStringLiteral("Morning light"), 60, 100 }, { QStringLiteral("came slowly over the hills"), 60, 130 },
            { QStringLiteral("and the story was contin-"), 60, 560 } } },
        { { { QStringLiteral("ued after a pause."), 60, 100 } }, QStringLiteral("Linked words here"), 180 },
    };
    for (int page = 2; page < 6; ++page)
        result.push_back({ proseLines(24, 60, page) });
    return result;
}

struct Fixture {
    FakeClock clock;
    PDFReaderController controller { clock };
    PDFReaderView input;
    FixtureReading reading;
    QList<bool> visibility;
    QList<qint64> starts;

    explicit Fixture(const QString& path, qint64 initialOffset = 0)
    {
        reading = importFixture(path, { { QStringLiteral("contin-ued"), true } });
        input.source = reading.source;
        input.initialOffset = initialOffset;
        input.isPlaying = true;
        input.followsPlayback = true;
        input.highlightColor = QColor(245, 197, 66);
        input.backgroundColor = QColor(200, 200, 200);
        input.onSpokenWordVisibilityChange = [this](bool visible) { visibility.append(visible); };
        input.onStartFromHere = [this](qint64 offset) { starts.append(offset); };
        view()->resize(400, 300);
        view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(view()));
        controller.update(input);
    }

    ReaderPDFView* view() { return controller.view(); }
    QString selected() { return view()->selectedText().value_or(QStringLiteral("(pages not read yet)")); }
    const QString& text() const { return reading.reading.text; }
    OffsetRange word(const QString& word, int occurrence = 0)
    {
        qint64 at = -1;
        for (int i = 0; i <= occurrence; ++i)
            at = text().indexOf(word, at + 1);
        return { at, at + word.size() };
    }
    void speak(OffsetRange range)
    {
        input.spokenRange = range;
        controller.update(input);
    }
    // Where the range's middle sits in the visible height, 0 at the top and 1 at the bottom.
    std::optional<double> fractionOf(OffsetRange range)
    {
        const auto rect = controller.documentRect(range);
        if (!rect)
            return std::nullopt;
        return (rect->center().y() - view()->scrollY()) / view()->clipHeight();
    }
    void finishScroll()
    {
        clock.advance(1s);
        controller.scroller().step();
    }
    // Waits until the pages are known and the word's page has been read.
    bool waitForWord(OffsetRange range)
    {
        return QTest::qWaitFor(
            [&] { return view()->isLaidOut() && controller.documentRect(range).has_value(); }, kWait);
    }
};

} // namespace

class TestPDFReaderController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("reading.pdf"));
        writeFixturePDF(m_path, pages());
        m_copy = m_dir.filePath(QStringLiteral("copy.pdf"));
        QVERIFY(QFile::copy(m_path, m_copy));
    }

    void opensAtTheOffsetWithoutAnimation()
    {
        const QString probe = importFixture(m_path).reading.text;
        const qint64 offset = probe.indexOf(QStringLiteral("towpath"), probe.indexOf(QStringLiteral("barges")) + 2000);
        QVERIFY(offset > 0);
        Fixture f(m_path, offset);
        QCOMPARE(f.controller.pendingScrollOffset(), std::optional<qint64>(offset));
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller.pendingScrollOffset(), kWait);
        QVERIFY(!f.controller.scroller().isAnimating());
        QVERIFY(f.view()->scrollY() > f.view()->pageStack().pageRect(2).top());
        const auto fraction = f.fractionOf({ offset, offset + 1 });
        QVERIFY(fraction);
        QVERIFY2(std::abs(*fraction - 0.38) < 0.02, qPrintable(QString::number(*fraction)));
    }

    void opensAtTheTopForOffsetsOutside_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("past the end") << qint64(1 << 30);
    }

    void opensAtTheTopForOffsetsOutside()
    {
        QFETCH(qint64, offset);
        Fixture f(m_path, offset);
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->isLaidOut(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller.pendingScrollOffset(), kWait);
        QCOMPARE(f.view()->scrollY(), 0.0);
    }

    void spokenWordIsDrawnOnItsPages()
    {
        Fixture f(m_path);
        const OffsetRange across = f.word(QStringLiteral("continued"));
        f.speak(across);
        QTRY_COMPARE_WITH_TIMEOUT(f.view()->spokenRects().size(), size_t(2), kWait);
        QCOMPARE(f.view()->spokenRects()[0].page, qint64(0));
        QCOMPARE(f.view()->spokenRects()[1].page, qint64(1));
        // Its document rect is the union of both pieces, so following centres the pair.
        const QRectF united = f.view()
                                  ->documentRect(f.view()->spokenRects()[0])
                                  .united(f.view()->documentRect(f.view()->spokenRects()[1]));
        QCOMPARE(f.controller.documentRect(across), std::optional<QRectF>(united));
        f.speak(OffsetRange { across.start, across.start });
        QVERIFY(f.view()->spokenRects().empty());
    }

    // The update's order: the file, the source, the colour, then highlight and following.
    void newFileReloadsAndEndsThePause()
    {
        Fixture f(m_path);
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->isLaidOut(), kWait);
        f.controller.suspendFollowing();
        const quint64 document = f.view()->documentGeneration();
        auto moved = std::make_shared<ReadingContent::PDFSource>(*f.reading.source);
        moved->id = QUuid::createUuid();
        moved->fileURL = QUrl::fromLocalFile(m_copy);
        f.input.source = moved;
        f.input.initialOffset = f.word(QStringLiteral("towpath"), 3).start;
        f.controller.update(f.input);
        QVERIFY(!f.controller.followPolicy().isSuspended());
        QCOMPARE(f.view()->documentGeneration(), document + 1);
        QCOMPARE(f.view()->documentPath(), m_copy);
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller.pendingScrollOffset(), kWait);
        QVERIFY(f.view()->scrollY() > 0);
    }

    void newSourceForTheSameFileKeepsItsPages()
    {
        Fixture f(m_path);
        const OffsetRange light = f.word(QStringLiteral("light"));
        f.speak(light);
        QTRY_COMPARE_WITH_TIMEOUT(f.view()->spokenRects().size(), size_t(1), kWait);
        const auto before = f.view()->spokenRects();
        const quint64 document = f.view()->documentGeneration();
        // The same file read again with the hyphen kept: the same offsets now point elsewhere.
        FixtureReading rebuilt = importFixture(m_path, { { QStringLiteral("contin-ued"), false } });
        auto source = std::make_shared<ReadingContent::PDFSource>(*rebuilt.source);
        std::vector<PDFTextMap::Segment>& segments = source->map.editSegments();
        segments.erase(segments.begin()); // "Morning light" is read no more
        f.input.source = source;
        f.controller.update(f.input);
        QCOMPARE(f.view()->documentGeneration(), document);
        QVERIFY(f.view()->spokenRects() != before);
    }

    // The spoken word is laid over the held picture of its page: a new word or a new colour changes
    // what is drawn there, and no page is drawn again for it.
    void colourChangeAloneHighlightsAgain()
    {
        Fixture f(m_path);
        const OffsetRange light = f.word(QStringLiteral("light"));
        QVERIFY(f.waitForWord(light));
        // Settled: the scroll bar is in, and the shown page and the one read ahead are drawn.
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->verticalScrollBar()->isVisible(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->renderCache().isCurrent(0) && f.view()->renderCache().isCurrent(1), kWait);
        const QRect box = f.view()->documentToViewport(*f.controller.documentRect(light)).toAlignedRect();
        const qint64 drawn = f.view()->worker().renderCount();
        const qint64 picture = pictureKey(f.view(), 0);
        QCOMPARE(tintedShare(f.view(), box, f.input.highlightColor), 0.0);

        f.speak(light);
        QCOMPARE(f.view()->spokenRects().size(), size_t(1));
        QVERIFY(tintedShare(f.view(), box, f.input.highlightColor) > 0.4);

        // The same values again change nothing; the colour alone repaints the word in the new colour.
        f.controller.update(f.input);
        f.input.highlightColor = QColor(120, 200, 255);
        f.controller.update(f.input);
        QCOMPARE(f.controller.highlightColor(), QColor(120, 200, 255));
        QCOMPARE(f.view()->spokenColor(), QColor(120, 200, 255));
        QVERIFY(!f.view()->lastSpokenRepaint().isEmpty());
        QVERIFY(tintedShare(f.view(), box, QColor(120, 200, 255)) > 0.4);
        QCOMPARE(tintedShare(f.view(), box, QColor(245, 197, 66)), 0.0);

        QCoreApplication::processEvents();
        QCOMPARE(f.view()->worker().renderCount(), drawn);
        QCOMPARE(pictureKey(f.view(), 0), picture);
    }

    // Until its picture arrives a page is a white sheet on the background.
    void pageIsAWhiteSheetUntilDrawn()
    {
        Fixture f(m_path);
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->renderCache().isCurrent(0), kWait);
        const QRectF sheet = f.view()->pageStack().pageRect(4);
        // No event is handled between the scroll and the grab, so page 4 cannot have been drawn yet.
        f.view()->setScrollY(sheet.top() - 40);
        QCOMPARE(pictureKey(f.view(), 4), qint64(0));
        const QImage shown = f.view()->viewport()->grab().toImage();
        const QRect inside = f.view()->documentToViewport(sheet).toAlignedRect().intersected(shown.rect());
        QCOMPARE(QColor(shown.pixel(inside.center())), QColor(Qt::white));
        QCOMPARE(QColor(shown.pixel(inside.left() + 4, inside.top() + 4)), QColor(Qt::white));
        QCOMPARE(QColor(shown.pixel(inside.center().x(), inside.top() - 8)), f.input.backgroundColor);
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->renderCache().isCurrent(4), kWait);
    }

    void startPopoverFollowsItsWordAndCloses()
    {
        Fixture f(m_path);
        const OffsetRange word = f.word(QStringLiteral("came"));
        QVERIFY(f.waitForWord(word));
        f.view()->setScrollY(40);
        const QPoint point = f.view()->documentToViewport(*f.controller.documentRect(word)).center().toPoint();
        QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {}, point);
        StartFromHerePopover* popover = f.controller.startPopover();
        QVERIFY(popover && popover->isShown());
        const QRect shown = popover->popover()->geometry();
        QVERIFY(shown.top() >= point.y()); // under the word

        f.view()->setScrollY(50);
        QVERIFY(popover->isShown());
        QCOMPARE(popover->popover()->geometry(), shown.translated(0, -10));

        // Once the word is partly hidden above the top edge, the popover goes.
        f.view()->setScrollY(f.controller.documentRect(word)->top() + 3);
        QVERIFY(!popover->isShown());
    }

    void unchangedUpdateDoesNotFollow()
    {
        Fixture f(m_path);
        const OffsetRange word = f.word(QStringLiteral("towpath"), 2);
        QVERIFY(f.waitForWord(word));
        f.speak(word);
        f.finishScroll();
        QVERIFY(f.fractionOf(word));
        // The view moved away by a program, not by the user (no pause): only a change follows.
        f.view()->setScrollY(0);
        f.controller.update(f.input);
        QCOMPARE(f.view()->scrollY(), 0.0);
        QVERIFY(!f.controller.scroller().isAnimating());
    }

    void followsOutsideTheComfortBand_data()
    {
        QTest::addColumn<double>("placedAt"); // fraction of the visible height
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("17 %") << 0.17 << true;
        QTest::newRow("30 %") << 0.30 << false;
        QTest::newRow("60 %") << 0.60 << false;
        QTest::newRow("75 %") << 0.75 << true;
    }

    void followsOutsideTheComfortBand()
    {
        QFETCH(double, placedAt);
        QFETCH(bool, scrolls);
        Fixture f(m_path);
        const OffsetRange word = f.word(QStringLiteral("towpath"), 2);
        QVERIFY(f.waitForWord(word));
        const QRectF rect = *f.controller.documentRect(word);
        // Placed so that its top (or, low in the view, its bottom) sits at the fraction.
        const double edge = placedAt < 0.5 ? rect.top() : rect.bottom();
        f.view()->setScrollY(edge - placedAt * f.view()->clipHeight());
        f.speak(word);
        QCOMPARE(f.controller.scroller().isAnimating(), scrolls);
        f.finishScroll();
        if (scrolls)
            QVERIFY(std::abs(*f.fractionOf(word) - 0.38) < 0.01);
    }

    void userScrollingPausesFollowing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("wheel") << 0;
        QTest::newRow("arrow key") << 1;
        QTest::newRow("shift space") << 2;
        QTest::newRow("scroll bar") << 3;
        QTest::newRow("wheel over the scroll bar") << 4;
        QTest::newRow("click on the scroll bar's track") << 5;
    }

    void userScrollingPausesFollowing()
    {
        QFETCH(int, how);
        Fixture f(m_path);
        const OffsetRange word = f.word(QStringLiteral("towpath"), 2);
        QVERIFY(f.waitForWord(word));
        f.view()->setScrollY(f.view()->maximumScrollY() / 2);
        switch (how) {
        case 0: {
            QWheelEvent wheel(QPointF(100, 100), f.view()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(f.view()->viewport(), &wheel);
            break;
        }
        case 1:
            QTest::keyClick(f.view(), Qt::Key_Down);
            break;
        case 2:
            QTest::keyClick(f.view(), Qt::Key_Space, Qt::ShiftModifier);
            break;
        case 3:
            Q_EMIT f.view()->verticalScrollBar()->sliderPressed();
            break;
        case 4: {
            QScrollBar* bar = f.view()->verticalScrollBar();
            QVERIFY(bar->isVisible());
            QWheelEvent wheel(QPointF(4, 40), bar->mapToGlobal(QPointF(4, 40)), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(bar, &wheel);
            break;
        }
        case 5: {
            QScrollBar* bar = f.view()->verticalScrollBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
            break;
        }
        }
        QVERIFY(f.controller.followPolicy().isSuspended());
        const double y = f.view()->scrollY();
        f.speak(word);
        QCOMPARE(f.view()->scrollY(), y);
        QVERIFY(!f.controller.scroller().isAnimating());
        // Eight seconds later following starts again.
        f.clock.advance(8s);
        const OffsetRange first = f.word(QStringLiteral("Morning"));
        QVERIFY(f.waitForWord(first));
        f.speak(first);
        f.finishScroll();
        QCOMPARE(f.view()->scrollY(), 0.0);
    }

    void keysThatDoNotMoveTheView_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("goesToTheWindow");
        QTest::addColumn<bool>("pauses");
        QTest::newRow("bare space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true << false;
        QTest::newRow("copy") << int(Qt::Key_C) << int(Qt::ControlModifier) << false << true;
        QTest::newRow("select all") << int(Qt::Key_A) << int(Qt::ControlModifier) << false << true;
        QTest::newRow("a letter") << int(Qt::Key_X) << int(Qt::NoModifier) << true << true;
    }

    // A bare Space (play and pause) goes on to the window and neither scrolls nor pauses following;
    // any other key the user presses in the pages pauses it, also one that moves nothing.
    void keysThatDoNotMoveTheView()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, goesToTheWindow);
        QFETCH(bool, pauses);
        Fixture f(m_path);
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->isLaidOut(), kWait);
        f.view()->setScrollY(200);
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers),
            key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(f.view(), &press);
        QCOMPARE(press.isAccepted(), !goesToTheWindow);
        QCOMPARE(f.view()->scrollY(), 200.0);
        QCOMPARE(f.controller.followPolicy().isSuspended(), pauses);
    }

    void jumpRequestEndsThePauseAndScrolls()
    {
        Fixture f(m_path);
        const OffsetRange word = f.word(QStringLiteral("towpath"), 3);
        QVERIFY(f.waitForWord(word));
        f.controller.suspendFollowing();
        f.speak(word);
        QVERIFY(!f.controller.scroller().isAnimating());
        QTRY_COMPARE(f.visibility, QList<bool> { false });
        f.input.jumpRequest = 1;
        f.controller.update(f.input);
        QVERIFY(!f.controller.followPolicy().isSuspended());
        QVERIFY(f.controller.scroller().isAnimating() || std::abs(*f.fractionOf(word) - 0.38) < 0.01);
        f.finishScroll();
        QVERIFY(std::abs(*f.fractionOf(word) - 0.38) < 0.01);
        QTRY_COMPARE(f.visibility, (QList<bool> { false, true }));
    }

    void staleResultsAreDropped()
    {
        Fixture f(m_path);
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->renderCache().size() > 0, kWait);
        const quint64 document = f.view()->documentGeneration();
        const quint64 generation = f.view()->renderCache().generation();
        QImage image(10, 10, QImage::Format_RGB32);
        // A picture for the file shown before, and one for the scale before a resize.
        f.view()->deliverRendered({ document - 1, generation, 5, image });
        f.view()->resize(300, 300);
        QVERIFY(f.view()->renderCache().generation() > generation);
        f.view()->deliverRendered({ document, generation, 5, image });
        for (const auto& entry : f.view()->renderCache())
            QVERIFY(entry.page != 5 || entry.image.width() != 10);
        // Details read for the file shown before are dropped too.
        auto details = std::make_shared<PDFPageDetails>();
        details->page = 4;
        f.view()->deliverDetails(document - 1, details);
        QVERIFY(!f.view()->details(4));
        // The visible pages are drawn again at the new scale.
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->renderCache().isCurrent(0), kWait);
    }

    // A request that names pages just drawn (their pictures still on the way) does not draw them
    // again; a new scale does.
    void pagesJustDrawnAreNotDrawnTwice()
    {
        PDFRenderWorker worker;
        QList<qint64> drawn;
        worker.onRendered = [&](const PDFRenderWorker::Rendered& rendered) { drawn.append(rendered.page); };
        worker.onOpened = [](const PDFRenderWorker::Opened&) {};
        worker.open(1, m_path);
        worker.requestRenders(1, 1, 10, { 0, 1, 2 });
        QTRY_COMPARE_WITH_TIMEOUT(drawn, (QList<qint64> { 0, 1, 2 }), kWait);
        worker.requestRenders(1, 1, 10, { 2, 3, 1 });
        QTRY_COMPARE_WITH_TIMEOUT(drawn, (QList<qint64> { 0, 1, 2, 3 }), kWait);
        worker.requestRenders(1, 2, 20, { 2 });
        QTRY_COMPARE_WITH_TIMEOUT(drawn, (QList<qint64> { 0, 1, 2, 3, 2 }), kWait);
        QCOMPARE(worker.renderCount(), 5);
        // The reader keeps one picture a page: drawn smaller, the larger one is gone and is drawn again.
        worker.requestRenders(1, 2, 10, { 2 });
        QTRY_COMPARE_WITH_TIMEOUT(drawn.size(), 6, kWait);
        worker.requestRenders(1, 2, 20, { 2 });
        QTRY_COMPARE_WITH_TIMEOUT(drawn, (QList<qint64> { 0, 1, 2, 3, 2, 2, 2 }), kWait);
    }

    // Pictures are bounded by their bytes, not by their count: in a wide window a page is drawn
    // at about 20 MB, and scrolling through the six pages holds no more than 96 MB of them, while
    // the pages in view are always drawn, also when scrolling back.
    void picturesAreHeldWithinTheirBytes()
    {
        Fixture f(m_path);
        f.view()->resize(1900, 700);
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->isLaidOut() && f.view()->pageStack().width() > 1800, kWait);
        auto heldBytes = [&] {
            qint64 bytes = 0;
            for (const auto& entry : f.view()->renderCache())
                bytes += entry.image.sizeInBytes();
            return bytes;
        };
        auto shown = [&] {
            const auto [first, last]
                = f.view()->pageStack().pagesBetween(f.view()->scrollY(), f.view()->scrollY() + f.view()->clipHeight());
            for (qint64 page = first; page < last; ++page)
                if (!f.view()->renderCache().isCurrent(page))
                    return false;
            return first < last;
        };
        qint64 most = 0;
        auto visit = [&](double y) {
            f.view()->setScrollY(y);
            f.view()->viewport()->repaint();
            QVERIFY(QTest::qWaitFor(shown, kWait));
            most = std::max(most, heldBytes());
        };
        for (double y = 0; y < f.view()->maximumScrollY(); y += f.view()->clipHeight())
            visit(y);
        visit(f.view()->maximumScrollY());
        QVERIFY(most > 60 * 1024 * 1024); // the pages in view and either side of them are held
        QVERIFY2(most <= 96 * 1024 * 1024, qPrintable(QString::number(most)));
        visit(0);
        QVERIFY(heldBytes() <= 96 * 1024 * 1024);
    }

    // Wide enough that one page's picture nearly fills the budget (as 1,900 points do at 2x): the
    // page in view is drawn at its full size, its neighbours only as far as what is left allows.
    void pageInViewStaysSharpInAVeryWideWindow()
    {
        Fixture f(m_path);
        f.view()->resize(3800, 700);
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->isLaidOut() && f.view()->pageStack().width() > 3700, kWait);
        for (const qint64 page : { 0, 2 }) {
            f.view()->setScrollY(f.view()->pageStack().pageRect(page).top() + 100);
            // Read the sheet's size as it is when drawn: the scroll bar's arrival narrows the layout.
            QTRY_VERIFY_WITH_TIMEOUT(
                f.view()->renderCache().isCurrent(page, f.view()->pageStack().pageRect(page).size().toSize()), kWait);
            qint64 bytes = 0;
            for (const auto& entry : f.view()->renderCache())
                bytes += entry.image.sizeInBytes();
            QVERIFY2(bytes <= PDFRenderCache::defaultBudget, qPrintable(QString::number(bytes)));
        }
    }

    // Wider still (2,600 points at 2x): one page alone is past the budget, yet both pages in view are
    // drawn, the one nearer the middle as large as the budget allows, and the drawing settles.
    void everyPageInViewIsDrawnWhenOneAloneFillsTheBudget()
    {
        Fixture f(m_path);
        f.view()->resize(5200, 700);
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->isLaidOut() && f.view()->pageStack().width() > 5100, kWait);
        const PDFPageStack& stack = f.view()->pageStack();
        QVERIFY(PDFRenderCache::bytesOf(stack.pageRect(0).size().toSize()) > PDFRenderCache::defaultBudget);
        f.view()->setScrollY(stack.pageRect(0).bottom() - 300);
        QCOMPARE(stack.pagesBetween(f.view()->scrollY(), f.view()->scrollY() + f.view()->clipHeight()),
            std::make_pair(qint64(0), qint64(2)));
        auto shown = [&] { return f.view()->renderCache().isCurrent(0) && f.view()->renderCache().isCurrent(1); };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), kWait);
        const qint64 drawn = f.view()->worker().renderCount();
        f.view()->viewport()->repaint();
        QTest::qWait(300);
        QCOMPARE(f.view()->worker().renderCount(), drawn);
        QVERIFY(shown());
        qint64 bytes = 0;
        int widest = 0;
        for (const auto& entry : f.view()->renderCache()) {
            bytes += entry.image.sizeInBytes();
            widest = std::max(widest, entry.image.width());
        }
        QVERIFY2(bytes <= PDFRenderCache::defaultBudget, qPrintable(QString::number(bytes)));
        QVERIFY2(widest > stack.pageRect(0).width() * 0.75, qPrintable(QString::number(widest)));
    }

    void startFromHereOnAClickedWord()
    {
        Fixture f(m_path);
        const OffsetRange light = f.word(QStringLiteral("light"));
        QVERIFY(f.waitForWord(light));
        const QPoint point = f.view()->documentToViewport(*f.controller.documentRect(light)).center().toPoint();
        QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {}, point);
        QVERIFY(f.controller.startPopover() && f.controller.startPopover()->isShown());
        auto* button = qobject_cast<QAbstractButton*>(f.controller.startPopover()->button());
        QVERIFY(button);
        button->click();
        QCOMPARE(f.starts, QList<qint64> { light.start });
    }

    void clicksThatOfferNothing_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("withSelection");
        QTest::newRow("on a link") << QStringLiteral("words") << false;
        QTest::newRow("while text is selected") << QStringLiteral("light") << true;
    }

    void clicksThatOfferNothing()
    {
        QFETCH(QString, word);
        QFETCH(bool, withSelection);
        Fixture f(m_path);
        // The link's words are read like any other.
        const OffsetRange target = f.word(word);
        QVERIFY(target.start >= 0);
        QVERIFY(f.waitForWord(target));
        if (withSelection)
            f.view()->setSelection({ 0, 0 }, { 0, 4 });
        const QPoint point = f.view()->documentToViewport(*f.controller.documentRect(target)).center().toPoint();
        QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {}, point);
        QVERIFY(!f.controller.startPopover() || !f.controller.startPopover()->isShown());
        QVERIFY(!f.view()->hasSelection());
    }

    void dragSelectsAndCopies()
    {
        Fixture f(m_path);
        const OffsetRange came = f.word(QStringLiteral("came"));
        const OffsetRange over = f.word(QStringLiteral("over"));
        QVERIFY(f.waitForWord(came) && f.waitForWord(over));
        const QRectF from = f.view()->documentToViewport(*f.controller.documentRect(came));
        const QRectF to = f.view()->documentToViewport(*f.controller.documentRect(over));
        QTest::mousePress(
            f.view()->viewport(), Qt::LeftButton, {}, QPoint(int(from.left()) + 1, int(from.center().y())));
        QTest::mouseMove(f.view()->viewport(), QPoint(int(to.right()) - 1, int(to.center().y())));
        QTest::mouseRelease(
            f.view()->viewport(), Qt::LeftButton, {}, QPoint(int(to.right()) - 1, int(to.center().y())));
        QCOMPARE(f.selected(), QStringLiteral("came slowly over"));
        QVERIFY(!f.controller.startPopover() || !f.controller.startPopover()->isShown());
        QTest::keyClick(f.view(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("came slowly over"));
    }

    // The pages select as the other readers do: a double-clicked word, Shift+click stretching it,
    // Select All over every page (copied once the pages not read yet are read), and a click that
    // ends a selection only ends it; the next click offers to start from its word.
    void selectsAsTheOtherReadersDo()
    {
        Fixture f(m_path);
        const OffsetRange came = f.word(QStringLiteral("came"));
        const OffsetRange over = f.word(QStringLiteral("over"));
        QVERIFY(f.waitForWord(came) && f.waitForWord(over));
        QWidget* pages = f.view()->viewport();
        const QPoint onCame = f.view()->documentToViewport(*f.controller.documentRect(came)).center().toPoint();
        const QPoint onOver = f.view()->documentToViewport(*f.controller.documentRect(over)).center().toPoint();

        QTest::mouseDClick(pages, Qt::LeftButton, {}, onCame);
        QTest::mouseRelease(pages, Qt::LeftButton, {}, onCame);
        QCOMPARE(f.selected(), QStringLiteral("came"));
        // Past the line's end: to the end of the line.
        QTest::mouseClick(pages, Qt::LeftButton, Qt::ShiftModifier, QPoint(pages->width() - 10, onOver.y()));
        QCOMPARE(f.selected(), QStringLiteral("came slowly over the hills"));
        QVERIFY(!f.controller.startPopover() || !f.controller.startPopover()->isShown());

        QApplication::clipboard()->clear();
        QTest::keyClick(f.view(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.view(), Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::clipboard()->text().isEmpty(), kWait);
        const QString all = QApplication::clipboard()->text();
        QVERIFY2(all.startsWith(QStringLiteral("Morning light\ncame slowly over the hills")), qPrintable(all.left(80)));
        QVERIFY(all.contains(QStringLiteral("Linked words here")));
        QCOMPARE(all.count(QStringLiteral("towpath")), 4 * 6); // six on each of the four prose pages
        QVERIFY(all.endsWith(QStringLiteral("The river was wide and slow where it passed the mill,")));

        QTest::mouseClick(pages, Qt::LeftButton, {}, onCame);
        QVERIFY(!f.view()->hasSelection());
        QVERIFY(!f.controller.startPopover() || !f.controller.startPopover()->isShown());
        QTest::mouseClick(pages, Qt::LeftButton, {}, onCame);
        QVERIFY(f.controller.startPopover() && f.controller.startPopover()->isShown());
    }

    void pageSizesHandedOverAreUsed_data()
    {
        QTest::addColumn<int>("handed"); // sizes handed over: one per page, one too few, none
        QTest::addColumn<bool>("broken"); // the file cannot be opened
        QTest::addColumn<bool>("handedShown"); // the pages show at the sizes handed over

        QTest::newRow("one per page") << 0 << false << true;
        QTest::newRow("one too few") << -1 << false << false;
        QTest::newRow("none") << 1 << false << false;
        QTest::newRow("one per page, unreadable file") << 0 << true << false;
    }

    // A reading just imported hands the reader its pages' sizes, so that it needs no pass over the
    // file; sizes that do not fit the file are not taken, and a file that cannot be opened shows no
    // pages whatever was handed over.
    void pageSizesHandedOverAreUsed()
    {
        QFETCH(int, handed);
        QFETCH(bool, broken);
        QFETCH(bool, handedShown);
        const QString brokenPath = m_dir.filePath(QStringLiteral("broken-sized.pdf"));
        if (broken) {
            QFile file(brokenPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4 not really");
        }
        Fixture f(m_path);
        QTRY_VERIFY_WITH_TIMEOUT(f.view()->isLaidOut(), kWait);
        const qint64 pageCount = f.view()->pageStack().pageCount();
        const QSizeF measured = f.view()->pageStack().pageSize(0);
        // Sizes the file does not have, so that where the shown ones come from can be told.
        auto sizes = std::make_shared<std::vector<QSizeF>>();
        for (qint64 page = 0; page < pageCount + std::min(handed, 0); ++page)
            sizes->push_back(QSizeF(300 + double(page), 450));
        auto source = std::make_shared<ReadingContent::PDFSource>(*f.reading.source);
        source->id = QUuid::createUuid();
        source->fileURL = QUrl::fromLocalFile(broken ? brokenPath : m_copy);
        if (handed <= 0)
            source->pageSizes = sizes;
        f.input.source = source;
        f.controller.update(f.input);
        QTRY_VERIFY_WITH_TIMEOUT(!f.view()->isOpening(), kWait);
        if (broken) {
            QVERIFY(!f.view()->hasDocument());
            return;
        }
        QCOMPARE(f.view()->pageStack().pageCount(), pageCount);
        for (qint64 page = 0; page < pageCount; ++page)
            QCOMPARE(f.view()->pageStack().pageSize(page), handedShown ? (*sizes)[size_t(page)] : measured);
    }

    // A page whose drawing goes past its bounds says so on its sheet, where another page would show
    // its picture, and is not asked for again; the text beside the view is kept.
    void pagePastItsBoundsSaysSo()
    {
        const QString path = m_dir.filePath(QStringLiteral("costly.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(costlyPages::patternFanOut(30));
        file.close();
        PDFWorkLimits limits;
        limits.workPerPage = 200'000;
        ReaderPDFView view(nullptr, limits);
        view.resize(400, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setDocument(path);
        QTRY_VERIFY_WITH_TIMEOUT(view.isUndrawable(0), kWait);
        QCOMPARE(view.worker().renderCount(), 1);
        QVERIFY(!view.renderCache().isCurrent(0));

        // White paper with the notice in its middle.
        const QImage shown = view.viewport()->grab().toImage();
        const QRect sheet = view.documentToViewport(view.pageStack().pageRect(0)).toAlignedRect();
        QCOMPARE(QColor(shown.pixel(sheet.left() + 4, sheet.top() + 4)), QColor(Qt::white));
        int inked = 0;
        const int middle = sheet.center().y();
        for (int y = middle - 20; y <= middle + 20; ++y)
            for (int x = sheet.left() + 20; x < sheet.right() - 20; ++x)
                inked += QColor(shown.pixel(x, y)) != QColor(Qt::white) ? 1 : 0;
        QVERIFY(inked > 20);

        // Scrolled and laid out again, it is not drawn again.
        view.resize(380, 600);
        view.setScrollY(40);
        QTest::qWait(200);
        QCOMPARE(view.worker().renderCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(view.details(0), kWait);
        QCOMPARE(view.details(0)->text.text, QStringLiteral("Readable text on the page.\n"));
    }

    // A worker that goes away while its page is drawing asks the drawing to stop and returns at once,
    // without waiting for the thread, which then ends on its own.
    void goingAwayDoesNotWaitForTheDrawing()
    {
        const QString path = m_dir.filePath(QStringLiteral("endless.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(costlyPages::patternFanOut(30));
        file.close();
        auto worker = std::make_unique<PDFRenderWorker>();
        worker->onOpened = [](const PDFRenderWorker::Opened&) {};
        worker->open(1, path);
        worker->requestRenders(1, 1, 150, { 0 });
        QTRY_COMPARE_WITH_TIMEOUT(worker->drawingsStarted(), 1, kWait);
        worker.reset();
        QTRY_COMPARE_WITH_TIMEOUT(PDFRenderWorker::threads().activeThreadCount(), 0, kWait);
    }

    void unreadableFileShowsNoPages()
    {
        const QString broken = m_dir.filePath(QStringLiteral("broken.pdf"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 not really");
        file.close();
        Fixture f(m_path);
        auto source = std::make_shared<ReadingContent::PDFSource>(*f.reading.source);
        source->fileURL = QUrl::fromLocalFile(broken);
        f.input.source = source;
        f.input.spokenRange = f.word(QStringLiteral("light"));
        f.controller.update(f.input);
        QTRY_VERIFY_WITH_TIMEOUT(!f.view()->isOpening(), kWait);
        QVERIFY(!f.view()->hasDocument());
        QVERIFY(f.view()->spokenRects().empty());
        QVERIFY(!f.controller.documentRect(f.word(QStringLiteral("light"))));
        QVERIFY(f.controller.followPolicy().isSpokenWordVisible());
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_copy;
};

QTEST_MAIN(TestPDFReaderController)
#include "tst_pdfreadercontroller.moc"
