/*
 * Tests how a PDF reading changes when other page edges are read aloud or shown in its text, and
 * how its content is loaded again. Each test starts with an empty, loaded store and adds a small
 * two-page layout as a stored PDF. Changing the edges rebuilds the text from that stored layout,
 * moves the resume offset to the matching place and saves the item. The expected text comes from
 * running the text builder directly on the same layout.
 */
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "documents/pdf/PDFLayout.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "library/LibraryIndex.h"
#include "library/LibraryStorage.h"
#include "library/LibraryStore.h"

#include "TaskRunner.h"
#include "TempHome.h"

#include <QFile>
#include <QTest>

using namespace lectoria;

using Edges = std::set<PDFPageEdge>;
// QTest can hold the sets in table columns only if their type is known to the meta-type system.
Q_DECLARE_METATYPE(Edges)

namespace {

// One page's lines: the running title at the top, then body lines 14 points apart (y grows upward).
PDFLayout::Page page(const QStringList& body)
{
    PDFLayout::Page result;
    const auto add = [&result](const QString& text, const QRectF& bounds) {
        if (!result.text.isEmpty())
            result.text += u'\n';
        // Taken after the line break is added, so the break belongs to no line. "Running Title"
        // covers 0 to 13, and the next line starts at 14.
        const qint64 start = result.text.size();
        result.text += text;
        result.lines.push_back({ { start, result.text.size() }, bounds });
    };
    add(QStringLiteral("Running Title"), QRectF(72, 800, 120, 12));
    // The first body line lies at 700 and the second at 686, well below the title at 800.
    for (qsizetype row = 0; row < body.size(); ++row)
        add(body[row], QRectF(72, 700 - 14.0 * static_cast<double>(row), 400, 12));
    return result;
}

// Two pages under a running header, with a word broken across two lines of the first page and
// decided to be joined.
PDFLayout sampleLayout()
{
    PDFLayout layout;
    layout.pages = { page({ QStringLiteral("First body line of page one with infor-"),
                         QStringLiteral("mation joined across lines, and more.") }),
        page({ QStringLiteral("Second page body text.") }) };
    // Each pair gives a page and a line on it, both counted from 0, so these are the titles at the
    // top of the two pages.
    layout.runningLines = { { { 0, 0 }, PDFPageEdge::header }, { { 1, 0 }, PDFPageEdge::header } };
    // The key is the two halves with the hyphen between them; it must match the line ends above
    // for the word to be joined as "information".
    layout.lineEndHyphens = { { QStringLiteral("infor-mation"), true } };
    return layout;
}

// An item as the index stores it: its date to the whole second.
LibraryItem asStored(LibraryItem item)
{
    // Takes off the milliseconds, so 5.250 seconds become 5. The readings here are dated with the
    // current time and would otherwise differ from their saved form.
    item.createdAt = item.createdAt.addMSecs(-item.createdAt.time().msec());
    return item;
}

} // namespace

class ReadingContentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void resumeOffsetFollowsThePage_data();
    void resumeOffsetFollowsThePage();
    void nothingToChange();
    void removedWhileRebuildingSavesNothing();
    void unreadableLayoutLeavesTheItem();

