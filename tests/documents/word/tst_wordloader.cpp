/*
 * Builds Word and OpenDocument files in memory, loads them through WordDocumentLoader and checks
 * the text, attributes and page setup that result. load() turns a result or a thrown AppError into
 * one Outcome, so successes and refusals are checked in the same way. Attributes are looked up by
 * character offset, which ties those checks to the exact text expected before them. Some tests
 * bypass the loader and call alignKeys(), StyledWordDocument::apply() or sniffWordDocumentType()
 * directly. Reading odt and doc files needs LibreOffice, and the tests skip those steps where it
 * is not installed.
 */
#include "DocxBuilder.h"
#include "OpenDocumentBuilder.h"

#include "capturetypes/CaptureError.h"
#include "documents/AttributedTextBuilder.h"
#include "documents/text/DocumentCaptureError.h"
#include "documents/word/KeyAlignment.h"
#include "documents/word/LibreOfficeConverter.h"
#include "documents/word/StyledWordDocument.h"
#include "documents/word/WordDocumentLoader.h"
#include "documents/word/WordDocumentType.h"
#include "documents/xml/XMLDocument.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;
using test::DocxBuilder;

namespace {

using Pairs = std::vector<std::pair<qsizetype, qsizetype>>;

// What loading gives: the text, or the failing error's domain and code.
struct Outcome {
    // Unset exactly when the two error fields below are filled, so tests ask this member whether
    // loading worked.
    std::optional<PagedDocument> document;
    QString errorDomain;
    int errorCode = 0;
};

// Catches AppError only. Any other exception leaves the function and fails the test that called
// it, rather than passing for a refusal.
Outcome load(const QByteArray& bytes)
{
    try {
        return { WordDocumentLoader::loadData(bytes), {}, 0 };
    } catch (const AppError& error) {
        return { std::nullopt, error.domain(), error.code() };
    }
}

// Compares the domain along with the code, because a code says nothing without the domain it
// belongs to: an empty text also fails, but with an error of the CaptureError domain.
bool isUnreadable(const Outcome& outcome)
{
    return !outcome.document && outcome.errorDomain == DocumentCaptureError::domainName
        && outcome.errorCode == DocumentCaptureError::unreadableDocument().code();
}

const ParagraphStyle& paragraphAt(const PagedDocument& document, qsizetype offset)
{
    // Static, so that the reference returned for text without a paragraph style stays valid after
    // the call. Callers can read fields without checking for null and then see the default values.
    static const ParagraphStyle none;
    const auto& style = document.text->attributesAt(offset).paragraphStyle;
    return style ? *style : none;
}

// Font sizes are written in half points, so the default of 24 is the 12 points that the list test
// reads back.
const QString listStyles
    = QStringLiteral("<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>"
                     "<w:style w:type=\"paragraph\" w:styleId=\"Normal\" w:default=\"1\"/>");
// One decimal level, indented by 720 and hanging by 360 twentieths of a point: 36 and 18 points.
// It names no suffix, so a tab follows the label.
const QString listNumbering = QStringLiteral(
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
    "<w:lvlText w:val=\"%1.\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
// Only the first item has an exact line height, 360 twentieths or 18 points, so a test can tell
// whether a layout reached its own paragraph or spilled into the next. The section properties at
// the end supply the paper size and the margins.
const QString listBody = QStringLiteral(
    "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
    "<w:spacing w:line=\"360\" w:lineRule=\"exact\"/></w:pPr><w:r><w:t>First</w:t></w:r></w:p>"
    "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>Second</w:t></w:r>"
    "</w:p><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:left=\"1800\" w:bottom=\"720\""
    " w:right=\"1800\"/></w:sectPr>");

// `count` attributes written " <name><index>="<value>"".
QString attributeList(int count, const QString& name, const QString& value = QStringLiteral("1"))
{
    // For a count of 2 and the name a, the result holds a0 and a1, each with the value 1. The
    // index keeps the names apart, since a tag that repeats an attribute is not well-formed, and
    // the leading space lets the list follow a tag name directly.
    QString list;
    for (int index = 0; index < count; ++index)
        list += QStringLiteral(" %1%2=\"%3\"").arg(name).arg(index).arg(value);
    return list;
}

// Returned by value, so that each test can change the prefix, the target or the entries of its own
// copy.
DocxBuilder listDocument()
{
    DocxBuilder builder;
    builder.styles = listStyles;
    builder.numbering = listNumbering;
    builder.body = listBody;
    return builder;
}

} // namespace

// The tests keep no members, so none depends on what another has done. What they share are the
// constants and helper functions around the class.
class WordLoaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsListsLayoutsAndPageSetup();
    void followsPackageVariants_data();
    void followsPackageVariants();
    void refusesHostilePackages_data();
    void refusesHostilePackages();
    void readsRunsFieldsLinksImagesAndTables();
    void keepsSymbolFontBullets();
    void readsRowsAndCellsInsideWrappers();
    void readsEveryTextBoxOfAGroup();
    void numbersOnlyTheTextBoxCopyThatIsRead();
    void decodesEachImagePartOnce();
    void refusesOtherFilesAndEmptyText();
    void readsARealisticFile();
    void alignsKeysAlongAShortestScript_data();
    void alignsKeysAlongAShortestScript();
    void appliesLayoutsToTheMatchingParagraphs();
    void convertsOtherFormatsWithLibreOffice_data();
    void convertsOtherFormatsWithLibreOffice();
    void sendsOnlyWordXMLToTheConverter_data();
    void sendsOnlyWordXMLToTheConverter();
    void boundsWhatADocumentBringsIn_data();
    void boundsWhatADocumentBringsIn();
    void givesTheParserOnlyWhatItTakes_data();
    void givesTheParserOnlyWhatItTakes();
    void countsOnlyTheTextOfAnOpenDocument();
    void numbersOpenDocumentListsThatSkipALevel();
};

void WordLoaderTest::loadsListsLayoutsAndPageSetup()
{
    const Outcome outcome = load(listDocument().package());
    QVERIFY2(outcome.document, qPrintable(outcome.errorDomain));
    const PagedDocument& document = *outcome.document;
    // The reading separator (a second line feed) stands between the two paragraphs.
    QCOMPARE(document.text->string(), QStringLiteral("1.\tFirst\n\n2.\tSecond\n"));
    const ParagraphStyle& first = paragraphAt(document, 0);
    // An exact line height sets the minimum and the maximum to the same value, 360 / 20 = 18.
    QCOMPARE(first.minimumLineHeight, 18.0);
    QCOMPARE(first.maximumLineHeight, 18.0);
    // The left indent of 720 gives 36 for the following lines; the hanging 360 pulls the first
    // line back to 36 - 18 = 18. The tab after the label stops at 36, so the first line's text
    // begins where the other lines do.
    QCOMPARE(first.headIndent, 36.0);
    QCOMPARE(first.firstLineHeadIndent, 18.0);
    QCOMPARE(first.tabStops.size(), 1);
    QCOMPARE(first.tabStops[0].location, 36.0);
    // The second label begins at offset 10, so 11 lies in the second paragraph. It asks for no
    // line height, and 0 stands for no maximum.
    QCOMPARE(paragraphAt(document, 11).maximumLineHeight, 0.0);
    QCOMPARE(document.text->attributesAt(3).fontSize, std::optional<double>(12));
    // Page measures are twentieths of a point as well: 11906 by 16838 gives 595.3 by 841.9, and
    // the margins 1440, 1800 and 720 give 72, 90 and 36.
    QCOMPARE(document.pageSetup.paperSize, QSizeF(595.3, 841.9));
    QCOMPARE(document.pageSetup.topMargin, 72.0);
    QCOMPARE(document.pageSetup.leftMargin, 90.0);
    QCOMPARE(document.pageSetup.bottomMargin, 36.0);
}

