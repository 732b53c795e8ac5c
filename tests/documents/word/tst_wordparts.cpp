/*
 * Tests the readers for the smaller parts of a word-processing package: relationships, theme
 * fonts, font table and style sheet, along with the XML helpers they rest on. A builder produces
 * the part as bytes, the parser under test turns it into a value, and the checks compare what was
 * kept, dropped or rewritten. Later tests rely on such values in turn, as font substitution works
 * from a parsed font table and theme. No test depends on another, because builders and parsed
 * values are local to each slot.
 */
#include "DocxBuilder.h"

#include "documents/word/FontSubstitution.h"
#include "documents/word/StyleSheet.h"
#include "documents/word/WordPackage.h"
#include "documents/word/WordPartXML.h"
#include "documents/xml/XMLError.h"

#include <QTest>

using namespace lectoria;
using test::DocxBuilder;

namespace {

const WordNames names { DocxBuilder::wordNamespace, QStringLiteral("w") };

using Relationships = std::vector<WordPackage::Relationship>;

// Makes a relationship of the transitional kind from the short name of its type. Other type
// addresses have to be written out by the caller.
WordPackage::Relationship rel(const QString& type, const QString& target, bool external = false)
{
    return { QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/") + type, target,
        external };
}

// Attributes of an element as "name=value" texts in document order.
QStringList attributesOf(XMLNode element)
{
    // Qualified names include the prefix, so a comparison with this list checks prefix, value and
    // order at once.
    QStringList result;
    for (const XMLNode& attribute : element.attributes())
        result << attribute.qualifiedName() + QLatin1Char('=') + attribute.stringValue();
    return result;
}

} // namespace

// Slots with a _data partner run once per row of its table, the others once.
class WordPartsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolvesTargets_data();
    void resolvesTargets();
    void picksTheFirstMatchingRelationship();
    void readsRelationshipsParts();
    void relationshipsPaths();
    void measuresDepthWithoutRecursion();
    void readsOnOffValues_data();
    void readsOnOffValues();
    void parsesThemeAndFontTable();
    void parsesStyleSheets();
    void copiesPropertiesInTheMainPrefix();
    void mergesTabStops();
    void substitutesMissingFonts_data();
    void substitutesMissingFonts();
};

void WordPartsTest::resolvesTargets_data()
{
    // The source is the part that holds the relationship; an empty source stands for the package
    // itself, where relative targets start at the root.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("absolute from the root") << QString() << "/word/document.xml"
                                            << "word/document.xml";
    QTest::newRow("relative from the root") << QString() << "word/document.xml"
                                            << "word/document.xml";
    // A relative target starts from the folder of its source, so "styles.xml" beside
    // "word/document.xml" lands in "word/".
    QTest::newRow("sibling") << "word/document.xml"
                             << "styles.xml"
                             << "word/styles.xml";
    QTest::newRow("parent folder") << "word/document.xml"
                                   << "../customXML/item1.xml"
                                   << "customXML/item1.xml";
    // Both the dot and the empty segment between the two slashes are dropped.
    QTest::newRow("dot and doubled slash") << "word/document.xml"
                                           << "./media//image1.png"
                                           << "word/media/image1.png";
    // The first ".." leaves "word" and the second has nothing left to leave. It is ignored, so the
    // path cannot climb out of the package.
    QTest::newRow("above the root") << "word/document.xml"
                                    << "../../x.xml"
                                    << "x.xml";
    // A leading slash discards the source folder, and the result carries no leading slash itself.
    QTest::newRow("absolute from a part") << "word/document.xml"
                                          << "/media/a.png"
                                          << "media/a.png";
}

void WordPartsTest::resolvesTargets()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, resolved);
    // The expected text is wrapped in an optional because QCOMPARE needs the same type on both
    // sides.
    QCOMPARE(WordPackage::resolveTarget(u"styles", source, { rel(QStringLiteral("styles"), target) }),
        std::optional<QString>(resolved));
}

