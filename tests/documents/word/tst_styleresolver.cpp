/*
 * Feeds small WordprocessingML bodies to the style resolver and compares the markup and paragraph
 * records it leaves. The path is shared: rewrite() fills a DocxBuilder, parses the parts it
 * yields, lets the resolver edit the document tree in place, and hands back that tree with the
 * recorded paragraphs. Markup is compared as exact text, so the order of elements and attributes
 * is part of what is tested. Layouts are compared in points, while the input is written in Word's
 * own units.
 */
#include "DocxBuilder.h"

#include "documents/word/StyleResolver.h"
#include "documents/word/WordPartXML.h"

#include <QTest>

using namespace lectoria;
using test::DocxBuilder;

namespace {

// The prefix is the one the markup literals below use, so that elements the resolver adds compare
// equal to the expected text.
const WordNames names { DocxBuilder::wordNamespace, QStringLiteral("w") };
using Layout = StyledWordDocument::Layout;
using LineSpacing = StyledWordDocument::LineSpacing;
using TabStop = StyledWordDocument::TabStop;

struct Rewritten {
    XMLDocument document;
    std::vector<StyledWordDocument::Paragraph> paragraphs;

    // The rewritten body's inner markup, without namespace declarations.
    QString body() const
    {
        QString xml = QString::fromUtf8(document.root().firstChildElement(u"body", names.namespaceURI).toXML());
        // Has to run before the cut below: a declaration left on the body tag would shift the
        // fixed offsets.
        xml.remove(QRegularExpression(QStringLiteral(" xmlns:\\w+=\"[^\"]*\"")));
        // The opening body tag takes 8 characters and the closing one 9, 17 together. A body
        // holding one empty paragraph is 23 characters long, so 6 are taken from offset 8. This
        // needs a body that has content.
        return xml.mid(8, xml.size() - 17);
    }
};

Rewritten rewrite(const QString& body, const QString& styles = {}, const std::optional<QString>& numbering = {})
{
    DocxBuilder builder;
    builder.body = body;
    builder.styles = styles;
    builder.numbering = numbering;
    XMLDocument document = XMLDocument::parse(builder.documentXML());
    StyleSheet sheet = StyleSheet::parse(builder.stylesXML(), names, ThemeFonts());
    // Without numbering the model is built from the names and the style sheet alone, and the
    // builder is not asked for a numbering part.
    Numbering model
        = numbering ? Numbering::parse(builder.numberingXML(), names, ThemeFonts(), sheet) : Numbering(names, sheet);
    // The callback answers true for every font name, so the outcome does not depend on the fonts
    // of the machine that runs the test.
    StyleResolver resolver(names, sheet, model,
        FontSubstitution(FontTable(), ThemeFonts(), [](const QString&) { return true; }), ThemeFonts());
    resolver.rewriteContainer(document.root(), std::nullopt);
    // The tree was edited in place, so it may be moved out only after rewriteContainer() has
    // returned. Braces evaluate from left to right: takeParagraphs() runs after the move.
    return { std::move(document), resolver.takeParagraphs() };
}

// Both sides carry a second attribute, beforeLines and afterAutospacing, so a test can see that
// cancelling one side of the spacing also removes its companion.
const QString heading = QStringLiteral(
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:pPr><w:contextualSpacing/>"
    "<w:spacing w:before=\"240\" w:beforeLines=\"1\" w:after=\"120\" w:afterAutospacing=\"1\"/></w:pPr></w:style>");

// The three levels cover the three suffixes: level 0 names none and gets a tab, level 1 a space,
// level 2 nothing. Only level 0 has indents and run formatting. Level 1 puts lvlText before
// numFmt, so reading a level must not depend on the order of its children.
const QString list = QStringLiteral(
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:lvlText w:val=\"%1.\"/>"
    "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr><w:rPr><w:b/></w:rPr></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:lvlText w:val=\"-\"/><w:numFmt w:val=\"bullet\"/><w:suff w:val=\"space\"/></w:lvl>"
    "<w:lvl w:ilvl=\"2\"><w:lvlText w:val=\"x\"/><w:suff w:val=\"nothing\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");

} // namespace

