/*
 * Checks how LaidOutPages breaks a text into lines and stacks them onto pages, and how
 * PagedTextFormat maps attribute sets to character formats. The small cases are short codes that
 * pagedText() turns into text with exact line heights, so the expected tops are plain arithmetic:
 * on smallPage() five lines of 20 fill a band and the sixth starts at 216. Where fonts decide the
 * breaks, or a Word file or book is loaded through DocumentLoader, verifyBands() checks the page
 * rules instead of exact positions. Functions ending in _data supply the rows for the function of
 * the same name.
 */
#include "documents/AttributedTextBuilder.h"
#include "documents/layout/LaidOutPages.h"
#include "documents/layout/PagedTextFormat.h"
#include "documents/loading/DocumentLoader.h"

#include "DocxBuilder.h"
#include "EPUBBuilder.h"
#include "TaskRunner.h"

#include "base/AtomicFile.h"

#include <QTemporaryDir>
#include <QTextLayout>
#include <QTest>

#include <cmath>

using namespace lectoria;

namespace {

// Paper 200 × 200 with margins of 50: a band of 100 points, 100 wide; pages 216 apart.
PageSetup smallPage()
{
    PageSetup setup;
    setup.paperSize = QSizeF(200, 200);
    setup.topMargin = setup.leftMargin = setup.bottomMargin = setup.rightMargin = 50;
    return setup;
}

// A text written as paragraphs: "|" ends one with a newline, "^" with a page-break newline, "~" is a
// separator newline (a paragraph of its own) and "%" one that carries a page break too. Every line
// of paragraph i is exactly heights[i] points high (20 when not given).
SharedAttributedText pagedText(const QString& code, const QList<double>& heights = {})
{
    // Each character of the code gives exactly one character of text, so an offset in the code is
    // also an offset in the text; pageCounts() relies on this.
    AttributedTextBuilder builder;
    int paragraph = 0;
    // The lambda reads the paragraph counter by reference, so the height follows the paragraph
    // being written. Separators count too: in "a|~b", heights[1] belongs to the separator and
    // heights[2] to "b".
    const auto attributes = [&](bool pageBreak, bool separator) {
        ParagraphStyle style;
        // Equal minimum and maximum fix the height whatever the font measures, so the expected
        // tops do not depend on the installed fonts.
        style.minimumLineHeight = style.maximumLineHeight = paragraph < heights.size() ? heights[paragraph] : 20.0;
        TextAttributes a;
        a.fontSize = 10;
        a.paragraphStyle = std::make_shared<const ParagraphStyle>(style);
        a.pageBreak = pageBreak;
        a.readingParagraphSeparator = separator;
        return std::make_shared<const TextAttributes>(a);
    };
    for (const QChar c : code) {
        const bool newline = c == u'|' || c == u'^' || c == u'~' || c == u'%';
        if (!newline) {
            builder.append(QString(c), attributes(false, false));
            continue;
        }
        // The newline is appended before the counter goes up, because it belongs to the paragraph
        // it ends and must get that paragraph's height.
        builder.append(u"\n", attributes(c == u'^' || c == u'%', c == u'~' || c == u'%'));
        ++paragraph;
    }
    return std::make_shared<const AttributedText>(std::move(builder).build());
}

QList<double> tops(const LaidOutPages& pages)
{
    QList<double> result;
    for (const LaidOutPages::Line& line : pages.lines())
        result.append(line.top);
    return result;
}

} // namespace

// The Word and book tests write their files into m_folder. Qt Test runs initTestCase() first and
// skips the other tests if it fails, so they need not check the folder again.
class LaidOutPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void pageCounts_data();
    void pageCounts();
    void layoutStopsPastTheMostPages();
    void countPages_data();
    void countPages();
    void wrappedParagraphDrawsAsLaidOut();
    void aRunWithoutBreaksWrapsAnywhere_data();
    void aRunWithoutBreaksWrapsAnywhere();
    void equalAttributeSetsShareOneFormat_data();
    void equalAttributeSetsShareOneFormat();
    void offsetsOutsideTheTextFindNoLine_data();
    void offsetsOutsideTheTextFindNoLine();
    void wordDocumentPages();
    void bookPages();

