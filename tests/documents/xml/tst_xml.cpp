/*
 * Checks how XML markup is measured, parsed, queried, edited and written back, and which error
 * code refused markup gets. The refusal tests feed raw bytes to XMLMarkupWork::of, which counts
 * attributes and declarations, to XMLDocument::parse, which builds a tree or throws XMLError, and
 * to isWellFormed, which answers without a tree. The other tests parse short literals, work
 * through XMLNode handles and compare values or serialised bytes. A node outside a tree is held by
 * a DetachedXMLNode, which is moved in on insertion and comes back from detach, copy or
 * replaceWith. The tests share no documents, so their order does not matter.
 */
#include "documents/xml/DetachedXMLNode.h"
#include "documents/xml/XMLDocument.h"
#include "documents/xml/XMLError.h"
#include "documents/xml/XMLMarkupWork.h"

#include "DocxBuilder.h"

#include <QTemporaryFile>
#include <QTest>

#include <optional>

using namespace lectoria;

namespace {

// Lookups compare this URI with the one bound in the literals below, so the two spellings must
// stay identical; the prefix in the markup is free to differ.
const QString wordNS = QStringLiteral("urn:word");

// Widens each byte to a two-byte unit by adding a zero byte, which is right for ASCII input only.
// The letter r (72 hex) becomes 72 00 in little-endian order and 00 72 in big-endian order. No
// byte-order mark is written; callers that want one put it in front themselves.
QByteArray utf16(const QByteArray& ascii, bool bigEndian)
{
    QByteArray bytes;
    for (char c : ascii) {
        if (bigEndian)
            bytes.append('\0').append(c);
        else
            bytes.append(c).append('\0');
    }
    return bytes;
}

// Turns the outcome of a parse into a value a table row can hold: the error's code, or nullopt
// when the markup was accepted. Only XMLError is caught, so another kind of exception still
// reaches the test runner instead of passing for a refusal.
std::optional<int> parseFailure(const QByteArray& data)
{
    try {
        XMLDocument::parse(data);
    } catch (const XMLError& error) {
        return error.code();
    }
    return std::nullopt;
}

// The markup between the XML declaration's line and the end.
QByteArray body(const XMLDocument& document)
{
    // With no line break in the text, indexOf gives -1 and mid(0) keeps everything. The trimming
    // drops the final line break, so whitespace at the outer ends of the document is not compared,
    // while whitespace inside the root is.
    QByteArray text = document.serialize();
    return text.mid(text.indexOf('\n') + 1).trimmed();
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each row
// added there. Renaming only one of a pair leaves the test without its rows, and its QFETCH calls
// then find no data.
class XMLTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusesUnsafeOrBrokenMarkup_data();
    void refusesUnsafeOrBrokenMarkup();
    void countsTheParsersWork_data();
    void countsTheParsersWork();
    void refusesWhatTheParserCannotTake_data();
    void refusesWhatTheParserCannotTake();
    void refusesMoreAttributesThanATreeMayHold();
    void externalReferencesAreNeverLoaded();
    void keepsWhitespaceWhenSerialising();
    void selectsWithNamespacesAndLocalNames();
    void readsNamesAndAttributes();
    void structureKeysTellStructuresApart_data();
    void structureKeysTellStructuresApart();
    void createdElementsReuseDeclarationsInScope();
    void copiesOutliveTheirSourceDocument();
    void detachedNodesKeepTheirDocumentAlive();
    void insertsAndReplacesInPlace();
};

void XMLTest::refusesUnsafeOrBrokenMarkup_data()
{
    // The column names and types must match the QFETCH lines of the test. The codes are stored as
    // int because that is the type parseFailure returns inside its optional.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("code");
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>";
    // The same entity declaration is tried in three encodings, so a search for its ASCII bytes
    // alone would not find them all. In the UTF-16 rows mid(21) cuts off the XML declaration,
    // which is exactly 21 characters long, and leaves the markup starting at the DOCTYPE.
    QTest::newRow("entity in UTF-8") << laughs << int(XMLError::declaresEntities);
    QTest::newRow("entity in UTF-16LE") << QByteArray("\xFF\xFE", 2) + utf16(laughs.mid(21), false)
                                        << int(XMLError::declaresEntities);
    QTest::newRow("entity in UTF-16BE") << QByteArray("\xFE\xFF", 2) + utf16(laughs.mid(21), true)
                                        << int(XMLError::declaresEntities);
    // XML keywords are case-sensitive, so this is no entity declaration but a syntax error, and
    // the expected code differs from that of the rows above.
    QTest::newRow("lower-case entity") << QByteArray("<!DOCTYPE r [<!entity a \"x\">]><r/>")
                                       << int(XMLError::malformed);
    QTest::newRow("unclosed element") << QByteArray("<r><a></r>") << int(XMLError::malformed);
    QTest::newRow("empty") << QByteArray() << int(XMLError::malformed);
    QTest::newRow("text after the root") << QByteArray("<r/>trailing") << int(XMLError::malformed);
    // Every one of the 300 elements is closed, so depth is the only thing left to refuse. The code
    // is still malformed and not tooLarge, because the limit hit here is the parser's own.
    QTest::newRow("deeper than the parser's limit")
        << QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300) << int(XMLError::malformed);
    // Refused before any tree is built.
    QTest::newRow("more elements than a tree may hold")
        << "<r>" + QByteArray("<a/>").repeated(XMLDocument::maximumElements) + "</r>" << int(XMLError::tooLarge);
}