void WordPartsTest::picksTheFirstMatchingRelationship()
{
    // The order matters. The first entry matches by type but is external, the second only begins
    // with the wanted name, the third uses the strict form of the type address, and the fourth
    // would match too but comes later.
    const Relationships relationships { rel(QStringLiteral("styles"), QStringLiteral("http://x/s.xml"), true),
        rel(QStringLiteral("stylesWithEffects"), QStringLiteral("effects.xml")),
        { QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships/styles"),
            QStringLiteral("strict.xml"), false },
        rel(QStringLiteral("styles"), QStringLiteral("second.xml")) };
    // The strict entry wins, which shows that both type addresses count and that the first usable
    // match is taken.
    QCOMPARE(WordPackage::resolveTarget(u"styles", QStringLiteral("word/document.xml"), relationships),
        std::optional<QString>(QStringLiteral("word/strict.xml")));
    QCOMPARE(
        WordPackage::resolveTarget(u"numbering", QStringLiteral("word/document.xml"), relationships), std::nullopt);
}

void WordPartsTest::readsRelationshipsParts()
{
    DocxBuilder builder;
    // Takes the styles part out, so that the count below covers one internal relationship and the
    // added hyperlink.
    builder.styles = QString();
    builder.documentRelationships
        = { { QStringLiteral("hyperlink"), QStringLiteral("https://example.invalid/"), true } };
    const auto relationships = WordPackage::parseRelationships(builder.documentRelationshipsXML());
    // A failed parse gives an empty optional, so this must hold before the entries are read.
    QVERIFY(relationships);
    QCOMPARE(relationships->size(), size_t(2));
    QVERIFY(!relationships->at(0).isExternal);
    QVERIFY(relationships->at(1).isExternal);
    // Any root name; elements without Target are skipped; entity declarations and broken XML give none.
    const auto odd = WordPackage::parseRelationships(
        "<Other><Relationship Type=\"t/styles\"/><x:Relationship xmlns:x=\"urn:x\" Type=\"t/styles\" Target=\"s.xml\""
        " TargetMode=\"external\"/></Other>");
    QVERIFY(odd);
    // The entry in a foreign namespace is accepted, but its lower-case "external" is not: the mode
    // is compared with case, and the entry counts as internal.
    QCOMPARE(*odd, (Relationships { { QStringLiteral("t/styles"), QStringLiteral("s.xml"), false } }));
    // The declaration is encoded in UTF-16, where a search for its plain ASCII bytes would miss
    // it. It has to be refused in this encoding as well.
    QCOMPARE(WordPackage::parseRelationships(
                 DocxBuilder::withEntityDeclaration(builder.rootRelationshipsXML(), DocxBuilder::Encoding::utf16be)),
        std::nullopt);
    // Broken XML gives no value at all, which a caller can tell from a part that holds no
    // relationships.
    QCOMPARE(WordPackage::parseRelationships("<Relationships>"), std::nullopt);
}

void WordPartsTest::relationshipsPaths()
{
    // The "_rels" folder sits beside the part, and ".rels" is added to the full file name,
    // extension included.
    QCOMPARE(WordPackage::relationshipsPath(QStringLiteral("word/document.xml")),
        QStringLiteral("word/_rels/document.xml.rels"));
    // A part at the root gets no leading slash.
    QCOMPARE(WordPackage::relationshipsPath(QStringLiteral("document.xml")), QStringLiteral("_rels/document.xml.rels"));
}

