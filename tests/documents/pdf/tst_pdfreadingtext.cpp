/*
 * Checks how PDF pages, given as lines with text ranges and rectangles, become one continuous
 * reading text plus a map from that text back to the page texts. Table rows pair a small synthetic
 * page layout with the exact text expected, and one shared routine builds each row, checks the map
 * and builds again in runs of pages to compare. The helper results behind the builder are tested
 * directly as well: the number of runs, the median line gap, the key of a broken word and the set
 * of such keys in a document. The keys link two stages, since the decisions passed to a build are
 * looked up by the same "left-right" strings that the candidate search returns.
 */
#include "LayoutFixtures.h"
#include "documents/pdf/PDFReadingTextBuilder.h"

#include <QTest>

using namespace lectoria;
using namespace lectoria::test;
using Pages = std::vector<PDFLayout::Page>;
using RunningLines = std::map<PDFLayout::LineID, PDFPageEdge>;
using Decisions = std::map<QString, bool>;
using Edges = std::set<PDFPageEdge>;
using Segments = std::vector<PDFTextMap::Segment>;

// Makes these containers usable as QVariant values, which is how Qt Test stores table cells
// between addColumn and QFETCH. The aliases matter here: the macro takes a single argument, and
// the comma inside a spelled-out std::map<K, V> would split it in two.
Q_DECLARE_METATYPE(Pages)
Q_DECLARE_METATYPE(RunningLines)
Q_DECLARE_METATYPE(Decisions)
Q_DECLARE_METATYPE(Edges)
Q_DECLARE_METATYPE(Segments)

namespace {

// Each string takes the next body row, so neighbouring lines have the ordinary line gap and no
// indent. A test using this helper therefore exercises the joining of words and sentences, not
// paragraph breaks caused by geometry.
PDFLayout::Page column(const QStringList& texts)
{
    std::vector<FixtureLine> lines;
    for (int row = 0; row < texts.size(); ++row)
        lines.push_back({ texts[row], bodyLine(row) });
    return makePage(lines);
}

// A page with a running header and footer around its body lines.
PDFLayout::Page framed(const QString& header, const QStringList& body, const QString& footer)
{
    std::vector<FixtureLine> lines { { header, QRectF(72, 790, 200, 10) } };
    for (int row = 0; row < body.size(); ++row)
        lines.push_back({ body[row], bodyLine(row) });
    lines.push_back({ footer, QRectF(280, 30, 20, 10) });
    return makePage(lines);
}

// Each segment's piece of the reading text is its piece of the page text, both orders ascend and
// nothing overlaps.
void verifyMapInvariants(const Pages& pages, const PDFReadingText& reading)
{
    // A failed check returns from this helper, not from the test function that called it, so the
    // caller goes on to its own comparisons after the failure is recorded.
    const auto& segments = reading.map.segments();
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        // An empty segment would pass the text comparison below without mapping anything, so it is
        // ruled out first.
        QVERIFY(s.length >= 1);
        QCOMPARE(reading.text.mid(s.contentLocation, s.length),
            pages[static_cast<size_t>(s.page)].text.mid(s.pageLocation, s.length));
        if (i > 0) {
            const auto& p = segments[i - 1];
            // Touching segments are allowed, as when a dropped hyphen leaves one ending at 10 and
            // the next starting at 10. A hole between them is allowed too: it holds a space or
            // paragraph break that the builder wrote and that has no place on a page.
            QVERIFY(p.contentEnd() <= s.contentLocation);
            // Page offsets start again on each page, so they are compared only when both segments
            // lie on the same page.
            QVERIFY(p.page < s.page || (p.page == s.page && p.pageEnd() <= s.pageLocation));
        }
    }
}

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name ending
// in _data, calling the test once per row. Renaming one of a pair without the other leaves the
// test without its rows.
class PDFReadingTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void build_data();
    void build();
    void longDocumentBuiltInRuns();
    void runCount_data();
    void runCount();
    void typicalLineGap_data();
    void typicalLineGap();
    void hyphenKey_data();
    void hyphenKey();
    void hyphenCandidates();
};

