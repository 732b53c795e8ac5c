#include "documents/MarkupNesting.h"
#include "documents/text/DocumentText.h"

#include <QRegularExpression>
#include <QtTest>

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
    QTest::newRow("tags in comments, scripts and quotes") << QStringLiteral("<!--")
            + QStringLiteral("<div>").repeated(1'000) + QStringLiteral("--><script>")
            + QStringLiteral("<div>").repeated(1'000) + QStringLiteral("</script><p title=\"")
            + QStringLiteral("<div>").repeated(1'000) + QStringLiteral("\">x</p>");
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

QTEST_MAIN(MarkupNestingTest)
#include "tst_markupnesting.moc"