private:
    // A PDF reading of `sampleLayout` stored in the library and put in the list.
    LibraryItem addPDFReading(const Edges& readEdges, qint64 resumeOffset)
    {
        const PDFLayout layout = sampleLayout();
        LibraryItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("Sample");
        item.source = TextCaptureRequest::Source::droppedFile;
        item.createdAt = QDateTime::currentDateTimeUtc();
        // Measured on the text these edges produce, so the item agrees with its content before the
        // test changes anything.
        item.measurements = TextMeasurements(PDFReadingTextBuilder::build(layout, readEdges).text);
        item.resumeOffset = resumeOffset;
        item.pdf
            = LibraryItem::PDFDetails { 2, { { PDFPageEdge::header, QStringLiteral("Running Title") } }, readEdges };
        const QString source = m_home->path() + QStringLiteral("/sample.pdf");
        // The layout is handed over ready-made, so the bytes of the PDF do not matter.
        writeFileAtomically(source, "%PDF-1.4 stand-in");
        LibraryStorage& storage = m_store->storage();
        // Waits until the files are stored, since the reading must not be in the list before its
        // layout can be read.
        test::run(storage.run(
            [&storage, layout, source, id = item.id] { storage.storePDF(layout, QUrl::fromLocalFile(source), id); }));
        m_store->insertNewItem(item);
        return item;
    }
    // Returns the raw bytes, so a test can also show that the file was left alone. The empty task
    // lets waiting saves finish first.
    QByteArray savedIndex()
    {
        test::run(m_store->storage().run([] {}));
        return readWholeFile(m_store->storage().indexPath());
    }

    // Declared before the store, so the store is destroyed first here too.
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<LibraryStore> m_store;
};

void ReadingContentTest::init()
{
    m_home = std::make_unique<test::TempHome>();
    m_store = std::make_unique<LibraryStore>();
    test::run(m_store->load());
}

void ReadingContentTest::cleanup()
{
    // The store has to go while its folder still exists, since saves may still be waiting in its
    // storage.
    m_store.reset();
    m_home.reset();
}

void ReadingContentTest::resumeOffsetFollowsThePage_data()
{
    QTest::addColumn<Edges>("oldEdges");
    QTest::addColumn<Edges>("newEdges");
    QTest::addColumn<QString>("anchor"); // where the offset is in the old text (last occurrence with "…")
    QTest::addColumn<qint64>("offset"); // added to the anchor's place; the whole offset without one
    QTest::addColumn<QString>("expected"); // what the new text reads from the new offset
    const Edges none;
    const Edges headers { PDFPageEdge::header };
    // The offset lies 2 units into "mation", so reading goes on at "tion". It has to grow by the
    // header that now stands in front.
    QTest::newRow("inside a word joined across lines")
        << none << headers << "mation joined" << qint64(2) << "tion joined across lines";
    QTest::newRow("on a later page, headers turned on")
        << none << headers << "Second page" << qint64(3) << "ond page body text.";
    // The last "Running Title" is the one on page two. Its text disappears, so the offset moves on
    // to the first text after it.
    QTest::newRow("inside a header turned off")
        << headers << none << "…Running Title" << qint64(4) << "Second page body text.";
    QTest::newRow("inside the first header turned off")
        << headers << none << "Running Title" << qint64(8) << "First body line";
    // An unread item should start with the header that is now included, not at the old first line
    // behind it.
    QTest::newRow("zero stays zero") << none << headers << "" << qint64(0) << "Running Title";
    QTest::newRow("negative counts as the start") << none << headers << "" << qint64(-7) << "Running Title";
    QTest::newRow("the very end") << none << headers << "…" << qint64(0) << "";
    QTest::newRow("past the end") << headers << none << "…" << qint64(40) << "";
}