void PDFReadingTextTest::build_data()
{
    // The values streamed into a row must follow this column order and these exact types, and the
    // fetches in build() use the same names.
    QTest::addColumn<Pages>("pages");
    QTest::addColumn<RunningLines>("running");
    QTest::addColumn<Decisions>("decisions");
    QTest::addColumn<Edges>("readEdges");
    QTest::addColumn<QString>("text");
    // Most rows leave this empty and are still held to the general map rules in build().
    QTest::addColumn<Segments>("segments"); // checked when not empty

    // Line ranges are half-open: 0 to 11 covers "  The quick" and 12 to 22 covers "brown fox.",
    // with the line break at 11 belonging to neither. Trimming two leading spaces gives a first
    // segment at page offset 2 with length 9. The joining space at content offset 9 is in no
    // segment, so the second starts at content 10, page offset 12.
    PDFLayout::Page worked { QStringLiteral("  The quick\nbrown fox."),
        { { { 0, 11 }, bodyLine(0, 72, 60) }, { { 12, 22 }, bodyLine(1, 72, 62) } } };
    QTest::newRow("worked example") << Pages { worked } << RunningLines {} << Decisions {} << Edges {}
                                    << QStringLiteral("The quick brown fox.")
                                    << Segments { { 0, 0, 2, 9 }, { 10, 0, 12, 10 } };
    // Both a page without lines and a line of white space only must leave the text empty, with no
    // stray separator.
    QTest::newRow("nothing to read") << Pages { PDFLayout::Page {}, column({ QStringLiteral(" \t ") }) }
                                     << RunningLines {} << Decisions {} << Edges {} << QString() << Segments {};

    // The height is the only thing that varies. Against a 12-point body line, 25 is more than
    // double and starts a new paragraph, while 24 is exactly double and does not, so the
    // comparison is strict.
    const auto heading = [](double height, const QString& title) {
        return makePage({ { title, QRectF(72, 774, 400, height) }, { QStringLiteral("Body text"), bodyLine(0) } });
    };
    QTest::newRow("heading over twice as tall")
        << Pages { heading(25, QStringLiteral("Heading")) } << RunningLines {} << Decisions {} << Edges {}
        << QStringLiteral("Heading\n\nBody text") << Segments {};
    QTest::newRow("heading twice as tall passes")
        << Pages { heading(24, QStringLiteral("Heading")) } << RunningLines {} << Decisions {} << Edges {}
        << QStringLiteral("Heading Body text") << Segments {};

    // Both variants start the second line at 90, to the right of the first. Only the right edge
    // differs: 90 + 300 = 390 gives a new paragraph, 90 + 382 = 472 does not. An indent alone is
    // thus not enough to break the text.
    const auto indented = [](double width) {
        return makePage(
            { { QStringLiteral("ends here."), bodyLine(0) }, { QStringLiteral("Next one"), bodyLine(1, 90, width) } });
    };
    QTest::newRow("indent, ragged right") << Pages { indented(300) } << RunningLines {} << Decisions {} << Edges {}
                                          << QStringLiteral("ends here.\n\nNext one") << Segments {};
    QTest::newRow("indent, justified") << Pages { indented(382) } << RunningLines {} << Decisions {} << Edges {}
                                       << QStringLiteral("ends here. Next one") << Segments {};

    // Rows 0, 1, 2 and 5 give gaps of 2, 2 and 30 points. The typical gap is 2/12 of a line
    // height, and the last one, 30/12, is far enough beyond it to break.
    QTest::newRow("gap beyond the typical")
        << Pages { makePage({ { QStringLiteral("one"), bodyLine(0) }, { QStringLiteral("two"), bodyLine(1) },
               { QStringLiteral("three"), bodyLine(2) }, { QStringLiteral("four"), bodyLine(5) } }) }
        << RunningLines {} << Decisions {} << Edges {} << QStringLiteral("one two three\n\nfour") << Segments {};
    // Side by side without horizontal overlap: no pair counts, so half a line height is the limit.
    QTest::newRow("no counted pair, within half a line") << Pages { makePage(
        { { QStringLiteral("a"), QRectF(72, 700, 5, 12) }, { QStringLiteral("b"), QRectF(77.5, 682.6, 5, 12) } }) }
                                                         << RunningLines {} << Decisions {} << Edges {}
                                                         << QStringLiteral("a b") << Segments {};
    // The lower line's top is at 681.4 + 12 = 693.4, which leaves 6.6 points below 700, over the
    // limit of 6. In the row before, the top is at 694.6 and the gap of 5.4 stays within it.
    QTest::newRow("no counted pair, beyond half a line") << Pages { makePage(
        { { QStringLiteral("a"), QRectF(72, 700, 5, 12) }, { QStringLiteral("b"), QRectF(77.5, 681.4, 5, 12) } }) }
                                                         << RunningLines {} << Decisions {} << Edges {}
                                                         << QStringLiteral("a\n\nb") << Segments {};
    // The third line lies above the second, so the vertical gap says nothing useful. The upward
    // jump itself separates the paragraphs, although "left two" ends without a full stop.
    QTest::newRow("second column starts higher") << Pages { makePage(
        { { QStringLiteral("left one"), bodyLine(0, 72, 200) }, { QStringLiteral("left two"), bodyLine(1, 72, 200) },
            { QStringLiteral("right one"), bodyLine(0, 300, 200) } }) }
                                                 << RunningLines {} << Decisions {} << Edges {}
                                                 << QStringLiteral("left one left two\n\nright one") << Segments {};

    // Positions on different pages cannot be compared, so the wording decides at a page turn: no
    // sentence end means the paragraph goes on.
    QTest::newRow("across pages, open sentence")
        << Pages { column({ QStringLiteral("at the end of the") }), column({ QStringLiteral("next page") }) }
        << RunningLines {} << Decisions {} << Edges {} << QStringLiteral("at the end of the next page") << Segments {};
    // The full stop is followed by a closing quotation mark and a space. Both have to be looked
    // past, or the sentence would seem open and "Then" would be joined to it.
    QTest::newRow("across pages, quoted full stop")
        << Pages { column({ QString::fromUtf8("it was done.\u201D ") }), column({ QStringLiteral("Then") }) }
        << RunningLines {} << Decisions {} << Edges {} << QString::fromUtf8("it was done.\u201D\n\nThen")
        << Segments {};

    // A line break between two CJK characters stands for no space, so adding one would put a gap
    // inside the sentence.
    QTest::newRow("CJK joins without a space")
        << Pages { column({ QString::fromUtf8("日本語の文章は"), QString::fromUtf8("続きます。") }) } << RunningLines {}
        << Decisions {} << Edges {} << QString::fromUtf8("日本語の文章は続きます。") << Segments {};
    // One CJK side is not enough to leave out the space when the other is Latin.
    QTest::newRow("Latin then CJK with a space")
        << Pages { column({ QStringLiteral("Latin"), QString::fromUtf8("日本") }) } << RunningLines {} << Decisions {}
        << Edges {} << QString::fromUtf8("Latin 日本") << Segments {};

    // The hyphen is at page offset 10, the line break at 11 and "ued story" at 12. The next rows
    // differ in what happens to offset 10.
    const Pages broken { column({ QStringLiteral("the contin-"), QStringLiteral("ued story") }) };
    // With the hyphen gone, the first segment stops at 10 and the second continues at content 10
    // from page offset 12, so the word is whole in the text but still maps to both lines.
    QTest::newRow("hyphen dropped") << broken << RunningLines {} << Decisions { { QStringLiteral("contin-ued"), true } }
                                    << Edges {} << QStringLiteral("the continued story")
                                    << Segments { { 0, 0, 0, 10 }, { 10, 0, 12, 9 } };
    // The kept hyphen has a segment of its own, {10, 0, 10, 1}, instead of lengthening the one
    // before it. A change that merges the two would give the same text but fail here.
    QTest::newRow("hyphen kept") << broken << RunningLines {} << Decisions { { QStringLiteral("contin-ued"), false } }
                                 << Edges {} << QStringLiteral("the contin-ued story")
                                 << Segments { { 0, 0, 0, 10 }, { 10, 0, 10, 1 }, { 11, 0, 12, 9 } };
    // A key missing from the decisions acts like false: the halves join without a space and the
    // hyphen stays.
    QTest::newRow("no decision keeps it") << broken << RunningLines {} << Decisions {} << Edges {}
                                          << QStringLiteral("the contin-ued story") << Segments {};
    // U+2010 is handled as a hyphen at a line end, so no space follows it, and it is written as it
    // stands, not turned into "-".
    QTest::newRow("Unicode hyphen kept") << Pages { column(
        { QString::fromUtf8("the contin\u2010"), QStringLiteral("ued story") }) }
                                         << RunningLines {} << Decisions {} << Edges {}
                                         << QString::fromUtf8("the contin\u2010ued story") << Segments {};
    // The decision here says to keep the hyphen and is overruled: a soft hyphen only marks a
    // possible break, so it is dropped whatever the map holds.
    QTest::newRow("soft hyphen never written")
        << Pages { column({ QString::fromUtf8("the contin\u00AD"), QStringLiteral("ued story") }) } << RunningLines {}
        << Decisions { { QStringLiteral("contin-ued"), false } } << Edges {} << QStringLiteral("the continued story")
        << Segments {};
    // Without a letter before it the hyphen is not taken as a broken word, so the lines join with
    // an ordinary space.
    QTest::newRow("hyphen after a digit")
        << Pages { column({ QStringLiteral("pages 3-"), QStringLiteral("and 4") }) } << RunningLines {} << Decisions {}
        << Edges {} << QStringLiteral("pages 3- and 4") << Segments {};
    // A hyphen with nothing before it on its line is a word of its own, with a space on either
    // side.
    QTest::newRow("lone hyphen line") << Pages { column({ QStringLiteral("a line"), QStringLiteral("-"),
        QStringLiteral("another") }) } << RunningLines {}
                                      << Decisions {} << Edges {} << QStringLiteral("a line - another") << Segments {};
    // The gap from row 2 to row 6 is 44 points against a typical 2, so a paragraph starts there.
    // The decision for "contin-far" must not apply, because a hyphen is dropped only when its line
    // really joins the next.
    QTest::newRow("held hyphen before a paragraph break")
        << Pages { makePage({ { QStringLiteral("one"), bodyLine(0) }, { QStringLiteral("two"), bodyLine(1) },
               { QStringLiteral("the contin-"), bodyLine(2) }, { QStringLiteral("far below"), bodyLine(6) } }) }
        << RunningLines {} << Decisions { { QStringLiteral("contin-far"), true } } << Edges {}
        << QStringLiteral("one two the contin-\n\nfar below") << Segments {};
    // A hyphen waiting for the next line must still be written when no line follows, or the last
    // character would be lost.
    QTest::newRow("held hyphen at the very end")
        << Pages { column({ QStringLiteral("the contin-") }) } << RunningLines {} << Decisions {} << Edges {}
        << QStringLiteral("the contin-") << Segments {};

    const Pages book { framed(
                           QStringLiteral("Book Title"), { QStringLiteral("at the end of the") }, QStringLiteral("7")),
        framed(QStringLiteral("Book Title"), { QStringLiteral("next page") }, QStringLiteral("8")) };
    // Keys are page and line number. Each of these pages has three lines, so 0 is the header and 2
    // the footer.
    const RunningLines bookRunning { { { 0, 0 }, PDFPageEdge::header }, { { 0, 2 }, PDFPageEdge::footer },
        { { 1, 0 }, PDFPageEdge::header }, { { 1, 2 }, PDFPageEdge::footer } };
    // Skipped lines leave no trace: the body lines on either side of "7" and "Book Title" join as
    // if they were neighbours.
    QTest::newRow("running lines skipped") << book << bookRunning << Decisions {} << Edges {}
                                           << QStringLiteral("at the end of the next page") << Segments {};
    // A header that is read stands as a paragraph of its own. It also comes between the two body
    // lines, so the open sentence that joined in the row above is now split.
    QTest::newRow("headers read") << book << bookRunning << Decisions {} << Edges { PDFPageEdge::header }
                                  << QStringLiteral("Book Title\n\nat the end of the\n\nBook Title\n\nnext page")
                                  << Segments {};
    QTest::newRow("both edges read") << book << bookRunning << Decisions {}
                                     << Edges { PDFPageEdge::header, PDFPageEdge::footer }
                                     << QStringLiteral(
                                            "Book Title\n\nat the end of the\n\n7\n\nBook Title\n\nnext page\n\n8")
                                     << Segments {};
    // The held hyphen has to survive both skipped lines and the page turn before "ued" settles it.
    QTest::newRow("hyphen across a skipped footer and header")
        << Pages { framed(QStringLiteral("Book Title"), { QStringLiteral("the contin-") }, QStringLiteral("7")),
               framed(QStringLiteral("Book Title"), { QStringLiteral("ued story") }, QStringLiteral("8")) }
        << bookRunning << Decisions { { QStringLiteral("contin-ued"), true } } << Edges {}
        << QStringLiteral("the continued story") << Segments {};

    // U+200B ZERO WIDTH SPACE counts as white space wherever lines are trimmed.
    QTest::newRow("zero width space: blank line, hyphen, page end")
        << Pages { column({ QString::fromUtf8("the contin-\u200B"), QStringLiteral("ued story is done.\u200B") }),
               column({ QString::fromUtf8("\u200B\u200B"), QStringLiteral("Then") }) }
        << RunningLines {} << Decisions { { QStringLiteral("contin-ued"), true } } << Edges {}
        << QStringLiteral("the continued story is done.\n\nThen") << Segments {};

    // Where a long document's runs of pages meet, what came before decides as in one build.
    QTest::newRow("empty pages before and between")
        << Pages { PDFLayout::Page {}, column({ QStringLiteral("First words.") }), PDFLayout::Page {},
               column({ QStringLiteral("Next") }) }
        << RunningLines {} << Decisions {} << Edges {} << QStringLiteral("First words.\n\nNext") << Segments {};
    // In runs of one page the middle run produces no text at all, so the hyphen held by the first
    // run must be carried through it to the third.
    QTest::newRow("held hyphen across an empty page")
        << Pages { column({ QStringLiteral("the contin-") }), PDFLayout::Page {},
               column({ QStringLiteral("ued story") }) }
        << RunningLines {} << Decisions { { QStringLiteral("contin-ued"), true } } << Edges {}
        << QStringLiteral("the continued story") << Segments {};
    // U+0007 is not white space, so the first line is not blank, yet none of it is written. The
    // next line is still joined with a space, which is why the text begins with one: the separator
    // depends on there having been a line, not on text already written.
    QTest::newRow("first line of control characters only")
        << Pages { column({ QString::fromUtf8("\u0007") }), column({ QStringLiteral("Words") }) } << RunningLines {}
        << Decisions {} << Edges {} << QStringLiteral(" Words") << Segments {};
    // The same lines join to "continued" when headers are skipped. Here the header that is read
    // starts a paragraph, so the hyphen is written despite the decision to drop it.
    QTest::newRow("read header after a held hyphen")
        << Pages { framed(QStringLiteral("Book Title"), { QStringLiteral("the contin-") }, QStringLiteral("7")),
               framed(QStringLiteral("Book Title"), { QStringLiteral("ued story") }, QStringLiteral("8")) }
        << bookRunning << Decisions { { QStringLiteral("contin-ued"), true } } << Edges { PDFPageEdge::header }
        << QStringLiteral("Book Title\n\nthe contin-\n\nBook Title\n\nued story") << Segments {};

    // The tab is kept while U+0007 and U+0085 go. Dropping a character in mid-line splits the
    // segment: "bell" maps from page offset 0, and the remaining 8 characters from offset 5
    // although they start at content offset 4.
    QTest::newRow("control characters dropped")
        << Pages { column({ QString::fromUtf8("bell\u0007ring\ttab\u0085") }) } << RunningLines {} << Decisions {}
        << Edges {} << QStringLiteral("bellring\ttab") << Segments { { 0, 0, 0, 4 }, { 4, 0, 5, 8 } };
}