void XMLTest::refusesUnsafeOrBrokenMarkup()
{
    // The row's code is compared as an optional, so markup that parses without an error gives
    // nullopt and fails the row as surely as a wrong code does.
    QFETCH(QByteArray, data);
    QFETCH(int, code);
    QCOMPARE(parseFailure(data), std::optional<int>(code));
    // The check without a tree agrees with the parser, and takes the large markup a tree could not.
    QCOMPARE(XMLDocument::isWellFormed(data), code == XMLError::tooLarge);
}

// Each row gives the markup and the four figures expected from XMLMarkupWork::of. Where the markup
// is not countable, the three numbers are expected to be zero, so a caller has to look at the flag
// before it trusts them.
void XMLTest::countsTheParsersWork_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("countable");
    QTest::addColumn<qint64>("attributes");
    QTest::addColumn<qint64>("mostInATag");
    QTest::addColumn<qint64>("mostInScope");
    // Declarations count as attributes: r has xmlns, xmlns:a and a:x, and p has y and z, which
    // makes 5 in all and 3 in the fullest tag. Two of them are declarations in scope. The version
    // in the XML declaration is not counted.
    QTest::newRow("attributes and declarations")
        << QByteArray("<?xml version=\"1.0\"?><r xmlns=\"u\" xmlns:a=\"v\" a:x=\"1\"><p y='2' z=\"3\"/></r>") << true
        << qint64(5) << qint64(3) << qint64(2);
    // A value ends only at the quote that opened it, so the slash and bracket inside the first
    // value do not close the tag. Spaces around the equals sign are allowed, as the third
    // attribute shows.
    QTest::newRow("values holding > / = and the other quote")
        << QByteArray("<r a=\"x>y/>z=w\" b='\"' c = \"'\"/>") << true << qint64(3) << qint64(3) << qint64(0);
    // A raw < cannot stand in an attribute value. The count therefore leaves r with its one
    // attribute and starts a new tag at b, which has two: 3 in all, 2 at most.
    QTest::newRow("a < ends a value and its tag")
        << QByteArray("<r a=\"1 <b c=\"2\" d=\"3\"/>") << true << qint64(3) << qint64(2) << qint64(0);
    // The end tag of a releases its two declarations before b adds one, and the self-closing b
    // releases its own before c. The most in scope is therefore 2, although 4 declarations are
    // read in all.
    QTest::newRow("declarations closed before others open")
        << QByteArray("<r><a xmlns:p=\"1\" xmlns:q=\"2\"></a><b xmlns:s=\"3\"/><c xmlns=\"4\"/></r>") << true
        << qint64(4) << qint64(2) << qint64(2);
    // No tag here has more than one declaration, but all three elements are open at t, so the
    // scope reaches 3. The per-tag figure alone would not show this.
    QTest::newRow("nested declarations add up")
        << QByteArray("<r xmlns:a=\"1\"><s xmlns:b=\"2\"><t xmlns:c=\"3\"/></s></r>") << true << qint64(3) << qint64(1)
        << qint64(3);
    // The parser reads none of these end tags, so they close nothing; the tags inside count all the same.
    QTest::newRow("end tags in a comment, a section and an instruction")
        << QByteArray("<r><a xmlns:p=\"1\"><!-- </a> --><![CDATA[</a>]]><?pi </a>?><b xmlns:q=\"2\"/></a></r>") << true
        << qint64(2) << qint64(1) << qint64(2);
    // The comment runs to the end of the data, so the end tag within it closes nothing. The
    // declaration on a stays in scope when b adds its own, which gives 2.
    QTest::newRow("an end tag after a comment that never ends")
        << QByteArray("<r><a xmlns:p=\"1\"><!-- x </a><b xmlns:q=\"2\"/>") << true << qint64(2) << qint64(1)
        << qint64(2);
    // The count takes in tags inside comments too, so it can be higher than what the parser meets.
    // These two attributes count although the tree would hold only a comment.
    QTest::newRow("tags in a comment") << QByteArray("<r><!-- <a x=\"1\" y=\"2\"/> --></r>") << true << qint64(2)
                                       << qint64(2) << qint64(0);
    // The encoding rows share this markup: a, xmlns:b and c make 3 attributes, the fullest tag s
    // holds 2, and 1 declaration is in scope. A countable encoding has to give exactly these
    // numbers.
    const QByteArray plain = "<r a=\"1\"><s xmlns:b=\"2\" c=\"3\"/></r>";
    QTest::newRow("UTF-16LE with its mark")
        << QByteArray("\xFF\xFE", 2) + utf16(plain, false) << true << qint64(3) << qint64(2) << qint64(1);
    // There is no byte-order mark here, so the encoding has to be recognised from the zero bytes
    // around the opening characters. The declaration's own version and encoding add nothing to the
    // 3 attributes.
    QTest::newRow("UTF-16BE found from its declaration") << utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + plain,
        true) << true << qint64(3) << qint64(2) << qint64(1);
    // The mark says UTF-16 while the declaration names a single-byte encoding. The two contradict
    // each other, so the markup is reported as not countable.
    QTest::newRow("UTF-16 declaring another encoding")
        << QByteArray("\xFF\xFE", 2) + utf16("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + plain, false) << false
        << qint64(0) << qint64(0) << qint64(0);
    // These names, in either letter case, leave the ASCII markup readable byte by byte, so the
    // counts stay 3, 2 and 1. The name UTF-16 belongs here too, because the bytes that declare it
    // are plainly not in UTF-16.
    for (const char* name : { "UTF-8", "iso-8859-15", "windows-1252", "US-ASCII", "EUC-JP", "UTF-16" })
        QTest::addRow("bytes declared %s", name)
            << "<?xml version=\"1.0\" encoding=\"" + QByteArray(name) + "\"?>" + plain << true << qint64(3) << qint64(2)
            << qint64(1);
    // For these names the count gives up even though the bytes are the same ASCII text as in the
    // loop above. The name is in single quotes this time, so both kinds of quote are covered.
    for (const char* name : { "IBM037", "UTF-7", "UTF-16LE", "Shift_JIS", "UCS-2" })
        QTest::addRow("bytes declared %s", name)
            << "<?xml version=\"1.0\" encoding='" + QByteArray(name) + "'?>" + plain << false << qint64(0) << qint64(0)
            << qint64(0);
    QTest::newRow("EBCDIC") << test::DocxBuilder::inEBCDIC("<?xml version=\"1.0\" encoding=\"IBM037\"?>" + plain)
                            << false << qint64(0) << qint64(0) << qint64(0);
    // The explicit length of 16, four characters of four bytes, is needed because the literal
    // contains zero bytes and a QByteArray built from the pointer alone would stop after the first
    // character.
    QTest::newRow("UCS-4") << QByteArray("<\0\0\0r\0\0\0/\0\0\0>\0\0\0", 16) << false << qint64(0) << qint64(0)
                           << qint64(0);
    // A declared default adds an attribute that no tag shows, so counting tags cannot bound the
    // work. Hence the flag is false although r is written without attributes.
    QTest::newRow("attribute lists declared")
        << QByteArray("<!DOCTYPE r [<!ATTLIST r a CDATA \"1\">]><r/>") << false << qint64(0) << qint64(0) << qint64(0);
    // Empty input is countable with nothing in it, while the parser refuses the same input as
    // malformed. Counting makes no judgement about well-formedness.
    QTest::newRow("nothing") << QByteArray() << true << qint64(0) << qint64(0) << qint64(0);
}

