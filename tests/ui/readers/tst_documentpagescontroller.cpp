/*
 * Drives the controller that lays a text out on paper sheets and shows them in a scrolling view. A
 * test fills in a DocumentPagesView, passes it to update(), waits for pagesInstalled, then changes
 * the view or sends input and checks the position, highlight, selection and reports. Layouts
 * finish in the background, so waits go through signals or QTRY macros, while scroll animations
 * and the pause in following run on a fake clock that the tests move by hand. LayoutGate holds
 * layouts back for the tests that look at the time before the pages arrive.
 */
#include "ui/readers/DocumentPagesController.h"

#include "FakeClock.h"
#include "ui/readers/PagedTextSurface.h"
#include "ui/readers/PagesScrollView.h"
#include "ui/readers/StartFromHerePopover.h"

#include <QApplication>
#include <QClipboard>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <atomic>

using namespace lectoria;
using namespace std::chrono_literals;

namespace {

// The numbers are padded to four digits, so a search for one paragraph cannot match the start of
// another's number. Each paragraph is 62 characters with its line break; 150 of them make 9300,
// and paragraph 80 starts at 4960.
QString pagesText(int paragraphs)
{
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 tells of rivers, hills and the long road home.\n")
                    .arg(i, 4, 10, QLatin1Char('0'));
    return text;
}

// Gives the range of the word "Paragraph", nine letters, at the start of the numbered paragraph.
// The paragraph must exist: indexOf() returns -1 otherwise, and the range would start before the
// text.
OffsetRange paragraphWord(const QString& text, int paragraph)
{
    const qint64 at = text.indexOf(QStringLiteral("Paragraph %1").arg(paragraph, 4, 10, QLatin1Char('0')));
    return { at, at + 9 };
}

// Each call makes a new id, even for the same text, and staleLayoutIsDropped() uses it to tell
// which document is shown.
ReadingContent::PagesSource source(const QString& text)
{
    TextAttributes attributes;
    attributes.fontFamily = QStringLiteral("DejaVu Sans");
    attributes.fontSize = 12;
    return { QUuid::createUuid(), std::make_shared<const AttributedText>(text, attributes), PageSetup {} };
}

// Holds every layout back until released; counts the layouts it was asked for.
struct LayoutGate {
    // Starts with no permits, so a layout blocks until release(). It is shared because a builder
    // may still be running after the gate that made it is gone.
    std::shared_ptr<QSemaphore> open = std::make_shared<QSemaphore>(0);
    // Atomic because the layouts count themselves on their own threads while the test reads the
    // number.
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);

    DocumentPagesController::LayoutBuilder builder() const
    {
        // The lambda copies the shared pointers rather than capturing the gate. It counts before
        // it blocks, so a test can wait for the count and know that the layout has begun and is
        // held.
        return [open = open, started = started](SharedAttributedText text, const PageSetup& setup) {
            ++*started;
            open->acquire();
            return std::make_shared<const LaidOutPages>(std::move(text), setup);
        };
    }
    // One permit lets one layout through, so a test must release as many as it started or a layout
    // stays blocked.
    void release(int count = 1) const { open->release(count); }
};

// Holds the controller, the view state passed to it and what it reports back. The callbacks
// capture this object's address, so it must not be copied or moved.
struct Fixture {
    // Declared before the controller, which is constructed with it, so the clock is also destroyed
    // after the controller.
    test::FakeClock clock;
    DocumentPagesController controller { clock };
    DocumentPagesView view;
    QList<bool> visibility;
    QList<qint64> starts;

    // 644 is the width of the sheets at magnification 1, the number by which the tests divide
    // contentWidth() to get the expected magnification.
    explicit Fixture(const QString& text = pagesText(150), int width = 644 + 20)
    {
        view.source = source(text);
        view.isPlaying = true;
        view.followsPlayback = true;
        view.highlightColor = QColor(245, 197, 66);
        view.backgroundColor = QColor(230, 230, 230);
        view.onSpokenWordVisibilityChange = [this](bool visible) { visibility.append(visible); };
        view.onStartFromHere = [this](qint64 offset) { starts.append(offset); };
        controller.scrollView()->resize(width, 500);
        controller.scrollView()->show();
        QVERIFY(QTest::qWaitForWindowExposed(controller.scrollView()));
    }

