/*
 * Sends mouse events to an overlay that covers a push button and checks that the overlay's action
 * runs on the left press, while neither the button nor the window behind reacts. The button and
 * the action append to one log, so a single comparison shows what ran and how often. Presses that
 * get through to the window are counted separately by Background.
 */
#include "player/MouseDownActionOverlay.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace lectoria;

namespace {

// A window that counts the presses reaching it: what a movable background would see.
class Background final : public QWidget {
public:
    int presses = 0;

protected:
    // Qt passes a mouse press that a child leaves unaccepted on to its parent, which is how a
    // press not taken by the overlay or the button would arrive here.
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

// The window owns the button as its parent, so the raw pointers are good for as long as the window
// is. The callbacks capture this, so a fixture must stay where it was built.
struct Fixture {
    std::unique_ptr<Background> window = std::make_unique<Background>();
    QPushButton* control = new QPushButton(QStringLiteral("Read"), window.get());
    MouseDownActionOverlay* overlay = nullptr;
    QStringList log;

    Fixture()
    {
        window->resize(200, 100);
        control->setGeometry(20, 20, 120, 44);
        QObject::connect(control, &QPushButton::pressed, [this] { log << QStringLiteral("control"); });
        overlay = new MouseDownActionOverlay([this] { log << QStringLiteral("action"); }, control);
        // In the button's own coordinates, from (0, 0) to 120 by 44, so the tests' point (30, 20)
        // lies inside.
        overlay->setGeometry(control->rect());
        window->show();
    }
};

} // namespace

class MouseDownActionOverlayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsOnThePressAndSwallowsTheClick();
    void eachPressRunsTheActionAgain();
    void otherButtonsAndNoActionDoNothing();
    void theLatestActionRuns();
};

void MouseDownActionOverlayTest::runsOnThePressAndSwallowsTheClick()
{
    Fixture fixture;
    QTest::mousePress(fixture.overlay, Qt::LeftButton, {}, QPoint(30, 20));
    // At once, before any release.
    QCOMPARE(fixture.log, QStringList { "action" });
    // Moves and releases at another point that is still over the button, where a button that had
    // seen the press would count a click.
    QTest::mouseMove(fixture.overlay, QPoint(90, 30));
    QTest::mouseRelease(fixture.overlay, Qt::LeftButton, {}, QPoint(90, 30));
    // Neither the control below nor the window's background saw the click.
    QCOMPARE(fixture.log, QStringList { "action" });
    QCOMPARE(fixture.window->presses, 0);
    QCOMPARE(fixture.overlay->focusPolicy(), Qt::NoFocus);
}

void MouseDownActionOverlayTest::eachPressRunsTheActionAgain()
{
    Fixture fixture;
    // A quick double click as the window system delivers it: each press, then the double click.
    const QPointF at(30, 20);
    const QPointF global = fixture.overlay->mapToGlobal(at);
    // The button that caused the event is the left one throughout; `buttons` is what is still held
    // afterwards, so a release passes NoButton.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(fixture.overlay, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // Two presses and one double click give two actions: the double click event comes on top of
    // the second press and must not run the action a third time.
    QCOMPARE(fixture.log, (QStringList { "action", "action" }));
    QCOMPARE(fixture.window->presses, 0);
}

void MouseDownActionOverlayTest::otherButtonsAndNoActionDoNothing()
{
    Fixture fixture;
    QTest::mousePress(fixture.overlay, Qt::RightButton, {}, QPoint(30, 20));
    QTest::mouseRelease(fixture.overlay, Qt::RightButton, {}, QPoint(30, 20));
    QVERIFY(fixture.log.isEmpty());
    // A secondary click is not the overlay's: it goes on to the window.
    fixture.window->presses = 0;

    fixture.overlay->setAction({});
    QTest::mousePress(fixture.overlay, Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseRelease(fixture.overlay, Qt::LeftButton, {}, QPoint(30, 20));
    // Still swallowed.
    QVERIFY(fixture.log.isEmpty());
    QCOMPARE(fixture.window->presses, 0);
}

void MouseDownActionOverlayTest::theLatestActionRuns()
{
    Fixture fixture;
    // Replaces the action given to the constructor, so the log holds "second" alone and no
    // "action" beside it.
    fixture.overlay->setAction([&] { fixture.log << QStringLiteral("second"); });
    QTest::mousePress(fixture.overlay, Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(fixture.log, QStringList { "second" });
}

QTEST_MAIN(MouseDownActionOverlayTest)
#include "tst_mousedownactionoverlay.moc"
