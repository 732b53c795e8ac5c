/*
 * Drives a ReaderController the way its host would: change fields of a ReaderView, pass it to
 * update, then look at scroll position, find bar, popover and spoken range. Each test builds its
 * own Fixture, which holds the controller, the last view and lists that record what the callbacks
 * reported. Scroll animations and pauses run on a FakeClock, so a test moves time itself instead
 * of waiting. Some callbacks arrive only after update has returned, which is why their lists are
 * checked with QTRY_COMPARE, letting the event loop run first.
 */
#include "ui/readers/ReaderController.h"

#include "FakeClock.h"
#include "ui/readers/ReaderFindBar.h"
#include "ui/readers/ReaderTextView.h"
#include "ui/readers/SmoothScroller.h"
#include "ui/readers/StartFromHerePopover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

using namespace lectoria;
using namespace std::chrono_literals;

namespace {

// The size is in pixels rather than points, so line heights, and with them the scroll positions,
// do not depend on the screen's resolution.
ReaderStyle testStyle(int size = 16)
{
    ReaderStyle style;
    style.font = QFont(QStringLiteral("DejaVu Sans"));
    style.font.setPixelSize(size);
    style.textColor = Qt::black;
    style.lineSpacing = 8;
    style.insets = QSizeF(40, 16);
    style.highlightColor = QColor(245, 197, 66);
    style.highlightedTextColor = Qt::black;
    style.bottomOverscroll = 128;
    return style;
}

// Without an explicit id each call yields a new one, so even the same text passed twice counts as
// another reading. Tests use this to make initialOffset take effect on a controller that has
// already opened a document.
std::shared_ptr<const SpeechDocument> document(const QString& text, QUuid id = QUuid::createUuid())
{
    auto doc = std::make_shared<SpeechDocument>();
    doc->itemID = id;
    doc->text = text;
    doc->length = text.size();
    return doc;
}

// Every line is 68 characters long with its newline, as the number is padded to four digits, so
// paragraph n starts at n * 68: paragraph 200 at 13600, and 400 paragraphs make 27200 characters.
// The padding holds up to 9999 and keeps a search for one number from hitting a longer one.
QString longText(int paragraphs)
{
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 tells of rivers, hills and the long road home again.\n")
                    .arg(i, 4, 10, QLatin1Char('0'));
    return text;
}

// The range of "Paragraph NNNN" in longText.
OffsetRange paragraphWord(const QString& text, int paragraph)
{
    // The number serves only to find the line; the nine characters returned are the word
    // "Paragraph" itself, so paragraph 4 gives 272 to 281. The paragraph must exist, since indexOf
    // returns -1 otherwise.
    const qint64 at = text.indexOf(QStringLiteral("Paragraph %1").arg(paragraph, 4, 10, QLatin1Char('0')));
    return { at, at + 9 };
}

// The callbacks capture this, so a Fixture has to stay where it was built. The clock is declared
// before the controller because the controller is constructed with it, and members are destroyed
// in reverse order, which keeps the clock alive longer.
struct Fixture {
    test::FakeClock clock;
    ReaderController controller { clock };
    ReaderView view;
    QList<bool> visibility;
    QList<bool> textBelow;
    QList<QUuid> handled;
    QList<qint64> starts;

    // With show set to false the first update reaches a widget that has never been on screen, the
    // state needed to test a deferred opening. Otherwise the window is exposed before that update,
    // so the tests can read positions straight away.
    explicit Fixture(const QString& text = longText(400), bool show = true)
    {
        view.document = document(text);
        view.style = testStyle();
        view.isPlaying = true;
        view.followsPlayback = true;
        view.onSpokenWordVisibilityChange = [this](bool visible) { visibility.append(visible); };
        view.onTextBelowChange = [this](bool below) { textBelow.append(below); };
        view.onFindRequestHandled = [this](QUuid id) { handled.append(id); };
        view.onStartFromHere = [this](qint64 offset) { starts.append(offset); };
        controller.widget()->resize(600, 400);
        if (show) {
            controller.widget()->show();
            QVERIFY(QTest::qWaitForWindowExposed(controller.widget()));
        }
        controller.update(view);
    }