// The first three rows each change one trait of the package and must read exactly like the plain
// one. The last row is the exception, with a text of its own.
void WordLoaderTest::followsPackageVariants_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");
    QTest::newRow("another prefix") << "ns" << false << "word/document.xml"
                                    << "1.\tFirst\n\n2.\tSecond\n";
    QTest::newRow("strict relationships") << "w" << true << "word/document.xml"
                                          << "1.\tFirst\n\n2.\tSecond\n";
    QTest::newRow("absolute target") << "w" << false << "/word/document.xml"
                                     << "1.\tFirst\n\n2.\tSecond\n";
    // A default namespace gives no prefix: the file is read without the style pass, so no labels.
    QTest::newRow("default namespace") << QString() << false << "word/document.xml"
                                       << "First\n\nSecond\n";
}

void WordLoaderTest::followsPackageVariants()
{
    QFETCH(QString, prefix);
    QFETCH(bool, strict);
    QFETCH(QString, target);
    QFETCH(QString, text);
    DocxBuilder builder = listDocument();
    builder.strictRelationships = strict;
    builder.documentTarget = target;
    QByteArray bytes;
    if (prefix.isEmpty()) {
        // A prefix can't simply be set to nothing, because names would keep their colon. The
        // finished XML of the main document is rewritten instead, and package() is given the
        // result.
        QByteArray document = builder.documentXML();
        // Start tags, end tags, attributes and the declaration itself each need their own
        // replacement. The attributes end up in no namespace, since a default namespace applies to
        // elements only.
        document.replace("<w:", "<").replace("</w:", "</").replace(" w:", " ").replace("xmlns:w=", "xmlns=");
        bytes = builder.package(document);
    } else {
        builder.prefix = prefix;
        bytes = builder.package();
    }
    const Outcome outcome = load(bytes);
    QVERIFY2(outcome.document, qPrintable(outcome.errorDomain));
    QCOMPARE(outcome.document->text->string(), text);
}

// Every row starts from the same list document, so what differs between them is the one trait a
// row names.
void WordLoaderTest::refusesHostilePackages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    DocxBuilder builder = listDocument();
    // The same entity declaration is tried in three encodings: in the two UTF-16 forms its letters
    // are spread over two bytes each, so a search for the single-byte text would not find it.
    for (const auto& [name, encoding] :
        { std::pair { "UTF-8", DocxBuilder::Encoding::utf8 }, std::pair { "UTF-16LE", DocxBuilder::Encoding::utf16le },
            std::pair { "UTF-16BE", DocxBuilder::Encoding::utf16be } })
        QTest::addRow("entity in the main document, %s", name)
            << builder.package(DocxBuilder::withEntityDeclaration(builder.documentXML(), encoding)) << true;
    // The styles part declaring an entity: the guard's scan already refuses it.
    DocxBuilder styled = builder;
    // Goes in as an additional entry beside the regular styles part. The test adds no relationship
    // to it, so an entry must be refused for its content even when nothing here points to it.
    styled.entries.append({ QStringLiteral("word/extra.xml"),
        DocxBuilder::withEntityDeclaration(builder.stylesXML(), DocxBuilder::Encoding::utf16le) });
    QTest::newRow("entity in another part") << styled.package() << true;
    // The rows stand on both sides of the nesting bound: 256 levels still load, 257 is the first
    // depth refused.
    QTest::newRow("depth 256") << builder.package(builder.nestedDocument(256)) << false;
    QTest::newRow("depth 257") << builder.package(builder.nestedDocument(257)) << true;
    QTest::newRow("depth 258") << builder.package(builder.nestedDocument(258)) << true;
    // An archive behind a prefix still passes the guard before anything reads it.
    DocxBuilder unsafe = builder;
    // The name climbs out of the folder the archive would be unpacked to. Four bytes are then put
    // in front of the archive; a ZIP directory is found from the end of the file, so leading bytes
    // alone need not stop a reader.
    unsafe.entries.append({ QStringLiteral("../escape.xml"), QByteArray("<x/>") });
    QTest::newRow("unsafe entry behind a prefix") << QByteArray("junk") + unsafe.package() << true;
}

void WordLoaderTest::refusesHostilePackages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    const Outcome outcome = load(bytes);
    if (refused) {
        QVERIFY(isUnreadable(outcome));
    } else {
        QVERIFY2(outcome.document, qPrintable(outcome.errorDomain));
        // Only the row with 256 levels gets this far, and its text shows that the innermost
        // paragraph was read, not just that nothing was thrown.
        QCOMPARE(outcome.document->text->string(), QStringLiteral("deep\n"));
    }
}