void WordPartsTest::measuresDepthWithoutRecursion()
{
    // The root itself counts as one level.
    QCOMPARE(wordxml::maximumElementDepth(XMLDocument::parse("<w:document xmlns:w=\"urn:w\"/>").root()), 1);
    // The longest chain is d, b, p, r, t, which makes 5. The text inside t and the comment add
    // nothing, and the second p ends higher up.
    QCOMPARE(
        wordxml::maximumElementDepth(XMLDocument::parse("<d><b><p><r><t>x</t></r></p><p/></b><!-- c --></d>").root()),
        5);
    DocxBuilder builder;
    // 257 is the deepest document the parser still accepts, so the measurement is tried right up
    // to that edge.
    for (int depth : { 256, 257 })
        QCOMPARE(wordxml::maximumElementDepth(XMLDocument::parse(builder.nestedDocument(depth)).root()), depth);
    // The parser's own limit refuses anything deeper still, before it is measured.
    QVERIFY_THROWS_EXCEPTION(XMLError, XMLDocument::parse(builder.nestedDocument(258)));
}

void WordPartsTest::readsOnOffValues_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("on");
    // The element's mere presence means on; only a value that says otherwise turns it off.
    QTest::newRow("no val") << "<w:b/>" << true;
    // The words for off are recognised in any case, as the row with "Off" shows too.
    QTest::newRow("FALSE") << "<w:b w:val=\"FALSE\"/>" << false;
    QTest::newRow("0") << "<w:b w:val=\"0\"/>" << false;
    QTest::newRow("Off") << "<w:b w:val=\"Off\"/>" << false;
    QTest::newRow("on") << "<w:b w:val=\"on\"/>" << true;
    // An attribute without the namespace is not the real value, so the 0 is ignored and the
    // element counts as on.
    QTest::newRow("val in no namespace") << "<w:b val=\"0\"/>" << true;
    // Empty markup leaves no element to find, and that reads as off, unlike an element without a
    // value.
    QTest::newRow("missing") << QString() << false;
}

void WordPartsTest::readsOnOffValues()
{
    QFETCH(QString, markup);
    QFETCH(bool, on);
    // Declares the namespace on a wrapper element, so that a row needs to hold only the bare
    // property.
    const XMLDocument document = XMLDocument::parse(
        QStringLiteral("<w:rPr xmlns:w=\"%1\">%2</w:rPr>").arg(names.namespaceURI, markup).toUtf8());
    QCOMPARE(wordxml::isOnValue(document.root().firstChildElement(u"b", names.namespaceURI), names.namespaceURI), on);
}

void WordPartsTest::parsesThemeAndFontTable()
{
    DocxBuilder builder;
    builder.theme = QStringLiteral(
        "<a:fontScheme><a:majorFont><a:latin typeface=\"Heading Sans\" panose=\"020B0604020202020204\"/>"
        "<a:ea typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"Body Serif\"/><a:cs typeface=\"Body CS\"/>"
        "</a:minorFont></a:fontScheme>");
    const ThemeFonts theme = ThemeFonts::parse(builder.themeXML(), names);
    // Three of the four typefaces remain: major latin, minor latin and minor cs. The east Asian
    // one is empty and gets no entry, as the check on "major-ea" confirms.
    QCOMPARE(theme.fonts.keys().size(), 3);
    QCOMPARE(theme.fonts.value(QStringLiteral("major-latin")).typeface, QStringLiteral("Heading Sans"));
    QVERIFY(!theme.fonts.contains(QStringLiteral("major-ea")));
    QCOMPARE(theme.fonts.value(QStringLiteral("minor-cs")).typeface, QStringLiteral("Body CS"));
    // This lookup goes by typeface name instead of theme slot, which is what font substitution
    // needs when it has only a name.
    QCOMPARE(theme.panoseByTypeface().value(QStringLiteral("Heading Sans")), QStringLiteral("020B0604020202020204"));

    builder.prefix = QStringLiteral("x"); // another prefix for the same namespace reads the same
    builder.fontTable = QStringLiteral("<w:font w:name=\"Mono\"><w:family w:val=\"modern\"/><w:pitch w:val=\"fixed\"/>"
                                       "</w:font><w:font><w:family w:val=\"roman\"/></w:font>"
                                       "<w:font w:name=\"Mono\"><w:panose1 w:val=\"02020603050405020304\"/></w:font>");
    const FontTable table = FontTable::parse(builder.fontTableXML(), names);
    // The font without a name is skipped, and the two called Mono share one entry.
    QCOMPARE(table.entries.size(), 1);
    // The later Mono replaces the earlier one as a whole. Family and pitch are empty here,
    // although the first definition had both, so the two are not merged.
    QCOMPARE(table.entries.value(QStringLiteral("Mono")),
        (FontTable::Entry { std::nullopt, std::nullopt, QStringLiteral("02020603050405020304") }));
}

