/*
 * Checks how running headers and footers are found on PDF pages, from the folding of a line's text
 * to the final map from line to page edge. The tests build up in layers: normalizedKey() and
 * isSimilar() work on strings, candidates() on one page, detect() on whole books, and examples()
 * on a map of lines already marked. Generated body text keeps pages unlike each other, so that
 * matches come from the planted titles and footers. Expected results name a line by its page and
 * its index in the page's list, not by its height.
 */
#include "LayoutFixtures.h"
#include "documents/pdf/PDFRunningLineDetector.h"

#include <QTest>

using namespace lectoria;
using namespace lectoria::test;
using LineID = PDFLayout::LineID;
using RunningLines = std::map<LineID, PDFPageEdge>;

// The macro takes one argument, and the comma inside the std::map type would split it in two, so
// the alias is declared instead. The declaration lets the map pass through addColumn() and QFETCH.
Q_DECLARE_METATYPE(RunningLines)

namespace QTest {
// QCOMPARE calls this to print both maps when they differ, one "(page,line)=edge" entry per line.
// Qt Test releases the result with delete[], so it has to come from qstrdup().
template <> char* toString(const RunningLines& lines)
{
    QString text;
    for (const auto& [id, edge] : lines)
        text += QStringLiteral("(%1,%2)=%3 ").arg(id.page).arg(id.line).arg(pdfPageEdgeName(edge));
    return qstrdup(text.toUtf8().constData());
}
} // namespace QTest

namespace {

// Body text that differs from page to page even after numbers are folded.
QString prose(int seed)
{
    static const QStringList words { QStringLiteral("river"), QStringLiteral("lantern"), QStringLiteral("orchard"),
        QStringLiteral("quietly"), QStringLiteral("marble"), QStringLiteral("harbour"), QStringLiteral("window"),
        QStringLiteral("cinnamon"), QStringLiteral("tower"), QStringLiteral("velvet"), QStringLiteral("meadow") };
    QStringList picked;
    // The step between picks is 2 to 5 and there are 11 words, a prime number, so the five picks
    // are always distinct. Seed 1 steps by 3 from index 7 and takes 7, 10, 2, 5, 8: "cinnamon
    // meadow orchard harbour tower". The text repeats after 44 seeds, so very long books need
    // noise() instead.
    for (int i = 0; i < 5; ++i)
        picked.append(words[(seed * 7 + i * (seed % 4 + 2)) % words.size()]);
    return picked.join(u' ');
}

// Letters that no other call gives again, near enough: a body line unlike every other.
QString noise(quint32 seed)
{
    QString text;
    for (int i = 0; i < 40; ++i) {
        // The product wraps around at 32 bits, which is well defined because the seed is unsigned.
        // The same seed gives the same letters on every run.
        seed = seed * 1103515245 + 12345;
        // The low bits of such a generator repeat in short cycles, so the letter is taken from the
        // upper 16 bits.
        text += QChar(u'a' + static_cast<char16_t>((seed >> 16) % 26));
    }
    return text;
}

// Heights grow upward: the header's centre lies at 785 and the footer's at 45. The height of 10
// matters too, since detect_data() shifts this box by just that much, and by a little more, to
// test how far centres may lie apart.
const QRectF headerBox(72, 780, 200, 10);
const QRectF footerBox(280, 30, 40, 10);

// A page with a header, four body lines and a footer.
PDFLayout::Page bookPage(const QString& header, const QString& footer, int seed)
{
    std::vector<FixtureLine> lines { { header, headerBox } };
    // Four body lines make six in all, which keeps the header at index 0 and the footer at index
    // 5, and keeps the top three lines apart from the bottom three. The seeds run from seed * 5 +
    // 1 to seed * 5 + 4, so two pages with different seeds never share one.
    for (int row = 1; row <= 4; ++row)
        lines.push_back({ prose(seed * 5 + row), bodyLine(row) });
    lines.push_back({ footer, footerBox });
    return makePage(lines);
}

} // namespace

// Qt Test runs the slot ending in _data first and then calls the slot of the same name once for
// each row it added.
class PDFRunningLinesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalizedKey_data();
    void normalizedKey();
    void similarity_data();
    void similarity();
    void similarityAtTheLimitOfEdits();
    void candidatesOrderAndEmptyKeys();
    void detect_data();
    void detect();
    void examples();
};