void XMLTest::countsTheParsersWork()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, countable);
    QFETCH(qint64, attributes);
    QFETCH(qint64, mostInATag);
    QFETCH(qint64, mostInScope);
    // The count is taken straight from the bytes, before any parse, so it also has to cope with
    // rows that are not well-formed.
    const XMLMarkupWork work = XMLMarkupWork::of(data);
    QCOMPARE(work.countable, countable);
    QCOMPARE(work.attributes, attributes);
    QCOMPARE(work.mostAttributesInATag, mostInATag);
    QCOMPARE(work.mostNamespacesInScope, mostInScope);
}

// The parser compares each attribute of a tag with the others and looks names up through the
// declarations in scope: beyond their limits the markup is refused with or without a tree. A tree
// alone is refused beyond its attributes.
void XMLTest::refusesWhatTheParserCannotTake_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<bool>("wellFormed");
    // Builds a run of attributes that can follow an element name directly, as each begins with a
    // space. For a count of 2 and the name a it gives a0="u" a1="u". The number keeps the names
    // distinct, since a repeated attribute would be malformed and not too large. With the name
    // xmlns:n the same code produces namespace declarations.
    const auto attributes = [](qint64 count, const QByteArray& name) {
        QByteArray list;
        for (qint64 i = 0; i < count; ++i)
            list += " " + name + QByteArray::number(i) + "=\"u\"";
        return list;
    };
    const qint64 inATag = XMLDocument::maximumAttributesInATag;
    const qint64 inScope = XMLDocument::maximumNamespacesInScope;
    // The limit itself is still allowed; the next row adds a single attribute and is refused. The
    // pair pins the comparison to the exact boundary.
    QTest::newRow("attributes in a tag at the limit") << "<r" + attributes(inATag, "a") + "/>" << true << true;
    QTest::newRow("attributes in a tag over the limit") << "<r" + attributes(inATag + 1, "a") + "/>" << false << false;
    QTest::newRow("declarations in a tag over the limit")
        << "<r" + attributes(inATag + 1, "xmlns:n") + "/>" << false << false;
    // The boundary rows add this half twice, so the limit has to be even: an odd one would round
    // down, and the row meant to go over would only reach it. A half must also fit within the
    // limit for one tag.
    const QByteArray half = attributes(inScope / 2, "xmlns:n");
    // The root's half and the open s make exactly the limit. The second s gets the same total only
    // because the first has already given its declarations back; otherwise it would stand at one
    // and a half times the limit.
    QTest::newRow("declarations in scope at the limit")
        << "<r" + half + "><s" + half + "/><s" + half + "/></r>" << true << true;
    // Here s is still open when t adds one declaration, so the scope is the limit plus one. The
    // prefixes in s repeat those of the root and count again all the same.
    QTest::newRow("declarations in scope over the limit")
        << "<r" + half + "><s" + half + "><t xmlns:x=\"u\"/></s></r>" << false << false;
    // One attribute is far below the limits, but the encoding is not countable, and markup whose
    // work cannot be counted is refused with the same code as markup with too much of it.
    QTest::newRow("EBCDIC") << test::DocxBuilder::inEBCDIC("<?xml version=\"1.0\" encoding=\"IBM037\"?><r a=\"1\"/>")
                            << false << false;
    // Each default of a declared attribute list is an attribute of every element it names.
    QTest::newRow("attribute lists declared")
        << "<!DOCTYPE r [<!ATTLIST p" + attributes(5, "a").replace("=\"u\"", " CDATA \"x\"") + ">]><r><p/><p/></r>"
        << false << false;
}

