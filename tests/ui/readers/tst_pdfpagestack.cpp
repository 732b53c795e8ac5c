#include "ui/readers/PDFPageStack.h"
#include "ui/readers/PDFRenderCache.h"

#include <QTest>

using namespace lectoria;

namespace {

QImage picture(int width = 4)
{
    QImage image(width, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

class TestPDFPageStack : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesFitTheWidestIntoTheWidth()
    {
        // A portrait page, a wide one and one that could not be read.
        PDFPageStack stack({ QSizeF(400, 600), QSizeF(800, 400), QSizeF() });
        QVERIFY(stack.fitWidth(824));
        QCOMPARE(stack.scale(), 1.0);
        QVERIFY(!stack.fitWidth(824));
        QCOMPARE(stack.pageRect(0), QRectF(212, 12, 400, 600)); // centred
        QCOMPARE(stack.pageRect(1), QRectF(12, 624, 800, 400));
        QCOMPARE(stack.pageRect(2), QRectF(106, 1036, 612, 792)); // a letter page stands in
        QCOMPARE(stack.height(), 12 + 600 + 12 + 400 + 12 + 792 + 12.0);

        QVERIFY(stack.fitWidth(424));
        QCOMPARE(stack.scale(), 0.5);
        QCOMPARE(stack.pageRect(1), QRectF(12, 12 + 300 + 12, 400, 200));
        // Never below the smallest scale, however narrow.
        stack.fitWidth(0);
        QCOMPARE(stack.scale(), PDFPageStack::smallestScale);
    }

    void pagesMeetingABand_data()
    {
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        // Pages of 100 at scale 1: page i spans [12 + 112 i, 112 + 112 i).
        QTest::newRow("first page") << 0.0 << 50.0 << qint64(0) << qint64(1);
        QTest::newRow("across a break") << 100.0 << 130.0 << qint64(0) << qint64(2);
        QTest::newRow("inside page 500") << 56012.0 << 56050.0 << qint64(500) << qint64(501);
        QTest::newRow("in the margin, nearer page 3") << 343.0 << 344.0 << qint64(3) << qint64(4);
        QTest::newRow("the whole stack") << -10.0 << 1e9 << qint64(0) << qint64(1000);
        QTest::newRow("below it") << 2e6 << 3e6 << qint64(0) << qint64(0);
        QTest::newRow("empty band") << 50.0 << 50.0 << qint64(0) << qint64(0);
    }

    void pagesMeetingABand()
    {
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        PDFPageStack stack(std::vector<QSizeF>(1000, QSizeF(100, 100)));
        stack.fitWidth(124);
        QCOMPARE(stack.pagesBetween(top, bottom), std::make_pair(first, last));
    }

    void pointsMapBothWays()
    {
        PDFPageStack stack({ QSizeF(200, 300), QSizeF(200, 300) });
        stack.fitWidth(424); // scale 2
        // y-up page points: the page's top left corner is (0, 300).
        QCOMPARE(stack.toDocument(1, QPointF(0, 300)), stack.pageRect(1).topLeft());
        QCOMPARE(stack.toDocument(1, QPointF(200, 0)), stack.pageRect(1).bottomRight());
        QCOMPARE(stack.toDocument(0, QRectF(10, 250, 20, 10)), QRectF(12 + 20, 12 + 80, 40, 20));
        const QPointF point(100, 700);
        const qint64 page = stack.pageAt(point);
        QCOMPARE(page, qint64(1));
        QCOMPARE(stack.toDocument(page, stack.toPage(page, point)), point);
        // Beside the sheets only the nearest-page search finds one.
        QCOMPARE(stack.pageAt(QPointF(100, 5)), qint64(-1));
        QCOMPARE(stack.pageAt(QPointF(100, 5), true), qint64(0));
        QCOMPARE(stack.pageAt(QPointF(100, 1e6), true), qint64(1));
    }

    // Bounded by bytes, not by count: a 4 × 4 picture is 64 bytes, so a budget of 640 holds ten.
    void cacheDropsTheLeastRecentlyUsedBeyondItsBytes()
    {
        PDFRenderCache cache(640);
        const quint64 generation = cache.generation();
        for (qint64 page = 0; page < 10; ++page)
            QVERIFY(cache.insert(page, generation, picture()));
        QCOMPARE(cache.bytes(), 640);
        QVERIFY(cache.find(0)); // page 0 is used again: page 1 is now the oldest
        std::vector<qint64> dropped;
        QVERIFY(cache.insert(10, generation, picture(), &dropped));
        QCOMPARE(dropped, std::vector<qint64> { 1 });
        QVERIFY(cache.find(0));
        QVERIFY(!cache.find(1));
        // A page drawn again replaces its old picture; a picture four times as big makes room for itself.
        QVERIFY(cache.insert(10, generation, picture(16)));
        QCOMPARE(cache.find(10)->image.width(), 16);
        QVERIFY(cache.bytes() <= 640);
        QCOMPARE(cache.size(), 7);
    }

    // The page in view is drawn at its full size whenever the budget holds it; the other pages in
    // view get what is left, at least a quarter of their width (the first gives up room for that);
    // the pages beside them get what is left, smaller, or nothing below a quarter of their width.
    void planKeepsThePageInViewSharpWithinTheBudget_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QList<QSize>>("wanted");
        QTest::addColumn<int>("inView");
        QTest::addColumn<QList<QSize>>("planned");
        const QSize page(10, 10); // 400 bytes
        QTest::newRow("all fit") << qint64(1000) << QList<QSize> { page, page } << 1 << QList<QSize> { page, page };
        QTest::newRow("neighbour smaller")
            << qint64(600) << QList<QSize> { page, page } << 1 << QList<QSize> { page, QSize(7, 7) };
        QTest::newRow("no room for the neighbour")
            << qint64(420) << QList<QSize> { page, page, page } << 1 << QList<QSize> { page };
        QTest::newRow("page in view alone too large")
            << qint64(100) << QList<QSize> { page } << 1 << QList<QSize> { QSize(5, 5) };
        QTest::newRow("second page in view at its least")
            << qint64(420) << QList<QSize> { page, page, page } << 2 << QList<QSize> { page, QSize(2, 2) };
        QTest::newRow("first page in view gives room to the second")
            << qint64(400) << QList<QSize> { page, page } << 2 << QList<QSize> { QSize(9, 9), QSize(4, 4) };
        QTest::newRow("first page in view keeps its size for the next to scroll in")
            << qint64(400) << QList<QSize> { page, page } << 1 << QList<QSize> { QSize(9, 9), QSize(4, 4) };
        // A 1,900-point-wide reader at 2x: an A4 page is 82 MB at full size.
        const QSize wide(3800, 5374);
        QTest::newRow("wide window at 2x") << PDFRenderCache::defaultBudget << QList<QSize> { wide, wide, wide } << 1
                                           << QList<QSize> { wide, QSize(1831, 2590) };
        QTest::newRow("wide window at 2x, two pages in view")
            << PDFRenderCache::defaultBudget << QList<QSize> { wide, wide, wide } << 2
            << QList<QSize> { wide, QSize(1831, 2590) };
        // 2,600 points at 2x: one page alone is 152 MB.
        const QSize wider(5200, 7354);
        QTest::newRow("wider window at 2x, two pages in view")
            << PDFRenderCache::defaultBudget << QList<QSize> { wider, wider, wider } << 2
            << QList<QSize> { QSize(4013, 5675), QSize(1300, 1839) };
    }

    void planKeepsThePageInViewSharpWithinTheBudget()
    {
        QFETCH(qint64, budget);
        QFETCH(QList<QSize>, wanted);
        QFETCH(int, inView);
        QFETCH(QList<QSize>, planned);
        const PDFRenderCache cache(budget);
        std::vector<PDFRenderCache::Planned> pages;
        for (qsizetype i = 0; i < wanted.size(); ++i)
            pages.push_back({ 4 + i, wanted[i] });
        QList<QSize> sizes;
        qint64 bytes = 0;
        qint64 page = 4;
        for (const PDFRenderCache::Planned& entry : cache.plan(pages, size_t(inView))) {
            QCOMPARE(entry.page, page++);
            sizes.append(entry.size);
            bytes += PDFRenderCache::bytesOf(entry.size);
        }
        QCOMPARE(sizes, planned);
        QVERIFY(bytes <= budget);
    }

    // Kept pages stay within the budget while their pictures are as planned; one drawn larger than
    // its plan (the page in view before a scroll made it a neighbour) goes once the budget is passed.
    void keptPagesStayAsPlanned()
    {
        PDFRenderCache cache(384);
        const quint64 generation = cache.generation();
        cache.keep({ { 4, QSize(8, 4) }, { 5, QSize(8, 4) }, { 6, QSize(8, 4) } });
        for (qint64 page : { 3, 4, 5, 6 })
            QVERIFY(cache.insert(page, generation, picture(8))); // 128 bytes each
        QVERIFY(!cache.find(3));
        QCOMPARE(cache.size(), 3);
        QVERIFY(cache.isCurrent(4, QSize(8, 4)));
        QVERIFY(!cache.isCurrent(4, QSize(4, 2)));

        std::vector<qint64> dropped;
        cache.keep({ { 6, QSize(8, 4) }, { 5, QSize(4, 2) } }, &dropped);
        QCOMPARE(cache.size(), 3); // within the budget nothing needs to go
        QVERIFY(dropped.empty());
        QVERIFY(cache.find(4)); // used last: the oldest is now page 5, which outgrew its plan
        QVERIFY(cache.insert(7, generation, picture(8)));
        QVERIFY(cache.insert(8, generation, picture(8)));
        QCOMPARE(cache.bytes(), 384);
        QVERIFY(cache.isCurrent(6));
        QVERIFY(!cache.isCurrent(5));
        QVERIFY(!cache.isCurrent(4));
    }

    void pictureOfAnOlderGenerationIsRefused()
    {
        PDFRenderCache cache;
        const quint64 before = cache.generation();
        QVERIFY(cache.insert(3, before, picture()));
        const quint64 rescaled = cache.startGeneration();
        // A late picture for the old scale is dropped; the one held stays, no longer current.
        QVERIFY(!cache.insert(4, before, picture()));
        QVERIFY(!cache.find(4));
        QVERIFY(cache.find(3));
        QVERIFY(!cache.isCurrent(3));
        QVERIFY(cache.insert(3, rescaled, picture()));
        QVERIFY(cache.isCurrent(3));
        // A new document drops everything, and pictures for the old one with it.
        const quint64 reopened = cache.reset();
        QCOMPARE(cache.size(), 0);
        QVERIFY(!cache.insert(3, rescaled, picture()));
        QVERIFY(cache.insert(3, reopened, picture()));
        QVERIFY(!cache.insert(5, reopened, QImage()));
    }
};

QTEST_GUILESS_MAIN(TestPDFPageStack)
#include "tst_pdfpagestack.moc"
