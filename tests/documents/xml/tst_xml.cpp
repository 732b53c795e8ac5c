#include "documents/xml/DetachedXMLNode.h"
#include "documents/xml/XMLDocument.h"
#include "documents/xml/XMLError.h"

#include <QTemporaryFile>
#include <QTest>

#include <optional>

using namespace lectoria;

namespace {

const QString wordNS = QStringLiteral("urn:word");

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
    QByteArray text = document.serialize();
    return text.mid(text.indexOf('\n') + 1).trimmed();
}

} // namespace

class XMLTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusesUnsafeOrBrokenMarkup_data();
    void refusesUnsafeOrBrokenMarkup();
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
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("code");
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>";
    QTest::newRow("entity in UTF-8") << laughs << int(XMLError::declaresEntities);
    QTest::newRow("entity in UTF-16LE") << QByteArray("\xFF\xFE", 2) + utf16(laughs.mid(21), false)
                                        << int(XMLError::declaresEntities);
    QTest::newRow("entity in UTF-16BE") << QByteArray("\xFE\xFF", 2) + utf16(laughs.mid(21), true)
                                        << int(XMLError::declaresEntities);
    QTest::newRow("lower-case entity") << QByteArray("<!DOCTYPE r [<!entity a \"x\">]><r/>")
                                       << int(XMLError::malformed);
    QTest::newRow("unclosed element") << QByteArray("<r><a></r>") << int(XMLError::malformed);
    QTest::newRow("empty") << QByteArray() << int(XMLError::malformed);
    QTest::newRow("text after the root") << QByteArray("<r/>trailing") << int(XMLError::malformed);
    QTest::newRow("deeper than the parser's limit")
        << QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300) << int(XMLError::malformed);
    // Refused before any tree is built.
    QTest::newRow("more elements than a tree may hold")
        << "<r>" + QByteArray("<a/>").repeated(XMLDocument::maximumElements) + "</r>" << int(XMLError::tooLarge);
}

void XMLTest::refusesUnsafeOrBrokenMarkup()
{
    QFETCH(QByteArray, data);
    QFETCH(int, code);
    QCOMPARE(parseFailure(data), std::optional<int>(code));
    // The check without a tree agrees with the parser, and takes the large markup a tree could not.
    QCOMPARE(XMLDocument::isWellFormed(data), code == XMLError::tooLarge);
}

void XMLTest::externalReferencesAreNeverLoaded()
{
    QTemporaryFile secret;
    QVERIFY(secret.open());
    secret.write("<secret>leaked</secret>");
    secret.flush();
    const QByteArray url = QUrl::fromLocalFile(secret.fileName()).toEncoded();
    const QByteArray data = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"" + url
        + "\"><r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + url + "\"/></r>";
    const XMLDocument document = XMLDocument::parse(data);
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
    const auto typefaces = [&](const QString& expression, const XMLDocument::Namespaces& namespaces = {}) {
        QStringList values;
        for (const XMLNode& node : document.select(expression, namespaces))
            values << (node.kind() == XMLNode::Kind::attribute ? node.stringValue() : node.localName());
        return values;
    };
    QCOMPARE(typefaces(QStringLiteral("//*[local-name()='majorFont']/*[local-name()='latin']/@typeface")),
        QStringList { QStringLiteral("Heading") });
    QCOMPARE(typefaces(QStringLiteral("//d:latin/@typeface"), { { QStringLiteral("d"), QStringLiteral("urn:draw") } }),
        (QStringList { QStringLiteral("Heading"), QStringLiteral("Body") }));
    QCOMPARE(typefaces(QStringLiteral("//*[local-name()='missing']")), QStringList());
    const XMLNode minor = document.select(QStringLiteral("//*[local-name()='minorFont']")).front();
    QCOMPARE(document.select(QStringLiteral("*"), {}, minor).size(), size_t(1));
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
    QVERIFY(p.firstChildElement(u"val", wordNS).isNull());
    QCOMPARE(p.childElements().size(), size_t(2));
    QVERIFY(p.removeAttribute(u"v:val"));
    QVERIFY(!p.removeAttribute(u"v:val"));
    QCOMPARE(p.attributes().size(), size_t(2));
    // A copied attribute replaces the one of the same name and namespace and is added once.
    const XMLDocument other = XMLDocument::parse("<x:e xmlns:x=\"urn:word\" x:val=\"off\" plain=\"2\"/>");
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
    QTest::newRow("a value that looks like more attributes")
        << QByteArray("<e a=\"1\" b=\"2\"/>") << QByteArray("<e a=\"1@0:1:b2:2\"/>") << false;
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
    const XMLDocument a = XMLDocument::parse(first);
    const XMLDocument b = XMLDocument::parse(second);
    QCOMPARE(a.root().structureKey() == b.root().structureKey(), same);
    QVERIFY(!a.root().structureKey().isEmpty());
}

