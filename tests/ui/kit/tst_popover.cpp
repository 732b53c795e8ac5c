#include "ui/kit/Popover.h"

#include <QScrollArea>

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTest>

using namespace lectoria;

Q_DECLARE_METATYPE(Popover::Side)

namespace {
const QRect screen(0, 0, 1280, 800);
const QSize content(200, 100);
} // namespace

class PopoverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
    void staysOnScreenAlongTheEdge();
    void flipsAtTheScreenEdge();
    void secondClickOnTheAnchorOnlyCloses();
    void contentOfFixedSizeGetsItsRoom();
    void contentLeavesTheRoundedEdgeSmooth();
};

void PopoverTest::placement_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<Popover::Side>("preferred");
    QTest::addColumn<Popover::Side>("side");
    QTest::addColumn<QRect>("geometry");

    const int arrow = Popover::kArrowLength, gap = Popover::kGap;
    // Anchor 44×44 in the middle of the screen: every side fits and is kept.
    const QRect middle(600, 400, 44, 44);
    QTest::newRow("below") << middle << Popover::Side::bottom << Popover::Side::bottom
                           << QRect(522, 444 + gap, 200, 100 + arrow);
    QTest::newRow("above") << middle << Popover::Side::top << Popover::Side::top
                           << QRect(522, 400 - gap - 100 - arrow, 200, 100 + arrow);
    QTest::newRow("trailing") << middle << Popover::Side::trailing << Popover::Side::trailing
                              << QRect(644 + gap, 372, 200 + arrow, 100);
    QTest::newRow("leading") << middle << Popover::Side::leading << Popover::Side::leading
                             << QRect(600 - gap - 200 - arrow, 372, 200 + arrow, 100);
    // Near an edge the preferred side lacks room and the opposite side has it.
    QTest::newRow("below flips above at the bottom edge") << QRect(600, 720, 44,
        44) << Popover::Side::bottom << Popover::Side::top << QRect(522, 720 - gap - 100 - arrow, 200, 100 + arrow);
    QTest::newRow("above flips below at the top edge")
        << QRect(600, 10, 44, 44) << Popover::Side::top << Popover::Side::bottom
        << QRect(522, 54 + gap, 200, 100 + arrow);
    QTest::newRow("trailing flips leading at the right edge")
        << QRect(1200, 400, 44, 44) << Popover::Side::trailing << Popover::Side::leading
        << QRect(1200 - gap - 200 - arrow, 372, 200 + arrow, 100);
    QTest::newRow("leading flips trailing at the left edge")
        << QRect(20, 400, 44, 44) << Popover::Side::leading << Popover::Side::trailing
        << QRect(64 + gap, 372, 200 + arrow, 100);
    // Neither side has room for the bubble: the roomier one wins, and the bubble is pulled onto
    // the screen over the anchor.
    QTest::newRow("no room on either side") << QRect(600, 80, 44, 680) << Popover::Side::bottom << Popover::Side::top
                                            << QRect(522, Popover::kScreenMargin, 200, 100 + arrow);
}

void PopoverTest::placement()
{
    QFETCH(QRect, anchor);
    QFETCH(Popover::Side, preferred);
    QFETCH(Popover::Side, side);
    QFETCH(QRect, geometry);
    const Popover::Placement placement = Popover::place(anchor, content, preferred, screen);
    QCOMPARE(placement.side, side);
    QCOMPARE(placement.geometry, geometry);
    QVERIFY(screen.contains(placement.geometry));
}

void PopoverTest::staysOnScreenAlongTheEdge()
{
    // An anchor in the top-left corner: the bubble is pushed right, and its arrow still points
    // at the anchor's centre.
    const Popover::Placement placement = Popover::place(QRect(0, 0, 30, 30), content, Popover::Side::bottom, screen);
    QCOMPARE(placement.side, Popover::Side::bottom);
    QCOMPARE(placement.geometry.left(), Popover::kScreenMargin);
    QCOMPARE(placement.arrowOffset, Popover::kCornerRadius + Popover::kArrowWidth / 2);
    const Popover::Placement centred = Popover::place(QRect(600, 400, 44, 44), content, Popover::Side::bottom, screen);
    QCOMPARE(centred.geometry.left() + centred.arrowOffset, 622);
}

