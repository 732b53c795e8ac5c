/*
 * Tests that a library index survives partly bad JSON and is written back in a fixed form. Small
 * builders make one good entry, vary a single key of it and place it between two plain entries;
 * the row tables feed these bytes, or literal JSON, to LibraryIndex::fromJson. A bad entry costs
 * only itself and is handed back through the undecodable array, while an index without a usable
 * items array throws DecodingError. The last test passes an entry of that kind to toJson and reads
 * the result again.
 */
#include "base/AppError.h"
#include "base/Json.h"
#include "library/LibraryIndex.h"

#include <QJsonDocument>
#include <QTest>

using namespace lectoria;

namespace {

// Written in upper case because toJson emits ids that way: writtenForm pastes firstID straight
// into the text it expects.
const QString firstID = QStringLiteral("0E6A1B8C-2F4D-4C1A-9B7E-5D3F2A1C0B9E");
const QString lastID = QStringLiteral("7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F");

// The extension stays in capitals and the duration is 3.5, which a double holds exactly, so
// writtenForm can find the same characters again in the written bytes.
QJsonObject goodEntry()
{
    return json::parseObject(R"({"id":"11111111-2222-4333-8444-555555555555","title":"Middle","source":"droppedFile",)"
                             R"("sourceURL":"file:///home/me/Letter.DOCX","createdAt":"2025-03-14T09:26:53Z",)"
                             R"("measurements":{"length":44,"wordCount":9,"estimatedDuration":3.5},"resumeOffset":7,)"
                             R"("wordDocument":{"fileExtension":"DOCX","pageCount":2}})");
}

QJsonObject plainEntry(const QString& id)
{
    QJsonObject entry = goodEntry();
    entry.insert("id", id);
    entry.remove("sourceURL");
    entry.remove("wordDocument");
    entry.insert("source", "clipboard");
    return entry;
}

// An undefined value takes the key out, whereas QJsonValue::Null stays in the entry as a null; the
// rows rely on this to test a missing key and a null one separately.
QJsonValue changed(const QString& key, const QJsonValue& value)
{
    QJsonObject entry = goodEntry();
    if (value.isUndefined())
        entry.remove(key);
    else
        entry.insert(key, value);
    return entry;
}

QJsonValue withWordDocument(const QJsonValue& fileExtension)
{
    return changed("wordDocument", QJsonObject { { "fileExtension", fileExtension }, { "pageCount", 2 } });
}

QByteArray indexWith(const QJsonValue& middle)
{
    const QJsonObject index {
        { "version", 1 },
        { "items", QJsonArray { plainEntry(firstID), middle, plainEntry(lastID) } },
    };
    return QJsonDocument(index).toJson(QJsonDocument::Compact);
}

} // namespace

class LibraryIndexTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entryRules_data();
    void entryRules();
    void topLevelTolerance_data();
    void topLevelTolerance();
    void undecodableIndex_data();
    void undecodableIndex();
    void writtenForm();
};