void PDFRunningLinesTest::normalizedKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("page of") << QStringLiteral("  Page 12 of 340 ") << QStringLiteral("page # of #");
    // White space between two numbers keeps them as two marks; digits that touch fold into one.
    QTest::newRow("separate numbers") << QStringLiteral("12 34") << QStringLiteral("# #");
    // Tabs, a line feed and the line separator U+2028 all count as white space, and each run of
    // them becomes a single space.
    QTest::newRow("white-space runs and line breaks") << QStringLiteral("A\t\t B\n\u2028C") << QStringLiteral("a b c");
    // Numbers are more than the digits 0 to 9 here: the Roman numeral twelve and the fraction one
    // half stand side by side and fold into one mark, and an Arabic-Indic three gives the other.
    QTest::newRow("other numeric types") << QString::fromUtf8("Chapter \u216B\u00BD, part \u0663")
                                         << QStringLiteral("chapter #, part #");
    QTest::newRow("full lower-case mapping")
        << QString::fromUtf8("\u0130stanbul") << QString::fromUtf8("i\u0307stanbul");
    // The no-break space is trimmed as well, which leaves an empty key. Lines with such a key are
    // no candidates, as candidatesOrderAndEmptyKeys() shows.
    QTest::newRow("only white space") << QStringLiteral(" \u00A0 ") << QString();
}

void PDFRunningLinesTest::normalizedKey()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(PDFRunningLineDetector::normalizedKey(text), key);
}

void PDFRunningLinesTest::similarity_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("similar");
    // The limit is a little less than a fifth of the longer length, rounded down, so multiples of
    // five fall one short: length 5 allows 0 edits, 10 allows 1, 15 allows 2 and 20 allows 3.
    // Length 6 already allows 1.
    QTest::newRow("5, one edit: limit 0") << "abcde"
                                          << "abcdf" << false;
    QTest::newRow("6, one edit: limit 1") << "abcdef"
                                          << "abcdeg" << true;
    QTest::newRow("10, one edit: limit 1") << "abcdefghij"
                                           << "abcdefghiX" << true;
    QTest::newRow("10, two edits: limit 1") << "abcdefghij"
                                            << "abcdefghXY" << false;
    QTest::newRow("15, three edits: limit 2") << "abcdefghijklmno"
                                              << "abcdefghijklXYZ" << false;
    QTest::newRow("14, two edits: limit 2") << "abcdefghijklmn"
                                            << "abcdefghijklXY" << true;
    QTest::newRow("20, three edits: limit 3") << "abcdefghijklmnopqrst"
                                              << "abcdefghijklmnopqXYZ" << true;
    // The difference in length is itself a lower bound for the edits: 2 here, against a limit of 1
    // for length 10.
    QTest::newRow("lengths 8 and 10") << "abcdefgh"
                                      << "abcdefghij" << false;
    // The longer text sets the limit: 12 allows 2 edits, where 10 would allow 1. The next row adds
    // a changed first letter to the two extra ones and so goes over it.
    QTest::newRow("lengths 10 and 12, distance 2") << "abcdefghij"
                                                   << "abcdefghijkl" << true;
    QTest::newRow("lengths 10 and 12, distance 3") << "abcdefghij"
                                                   << "Xbcdefghijkl" << false;
    QTest::newRow("lengths 10 and 13") << "abcdefghij"
                                       << "abcdefghijklm" << false;
    // No edits are needed and none are allowed, so two empty texts are similar, while a single
    // letter against nothing is already one edit too many.
    QTest::newRow("both empty") << ""
                                << "" << true;
    QTest::newRow("one empty") << ""
                               << "a" << false;
    QTest::newRow("page numbers") << "page #"
                                  << "page #" << true;
}

void PDFRunningLinesTest::similarity()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, similar);
    QCOMPARE(PDFRunningLineDetector::isSimilar(a, b), similar);
    // Swapping the texts must not change the answer, whichever of them is the longer.
    QCOMPARE(PDFRunningLineDetector::isSimilar(b, a), similar);
}