void PopoverTest::flipsAtTheScreenEdge()
{
    QWidget window;
    window.resize(300, 200);
    auto* anchor = new QPushButton(QStringLiteral("Speed"), &window);
    anchor->setGeometry(100, 150, 60, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    // Put the window's anchor close to the bottom of the screen.
    window.move(available.left() + 200, available.bottom() - 200);
    QTRY_COMPARE(window.pos(), QPoint(available.left() + 200, available.bottom() - 200));

    Popover popover;
    auto* label = new QLabel(QStringLiteral("1.25×"));
    label->setFixedSize(110, 150);
    popover.setContent(label);
    popover.showFor(anchor, Popover::Side::bottom);
    QCOMPARE(popover.shownSide(), Popover::Side::top);
    const QRect anchorOnScreen(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QVERIFY(popover.geometry().bottom() < anchorOnScreen.top());
    QVERIFY(available.contains(popover.geometry()));
    // The content sits in the bubble, clear of the arrow.
    QCOMPARE(label->geometry(), QRect(0, 0, popover.width(), popover.height() - Popover::kArrowLength));
    popover.close();
}

void PopoverTest::secondClickOnTheAnchorOnlyCloses()
{
    QWidget window;
    window.resize(300, 200);
    auto* anchor = new QPushButton(QStringLiteral("Voice"), &window);
    anchor->setGeometry(20, 20, 80, 30);
    Popover popover(&window);
    popover.setContent(new QLabel(QStringLiteral("Bella")));
    int opened = 0;
    connect(anchor, &QPushButton::clicked, &popover, [&] {
        ++opened;
        popover.showFor(anchor, Popover::Side::bottom);
    });
    QSignalSpy closed(&popover, &Popover::closed);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(popover.testAttribute(Qt::WA_NoMouseReplay));

    // Clicks go through the window system, as a user's do, so that the open popup sees them.
    QWindow* windowHandle = window.windowHandle();
    const QPoint onAnchor = anchor->geometry().center();
    QTest::mouseClick(windowHandle, Qt::LeftButton, {}, onAnchor);
    QCOMPARE(opened, 1);
    QTRY_VERIFY(popover.isVisible());

    // The press outside the popup closes it and is swallowed: the anchor does not open it again.
    // (A replayed press is posted; let it arrive before the button is released, as it would.)
    QTest::mousePress(windowHandle, Qt::LeftButton, {}, onAnchor);
    QCoreApplication::processEvents();
    QTest::mouseRelease(windowHandle, Qt::LeftButton, {}, onAnchor);
    QTRY_VERIFY(!popover.isVisible());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(opened, 1);
}

void PopoverTest::contentOfFixedSizeGetsItsRoom()
{
    // A scrolling list of fixed size hints at less than it needs.
    Popover popover;
    auto* list = new QScrollArea;
    list->setFixedSize(260, 420);
    QVERIFY(list->sizeHint().height() < 420);
    popover.setContent(list);
    popover.showAt(QRect(500, 700, 44, 44), Popover::Side::top, QRect(0, 0, 1200, 900));
    QCOMPARE(list->size(), QSize(260, 420));
    QCOMPARE(popover.height(), 420 + Popover::kArrowLength);
    popover.close();
}

// Content that paints its whole rectangle (a list on its own background) stays inside the bubble's
// rounded edge, so the corners keep their smooth, partly covered pixels and the border shows.
void PopoverTest::contentLeavesTheRoundedEdgeSmooth()
{
    Popover popover;
    auto* content = new QWidget;
    content->setFixedSize(200, 120);
    QPalette dark = content->palette();
    dark.setColor(QPalette::Window, Qt::black);
    content->setPalette(dark);
    content->setAutoFillBackground(true);
    popover.setContent(content);
    popover.showAt(QRect(500, 100, 44, 44), Popover::Side::bottom, QRect(0, 0, 1200, 900));
    const QImage picture = popover.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = picture.devicePixelRatio();
    // The body's top-left corner, below the arrow.
    const QPoint corner(0, static_cast<int>(Popover::kArrowLength * ratio));
    QCOMPARE(qAlpha(picture.pixel(corner)), 0);
    int partlyCovered = 0;
    const int span = static_cast<int>(Popover::kCornerRadius * ratio);
    for (int y = 0; y < span; ++y) {
        for (int x = 0; x < span; ++x) {
            const int alpha = qAlpha(picture.pixel(corner + QPoint(x, y)));
            if (alpha > 0 && alpha < 255)
                ++partlyCovered;
        }
    }
    QVERIFY2(partlyCovered > 0, "the corner is cut to whole pixels");
    // The outermost pixels of a straight edge are the bubble's border, not the content.
    const QRgb edge = picture.pixel(picture.width() / 2, picture.height() - 1);
    QVERIFY(qAlpha(edge) > 0);
    QVERIFY(qRed(edge) > 64);
    popover.close();
}

QTEST_MAIN(PopoverTest)
#include "tst_popover.moc"