// Qt Test runs each private slot as a test, and one with a twin ending in _data once per row of
// that table.
class StyleResolverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesResolvedParagraphProperties_data();
    void writesResolvedParagraphProperties();
    void resolvesRunFormatting_data();
    void resolvesRunFormatting();
    void appliesContextualSpacing();
    void writesListLabels();
    void removesHiddenRuns();
    void recordsLayouts_data();
    void recordsLayouts();
};

void StyleResolverTest::writesResolvedParagraphProperties_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("styles");
    QTest::addColumn<QString>("expected");
    // The run gains an empty rPr as well as the paragraph mark. Later expectations contain these
    // empty elements too.
    QTest::newRow("no pPr gets one with an empty mark rPr")
        << "<w:p><w:r><w:t>a</w:t></w:r></w:p>" << QString()
        << "<w:p><w:pPr><w:rPr/></w:pPr><w:r><w:rPr/><w:t>a</w:t></w:r></w:p>";
    // The unknown zzz is in the Word namespace and survives from the style, after the known
    // properties but before rPr; the foreign x is dropped. The indent comes from the style, the
    // rest from the paragraph.
    QTest::newRow("schema order, kept pStyle, sectPr and pPrChange, numPr and vendor elements gone")
        << "<w:p><w:pPr><w:pPrChange/><w:jc w:val=\"center\"/><v:x xmlns:v=\"urn:v\"/><w:sectPr/><w:keepNext/>"
           "<w:numPr><w:numId w:val=\"0\"/></w:numPr><w:pStyle w:val=\"Body\"/><w:spacing w:after=\"0\"/></w:pPr></w:p>"
        << "<w:style w:styleId=\"Body\"><w:pPr><w:zzz/><w:ind w:left=\"100\"/></w:pPr></w:style>"
        << "<w:p><w:pPr><w:pStyle w:val=\"Body\"/><w:keepNext/><w:spacing w:after=\"0\"/><w:ind w:left=\"100\"/>"
           "<w:jc w:val=\"center\"/><w:zzz/><w:rPr/><w:sectPr/><w:pPrChange/></w:pPr></w:p>";
    // Indents merge attribute by attribute: left stays 360 from the style, while firstLine and
    // hanging exclude each other.
    QTest::newRow("first line cancels an inherited hanging indent")
        << "<w:p><w:pPr><w:pStyle w:val=\"Body\"/><w:ind w:firstLine=\"720\"/></w:pPr></w:p>"
        << "<w:style w:styleId=\"Body\"><w:pPr><w:ind w:left=\"360\" w:hanging=\"360\"/></w:pPr></w:style>"
        << "<w:p><w:pPr><w:pStyle w:val=\"Body\"/><w:ind w:left=\"360\" w:firstLine=\"720\"/><w:rPr/></w:pPr></w:p>";
    // A's own alignment beats the one from B, yet keepNext still arrives from B, so the chain is
    // followed once round and stops on meeting A again.
    QTest::newRow("basedOn cycles end")
        << "<w:p><w:pPr><w:pStyle w:val=\"A\"/></w:pPr></w:p>"
        << "<w:style w:styleId=\"A\"><w:basedOn w:val=\"B\"/><w:pPr><w:jc w:val=\"left\"/></w:pPr></w:style>"
           "<w:style w:styleId=\"B\"><w:basedOn w:val=\"A\"/><w:pPr><w:jc w:val=\"right\"/><w:keepNext/></w:pPr>"
           "</w:style>"
        << "<w:p><w:pPr><w:pStyle w:val=\"A\"/><w:keepNext/><w:jc w:val=\"left\"/><w:rPr/></w:pPr></w:p>";
    // The cell paragraph has no properties of its own, so the alignment and the italics of its
    // mark can only come from Grid. The table's own markup stays as it was.
    QTest::newRow("table style below the paragraph style, in cells")
        << "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>"
        << "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:pPr><w:jc w:val=\"right\"/></w:pPr>"
           "<w:rPr><w:i/></w:rPr></w:style>"
        << "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr><w:tr><w:tc><w:p><w:pPr><w:jc w:val=\"right\"/>"
           "<w:rPr><w:i/></w:rPr></w:pPr></w:p></w:tc></w:tr></w:tbl>";
}