void WordLoaderTest::readsRunsFieldsLinksImagesAndTables()
{
    // The picture is 4 by 2 pixels but is displayed at another size below, so the checks can tell
    // the pixel size from the displayed one.
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    DocxBuilder builder;
    builder.entries.append({ QStringLiteral("word/media/image1.png"), png });
    // The body refers to these by position: rId1 is the web link, rId2 the picture and rId3 the
    // link to a local file. Reordering the list would break those references.
    builder.documentRelationships
        = { { QStringLiteral("hyperlink"), QStringLiteral("https://example.invalid/x"), true },
              { QStringLiteral("image"), QStringLiteral("media/image1.png"), false },
              { QStringLiteral("hyperlink"), QStringLiteral("file:///etc/passwd"), true } };
    // The second paragraph holds the field cases. A field contributes its result and not its
    // instruction: PAGE gives 7. The IF field has a PAGE field inside its instruction, whose
    // result 3 belongs to that instruction and must vanish, leaving yes. The simple field gives
    // today, and the deleted run gives nothing.
    builder.body = QStringLiteral(
        "<w:p><w:r><w:rPr><w:b/><w:i/><w:sz w:val=\"28\"/></w:rPr><w:t xml:space=\"preserve\">Bold </w:t></w:r>"
        "<w:r><w:rPr><w:smallCaps/><w:highlight w:val=\"yellow\"/><w:shd w:val=\"clear\" w:fill=\"00FF00\"/>"
        "</w:rPr><w:t>S</w:t></w:r><w:r><w:rPr><w:shd w:val=\"clear\" w:fill=\"0000FF\"/><w:highlight w:val=\"none\"/>"
        "</w:rPr><w:t>H</w:t></w:r>"
        "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t>2</w:t><w:tab/><w:br/><w:sym w:font=\"Symbol\""
        " w:char=\"F061\"/><w:br w:type=\"page\"/></w:r></w:p>"
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r><w:r><w:fldChar"
        " w:fldCharType=\"end\"/></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>IF </w:instrText><w:fldChar w:fldCharType=\"begin\"/>"
        "<w:instrText>PAGE</w:instrText><w:fldChar w:fldCharType=\"separate\"/><w:t>3</w:t>"
        "<w:fldChar w:fldCharType=\"end\"/><w:instrText> = 3 yes</w:instrText><w:fldChar w:fldCharType=\"separate\"/>"
        "<w:t>yes</w:t><w:fldChar w:fldCharType=\"end\"/></w:r><w:fldSimple "
        "w:instr=\"DATE\"><w:r><w:t>today</w:t></w:r></w:fldSimple>"
        "<w:hyperlink r:id=\"rId1\"><w:r><w:t>link</w:t></w:r></w:hyperlink><w:hyperlink r:id=\"rId3\"><w:r>"
        "<w:t>file</w:t></w:r></w:hyperlink><w:del><w:r><w:delText>gone</w:delText></w:r></w:del></w:p>"
        "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"254000\" cy=\"127000\"/><a:graphic><a:graphicData><pic:pic>"
        "<pic:blipFill><a:blip r:embed=\"rId2\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline>"
        "</w:drawing></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A1</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>"
        "<w:p><w:r><w:t>B1</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>A2</w:t></w:r></w:p></w:tc></w:tr>"
        "</w:tbl>");
    const Outcome outcome = load(builder.package());
    QVERIFY2(outcome.document, qPrintable(outcome.errorDomain));
    const AttributedText& text = *outcome.document->text;
    // The symbol character of the Symbol font is repaired into alpha; the page break mark moves
    // onto the separator after it.
    QCOMPARE(
        text.string(), QStringLiteral("Bold SH2\t\u2028\u03B1\n\n7yestodaylinkfile\n\n\uFFFC\n\nA1\n\nB1\n\nA2\n"));
    // Offsets in the first paragraph: Bold and its space take 0 to 4, S is 5, H is 6, the raised 2
    // is 7, the tab 8, the line separator 9 and alpha 10.
    QCOMPARE(text.attributesAt(0).fontWeight, std::optional<int>(700));
    QVERIFY(text.attributesAt(0).italic);
    // 28 half points.
    QCOMPARE(text.attributesAt(0).fontSize, std::optional<double>(14));
    QVERIFY(text.attributesAt(5).smallCaps);
    QCOMPARE(text.attributesAt(5).backgroundColor, QColor(Qt::yellow)); // the highlight over the shading
    QVERIFY(!text.attributesAt(6).smallCaps);
    // A highlight of none does not cover the shading, so the fill 0000FF shows, although the
    // highlight element comes after it.
    QCOMPARE(text.attributesAt(6).backgroundColor, QColor(Qt::blue));
    // The first run must not pick up anything from the runs after it.
    QVERIFY(!text.attributesAt(0).smallCaps && !text.attributesAt(0).backgroundColor);
    QCOMPARE(text.attributesAt(7).verticalAlignment, TextAttributes::VerticalAlignment::superscript);
    // The first line feed after alpha.
    QVERIFY(text.attributesAt(11).pageBreak);
    const qsizetype link = text.string().indexOf(QLatin1String("link"));
    QCOMPARE(text.attributesAt(link).link, std::optional<QUrl>(QUrl(QStringLiteral("https://example.invalid/x"))));
    // Four characters on is the first letter of the word file, whose target is a local path. The
    // word stays in the text and only its link is dropped.
    QCOMPARE(text.attributesAt(link + 4).link, std::nullopt); // only http, https and mailto links are kept
    const auto& attachment = text.attributesAt(text.string().indexOf(QChar(0xFFFC))).attachment;
    QVERIFY(attachment);
    // Extents are in EMU, 12,700 to the point: 254,000 by 127,000 gives 20 by 10 points, whatever
    // the pixel size of the picture.
    QCOMPARE(attachment->size, QSizeF(20, 10));
    QVERIFY(attachment->image && attachment->image->width() == 4);
    // Finds a cell by the first place its text occurs, so the names used must not appear earlier
    // in the document.
    const auto cell = [&](const char* name) {
        return paragraphAt(*outcome.document, text.string().indexOf(QLatin1String(name))).textBlocks;
    };
    QCOMPARE(cell("A1"), (QList<ParagraphStyle::TextBlock> { { 1, 0, 0, 1, 1 } }));
    // The second value is the row, the third the column and the last the number of columns
    // spanned. B1 has a gridSpan of 2: row 0, column 1, two columns wide.
    QCOMPARE(cell("B1"), (QList<ParagraphStyle::TextBlock> { { 1, 0, 1, 1, 2 } }));
    QCOMPARE(cell("A2"), (QList<ParagraphStyle::TextBlock> { { 1, 1, 0, 1, 1 } }));
}

