/*
 * Tests one library item on its own: its JSON form in both directions, its equality, and the texts
 * and icon derived from it for display. Two stored JSON literals are paired with items built by
 * hand, and the decode, tolerance and refusal tables start from these pairs, changing one key at a
 * time through withChange. The remaining tests fill an item's fields and call its display methods,
 * or pass plain text to the static makeTextPreview. A change to a literal has to be repeated in
 * its hand-built twin, or the comparisons fail.
 */
#include "library/LibraryItem.h"

#include "base/AppError.h"
#include "base/Json.h"

#include <QJsonDocument>
#include <QTest>

using namespace lectoria;

namespace {

// The duration carries sixteen significant digits and must decode to the very double written in
// capturedItem, so a number read with less precision fails the comparison. There is no sourceURL,
// pdf or wordDocument here, which shows that an item can do without them.
const QByteArray capturedJson = R"({"id":"0E6A1B8C-2F4D-4C1A-9B7E-5D3F2A1C0B9E",)"
                                R"("title":"The quick brown fox jumps over the lazy dog.","source":"selectedText",)"
                                R"("createdAt":"2025-03-14T09:26:53Z",)"
                                R"("measurements":{"length":44,"wordCount":9,"estimatedDuration":3.142857142857143},)"
                                R"("resumeOffset":0,"textPreview":"The quick brown fox jumps over the lazy dog."})";

// runningLineExamples is stored as one flat array in which an edge name is followed by its text:
// footer with Page 3, then header with Quarterly report 2024. pdfItem lists the pairs the other
// way round, and the two must still compare equal.
const QByteArray pdfJson = R"({"id":"7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F","title":"Quarterly report",)"
                           R"("source":"droppedFile","sourceURL":"file:///Users/me/Documents/Quarterly%20report.pdf",)"
                           R"("createdAt":"2025-03-15T17:02:11Z",)"
                           R"("measurements":{"length":48211,"wordCount":8034,"estimatedDuration":3412.5},)"
                           R"("resumeOffset":1520,"pdf":{"pageCount":12,)"
                           R"("runningLineExamples":["footer","Page 3","header","Quarterly report 2024"],)"
                           R"("readEdges":["footer"]}})";

// Must match capturedJson field by field. resumeOffset is not set, so equality with the stored 0
// also depends on the default of a new item being 0.
LibraryItem capturedItem()
{
    LibraryItem item;
    item.id = QUuid::fromString(QStringLiteral("0E6A1B8C-2F4D-4C1A-9B7E-5D3F2A1C0B9E"));
    item.title = QStringLiteral("The quick brown fox jumps over the lazy dog.");
    item.source = TextCaptureRequest::Source::selectedText;
    item.createdAt = QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
    item.measurements = TextMeasurements(44, 9, 3.142857142857143);
    item.textPreview = QStringLiteral("The quick brown fox jumps over the lazy dog.");
    return item;
}

LibraryItem pdfItem()
{
    LibraryItem item;
    item.id = QUuid::fromString(QStringLiteral("7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F"));
    item.title = QStringLiteral("Quarterly report");
    item.source = TextCaptureRequest::Source::droppedFile;
    item.sourceURL = QUrl(QStringLiteral("file:///Users/me/Documents/Quarterly%20report.pdf"));
    item.createdAt = QDateTime(QDate(2025, 3, 15), QTime(17, 2, 11), Qt::UTC);
    item.measurements = TextMeasurements(48211, 8034, 3412.5);
    item.resumeOffset = 1520;
    item.pdf = LibraryItem::PDFDetails { 12,
        { { PDFPageEdge::header, QStringLiteral("Quarterly report 2024") },
            { PDFPageEdge::footer, QStringLiteral("Page 3") } },
        { PDFPageEdge::footer } };
    return item;
}

LibraryItem epubItem()
{
    LibraryItem item = capturedItem();
    item.id = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
    item.source = TextCaptureRequest::Source::droppedFile;
    // fromLocalFile takes the # as part of the file name and escapes it, while the same text
    // parsed as a URL would start a fragment there. The name survives storage only if the # is
    // written escaped.
    item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/tmp/a book #1.epub"));
    item.textPreview.reset();
    item.sourceAppBundleID = QStringLiteral("org.example.reader");
    item.pagedDocument = LibraryItem::PagedDocumentDetails { QStringLiteral("epub"), 320 };
    return item;
}

QJsonObject parse(const QByteArray& json)
{
    return json::parseObject(json);
}

QByteArray withChange(const QByteArray& json, const QString& key, const QJsonValue& value)
{
    QJsonObject object = parse(json);
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The columns and QFETCH look these types up in Qt's meta-type system. The macro has to stand at
// global scope, so the names are qualified in spite of the using directive above.
Q_DECLARE_METATYPE(lectoria::LibraryItem)
Q_DECLARE_METATYPE(lectoria::TextCaptureRequest::Source)
Q_DECLARE_METATYPE(lectoria::AppIcon::Value)

class LibraryItemTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedFormsDecode_data();
    void storedFormsDecode();
    void writesOnlyPresentKeys();
    void roundTrips_data();
    void roundTrips();
    void tolerated_data();
    void tolerated();
    void refused_data();
    void refused();
    void equalityCoversEveryField();
    void wordCountText_data();
    void wordCountText();
    void origin_data();
    void origin();
    void textPreview_data();
    void textPreview();
};

void LibraryItemTest::storedFormsDecode_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<LibraryItem>("expected");
    QTest::newRow("captured selection") << capturedJson << capturedItem();
    QTest::newRow("PDF with read footers") << pdfJson << pdfItem();
}

