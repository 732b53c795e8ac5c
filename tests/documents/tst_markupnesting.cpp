#include "documents/MarkupNesting.h"
#include "documents/text/DocumentText.h"

#include <QRegularExpression>
#include <QTest>

using namespace lectoria;

namespace {

// The deepest element nesting of well-formed markup whose tags all have end tags (no implied
// ends), counted on the tags alone.
int depthOf(const QString& markup)
{
    static const QRegularExpression tag(QStringLiteral(R"(<(/?)[A-Za-z][^>]*?(/?)>)"));
    int depth = 0;
    int deepest = 0;
    for (auto match = tag.globalMatch(markup); match.hasNext();) {
        const auto found = match.next();
        if (!found.captured(2).isEmpty())
            continue;
        depth += found.captured(1).isEmpty() ? 1 : -1;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

QString nested(const QString& open, const QString& close, int depth, const QString& text = QStringLiteral("x"))
{
    return (open + text).repeated(depth) + close.repeated(depth);
}

} // namespace

class MarkupNestingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flattensBelowTheLimit_data();
    void flattensBelowTheLimit();
    void leavesShallowMarkupAlone_data();
    void leavesShallowMarkupAlone();
    void importsDeepHTMLWithAllItsText();
    void readsTagsAsTheImporterDoes_data();
    void readsTagsAsTheImporterDoes();
    void cutsLongLists_data();
    void cutsLongLists();
    void readsOversizedTablesAsText_data();
    void readsOversizedTablesAsText();
    void importsBoundedMarkupWithAllItsText_data();
    void importsBoundedMarkupWithAllItsText();
};

void MarkupNestingTest::flattensBelowTheLimit_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<int>("texts"); // the "x" that must all stay
    QTest::newRow("20,000 divisions") << nested(QStringLiteral("<div>"), QStringLiteral("</div>"), 20'000) << 20'000;
    QTest::newRow("inline elements") << nested(QStringLiteral("<span class=\"a>b\">"), QStringLiteral("</span>"), 5'000)
                                     << 5'000;
    QTest::newRow("lists") << nested(QStringLiteral("<ul><li>"), QStringLiteral("</li></ul>"), 3'000) << 3'000;
    QTest::newRow("a deep element after a shallow one") << QStringLiteral("<p>x</p>")
            + nested(QStringLiteral("<blockquote>"), QStringLiteral("</blockquote>"), 1'000)
            + QStringLiteral("<p>x</p>") << 1'002;
    // Qt's importer reads tags inside a script or style sheet as elements, nested as anywhere else.
    QTest::newRow("inside a style sheet") << QStringLiteral("<style>p{}")
            + nested(QStringLiteral("<div>"), QStringLiteral("</div>"), 1'000)
            + QStringLiteral("</style>") << 1'000;
    QTest::newRow("inside a script") << QStringLiteral("<script>")
            + nested(QStringLiteral("<div>"), QStringLiteral("</div>"), 1'000) + QStringLiteral("</script>")
                                     << 1'000;
    QTest::newRow("mixed names") << QStringLiteral("<div>")
            + nested(QStringLiteral("<i><b>"), QStringLiteral("</b></i>"), 500) + QStringLiteral("</div><div>x</div>")
                                 << 501;
}

void MarkupNestingTest::flattensBelowTheLimit()
{
    QFETCH(QString, markup);
    QFETCH(int, texts);
    const QString flat = flattenedMarkup(markup);
    QVERIFY(depthOf(markup) > maximumMarkupDepth);
    QCOMPARE(depthOf(flat), maximumMarkupDepth);
    QCOMPARE(flat.count(u'x'), texts);
    // What is left is balanced: every kept start tag keeps its end tag.
    QCOMPARE(flat.count(QRegularExpression(QStringLiteral("<[a-z]"))), flat.count(QStringLiteral("</")));
}

void MarkupNestingTest::leavesShallowMarkupAlone_data()
{
    QTest::addColumn<QString>("markup");
    QTest::newRow("exactly the limit") << nested(QStringLiteral("<div>"), QStringLiteral("</div>"), maximumMarkupDepth);
    // End tags that HTML implies: a new p, li or cell ends the open one.
    QTest::newRow("paragraphs without end tags") << QStringLiteral("<body>") + QStringLiteral("<p>x").repeated(2'000);
    QTest::newRow("list items without end tags")
        << QStringLiteral("<ul>") + QStringLiteral("<li>x").repeated(2'000) + QStringLiteral("</ul>");
    QTest::newRow("cells without end tags")
        << QStringLiteral("<table>") + QStringLiteral("<tr><td>x<td>x").repeated(1'000) + QStringLiteral("</table>");
    QTest::newRow("a paragraph ended by a division") << QStringLiteral("<p>x<div>x</div>").repeated(1'000);
    QTest::newRow("void and self-closed elements")
        << QStringLiteral("<p>") + QStringLiteral("x<br><img src=\"a.png\"><span/>").repeated(2'000);
    QTest::newRow("tags in comments and quotes") << QStringLiteral("<!--") + QStringLiteral("<div>").repeated(1'000)
            + QStringLiteral("--><p title=\"") + QStringLiteral("<div>").repeated(1'000) + QStringLiteral("\">x</p>");
}

void MarkupNestingTest::leavesShallowMarkupAlone()
{
    QFETCH(QString, markup);
    QCOMPARE(flattenedMarkup(markup), markup);
}

void MarkupNestingTest::importsDeepHTMLWithAllItsText()
{
    // A style sheet beyond the limit goes with its tags rather than becoming text.
    const QString markup = QStringLiteral("<html><body>") + QStringLiteral("<div>x").repeated(300)
        + QStringLiteral("<style>p{}</style>") + QStringLiteral("<div>x").repeated(19'700)
        + QStringLiteral("</div>").repeated(20'000) + QStringLiteral("</body></html>");
    const QString text = importHTML(markup.toUtf8()).string();
    QCOMPARE(text.count(u'x'), 20'000);
    QVERIFY(!text.contains(QLatin1String("p{}")));
}

void MarkupNestingTest::readsTagsAsTheImporterDoes_data()
{
    QTest::addColumn<QString>("head"); // followed by nesting far beyond the limit
    // A quote opens a quoted value only where a value or name starts; anywhere else it is text, and
    // taking it for a quote would hide everything after it from the flattening.
    QTest::newRow("a quote inside an unquoted value") << QStringLiteral("<meta charset=a\"b/>");
    QTest::newRow("a quote inside a name") << QStringLiteral("<img a'b=c/>");
    QTest::newRow("a quote after the attributes") << QStringLiteral("<img a=b / \"c/>");
    QTest::newRow("a quote in an end tag") << QStringLiteral("<p>a</p \">");
}

void MarkupNestingTest::readsTagsAsTheImporterDoes()
{
    QFETCH(QString, head);
    const QString markup = head + nested(QStringLiteral("<div>"), QStringLiteral("</div>"), 2'000);
    const QString flat = flattenedMarkup(markup);
    QCOMPARE(depthOf(flat), maximumMarkupDepth);
    QCOMPARE(flat.count(u'x'), 2'000);
}

void MarkupNestingTest::cutsLongLists_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("list"); // the list's start tag, repeated for every cut
    QTest::addColumn<int>("lists"); // how many lists it becomes
    QTest::newRow("the most items a list keeps")
        << QStringLiteral("<ul>") + QStringLiteral("<li>x</li>").repeated(maximumListItems) + QStringLiteral("</ul>")
        << QStringLiteral("<ul>") << 1;
    QTest::newRow("items with end tags") << QStringLiteral("<ul>") + QStringLiteral("<li>x</li>").repeated(250)
            + QStringLiteral("</ul>") << QStringLiteral("<ul>")
                                         << 3;
    QTest::newRow("items without end tags, a list with attributes")
        << QStringLiteral("<ol type=\"a\" class='steps'>") + QStringLiteral("<li>x").repeated(201)
            + QStringLiteral("</ol><p>after</p>")
        << QStringLiteral("<ol type=\"a\" class='steps'>") << 3;
    // Items of an inner list count for it alone.
    QTest::newRow("a list in an item") << QStringLiteral("<ul><li>x<ol>") + QStringLiteral("<li>x").repeated(150)
            + QStringLiteral("</ol>") + QStringLiteral("<li>x").repeated(99) + QStringLiteral("</ul>")
                                       << QStringLiteral("<ol>") << 2;
}

void MarkupNestingTest::cutsLongLists()
{
    QFETCH(QString, markup);
    QFETCH(QString, list);
    QFETCH(int, lists);
    const QString bounded = boundedMarkup(markup);
    QCOMPARE(bounded.count(list), lists);
    QCOMPARE(bounded.count(QStringLiteral("</") + list.mid(1, 2) + u'>'),
        markup.count(QStringLiteral("</") + list.mid(1, 2) + u'>') + lists - 1);
    QCOMPARE(bounded.count(u'x'), markup.count(u'x'));
    QCOMPARE(bounded.count(QStringLiteral("<li>")), markup.count(QStringLiteral("<li>")));
    if (lists == 1)
        QCOMPARE(bounded, markup);
    // Each list holds at most the limit: no run of more items between two list tags.
    for (const QString& piece : bounded.split(QRegularExpression(QStringLiteral("</?[ou]l[^>]*>"))))
        QVERIFY(piece.count(QStringLiteral("<li>")) <= maximumListItems);
}

void MarkupNestingTest::readsOversizedTablesAsText_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<int>("tablesKept");
    const auto cells = [](int count, const QString& attributes = QString()) {
        return QStringLiteral("<td%1>x</td>").arg(attributes).repeated(count);
    };
    const auto rows = [](int count, const QString& row) {
        return (QStringLiteral("<tr>") + row + QStringLiteral("</tr>")).repeated(count);
    };
    const auto table
        = [](const QString& body) { return QStringLiteral("<table>") + body + QStringLiteral("</table>"); };
    // Real tables, large ones too, keep their structure.
    QTest::newRow("300 rows of 20 cells") << table(rows(300, cells(20))) << 1;
    QTest::newRow("headings across the columns and rows spanning two") << table(
        QStringLiteral("<tr><th colspan=\"20\">x</th></tr>")
        + rows(200, QStringLiteral("<td rowspan=2>x</td>") + cells(19) + QStringLiteral("</tr><tr>") + cells(19)))
                                                                       << 1;
    QTest::newRow("cells without end tags") << table(QStringLiteral("<tr><td>x<td>x").repeated(1'000)) << 1;
    // Qt would make every place of the grid: rows times the widest row.
    QTest::newRow("one long row over many short ones") << table(rows(1, cells(1'000)) + rows(1'000, cells(1))) << 0;
    QTest::newRow("spans far wider than the cells")
        << table(rows(20, cells(1, QStringLiteral(" colspan=100000")))) << 0;
    QTest::newRow("spans given without quotes or with space")
        << table(rows(20, cells(1, QStringLiteral(" COLSPAN = ' 5000'")))) << 0;
    QTest::newRow("cells reaching down into many rows")
        << table(rows(1, cells(300, QStringLiteral(" rowspan=\"300\""))) + rows(299, cells(1))) << 0;
    QTest::newRow("an oversized table inside a real one") << table(QStringLiteral("<tr><td>x")
        + table(rows(1, cells(1'000)) + rows(1'000, cells(1))) + QStringLiteral("</td><td>x</td></tr>"))
                                                          << 1;
}

void MarkupNestingTest::readsOversizedTablesAsText()
{
    QFETCH(QString, markup);
    QFETCH(int, tablesKept);
    const QString bounded = boundedMarkup(markup);
    QCOMPARE(bounded.count(QStringLiteral("<table>")), tablesKept);
    QCOMPARE(bounded.count(u'x'), markup.count(u'x'));
    if (tablesKept == markup.count(QStringLiteral("<table>")))
        QCOMPARE(bounded, markup);
    // What remains reads as text: the rows on lines of their own, the cells apart.
    const QString text = importHTML(bounded.toUtf8()).string();
    QCOMPARE(text.count(u'x'), markup.count(u'x'));
    QVERIFY(!text.contains(QStringLiteral("xx")));
}

void MarkupNestingTest::importsBoundedMarkupWithAllItsText_data()
{
    QTest::addColumn<QString>("markup");
    // Each took Qt's importer minutes (the grid also a gigabyte) before the markup was bounded.
    QTest::newRow("a list of 5,000 items")
        << QStringLiteral("<ul>") + QStringLiteral("<li>x</li>").repeated(5'000) + QStringLiteral("</ul>");
    QTest::newRow("a grid of 2,000 by 2,000") << QStringLiteral("<table><tr>") + QStringLiteral("<td>x").repeated(2'000)
            + QStringLiteral("</tr>") + QStringLiteral("<tr><td>x").repeated(2'000) + QStringLiteral("</table>");
    QTest::newRow("deep nesting behind a stray quote")
        << QStringLiteral("<meta charset=a\"b>") + QStringLiteral("<div>x").repeated(20'000);
}

void MarkupNestingTest::importsBoundedMarkupWithAllItsText()
{
    QFETCH(QString, markup);
    const QString text = importHTML(markup.toUtf8()).string();
    QCOMPARE(text.count(u'x'), markup.count(u'x'));
    // The text grows with the markup, not with the grid Qt would have made of it.
    QVERIFY2(text.size() < markup.size(), qPrintable(QString::number(text.size())));
}

QTEST_MAIN(MarkupNestingTest)
#include "tst_markupnesting.moc"
