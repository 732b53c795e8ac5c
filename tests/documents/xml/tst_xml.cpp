#include "documents/xml/DetachedXmlNode.h"
#include "documents/xml/XmlDocument.h"
#include "documents/xml/XmlError.h"

#include <QtTest>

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
        XmlDocument::parse(data);
    } catch (const XmlError& error) {
        return error.code();
    }
    return std::nullopt;
}

// The markup between the XML declaration's line and the end.
QByteArray body(const XmlDocument& document)
{
    QByteArray text = document.serialize();
    return text.mid(text.indexOf('\n') + 1).trimmed();
}

} // namespace

class XmlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusesUnsafeOrBrokenMarkup_data();
    void refusesUnsafeOrBrokenMarkup();
    void externalReferencesAreNeverLoaded();
    void keepsWhitespaceWhenSerialising();
    void selectsWithNamespacesAndLocalNames();
    void readsNamesAndAttributes();
    void createdElementsReuseDeclarationsInScope();
    void copiesOutliveTheirSourceDocument();
    void detachedNodesKeepTheirDocumentAlive();
    void insertsAndReplacesInPlace();
};

void XmlTest::refusesUnsafeOrBrokenMarkup_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("code");
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>";
    QTest::newRow("entity in UTF-8") << laughs << int(XmlError::declaresEntities);
    QTest::newRow("entity in UTF-16LE") << QByteArray("\xFF\xFE", 2) + utf16(laughs.mid(21), false)
                                        << int(XmlError::declaresEntities);
    QTest::newRow("entity in UTF-16BE") << QByteArray("\xFE\xFF", 2) + utf16(laughs.mid(21), true)
                                        << int(XmlError::declaresEntities);
    QTest::newRow("lower-case entity") << QByteArray("<!DOCTYPE r [<!entity a \"x\">]><r/>")
                                       << int(XmlError::malformed);
    QTest::newRow("unclosed element") << QByteArray("<r><a></r>") << int(XmlError::malformed);
    QTest::newRow("empty") << QByteArray() << int(XmlError::malformed);
    QTest::newRow("text after the root") << QByteArray("<r/>trailing") << int(XmlError::malformed);
}

void XmlTest::refusesUnsafeOrBrokenMarkup()
{
    QFETCH(QByteArray, data);
    QFETCH(int, code);
    QCOMPARE(parseFailure(data), std::optional<int>(code));
}

void XmlTest::externalReferencesAreNeverLoaded()
{
    QTemporaryFile secret;
    QVERIFY(secret.open());
    secret.write("<secret>leaked</secret>");
    secret.flush();
    const QByteArray url = QUrl::fromLocalFile(secret.fileName()).toEncoded();
    const QByteArray data = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"" + url
        + "\"><r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + url + "\"/></r>";
    const XmlDocument document = XmlDocument::parse(data);
    QVERIFY(!document.serialize().contains("leaked"));
    QCOMPARE(document.root().stringValue(), QString());
}

void XmlTest::keepsWhitespaceWhenSerialising()
{
    const QByteArray markup = "<w:document xmlns:w=\"urn:word\">\n  <w:t xml:space=\"preserve\">  two  </w:t>"
                              "<w:t> </w:t>\t<![CDATA[<raw>]]><!-- note --></w:document>";
    const XmlDocument document = XmlDocument::parse(markup);
    QCOMPARE(body(document), markup);
    const std::vector<XmlNode> children = document.root().children();
    QCOMPARE(children.size(), size_t(6));
    QCOMPARE(children[0].kind(), XmlNode::Kind::text);
    QCOMPARE(children[0].stringValue(), QStringLiteral("\n  "));
    QCOMPARE(children[2].stringValue(), QStringLiteral(" "));
    QCOMPARE(children[4].kind(), XmlNode::Kind::cdata);
    QCOMPARE(children[5].kind(), XmlNode::Kind::comment);
}