void StyleResolverTest::writesResolvedParagraphProperties()
{
    QFETCH(QString, body);
    QFETCH(QString, styles);
    QFETCH(QString, expected);
    QCOMPARE(rewrite(body, styles).body(), expected);
}

void StyleResolverTest::resolvesRunFormatting_data()
{
    QTest::addColumn<QString>("paragraphStyle");
    QTest::addColumn<QString>("characterStyle");
    QTest::addColumn<QString>("direct");
    QTest::addColumn<QString>("expected");
    // Bold is a toggle property: set in both the paragraph and the character style, it cancels out
    // and no b element is written.
    QTest::newRow("bold twice toggles off") << "<w:b/>"
                                            << "<w:b/>" << QString() << "<w:rStyle w:val=\"C\"/>";
    // An off value in a style does not switch bold off, it only adds no toggle: on combined with
    // off stays on.
    QTest::newRow("off in the character style leaves bold")
        << "<w:b/>"
        << "<w:b w:val=\"0\"/>" << QString() << "<w:rStyle w:val=\"C\"/><w:b/>";
    // Direct formatting is no toggle. Its value replaces what the styles give.
    QTest::newRow("direct off removes bold") << "<w:b/>" << QString() << "<w:b w:val=\"false\"/>"
                                             << "<w:rStyle w:val=\"C\"/>";
    QTest::newRow("schema order with rPrChange last")
        << "<w:sz w:val=\"20\"/>"
        << "<w:color w:val=\"FF0000\"/>"
        << "<w:rPrChange/><w:lang w:val=\"en-US\"/><w:rFonts w:ascii=\"A\"/><w:i/>"
        << "<w:rStyle w:val=\"C\"/><w:rFonts w:ascii=\"A\"/><w:i/><w:color w:val=\"FF0000\"/><w:sz w:val=\"20\"/>"
           "<w:lang w:val=\"en-US\"/><w:rPrChange/>";
}

void StyleResolverTest::resolvesRunFormatting()
{
    QFETCH(QString, paragraphStyle);
    QFETCH(QString, characterStyle);
    QFETCH(QString, direct);
    QFETCH(QString, expected);
    const Rewritten result
        = rewrite(QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"P\"/></w:pPr><w:r><w:rPr><w:rStyle w:val=\"C\"/>")
                + direct + QStringLiteral("</w:rPr><w:t>x</w:t></w:r></w:p>"),
            QStringLiteral("<w:style w:styleId=\"P\"><w:rPr>") + paragraphStyle
                + QStringLiteral("</w:rPr></w:style><w:style w:type=\"character\" w:styleId=\"C\"><w:rPr>")
                + characterStyle + QStringLiteral("</w:rPr></w:style>"));
    const QString body = result.body();
    // The two opening tags are 12 characters long. Searching for them finds the run's properties
    // and not the mark's, which stand inside pPr. It works because rStyle is kept in every row, so
    // the run's rPr never shrinks to an empty tag.
    const qsizetype start = body.indexOf(QLatin1String("<w:r><w:rPr>")) + 12;
    QCOMPARE(body.mid(start, body.indexOf(QLatin1String("</w:rPr><w:t>")) - start), expected);
}