namespace {

// The whole table of edits, every cell, as the rule reads: similar within a fifth of the longer text.
bool fullySimilar(const QString& a, const QString& b)
{
    const qsizetype maxLength = std::max(a.size(), b.size());
    // The factor is slightly below 0.2 and the cast cuts off the fraction, so 10 gives 1 and not
    // 2. With a plain 0.2 this table would disagree with the detector's limits at multiples of
    // five.
    const auto limit = static_cast<qsizetype>(static_cast<double>(maxLength) * 0.19999999999999996);
    std::vector<std::vector<qsizetype>> edits(
        static_cast<size_t>(a.size() + 1), std::vector<qsizetype>(static_cast<size_t>(b.size() + 1)));
    for (qsizetype i = 0; i <= a.size(); ++i) {
        for (qsizetype j = 0; j <= b.size(); ++j) {
            qsizetype& cell = edits[size_t(i)][size_t(j)];
            // Turning an empty prefix into one of length n, or back, takes n edits. These cells
            // also spare the code below from reading index -1.
            if (i == 0 || j == 0) {
                cell = i + j;
                continue;
            }
            const qsizetype substitution = edits[size_t(i - 1)][size_t(j - 1)] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            // The cheapest of three ways to reach this cell: drop a letter of a, add a letter of
            // b, or go on from both shorter prefixes, which is free when the letters are equal.
            cell = std::min({ edits[size_t(i - 1)][size_t(j)] + 1, edits[size_t(i)][size_t(j - 1)] + 1, substitution });
        }
    }
    return edits[size_t(a.size())][size_t(b.size())] <= limit;
}

} // namespace

// Texts a few edits apart, up to well past the limit, with their edits at either end and in between:
// the judgement agrees with the whole table's for every pair.
void PDFRunningLinesTest::similarityAtTheLimitOfEdits()
{
    // A fixed start value makes each run test the same 3000 pairs, so a failure can be repeated.
    quint32 seed = 11;
    const auto next = [&seed](quint32 below) {
        seed = seed * 1103515245 + 12345;
        return ((seed >> 16) & 0x7FFF) % below;
    };
    // With so few letters, chance matches are frequent and many alignments compete, which is
    // harder on a shortcut than texts of distinct letters.
    const QString letters = QStringLiteral("ab #c");
    int similar = 0;
    int dissimilar = 0;
    for (int pair = 0; pair < 3000; ++pair) {
        QString a;
        // The length, 0 to 59, is drawn once in the loop's first part; the condition then counts
        // the letters appended.
        for (quint32 length = next(60); a.size() < qsizetype(length);)
            a += letters.at(next(quint32(letters.size())));
        QString b = a;
        // Up to 15 edits go past the limit even for the longest a, where 59 letters allow 11.
        // Edits may undo each other, so their number is no measure of the distance and
        // fullySimilar() has to decide.
        for (quint32 edits = next(16); edits > 0; --edits) {
            // The position may equal the length: an insertion then appends, a removal does
            // nothing, and a replacement has to be skipped because there is no letter to
            // overwrite.
            const auto at = qsizetype(next(quint32(b.size() + 1)));
            switch (next(3)) {
            case 0:
                b.insert(at, letters.at(next(quint32(letters.size()))));
                break;
            case 1:
                b.remove(at, 1);
                break;
            default:
                if (at < b.size())
                    b[at] = letters.at(next(quint32(letters.size())));
            }
        }
        const bool expected = fullySimilar(a, b);
        (expected ? similar : dissimilar) += 1;
        if (PDFRunningLineDetector::isSimilar(a, b) != expected || PDFRunningLineDetector::isSimilar(b, a) != expected)
            QFAIL(qPrintable(QStringLiteral("\"%1\" and \"%2\": expected %3").arg(a, b).arg(expected)));
    }
    // Both answers are well represented.
    QVERIFY(similar > 300);
    QVERIFY(dissimilar > 300);
}