void WordPartsTest::parsesStyleSheets()
{
    DocxBuilder builder;
    builder.prefix = QStringLiteral("ns0");
    // Each style tests one rule: a missing type, a second default, a repeated ID, a foreign
    // element and a missing ID. The defaults carry a change record and a nested rPr that must not
    // be copied.
    builder.styles = QStringLiteral(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/><w:rPrChange/></w:rPr></w:rPrDefault>"
        "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\"/><w:rPr/></w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:styleId=\"Body\" w:default=\"True\"><w:pPr><w:pStyle w:val=\"X\"/><w:jc w:val=\"both\"/></w:pPr>"
        "</w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Second\" w:default=\"1\"/>"
        "<w:style w:type=\"character\" w:styleId=\"Strong\" w:default=\"0\"><w:basedOn w:val=\"Body\"/>"
        "<w:rPr><w:b/><v:ext xmlns:v=\"urn:vendor\"/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:rPr><w:i/></w:rPr></w:style>"
        "<w:style w:type=\"table\"/>");
    const StyleSheet sheet = StyleSheet::parse(builder.stylesXML(), names, ThemeFonts());
    // Five style elements leave three entries: the second Strong replaces the first, and the table
    // style without an ID is dropped.
    QCOMPARE(sheet.styles.size(), 3);
    // A style that names no type counts as a paragraph style.
    QCOMPARE(sheet.styles.value(QStringLiteral("Body")).type, QStringLiteral("paragraph"));
    // For defaults the first one wins: Body claims the paragraph type with "True", and Second does
    // not displace it. Strong says "0", so there is no entry for character styles.
    QCOMPARE(
        sheet.defaultStyleIDs, (QHash<QString, QString> { { QStringLiteral("paragraph"), QStringLiteral("Body") } }));
    // The pStyle element is left out of the copied properties.
    QCOMPARE(
        sheet.styles.value(QStringLiteral("Body")).paragraph.elements.keys(), QStringList { QStringLiteral("jc") });
    // The bold setting of the first Strong is gone, so a repeated ID does not add to the earlier
    // definition.
    QCOMPARE(sheet.styles.value(QStringLiteral("Strong")).run.elements.keys(), QStringList { QStringLiteral("i") });
    QCOMPARE(sheet.defaultRun.elements.keys(), QStringList { QStringLiteral("sz") });
    QCOMPARE(sheet.defaultParagraph.elements.keys(), QStringList { QStringLiteral("spacing") });
    // Copies carry the main document's prefix whatever the styles part wrote.
    QCOMPARE(sheet.defaultParagraph[QStringLiteral("spacing")].toXML(),
        QByteArray("<w:spacing xmlns:w=\"") + names.namespaceURI.toUtf8() + "\" w:after=\"160\"/>");
    // Strong exists but is a character style. Asked for as a paragraph style, it gives way to the
    // default for paragraphs.
    QCOMPARE(sheet.effectiveStyleID(QStringLiteral("Strong"), QStringLiteral("paragraph")), QStringLiteral("Body"));
    // There is neither such a style nor a default for tables, so no style remains.
    QCOMPARE(sheet.effectiveStyleID(QStringLiteral("Missing"), QStringLiteral("table")), std::nullopt);
}

