/*
 * Checks which clicks a button accepts for its hit shape, and how its content dims while it is
 * pressed or disabled. A subclass that paints nothing is used, so the results come from the base
 * class alone.
 */
#include "ui/kit/PlainButton.h"

#include <QSignalSpy>
#include <QTest>

using namespace lectoria;

Q_DECLARE_METATYPE(lectoria::PlainButton::HitShape)

namespace {

class Button final : public PlainButton {
public:
    // The points in the click table are worked out for this size and have to change with it.
    Button() { setFixedSize(44, 44); }

protected:
    void paintContent(QPainter&) override { }
};

} // namespace

class PlainButtonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void takesClicksInItsShape_data();
    void takesClicksInItsShape();
    void dimsWhenDisabledOrPressed();
};

void PlainButtonTest::takesClicksInItsShape_data()
{
    QTest::addColumn<PlainButton::HitShape>("shape");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("clicked");
    QTest::newRow("rectangle, corner") << PlainButton::HitShape::rectangle << QPoint(1, 1) << true;
    // The circle has its centre at about (22, 22) and a radius of 22. The corner point (1, 1) is
    // 21 off on both axes, about 29.7 away, and misses; (22, 1) is 21 away and hits.
    QTest::newRow("circle, corner") << PlainButton::HitShape::circle << QPoint(1, 1) << false;
    QTest::newRow("circle, centre") << PlainButton::HitShape::circle << QPoint(22, 22) << true;
    QTest::newRow("circle, edge") << PlainButton::HitShape::circle << QPoint(22, 1) << true;
}

void PlainButtonTest::takesClicksInItsShape()
{
    QFETCH(PlainButton::HitShape, shape);
    QFETCH(QPoint, at);
    QFETCH(bool, clicked);
    Button button;
    button.setHitShape(shape);
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, at);
    QCOMPARE(clicks.size(), clicked ? 1 : 0);
}

void PlainButtonTest::dimsWhenDisabledOrPressed()
{
    QWidget parent;
    auto* button = new Button;
    // Attached before the parent is shown, since a child added to a visible parent stays hidden
    // until it is shown itself. The parent then also deletes the button.
    button->setParent(&parent);
    button->setHelp(QStringLiteral("Play"));
    QCOMPARE(button->toolTip(), QStringLiteral("Play"));
    QCOMPARE(button->accessibleName(), QStringLiteral("Play"));
    parent.show();
    QCOMPARE(button->contentOpacity(), 1.0);
    button->setDown(true);
    QCOMPARE(button->contentOpacity(), 0.7);
    button->setDown(false);
    // Disabled through an ancestor, as the player card disables its controls.
    parent.setEnabled(false);
    QCOMPARE(button->contentOpacity(), 0.4);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    // Without a position the click goes to the widget's centre, so it is the disabled state that
    // stops it and not the hit shape.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks.size(), 0);
}

QTEST_MAIN(PlainButtonTest)
#include "tst_plainbutton.moc"