// Each entry stands between two good ones; a bad one is dropped and counted, the others stay in order.
void LibraryIndexTest::entryRules_data()
{
    // The data table checks that each streamed value has the column's exact type, which is why
    // goodEntry is wrapped in a QJsonValue and the helpers return one rather than a QJsonObject.
    QTest::addColumn<QJsonValue>("entry");
    QTest::addColumn<bool>("kept");

    QTest::newRow("good") << QJsonValue(goodEntry()) << true;
    QTest::newRow("unknown keys ignored") << changed("colour", "blue") << true;
    QTest::newRow("lower-case id") << changed("id", "11111111-2222-4333-8444-555555555555") << true;
    QTest::newRow("upper-case id") << changed("id", "ABCDEF12-2222-4333-8444-555555555555") << true;
    QTest::newRow("integral number written with a fraction") << changed("resumeOffset", 12.0) << true;
    QTest::newRow("optional null is absent") << changed("sourceURL", QJsonValue::Null) << true;
    QTest::newRow("optional missing is absent") << changed("textPreview", QJsonValue::Undefined) << true;
    QTest::newRow("date with offset") << changed("createdAt", "2025-03-14T11:26:53+02:00") << true;
    QTest::newRow("empty extension") << withWordDocument("") << true;

    QTest::newRow("not an object") << QJsonValue("item") << false;
    QTest::newRow("fractional offset") << changed("resumeOffset", 12.5) << false;
    QTest::newRow("required null") << changed("resumeOffset", QJsonValue::Null) << false;
    QTest::newRow("required missing") << changed("title", QJsonValue::Undefined) << false;
    QTest::newRow("required of the wrong kind") << changed("title", 5) << false;
    QTest::newRow("optional of the wrong kind") << changed("textPreview", 5) << false;
    // QUuid::fromString would take braces by itself, so the reader has to apply a narrower form
    // than that.
    QTest::newRow("braced id") << changed("id", "{11111111-2222-4333-8444-555555555555}") << false;
    QTest::newRow("id without hyphens") << changed("id", "11111111222243338444555555555555") << false;
    QTest::newRow("unknown source") << changed("source", "scanner") << false;
    // With the accepted rows, these three fix the date form: a time to whole seconds followed by Z
    // or an offset.
    QTest::newRow("date without zone") << changed("createdAt", "2025-03-14T09:26:53") << false;
    QTest::newRow("date alone") << changed("createdAt", "2025-03-14") << false;
    QTest::newRow("date with fraction") << changed("createdAt", "2025-03-14T09:26:53.5Z") << false;
    QTest::newRow("measurements incomplete")
        << changed("measurements", QJsonObject { { "length", 44 }, { "wordCount", 9 } }) << false;
    QTest::newRow("invalid URL") << changed("sourceURL", "http://exa mple.com/%zz") << false;
    // The array alternates edge and text, so a lone "header" has no text to go with it.
    QTest::newRow("odd running-line array") << changed("pdf",
        QJsonObject { { "pageCount", 1 }, { "runningLineExamples", QJsonArray { "header" } },
            { "readEdges", QJsonArray() } }) << false;
    QTest::newRow("word document without page count")
        << changed("wordDocument", QJsonObject { { "fileExtension", "docx" } }) << false;
    // The stored copy is named after the extension: it must not reach another folder.
    QTest::newRow("extension with a slash") << withWordDocument("docx/../../x") << false;
    QTest::newRow("extension with a backslash") << withWordDocument("a\\b") << false;
    // The QString carries the NUL as a counted character and JSON writes it as an escape, so the
    // reader receives all five characters rather than a string that ends at docx.
    QTest::newRow("extension with NUL") << withWordDocument(QStringLiteral("docx") + QChar(0)) << false;
    // Neither this name nor the next contains a separator, so a check for slashes alone would let
    // both through.
    QTest::newRow("extension dot") << withWordDocument(".") << false;
    QTest::newRow("extension dot dot") << withWordDocument("..") << false;
}

void LibraryIndexTest::entryRules()
{
    QFETCH(QJsonValue, entry);
    QFETCH(bool, kept);
    QJsonArray undecodable;
    const LibraryIndex index = LibraryIndex::fromJson(indexWith(entry), &undecodable);
    // A failed QCOMPARE leaves the function, so first() and last() below are reached only with two
    // or three items in the list.
    QCOMPARE(index.items.size(), kept ? 3 : 2);
    QCOMPARE(index.unreadableItemCount, kept ? 0 : 1);
    QCOMPARE(index.items.first().id, QUuid::fromString(firstID));
    QCOMPARE(index.items.last().id, QUuid::fromString(lastID));
    // The rejected value must come back unchanged, even when it is a plain string, so that a
    // caller can give it to toJson and lose nothing.
    QCOMPARE(undecodable, kept ? QJsonArray() : QJsonArray { entry });
}

