/*
 * Checks the map between a PDF's reading text and the places on its pages where that text was
 * found. The map is a list of segments, each tying a run of the reading text to an equally long
 * run on one page; spaces and breaks inserted between runs belong to no segment. The tests look up
 * both directions on one small sample, with the gaps, ends and negative values around it, and
 * repeat most lookups on an empty map. The last two carry a position over to a rebuilt map and
 * check that copies share their segments until one is edited.
 */
#include "documents/pdf/PDFTextMap.h"

#include <QTest>

using namespace lectoria;

using Segment = PDFTextMap::Segment;
using PageRange = PDFTextMap::PageRange;

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::vector<PageRange>)

namespace {

// Page 0 is "  The quick\nbrown fox." and the reading text "The quick brown fox."; page 1 has
// "contin-\nued" read as "contin-ued" with the hyphen kept (a segment of its own).
PDFTextMap sampleMap()
{
    // The numbers are the place in the reading text, the page, the place on that page and the
    // length. The first run covers reading units 0 to 8, and unit 9 is the inserted space. Units
    // 20 and 21 are the break between the pages, so the text ends at 32.
    return PDFTextMap({ { 0, 0, 2, 9 }, { 10, 0, 12, 10 }, { 22, 1, 0, 6 }, { 28, 1, 6, 1 }, { 29, 1, 8, 3 } });
}

} // namespace

class PDFTextMapTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contentLocation_data();
    void contentLocation();
    void segmentIndex_data();
    void segmentIndex();
    void pageRanges_data();
    void pageRanges();
    void carriesPositionsToARebuiltText();
    void copiesShareUntilOneChanges();
};

void PDFTextMapTest::contentLocation_data()
{
    QTest::addColumn<qint64>("page");
    QTest::addColumn<qint64>("pageLocation");
    QTest::addColumn<std::optional<qint64>>("expected");
    // The run starts at 2 on the page and at 0 in the text, so 5 becomes 0 + (5 - 2) = 3.
    QTest::newRow("inside the first line") << qint64(0) << qint64(5) << std::optional<qint64>(3);
    QTest::newRow("leading spaces snap forward") << qint64(0) << qint64(0) << std::optional<qint64>(0);
    QTest::newRow("line feed snaps to the next line") << qint64(0) << qint64(11) << std::optional<qint64>(10);
    QTest::newRow("last unit of a page") << qint64(0) << qint64(21) << std::optional<qint64>(19);
    // Past the last run of its page, a position moves on to the start of the next page's text, not
    // back to the end of its own.
    QTest::newRow("after the page's text, next page") << qint64(0) << qint64(40) << std::optional<qint64>(22);
    QTest::newRow("the kept hyphen") << qint64(1) << qint64(6) << std::optional<qint64>(28);
    QTest::newRow("gap inside a page") << qint64(1) << qint64(7) << std::optional<qint64>(29);
    // The last run covers 8 to 10 on page 1, so 11 has nothing after it to move to and gives no
    // value.
    QTest::newRow("after the last read text") << qint64(1) << qint64(11) << std::optional<qint64>();
    QTest::newRow("page after the last") << qint64(2) << qint64(0) << std::optional<qint64>();
    // Negative input gives no value. It does not snap forward to the first run, as a position in
    // the leading spaces does.
    QTest::newRow("negative page") << qint64(-1) << qint64(5) << std::optional<qint64>();
    QTest::newRow("negative position") << qint64(1) << qint64(-3) << std::optional<qint64>();
}

void PDFTextMapTest::contentLocation()
{
    QFETCH(qint64, page);
    QFETCH(qint64, pageLocation);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(sampleMap().contentLocation(page, pageLocation), expected);
    QCOMPARE(PDFTextMap().contentLocation(page, pageLocation), std::optional<qint64>());
}

void PDFTextMapTest::segmentIndex_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qsizetype>("expected");
    QTest::newRow("start") << qint64(0) << qsizetype(0);
    QTest::newRow("last unit of a segment") << qint64(8) << qsizetype(0);
    // An offset in a gap yields the run that follows: the first run ends at 9, so 9 already
    // belongs to index 1.
    QTest::newRow("joining space belongs to the next") << qint64(9) << qsizetype(1);
    QTest::newRow("paragraph break belongs to the next") << qint64(21) << qsizetype(2);
    QTest::newRow("last unit") << qint64(31) << qsizetype(4);
    // From the end of the text on, the result is the number of segments, 5, which is no valid
    // index. Callers have to check for it before they read a segment.
    QTest::newRow("end of the text") << qint64(32) << qsizetype(5);
    QTest::newRow("far past the end") << qint64(1000) << qsizetype(5);
}