void WordLoaderTest::keepsSymbolFontBullets()
{
    // Most systems have no font named Symbol: its bullets must still reach the repair by that name.
    DocxBuilder builder;
    builder.styles = listStyles;
    // A charset of 02 marks the font as a symbol font, whose characters do not follow Unicode.
    builder.fontTable = QStringLiteral("<w:font w:name=\"Symbol\"><w:panose1 w:val=\"05050102010706020507\"/>"
                                       "<w:charset w:val=\"02\"/><w:family w:val=\"roman\"/></w:font>");
    // The bullet is the private-use character F0B7, which means a bullet only in the Symbol font.
    // If the font name were replaced by that of another font on the way, nothing would tell the
    // repair what the character stands for.
    builder.numbering = QStringLiteral(
        "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/>"
        "<w:lvlText w:val=\"\uF0B7\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"
        "<w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/></w:rPr></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
    // The second paragraph puts an ordinary letter a in the Symbol font next to a run in the
    // default font. Only the former may change.
    builder.body = QStringLiteral(
        "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
        "<w:r><w:t>Apples</w:t></w:r></w:p>"
        "<w:p><w:r><w:t xml:space=\"preserve\">Angle </w:t></w:r><w:r><w:rPr><w:rFonts w:ascii=\"Symbol\""
        " w:hAnsi=\"Symbol\"/></w:rPr><w:t>a</w:t></w:r></w:p>");
    const Outcome outcome = load(builder.package());
    QVERIFY2(outcome.document, qPrintable(outcome.errorDomain));
    // F0B7 became the bullet U+2022 and the a became alpha, while the a in Apples stayed a letter.
    QCOMPARE(outcome.document->text->string(), QStringLiteral("\u2022\tApples\n\nAngle \u03B1\n"));
}

void WordLoaderTest::readsRowsAndCellsInsideWrappers()
{
    // Rows and cells inside content controls and custom XML belong to the table as much as the others.
    DocxBuilder builder;
    // Each kind of wrapper is used at both levels: a content control and a custom XML element
    // around a cell, and one of each around a row.
    builder.body = QStringLiteral(
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A1</w:t></w:r></w:p></w:tc>"
        "<w:sdt><w:sdtPr/><w:sdtContent><w:tc><w:p><w:r><w:t>B1</w:t></w:r></w:p></w:tc></w:sdtContent></w:sdt></w:tr>"
        "<w:sdt><w:sdtContent><w:tr><w:tc><w:p><w:r><w:t>A2</w:t></w:r></w:p></w:tc>"
        "<w:customXML w:element=\"cell\"><w:tc><w:p><w:r><w:t>B2</w:t></w:r></w:p></w:tc></w:customXML></w:tr>"
        "</w:sdtContent></w:sdt>"
        "<w:customXML w:element=\"row\"><w:tr><w:tc><w:p><w:r><w:t>A3</w:t></w:r></w:p></w:tc></w:tr></w:customXML>"
        "</w:tbl>");
    const Outcome outcome = load(builder.package());
    QVERIFY2(outcome.document, qPrintable(outcome.errorDomain));
    const QString& text = outcome.document->text->string();
    QCOMPARE(text, QStringLiteral("A1\n\nB1\n\nA2\n\nB2\n\nA3\n"));
    const auto cell = [&](const char* name) {
        return paragraphAt(*outcome.document, text.indexOf(QLatin1String(name))).textBlocks;
    };
    // Counting runs straight through the wrappers: B1 is still column 1 of row 0, the wrapped
    // second row is row 1, and A3 is row 2. A count restarted within each wrapper would give B1
    // column 0 and A3 row 0.
    QCOMPARE(cell("B1"), (QList<ParagraphStyle::TextBlock> { { 1, 0, 1, 1, 1 } }));
    QCOMPARE(cell("B2"), (QList<ParagraphStyle::TextBlock> { { 1, 1, 1, 1, 1 } }));
    QCOMPARE(cell("A3"), (QList<ParagraphStyle::TextBlock> { { 1, 2, 0, 1, 1 } }));
}

namespace {

// A text box shape holding `paragraphs`, as a drawing of the shapes vocabulary.
QString textBoxShape(const QString& paragraphs)
{
    // Gives the shape alone. The caller supplies the drawing and the graphic around it, which lets
    // several shapes share one group.
    return QStringLiteral("<wps:wsp><wps:txbx><w:txbxContent>") + paragraphs
        + QStringLiteral("</w:txbxContent></wps:txbx></wps:wsp>");
}

} // namespace

void WordLoaderTest::readsEveryTextBoxOfAGroup()
{
    DocxBuilder builder;
    // Two boxes sit directly in the group and the third in a group within it, so looking only at
    // the children of the outer group would lose the third.
    builder.body = QStringLiteral("<w:p><w:r><w:t>Figure:</w:t></w:r><w:r><w:drawing><wp:anchor><a:graphic>"
                                  "<a:graphicData><wpg:wgp>")
        + textBoxShape(QStringLiteral("<w:p><w:r><w:t>First box</w:t></w:r></w:p>"))
        + textBoxShape(QStringLiteral("<w:p><w:r><w:t>Second box</w:t></w:r></w:p>")) + QStringLiteral("<wpg:grpSp>")
        + textBoxShape(QStringLiteral("<w:p><w:r><w:t>Third box</w:t></w:r></w:p>"))
        + QStringLiteral("</wpg:grpSp></wpg:wgp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>"
                         "<w:p><w:r><w:t>After</w:t></w:r></w:p>");
    const Outcome outcome = load(builder.package());
    QVERIFY2(outcome.document, qPrintable(outcome.errorDomain));
    // The boxes come after the paragraph that holds the drawing, in document order and as
    // paragraphs of their own, and before the paragraph that follows.
    QCOMPARE(
        outcome.document->text->string(), QStringLiteral("Figure:\n\nFirst box\n\nSecond box\n\nThird box\n\nAfter\n"));
}

void WordLoaderTest::numbersOnlyTheTextBoxCopyThatIsRead()
{
    // Word writes a text box twice: as a shape and, for older readers, as a VML fallback.
    const QString item
        = QStringLiteral("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
                         "<w:r><w:t>%1</w:t></w:r></w:p>");
    DocxBuilder builder;
    builder.styles = listStyles;
    builder.numbering = listNumbering;
    // Both copies hold the same item, one in the Choice and one in the Fallback.
    builder.body = item.arg(QStringLiteral("One"))
        + QStringLiteral("<w:p><w:r><w:t>See:</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
                         "<w:drawing><wp:anchor><a:graphic><a:graphicData>")
        + textBoxShape(item.arg(QStringLiteral("Boxed")))
        + QStringLiteral("</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict>"
                         "<v:shape><v:textbox><w:txbxContent>")
        + item.arg(QStringLiteral("Boxed"))
        + QStringLiteral("</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent>"
                         "</w:r></w:p>")
        + item.arg(QStringLiteral("Three"));
    const Outcome outcome = load(builder.package());
    QVERIFY2(outcome.document, qPrintable(outcome.errorDomain));
    // Boxed appears once. The last label shows that the copy left out did not count either: had it
    // advanced the list, Three would be number 4.
    QCOMPARE(outcome.document->text->string(), QStringLiteral("1.\tOne\n\nSee:\n\n2.\tBoxed\n\n3.\tThree\n"));
}

void WordLoaderTest::decodesEachImagePartOnce()
{
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    DocxBuilder builder;
    // The body reads these through relationships: rId1 is the real picture and rId2 the large part
    // of zero bytes, which is no picture.
    builder.entries.append({ QStringLiteral("word/media/logo.png"), png });
    // A 2 MiB part shown 300 times: read once per use, it would take 600 MiB of the package's budget.
    builder.entries.append({ QStringLiteral("word/media/scan.bin"), QByteArray(2 * 1024 * 1024, '\0') });
    builder.documentRelationships = { { QStringLiteral("image"), QStringLiteral("media/logo.png"), false },
        { QStringLiteral("image"), QStringLiteral("media/scan.bin"), false } };
    // One picture run for the given relationship number. Every use has its own drawing markup and
    // shares only the part it refers to.
    const auto drawing = [](int id) {
        return QStringLiteral("<w:r><w:drawing><wp:inline><wp:extent cx=\"127000\" cy=\"127000\"/><a:graphic>"
                              "<a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"rId%1\"/></pic:blipFill>"
                              "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>")
            .arg(id);
    };
    QString body = QStringLiteral("<w:p>");
    // The three logos open the document, so their placeholders are at offsets 0, 1 and 2.
    for (int use = 0; use < 3; ++use)
        body += drawing(1);
    body += QStringLiteral("</w:p><w:p><w:r><w:t>Scans</w:t></w:r>");
    for (int use = 0; use < 300; ++use)
        body += drawing(2);
    builder.body = body + QStringLiteral("</w:p>");

    const Outcome outcome = load(builder.package());
    QVERIFY2(outcome.document, qPrintable(outcome.errorDomain));
    const AttributedText& text = *outcome.document->text;
    // 3 logos and 300 scans. A part that holds no picture still leaves a placeholder for each of
    // its uses.
    QCOMPARE(text.string().count(QChar(0xFFFC)), 303);
    // Returns the bare pointer on purpose: equal addresses show that the uses share one decoded
    // image, where comparing the pixels would also accept three separate copies.
    const auto imageAt = [&](qsizetype offset) { return text.attributesAt(offset).attachment->image.get(); };
    QVERIFY(imageAt(0) && imageAt(0)->size() == QSize(4, 2));
    QCOMPARE(imageAt(1), imageAt(0));
    QCOMPARE(imageAt(2), imageAt(0));
}

void WordLoaderTest::refusesOtherFilesAndEmptyText()
{
    // Plain text, a PDF header and an empty file are all refused with the same error as a damaged
    // package.
    QVERIFY(isUnreadable(load("Just some plain text.\n")));
    QVERIFY(isUnreadable(load("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")));
    QVERIFY(isUnreadable(load(QByteArray())));
    DocxBuilder builder;
    // Spaces, a tab and empty paragraphs form a valid document with nothing to read. It fails with
    // the emptyText error, so a caller can tell an empty document from an unreadable one.
    builder.body = QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">  </w:t><w:tab/></w:r></w:p><w:p/><w:p/>");
    const Outcome empty = load(builder.package());
    QVERIFY(!empty.document);
    QCOMPARE(empty.errorDomain, CaptureError::domainName);
    QCOMPARE(empty.errorCode, CaptureError(CaptureError::Case::emptyText).code());
}

void WordLoaderTest::readsARealisticFile()
{
    // The folder comes from an environment variable; with it unset the path would start at /tests
    // and the file would not be found. The loader is called directly here, so an error leaves the
    // test as an exception instead of becoming an Outcome.
    const PagedDocument document = WordDocumentLoader::load(
        qEnvironmentVariable("LECTORIA_SOURCE_DIR") + QStringLiteral("/tests/documents/word/data/realistic.docx"));
    const QString& text = document.text->string();
    QCOMPARE(text,
        QStringLiteral("Reading list\n\nSteps to follow:\n\n1.\tOpen the book\n\n2.\tRead the first chapter\n\n"
                       "3.\tClose it\n\n\u2022\tApples\n\n\u2022\tPears\n\nName\n\nPages\n\nNovel\n\n320\n\n"
                       "A picture: \uFFFC\n\nVisit our site today.\n"));
    const ParagraphStyle& item = paragraphAt(document, text.indexOf(QLatin1String("Open")));
    // The indents of this file are not spelled out here, so the test only asks that the list item
    // has some indent and some tab stop.
    QVERIFY(item.headIndent > 0);
    QVERIFY(!item.tabStops.isEmpty());
    QCOMPARE(document.text->attributesAt(text.indexOf(QLatin1String("first"))).fontWeight, std::optional<int>(700));
    // A single block means the cell is in one table and not in a nested one. Name and Pages fill
    // row 0, so 320 is in row 1.
    QCOMPARE(paragraphAt(document, text.indexOf(QLatin1String("320"))).textBlocks.size(), 1);
    QCOMPARE(paragraphAt(document, text.indexOf(QLatin1String("320"))).textBlocks[0].row, 1);
    const auto& picture = document.text->attributesAt(text.indexOf(QChar(0xFFFC))).attachment;
    // The pixel size is exact, while the displayed size below is only required to be positive.
    QVERIFY(picture && picture->image && picture->image->size() == QSize(40, 20));
    QVERIFY(picture->size.width() > 0 && picture->size.height() > 0);
    QCOMPARE(document.text->attributesAt(text.indexOf(QLatin1String("our site"))).link,
        std::optional<QUrl>(QUrl(QStringLiteral("https://example.invalid/lectoria"))));
}