void PDFReadingTextTest::build()
{
    QFETCH(Pages, pages);
    QFETCH(RunningLines, running);
    QFETCH(Decisions, decisions);
    QFETCH(Edges, readEdges);
    QFETCH(QString, text);
    QFETCH(Segments, segments);
    const PDFReadingText reading = PDFReadingTextBuilder::build(pages, running, decisions, readEdges);
    QCOMPARE(reading.text, text);
    if (!segments.empty())
        QCOMPARE(reading.map.segments(), segments);
    verifyMapInvariants(pages, reading);
    // A second build of the same input must be equal in text and map, so nothing may carry over
    // from one call to the next.
    QCOMPARE(PDFReadingTextBuilder::build(pages, running, decisions, readEdges), reading);
    // A long document is built in runs of pages on several threads: with a seam at every page turn,
    // or every other one, the text and map are the same.
    for (const qint64 pagesPerRun : { 1, 2 })
        QCOMPARE(PDFReadingTextBuilder::buildInRuns(pages, running, decisions, readEdges, pagesPerRun), reading);
}

// Pages enough for a build in runs on every thread, with held hyphens, running lines and empty pages
// at the turns: the same text and map as one build.
void PDFReadingTextTest::longDocumentBuiltInRuns()
{
    // Each body opens with "ued on page N", so a page ending in "contin-" has a word to complete
    // on the following page that has text.
    Pages pages;
    RunningLines running;
    for (int p = 0; p < 2100; ++p) {
        // Empty pages come every 11 and line endings repeat every 3, so over the document an empty
        // page follows each kind of ending. Page 15 ends in a hyphen and page 16 is empty, so the
        // word is completed on page 17.
        if (p % 11 == 5) {
            // A page without lines gets no running entries, but it must stay in the list so that
            // later page numbers still match.
            pages.emplace_back();
            continue;
        }
        // The three endings cover the outcomes at a turn when headers are skipped: a hyphen to
        // resolve, a finished sentence that starts a paragraph, and open text that joins with a
        // space.
        const QString last = p % 3 == 0 ? QStringLiteral("the contin-")
            : p % 3 == 1                ? QStringLiteral("ends here.")
                                        : QStringLiteral("and so on");
        pages.push_back(framed(
            QStringLiteral("Book Title"), { QStringLiteral("ued on page %1").arg(p), last }, QString::number(p + 1)));
        running[{ p, 0 }] = PDFPageEdge::header;
        running[{ p, 3 }] = PDFPageEdge::footer;
    }
    const Decisions decisions { { QStringLiteral("contin-ued"), true } };
    // Without headers, words and sentences run across the turns. With headers read, each one
    // breaks the text there, so the joins between runs are checked in both situations.
    for (const Edges& edges : { Edges {}, Edges { PDFPageEdge::header } }) {
        // A run as long as the document leaves no seams, which makes this the reference for the
        // build that chooses its own number of runs.
        const PDFReadingText whole
            = PDFReadingTextBuilder::buildInRuns(pages, running, decisions, edges, qint64(pages.size()));
        // Page 2099 is the last and is not an empty one. Finding its text shows that the reference
        // reaches the end, since two results cut short in the same way would also compare equal.
        QVERIFY(whole.text.contains(QStringLiteral("ued on page 2099")));
        QCOMPARE(PDFReadingTextBuilder::build(pages, running, decisions, edges), whole);
    }
}