private:
    // Every line starts inside a band, and only a line taller than a band reaches below one.
    static void verifyBands(const LaidOutPages& pages)
    {
        // Pages share one vertical axis: page n begins at n times the pitch, and its band takes
        // the first textBandHeight() points from there. On the small page a line at 236 gives
        // floor(236 / 216) * 216 = 216, so its band runs from 216 to 316. A failed check returns
        // from this helper only; the failure is recorded, but the calling test runs on.
        const PageLayout& layout = pages.pageLayout();
        for (const LaidOutPages::Line& line : pages.lines()) {
            const double pageTop = std::floor(line.top / layout.pagePitch()) * layout.pagePitch();
            // A line without height may stand right on the bottom edge of a band, since it takes
            // no room there.
            QVERIFY2(line.top < pageTop + layout.textBandHeight() || line.height == 0,
                qPrintable(QString::number(line.top)));
            if (line.height > 0 && line.height <= layout.textBandHeight())
                QVERIFY(line.usedBottom() <= pageTop + layout.textBandHeight() + 1e-6);
        }
    }

    QTemporaryDir m_folder;
};

void LaidOutPagesTest::pageCounts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QList<double>>("heights");
    QTest::addColumn<qint64>("pageCount");
    QTest::addColumn<QList<double>>("lineTops");

    QTest::newRow("empty text") << "" << QList<double> {} << qint64(1) << QList<double> {};
    QTest::newRow("one line") << "a" << QList<double> {} << qint64(1) << QList<double> { 0 };
    // Five lines of 20 end at exactly 100; touching the band bottom still fits.
    QTest::newRow("exactly one band") << "a|b|c|d|e" << QList<double> {} << qint64(1)
                                      << QList<double> { 0, 20, 40, 60, 80 };
    QTest::newRow("overflow by one line")
        << "a|b|c|d|e|f" << QList<double> {} << qint64(2) << QList<double> { 0, 20, 40, 60, 80, 216 };
    // Three lines end at 90 and the fourth would reach 120, so it goes to the top of page 2 at
    // 216.
    QTest::newRow("a line crossing the band bottom moves whole")
        << "a|b|c|d" << QList<double> { 30, 30, 30, 30 } << qint64(2) << QList<double> { 0, 30, 60, 216 };
    // No band could hold this line, so moving it would not help. It ends at 150, which is still
    // short of page 2.
    QTest::newRow("a line taller than the band stays")
        << "a" << QList<double> { 150 } << qint64(1) << QList<double> { 0 };
    // The tall line ends at 150, below the band bottom at 100, so nothing more fits on its page.
    QTest::newRow("the line after a tall one starts the next page")
        << "a|b" << QList<double> { 150 } << qint64(2) << QList<double> { 0, 216 };
    // The second break ends an empty paragraph. Its line holds only the newline but still takes
    // page 2, which leaves "b" for page 3 at 432.
    QTest::newRow("two page breaks in a row")
        << "a^^b" << QList<double> {} << qint64(3) << QList<double> { 0, 216, 432 };
    // A break acts on the line after it; with no such line, no empty page is added.
    QTest::newRow("page break at the very end") << "a^" << QList<double> {} << qint64(1) << QList<double> { 0 };
    // The first line ends at 216, which is already the top of page 2. The break must not push "b"
    // on to 432.
    QTest::newRow("break before a line that starts a page already")
        << "a^b" << QList<double> { 216 } << qint64(2) << QList<double> { 0, 216 };
    // Each separator shares its top with the line after it, so the five lines of 20 still fill
    // just one band.
    QTest::newRow("separator lines take no height")
        << "a|~b|~c|~d|~e" << QList<double> {} << qint64(1) << QList<double> { 0, 20, 20, 40, 40, 60, 60, 80, 80 };
    // The separator itself stays at 20, where "a" ended; the break it carries moves "b".
    QTest::newRow("separator carrying a page break")
        << "a|%b" << QList<double> {} << qint64(2) << QList<double> { 0, 20, 216 };
    // The sixth line moves to 216 and ends at 216.4. Less than half a point of text does not make
    // a page count, although the line keeps its place there; in the next row it ends at 216.6 and
    // the page counts.
    QTest::newRow("text ending within half a point of a band top")
        << "a|b|c|d|e|f" << QList<double> { 20, 20, 20, 20, 20, 0.4 } << qint64(1)
        << QList<double> { 0, 20, 40, 60, 80, 216 };
    QTest::newRow("text ending just past half a point") << "a|b|c|d|e|f" << QList<double> { 20, 20, 20, 20, 20, 0.6 }
                                                        << qint64(2) << QList<double> { 0, 20, 40, 60, 80, 216 };
}