void XMLTest::refusesWhatTheParserCannotTake()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, parses);
    QFETCH(bool, wellFormed);
    // The second branch has to be spelled as an optional, because nullopt and a plain int have no
    // common type. Every refusal in this table is expected to be tooLarge, never malformed.
    QCOMPARE(parseFailure(data), parses ? std::nullopt : std::optional<int>(XMLError::tooLarge));
    QCOMPARE(XMLDocument::isWellFormed(data), wellFormed);
}

// Reaches the attribute limit of a whole tree with many ordinary tags. The 200 attributes in a tag
// have to stay within the limit for one tag, because that limit gives the same error code and
// would hide what is tested here.
void XMLTest::refusesMoreAttributesThanATreeMayHold()
{
    QByteArray tag = "<p";
    for (int i = 0; i < 200; ++i)
        tag += " a" + QByteArray::number(i) + "=\"\"";
    tag += "/>";
    // The division is exact only while the limit is a multiple of 200, and the next check fails if
    // it is not. Inserting at position 2 then lands right after the root's name and brings the
    // count to the limit plus one.
    const QByteArray atTheLimit = "<r>" + tag.repeated(XMLDocument::maximumAttributes / 200) + "</r>";
    QCOMPARE(XMLMarkupWork::of(atTheLimit).attributes, XMLDocument::maximumAttributes);
    // Refused before the parser starts.
    QCOMPARE(parseFailure(QByteArray(atTheLimit).insert(2, " a=\"\"")), std::optional<int>(XMLError::tooLarge));
}