void PDFReadingTextTest::runCount_data()
{
    // The expected values fit one run per 256 full pages, at least one and no more than the
    // threads: 511 gives 1, 512 gives 2, and 2415 would give 9 but is held to 8 on eight threads.
    QTest::addColumn<qint64>("pages");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("runs");
    QTest::newRow("one page") << qint64(1) << 8 << 1;
    QTest::newRow("a few pages") << qint64(12) << 8 << 1;
    QTest::newRow("a manual is built in one run") << qint64(403) << 8 << 1;
    QTest::newRow("the most one run builds") << qint64(511) << 16 << 1;
    QTest::newRow("two runs") << qint64(512) << 16 << 2;
    QTest::newRow("a book on two threads") << qint64(2415) << 2 << 2;
    QTest::newRow("a book on eight threads") << qint64(2415) << 8 << 8;
    QTest::newRow("far more pages than threads") << qint64(100000) << 16 << 16;
    // However long the document, one thread means one run, as splitting would only add the cost of
    // joining.
    QTest::newRow("a single thread") << qint64(100000) << 1 << 1;
}

// Runs hold the reading text twice while it is joined: only a long document is built in them, one
// run per thread at most.
void PDFReadingTextTest::runCount()
{
    QFETCH(qint64, pages);
    QFETCH(int, threads);
    QFETCH(int, runs);
    QCOMPARE(PDFReadingTextBuilder::runCount(pages, threads), runs);
}