void LaidOutPagesTest::pageCounts()
{
    QFETCH(QString, code);
    QFETCH(QList<double>, heights);
    QFETCH(qint64, pageCount);
    QFETCH(QList<double>, lineTops);
    const LaidOutPages pages(pagedText(code, heights), smallPage());
    QCOMPARE(tops(pages), lineTops);
    QCOMPARE(pages.pageCount(), pageCount);
    // Separator newlines, and no other lines, have zero height. A separator's line holds nothing
    // but its own newline, so one character of the code identifies it.
    for (const LaidOutPages::Line& line : pages.lines())
        QCOMPARE(
            line.height == 0, code.mid(line.start, line.length) == u"~" || code.mid(line.start, line.length) == u"%");
}

void LaidOutPagesTest::layoutStopsPastTheMostPages()
{
    // Ten pages of one line each.
    const SharedAttributedText text = pagedText(QStringLiteral("a^b^c^d^e^f^g^h^i^j"));
    // Reaching the limit is allowed: ten pages with a limit of ten are laid out in full and not
    // flagged.
    const LaidOutPages all(text, smallPage(), 10);
    QVERIFY(!all.exceedsPages());
    QCOMPARE(all.pageCount(), 10);
    QCOMPARE(all.lines().size(), size_t(10));

    // Here the result is partial, four lines of ten, so exceedsPages() tells whether the lines and
    // the page count stand for the whole text.
    const LaidOutPages stopped(text, smallPage(), 3);
    QVERIFY(stopped.exceedsPages());
    // It stops at the first line beyond the third page, before laying out the rest.
    QCOMPARE(tops(stopped), (QList<double> { 0, 216, 432, 648 }));
    QCOMPARE(stopped.paragraphs().size(), size_t(4));
    QVERIFY(!LaidOutPages(text, smallPage()).exceedsPages());
}