void LibraryItemTest::storedFormsDecode()
{
    QFETCH(QByteArray, json);
    QFETCH(LibraryItem, expected);
    const LibraryItem item = LibraryItem::fromJson(parse(json));
    QCOMPARE(item, expected);
    // Written back with the same keys; pairs and edges may come in another order.
    QCOMPARE(item.toJson().keys(), parse(json).keys());
    QCOMPARE(LibraryItem::fromJson(item.toJson()), expected);
}

void LibraryItemTest::writesOnlyPresentKeys()
{
    LibraryItem item = capturedItem();
    item.textPreview.reset();
    // Sub-second parts are dropped, so an item compares equal by date after a reload.
    item.createdAt = item.createdAt.addMSecs(750);
    const QJsonObject object = item.toJson();
    QCOMPARE(object.keys(), (QStringList { "createdAt", "id", "measurements", "resumeOffset", "source", "title" }));
    // The item stands at 09:26:53.750, and the text still says 53: the fraction is cut off, not
    // rounded up to 54.
    QCOMPARE(object.value("createdAt").toString(), QStringLiteral("2025-03-14T09:26:53Z"));

    // The field called pagedDocument in C++ is stored under the key wordDocument, for an EPUB as
    // well. Renaming the key to match the field would make stored items lose these details, as an
    // unknown key is ignored.
    const QJsonObject paged = epubItem().toJson();
    QVERIFY(!paged.contains("pagedDocument"));
    QCOMPARE(
        paged.value("wordDocument").toObject(), (QJsonObject { { "fileExtension", "epub" }, { "pageCount", 320 } }));
    QCOMPARE(paged.value("id").toString(), QStringLiteral("11111111-2222-4333-8444-555555555555"));

    LibraryItem noExamples = pdfItem();
    noExamples.pdf->runningLineExamples.clear();
    noExamples.pdf->readEdges.clear();
    const QJsonObject pdf = noExamples.toJson().value("pdf").toObject();
    QCOMPARE(pdf.value("runningLineExamples").toArray(), QJsonArray());
    QCOMPARE(pdf.value("readEdges").toArray(), QJsonArray());
}

void LibraryItemTest::roundTrips_data()
{
    QTest::addColumn<LibraryItem>("item");
    QTest::newRow("captured") << capturedItem();
    QTest::newRow("PDF with both edges") << pdfItem();
    QTest::newRow("EPUB with bundle id and escaped URL") << epubItem();
    // U+FEFF at the start of a text is also the byte order mark, which some decoders remove. Here
    // it is content: the title, the running line and a preview made of nothing else must keep it.
    LibraryItem marked = pdfItem();
    marked.title = QStringLiteral("\uFEFFQuarterly report");
    marked.textPreview = QStringLiteral("\uFEFF");
    marked.pdf->runningLineExamples[PDFPageEdge::footer] = QStringLiteral("\uFEFFPage 3");
    QTest::newRow("texts opening with U+FEFF") << marked;
}