// An expected pair holds an index into from and then an index into to. Both indexes rise from one
// pair to the next, and a key without a partner is in no pair.
void WordLoaderTest::alignsKeysAlongAShortestScript_data()
{
    QTest::addColumn<QStringList>("from");
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<Pairs>("expected");
    QTest::newRow("equal") << QStringList { "a", "b" } << QStringList { "a", "b" } << Pairs { { 0, 0 }, { 1, 1 } };
    QTest::newRow("dropped paragraph") << QStringList { "a", "b", "c" } << QStringList { "a", "c" }
                                       << Pairs { { 0, 0 }, { 2, 1 } };
    // Neither b nor c equals the merged bc, so all three go unpaired, and d is still matched
    // across the shift: index 3 with index 2.
    QTest::newRow("merged paragraphs") << QStringList { "a", "b", "c", "d" } << QStringList { "a", "bc", "d" }
                                       << Pairs { { 0, 0 }, { 3, 2 } };
    QTest::newRow("inserted paragraph") << QStringList { "x", "y" } << QStringList { "x", "new", "y" }
                                        << Pairs { { 0, 0 }, { 1, 2 } };
    // The keys alone are ambiguous here. Dropping the first empty key is a single edit and matches
    // all the others, so the shortest script decides which k belongs to which.
    QTest::newRow("repeated keys in order")
        << QStringList { "", "k", "", "k" } << QStringList { "k", "", "k" } << Pairs { { 1, 0 }, { 2, 1 }, { 3, 2 } };
    QTest::newRow("nothing in common") << QStringList { "a" } << QStringList { "b" } << Pairs {};
    QTest::newRow("empty") << QStringList {} << QStringList { "b" } << Pairs {};
}

void WordLoaderTest::alignsKeysAlongAShortestScript()
{
    QFETCH(QStringList, from);
    QFETCH(QStringList, to);
    QFETCH(Pairs, expected);
    // The result is optional so that giving up can be told from finding no pair: two lists with
    // nothing in common give an empty list of pairs, not nullopt.
    QCOMPARE(alignKeys(from, to), std::optional<Pairs>(expected));
    // Beyond the bound there is no pairing at all.
    QStringList many;
    for (int i = 0; i < 50; ++i)
        many << QString::number(i);
    // The bound is on the edits, not on the length of the lists. Removing 50 keys exceeds 10
    // edits, while 50 equal keys need none and are all paired under a bound of 0.
    QCOMPARE(alignKeys(many, QStringList {}, 10), std::nullopt);
    QCOMPARE(alignKeys(many, many, 0)->size(), size_t(50));
}

void WordLoaderTest::appliesLayoutsToTheMatchingParagraphs()
{
    using Layout = StyledWordDocument::Layout;
    using TabStop = StyledWordDocument::TabStop;
    // Only the paragraphs matter to apply() in this test, so the document is a single empty
    // element.
    StyledWordDocument styled { {}, {}, XMLDocument::parse("<x/>"), {} };
    // The keys are in lower case while the text below says One, Two and Cell. The entry dropped
    // has no paragraph in that text; its first-line value of 30 must not slip onto Two.
    styled.paragraphs
        = { { QStringLiteral("one"), Layout { {}, 9.0, {} } }, { QStringLiteral("dropped"), Layout { {}, 30.0, {} } },
              { QStringLiteral("two"), Layout { {}, -18.0, { TabStop { 72, TabStop::Alignment::decimal } } } },
              { QStringLiteral("cell"),
                  Layout { StyledWordDocument::LineSpacing { StyledWordDocument::LineSpacing::Kind::multiple, 1.5 }, {},
                      { TabStop { 10, TabStop::Alignment::left } } } } };
    AttributedTextBuilder builder;
    TextAttributes plain;
    // One and its line feed take offsets 0 to 3, Two begins at 4 and Cell at 8. The lookups below
    // use 0, 4 and 9.
    builder.append(u"One\n", plain);
    auto indented = std::make_shared<ParagraphStyle>();
    indented->headIndent = 36;
    TextAttributes hanging;
    hanging.paragraphStyle = indented;
    builder.append(u"Two\n", hanging);
    auto inCell = std::make_shared<ParagraphStyle>();
    inCell->textBlocks = { { 1, 0, 0, 1, 1 } };
    inCell->tabStops = { { 5, ParagraphStyle::TabStop::Alignment::center, {} } };
    TextAttributes cell;
    cell.paragraphStyle = inCell;
    builder.append(u"Cell", cell);
    const AttributedText result = styled.apply(std::move(builder).build());
    // This text had no paragraph style at all, so apply() has to create one. Its head indent is 0,
    // so the first line is at 9.
    QCOMPARE(result.attributesAt(0).paragraphStyle->firstLineHeadIndent, 9.0);
    const ParagraphStyle& two = *result.attributesAt(4).paragraphStyle;
    // The first-line value of a layout is relative to the head indent that the text already has:
    // 36 - 18 = 18.
    QCOMPARE(two.firstLineHeadIndent, 18.0);
    QCOMPARE(two.tabStops.size(), 1);
    // A decimal stop becomes a right-aligned one that ends its column at the decimal point. The
    // expected character is taken from the default locale, so the check holds on systems that use
    // a comma.
    QCOMPARE(two.tabStops[0].alignment, ParagraphStyle::TabStop::Alignment::right);
    QCOMPARE(two.tabStops[0].columnTerminators, QLocale().decimalPoint());
    const ParagraphStyle& third = *result.attributesAt(9).paragraphStyle;
    // The line spacing still reaches the cell; only the layout's tab stops are held back.
    QCOMPARE(third.lineHeightMultiple, 1.5);
    QCOMPARE(third.tabStops, inCell->tabStops); // a table cell keeps its own tab stops
}

void WordLoaderTest::convertsOtherFormatsWithLibreOffice_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("odt") << "odt";
    QTest::newRow("doc") << "doc";
}