void LaidOutPagesTest::countPages_data()
{
    QTest::addColumn<double>("usedBottom");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("nothing") << 0.0 << qint64(1);
    QTest::newRow("band bottom") << 100.0 << qint64(1);
    QTest::newRow("less than half a point into page 2") << 216.49 << qint64(1);
    // The boundary belongs to the new page: 216.49 still gives one page, 216.5 gives two.
    QTest::newRow("half a point into page 2") << 216.5 << qint64(2);
    // Converting NaN or a value like 1e300 to an integer is undefined in C++, so both need a
    // defined answer: one page for NaN and a cap of 10^15 for the huge value.
    QTest::newRow("not a number") << std::nan("") << qint64(1);
    QTest::newRow("absurdly far down") << 1e300 << qint64(1'000'000'000'000'000);
}

void LaidOutPagesTest::countPages()
{
    QFETCH(double, usedBottom);
    QFETCH(qint64, expected);
    QCOMPARE(LaidOutPages::countPages(usedBottom, PageLayout(smallPage())), expected);
}

void LaidOutPagesTest::wrappedParagraphDrawsAsLaidOut()
{
    // A paragraph of many words wraps over several lines and pages; set again for drawing, it
    // breaks at the same places and stands where the layout put it.
    QString words;
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    TextAttributes attributes;
    attributes.fontSize = 12;
    const auto text = std::make_shared<const AttributedText>(words.trimmed(), attributes);
    const LaidOutPages pages(text, smallPage());
    // These two checks keep the test meaningful: a text that neither wrapped nor crossed a page
    // would pass the rest without showing anything.
    QVERIFY(pages.lines().size() > 10);
    QVERIFY(pages.pageCount() >= 2);
    verifyBands(pages);
    const std::unique_ptr<QTextLayout> layout = pages.paragraphLayout(0);
    // The text has no newline, so paragraph 0 holds all the stored lines and the two lists match
    // one to one.
    QCOMPARE(layout->lineCount(), static_cast<int>(pages.lines().size()));
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const LaidOutPages::Line& stored = pages.lines()[static_cast<size_t>(i)];
        // Qt counts from the start of the layout's own text, a stored line from the start of the
        // document. They agree here because the paragraph begins at 0.
        QCOMPARE(qint64(line.textStart()), stored.start);
        QCOMPARE(line.textLength(), stored.length);
        // Qt's line position is the top of its box, so adding the ascent gives the baseline. It
        // must meet the stored baseline in document coordinates, page gaps included.
        QVERIFY(std::abs(line.position().y() + line.ascent() - (stored.top + stored.baseline)) < 1e-3);
        QVERIFY(line.naturalTextWidth() <= stored.width + 1e-3);
    }
    // The only paragraph has index 0; an index outside the list gives a null pointer.
    QVERIFY(!pages.paragraphLayout(1));
    QVERIFY(!pages.paragraphLayout(-1));
}

void LaidOutPagesTest::aRunWithoutBreaksWrapsAnywhere_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QTextOption::WrapMode>("mode");
    const QString longWord = QString(600, u'a');
    // The mode is chosen for a whole paragraph, and not by its length: these 1,000 characters of
    // short words keep word wrapping, while a single word of 600 does not. In the third row one
    // long word switches its short neighbours to wrapping anywhere too.
    QTest::newRow("words") << QStringLiteral("word ").repeated(200) << QTextOption::WrapAtWordBoundaryOrAnywhere;
    QTest::newRow("one long word") << longWord << QTextOption::WrapAnywhere;
    QTest::newRow("a long word among words")
        << QStringLiteral("some words ") + longWord + QStringLiteral(" and more") << QTextOption::WrapAnywhere;
}

void LaidOutPagesTest::aRunWithoutBreaksWrapsAnywhere()
{
    // Qt measures a run without a break opportunity to its end for every line it cuts from it: a
    // page-long word laid out by the usual rules takes time growing with its square.
    QFETCH(QString, paragraph);
    QFETCH(QTextOption::WrapMode, mode);
    TextAttributes attributes;
    attributes.fontSize = 12;
    const LaidOutPages pages(std::make_shared<const AttributedText>(paragraph, attributes), smallPage());
    verifyBands(pages);
    const std::unique_ptr<QTextLayout> layout = pages.paragraphLayout(0);
    QCOMPARE(layout->textOption().wrapMode(), mode);
    QCOMPARE(layout->lineCount(), static_cast<int>(pages.lines().size()));
    // The lines must tile the paragraph: each starts where the one before ended, and the lengths
    // add up to the whole. A gap or an overlap would lose or repeat characters.
    qint64 covered = 0;
    for (const LaidOutPages::Line& line : pages.lines()) {
        QCOMPARE(line.start, covered);
        QVERIFY(line.width <= 100 + 1e-3);
        covered += line.length;
    }
    QCOMPARE(covered, paragraph.size());
}