// Offers the parser two ways to a local file, a DOCTYPE system identifier and an XInclude element.
// Both are accepted as markup, so the parse must succeed, yet neither may bring in the file's
// contents.
void XMLTest::externalReferencesAreNeverLoaded()
{
    QTemporaryFile secret;
    QVERIFY(secret.open());
    secret.write("<secret>leaked</secret>");
    // The text has to be on disk before the parse, or a loaded file would look empty and the test
    // would pass without showing anything.
    secret.flush();
    const QByteArray url = QUrl::fromLocalFile(secret.fileName()).toEncoded();
    const QByteArray data = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"" + url
        + "\"><r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + url + "\"/></r>";
    const XMLDocument document = XMLDocument::parse(data);
    // The file's URL may well appear in the output, as it is part of the markup. The check
    // therefore looks for a word found only in the file's contents.
    QVERIFY(!document.serialize().contains("leaked"));
    QCOMPARE(document.root().stringValue(), QString());
}

void XMLTest::keepsWhitespaceWhenSerialising()
{
    const QByteArray markup = "<w:document xmlns:w=\"urn:word\">\n  <w:t xml:space=\"preserve\">  two  </w:t>"
                              "<w:t> </w:t>\t<![CDATA[<raw>]]><!-- note --></w:document>";
    const XMLDocument document = XMLDocument::parse(markup);
    QVERIFY(XMLDocument::isWellFormed(markup));
    QCOMPARE(body(document), markup);
    const std::vector<XMLNode> children = document.root().children();
    // Whitespace between elements makes nodes of its own. The order is text, w:t, w:t, a tab as
    // text, the CDATA section and the comment, so the indexes below run from 0 to 5.
    QCOMPARE(children.size(), size_t(6));
    QCOMPARE(children[0].kind(), XMLNode::Kind::text);
    QCOMPARE(children[0].stringValue(), QStringLiteral("\n  "));
    QCOMPARE(children[2].stringValue(), QStringLiteral(" "));
    QCOMPARE(children[4].kind(), XMLNode::Kind::cdata);
    QCOMPARE(children[5].kind(), XMLNode::Kind::comment);
}

void XMLTest::selectsWithNamespacesAndLocalNames()
{
    const XMLDocument document = XMLDocument::parse(
        "<a:theme xmlns:a=\"urn:draw\"><a:majorFont><a:latin typeface=\"Heading\"/><a:ea typeface=\"\"/></a:majorFont>"
        "<b:minorFont xmlns:b=\"urn:draw\"><b:latin typeface=\"Body\"/></b:minorFont></a:theme>");
    // Reduces a selection to strings: the value for an attribute, the local name for anything
    // else. One comparison then covers both the matches and their order.
    const auto typefaces = [&](const QString& expression, const XMLDocument::Namespaces& namespaces = {}) {
        QStringList values;
        for (const XMLNode& node : document.select(expression, namespaces))
            values << (node.kind() == XMLNode::Kind::attribute ? node.stringValue() : node.localName());
        return values;
    };
    QCOMPARE(typefaces(QStringLiteral("//*[local-name()='majorFont']/*[local-name()='latin']/@typeface")),
        QStringList { QStringLiteral("Heading") });
    // The prefix d occurs nowhere in the document. It is bound by the call alone and matches
    // through its URI, so elements written with a and with b are both found, in document order.
    QCOMPARE(typefaces(QStringLiteral("//d:latin/@typeface"), { { QStringLiteral("d"), QStringLiteral("urn:draw") } }),
        (QStringList { QStringLiteral("Heading"), QStringLiteral("Body") }));
    QCOMPARE(typefaces(QStringLiteral("//*[local-name()='missing']")), QStringList());
    // The last argument makes minor the context, so the relative expression finds its one child
    // element. Calling front needs a selection that is not empty, which the markup above
    // guarantees.
    const XMLNode minor = document.select(QStringLiteral("//*[local-name()='minorFont']")).front();
    QCOMPARE(document.select(QStringLiteral("*"), {}, minor).size(), size_t(1));
    // Three different failures share one code: a syntax error, a result that is a number and not a
    // set of nodes, and a prefix that nobody has bound. An expression that merely matches nothing
    // is no error, as checked above.
    for (const QString& bad : { QStringLiteral("//*["), QStringLiteral("count(//*)"), QStringLiteral("//x:latin") }) {
        try {
            document.select(bad);
            QFAIL(qPrintable(bad));
        } catch (const XMLError& error) {
            QCOMPARE(error.code(), int(XMLError::invalidXPath));
        }
    }
}