void XmlTest::selectsWithNamespacesAndLocalNames()
{
    const XmlDocument document = XmlDocument::parse(
        "<a:theme xmlns:a=\"urn:draw\"><a:majorFont><a:latin typeface=\"Heading\"/><a:ea typeface=\"\"/></a:majorFont>"
        "<b:minorFont xmlns:b=\"urn:draw\"><b:latin typeface=\"Body\"/></b:minorFont></a:theme>");
    const auto typefaces = [&](const QString& expression, const XmlDocument::Namespaces& namespaces = {}) {
        QStringList values;
        for (const XmlNode& node : document.select(expression, namespaces))
            values << (node.kind() == XmlNode::Kind::attribute ? node.stringValue() : node.localName());
        return values;
    };
    QCOMPARE(typefaces(QStringLiteral("//*[local-name()='majorFont']/*[local-name()='latin']/@typeface")),
        QStringList { QStringLiteral("Heading") });
    QCOMPARE(typefaces(QStringLiteral("//d:latin/@typeface"), { { QStringLiteral("d"), QStringLiteral("urn:draw") } }),
        (QStringList { QStringLiteral("Heading"), QStringLiteral("Body") }));
    QCOMPARE(typefaces(QStringLiteral("//*[local-name()='missing']")), QStringList());
    const XmlNode minor = document.select(QStringLiteral("//*[local-name()='minorFont']")).front();
    QCOMPARE(document.select(QStringLiteral("*"), {}, minor).size(), size_t(1));
    for (const QString& bad : { QStringLiteral("//*["), QStringLiteral("count(//*)"), QStringLiteral("//x:latin") }) {
        try {
            document.select(bad);
            QFAIL(qPrintable(bad));
        } catch (const XmlError& error) {
            QCOMPARE(error.code(), int(XmlError::invalidXPath));
        }
    }
}

void XmlTest::readsNamesAndAttributes()
{
    const XmlDocument document = XmlDocument::parse(
        "<w:p xmlns:w=\"urn:word\" xmlns:v=\"urn:other\" plain=\"1\" w:val=\"on\" v:val=\"x\"><v:val/><w:r/></w:p>");
    const XmlNode p = document.root();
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
    const XmlDocument other = XmlDocument::parse("<x:e xmlns:x=\"urn:word\" x:val=\"off\" plain=\"2\"/>");
    for (const XmlNode& attribute : other.root().attributes())
        p.addAttributeCopy(attribute);
    QCOMPARE(p.attribute(u"val", wordNS), std::optional<QString>(QStringLiteral("off")));
    QCOMPARE(p.attribute(u"plain"), std::optional<QString>(QStringLiteral("2")));
    QCOMPARE(p.attributes().size(), size_t(2));
}

void XmlTest::createdElementsReuseDeclarationsInScope()
{
    const XmlDocument document = XmlDocument::parse("<w:body xmlns:w=\"urn:word\"><w:p/></w:body>");
    DetachedXmlNode pPr = DetachedXmlNode::element(QStringLiteral("w:pPr"), wordNS);
    DetachedXmlNode spacing = DetachedXmlNode::element(QStringLiteral("w:spacing"), wordNS);
    spacing.node().setAttribute(QStringLiteral("w:after"), wordNS, QStringLiteral("0"));
    spacing.node().setAttribute(QStringLiteral("w:after"), wordNS, QStringLiteral("120")); // replaces
    spacing.node().setAttribute(QStringLiteral("plain"), QString(), QStringLiteral("a<b"));
    pPr.node().appendChild(std::move(spacing));
    DetachedXmlNode t = DetachedXmlNode::element(QStringLiteral("w:t"), wordNS);
    t.node().setAttribute(QStringLiteral("xml:space"), QStringLiteral("http://www.w3.org/XML/1998/namespace"),
        QStringLiteral("preserve"));
    t.node().setStringValue(QStringLiteral("1. & <x>"));
    XmlNode p = document.root().firstChildElement(u"p", wordNS);
    p.insertChild(0, std::move(pPr));
    p.appendChild(std::move(t));
    QCOMPARE(body(document),
        QByteArray("<w:body xmlns:w=\"urn:word\"><w:p><w:pPr><w:spacing w:after=\"120\" plain=\"a&lt;b\"/></w:pPr>"
                   "<w:t xml:space=\"preserve\">1. &amp; &lt;x&gt;</w:t></w:p></w:body>"));
    // An element created under another prefix for the same URI keeps its own declaration.
    p.appendChild(DetachedXmlNode::element(QStringLiteral("x:tab"), wordNS));
    QVERIFY(document.serialize().contains("<x:tab xmlns:x=\"urn:word\"/>"));
}

