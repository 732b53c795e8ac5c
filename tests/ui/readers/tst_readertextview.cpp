/*
 * Drives the text view as a user does, with synthetic keys, wheel turns and mouse buttons, and
 * checks what it reports and where it ends up. Each test sets a style and a text, gives the view a
 * size and shows it, since scrolling and hit testing depend on the viewport. The callbacks note
 * the scroll position at the moment they run, which shows whether a report came before the
 * movement. Geometry comes from the view's surface in document coordinates and is mapped to the
 * viewport for mouse positions and repaint areas.
 */
#include "ui/readers/ReaderTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

using namespace lectoria;

namespace {

ReaderStyle testStyle()
{
    ReaderStyle style;
    style.font = QFont(QStringLiteral("DejaVu Sans"));
    style.font.setPixelSize(16);
    style.textColor = Qt::black;
    style.lineSpacing = 8;
    style.insets = QSizeF(20, 10);
    style.highlightColor = QColor(245, 197, 66);
    style.highlightedTextColor = Qt::black;
    return style;
}

// Each paragraph ends in a line break. Callers choose the count so that the text is much taller
// than the view and there is room to scroll.
QString longText(int paragraphs)
{
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 tells of rivers, hills and the long road home again.\n").arg(i);
    return text;
}

// Records the keys that reach it.
class Window : public QWidget {
public:
    QList<int> keys;

protected:
    // Qt hands a key press that a child widget ignores to its parent. A key listed here was
    // therefore left alone by the view, and one that is missing was consumed.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

} // namespace

class TestReaderTextView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("reachesWindow");
        QTest::addColumn<bool>("navigates");
        // Space without a modifier is left to the window and does not count as navigation. In the
        // other rows the view keeps the key and reports it once.
        QTest::newRow("bare space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << true << false;
        QTest::newRow("shift space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << true;
        QTest::newRow("down arrow") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << false << true;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << Qt::KeyboardModifiers() << false << true;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, reachesWindow);
        QFETCH(bool, navigates);
        Window window;
        // The window owns the view as its child, so ignored keys have somewhere to go and the view
        // is deleted with the window.
        auto* view = new ReaderTextView(&window);
        view->setStyle(testStyle());
        view->setText(longText(200));
        window.resize(500, 300);
        view->resize(500, 300);
        window.show();
        int navigations = 0;
        double scrollWhenReported = -1;
        view->onUserNavigation = [&] {
            ++navigations;
            scrollWhenReported = view->scrollY();
        };
        QTest::keyClick(view, Qt::Key(key), modifiers);
        QCOMPARE(window.keys.contains(key), reachesWindow);
        QCOMPARE(navigations, navigates ? 1 : 0);
        // The view starts at the top and the arrow and Page Down move it down. A report made after
        // the move would have noted the final position, and the strict comparison would fail.
        // Shift+Space has to be reported but is not required to move the view.
        if (navigates && key != Qt::Key_Space)
            QVERIFY(view->scrollY() > scrollWhenReported); // reported before it moved
    }