void PDFTextMapTest::segmentIndex()
{
    QFETCH(qint64, offset);
    QFETCH(qsizetype, expected);
    QCOMPARE(sampleMap().segmentIndex(offset), expected);
    QCOMPARE(PDFTextMap().segmentIndex(offset), qsizetype(0));
}

void PDFTextMapTest::pageRanges_data()
{
    QTest::addColumn<qint64>("lower");
    QTest::addColumn<qint64>("upper");
    QTest::addColumn<std::vector<PageRange>>("expected");
    // The ranges give page, place and length. Units 4 to 8 lie at 6 to 10 on the page and units 10
    // to 14 at 12 to 16; the line feed at 11 keeps them apart.
    QTest::newRow("across a line feed: not merged")
        << qint64(4) << qint64(15) << std::vector<PageRange> { { 0, 6, 5 }, { 0, 12, 5 } };
    // The hyphen's run starts at 6, just where "contin" ends, so the two become one range of 7.
    // The line feed at 7 splits off "ued".
    QTest::newRow("word with its kept hyphen merges")
        << qint64(22) << qint64(32) << std::vector<PageRange> { { 1, 0, 7 }, { 1, 8, 3 } };
    // Units 20 and 21 were inserted between the pages and add nothing to either range.
    QTest::newRow("across pages") << qint64(18) << qint64(24) << std::vector<PageRange> { { 0, 20, 2 }, { 1, 0, 2 } };
    QTest::newRow("only an inserted space") << qint64(9) << qint64(10) << std::vector<PageRange> {};
    QTest::newRow("empty range") << qint64(5) << qint64(5) << std::vector<PageRange> {};
    QTest::newRow("from the end") << qint64(32) << qint64(40) << std::vector<PageRange> {};
    QTest::newRow("inverted") << qint64(15) << qint64(4) << std::vector<PageRange> {};
    // A negative start empties the result, although units 0 to 4 would lie in the text: the range
    // is refused, not cut to fit.
    QTest::newRow("negative start") << qint64(-4) << qint64(5) << std::vector<PageRange> {};
    QTest::newRow("wholly negative") << qint64(-9) << qint64(-2) << std::vector<PageRange> {};
}

void PDFTextMapTest::pageRanges()
{
    QFETCH(qint64, lower);
    QFETCH(qint64, upper);
    QFETCH(std::vector<PageRange>, expected);
    QCOMPARE(sampleMap().pageRanges(lower, upper), expected);
    QVERIFY(PDFTextMap().pageRanges(lower, upper).empty());
}

void PDFTextMapTest::carriesPositionsToARebuiltText()
{
    // The same pages rebuilt with a header read first: "Header\n\nThe quick brown fox. …".
    PDFTextMap rebuilt({ { 0, 0, 30, 6 }, { 8, 0, 2, 9 }, { 18, 0, 12, 10 } });
    const PDFTextMap old = sampleMap();
    const Segment& segment = old.segments()[static_cast<size_t>(old.segmentIndex(12))];
    // Offset 12 lies 2 into the second run, which gives 14 on the page. The maximum is for offsets
    // in a gap: 9 would give -1, and the position has to be the run's start.
    const qint64 pageLocation = segment.pageLocation + std::max<qint64>(12 - segment.contentLocation, 0);
    // The header is read first but stands at 30 on the page, so runs are not in page order here.
    // The lookup must find the run holding 14, not snap to the header's run, and gives 18 + 2 =
    // 20.
    QCOMPARE(rebuilt.contentLocation(segment.page, pageLocation), std::optional<qint64>(20));
}

// A book's map goes from the import to the player and the reader: its copies share the segments,
// and a change to one copy leaves the others as they were.
void PDFTextMapTest::copiesShareUntilOneChanges()
{
    const PDFTextMap original = sampleMap();
    PDFTextMap copy = original;
    // Equal addresses show that the copy shares the storage; equal contents alone would not.
    QCOMPARE(copy.segments().data(), original.segments().data());
    QCOMPARE(copy, original);

    // This copies the elements themselves, so it still shows the old state if the edit below
    // reached the original.
    const std::vector<Segment> before = original.segments();
    // Both calls must return the same vector, or the iterator would belong to another one. The
    // first call may detach the copy from the original, but the second must not detach it again.
    copy.editSegments().erase(copy.editSegments().begin());
    QCOMPARE(original.segments(), before);
    QCOMPARE(copy.segments().size(), before.size() - 1);
    QVERIFY(copy != original);

    PDFTextMap empty;
    QVERIFY(empty.segments().empty());
    empty.editSegments().push_back(before.front());
    QCOMPARE(empty.segmentIndex(0), qsizetype(0));
    // Another empty map stays empty after the edit, so default-made maps must not share storage
    // that an edit can write to.
    QVERIFY(PDFTextMap().segments().empty());
}

QTEST_APPLESS_MAIN(PDFTextMapTest)
#include "tst_pdftextmap.moc"