void LibraryItemTest::roundTrips()
{
    QFETCH(LibraryItem, item);
    const QByteArray bytes = QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact);
    const LibraryItem decoded = LibraryItem::fromJson(parse(bytes));
    QCOMPARE(decoded, item);
    // Equal items must hash alike, or a QSet or a QHash keyed by items would miss one that was
    // reloaded.
    QCOMPARE(qHash(decoded), qHash(item));
}

void LibraryItemTest::tolerated_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<LibraryItem>("expected");

    LibraryItem noPreview = capturedItem();
    noPreview.textPreview.reset();
    QTest::newRow("null preview is absent") << withChange(capturedJson, "textPreview", QJsonValue::Null) << noPreview;
    QTest::newRow("unknown key ignored") << withChange(capturedJson, "colour", "blue") << capturedItem();
    QTest::newRow("lower-case id") << withChange(capturedJson, "id", "0e6a1b8c-2f4d-4c1a-9b7e-5d3f2a1c0b9e")
                                   << capturedItem();

    LibraryItem later = pdfItem();
    // The four strings form two pairs for the same edge, so the map ends with footer and Page 4
    // alone; the header example of pdfItem is gone because the whole array is replaced. In
    // readEdges the repeated header collapses in the set, leaving two edges.
    later.pdf->runningLineExamples = { { PDFPageEdge::footer, QStringLiteral("Page 4") } };
    later.pdf->readEdges = { PDFPageEdge::footer, PDFPageEdge::header };
    QJsonObject pdf = parse(pdfJson).value("pdf").toObject();
    pdf.insert("runningLineExamples", QJsonArray { "footer", "Page 3", "footer", "Page 4" });
    pdf.insert("readEdges", QJsonArray { "header", "footer", "header" });
    QTest::newRow("later pair wins, edges collapse") << withChange(pdfJson, "pdf", pdf) << later;
}

void LibraryItemTest::tolerated()
{
    QFETCH(QByteArray, json);
    QFETCH(LibraryItem, expected);
    QCOMPARE(LibraryItem::fromJson(parse(json)), expected);
}

void LibraryItemTest::refused_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("missing id") << withChange(capturedJson, "id", QJsonValue::Undefined);
    QTest::newRow("id not a UUID") << withChange(capturedJson, "id", "0E6A1B8C2F4D4C1A9B7E5D3F2A1C0B9E");
    QTest::newRow("braced id") << withChange(capturedJson, "id", "{0E6A1B8C-2F4D-4C1A-9B7E-5D3F2A1C0B9E}");
    QTest::newRow("missing title") << withChange(capturedJson, "title", QJsonValue::Undefined);
    QTest::newRow("unknown source") << withChange(capturedJson, "source", "scanner");
    QTest::newRow("missing source") << withChange(capturedJson, "source", QJsonValue::Undefined);
    QTest::newRow("date without time") << withChange(capturedJson, "createdAt", "2025-03-14");
    QTest::newRow("date as number") << withChange(capturedJson, "createdAt", 1234);
    QTest::newRow("measurements incomplete")
        << withChange(capturedJson, "measurements", QJsonObject { { "length", 44 }, { "wordCount", 9 } });
    QTest::newRow("resume offset as text") << withChange(capturedJson, "resumeOffset", "12");
    QTest::newRow("preview as number") << withChange(capturedJson, "textPreview", 5);
    QTest::newRow("invalid URL") << withChange(pdfJson, "sourceURL", "http://exa mple.com/%zz");
    QTest::newRow("bundle id as array") << withChange(capturedJson, "sourceAppBundleID", QJsonArray());

    QJsonObject pdf = parse(pdfJson).value("pdf").toObject();
    QJsonObject odd = pdf;
    odd.insert("runningLineExamples", QJsonArray { "footer", "Page 3", "header" });
    QTest::newRow("odd running-line array") << withChange(pdfJson, "pdf", odd);
    QJsonObject unknownEdge = pdf;
    unknownEdge.insert("readEdges", QJsonArray { "margin" });
    QTest::newRow("unknown edge") << withChange(pdfJson, "pdf", unknownEdge);
    QJsonObject noPageCount = pdf;
    noPageCount.remove("pageCount");
    QTest::newRow("pdf without page count") << withChange(pdfJson, "pdf", noPageCount);
    QTest::newRow("word document without page count")
        << withChange(capturedJson, "wordDocument", QJsonObject { { "fileExtension", "docx" } });
}

void LibraryItemTest::refused()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(DecodingError, LibraryItem::fromJson(parse(json)));
}

