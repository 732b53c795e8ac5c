#include "ui/readers/LinePlatePath.h"

#include <QTest>

using namespace lectoria;

using Rects = QList<QRectF>;
using Points = QList<QPointF>;

class TestLinePlatePath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outline_data()
    {
        QTest::addColumn<Rects>("lines");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<Points>("expected");

        QTest::newRow("one line is a rectangle")
            << Rects { QRectF(10, 0, 100, 20) } << 4.0 << Points { { 10, 0 }, { 110, 0 }, { 110, 20 }, { 10, 20 } };
        // Right edges 5 apart with radius 4 (< 8) snap to the larger; the lines meet half way.
        QTest::newRow("close right edges snap") << Rects { QRectF(0, 0, 100, 20), QRectF(0, 24, 105, 20) } << 4.0
                                                << Points { { 0, 0 }, { 105, 0 }, { 105, 44 }, { 0, 44 } };
        // A step of exactly two radii is kept.
        QTest::newRow("step of two radii kept")
            << Rects { QRectF(0, 0, 100, 20), QRectF(0, 24, 108, 20) } << 4.0
            << Points { { 0, 0 }, { 100, 0 }, { 100, 22 }, { 108, 22 }, { 108, 44 }, { 0, 44 } };
        QTest::newRow("close left edges snap to the smaller") << Rects { QRectF(3, 0, 97, 20),
            QRectF(0, 24, 100, 20) } << 4.0 << Points { { 0, 0 }, { 100, 0 }, { 100, 44 }, { 0, 44 } };
        // A shorter last line: a step on the right, the left edge straight (its points collinear).
        QTest::newRow("short last line") << Rects {
            QRectF(0, 0, 200, 20), QRectF(0, 20, 200, 20), QRectF(0, 40, 60, 20)
        } << 8.0 << Points { { 0, 0 }, { 200, 0 }, { 200, 40 }, { 60, 40 }, { 60, 60 }, { 0, 60 } };
        // Snapping runs until nothing changes: 2 → 9 → 14 needs a second pass for the first line.
        QTest::newRow("snapping repeats") << Rects { QRectF(0, 0, 2, 10), QRectF(0, 10, 9, 10), QRectF(0, 20, 14, 10) }
                                          << 4.0 << Points { { 0, 0 }, { 14, 0 }, { 14, 30 }, { 0, 30 } };
        QTest::newRow("empty rectangles dropped") << Rects { QRectF(0, 0, 0, 20), QRectF(0, 0, 50, 20),
            QRectF(0, 30, 40, 0) } << 4.0 << Points { { 0, 0 }, { 50, 0 }, { 50, 20 }, { 0, 20 } };
    }

    void outline()
    {
        QFETCH(Rects, lines);
        QFETCH(qreal, radius);
        QFETCH(Points, expected);
        QCOMPARE(linePlateOutline(lines, radius), expected);
    }

    void noPathWithoutArea()
    {
        QVERIFY(!linePlatePath({}, 4));
        QVERIFY(!linePlatePath({ QRectF(0, 0, 0, 10), QRectF(0, 0, 10, -1) }, 4));
    }

    void cornersAreRoundedWithTheSmallestRadius_data()
    {
        QTest::addColumn<QRectF>("line");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("expectedRadius");
        QTest::newRow("full radius") << QRectF(0, 0, 100, 40) << 8.0 << 8.0;
        // The short edge of 10 allows at most 5.
        QTest::newRow("half the shorter edge") << QRectF(0, 0, 100, 10) << 8.0 << 5.0;
        QTest::newRow("no radius is square") << QRectF(0, 0, 100, 40) << 0.0 << 0.0;
    }

    void cornersAreRoundedWithTheSmallestRadius()
    {
        QFETCH(QRectF, line);
        QFETCH(qreal, radius);
        QFETCH(qreal, expectedRadius);
        const auto path = linePlatePath({ line }, radius);
        QVERIFY(path);
        QCOMPARE(path->boundingRect(), line);
        // The corner itself is cut off by the arc; a point just inside the arc's reach is kept.
        const qreal inside = expectedRadius * (1 - 1 / std::sqrt(2.0));
        QCOMPARE(path->contains(line.topLeft() + QPointF(inside * 0.5, inside * 0.5)), expectedRadius == 0);
        QVERIFY(path->contains(line.topLeft() + QPointF(inside + 0.3, inside + 0.3)));
        // Edges stay straight between the arcs.
        QVERIFY(path->contains(QPointF(line.center().x(), line.top() + 0.1)));
    }

    void stepOfTwoRadiiIsRoundedWithTheFullRadius()
    {
        // The step edges are 8 wide and 22 tall: each corner keeps the radius of 4.
        const auto path = linePlatePath({ QRectF(0, 0, 100, 20), QRectF(0, 24, 108, 20) }, 4);
        QVERIFY(path);
        // The concave corner at (100, 22) is filled by the arc; the convex one at (108, 22) is cut.
        QVERIFY(path->contains(QPointF(101, 21.5)));
        QVERIFY(!path->contains(QPointF(107.8, 22.2)));
    }
};

QTEST_GUILESS_MAIN(TestLinePlatePath)
#include "tst_lineplatepath.moc"