    ReaderTextView& text() { return *controller.textView(); }
    // Reads the view's current document, so after a test swaps the document this is the new text,
    // even before update is called.
    QString string() const { return view.document->text; }
    // Where the word sits in the visible height, 0 at the top and 1 at the bottom.
    double fractionOf(OffsetRange range)
    {
        const QRectF word = text().rectForCharacterRange(range);
        return (word.center().y() - text().scrollY()) / text().clipHeight();
    }
    // Sends the whole view, so other fields a test changed beforehand, such as isPlaying, reach
    // the controller in the same update.
    void speak(OffsetRange range)
    {
        view.spokenRange = range;
        controller.update(view);
    }
    // Moves the clock past the end of the animation and then steps the scroller by hand, so the
    // final position is there without waiting for a real timer. This relies on animations lasting
    // no more than a second.
    void finishScroll()
    {
        clock.advance(1s);
        controller.scroller().step();
    }
};

} // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data fills the table for
// the one of the same name, which then runs once per row.
class TestReaderController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensAtTheOffsetOnceItHasAWidth()
    {
        Fixture f(longText(400), false);
        const OffsetRange word = paragraphWord(f.string(), 200);
        f.view.initialOffset = word.start;
        // A fresh id makes this a new reading; the constructor has already handed over the first
        // document without this offset.
        f.view.document = document(f.string());
        f.controller.update(f.view);
        // Until the widget is shown the offset is only kept as pending and the view stays at the
        // top. Showing it uses the offset up and jumps there without animation.
        QCOMPARE(f.text().scrollY(), 0.0);
        QCOMPARE(f.controller.followPolicy().pendingOffset(), std::optional<qint64>(word.start));
        f.controller.widget()->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.controller.widget()));
        QVERIFY(!f.controller.followPolicy().pendingOffset());
        QVERIFY(!f.controller.scroller().isAnimating());
        // An empty range at the offset is enough to measure the line's height on screen, as only
        // the vertical middle counts.
        QVERIFY(std::abs(f.fractionOf({ word.start, word.start }) - 0.38) < 0.01);
    }

    void opensAtTheTopForOffsetsOutside_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::newRow("zero") << qint64(0);
        // The last character sits at length - 1, so an offset equal to the length, 27200 here,
        // already lies outside. The text must match the Fixture's default of 400 paragraphs for
        // this row to hit that boundary.
        QTest::newRow("the text's length") << qint64(longText(400).size());
        QTest::newRow("beyond") << qint64(1 << 30);
    }

    void opensAtTheTopForOffsetsOutside()
    {
        QFETCH(qint64, offset);
        Fixture f;
        f.view.document = document(f.string());
        f.view.initialOffset = offset;
        f.controller.update(f.view);
        QCOMPARE(f.text().scrollY(), 0.0);
    }

    void sameReadingNeverReloads()
    {
        Fixture f;
        const OffsetRange word = paragraphWord(f.string(), 100);
        f.view.initialOffset = word.start;
        f.view.document = document(f.string());
        f.controller.update(f.view);
        const double opened = f.text().scrollY();
        QVERIFY(opened > 0);
        // The same id and length with another offset: nothing moves, the text stays.
        auto same = std::make_shared<SpeechDocument>(*f.view.document);
        // This is another object with equal id and length, so the check fails if readings are told
        // apart by pointer. The offset of 10 would bring the view back to the top if it were
        // applied.
        f.view.document = same;
        f.view.initialOffset = 10;
        const int layouts = f.text().surface().layoutCount();
        f.controller.update(f.view);
        QCOMPARE(f.text().scrollY(), opened);
        QVERIFY(f.text().surface().layoutCount() >= layouts); // not reset by a new text
        // Another length reloads and opens at the new offset.
        auto longer = std::make_shared<SpeechDocument>(*same);
        longer->text += QStringLiteral("One more line.");
        longer->length = longer->text.size();
        f.view.document = longer;
        // Paragraph 300 lies below paragraph 100, where the view stands, so a larger scrollY
        // proves that the new offset was used.
        f.view.initialOffset = paragraphWord(f.string(), 300).start;
        f.controller.update(f.view);
        QVERIFY(f.text().scrollY() > opened);
    }

    void aNewDocumentStartsOver()
    {
        Fixture f;
        // Sets up a spoken word, a pause and an open popover first, so that each check after the
        // update has something to be cleared.
        f.speak(paragraphWord(f.string(), 3));
        f.controller.suspendFollowing();
        f.controller.showStartPopover(paragraphWord(f.string(), 2));
        QVERIFY(f.controller.startPopover()->isShown());
        f.view.document = document(QStringLiteral("A new reading."));
        f.view.spokenRange.reset();
        f.view.initialOffset = 0;
        f.controller.update(f.view);
        QVERIFY(!f.controller.spokenRange());
        QVERIFY(!f.text().spokenRange());
        QVERIFY(!f.controller.followPolicy().isSuspended());
        // A new document leaves no popover at all, whereas closing one by its button or by
        // scrolling leaves an object whose isShown is false.
        QVERIFY(!f.controller.startPopover());
        QCOMPARE(f.text().surface().text(), QStringLiteral("A new reading."));
    }

    void styleChangeLaysTheSameTextOutAgain()
    {
        Fixture f;
        // repaint paints at once instead of queueing, so layout work done while painting is
        // finished before the height is read. The same holds for the layout counts taken further
        // down.
        f.text().viewport()->repaint();
        const double height = f.text().documentHeight();
        const auto key = f.controller.documentKey();
        f.view.style = testStyle(22);
        f.controller.update(f.view);
        f.text().viewport()->repaint();
        QCOMPARE(f.controller.documentKey(), key);
        QCOMPARE(f.text().style().font.pixelSize(), 22);
        // The font grows by 22 / 16 = 1.375 while line spacing, insets and overscroll keep their
        // values, so the bound sits below that ratio.
        QVERIFY(f.text().documentHeight() > height * 1.2);
        // A colour alone keeps every layout.
        const int layouts = f.text().surface().layoutCount();
        f.view.style.highlightColor = Qt::green;
        f.controller.update(f.view);
        f.text().viewport()->repaint();
        QCOMPARE(f.text().surface().layoutCount(), layouts);
    }

    void aRangeChangeAloneLaysOutLittle()
    {
        // With 5000 paragraphs, a relayout of the whole text for even one of the five words would
        // go far past the limit of 30.
        Fixture f(longText(5000));
        f.text().viewport()->repaint();
        const int layouts = f.text().surface().layoutCount();
        const int paragraphs = f.text().surface().paragraphCount();
        for (int i = 1; i < 6; ++i)
            f.speak(paragraphWord(f.string(), i));
        QCOMPARE(f.text().surface().paragraphCount(), paragraphs);
        // At most the band of two clip heights that following measures in, never the whole text.
        QVERIFY2(f.text().surface().layoutCount() - layouts < 30,
            qPrintable(QString::number(f.text().surface().layoutCount() - layouts)));
        QCOMPARE(f.text().spokenRange(), std::optional(paragraphWord(f.string(), 5)));
    }

    void followsOutsideTheComfortBand()
    {
        Fixture f;
        // A word 20 % down the view does not move it.
        const QRectF visible = f.text().visibleRect();
        // paragraphAt turns a height into an index, which serves as the number in longText because
        // every line there is one paragraph, counted from zero.
        const int near = f.text().surface().paragraphAt(visible.top() + 0.2 * visible.height());
        f.speak(paragraphWord(f.string(), near));
        QVERIFY(!f.controller.scroller().isAnimating());
        QCOMPARE(f.text().scrollY(), 0.0);
        // One lower than 70 % scrolls, animated, so that its middle sits at 38 %.
        const int low = f.text().surface().paragraphAt(visible.top() + 0.8 * visible.height());
        const OffsetRange word = paragraphWord(f.string(), low);
        f.speak(word);
        QVERIFY(f.controller.scroller().isAnimating());
        f.finishScroll();
        QVERIFY(std::abs(f.fractionOf(word) - 0.38) < 0.002);
        // At the end of the text the target stops at the document height less the clip height.
        const OffsetRange last = paragraphWord(f.string(), 399);
        f.speak(last);
        f.finishScroll();
        QCOMPARE(f.text().scrollY(), f.text().documentHeight() - f.text().clipHeight());
    }

    void notFollowingWhileNotPlayingOrSettingOff_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("follows");
        QTest::newRow("paused") << false << true;
        QTest::newRow("setting off") << true << false;
    }

    void notFollowingWhileNotPlayingOrSettingOff()
    {
        QFETCH(bool, playing);
        QFETCH(bool, follows);
        Fixture f;
        f.view.isPlaying = playing;
        f.view.followsPlayback = follows;
        // Paragraph 300 is far outside the view, so it would certainly scroll if following were
        // on. Its visibility is still reported, as the one false shows.
        f.speak(paragraphWord(f.string(), 300));
        QCOMPARE(f.text().scrollY(), 0.0);
        QVERIFY(!f.controller.scroller().isAnimating());
        QTRY_COMPARE(f.visibility, QList<bool>({ false }));
    }

    void userScrollingPausesFollowing()
    {
        Fixture f;
        // An angle delta of -120 is one wheel notch downwards. sendEvent delivers it before
        // returning, so the scroll position can be read on the next line.
        QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.text().viewport(), &wheel);
        const double scrolled = f.text().scrollY();
        QVERIFY(scrolled > 0);
        f.speak(paragraphWord(f.string(), 200));
        QCOMPARE(f.text().scrollY(), scrolled);
        QTRY_COMPARE(f.visibility, QList<bool>({ false })); // reported all the same

        // Eight seconds later the next word is followed again.
        f.clock.advance(8s);
        f.speak(paragraphWord(f.string(), 201));
        // The distance is more than a clip height, so the view jumps at once and no finishScroll
        // is needed before the check.
        QVERIFY(f.text().scrollY() > scrolled);

        // A jump request scrolls at once, ending a pause.
        f.controller.suspendFollowing();
        f.speak(paragraphWord(f.string(), 5));
        QVERIFY(!f.controller.scroller().isAnimating());
        // The request is a counter: a value different from the last one asks for a jump, so
        // repeating an update with the same number does not.
        f.view.jumpRequest += 1;
        f.controller.update(f.view);
        QVERIFY(!f.controller.followPolicy().isSuspended());
        QVERIFY(!f.controller.scroller().isAnimating()); // more than one clip height away: at once
        QVERIFY(std::abs(f.fractionOf(paragraphWord(f.string(), 5)) - 0.38) < 0.01);
        // One entry per change: false for paragraph 200 during the pause, true once 201 is
        // followed, false for 5 during the second pause, true after the jump.
        QTRY_COMPARE(f.visibility, QList<bool>({ false, true, false, true }));
    }

    void everyKeyButABareSpacePauses_data()
    {
        // Keys and modifiers travel as plain int, a type the test table handles without
        // registration, and are cast back where they are used.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("pauses");
        QTest::newRow("bare space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false;
        // A modifier pressed by itself does not pause either; only the combination it leads to,
        // such as the copy row, does.
        QTest::newRow("control alone") << int(Qt::Key_Control) << int(Qt::NoModifier) << false;
        QTest::newRow("copy") << int(Qt::Key_C) << int(Qt::ControlModifier) << true;
        QTest::newRow("select all") << int(Qt::Key_A) << int(Qt::ControlModifier) << true;
        QTest::newRow("a letter") << int(Qt::Key_X) << int(Qt::NoModifier) << true;
        QTest::newRow("arrow down") << int(Qt::Key_Down) << int(Qt::NoModifier) << true;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << int(Qt::NoModifier) << true;
        QTest::newRow("shift space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << true;
    }

    void everyKeyButABareSpacePauses()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, pauses);
        Fixture f;
        QTest::keyClick(&f.text(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.controller.followPolicy().isSuspended(), pauses);
    }

    void rangesThatDoNotFitAreNotShown_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        // Offset 2000 falls in paragraph 29, as 2000 / 68 is 29.4, well inside the text and below
        // the visible part. Each row therefore has a single defect, and a range accepted by
        // mistake would show up as a scroll.
        QTest::newRow("empty") << qint64(2000) << qint64(2000);
        QTest::newRow("negative start") << qint64(-5) << qint64(2000);
        QTest::newRow("end before start") << qint64(2000) << qint64(1990);
        QTest::newRow("past the end") << qint64(2000) << qint64(1 << 30);
    }

    void rangesThatDoNotFitAreNotShown()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        Fixture f;
        // A valid range comes first, so the test shows that a bad one clears the highlight instead
        // of leaving the previous word marked. Paragraph 1 is in view already, so scrollY stays 0.
        f.speak(paragraphWord(f.string(), 1));
        f.speak({ start, end });
        QVERIFY(!f.controller.spokenRange());
        QVERIFY(!f.text().spokenRange());
        QCOMPARE(f.text().scrollY(), 0.0);
        QVERIFY(!f.controller.scroller().isAnimating());
    }

    void findRequestsArePerformedOnceAndAcknowledgedLater()
    {
        Fixture f;
        f.view.isSearchable = true;
        f.view.findRequest = ReaderFindRequest { QUuid::createUuid(), ReaderFindRequest::Action::showFindInterface };
        f.controller.update(f.view);
        QVERIFY(f.controller.isFindBarVisible());
        QVERIFY(f.handled.isEmpty()); // never from inside the update
        QTRY_COMPARE(f.handled, QList<QUuid>({ f.view.findRequest->id }));
        // The request is still in the view with the same id, so this update must not perform it
        // again. qWait(0) handles pending events, giving a second acknowledgement the chance to
        // appear.
        f.controller.update(f.view);
        QTest::qWait(0);
        QCOMPARE(f.handled.size(), 1);

        // With the find bar shown the spoken word is not followed: not even one just below the band,
        // which would otherwise scroll by less than a screen, animated.
        const double before = f.text().scrollY();
        const QRectF visible = f.text().visibleRect();
        const int low = f.text().surface().paragraphAt(visible.top() + 0.8 * visible.height());
        f.speak(paragraphWord(f.string(), low));
        QVERIFY(!f.controller.scroller().isAnimating());
        // Letting a second pass also catches a scroll that had been set up without reporting
        // itself as animating.
        f.finishScroll();
        QCOMPARE(f.text().scrollY(), before);

        // Not searchable: neither performed nor acknowledged.
        f.view.isSearchable = false;
        f.view.findRequest = ReaderFindRequest { QUuid::createUuid(), ReaderFindRequest::Action::nextMatch };
        f.controller.update(f.view);
        QVERIFY(!f.controller.isFindBarVisible());
        QTest::qWait(0);
        QCOMPARE(f.handled.size(), 1);
    }

    void findBarCountsAndWraps()
    {
        // The three matches start at 0, 8 and 23 and differ only in case, so a count of 3 shows
        // that the search ignores it.
        Fixture f(QStringLiteral("one two One three\nfour ONE five"));
        f.view.isSearchable = true;
        f.controller.performFindAction(ReaderFindRequest::Action::showFindInterface);
        // The bar is fetched after the show action, since the pointer is dereferenced right away.
        ReaderFindBar& bar = *f.controller.findBar();
        QTest::keyClicks(bar.field(), QStringLiteral("one"));
        QCOMPARE(f.controller.findMatchCount(), 3);
        QCOMPARE(bar.statusText(), QStringLiteral("1 of 3"));
        QCOMPARE(f.text().selectedRange(), (OffsetRange { 0, 3 }));
        f.controller.performFindAction(ReaderFindRequest::Action::nextMatch);
        f.controller.performFindAction(ReaderFindRequest::Action::nextMatch);
        QCOMPARE(bar.statusText(), QStringLiteral("3 of 3"));
        QCOMPARE(f.text().selectedText(), QStringLiteral("ONE"));
        // Next from the third match wraps to the first, and previous from the first goes back to
        // the third.
        f.controller.performFindAction(ReaderFindRequest::Action::nextMatch);
        QCOMPARE(bar.statusText(), QStringLiteral("1 of 3"));
        f.controller.performFindAction(ReaderFindRequest::Action::previousMatch);
        QCOMPARE(bar.statusText(), QStringLiteral("3 of 3"));
        // The field now holds "onex", which occurs nowhere, so the status turns to its text for no
        // matches.
        QTest::keyClicks(bar.field(), QStringLiteral("x"));
        QCOMPARE(bar.statusText(), QStringLiteral("Not found"));
        QTest::keyClick(bar.field(), Qt::Key_Escape);
        QVERIFY(!f.controller.isFindBarVisible());
    }

    void startPopoverFollowsItsWordAndCloses()
    {
        Fixture f;
        const OffsetRange word = paragraphWord(f.string(), 4);
        // The click needs viewport coordinates, while rectForCharacterRange answers in document
        // coordinates; without the conversion it would miss as soon as the view is scrolled.
        const QPoint at = f.text().documentToViewport(f.text().rectForCharacterRange(word)).center().toPoint();
        QTest::mouseClick(f.text().viewport(), Qt::LeftButton, {}, at);
        StartFromHerePopover* popover = f.controller.startPopover();
        QVERIFY(popover && popover->isShown());
        const QRect shown = popover->popover()->geometry();
        QVERIFY(shown.top() >= at.y()); // under the word

        // Ten pixels leave the whole word in view, so the popover stays open and moves up by
        // exactly the distance scrolled.
        f.text().setScrollY(f.text().scrollY() + 10);
        QVERIFY(popover->isShown());
        QCOMPARE(popover->popover()->geometry(), shown.translated(0, -10));

        // Choosing the button closes it before playback starts at the word.
        bool closedFirst = false;
        f.view.onStartFromHere = [&](qint64 offset) {
            // Records the state at the moment of the call, as checking after the click could not
            // tell which of the two came first.
            closedFirst = !f.controller.startPopover()->isShown();
            f.starts.append(offset);
        };
        // Hands over the new callback. The document is unchanged, so the popover stays open and
        // the pointer taken earlier can still be used for the click.
        f.controller.update(f.view);
        QTest::mouseClick(popover->button(), Qt::LeftButton);
        QCOMPARE(f.starts, QList<qint64>({ word.start }));
        QVERIFY(closedFirst);

        // Scrolling the word partly out of view closes a shown one; a second click replaces it.
        QTest::mouseClick(f.text().viewport(), Qt::LeftButton, {},
            f.text().documentToViewport(f.text().rectForCharacterRange(word)).center().toPoint());
        QVERIFY(f.controller.startPopover()->isShown());
        const OffsetRange other = paragraphWord(f.string(), 6);
        QTest::mouseClick(f.text().viewport(), Qt::LeftButton, {},
            f.text().documentToViewport(f.text().rectForCharacterRange(other)).center().toPoint());
        QVERIFY(f.controller.startPopover() != popover || f.controller.startPopover()->isShown());
        QVERIFY(f.controller.startPopover()->isShown());
        const QRectF otherRect = f.text().rectForCharacterRange(other);
        // Puts the top of the view four pixels below the top of the word, so it is cut off but not
        // gone, which is enough to close the popover.
        f.text().setScrollY(otherRect.top() + 4);
        QVERIFY(!f.controller.startPopover()->isShown());
    }
};

// Supplies main with the application object that the widgets need. The moc output is included
// after it because a class with Q_OBJECT defined in a .cpp file needs its meta-object code in the
// same translation unit.
QTEST_MAIN(TestReaderController)
#include "tst_readercontroller.moc"