void PDFReadingTextTest::typicalLineGap_data()
{
    QTest::addColumn<Pages>("pages");
    QTest::addColumn<double>("gap");
    // Zero is the result whenever no pair of lines can be measured, so callers need no separate
    // case for empty input.
    QTest::newRow("no pages") << Pages {} << 0.0;
    QTest::newRow("one line") << Pages { column({ QStringLiteral("x") }) } << 0.0;
    // Gaps of 2, 2 and 30 points between 12-point lines: the median is 2/12.
    QTest::newRow("odd count") << Pages {
        makePage({ { QStringLiteral("a"), bodyLine(0) }, { QStringLiteral("b"), bodyLine(1) },
            { QStringLiteral("c"), bodyLine(2) }, { QStringLiteral("d"), bodyLine(5) } })
    } << 2.0 / 12;
    // Gaps of 2 and 30: for an even count the upper middle value.
    QTest::newRow("even count takes the upper") << Pages { makePage({ { QStringLiteral("a"), bodyLine(0) },
        { QStringLiteral("b"), bodyLine(1) }, { QStringLiteral("c"), bodyLine(4) } }) }
                                                << 30.0 / 12;
    // Each neighbouring pair fails a test: b is above a, c is 30 points high against 12, and d
    // starts at 500, beyond c's right edge at 472. With no pair left the result is zero.
    QTest::newRow("rising, unlike heights and side-by-side lines do not count")
        << Pages { makePage({ { QStringLiteral("a"), bodyLine(3) }, { QStringLiteral("b"), bodyLine(0) },
               { QStringLiteral("c"), QRectF(72, 700, 400, 30) }, { QStringLiteral("d"), bodyLine(8, 500, 50) } }) }
        << 0.0;
    // Gaps are measured in line heights, so a height of zero cannot serve as the divisor.
    QTest::newRow("zero heights are ignored") << Pages {
        makePage({ { QStringLiteral("a"), QRectF(72, 700, 400, 0) }, { QStringLiteral("b"), QRectF(72, 600, 400, 0) } })
    } << 0.0;
}