void PDFRunningLinesTest::candidatesOrderAndEmptyKeys()
{
    // Lines given bottom-up, one with equal centre to another and one without a key.
    const std::vector<PDFLayout::Page> pages { makePage(
        { { QStringLiteral("bottom"), bodyLine(9) }, { QStringLiteral("top"), bodyLine(0) },
            { QStringLiteral("  "), bodyLine(1) }, { QStringLiteral("second"), bodyLine(2) },
            { QStringLiteral("second too"), bodyLine(2, 300, 50) }, { QStringLiteral("middle"), bodyLine(5) } }) };
    const auto candidates = PDFRunningLineDetector::candidates(0, pages);
    const auto lines = [](const std::vector<PDFRunningLineDetector::Candidate>& list) {
        std::vector<qint64> result;
        for (const auto& candidate : list)
            result.push_back(candidate.line);
        return result;
    };
    // Order by height: 1 (top), 2 (blank), 3, 4 (equal: index order), 5, 0.
    QCOMPARE(lines(candidates.header), (std::vector<qint64> { 1, 3 }));
    QCOMPARE(lines(candidates.footer), (std::vector<qint64> { 4, 5, 0 }));
    // Reading index 2 relies on the comparison above, which leaves the test if the list has
    // another length.
    QCOMPARE(candidates.footer[2].key, QStringLiteral("bottom"));
}

void PDFRunningLinesTest::detect_data()
{
    QTest::addColumn<std::vector<PDFLayout::Page>>("pages");
    QTest::addColumn<RunningLines>("expected");

    std::vector<PDFLayout::Page> book;
    // The footers run from "Page 9" to "Page 12", so they match only once their numbers are folded
    // to "page #".
    for (int p = 0; p < 4; ++p)
        book.push_back(bookPage(QStringLiteral("Chapter 3"), QStringLiteral("Page %1").arg(p + 9), p));
    RunningLines bookLines;
    for (qint64 p = 0; p < 4; ++p) {
        bookLines[{ p, 0 }] = PDFPageEdge::header;
        bookLines[{ p, 5 }] = PDFPageEdge::footer;
    }
    QTest::newRow("headers and page-number footers") << book << bookLines;

    const auto other = [](int seed) {
        return makePage({ { prose(seed), headerBox }, { prose(seed + 1), footerBox } });
    };
    int seed = 0;
    // Each call moves the shared seed on and uses three fresh values, 3 to 5 and then 6 to 8, so
    // the title is what two such pages have in common.
    const auto titled = [&seed](const QString& header, QRectF box = headerBox) {
        ++seed;
        return makePage({ { header, box }, { prose(seed * 3), bodyLine(1) }, { prose(seed * 3 + 1), bodyLine(2) },
            { prose(seed * 3 + 2), bodyLine(3) } });
    };
    QTest::newRow("two pages apart") << std::vector {
        titled(QStringLiteral("Running Title")), other(20), titled(QStringLiteral("Running Title"))
    } << RunningLines { { { 0, 0 }, PDFPageEdge::header }, { { 2, 0 }, PDFPageEdge::header } };
    QTest::newRow("three pages apart") << std::vector { titled(QStringLiteral("Running Title")), other(20), other(30),
        titled(QStringLiteral("Running Title")) }
                                       << RunningLines {};
    // The boxes are 10 high and their centres lie 10.5 apart, just too far. The next row moves the
    // title by exactly 10, which still matches.
    QTest::newRow("centres too far apart") << std::vector { titled(QStringLiteral("Running Title")),
        titled(QStringLiteral("Running Title"), headerBox.translated(0, -10.5)) }
                                           << RunningLines {};
    QTest::newRow("centres within the taller height") << std::vector {
        titled(QStringLiteral("Running Title")), titled(QStringLiteral("Running Title"), headerBox.translated(0, -10))
    } << RunningLines { { { 0, 0 }, PDFPageEdge::header }, { { 1, 0 }, PDFPageEdge::header } };

    // Top of one page and bottom of the next never match: different edges.
    QTest::newRow("different edges") << std::vector {
        makePage({ { QStringLiteral("Running Title"), headerBox }, { prose(40), bodyLine(1) },
            { prose(41), bodyLine(2) }, { prose(42), bodyLine(3) } }),
        makePage({ { prose(43), bodyLine(1) }, { prose(44), bodyLine(2) }, { prose(45), bodyLine(3) },
            { QStringLiteral("Running Title"), QRectF(72, 20, 200, 10) } })
    } << RunningLines {};

    QTest::newRow("one page") << std::vector { bookPage(QStringLiteral("Title"), QStringLiteral("1"), 1) }
                              << RunningLines {};

    // Long enough to be looked at in runs on several threads: pages match across the runs' ends.
    std::vector<PDFLayout::Page> longBook;
    RunningLines longBookLines;
    for (int p = 0; p < 1'000; ++p) {
        // Ten pages, from 50 to 923, get a title found nowhere else. The pages around such a page
        // are two apart and still match each other.
        const bool ownTitle = p % 97 == 50;
        std::vector<FixtureLine> lines { { ownTitle ? noise(quint32(p) * 31 + 7) : QStringLiteral("The Long Book"),
            headerBox } };
        for (int row = 1; row <= 4; ++row)
            lines.push_back({ noise(quint32(p) * 5 + quint32(row)), bodyLine(row) });
        lines.push_back({ QStringLiteral("Page %1").arg(p + 1), footerBox });
        longBook.push_back(makePage(lines));
        if (!ownTitle)
            longBookLines[{ p, 0 }] = PDFPageEdge::header;
        longBookLines[{ p, 5 }] = PDFPageEdge::footer;
    }
    QTest::newRow("a thousand pages, every 97th with a title of its own") << longBook << longBookLines;

    // With two lines, both belong to the top of the page, so even the one in the footer's box is
    // reported as a header. A line must not be listed for both edges.
    const auto twoLines
        = makePage({ { QStringLiteral("Same top"), headerBox }, { QStringLiteral("Same bottom"), footerBox } });
    QTest::newRow("short pages: each line once, as header")
        << std::vector { twoLines, twoLines }
        << RunningLines { { { 0, 0 }, PDFPageEdge::header }, { { 0, 1 }, PDFPageEdge::header },
               { { 1, 0 }, PDFPageEdge::header }, { { 1, 1 }, PDFPageEdge::header } };
    RunningLines shortLines;
    for (qint64 p = 0; p < 500; ++p) {
        shortLines[{ p, 0 }] = PDFPageEdge::header;
        shortLines[{ p, 1 }] = PDFPageEdge::header;
    }
    QTest::newRow("five hundred short pages") << std::vector(500, twoLines) << shortLines;
}