void StyleResolverTest::appliesContextualSpacing()
{
    const Rewritten result = rewrite(QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr></w:p>"
                                                    "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr></w:p>"
                                                    "<w:p/>"),
        heading);
    const QString body = result.body();
    const QStringList spacings = [&] {
        QStringList found;
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("<w:spacing[^>]*>")).globalMatch(body);
        while (it.hasNext())
            found << it.next().captured();
        return found;
    }();
    // Between two headings of one style, the first loses its space after and the second its space
    // before; the outer 240 and 120 stay. The zeroed attribute is written last. The plain third
    // paragraph adds no spacing element, hence two matches.
    QCOMPARE(spacings,
        (QStringList { QStringLiteral("<w:spacing w:before=\"240\" w:beforeLines=\"1\" w:after=\"0\"/>"),
            QStringLiteral("<w:spacing w:after=\"120\" w:afterAutospacing=\"1\" w:before=\"0\"/>") }));
}

void StyleResolverTest::writesListLabels()
{
    const Rewritten result = rewrite(
        QStringLiteral("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
                       "<w:rPr><w:rStyle w:val=\"Mark\"/><w:i/><w:ins/></w:rPr></w:pPr><w:r><w:t>One</w:t></w:r></w:p>"
                       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:p>"
                       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"2\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:p>"
                       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
                       "<w:r><w:t>Two</w:t></w:r></w:p>"),
        {}, list);
    const QString body = result.body();
    // Tab suffix: a left tab at the left indent and a label run ending in a tab; the label run takes
    // the mark's formatting (not its revision marks) under the level's.
    QVERIFY2(body.startsWith(QLatin1String(
                 "<w:p><w:pPr><w:tabs><w:tab w:pos=\"720\" w:val=\"left\"/></w:tabs><w:ind w:left=\"720\" "
                 "w:hanging=\"360\"/><w:rPr><w:rStyle w:val=\"Mark\"/><w:i/><w:ins/></w:rPr></w:pPr>"
                 "<w:r><w:rPr><w:rStyle w:val=\"Mark\"/><w:b/><w:i/></w:rPr><w:t xml:space=\"preserve\">1.</w:t>"
                 "<w:tab/></w:r>")),
        qPrintable(body));
    QVERIFY(body.contains(QLatin1String("<w:t xml:space=\"preserve\">- </w:t></w:r></w:p>")));
    QVERIFY(body.contains(QLatin1String("<w:t xml:space=\"preserve\">x</w:t></w:r></w:p>")));
    // The count of level 0 goes on to 2 although deeper levels came between.
    QVERIFY(body.contains(QLatin1String("<w:t xml:space=\"preserve\">2.</w:t><w:tab/></w:r><w:r>")));
    QCOMPARE(result.paragraphs.size(), size_t(4));
    // The key joins label and text in lower case, without the full stop and the tab. A paragraph
    // holding only the dash label has an empty key.
    QCOMPARE(result.paragraphs[0].key, QStringLiteral("1one"));
    QCOMPARE(result.paragraphs[1].key, QString());
    // Twentieths of a point become points: hanging 360 gives -18 and the tab at 720 gives 36. The
    // unset first value means no line spacing was given.
    QCOMPARE(
        result.paragraphs[0].layout, (Layout { std::nullopt, -18.0, { TabStop { 36, TabStop::Alignment::left } } }));
}