void ReadingContentTest::resumeOffsetFollowsThePage()
{
    QFETCH(Edges, oldEdges);
    QFETCH(Edges, newEdges);
    QFETCH(QString, anchor);
    QFETCH(qint64, offset);
    QFETCH(QString, expected);
    const PDFLayout layout = sampleLayout();
    const QString oldText = PDFReadingTextBuilder::build(layout, oldEdges).text;
    const PDFReadingText newReading = PDFReadingTextBuilder::build(layout, newEdges);
    // From here on the offset is a place in the old text. A lone "…" means its end, and with 40
    // added a place beyond it.
    if (anchor == u"…")
        offset += oldText.size();
    else if (anchor.startsWith(u'…'))
        offset += oldText.lastIndexOf(anchor.mid(1));
    else if (!anchor.isEmpty())
        offset += oldText.indexOf(anchor);

    const LibraryItem item = addPDFReading(oldEdges, offset);
    const auto result = test::run(m_store->setReadEdges(newEdges, item.id));
    QVERIFY(result);
    const auto& [updated, content] = *result;
    QVERIFY(content.text.mid(updated.resumeOffset).startsWith(expected));
    // Every text starts with an empty string, so the rows for the end also need the exact length
    // checked.
    if (expected.isEmpty())
        QCOMPARE(updated.resumeOffset, qint64(newReading.text.size()));

    // The item reads the new text now, in the list and in the saved index.
    QCOMPARE(content.text, newReading.text);
    QCOMPARE(content.pdf->map, newReading.map);
    QCOMPARE(content.pdf->fileURL, m_store->fileURL(item).value());
    QVERIFY(!content.pages);
    QCOMPARE(updated.pdf->readEdges, newEdges);
    QCOMPARE(updated.measurements, TextMeasurements(newReading.text));
    QCOMPARE(m_store->items(), QList<LibraryItem> { updated });
    // The index keeps whole seconds only, so the item in memory is cut to that before the
    // comparison.
    QCOMPARE(LibraryIndex::fromJson(savedIndex()).items, QList<LibraryItem> { asStored(updated) });
    // And loads it so.
    const ReadingContent loaded = test::run(m_store->loadContent(updated));
    QCOMPARE(loaded.text, newReading.text);
    // The same text loaded again still comes with a new id, so the two contents can be told apart.
    QVERIFY(loaded.pdf->id != content.pdf->id);
}

void ReadingContentTest::nothingToChange()
{
    const LibraryItem pdf = addPDFReading({ PDFPageEdge::header }, 5);
    LibraryItem text = pdf;
    text.id = QUuid::createUuid();
    text.pdf.reset();
    m_store->insertNewItem(text);
    const QByteArray index = savedIndex();

    // Three requests without effect: edges already set, a reading without a PDF, and an unknown
    // id. Each returns nothing and leaves the file as it was.
    QVERIFY(!test::run(m_store->setReadEdges({ PDFPageEdge::header }, pdf.id)));
    QVERIFY(!test::run(m_store->setReadEdges({}, text.id)));
    QVERIFY(!test::run(m_store->setReadEdges({}, QUuid::createUuid())));
    QCOMPARE(savedIndex(), index);
    QCOMPARE(m_store->items(), (QList<LibraryItem> { text, pdf }));
}

void ReadingContentTest::removedWhileRebuildingSavesNothing()
{
    const LibraryItem item = addPDFReading({}, 10);
    // The change is started but not awaited, so the removal below happens while it is still under
    // way.
    QCoro::Task<std::optional<std::pair<LibraryItem, ReadingContent>>> changing
        = m_store->setReadEdges({ PDFPageEdge::header }, item.id);
    m_store->remove(item);
    // The change must look for the reading again after rebuilding the text; putting its own copy
    // back would undo the removal.
    QVERIFY(!test::run(std::move(changing)));
    QVERIFY(m_store->items().isEmpty());
    QVERIFY(LibraryIndex::fromJson(savedIndex()).items.isEmpty());
}

void ReadingContentTest::unreadableLayoutLeavesTheItem()
{
    const LibraryItem item = addPDFReading({}, 10);
    // Both the rebuilding and the loading of the text start from this file, so without it both
    // fail.
    QVERIFY(QFile::remove(m_store->storage().layoutPath(item.id)));
    const QByteArray index = savedIndex();
    // The error goes to the caller through the task, and it must come before the item is touched:
    // the list and the file stay as they were.
    QVERIFY(test::errorOf<FileError>(m_store->setReadEdges({ PDFPageEdge::header }, item.id)));
    QVERIFY(test::errorOf<FileError>(m_store->loadContent(item)));
    QCOMPARE(m_store->items(), QList<LibraryItem> { item });
    QCOMPARE(savedIndex(), index);
}

QTEST_MAIN(ReadingContentTest)
#include "tst_readingcontent.moc"