void WordLoaderTest::convertsOtherFormatsWithLibreOffice()
{
    QFETCH(QString, format);
    // A skip rather than a failure: without LibreOffice there is nothing to convert with, neither
    // for making the file nor for loading it.
    if (!LibreOfficeConverter::isAvailable())
        QSKIP("LibreOffice (soffice) is not installed: doc and odt files cannot be read here.");
    // The fixture is made by LibreOffice itself from a small HTML page.
    QTemporaryDir folder;
    QFile html(folder.filePath(QStringLiteral("source.html")));
    QVERIFY(html.open(QIODevice::WriteOnly));
    html.write("<html><body><p>Hello from <b>LibreOffice</b>.</p><p>Second paragraph.</p></body></html>");
    html.close();
    QProcess office;
    // The profile folder lies in the temporary directory, so the run neither touches the user's
    // own settings nor gets handed to an office instance that is already running.
    office.start(QStringLiteral("soffice"),
        { QStringLiteral("-env:UserInstallation=")
                + QUrl::fromLocalFile(folder.filePath(QStringLiteral("p"))).toString(),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
            format == QLatin1String("doc") ? QStringLiteral("doc:MS Word 97") : QStringLiteral("odt:writer8"),
            QStringLiteral("--outdir"), folder.path(), html.fileName() });
    // Up to three minutes, since a first start with a new profile can be slow.
    QVERIFY(office.waitForFinished(180'000));
    // The converter keeps the base name and changes the suffix: source.html becomes source.odt or
    // source.doc.
    const QString made = folder.filePath(QStringLiteral("source.") + format);
    // The file decides whether the conversion worked, not the exit code. When it was not made, the
    // process output is shown as the reason.
    QVERIFY2(QFile::exists(made), office.readAll().constData());
    PagedDocument document = WordDocumentLoader::load(made);
    QCOMPARE(document.text->string(), QStringLiteral("Hello from LibreOffice.\n\nSecond paragraph.\n"));
    const qsizetype bold = document.text->string().indexOf(QLatin1String("LibreOffice"));
    // Bold has to survive both conversions, the one that made the file and the one done while
    // loading it.
    QCOMPARE(document.text->attributesAt(bold).fontWeight, std::optional<int>(700));
}

void WordLoaderTest::sendsOnlyWordXMLToTheConverter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<WordDocumentType>>("type");
    // The WordprocessingML namespace, bound to the prefix w. Several rows put it where it must not
    // count.
    const QByteArray wordML = R"(xmlns:w="http://schemas.microsoft.com/office/word/2003/wordml")";
    const QByteArray marker = R"(<?mso-application progid="Word.Document"?>)";
    // The root element decides. An XML declaration, a processing instruction and a comment may all
    // come before it.
    QTest::newRow("WordprocessingML") << R"(<?xml version="1.0" encoding="UTF-8"?>)" + marker
            + "\n<!-- saved -->\n<w:wordDocument " + wordML + "><w:body/></w:wordDocument>"
                                      << std::optional(WordDocumentType::wordML);
    QTest::newRow("flat package") << marker
            + R"(<pkg:package xmlns:pkg="http://schemas.microsoft.com/office/2006/xmlPackage"></pkg:package>)"
                                  << std::optional(WordDocumentType::wordML);
    // The marks of a Word file appear here only inside a comment, so a plain search of the bytes
    // would take this page for WordprocessingML and send it to the converter.
    QTest::newRow("HTML with the marks in a comment") << "<html><!-- " + marker + "<w:wordDocument " + wordML
            + R"(> --><body><p>Page</p><img src="http://127.0.0.1:9/x.png"></body></html>)"
                                                      << std::optional(WordDocumentType::html);
    QTest::newRow("the marks in a comment before HTML")
        << "<!-- <w:wordDocument " + wordML + R"(> --><!DOCTYPE html><html><body><p>Page</p></body></html>)"
        << std::optional(WordDocumentType::html);
    // The local name alone is not enough: the prefix has to lead to the Word namespace. In the
    // next row it leads to none.
    QTest::newRow("wordDocument in another namespace")
        << QByteArray(R"(<w:wordDocument xmlns:w="urn:example:other"><w:body/></w:wordDocument>)")
        << std::optional<WordDocumentType>();
    QTest::newRow("unbound prefix") << QByteArray("<w:wordDocument><w:body/></w:wordDocument>")
                                    << std::optional<WordDocumentType>();
    // The root is the right one, in the right namespace, yet a document type before it is enough
    // to get no type at all.
    QTest::newRow("a document type first")
        << "<!DOCTYPE w:wordDocument><w:wordDocument " + wordML + "/>" << std::optional<WordDocumentType>();
    // The four signature bytes of a ZIP archive are enough for this type, whatever follows them.
    // The next row does the same with the eight-byte signature of a compound file.
    QTest::newRow("docx") << QByteArray("PK\x03\x04rest", 8) << std::optional(WordDocumentType::officeOpenXML);
    QTest::newRow("doc") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest") << std::optional(WordDocumentType::doc);
    QTest::newRow("plain text") << QByteArray("Just words.") << std::optional<WordDocumentType>();
}

void WordLoaderTest::sendsOnlyWordXMLToTheConverter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<WordDocumentType>, type);
    QCOMPARE(sniffWordDocumentType(bytes), type);
    // The other rows are only fragments made for the detection and are not loaded.
    if (type == WordDocumentType::html) {
        // Read by the HTML reader, which loads nothing the page refers to.
        const Outcome outcome = load(bytes);
        QVERIFY(outcome.document);
        // The visible text begins with the paragraph, so the comment before it has left nothing in
        // the text.
        QCOMPARE(outcome.document->text->string().left(4), QStringLiteral("Page"));
    }
}