void XMLTest::readsNamesAndAttributes()
{
    const XMLDocument document = XMLDocument::parse(
        "<w:p xmlns:w=\"urn:word\" xmlns:v=\"urn:other\" plain=\"1\" w:val=\"on\" v:val=\"x\"><v:val/><w:r/></w:p>");
    const XMLNode p = document.root();
    QCOMPARE(p.qualifiedName(), QStringLiteral("w:p"));
    QVERIFY(p.is(u"p", wordNS));
    QVERIFY(!p.is(u"p", u"urn:other"));
    QCOMPARE(p.attribute(u"plain"), std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(p.attribute(u"val"), std::nullopt); // only a plain attribute answers a plain name
    QCOMPARE(p.attribute(u"val", wordNS), std::optional<QString>(QStringLiteral("on")));
    QCOMPARE(p.attribute(u"val", u"urn:other"), std::optional<QString>(QStringLiteral("x")));
    QCOMPARE(p.firstChildElement(u"r", wordNS).qualifiedName(), QStringLiteral("w:r"));
    // The v:val child has the right local name but the wrong namespace, so it is no match, and a
    // search without a match gives a null node instead of throwing.
    QVERIFY(p.firstChildElement(u"val", wordNS).isNull());
    QCOMPARE(p.childElements().size(), size_t(2));
    // Removal goes by the qualified name as written, prefix included, unlike the lookups above,
    // which go by namespace. The result tells whether there was something to remove.
    QVERIFY(p.removeAttribute(u"v:val"));
    QVERIFY(!p.removeAttribute(u"v:val"));
    // What remains is plain and w:val. The two namespace declarations on the element are not
    // listed as attributes.
    QCOMPARE(p.attributes().size(), size_t(2));
    // A copied attribute replaces the one of the same name and namespace and is added once.
    const XMLDocument other = XMLDocument::parse("<x:e xmlns:x=\"urn:word\" x:val=\"off\" plain=\"2\"/>");
    // The source writes x:val and the target has w:val, but both prefixes stand for the same URI,
    // so the copy must overwrite the value and not add a third attribute.
    for (const XMLNode& attribute : other.root().attributes())
        p.addAttributeCopy(attribute);
    QCOMPARE(p.attribute(u"val", wordNS), std::optional<QString>(QStringLiteral("off")));
    QCOMPARE(p.attribute(u"plain"), std::optional<QString>(QStringLiteral("2")));
    QCOMPARE(p.attributes().size(), size_t(2));
}

void XMLTest::structureKeysTellStructuresApart_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("same");
    const QByteArray rPr = "<w:rPr xmlns:w=\"urn:word\"><w:b/><w:sz w:val=\"22\"/></w:rPr>";
    QTest::newRow("the same markup") << rPr << rPr << true;
    QTest::newRow("another prefix, the same namespace")
        << rPr << QByteArray("<x:rPr xmlns:x=\"urn:word\"><x:b/><x:sz x:val=\"22\"/></x:rPr>") << true;
    QTest::newRow("another value") << rPr
                                   << QByteArray("<w:rPr xmlns:w=\"urn:word\"><w:b/><w:sz w:val=\"24\"/></w:rPr>")
                                   << false;
    QTest::newRow("another namespace") << rPr
                                       << QByteArray("<w:rPr xmlns:w=\"urn:other\"><w:b/><w:sz w:val=\"22\"/></w:rPr>")
                                       << false;
    QTest::newRow("children in another order")
        << rPr << QByteArray("<w:rPr xmlns:w=\"urn:word\"><w:sz w:val=\"22\"/><w:b/></w:rPr>") << false;
    // The second element has a single attribute whose value imitates the text of a further one. If
    // values were joined into the key without marking where they end, the two could come out
    // equal.
    QTest::newRow("a value that looks like more attributes")
        << QByteArray("<e a=\"1\" b=\"2\"/>") << QByteArray("<e a=\"1@0:1:b2:2\"/>") << false;
    // Both trees hold the same elements in the same order and differ only in where a closes, so
    // the key has to record the nesting as well as the names.
    QTest::newRow("nested or side by side")
        << QByteArray("<e><a><b/></a></e>") << QByteArray("<e><a/><b/></e>") << false;
    QTest::newRow("text") << QByteArray("<e>one</e>") << QByteArray("<e>two</e>") << false;
}