void LibraryItemTest::equalityCoversEveryField()
{
    const LibraryItem base = pdfItem();
    // Each function alters one thing in its own copy of pdfItem, so a comparison that overlooks it
    // fails. Two of them write through i.pdf unchecked and rely on the base having one. Setting
    // textPreview to an empty string counts as a change because the base has no preview at all. A
    // new field needs a function here, or its absence from the comparison goes unnoticed.
    QList<std::function<void(LibraryItem&)>> changes {
        [](LibraryItem& i) { i.id = QUuid::createUuid(); },
        [](LibraryItem& i) { i.title += "!"; },
        [](LibraryItem& i) { i.source = TextCaptureRequest::Source::clipboard; },
        [](LibraryItem& i) { i.sourceURL.reset(); },
        [](LibraryItem& i) { i.createdAt = i.createdAt.addSecs(1); },
        [](LibraryItem& i) { i.measurements.estimatedDuration += 0.5; },
        [](LibraryItem& i) { i.resumeOffset += 1; },
        [](LibraryItem& i) { i.pdf->readEdges.insert(PDFPageEdge::header); },
        [](LibraryItem& i) { i.pdf->runningLineExamples.erase(PDFPageEdge::header); },
        [](LibraryItem& i) {
            i.pagedDocument = LibraryItem::PagedDocumentDetails { "docx", 1 };
        },
        [](LibraryItem& i) { i.textPreview = QString(); },
        [](LibraryItem& i) { i.sourceAppBundleID = "a.b"; },
    };
    for (qsizetype i = 0; i < changes.size(); ++i) {
        LibraryItem changed = base;
        changes[i](changed);
        QVERIFY2(changed != base, qPrintable(QStringLiteral("change %1").arg(i)));
    }
    QCOMPARE(LibraryItem(base), base);
}

void LibraryItemTest::wordCountText_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << qint64(1) << "en_US"
                         << "1 word";
    QTest::newRow("none") << qint64(0) << "en_US"
                          << "0 words";
    QTest::newRow("two") << qint64(2) << "en_US"
                         << "2 words";
    QTest::newRow("grouped") << qint64(12345) << "en_US"
                             << "12,345 words";
    QTest::newRow("grouped the German way") << qint64(1234567) << "de_DE"
                                            << "1.234.567 words";
}

void LibraryItemTest::wordCountText()
{
    QFETCH(qint64, count);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    // A default-constructed QLocale is a copy of the current default, which makes it possible to
    // put it back afterwards.
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    LibraryItem item = capturedItem();
    item.measurements.wordCount = count;
    const QString shown = item.wordCountText();
    // Restored before the comparison: a failing QCOMPARE returns at once, and the row's locale
    // would otherwise stay in force for the tests that follow.
    QLocale::setDefault(saved);
    QCOMPARE(shown, text);
}

void LibraryItemTest::origin_data()
{
    QTest::addColumn<TextCaptureRequest::Source>("source");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("label");
    QTest::addColumn<AppIcon::Value>("icon");
    QTest::addColumn<QString>("displayTitle");
    using Source = TextCaptureRequest::Source;
    // An item from the clipboard or a paste shows a fixed name instead of its own title. For a
    // paste the two texts differ in one capital, Pasted text as label and Pasted Text as title.
    QTest::newRow("clipboard") << Source::clipboard << ""
                               << "Clipboard" << AppIcon::clipboard << "Clipboard";
    QTest::newRow("pasted") << Source::manualPaste << ""
                            << "Pasted text" << AppIcon::pastedText << "Pasted Text";
    QTest::newRow("selected") << Source::selectedText << ""
                              << "Selected text" << AppIcon::selectedText << "Title";
    QTest::newRow("PDF with two dots") << Source::droppedFile << "file:///home/me/Report.final.pdf"
                                       << "PDF" << AppIcon::richText << "Title";
    QTest::newRow("Markdown in mixed case") << Source::droppedFile << "file:///home/me/notes.Md"
                                            << "MD" << AppIcon::documents << "Title";
    QTest::newRow("HTM in capitals") << Source::droppedFile << "file:///home/me/page.HTM"
                                     << "HTM" << AppIcon::webPage << "Title";
    QTest::newRow("html") << Source::droppedFile << "file:///home/me/page.html"
                          << "HTML" << AppIcon::webPage << "Title";
    QTest::newRow("escaped name") << Source::droppedFile << "file:///home/me/my%20book.epub"
                                  << "EPUB" << AppIcon::documents << "Title";
    QTest::newRow("no extension") << Source::droppedFile << "file:///home/me/README"
                                  << "Document" << AppIcon::documents << "Title";
    QTest::newRow("no URL") << Source::droppedFile << ""
                            << "Document" << AppIcon::documents << "Title";
}