void LibraryIndexTest::topLevelTolerance_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("version");
    QTest::addColumn<QString>("lastOpened"); // empty: none
    QTest::newRow("items alone") << QByteArray(R"({"items":[]})") << qint64(1) << "";
    // A version that is not a number falls back to 1, the same as a missing one; the text "2" is
    // not converted.
    QTest::newRow("version as text") << QByteArray(R"({"version":"2","items":[]})") << qint64(1) << "";
    QTest::newRow("version null") << QByteArray(R"({"version":null,"items":[]})") << qint64(1) << "";
    QTest::newRow("later version") << QByteArray(R"({"version":2,"items":[],"extra":{}})") << qint64(2) << "";
    QTest::newRow("last opened not a UUID")
        << QByteArray(R"({"lastOpenedItemID":"latest","items":[]})") << qint64(1) << "";
    QTest::newRow("last opened as number") << QByteArray(R"({"lastOpenedItemID":7,"items":[]})") << qint64(1) << "";
    QTest::newRow("last opened lower case")
        << QByteArray(R"({"lastOpenedItemID":"0e6a1b8c-2f4d-4c1a-9b7e-5d3f2a1c0b9e","items":[]})") << qint64(1)
        << firstID;
}

void LibraryIndexTest::topLevelTolerance()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, version);
    QFETCH(QString, lastOpened);
    const LibraryIndex index = LibraryIndex::fromJson(json);
    QCOMPARE(index.version, version);
    // Ids compare as QUuid values, so lower-case text in the JSON matches the upper-case firstID.
    QCOMPARE(index.lastOpenedItemID,
        lastOpened.isEmpty() ? std::optional<QUuid>() : std::optional<QUuid>(QUuid::fromString(lastOpened)));
    QVERIFY(index.items.isEmpty());
}

void LibraryIndexTest::undecodableIndex_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("invalid JSON") << QByteArray(R"({"items":[)");
    QTest::newRow("no items") << QByteArray(R"({"version":1})");
    QTest::newRow("items not an array") << QByteArray(R"({"items":{}})");
    QTest::newRow("an array") << QByteArray(R"([])");
}

void LibraryIndexTest::undecodableIndex()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(DecodingError, LibraryIndex::fromJson(json));
}

void LibraryIndexTest::writtenForm()
{
    LibraryIndex index = LibraryIndex::fromJson(indexWith(goodEntry()));
    // Set from lower-case text while the expected start holds capitals, so the case must come from
    // toJson.
    index.lastOpenedItemID = QUuid::fromString(firstID.toLower());
    // This entry cannot be a valid item, since its id is no UUID, so the read below has to hand it
    // back instead of counting it among the items.
    const QJsonArray kept { QJsonObject { { "id", "from a later version" }, { "shape", QJsonArray { 1, 2 } } } };
    const QByteArray bytes = index.toJson(kept);

    // Compact, in the stored key order, the id in upper case, the kept entry after the items.
    const QByteArray start = "{\"version\":1,\"lastOpenedItemID\":\"" + firstID.toUtf8() + "\",\"items\":[{\"id\":\"";
    // QJsonObject sorts its keys, which would put createdAt before sourceURL; matching this text
    // needs a writer that sets the order itself.
    const QByteArray middle = R"("sourceURL":"file:///home/me/Letter.DOCX","createdAt":"2025-03-14T09:26:53Z",)"
                              R"("measurements":{"length":44,"wordCount":9,"estimatedDuration":3.5},"resumeOffset":7,)"
                              R"("wordDocument":{"fileExtension":"DOCX","pageCount":2}})";
    const QByteArray end = R"(,{"id":"from a later version","shape":[1,2]}]})";
    QVERIFY(bytes.startsWith(start));
    QVERIFY(!bytes.contains('\n') && !bytes.contains(": "));
    QVERIFY(bytes.contains(middle));
    QVERIFY(bytes.endsWith(end));
    QVERIFY(!bytes.contains("unreadableItemCount"));

    QJsonArray undecodable;
    const LibraryIndex read = LibraryIndex::fromJson(bytes, &undecodable);
    QCOMPARE(read.items, index.items);
    QCOMPARE(read.lastOpenedItemID, index.lastOpenedItemID);
    QCOMPARE(undecodable, kept);

    // Without a last opened item the key is left out, not written as null.
    index.lastOpenedItemID.reset();
    QVERIFY(!index.toJson().contains("lastOpenedItemID"));
}

QTEST_GUILESS_MAIN(LibraryIndexTest)
#include "tst_libraryindex.moc"
