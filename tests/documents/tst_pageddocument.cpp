/*
 * Checks how a document's text gets its reading breaks: render turns the marks on single
 * characters into visible tags, so a table of input and expected strings can show where a
 * separator or page break lands. Two further tests look past that picture, at the attributes an
 * inserted separator takes over and at the repair of symbol-font text. The last one pins the
 * supported file types and their order.
 */
#include "documents/AttributedTextBuilder.h"
#include "documents/PagedDocument.h"

#include <QTest>

using namespace lectoria;

namespace {

// The string with every marked line feed shown as [S] (separator), [P] (page break) or [SP].
QString render(const AttributedText& text)
{
    QString out;
    for (qsizetype at = 0; at < text.length(); ++at) {
        const TextAttributes& attributes = text.attributesAt(at);
        // A marked character is shown by its tag alone, so a row does not tell which character
        // carries the mark; separatorCopiesTheLastCharacter compares the raw string for that.
        if (!attributes.readingParagraphSeparator && !attributes.pageBreak) {
            out.append(text.string()[at]);
            continue;
        }
        out.append(u'[');
        if (attributes.readingParagraphSeparator)
            out.append(u'S');
        if (attributes.pageBreak)
            out.append(u'P');
        out.append(u']');
    }
    return out;
}

} // namespace

class PagedDocumentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void markReadingBreaks_data();
    void markReadingBreaks();
    void separatorCopiesTheLastCharacter();
    void symbolTextIsRepairedFirst();
    void supportedTypes();
};

void PagedDocumentTest::markReadingBreaks_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("two paragraphs") << "A\nB\n"
                                    << "A\n[S]B\n";
    QTest::newRow("blank paragraph between") << "A\n\nB\n"
                                             << "A\n\nB\n";
    // The form feed becomes a plain line feed ending A, and its page break is carried by the
    // separator put before B.
    QTest::newRow("page break moves onto the separator") << "A\fB"
                                                         << "A\n[SP]B";
    // Between the two form feeds lies a blank paragraph, so no separator is due and each keeps its
    // own page mark.
    QTest::newRow("two page breaks") << "A\f\fB"
                                     << "A[P][P]B";
    QTest::newRow("no text after the break") << "A\f"
                                             << "A[P]";
    // CR LF counts as one terminator: the separator follows the pair and does not split it.
    QTest::newRow("CR LF and CR") << "A\r\nB\rC"
                                  << "A\r\n[S]B\r[S]C";
    QTest::newRow("U+2029") << "A\u2029B"
                            << "A\u2029[S]B";
    QTest::newRow("line separator stays inside") << "A\u2028B\nC"
                                                 << "A\u2028B\n[S]C";
    QTest::newRow("white-space paragraphs are blank") << "A\n \t\u3000\u00A0\nB"
                                                      << "A\n \t\u3000\u00A0\nB";
    QTest::newRow("a control character is not white space") << "A\n\u0007\nB"
                                                            << "A\n[S]\u0007\n[S]B";
    QTest::newRow("text ending without a terminator") << "One\nTwo"
                                                      << "One\n[S]Two";
}

void PagedDocumentTest::markReadingBreaks()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The namespace is spelled out because inside this member the bare name would find the test
    // slot instead of the library function.
    QCOMPARE(render(lectoria::markReadingBreaks(AttributedText(input))), expected);
}

void PagedDocumentTest::separatorCopiesTheLastCharacter()
{
    AttributedTextBuilder builder;
    TextAttributes heading;
    heading.fontFamily = QStringLiteral("Georgia");
    heading.fontSize = 24;
    builder.append(u"Title\f", heading);
    builder.append(u"Body", TextAttributes());
    const AttributedText marked = lectoria::markReadingBreaks(std::move(builder).build());
    QCOMPARE(marked.string(), QStringLiteral("Title\n\nBody"));
    // In the marked string Title fills 0 to 4, the former form feed is at 5, the inserted
    // separator at 6, and Body starts at 7.
    const TextAttributes& breakCharacter = marked.attributesAt(5);
    const TextAttributes& separator = marked.attributesAt(6);
    QVERIFY(!breakCharacter.pageBreak && !breakCharacter.readingParagraphSeparator);
    QVERIFY(separator.pageBreak && separator.readingParagraphSeparator);
    QCOMPARE(separator.fontFamily, QStringLiteral("Georgia"));
    QCOMPARE(separator.fontSize, 24.0);
    QCOMPARE(breakCharacter.fontFamily, QStringLiteral("Georgia"));
    // Body has no font of its own, so the separator's Georgia can only come from the title before
    // it.
    QVERIFY(!marked.attributesAt(7).fontFamily);
}

void PagedDocumentTest::symbolTextIsRepairedFirst()
{
    TextAttributes symbol;
    symbol.fontFamily = QStringLiteral("Symbol");
    AttributedTextBuilder builder;
    // In the Symbol font p stands for π and U+F0E5 for ∑; the U+E000 below, in a run without that
    // font, is dropped.
    builder.append(u"p\uF0E5\n", symbol);
    builder.append(u"x\uE000\n", TextAttributes());
    QCOMPARE(render(lectoria::markReadingBreaks(std::move(builder).build())), QStringLiteral("π∑\n[S]x\n"));
}

void PagedDocumentTest::supportedTypes()
{
    QCOMPARE(PagedDocument::pagedExtensions(), QStringList({ "docx", "doc", "odt", "epub" }));
    const QStringList types = supportedDocumentTypes();
    QCOMPARE(types.mid(0, 4), QStringList({ "text/plain", "application/rtf", "text/html", "application/pdf" }));
    const QStringList expectedOrder { "text/markdown",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "application/msword",
        "application/vnd.oasis.opendocument.text", "application/epub+zip" };
    // mid(4) reaches to the end, so an additional type fails one of the two comparisons wherever
    // it is put.
    QCOMPARE(types.mid(4), expectedOrder);
}

QTEST_GUILESS_MAIN(PagedDocumentTest)
#include "tst_pageddocument.moc"