void WordPartsTest::copiesPropertiesInTheMainPrefix()
{
    ThemeFonts theme;
    // Only the minor latin slot is filled, so one theme reference below can be resolved and the
    // other cannot.
    theme.fonts.insert(QStringLiteral("minor-latin"), { QStringLiteral("Body Serif"), std::nullopt });
    const XMLDocument document = XMLDocument::parse(
        QStringLiteral("<s:rPr xmlns:s=\"%1\" xmlns:v=\"urn:vendor\"><s:rFonts s:asciiTheme=\"minorHAnsi\" "
                       "s:ascii=\"Old\" s:eastAsiaTheme=\"majorEastAsia\" s:eastAsia=\"Keep\"/><v:glow/>"
                       "<s:ind s:start=\"720\" s:left=\"360\" s:hanging=\"10\"/><s:b/></s:rPr>")
            .arg(names.namespaceURI)
            .toUtf8());
    // The last argument lists properties to leave out, here b.
    const Properties properties = Properties::parse(document.root(), names, theme, { QStringLiteral("b") });
    // Of the four children only rFonts and ind remain: the vendor element is in another namespace,
    // and b is excluded.
    QCOMPARE(properties.elements.size(), 2);
    // asciiTheme "minorHAnsi" leads to the minor latin slot, so "Body Serif" replaces "Old", the
    // reference disappears and the resolved attribute goes last. The theme has no major east Asian
    // font, so that reference and its fallback "Keep" both stay.
    QCOMPARE(attributesOf(properties[QStringLiteral("rFonts")]),
        (QStringList { QStringLiteral("w:eastAsiaTheme=majorEastAsia"), QStringLiteral("w:eastAsia=Keep"),
            QStringLiteral("w:ascii=Body Serif") }));
    // The newer name start is rewritten as left, and its 720 wins over the 360 already there.
    // Leaving both would give the indent two values.
    QCOMPARE(attributesOf(properties[QStringLiteral("ind")]),
        (QStringList { QStringLiteral("w:hanging=10"), QStringLiteral("w:left=720") }));
}

void WordPartsTest::mergesTabStops()
{
    // The first list has stops at 720, 1440 and 0720; the second clears 720 and adds 360. The
    // result must be in numeric order, since sorting as text would put 0720 and 1440 before 360.
    const XMLDocument document = XMLDocument::parse(
        QStringLiteral("<w:x xmlns:w=\"%1\"><w:tabs><w:tab w:pos=\"720\"/><w:tab w:pos=\"1440\" w:val=\"right\"/>"
                       "<w:tab w:pos=\"0720\"/></w:tabs><w:tabs><w:tab w:val=\"clear\" w:pos=\"720\"/>"
                       "<w:tab w:val=\"left\" w:pos=\"360\"/></w:tabs></w:x>")
            .arg(names.namespaceURI)
            .toUtf8());
    const std::vector<XMLNode> tabs = document.root().childElements();
    const auto positions = [](const DetachedXMLNode& merged) {
        QStringList result;
        for (const XMLNode& tab : merged.node().childElements())
            result << tab.attribute(u"pos", names.namespaceURI).value_or(QString());
        return result;
    };
    // 0720 is another position text than 720, so the clearing tab leaves it.
    QCOMPARE(positions(mergeTabStops(tabs[0], tabs[1], names)),
        (QStringList { QStringLiteral("360"), QStringLiteral("0720"), QStringLiteral("1440") }));
    // Merging two absent lists gives an empty tabs element, so callers get a node they can read in
    // any case.
    const DetachedXMLNode empty = mergeTabStops(XMLNode(), XMLNode(), names);
    QCOMPARE(empty.node().qualifiedName(), QStringLiteral("w:tabs"));
    QCOMPARE(empty.node().children().size(), size_t(0));
}