    void wheelReportsBeforeScrolling()
    {
        ReaderTextView view;
        view.setStyle(testStyle());
        view.setText(longText(200));
        view.resize(500, 300);
        view.show();
        // -1 is no valid scroll position, so a callback that did not run cannot be mistaken for
        // one that ran at the top.
        double scrollWhenReported = -1;
        view.onUserScroll = [&] { scrollWhenReported = view.scrollY(); };
        // An angle delta of -120 is one notch of an ordinary wheel, turned to scroll down.
        // sendEvent returns after delivery, so the result can be checked at once.
        QWheelEvent wheel(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
        QCOMPARE(scrollWhenReported, 0.0);
        QVERIFY(view.scrollY() > 0);

        // Turned over the scroll bar, which moves it as a drag does: reported too, before it moves.
        QScrollBar* bar = view.verticalScrollBar();
        QVERIFY(bar->isVisible());
        const double before = view.scrollY();
        scrollWhenReported = -1;
        QWheelEvent overBar(QPointF(4, 40), bar->mapToGlobal(QPointF(4, 40)), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        // The event goes straight to the scroll bar and does not pass through the viewport, so it
        // tests a separate way into the same callback.
        QApplication::sendEvent(bar, &overBar);
        QCOMPARE(scrollWhenReported, before);
        QVERIFY(view.scrollY() > before);
    }

    void spokenWordRepaintsOnlyItsPlates()
    {
        ReaderTextView view;
        view.setStyle(testStyle());
        const QString text = longText(50);
        view.setText(text);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const OffsetRange first { 13, 18 }; // "tells"
        const OffsetRange second { 19, 21 }; // "of"
        view.setSpokenRange(first);
        view.setSpokenRange(second);
        const QList<QRect> repainted = view.lastSpokenRepaint();
        // The second call repaints the plate that is left, then the one that is new, in that
        // order.
        QCOMPARE(repainted.size(), 2);
        const QRectF oldPlate = view.documentToViewport(view.surface().lineFragmentRects(first).first());
        const QRectF newPlate = view.documentToViewport(view.surface().lineFragmentRects(second).first());
        // One pixel is added on each side before rounding outwards, so the soft edges of the old
        // plate are erased too.
        QVERIFY(repainted[0].contains(oldPlate.adjusted(-1, -1, 1, 1).toAlignedRect()));
        QVERIFY(repainted[1].contains(newPlate.adjusted(-1, -1, 1, 1).toAlignedRect()));
        // The limit is 4,000 square pixels, against 150,000 for the whole 500 by 300 view.
        QVERIFY(repainted[0].width() * repainted[0].height() < 100 * 40);
        // Far below the view: nothing to repaint.
        view.setSpokenRange(OffsetRange { text.size() - 10, text.size() - 5 });
        QCOMPARE(view.lastSpokenRepaint().size(), 1);
    }

    void selection()
    {
        ReaderTextView view;
        view.setStyle(testStyle());
        const QString text = QStringLiteral("Rivers run\nto the sea");
        view.setText(text);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        int clicks = 0;
        view.onWordClicked = [&](OffsetRange) { ++clicks; };
        auto centre = [&](qint64 offset) {
            return view.documentToViewport(view.surface().rectForCharacterRange({ offset, offset + 1 }))
                .center()
                .toPoint();
        };

        // A double click: its first click is a single click on a word, the second selects the word.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(2));
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centre(2));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre(2));
        QCOMPARE(view.selectedText(), QStringLiteral("Rivers"));
        QCOMPARE(clicks, 1);
        // Shift extends the selection from the start of the word at 0 to offset 14, over the line
        // break, and is not reported as a click on a word.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(14));
        QCOMPARE(view.selectedRange(), (OffsetRange { 0, 14 }));
        QCOMPARE(clicks, 1);

        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(view.selectedText(), text);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), text);

        // A click that ends a selection only ends it; the next click, with nothing selected,
        // reports its word; a drag selects and reports nothing.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(8));
        QVERIFY(view.selectedRange().isEmpty());
        QCOMPARE(clicks, 1);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(8));
        QCOMPARE(clicks, 2);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, centre(11));
        QTest::mouseMove(view.viewport(), centre(15));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre(15));
        QCOMPARE(view.selectedText(), QStringLiteral("to t"));
        QCOMPARE(clicks, 2);
    }

    void resizingKeepsTheTopParagraph()
    {
        ReaderTextView view;
        view.setStyle(testStyle());
        view.setText(longText(3000));
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int target = 1500;
        view.setScrollY(view.surface().paragraphTop(target));
        // The scroll position was computed from estimated heights. Laying out the visible part
        // makes them exact, and paragraph 1500 must still be at the top afterwards. The + 1 below
        // looks just inside the paragraph, not at its edge.
        view.ensureLayout(view.scrollY(), view.scrollY() + 400);
        QCOMPARE(view.surface().paragraphAt(view.scrollY() + 1), target);
        // The surface counts layouts as they are made, so the difference shows how many the resize
        // caused.
        const int before = view.surface().layoutCount();
        view.resize(300, 400);
        // Halving the width rewraps the text, so the heights above the view change as well.
        // repaint() paints at once, so the layouts that painting needs are included in the count.
        view.viewport()->repaint();
        QCOMPARE(view.surface().paragraphAt(view.scrollY() + 1), target);
        // Only what is visible was laid out anew.
        QVERIFY(view.surface().layoutCount() - before < 40);
    }
};

QTEST_MAIN(TestReaderTextView)
#include "tst_readertextview.moc"