// The style caches are keyed on these: keys that collide would give one run another's formatting.
void XMLTest::structureKeysTellStructuresApart()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, same);
    // Two separate documents are parsed even for equal markup, so equal keys cannot come from
    // sharing a node.
    const XMLDocument a = XMLDocument::parse(first);
    const XMLDocument b = XMLDocument::parse(second);
    QCOMPARE(a.root().structureKey() == b.root().structureKey(), same);
    // Without this, a key that was empty for everything would satisfy all the rows that expect
    // equality.
    QVERIFY(!a.root().structureKey().isEmpty());
}

void XMLTest::createdElementsReuseDeclarationsInScope()
{
    const XMLDocument document = XMLDocument::parse("<w:body xmlns:w=\"urn:word\"><w:p/></w:body>");
    DetachedXMLNode pPr = DetachedXMLNode::element(QStringLiteral("w:pPr"), wordNS);
    DetachedXMLNode spacing = DetachedXMLNode::element(QStringLiteral("w:spacing"), wordNS);
    spacing.node().setAttribute(QStringLiteral("w:after"), wordNS, QStringLiteral("0"));
    spacing.node().setAttribute(QStringLiteral("w:after"), wordNS, QStringLiteral("120")); // replaces
    // An attribute in no namespace takes an empty URI and a name without a prefix. The value is
    // given unescaped; the < turns into an entity only when it is written out.
    spacing.node().setAttribute(QStringLiteral("plain"), QString(), QStringLiteral("a<b"));
    // Insertion takes the detached tree by move, so the attributes have to be set through spacing
    // before this line.
    pPr.node().appendChild(std::move(spacing));
    DetachedXMLNode t = DetachedXMLNode::element(QStringLiteral("w:t"), wordNS);
    // The xml prefix is bound by the XML standard itself, so the output below carries no
    // declaration for it.
    t.node().setAttribute(QStringLiteral("xml:space"), QStringLiteral("http://www.w3.org/XML/1998/namespace"),
        QStringLiteral("preserve"));
    t.node().setStringValue(QStringLiteral("1. & <x>"));
    XMLNode p = document.root().firstChildElement(u"p", wordNS);
    // Index 0 puts pPr first, and t is appended after it. All the new elements find w already
    // declared on the body with the same URI, so the expected text has that one declaration and no
    // more.
    p.insertChild(0, std::move(pPr));
    p.appendChild(std::move(t));
    QCOMPARE(body(document),
        QByteArray("<w:body xmlns:w=\"urn:word\"><w:p><w:pPr><w:spacing w:after=\"120\" plain=\"a&lt;b\"/></w:pPr>"
                   "<w:t xml:space=\"preserve\">1. &amp; &lt;x&gt;</w:t></w:p></w:body>"));
    // An element created under another prefix for the same URI keeps its own declaration.
    p.appendChild(DetachedXMLNode::element(QStringLiteral("x:tab"), wordNS));
    QVERIFY(document.serialize().contains("<x:tab xmlns:x=\"urn:word\"/>"));
}