void LibraryItemTest::origin()
{
    QFETCH(TextCaptureRequest::Source, source);
    QFETCH(QString, url);
    QFETCH(QString, label);
    QFETCH(AppIcon::Value, icon);
    QFETCH(QString, displayTitle);
    LibraryItem item = capturedItem();
    item.title = QStringLiteral("Title");
    item.source = source;
    // An empty cell leaves the optional unset; assigning a QUrl made from an empty string would
    // instead give the item a URL that is present but empty.
    if (!url.isEmpty())
        item.sourceURL = QUrl(url);
    QCOMPARE(item.sourceLabel(), label);
    QCOMPARE(AppIcon::Value(item.sourceIcon()), icon);
    QCOMPARE(item.displayTitle(), displayTitle);
}

void LibraryItemTest::textPreview_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("preview");
    const QString face = QString::fromUtf8("\U0001F600");
    // Tab, line breaks, no-break space and line separator count as white space like the blank, and
    // runs at either end vanish altogether.
    QTest::newRow("white space runs become one space")
        << QStringLiteral(" \t Hello   world\r\n\n again\u00A0and\u2028more  \n") << "Hello world again and more";
    QTest::newRow("one long word") << QString(1000, u'x') << QString(200, u'x');
    QTest::newRow("white space only") << QStringLiteral(" \t\r\n \u3000") << "";
    QTest::newRow("empty") << ""
                           << "";
    // The 390 spaces use up most of the first 400 characters, leaving ten for the words: one, two
    // and th with their two spaces. The window applies to the raw text, before white space is
    // shrunk.
    QTest::newRow("words after 400 characters never count")
        << QString(390, u' ') + QStringLiteral("one two three four") << "one two th";
    // The 200th character is the space after 199 letters, and it stays, because nothing is trimmed
    // after the cut.
    QTest::newRow("may end in a space") << QString(199, u'a') + QStringLiteral(" bcd")
                                        << QString(199, u'a') + QStringLiteral(" ");
    QTest::newRow("characters, not UTF-16 units") << face.repeated(250) << face.repeated(200);
    // The e and its accent are two units but one character, the 200th, so the result is 201 units
    // long and only the z is cut off.
    QTest::newRow("an accent stays with its letter")
        << QString(199, u'a') + QString::fromUtf8("e\u0301z") << QString(199, u'a') + QString::fromUtf8("e\u0301");
    // A preview is bounded in UTF-16 units too, cut between characters where one ends within the bound.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    // The family is four emoji held together by three joiners, 4 x 2 + 3 = 11 units in one
    // character. The integer division counts how many whole families fit under the length bound,
    // so the result may stop short of it rather than cut one apart.
    QTest::newRow("long characters, cut between them")
        << family.repeated(250) << family.repeated(LibraryItem::maximumTextPreviewLength / family.size());
    // All the marks belong to the letter a, so there is no boundary between characters to cut at
    // within the bound. The cut then falls inside the character: one letter and
    // maximumTextPreviewLength - 1 marks fill the bound exactly, and the word after them is lost.
    QTest::newRow("one character of a million marks") << u'a' + QString(1'000'000, QChar(0x0301))
            + QStringLiteral(" after") << u'a' + QString(LibraryItem::maximumTextPreviewLength - 1, QChar(0x0301));
    const QString mark = QString::fromUtf8("\U0001D165"); // a combining mark of two units
    // Each mark is a surrogate pair, so the count is divided by two and rounded down. With a bound
    // of 10, for example, the result would be the letter and (10 - 1) / 2 = 4 marks, 9 units,
    // since a tenth unit could only hold half a pair.
    QTest::newRow("marks of two units are never split")
        << u'a' + mark.repeated(100'000) << u'a' + mark.repeated((LibraryItem::maximumTextPreviewLength - 1) / 2);
}

void LibraryItemTest::textPreview()
{
    QFETCH(QString, text);
    QFETCH(QString, preview);
    QCOMPARE(LibraryItem::makeTextPreview(text), preview);
}

QTEST_GUILESS_MAIN(LibraryItemTest)
#include "tst_libraryitem.moc"