void PDFRunningLinesTest::detect()
{
    QFETCH(std::vector<PDFLayout::Page>, pages);
    QFETCH(RunningLines, expected);
    QCOMPARE(PDFRunningLineDetector::detect(pages), expected);
}

void PDFRunningLinesTest::examples()
{
    std::vector<PDFLayout::Page> pages;
    RunningLines running;
    for (int p = 0; p < 24; ++p) {
        const QString footer
            = p % 2 == 0 ? QStringLiteral("  Page %1 ").arg(p) : QStringLiteral(" Chapter %1\t").arg(p);
        pages.push_back(bookPage(QStringLiteral("Header"), footer, p));
        // Only the footers are marked, although each page also has a "Header" line: examples()
        // goes by this map and does not detect anything itself.
        running[{ p, 5 }] = PDFPageEdge::footer;
    }
    // 12 "page #" and 12 "chapter #": equal counts, the smaller key wins, its earliest line trimmed.
    const auto examples = PDFRunningLineDetector::examples(pages, running);
    QCOMPARE(examples, (std::map<PDFPageEdge, QString> { { PDFPageEdge::footer, QStringLiteral("Chapter 1") } }));

    // One marked header is enough for an example, and it comes back as printed, with its capital,
    // not as the folded key.
    running[{ 3, 0 }] = PDFPageEdge::header;
    running[{ 99, 0 }] = PDFPageEdge::header; // names no page: ignored
    QCOMPARE(PDFRunningLineDetector::examples(pages, running).at(PDFPageEdge::header), QStringLiteral("Header"));
    QVERIFY(PDFRunningLineDetector::examples(pages, {}).empty());
}

// These tests need no application object, since they work on values in memory.
QTEST_APPLESS_MAIN(PDFRunningLinesTest)
#include "tst_pdfrunninglines.moc"