void XMLTest::createdElementsReuseDeclarationsInScope()
{
    const XMLDocument document = XMLDocument::parse("<w:body xmlns:w=\"urn:word\"><w:p/></w:body>");
    DetachedXMLNode pPr = DetachedXMLNode::element(QStringLiteral("w:pPr"), wordNS);
    DetachedXMLNode spacing = DetachedXMLNode::element(QStringLiteral("w:spacing"), wordNS);
    spacing.node().setAttribute(QStringLiteral("w:after"), wordNS, QStringLiteral("0"));
    spacing.node().setAttribute(QStringLiteral("w:after"), wordNS, QStringLiteral("120")); // replaces
    spacing.node().setAttribute(QStringLiteral("plain"), QString(), QStringLiteral("a<b"));
    pPr.node().appendChild(std::move(spacing));
    DetachedXMLNode t = DetachedXMLNode::element(QStringLiteral("w:t"), wordNS);
    t.node().setAttribute(QStringLiteral("xml:space"), QStringLiteral("http://www.w3.org/XML/1998/namespace"),
        QStringLiteral("preserve"));
    t.node().setStringValue(QStringLiteral("1. & <x>"));
    XMLNode p = document.root().firstChildElement(u"p", wordNS);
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
    DetachedXMLNode copy;
    {
        const XMLDocument source = XMLDocument::parse(
            "<s:styles xmlns:s=\"urn:word\" xmlns:m=\"urn:more\"><s:rPr><s:b m:x=\"1\"/><s:t xml:space=\"preserve\"> a"
            "</s:t></s:rPr></s:styles>");
        copy = source.root().firstChildElement(u"rPr", wordNS).copy();
    }
    QCOMPARE(copy.node().qualifiedName(), QStringLiteral("s:rPr"));
    XMLNode inserted = target.root().firstChildElement(u"body", wordNS).appendChild(copy.copy());
    QCOMPARE(inserted.childElements()[0].attribute(u"x", u"urn:more"), std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(body(target),
        QByteArray("<w:document xmlns:w=\"urn:word\"><w:body><s:rPr xmlns:s=\"urn:word\" xmlns:m=\"urn:more\">"
                   "<s:b m:x=\"1\"/><s:t xml:space=\"preserve\"> a</s:t></s:rPr></w:body></w:document>"));
    // A node detached from one document and inserted into another is copied in.
    std::optional<XMLDocument> other = XMLDocument::parse("<w:x xmlns:w=\"urn:word\"><w:b w:val=\"0\"/></w:x>");
    DetachedXMLNode moved = other->root().childElements()[0].detach();
    XMLNode placed = target.root().appendChild(std::move(moved));
    other.reset();
    QCOMPARE(placed.toXML(), QByteArray("<w:b w:val=\"0\"/>"));
}

void XMLTest::detachedNodesKeepTheirDocumentAlive()
{
    DetachedXMLNode run;
    {
        const XMLDocument document = XMLDocument::parse("<w:document xmlns:w=\"urn:word\"><w:p><w:r><w:t "
                                                        "xml:space=\"preserve\"> hi</w:t></w:r></w:p></w:document>");
        run = document.root().childElements()[0].childElements()[0].detach();
        QCOMPARE(document.root().childElements()[0].children().size(), size_t(0));
    }
    QCOMPARE(run.node().namespaceURI(), wordNS);
    QCOMPARE(run.node().stringValue(), QStringLiteral(" hi"));
    QCOMPARE(run.node().childElements()[0].attribute(u"space", u"http://www.w3.org/XML/1998/namespace"),
        std::optional<QString>(QStringLiteral("preserve")));
    // A child detached from a detached tree stays usable after that tree is gone.
    DetachedXMLNode text = run.node().childElements()[0].detach();
    run = DetachedXMLNode();
    QCOMPARE(text.node().qualifiedName(), QStringLiteral("w:t"));
}

void XMLTest::insertsAndReplacesInPlace()
{
    const XMLDocument document = XMLDocument::parse("<w:p xmlns:w=\"urn:word\"><w:a/><w:b/><w:c/></w:p>");
    XMLNode p = document.root();
    XMLNode b = p.childElements()[1];
    QCOMPARE(b.index(), 1);
    DetachedXMLNode old = b.replaceWith(DetachedXMLNode::element(QStringLiteral("w:B"), wordNS));
    QCOMPARE(old.node().localName(), QStringLiteral("b"));
    p.insertChild(99, std::move(old)); // past the end: appended
    p.insertChild(0, DetachedXMLNode::text(QStringLiteral(" ")));
    p.childElements()[0].detach();
    QCOMPARE(body(document), QByteArray("<w:p xmlns:w=\"urn:word\"> <w:B/><w:c/><w:b/></w:p>"));
    p.removeAllChildren();
    QCOMPARE(body(document), QByteArray("<w:p xmlns:w=\"urn:word\"/>"));
}

QTEST_GUILESS_MAIN(XMLTest)
#include "tst_xml.moc"