    PagesScrollView& scroll() { return *controller.scrollView(); }
    QString string() const { return view.source.text->string(); }
    // Shows the view's source and waits for its pages.
    void open()
    {
        // The spy must exist before update(), or a signal sent early would be missed.
        QSignalSpy installed(&controller, &DocumentPagesController::pagesInstalled);
        controller.update(view);
        QVERIFY(installed.wait(10000));
    }
    // Moves the fake clock on by a second and steps the scroller by hand, so an animated scroll
    // ends without real waiting. The second also counts towards the pause after user input.
    void finishScroll()
    {
        clock.advance(1s);
        controller.scroller().step();
    }
};

} // namespace

class TestDocumentPagesController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sheetGeometry()
    {
        PageSheetsView sheets;
        sheets.pageSetup.paperSize = QSizeF(500, 700);
        sheets.pageSetup.topMargin = 50;
        sheets.pageSetup.bottomMargin = 60;
        sheets.pageSetup.leftMargin = 40;
        sheets.pageSetup.rightMargin = 30;
        // A gap of 16 surrounds the sheets and separates them. The width is 500 + 2 * 16 = 532,
        // and each sheet takes 700 + 16 = 716 of the height, with one more gap at the end.
        QCOMPARE(sheets.frameFor(3), QRectF(0, 0, 532, 3 * 716 + 16));
        // Pages count from 0, so this is the third sheet, whose top is at 16 + 1432 = 1448.
        QCOMPARE(sheets.sheetRect(2), QRectF(16, 16 + 2 * 716, 500, 700));
        // The text runs from the first band's top to the last band's bottom.
        QCOMPARE(sheets.textFrameFor(3), QRectF(56, 66, 430, 2 * 716 + 590));
    }

    void fitWidthTarget_data()
    {
        QTest::addColumn<double>("contentWidth");
        QTest::addColumn<double>("sheetsWidth");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("expected"); // -1: unchanged

        QTest::newRow("fits already") << 644.0 << 644.0 << 1.0 << -1.0;
        QTest::newRow("half") << 322.0 << 644.0 << 1.0 << 0.5;
        QTest::newRow("double") << 1288.0 << 644.0 << 1.0 << 2.0;
        // 10 / 644 is about 0.016, below the smallest magnification of 0.05.
        QTest::newRow("raised to the minimum") << 10.0 << 644.0 << 1.0 << 0.05;
        QTest::newRow("lowered to the maximum") << 10000.0 << 644.0 << 1.0 << 8.0;
        // The limit is applied before the comparison with the current value: 0.016 becomes 0.05,
        // which is already set, so nothing changes.
        QTest::newRow("at the minimum already") << 10.0 << 644.0 << 0.05 << -1.0;
        // 644.05 / 644 is about 1.00008, too close to 1 to count as a change; the next row's
        // 1.00016 is far enough.
        QTest::newRow("within 0.0001") << 644.05 << 644.0 << 1.0 << -1.0;
        QTest::newRow("just beyond 0.0001") << 644.1 << 644.0 << 1.0 << 644.1 / 644.0;
        QTest::newRow("no content width") << 0.0 << 644.0 << 1.0 << -1.0;
        // The sheets' width is the divisor, so zero must give no target.
        QTest::newRow("no sheets width") << 644.0 << 0.0 << 1.0 << -1.0;
        QTest::newRow("negative width") << -5.0 << 644.0 << 1.0 << -1.0;
    }
    void fitWidthTarget()
    {
        QFETCH(double, contentWidth);
        QFETCH(double, sheetsWidth);
        QFETCH(double, current);
        QFETCH(double, expected);
        // An empty result means that the magnification should stay. Where a value is expected,
        // value_or(-1) turns a missing one into a failed comparison.
        const auto target = DocumentPagesController::fitWidthTarget(contentWidth, sheetsWidth, current);
        if (expected < 0)
            QVERIFY(!target);
        else
            QCOMPARE(target.value_or(-1), expected);
    }

    void resizingKeepsTheTopLineAndScrollsFullyLeft()
    {
        Fixture f;
        f.open();
        QCOMPARE(f.scroll().magnification(), f.scroll().contentWidth() / 644.0);
        f.scroll().scrollToPoint(QPointF(30, 900));
        // The top is in document coordinates, so it can stay the same while the magnification
        // halves.
        const double top = f.scroll().bounds().top();
        f.scroll().resize(f.scroll().width() / 2, 500);
        // The new fit may come only after the event loop has run, so it is waited for.
        QTRY_COMPARE(f.scroll().magnification(), f.scroll().contentWidth() / 644.0);
        QCOMPARE(f.scroll().bounds().top(), top);
        // The horizontal position of 30 asked for above must not survive the resize.
        QCOMPARE(f.scroll().bounds().left(), 0.0);
        // The sheets now fill the width exactly.
        QCOMPARE(f.scroll().documentToViewport(f.scroll().sheets().frame).width(), f.scroll().contentWidth());
    }

    // The sheets are fitted to the width: whatever the width, no horizontal scroll bar is left
    // under the page for the part of a point that rounding leaves over.
    void fittedPagesNeedNoHorizontalBar()
    {
        Fixture f;
        f.open();
        // Failing widths are collected rather than stopping at the first, so one run names them
        // all.
        QStringList barred;
        // Sixty-one widths in steps of 7, so the fit is tried with many different roundings.
        for (int width = 560; width <= 980; width += 7) {
            f.scroll().resize(width, 500);
            QTRY_COMPARE(f.scroll().magnification(), f.scroll().contentWidth() / 644.0);
            // Lets pending layout events run, so the scroll bar is read in its settled state.
            QCoreApplication::processEvents();
            if (f.scroll().horizontalScrollBar()->maximum() > 0 || f.scroll().horizontalScrollBar()->isVisible())
                barred << QString::number(width);
        }
        QVERIFY2(barred.isEmpty(), qPrintable(barred.join(u' ')));
    }

    void staleLayoutIsDropped()
    {
        Fixture f;
        LayoutGate gate;
        f.controller.setLayoutBuilder(gate.builder());
        f.controller.update(f.view);
        // Makes sure the first layout is already held in the gate before the source is replaced;
        // otherwise it might not have started and there would be nothing to drop.
        QTRY_COMPARE(gate.started->load(), 1);
        // One blank sheet of the document's paper stands in while it is laid out.
        QCOMPARE(f.scroll().sheets().pageCount, 1);
        QVERIFY(!f.scroll().textLayer());

        const ReadingContent::PagesSource second = source(QStringLiteral("Another document, short.\n"));
        f.view.source = second;
        QSignalSpy installed(&f.controller, &DocumentPagesController::pagesInstalled);
        QSignalSpy dropped(&f.controller, &DocumentPagesController::staleLayoutDropped);
        f.controller.update(f.view);
        // One permit for each document's layout. They may finish in either order, so the checks
        // below wait for both signals and rely on no sequence.
        gate.release(2);
        QTRY_COMPARE(installed.size(), 1);
        QTRY_COMPARE(dropped.size(), 1);
        // Only the second document's pages were ever installed.
        QCOMPARE(f.controller.pages()->text(), second.text);
        QCOMPARE(f.controller.sourceID(), second.id);
        // The short text fits on one page, so the count alone would not tell these pages from the
        // blank sheet; the text layer does.
        QCOMPARE(f.scroll().sheets().pageCount, 1);
        QCOMPARE(f.scroll().textLayer(), f.controller.textSurface());
    }

    void requestedRangeWaitsForThePages_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("highlighted");
        QTest::newRow("a word") << 0 << 9 << true;
        QTest::newRow("empty") << 5 << 5 << false;
        // Far beyond the 9300 characters of the fixture's text. It can be rejected only once the
        // text's pages are there.
        QTest::newRow("past the text") << 0 << 1'000'000 << false;
    }
    void requestedRangeWaitsForThePages()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, highlighted);
        Fixture f;
        LayoutGate gate;
        f.controller.setLayoutBuilder(gate.builder());
        f.controller.update(f.view);
        // The range arrives before the pages: kept, not highlighted.
        f.view.spokenRange = OffsetRange { from, to };
        f.controller.update(f.view);
        QVERIFY(!f.controller.spokenRange());
        // The request is kept apart from the highlighted range, so it can be applied when the
        // pages arrive.
        QCOMPARE(f.controller.requestedSpokenRange(), f.view.spokenRange);

        QSignalSpy installed(&f.controller, &DocumentPagesController::pagesInstalled);
        gate.release();
        QVERIFY(installed.wait(10000));
        // Installing the pages decides about the kept range: one that fits is highlighted, an
        // empty or overlong one is not.
        QCOMPARE(f.controller.spokenRange().has_value(), highlighted);
        if (highlighted)
            QCOMPARE(*f.controller.spokenRange(), OffsetRange(from, to));
    }

    void hitTestingUnderMagnification_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("paragraph");
        QTest::newRow("half size") << 322 + 20 << 70;
        QTest::newRow("double size") << 1288 + 20 << 70;
        // At most 60 / 644, a magnification of about 0.09, where a word is only a few pixels wide.
        QTest::newRow("near the minimum") << 60 << 2;
    }
    void hitTestingUnderMagnification()
    {
        QFETCH(int, width);
        QFETCH(int, paragraph);
        Fixture f(pagesText(150), width);
        f.open();
        const OffsetRange word = paragraphWord(f.string(), paragraph);
        f.controller.reveal(f.controller.wordRect(word), false);
        // wordRect() is in document coordinates and a click needs viewport ones. The position is
        // taken after reveal(), since scrolling moves it.
        const QRectF onScreen = f.scroll().documentToViewport(f.controller.wordRect(word));
        QVERIFY(QRectF(f.scroll().viewport()->rect()).contains(onScreen.center()));

        QTest::mouseClick(f.scroll().viewport(), Qt::LeftButton, {}, onScreen.center().toPoint());
        StartFromHerePopover* popover = f.controller.startPopover();
        QVERIFY(popover && popover->isShown());
        QTest::mouseClick(popover->button(), Qt::LeftButton);
        // The click lands in the middle of the word, yet the offset reported is the word's start.
        QCOMPARE(f.starts, QList<qint64>({ word.start }));

        // Between two sheets there is no word.
        f.starts.clear();
        const PageSheetsView& sheets = f.scroll().sheets();
        // The gap is 16 high, so 8 above the second sheet is its middle.
        const QPointF gap(sheets.sheetRect(1).center().x(), sheets.sheetRect(1).top() - 8);
        f.scroll().scrollToPoint(QPointF(0, gap.y() - 20));
        // The conversion takes a rectangle, so the point is passed as the corner of one without a
        // size.
        QTest::mouseClick(f.scroll().viewport(), Qt::LeftButton, {},
            f.scroll().documentToViewport(QRectF(gap, QSizeF())).topLeft().toPoint());
        // The popover may not exist or may still exist hidden from the first click; both mean that
        // nothing was offered.
        QVERIFY(!f.controller.startPopover() || !f.controller.startPopover()->isShown());
    }

    void newSourceOpensAtItsOffsetAndTakesTheJumpAsSeen()
    {
        Fixture f;
        const OffsetRange word = paragraphWord(f.string(), 120);
        // Set before open(), because the offset and the jump number must arrive together with the
        // new source.
        f.view.initialOffset = word.start;
        f.view.jumpRequest = 5;
        f.view.spokenRange = paragraphWord(f.string(), 1);
        f.open();
        // Opened at the offset without animation, not at the spoken word the jump would go to.
        QVERIFY(!f.controller.scroller().isAnimating());
        const QRectF visible = f.scroll().documentVisibleRect();
        QVERIFY(visible.intersects(f.controller.wordRect(word)));
        QVERIFY(!visible.intersects(f.controller.wordRect(paragraphWord(f.string(), 1))));

        // The next jump request scrolls to the spoken word.
        f.view.jumpRequest = 6;
        // The source is unchanged, so the higher number is now a new request and is acted on.
        f.controller.update(f.view);
        f.finishScroll();
        QVERIFY(f.scroll().documentVisibleRect().intersects(f.controller.wordRect(*f.view.spokenRange)));
    }

    void followsTheSpokenWordAndPausesForTheUser()
    {
        Fixture f;
        f.open();
        // A word far below scrolls so that it sits on the reading line.
        const OffsetRange far = paragraphWord(f.string(), 60);
        f.view.spokenRange = far;
        f.controller.update(f.view);
        f.finishScroll();
        const auto fraction = f.controller.visibleFraction(f.controller.wordRect(far));
        QVERIFY(fraction);
        // The two fractions are the word's top and bottom within the visible height. Their middle
        // must be near 0.38, about 190 pixels down a view 500 high.
        QVERIFY(qAbs((fraction->first + fraction->second) / 2 - 0.38) < 0.02);

        // A wheel turn pauses following for eight seconds; the visibility report still changes.
        QWheelEvent wheel(QPointF(50, 50), f.scroll().mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 1200),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // A wheel delta of 1200 is ten notches of 120, turned upwards.
        QApplication::sendEvent(f.scroll().viewport(), &wheel);
        QVERIFY(f.controller.followPolicy().isSuspended());
        // Read after the wheel event, so that later movement could come only from following.
        const double top = f.scroll().bounds().top();
        f.view.spokenRange = paragraphWord(f.string(), 100);
        f.controller.update(f.view);
        QCOMPARE(f.scroll().bounds().top(), top);
        // The default of true covers a list that is still empty, so this waits until a report of
        // false has really arrived.
        QTRY_COMPARE(f.visibility.value(f.visibility.size() - 1, true), false);

        // Nine seconds are past the pause of eight. The spoken word then moves on, and that update
        // takes up following again.
        f.clock.advance(9s);
        f.view.spokenRange = paragraphWord(f.string(), 101);
        f.controller.update(f.view);
        f.finishScroll();
        QVERIFY(f.scroll().documentVisibleRect().intersects(f.controller.wordRect(*f.view.spokenRange)));
    }

    void userScrollingPausesFollowing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("pauses");
        QTest::newRow("wheel over the pages") << QStringLiteral("wheel") << true;
        QTest::newRow("arrow key") << QStringLiteral("down") << true;
        QTest::newRow("page down") << QStringLiteral("page down") << true;
        QTest::newRow("dragging the scroll bar") << QStringLiteral("drag") << true;
        QTest::newRow("wheel over the scroll bar") << QStringLiteral("wheel over the bar") << true;
        QTest::newRow("click on the scroll bar's track") << QStringLiteral("track") << true;
        QTest::newRow("bare space") << QStringLiteral("space") << false;
        // Copying and selecting pause following even though they do not scroll the view.
        QTest::newRow("copy") << QStringLiteral("copy") << true;
        QTest::newRow("select all") << QStringLiteral("select all") << true;
    }

    // The user's own movement of the view, by the pages or by their scroll bar, and any key but a
    // bare Space pauses following for eight seconds.
    void userScrollingPausesFollowing()
    {
        QFETCH(QString, how);
        QFETCH(bool, pauses);
        Fixture f;
        f.open();
        // A third of the way down leaves room to scroll in both directions, and room on the track
        // below the slider.
        f.scroll().scrollToPoint(QPointF(0, f.scroll().sheets().frame.height() / 3));
        QScrollBar* bar = f.scroll().verticalScrollBar();
        QVERIFY(bar->isVisible());
        if (how == QLatin1String("wheel")) {
            QWheelEvent wheel(QPointF(50, 50), f.scroll().mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(f.scroll().viewport(), &wheel);
        } else if (how == QLatin1String("down")) {
            QTest::keyClick(&f.scroll(), Qt::Key_Down);
        } else if (how == QLatin1String("page down")) {
            QTest::keyClick(&f.scroll(), Qt::Key_PageDown);
        } else if (how == QLatin1String("drag")) {
            // Sends the signal that a press on the slider would, in place of a real drag.
            Q_EMIT bar->sliderPressed();
        } else if (how == QLatin1String("wheel over the bar")) {
            QWheelEvent wheel(QPointF(4, 40), bar->mapToGlobal(QPointF(4, 40)), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(bar, &wheel);
        } else if (how == QLatin1String("track")) {
            // Four pixels above the bar's lower end, which is below the slider while the view
            // stands a third of the way down.
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
        } else if (how == QLatin1String("space")) {
            QTest::keyClick(&f.scroll(), Qt::Key_Space);
        } else if (how == QLatin1String("copy")) {
            QTest::keyClick(&f.scroll(), Qt::Key_C, Qt::ControlModifier);
        } else if (how == QLatin1String("select all")) {
            QTest::keyClick(&f.scroll(), Qt::Key_A, Qt::ControlModifier);
        }
        QCOMPARE(f.controller.followPolicy().isSuspended(), pauses);

        // A word far below: followed at once unless paused.
        const double top = f.scroll().bounds().top();
        f.view.spokenRange = paragraphWord(f.string(), 140);
        f.controller.update(f.view);
        f.finishScroll();
        // The view must move exactly when the input did not pause following.
        QCOMPARE(f.scroll().bounds().top() != top, !pauses);
        if (!pauses)
            return;
        // Together with the second in finishScroll(), nine seconds have passed since the input.
        f.clock.advance(8s);
        f.view.spokenRange = paragraphWord(f.string(), 141);
        f.controller.update(f.view);
        f.finishScroll();
        QVERIFY(f.scroll().documentVisibleRect().intersects(f.controller.wordRect(*f.view.spokenRange)));
    }

    void rangeOutsideTheTextIsNeitherHighlightedNorFollowed_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("length");
        // A start of -1 stands for two characters before the end, worked out below once the text
        // is known: 9298 to 9302 in a text of 9300.
        QTest::newRow("past the end") << qint64(-1) << qint64(4);
        QTest::newRow("empty") << qint64(200) << qint64(0);
    }

    // A range that fits no text has no place on the pages: following it would measure the zero
    // rectangle and throw the view back to the first page.
    void rangeOutsideTheTextIsNeitherHighlightedNorFollowed()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, length);
        Fixture f;
        f.open();
        // A valid word is followed first, so that the view stands away from the top and a jump
        // back to the first page would show.
        f.view.spokenRange = paragraphWord(f.string(), 80);
        f.controller.update(f.view);
        f.finishScroll();
        const double top = f.scroll().bounds().top();
        QVERIFY(top > 0);

        const qint64 from = start < 0 ? f.string().size() - 2 : start;
        f.view.spokenRange = OffsetRange { from, from + length };
        f.controller.update(f.view);
        f.finishScroll();
        // The earlier highlight is cleared too, rather than left on the last valid word.
        QCOMPARE(f.controller.spokenRange(), std::nullopt);
        QCOMPARE(f.scroll().bounds().top(), top);
    }

    void colourChangeRecoloursWithoutScrolling()
    {
        Fixture f;
        f.open();
        f.view.spokenRange = paragraphWord(f.string(), 80);
        f.controller.update(f.view);
        f.finishScroll();
        // The user scrolls away; a new colour alone neither follows nor reports.
        f.scroll().scrollToPoint(QPointF(0, 0));
        QTRY_COMPARE(f.visibility.value(f.visibility.size() - 1, true), false);
        // Counted only after the report caused by scrolling away has arrived; otherwise that one
        // would be taken for a report of the colour change.
        const int reports = static_cast<int>(f.visibility.size());
        f.view.highlightColor = QColor(120, 200, 255);
        f.controller.update(f.view);
        f.finishScroll();
        QCOMPARE(f.scroll().highlightColor(), QColor(120, 200, 255));
        QCOMPARE(f.scroll().bounds().top(), 0.0);
        // Gives a report that is sent late the time to arrive before the count is compared.
        QTest::qWait(20);
        QCOMPARE(f.visibility.size(), reports);
    }

    // Selection as in the text reader, through the magnification: a drag selects from the press to
    // the pointer, a double click a word, Select All everything; Copy puts the plain text on the
    // clipboard, and a drag is no click (no popover).
    void dragSelectsAndCopies()
    {
        Fixture f(pagesText(150), 420);
        f.open();
        const OffsetRange from = paragraphWord(f.string(), 1);
        const OffsetRange to = paragraphWord(f.string(), 2);
        // Finds a character's middle in the viewport from a range one character long. Callers that
        // press or drag go one pixel to the left, into the character's left half, so the selection
        // edge falls before it.
        auto pointOf = [&f](qint64 offset) {
            return f.scroll().documentToViewport(f.controller.wordRect({ offset, offset + 1 })).center().toPoint();
        };
        QWidget* viewport = f.scroll().viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, pointOf(from.start) - QPoint(1, 0));
        // Built by hand so that it carries the left button as held, as a move during a drag does.
        QMouseEvent move(QEvent::MouseMove, pointOf(to.start) - QPoint(1, 0),
            viewport->mapToGlobal(pointOf(to.start) - QPoint(1, 0)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointOf(to.start) - QPoint(1, 0));
        // The end is exclusive: the drag from paragraph 1 to paragraph 2 selects 62 to 124, one
        // whole paragraph with its line break.
        QCOMPARE(f.scroll().selectedRange(), (OffsetRange { from.start, to.start }));
        QVERIFY(!f.controller.startPopover());

        QApplication::clipboard()->clear();
        QTest::keyClick(&f.scroll(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), f.string().mid(from.start, to.start - from.start));

        // Two characters into the word, so the selection has to grow both ways to cover it.
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, pointOf(to.start + 2));
        QCOMPARE(f.scroll().selectedRange(), (OffsetRange { to.start, to.end }));
        QCOMPARE(f.scroll().selectedText(), QStringLiteral("Paragraph"));

        QTest::keyClick(&f.scroll(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(f.scroll().selectedRange(), (OffsetRange { 0, f.string().size() }));

        // A click that ends the selection only clears it; the next one offers to start from its word.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, pointOf(from.start + 2));
        QVERIFY(f.scroll().selectedRange().isEmpty());
        QVERIFY(!f.controller.startPopover() || !f.controller.startPopover()->isShown());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, pointOf(from.start + 2));
        QVERIFY(f.controller.startPopover() && f.controller.startPopover()->isShown());
    }

    void pinchDoesNotZoom()
    {
        Fixture f;
        f.open();
        const double before = f.scroll().magnification();
        // A pinch of two fingers with a zoom value of 0.5, large enough to show if it were
        // applied. The magnification comes from the width alone.
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(10, 10),
            QPointF(10, 10), f.scroll().mapToGlobal(QPointF(10, 10)), 0.5, QPointF(), 0);
        QApplication::sendEvent(f.scroll().viewport(), &pinch);
        QCOMPARE(f.scroll().magnification(), before);
    }
};

// Creates the application object that the widgets, the clipboard and the event loop need, then
// runs the tests in the order of their declaration.
QTEST_MAIN(TestDocumentPagesController)
#include "tst_documentpagescontroller.moc"