void LaidOutPagesTest::equalAttributeSetsShareOneFormat_data()
{
    QTest::addColumn<TextAttributes>("other"); // a change to the first set
    QTest::addColumn<bool>("shared");
    // equalAttributeSetsShareOneFormat() builds the same base again; change both together, or the
    // first row no longer holds an equal set.
    TextAttributes base;
    base.fontFamily = QStringLiteral("Serif");
    base.fontSize = 11;
    QTest::newRow("an equal set") << base << true;
    // A paragraph style and a link do not change the character format, so these two rows expect
    // the very object made for the base. Each later row changes one property that does.
    TextAttributes changed = base;
    changed.paragraphStyle = std::make_shared<const ParagraphStyle>();
    QTest::newRow("another paragraph style") << changed << true;
    changed = base;
    changed.link = QUrl(QStringLiteral("https://example.com/"));
    QTest::newRow("a link") << changed << true;
    changed = base;
    changed.italic = true;
    QTest::newRow("italic") << changed << false;
    changed = base;
    changed.fontWeight = 700;
    QTest::newRow("bold") << changed << false;
    changed = base;
    changed.fontSize = 12;
    QTest::newRow("another size") << changed << false;
    changed = base;
    changed.fontFamily.reset();
    QTest::newRow("no family") << changed << false;
    changed = base;
    changed.foregroundColor = QColor(Qt::red);
    QTest::newRow("a colour") << changed << false;
    changed = base;
    changed.verticalAlignment = TextAttributes::VerticalAlignment::superscript;
    QTest::newRow("superscript") << changed << false;
    changed = base;
    changed.smallCaps = true;
    QTest::newRow("small capitals") << changed << false;
}

void LaidOutPagesTest::equalAttributeSetsShareOneFormat()
{
    // An importer may make a set for every run: the formats are kept for each look, not for each set.
    QFETCH(TextAttributes, other);
    QFETCH(bool, shared);
    TextAttributes base;
    base.fontFamily = QStringLiteral("Serif");
    base.fontSize = 11;
    PagedTextFormat format;
    // The address is kept because only it proves sharing; two separate formats could still be
    // equal by value.
    const QTextCharFormat* first = &format.charFormat(std::make_shared<const TextAttributes>(base));
    // The value is copied before the next lookup, so the comparison below does not depend on what
    // that lookup does to the stored formats.
    const QTextCharFormat firstFormat = *first;
    const SharedTextAttributes second = std::make_shared<const TextAttributes>(other);
    if (shared) {
        QCOMPARE(&format.charFormat(second), first);
    } else {
        QVERIFY(format.charFormat(second) != firstFormat);
        QVERIFY(format.charFormat(second) == format.charFormat(std::make_shared<const TextAttributes>(other)));
    }
    QCOMPARE(format.font(second), format.charFormat(second).font());
}

void LaidOutPagesTest::offsetsOutsideTheTextFindNoLine_data()
{
    QTest::addColumn<qint64>("lower");
    QTest::addColumn<qint64>("upper");
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("last");
    // "a|b|c": lines [0,2) [2,4) [4,5).
    QTest::newRow("inside one line") << qint64(2) << qint64(3) << qsizetype(1) << qsizetype(2);
    QTest::newRow("across lines") << qint64(1) << qint64(5) << qsizetype(0) << qsizetype(3);
    QTest::newRow("past the end is cut") << qint64(4) << qint64(50) << qsizetype(2) << qsizetype(3);
    QTest::newRow("empty") << qint64(2) << qint64(2) << qsizetype(0) << qsizetype(0);
    QTest::newRow("inverted") << qint64(4) << qint64(1) << qsizetype(0) << qsizetype(0);
    QTest::newRow("negative start") << qint64(-3) << qint64(2) << qsizetype(0) << qsizetype(0);
    QTest::newRow("wholly negative") << qint64(-3) << qint64(-1) << qsizetype(0) << qsizetype(0);
    QTest::newRow("from the end") << qint64(5) << qint64(9) << qsizetype(0) << qsizetype(0);
}