void WordPartsTest::substitutesMissingFonts_data()
{
    // The entry is the content of the font element for "Face". A result of "Face" means that no
    // substitute was found and the name stays.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");
    // This entry is a font name and not markup; the test below asks for that name instead of
    // "Face". An installed font is returned unchanged.
    QTest::newRow("installed") << "Installed"
                               << "Installed";
    // Fixed pitch outweighs the family, which alone would lead to the serif font.
    QTest::newRow("fixed pitch") << "<w:pitch w:val=\"fixed\"/><w:family w:val=\"roman\"/>"
                                 << "Courier New";
    QTest::newRow("modern") << "<w:family w:val=\"modern\"/>"
                            << "Courier New";
    // PANOSE is read in pairs of hex digits: 02, 00, 00, 09. A 9 in the fourth place marks a
    // monospaced font.
    QTest::newRow("monospaced panose") << "<w:panose1 w:val=\"02000009000000000000\"/>"
                                       << "Courier New";
    QTest::newRow("swiss") << "<w:family w:val=\"swiss\"/>"
                           << "Helvetica Neue";
    // The second pair, 0B, puts the font among the sans serifs. The next row has 0E there, which
    // leads to no substitute.
    QTest::newRow("sans panose 0B") << "<w:panose1 w:val=\"020B0604020202020204\"/>"
                                    << "Helvetica Neue";
    QTest::newRow("flared panose 0E") << "<w:panose1 w:val=\"020E0604020202020204\"/>"
                                      << "Face";
    QTest::newRow("roman") << "<w:family w:val=\"roman\"/>"
                           << "Times New Roman";
    QTest::newRow("serif panose 02") << "<w:panose1 w:val=\"02020603050405020304\"/>"
                                     << "Times New Roman";
    // Family values are compared with case, so "Swiss" does not count as "swiss".
    QTest::newRow("case differs") << "<w:family w:val=\"Swiss\"/>"
                                  << "Face";
    // G is not a hex digit. The whole PANOSE value is rejected, and with no family given the name
    // stays.
    QTest::newRow("panose beyond F") << "<w:panose1 w:val=\"020G0604020202020204\"/>"
                                     << "Face";
    QTest::newRow("no entry") << QString() << "Face";
}

void WordPartsTest::substitutesMissingFonts()
{
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    DocxBuilder builder;
    // A null entry means no font element at all, which differs from a font that is listed without
    // details.
    builder.fontTable = entry.isNull() ? QString() : QStringLiteral("<w:font w:name=\"Face\">%1</w:font>").arg(entry);
    const FontTable table = FontTable::parse(builder.fontTableXML(), names);
    // The callback takes the place of the system's font list, so the results do not depend on what
    // the machine has installed.
    const FontSubstitution fonts(
        table, ThemeFonts(), [](const QString& family) { return family == QLatin1String("Installed"); });
    QCOMPARE(fonts.genericFallback(entry == QLatin1String("Installed") ? entry : QStringLiteral("Face")), expected);
    // A theme's PANOSE counts for names the font table does not describe.
    ThemeFonts theme;
    theme.fonts.insert(
        QStringLiteral("minor-latin"), { QStringLiteral("Theme Face"), QStringLiteral("020B0604020202020204") });
    // The table is empty and nothing counts as installed, so the sans serif answer can come only
    // from the theme's PANOSE with its second pair 0B.
    QCOMPARE(FontSubstitution(FontTable(), theme, [](const QString&) { return false; })
                 .genericFallback(QStringLiteral("Theme Face")),
        QStringLiteral("Helvetica Neue"));
    // Eighteen digits make nine pairs, one short of the ten a PANOSE value has, so nothing is
    // returned.
    QCOMPARE(FontSubstitution::parsePanose(u"020B06040202020202"), std::nullopt);
}

// Runs the slots without a GUI application, so no test here may rely on the real font database.
QTEST_GUILESS_MAIN(WordPartsTest)
#include "tst_wordparts.moc"