void PDFReadingTextTest::typicalLineGap()
{
    QFETCH(Pages, pages);
    QFETCH(double, gap);
    // QCOMPARE allows a tiny relative difference between doubles, which suits 2.0 / 12, but an
    // expected 0.0 is matched only by exactly zero.
    QCOMPARE(PDFReadingTextBuilder::typicalLineGap(pages), gap);
}

void PDFReadingTextTest::hyphenKey_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("key");
    // The key takes the letters directly before the hyphen and those at the start of the next
    // line, so "the" and "story" are left out.
    QTest::newRow("broken word") << "the contin-"
                                 << "ued story"
                                 << "contin-ued";
    QTest::newRow("compound") << "a well-"
                              << "known fact"
                              << "well-known";
    // Lower-casing lets a word at the start of a sentence share one decision with the same word
    // elsewhere.
    QTest::newRow("lower-cased") << "Pre-"
                                 << "processing"
                                 << "pre-processing";
    // The digit adds nothing, so the left half is empty but the key is still formed. It is for the
    // caller to leave such keys aside.
    QTest::newRow("no letters before") << "page 3-"
                                       << "x"
                                       << "-x";
    // U+2010 becomes a plain "-" in the key, so both kinds of hyphen lead to the same decision,
    // and the "!" ends the right half.
    QTest::newRow("Unicode hyphen, accents")
        << QString::fromUtf8("\u00DCber\u2010") << QString::fromUtf8("stra\u00DFe!")
        << QString::fromUtf8("\u00FCber-stra\u00DFe");
    // The accent is a separate character after "e". Stopping at it would cut the left half to
    // nothing, and the expected key keeps it uncomposed.
    QTest::newRow("combining marks stay with their letter")
        << QString::fromUtf8("cafe\u0301-") << "au" << QString::fromUtf8("cafe\u0301-au");
}