void WordLoaderTest::boundsWhatADocumentBringsIn_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("exceeded"); // the one limit the document passes; none when empty
    // Small limits stand for the real ones: 5,000 bytes per part, 300 elements, 400 attributes, 20 table
    // cells, 1,000 characters.
    const QString paragraph = QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>");
    const DocxBuilder builder;
    // 30 paragraphs of 20 letters: 600 letters against 1,000 and 90 elements against 300. This row
    // shows that the limits do not refuse an ordinary small document.
    QTest::newRow("within every limit") << builder.packageRepeating(paragraph.arg(QString(20, u'a')), 30) << "";
    // The style names alone come to 25 × 200 = 5,000 bytes, so the markup around them takes the
    // part over its limit. With five elements to a paragraph, the element count stays at about
    // half of its own limit.
    QTest::newRow("a main document over the part limit") << builder.packageRepeating(
        QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"%1\"/></w:pPr><w:r><w:t>a</w:t>"
                       "</w:r></w:p>")
            .arg(QString(200, u's')),
        25) << "part";
    // 110 paragraphs of three elements each make 330.
    QTest::newRow("elements over the limit") << builder.packageRepeating(paragraph.arg(u'a'), 110) << "elements";
    DocxBuilder styled = builder;
    // 200 elements in the styles and 40 × 3 = 120 in the body. Neither part passes 300 by itself;
    // only the sum does.
    styled.styles = QStringLiteral("<w:x/>").repeated(200);
    styled.body = paragraph.arg(QStringLiteral("styled")).repeated(40);
    QTest::newRow("elements over the limit across parts") << styled.package() << "elements";
    // 11 × 100 letters are 1,100, in only 33 elements.
    QTest::newRow("text over the limit") << builder.packageRepeating(paragraph.arg(QString(100, u'a')), 11) << "text";
    // Three tables of 2 × 4 cells: 24 against 20.
    const QString table = QStringLiteral("<w:tbl>")
        + (QStringLiteral("<w:tr>") + QStringLiteral("<w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>").repeated(4)
            + QStringLiteral("</w:tr>"))
              .repeated(2)
        + QStringLiteral("</w:tbl><w:p/>");
    QTest::newRow("table cells over the limit") << builder.packageRepeating(table, 3) << "table cells";
    // A main document that its relationship names word/document.bin counts as markup all the same.
    DocxBuilder binary = builder;
    // The entry and the relationship's target change together, so the relationship still leads to
    // the part.
    binary.documentPath = binary.documentTarget = QStringLiteral("word/document.bin");
    QTest::newRow("a .bin main document within every limit")
        << binary.packageRepeating(paragraph.arg(QString(20, u'a')), 30) << "";
    QTest::newRow("elements over the limit in a .bin main document")
        << binary.packageRepeating(paragraph.arg(u'a'), 110) << "elements";
    QTest::newRow("table cells over the limit in a .bin main document")
        << binary.packageRepeating(table, 3) << "table cells";
    QTest::newRow("a .bin main document over the part limit") << binary.packageRepeating(
        QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"%1\"/></w:pPr><w:r><w:t>a</w:t>"
                       "</w:r></w:p>")
            .arg(QString(200, u's')),
        25) << "part";
    // So does a part that a part's relationship reaches, under any name; an image does not.
    DocxBuilder reached = builder;
    reached.body = paragraph.arg(QStringLiteral("picture")).repeated(10);
    // Copied before the relationship and the entry are added below, so the picture case does not
    // contain the data part.
    DocxBuilder pictured = reached;
    reached.documentRelationships.append({ QStringLiteral("customXml"), QStringLiteral("data/store.dat") });
    // 401 elements with the root, under a name and suffix that do not suggest XML.
    reached.entries.append(
        { QStringLiteral("word/data/store.dat"), QByteArray("<x>") + QByteArray("<y/>").repeated(400) + "</x>" });
    pictured.documentRelationships.append({ QStringLiteral("image"), QStringLiteral("media/picture.png") });
    // 400 opening brackets after the PNG signature. Counted as markup they would pass the limit of
    // 300 elements, so this row fails if pictures are counted.
    pictured.entries.append(
        { QStringLiteral("word/media/picture.png"), QByteArray("\x89PNG\r\n\x1a\n") + QByteArray("<a").repeated(400) });
    QTest::newRow("a reached picture whose bytes hold many <") << pictured.package() << "";
    QTest::newRow("elements over the limit in a reached part") << reached.package() << "elements";
    // However the main document begins, it is markup to the parser and counted as such: 300 empty
    // paragraphs after more than a kilobyte of white space.
    DocxBuilder spaced = binary;
    // The repeated paragraphs are empty, so the body brings some text of its own. Without it the
    // document would end in the emptyText error once the element limit is raised.
    spaced.body = paragraph.arg(QStringLiteral("text"));
    spaced.documentLead = QByteArray(1'100, ' ');
    QTest::newRow("elements over the limit in a .bin main document after 1,100 spaces")
        << spaced.packageRepeating(QStringLiteral("<w:p/>"), 300) << "elements";
    DocxBuilder marked = spaced;
    // The byte-order mark has to be the very first thing in the part, with the newlines after it.
    marked.documentLead = "\xEF\xBB\xBF" + QByteArray(1'500, '\n');
    QTest::newRow("elements over the limit in a .bin main document after a byte-order mark and newlines")
        << marked.packageRepeating(QStringLiteral("<w:p/>"), 300) << "elements";
    // Attributes count with the elements, namespace declarations among them.
    const QString attributed
        = QStringLiteral("<w:p%1><w:r><w:t>a</w:t></w:r></w:p>").arg(attributeList(210, QStringLiteral("a")));
    // 2 × 210 = 420 attributes against 400, on a mere six elements.
    QTest::newRow("attributes over the limit") << builder.packageRepeating(attributed, 2) << "attributes";
    DocxBuilder declaring = reached;
    // Works on the data part because that was the last entry added to reached. Each element has
    // two plain attributes and one declaration: 140 × 3 = 420. Without the declarations there
    // would be only 280, below the limit of 400.
    declaring.entries.last().second = "<x>" + QByteArray("<y xmlns=\"u\" a=\"1\" b=\"2\"/>").repeated(140) + "</x>";
    QTest::newRow("attributes over the limit in a reached part") << declaring.package() << "attributes";
}

// The XML parser compares each attribute of a tag with the others and looks names up through the
// namespace declarations in scope: a tag or a scope beyond what it takes, or markup whose work cannot
// be counted, is refused before it is parsed. Word's own documents, which declare some thirty
// namespaces at the root and a few more on every picture, load.
void WordLoaderTest::givesTheParserOnlyWhatItTakes_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<bool>("refused");
    const QString kept = QStringLiteral("<w:p><w:r><w:t>kept</w:t></w:r></w:p>");
    // Only w gets its real namespace; the other prefixes are bound to made-up names, since the
    // number of declarations is what counts here.
    QString wordNamespaces = QStringLiteral(" xmlns:w=\"%1\"").arg(DocxBuilder::wordNamespace);
    for (const char* name : { "wpc", "cx", "cx1", "cx2", "cx3", "cx4", "cx5", "cx6", "cx7", "cx8", "mc", "aink", "am3d",
             "o", "oel", "r", "m", "v", "wp14", "wp", "w10", "w14", "w15", "w16cex", "w16cid", "w16", "w16du",
             "w16sdtdh", "w16se", "wpg", "wpi", "wne", "wps" })
        wordNamespaces += QStringLiteral(" xmlns:%1=\"http://schemas.example/%1\"").arg(QLatin1String(name));
    // Writes the whole main document itself, because the rows need full control over the
    // attributes of the root element.
    const auto document = [&](const QString& rootAttributes, const QString& body) {
        return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document")
            + rootAttributes + QStringLiteral("><w:body>") + body + QStringLiteral("</w:body></w:document>"))
            .toUtf8();
    };
    const DocxBuilder builder;
    // Every picture declares three namespaces, each on a deeper element than the last, and they go
    // out of scope where the picture ends.
    const QString picture = QStringLiteral(
        "<w:p w14:paraId=\"1A2B3C4D\" w14:textId=\"77777777\" w:rsidR=\"00A1\" w:rsidRDefault=\"00A1\"><w:r>"
        "<w:drawing><wp:inline><a:graphic xmlns:a=\"http://schemas.example/a\"><a:graphicData uri=\"u\">"
        "<pic:pic xmlns:pic=\"http://schemas.example/pic\"><a14:useLocalDpi xmlns:a14=\"http://schemas.example/a14\" "
        "val=\"0\"/></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>");
    // 300 pictures with three declarations each make 900 in the document, but at most three are in
    // scope at a time on top of those of the root. A bound on the total would wrongly refuse this
    // document.
    QTest::newRow("Word's namespaces at the root and on 300 pictures") << builder.package(
        document(wordNamespaces + QStringLiteral(" mc:Ignorable=\"w14 w15 w16se wp14\""), picture.repeated(300) + kept))
                                                                       << false;
    // Taken from the parser's own constant, so the rows stay on either side of the bound if it
    // changes: exactly that many attributes load, one more is refused.
    const int inATag = int(XMLDocument::maximumAttributesInATag);
    QTest::newRow("a paragraph of as many attributes as the parser takes") << builder.package(document(wordNamespaces,
        QStringLiteral("<w:p%1><w:r><w:t>kept</w:t></w:r></w:p>").arg(attributeList(inATag, QStringLiteral("w:rsid")))))
                                                                           << false;
    QTest::newRow("a paragraph of more attributes than the parser takes") << builder.package(document(wordNamespaces,
        QStringLiteral("<w:p%1><w:r><w:t>kept</w:t></w:r></w:p>")
            .arg(attributeList(inATag + 1, QStringLiteral("w:rsid"))))) << true;
    // The root already declares the usual namespaces, so adding a full tag's worth goes over.
    QTest::newRow("a root of more namespace declarations than the parser takes")
        << builder.package(document(wordNamespaces + attributeList(inATag, QStringLiteral("xmlns:n")), kept)) << true;
    // Ten content controls, each declaring thirty namespaces inside the last.
    QString nested = kept;
    // Each pass wraps what has been built so far, so the innermost paragraph sees 10 × 30 = 300
    // declarations besides those of the root, though no control has more than 30. The level is
    // part of the prefix, so no declaration hides another.
    for (int level = 0; level < 10; ++level)
        nested = QStringLiteral("<w:sdt%1>").arg(attributeList(30, QStringLiteral("xmlns:s%1n").arg(level))) + nested
            + QStringLiteral("</w:sdt>");
    QTest::newRow("namespace declarations piling up in scope")
        << builder.package(document(wordNamespaces, nested)) << true;
    DocxBuilder ebcdic = builder;
    ebcdic.body = kept;
    ebcdic.documentInEBCDIC = true;
    QTest::newRow("a main document in EBCDIC") << ebcdic.package() << true;
    // The suffix makes no difference: the part that the relationship names as the main document is
    // refused in the same way.
    ebcdic.documentPath = ebcdic.documentTarget = QStringLiteral("word/document.bin");
    QTest::newRow("a .bin main document in EBCDIC") << ebcdic.package() << true;
    // Each default of a declared attribute list is an attribute of every paragraph.
    QByteArray declared = document(wordNamespaces, kept.repeated(3));
    // Inserted right before the root element, because a document type has to come after the XML
    // declaration and before the root.
    declared.insert(declared.indexOf("<w:document"), "<!DOCTYPE w:document [<!ATTLIST w:p a CDATA \"1\">]>");
    QTest::newRow("a main document declaring attribute lists") << builder.package(declared) << true;
    QStringEncoder toUTF16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // The declaration has to name UTF-16 as well, or it would contradict the bytes. The encoder
    // puts the byte-order mark in front.
    QByteArray wide = toUTF16(
        QString::fromUtf8(document(wordNamespaces, kept)).replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16")));
    QTest::newRow("a main document in UTF-16") << builder.package(wide) << false;
}