void XmlTest::copiesOutliveTheirSourceDocument()
{
    const XmlDocument target = XmlDocument::parse("<w:document xmlns:w=\"urn:word\"><w:body/></w:document>");
    DetachedXmlNode copy;
    {
        const XmlDocument source = XmlDocument::parse(
            "<s:styles xmlns:s=\"urn:word\" xmlns:m=\"urn:more\"><s:rPr><s:b m:x=\"1\"/><s:t xml:space=\"preserve\"> a"
            "</s:t></s:rPr></s:styles>");
        copy = source.root().firstChildElement(u"rPr", wordNS).copy();
    }
    QCOMPARE(copy.node().qualifiedName(), QStringLiteral("s:rPr"));
    XmlNode inserted = target.root().firstChildElement(u"body", wordNS).appendChild(copy.copy());
    QCOMPARE(inserted.childElements()[0].attribute(u"x", u"urn:more"), std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(body(target),
        QByteArray("<w:document xmlns:w=\"urn:word\"><w:body><s:rPr xmlns:s=\"urn:word\" xmlns:m=\"urn:more\">"
                   "<s:b m:x=\"1\"/><s:t xml:space=\"preserve\"> a</s:t></s:rPr></w:body></w:document>"));
    // A node detached from one document and inserted into another is copied in.
    std::optional<XmlDocument> other = XmlDocument::parse("<w:x xmlns:w=\"urn:word\"><w:b w:val=\"0\"/></w:x>");
    DetachedXmlNode moved = other->root().childElements()[0].detach();
    XmlNode placed = target.root().appendChild(std::move(moved));
    other.reset();
    QCOMPARE(placed.toXml(), QByteArray("<w:b w:val=\"0\"/>"));
}

void XmlTest::detachedNodesKeepTheirDocumentAlive()
{
    DetachedXmlNode run;
    {
        const XmlDocument document = XmlDocument::parse("<w:document xmlns:w=\"urn:word\"><w:p><w:r><w:t "
                                                        "xml:space=\"preserve\"> hi</w:t></w:r></w:p></w:document>");
        run = document.root().childElements()[0].childElements()[0].detach();
        QCOMPARE(document.root().childElements()[0].children().size(), size_t(0));
    }
    QCOMPARE(run.node().namespaceURI(), wordNS);
    QCOMPARE(run.node().stringValue(), QStringLiteral(" hi"));
    QCOMPARE(run.node().childElements()[0].attribute(u"space", u"http://www.w3.org/XML/1998/namespace"),
        std::optional<QString>(QStringLiteral("preserve")));
    // A child detached from a detached tree stays usable after that tree is gone.
    DetachedXmlNode text = run.node().childElements()[0].detach();
    run = DetachedXmlNode();
    QCOMPARE(text.node().qualifiedName(), QStringLiteral("w:t"));
}

void XmlTest::insertsAndReplacesInPlace()
{
    const XmlDocument document = XmlDocument::parse("<w:p xmlns:w=\"urn:word\"><w:a/><w:b/><w:c/></w:p>");
    XmlNode p = document.root();
    XmlNode b = p.childElements()[1];
    QCOMPARE(b.index(), 1);
    DetachedXmlNode old = b.replaceWith(DetachedXmlNode::element(QStringLiteral("w:B"), wordNS));
    QCOMPARE(old.node().localName(), QStringLiteral("b"));
    p.insertChild(99, std::move(old)); // past the end: appended
    p.insertChild(0, DetachedXmlNode::text(QStringLiteral(" ")));
    p.childElements()[0].detach();
    QCOMPARE(body(document), QByteArray("<w:p xmlns:w=\"urn:word\"> <w:B/><w:c/><w:b/></w:p>"));
    p.removeAllChildren();
    QCOMPARE(body(document), QByteArray("<w:p xmlns:w=\"urn:word\"/>"));
}

QTEST_GUILESS_MAIN(XmlTest)
#include "tst_xml.moc"