void LaidOutPagesTest::offsetsOutsideTheTextFindNoLine()
{
    QFETCH(qint64, lower);
    QFETCH(qint64, upper);
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, last);
    const LaidOutPages pages(pagedText("a|b|c"), smallPage());
    QCOMPARE(pages.linesOfRange(lower, upper), std::make_pair(first, last));
    const std::optional<qsizetype> line = pages.lineAt(lower);
    // The text has five characters, so offsets 0 to 4 lie in a line and 5 does not.
    QCOMPARE(line.has_value(), lower >= 0 && lower < 5);
}

void LaidOutPagesTest::wordDocumentPages()
{
    // Three paragraphs with a page break after the first two: three pages, one paragraph on each.
    test::DocxBuilder docx;
    // The first break shares a run with its text, the second has a run of its own, so both forms
    // are covered. The sizes are in twentieths of a point: paper of 612 × 792 points with margins
    // of 72.
    docx.body = QStringLiteral("<w:p><w:r><w:t>First page.</w:t><w:br w:type=\"page\"/></w:r></w:p>"
                               "<w:p><w:r><w:t>Second page.</w:t></w:r><w:r><w:br w:type=\"page\"/></w:r></w:p>"
                               "<w:p><w:r><w:t>Third page.</w:t></w:r></w:p>"
                               "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
                               "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>");
    const QString path = m_folder.filePath(QStringLiteral("pages.docx"));
    writeFileAtomically(path, docx.package());
    const PagedDocument document = test::run(DocumentLoader::loadPaged(path));
    const LaidOutPages pages(document.text, document.pageSetup);
    QCOMPARE(pages.pageCount(), qint64(3));
    verifyBands(pages);
    const QString& string = document.text->string();
    qint64 page = 0;
    for (const QString& start : { QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third") }) {
        // If a word is not in the text, indexOf() gives -1, lineAt() finds no line, and the check
        // below fails before the optional is read.
        const std::optional<qsizetype> line = pages.lineAt(string.indexOf(start));
        QVERIFY(line);
        QCOMPARE(pages.pageOfLine(*line), page++);
    }
}

void LaidOutPagesTest::bookPages()
{
    // A book whose long first chapter fills several pages and whose second starts a page of its own.
    QString chapter;
    for (int i = 0; i < 120; ++i)
        chapter += QStringLiteral("<p>Paragraph %1 of a chapter that goes on for a while, as chapters do.</p>").arg(i);
    test::EPUBBuilder book;
    book.addChapter(QStringLiteral("one"), QStringLiteral("one.xhtml"), chapter);
    book.addChapter(QStringLiteral("two"), QStringLiteral("two.xhtml"), QStringLiteral("<p>The end.</p>"));
    const PagedDocument document = test::run(DocumentLoader::loadPaged(book.write(m_folder.path())));
    const LaidOutPages pages(document.text, document.pageSetup);
    verifyBands(pages);
    // The exact count depends on the fonts, so only a lower bound is asked for.
    QVERIFY2(pages.pageCount() >= 4, qPrintable(QString::number(pages.pageCount())));
    const std::optional<qsizetype> last = pages.lineAt(document.text->string().indexOf(QStringLiteral("The end.")));
    QVERIFY(last);
    // pageOfLine() counts from 0, so one more than the last page's index equals the page count.
    QCOMPARE(pages.pageOfLine(*last) + 1, pages.pageCount());
    // A remainder of zero puts the line at the very top of its page, so the second chapter does
    // not merely follow the first further down.
    QCOMPARE(std::fmod(pages.lines()[static_cast<size_t>(*last)].top, pages.pageLayout().pagePitch()), 0.0);
    // Separator lines between the paragraphs take no room.
    for (const LaidOutPages::Line& line : pages.lines())
        if (line.length == 1 && document.text->attributesAt(line.start).readingParagraphSeparator)
            QCOMPARE(line.height, 0.0f);
}

// Laying out text needs fonts and so a GUI application object, which this macro creates when Qt
// GUI is enabled for the test.
QTEST_MAIN(LaidOutPagesTest)
#include "tst_laidoutpages.moc"