void WordLoaderTest::givesTheParserOnlyWhatItTakes()
{
    QFETCH(QByteArray, package);
    QFETCH(bool, refused);
    const Outcome outcome = load(package);
    if (refused) {
        QVERIFY(isUnreadable(outcome));
    } else {
        QVERIFY2(outcome.document, qPrintable(outcome.errorDomain));
        // The pictures and other content differ from row to row; the word kept is in every
        // document that is accepted, so finding it shows that the body was read to that paragraph.
        QVERIFY(outcome.document->text->string().contains(QStringLiteral("kept")));
    }
}

void WordLoaderTest::boundsWhatADocumentBringsIn()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, exceeded);
    WordDocumentLoader::Limits limits;
    limits.maximumPartBytes = 5'000;
    limits.maximumElements = 300;
    limits.maximumAttributes = 400;
    limits.maximumTableCells = 20;
    limits.maximumTextLength = 1'000;
    // Captures the limits by reference, so the second call further down sees the one that was
    // raised. It answers true for the unreadable error only; an error that is no
    // DocumentCaptureError leaves the test as an exception.
    const auto refused = [&] {
        try {
            WordDocumentLoader::loadData(package, limits);
            return false;
        } catch (const DocumentCaptureError& error) {
            return error.errorCase() == DocumentCaptureError::Case::unreadableDocument;
        }
    };
    QCOMPARE(refused(), !exceeded.isEmpty());
    // With that one limit at its usual value the same document loads.
    const WordDocumentLoader::Limits usual;
    // The names have to match those in the data rows. An empty name raises nothing, and the
    // document simply loads a second time.
    if (exceeded == u"part")
        limits.maximumPartBytes = usual.maximumPartBytes;
    else if (exceeded == u"elements")
        limits.maximumElements = usual.maximumElements;
    else if (exceeded == u"attributes")
        limits.maximumAttributes = usual.maximumAttributes;
    else if (exceeded == u"text")
        limits.maximumTextLength = usual.maximumTextLength;
    else if (exceeded == u"table cells")
        limits.maximumTableCells = usual.maximumTableCells;
    // Shows that the named limit was the only reason for the refusal: the other limits are still
    // at their small values.
    QVERIFY(!refused());
}

// A spreadsheet embedded in an OpenDocument text becomes a picture: its million repeated cells are no
// cells of the text, which loads. The same cells in the text's own table are refused before LibreOffice
// sees them.
void WordLoaderTest::countsOnlyTheTextOfAnOpenDocument()
{
    WordDocumentLoader::Limits limits;
    // Gives domain and code as one text, or nothing when the file loads, so a wrong kind of error
    // shows up in the comparison.
    const auto refusal = [&](const QByteArray& odt) -> std::optional<QString> {
        try {
            WordDocumentLoader::loadData(odt, limits);
            return std::nullopt;
        } catch (const AppError& error) {
            return error.domain() + u' ' + QString::number(error.code());
        }
    };
    const DocumentCaptureError unreadable = DocumentCaptureError::unreadableDocument();
    const QString unreadableText = unreadable.domain() + u' ' + QString::number(unreadable.code());
    const QStringList text { QStringLiteral("Sales this year.") };
    // Stands before the check for LibreOffice because this refusal does not need it, so it is
    // tested on every machine. The last argument chooses between cells in the text's own table and
    // cells in an embedded spreadsheet.
    QCOMPARE(refusal(test::openDocumentWithRepeatedCells(text, 1'000'000, false)), std::optional(unreadableText));
    if (!LibreOfficeConverter::isAvailable())
        QSKIP("LibreOffice (soffice) is not installed: odt files cannot be read here.");
    QCOMPARE(refusal(test::openDocumentWithRepeatedCells(text, 1'000'000, true)), std::nullopt);
    // Loaded a second time because refusal() keeps only the error; here the sentence around the
    // embedded object is looked for.
    const PagedDocument document
        = WordDocumentLoader::loadData(test::openDocumentWithRepeatedCells(text, 1'000'000, true));
    QVERIFY(document.text->string().contains(QStringLiteral("Sales this year.")));
}

// An OpenDocument list may open at its second level, or go from its first level to its third: the
// levels never reached read as their start, as LibreOffice shows them ("1.1)", not "0.1)").
void WordLoaderTest::numbersOpenDocumentListsThatSkipALevel()
{
    if (!LibreOfficeConverter::isAvailable())
        QSKIP("LibreOffice (soffice) is not installed: odt files cannot be read here.");
    QString levels;
    // Each level displays as many numbers as its own depth, so a label on level 3 shows all three
    // and reveals what the skipped levels count as.
    for (int level = 1; level <= 3; ++level)
        levels += QStringLiteral("<text:list-level-style-number text:level=\"%1\" style:num-suffix=\")\" "
                                 "style:num-format=\"1\" text:display-levels=\"%1\"/>")
                      .arg(level);
    // Two styles with the same levels, one for each list, so that the second list counts from its
    // own start.
    const QString styles = QStringLiteral("<text:list-style style:name=\"L1\">") + levels
        + QStringLiteral("</text:list-style><text:list-style style:name=\"L2\">") + levels
        + QStringLiteral("</text:list-style>");
    // The caller has already opened one list item, so a depth of 1 adds only the paragraph, and a
    // depth of 3 wraps it in two more lists, which puts it on level 3.
    const auto nested = [](int depth, const QString& text) {
        QString markup = QStringLiteral("<text:p>") + text + QStringLiteral("</text:p>");
        for (int i = 1; i < depth; ++i)
            markup = QStringLiteral("<text:list><text:list-item>") + markup
                + QStringLiteral("</text:list-item></text:list>");
        return markup;
    };
    // The first list has no text on its first level. The second has Top on level 1 and goes from
    // there straight to level 3.
    const QString body = QStringLiteral("<text:list text:style-name=\"L1\"><text:list-item>")
        + nested(2, QStringLiteral("What is it?")) + QStringLiteral("</text:list-item></text:list>")
        + QStringLiteral("<text:list text:style-name=\"L2\"><text:list-item><text:p>Top</text:p>")
        + nested(3, QStringLiteral("Deep")) + QStringLiteral("</text:list-item></text:list>");
    const PagedDocument document = WordDocumentLoader::loadData(test::openDocumentWithMarkup(styles, body));
    const QString text = document.text->string();
    // The first level never had an item of its own and still reads as 1. Likewise the second level
    // reads as 1 between Top and Deep, which gives 1.1.1.
    QVERIFY2(text.contains(QStringLiteral("1.1)What is it?")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("1)Top")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("1.1.1)Deep")), qPrintable(text));
}

QTEST_GUILESS_MAIN(WordLoaderTest)
#include "tst_wordloader.moc"