void PDFReadingTextTest::hyphenKey()
{
    QFETCH(QString, previous);
    QFETCH(QString, next);
    QFETCH(QString, key);
    QCOMPARE(PDFReadingTextBuilder::hyphenKey(previous, next), key);
}

void PDFReadingTextTest::hyphenCandidates()
{
    // Three line ends qualify: "contin-", "pre" with U+2010, and "turn-" despite the zero width
    // space after it. The others are passed over: "well-" meets a capital, "3-" and the lone "-"
    // have no letter before them, the soft hyphen needs no decision, and "quoted-" is followed by
    // a quotation mark.
    const Pages pages {
        framed(QStringLiteral("Header-"),
            { QStringLiteral("the contin-"), QStringLiteral("ued story, a well-"), QStringLiteral("Known fact, 3-"),
                QStringLiteral("four, -"), QStringLiteral("x and soft\u00AD"), QStringLiteral("ware, pre\u2010"),
                QStringLiteral("processing \"quoted-"), QStringLiteral("\"text\" and turn-\u200B") },
            QStringLiteral("Footer-")),
        framed(QStringLiteral("header"), { QStringLiteral("ing pages") }, QStringLiteral("footer")),
    };
    const RunningLines running { { { 0, 0 }, PDFPageEdge::header }, { { 0, 9 }, PDFPageEdge::footer },
        { { 1, 0 }, PDFPageEdge::header }, { { 1, 2 }, PDFPageEdge::footer } };
    QCOMPARE(PDFReadingTextBuilder::hyphenCandidates(pages, running),
        (std::set<QString> {
            QStringLiteral("contin-ued"), QStringLiteral("pre-processing"), QStringLiteral("turn-ing") }));
}

// Runs the tests without creating an application object, which is enough because nothing here
// needs an event loop or a window.
QTEST_APPLESS_MAIN(PDFReadingTextTest)
#include "tst_pdfreadingtext.moc"