void StyleResolverTest::removesHiddenRuns()
{
    const Rewritten result = rewrite(
        QStringLiteral("<w:p><w:r><w:rPr><w:vanish/></w:rPr><w:t>secret</w:t></w:r></w:p>"
                       "<w:p><w:hyperlink><w:r><w:rPr><w:rStyle w:val=\"Hidden\"/></w:rPr><w:t>gone</w:t></w:r>"
                       "<w:r><w:t>Shown</w:t></w:r></w:hyperlink></w:p>"),
        QStringLiteral("<w:style w:type=\"character\" w:styleId=\"Hidden\"><w:rPr><w:vanish/></w:rPr></w:style>"));
    // A paragraph whose runs are all hidden stays as an empty one, and a hyperlink stays around
    // what is left in it.
    QCOMPARE(result.body(),
        QStringLiteral("<w:p><w:pPr><w:rPr/></w:pPr></w:p><w:p><w:pPr><w:rPr/></w:pPr><w:hyperlink><w:r><w:rPr/>"
                       "<w:t>Shown</w:t></w:r></w:hyperlink></w:p>"));
    QCOMPARE(result.paragraphs[0].key, QString());
    QCOMPARE(result.paragraphs[1].key, QStringLiteral("shown"));
}

void StyleResolverTest::recordsLayouts_data()
{
    QTest::addColumn<QString>("pPr");
    QTest::addColumn<Layout>("expected");
    // With the auto rule, line counts 240ths of a line, so 240 is single spacing and is recorded
    // as no spacing at all; 360 below gives 1.5.
    QTest::newRow("single line") << "<w:spacing w:line=\"240\" w:lineRule=\"auto\"/>" << Layout {};
    QTest::newRow("one and a half") << "<w:spacing w:line=\"360\"/>"
                                    << Layout { LineSpacing { LineSpacing::Kind::multiple, 1.5 }, {}, {} };
    // With exact and atLeast the unit is a twentieth of a point: 300 gives 15, and 400 in the next
    // row gives 20.
    QTest::newRow("exactly 15") << "<w:spacing w:line=\"300\" w:lineRule=\"exact\"/>"
                                << Layout { LineSpacing { LineSpacing::Kind::exactly, 15 }, {}, {} };
    QTest::newRow("at least") << "<w:spacing w:line=\"400\" w:lineRule=\"atLeast\"/>"
                              << Layout { LineSpacing { LineSpacing::Kind::atLeast, 20 }, {}, {} };
    // Both words can pass as floating-point numbers, so they must be turned away for not being
    // finite.
    QTest::newRow("not a number") << "<w:spacing w:line=\"nan\"/><w:ind w:firstLine=\"inf\"/>" << Layout {};
    QTest::newRow("first line") << "<w:ind w:firstLine=\"360\"/>" << Layout { {}, 18.0, {} };
    // The stops keep the order in which they are written, not that of their positions, and end is
    // recorded as right: 2880, 1440 and 720 become 144, 72 and 36.
    QTest::newRow("tabs: bar and negative left out")
        << "<w:tabs><w:tab w:val=\"bar\" w:pos=\"100\"/><w:tab w:pos=\"-20\"/><w:tab w:val=\"decimal\" w:pos=\"2880\"/>"
           "<w:tab w:val=\"end\" w:pos=\"1440\"/><w:tab w:val=\"center\" w:pos=\"720\"/></w:tabs>"
        << Layout { {}, {},
               { TabStop { 144, TabStop::Alignment::decimal }, TabStop { 72, TabStop::Alignment::right },
                   TabStop { 36, TabStop::Alignment::center } } };
}

void StyleResolverTest::recordsLayouts()
{
    QFETCH(QString, pPr);
    QFETCH(Layout, expected);
    const Rewritten result = rewrite(QStringLiteral("<w:p><w:pPr>") + pPr + QStringLiteral("</w:pPr></w:p>"));
    QCOMPARE(result.paragraphs.size(), size_t(1));
    QCOMPARE(result.paragraphs[0].layout, expected);
    // The bar tab is missing only from the recorded layout; the markup keeps it.
    if (pPr.contains(QLatin1String("bar")))
        QVERIFY(result.body().contains(QLatin1String("<w:tab w:val=\"bar\" w:pos=\"100\"/>")));
}

// Runs on a QCoreApplication, so no display is needed. The moc include must follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(StyleResolverTest)
#include "tst_styleresolver.moc"
