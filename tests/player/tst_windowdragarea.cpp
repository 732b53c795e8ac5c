/*
 * Checks a background area that moves its window when pressed with the left button. The first test
 * replaces the moving step with a recorder and looks at which presses reach it; the second leaves
 * the built-in step in place and follows the window's position through press, move and release.
 * That second test makes sense only on the offscreen platform and skips itself elsewhere.
 */
#include "player/WindowDragArea.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace lectoria;

class WindowDragAreaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aLeftPressOnTheBackgroundMovesTheWindow();
    void withoutAWindowManagerTheWindowFollowsThePointer();
};

void WindowDragAreaTest::aLeftPressOnTheBackgroundMovesTheWindow()
{
    QWidget window;
    window.resize(300, 100);
    auto* area = new WindowDragArea(&window);
    area->setGeometry(window.rect());
    // Created after the area, so Qt stacks it above its sibling where the two overlap.
    auto* control = new QPushButton(QStringLiteral("Play"), &window);
    control->setGeometry(200, 20, 60, 44);
    QList<QPair<QWidget*, QPoint>> moves;
    // Records the source widget and the press position in the area's own coordinates, and leaves
    // the window unmoved.
    area->setMoveWindow([&](QWidget& from, const QMouseEvent& press) {
        moves.append({ &from, press.position().toPoint() });
    });
    window.show();

    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(40, 50));
    QCOMPARE(moves.size(), qsizetype(1));
    QCOMPARE(moves[0].first, area);
    QCOMPARE(moves[0].second, QPoint(40, 50));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(40, 50));

    // Only the left button drags; a control above the area keeps its clicks.
    QTest::mousePress(area, Qt::RightButton, {}, QPoint(40, 50));
    QTest::mouseRelease(area, Qt::RightButton, {}, QPoint(40, 50));
    QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(moves.size(), qsizetype(1));
    // Without a focus policy, pressing the background does not take keyboard focus from another
    // widget.
    QCOMPARE(area->focusPolicy(), Qt::NoFocus);
}

void WindowDragAreaTest::withoutAWindowManagerTheWindowFollowsThePointer()
{
    // Offscreen there is no desktop to move windows: the window follows the pointer by itself
    // until the button is released.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("The desktop moves windows here.");
    QWidget window;
    window.setGeometry(100, 100, 300, 100);
    auto* area = new WindowDragArea(&window);
    area->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Read only once the window is exposed, so the expected positions start from where it really
    // ended up.
    const QPoint start = window.frameGeometry().topLeft();

    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(area, QPoint(40, 30));
    // The pointer goes from (10, 10) to (40, 30), so the window must shift by (30, 20).
    QTRY_COMPARE(window.frameGeometry().topLeft(), start + QPoint(30, 20));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(40, 30));
    // Released: moving the pointer again leaves the window where it is.
    QTest::mouseMove(area, QPoint(80, 60));
    // A drag that outlived the release would have carried the window further with this second
    // move.
    QCOMPARE(window.frameGeometry().topLeft(), start + QPoint(30, 20));
}

QTEST_MAIN(WindowDragAreaTest)
#include "tst_windowdragarea.moc"