void XMLTest::copiesOutliveTheirSourceDocument()
{
    const XMLDocument target = XMLDocument::parse("<w:document xmlns:w=\"urn:word\"><w:body/></w:document>");
    // Declared outside the block so that the source document is gone by the time the copy is used.
    DetachedXMLNode copy;
    {
        const XMLDocument source = XMLDocument::parse(
            "<s:styles xmlns:s=\"urn:word\" xmlns:m=\"urn:more\"><s:rPr><s:b m:x=\"1\"/><s:t xml:space=\"preserve\"> a"
            "</s:t></s:rPr></s:styles>");
        // The prefixes s and m are declared on the root, not on rPr, so the copy has to bring both
        // declarations along to keep its names meaningful.
        copy = source.root().firstChildElement(u"rPr", wordNS).copy();
    }
    QCOMPARE(copy.node().qualifiedName(), QStringLiteral("s:rPr"));
    // Inserts a copy of the copy and reads the attribute through the returned handle, which refers
    // to the node now in the target.
    XMLNode inserted = target.root().firstChildElement(u"body", wordNS).appendChild(copy.copy());
    QCOMPARE(inserted.childElements()[0].attribute(u"x", u"urn:more"), std::optional<QString>(QStringLiteral("1")));
    // Both declarations sit on the top element of the copy and are not repeated further down. The
    // prefix s is kept even though the target already binds the same URI to w.
    QCOMPARE(body(target),
        QByteArray("<w:document xmlns:w=\"urn:word\"><w:body><s:rPr xmlns:s=\"urn:word\" xmlns:m=\"urn:more\">"
                   "<s:b m:x=\"1\"/><s:t xml:space=\"preserve\"> a</s:t></s:rPr></w:body></w:document>"));
    // A node detached from one document and inserted into another is copied in.
    std::optional<XMLDocument> other = XMLDocument::parse("<w:x xmlns:w=\"urn:word\"><w:b w:val=\"0\"/></w:x>");
    DetachedXMLNode moved = other->root().childElements()[0].detach();
    XMLNode placed = target.root().appendChild(std::move(moved));
    // Destroys the source document before the node is read, so a node that still leaned on it
    // would be caught here. The result needs no declaration because w is in scope in the target.
    other.reset();
    QCOMPARE(placed.toXML(), QByteArray("<w:b w:val=\"0\"/>"));
}

void XMLTest::detachedNodesKeepTheirDocumentAlive()
{
    DetachedXMLNode run;
    {
        const XMLDocument document = XMLDocument::parse("<w:document xmlns:w=\"urn:word\"><w:p><w:r><w:t "
                                                        "xml:space=\"preserve\"> hi</w:t></w:r></w:p></w:document>");
        // The run is detached while its document is alive, and the block then ends. Its w prefix
        // was declared on the root, so name and namespace must still resolve without the rest of
        // the tree.
        run = document.root().childElements()[0].childElements()[0].detach();
        QCOMPARE(document.root().childElements()[0].children().size(), size_t(0));
    }
    QCOMPARE(run.node().namespaceURI(), wordNS);
    QCOMPARE(run.node().stringValue(), QStringLiteral(" hi"));
    QCOMPARE(run.node().childElements()[0].attribute(u"space", u"http://www.w3.org/XML/1998/namespace"),
        std::optional<QString>(QStringLiteral("preserve")));
    // A child detached from a detached tree stays usable after that tree is gone.
    DetachedXMLNode text = run.node().childElements()[0].detach();
    // Assigning an empty value lets go of the tree the text was taken from, which leaves text as
    // the only holder.
    run = DetachedXMLNode();
    QCOMPARE(text.node().qualifiedName(), QStringLiteral("w:t"));
}

void XMLTest::insertsAndReplacesInPlace()
{
    const XMLDocument document = XMLDocument::parse("<w:p xmlns:w=\"urn:word\"><w:a/><w:b/><w:c/></w:p>");
    XMLNode p = document.root();
    XMLNode b = p.childElements()[1];
    QCOMPARE(b.index(), 1);
    // The replacement takes the old node's place, and the old node comes back detached and still
    // usable. The children are now a, B, c.
    DetachedXMLNode old = b.replaceWith(DetachedXMLNode::element(QStringLiteral("w:B"), wordNS));
    QCOMPARE(old.node().localName(), QStringLiteral("b"));
    p.insertChild(99, std::move(old)); // past the end: appended
    p.insertChild(0, DetachedXMLNode::text(QStringLiteral(" ")));
    // childElements skips the text just inserted at index 0, so this takes out w:a. The detached
    // result is not kept. What remains is the space, B, c and b, with b at the end because index
    // 99 was past the last child.
    p.childElements()[0].detach();
    QCOMPARE(body(document), QByteArray("<w:p xmlns:w=\"urn:word\"> <w:B/><w:c/><w:b/></w:p>"));
    p.removeAllChildren();
    QCOMPARE(body(document), QByteArray("<w:p xmlns:w=\"urn:word\"/>"));
}

// Runs the slots without a GUI application. The moc output has to be included after it because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(XMLTest)
#include "tst_xml.moc"
