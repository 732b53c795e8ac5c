/*
 * Checks the details column that goes with the selected reading: its fact rows, the sections and
 * switches it builds for each kind of reading, and the actions it hands on. The fact rows come
 * from a static function and are compared without a window. The other tests build a rig, put a
 * panel over its state, window manager and preferences, and then select readings in the playback
 * and read the panel back through its accessors. The last test also blocks the global thread pool,
 * so its semaphore permits have to match the tasks it started.
 */
#include "MainWindowTestRig.h"
#include "TaskRunner.h"

#include "mainwindow/DocumentInfoPanel.h"
#include "ui/kit/Preferences.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Switch.h"

#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>

using namespace lectoria;
using Source = TextCaptureRequest::Source;
using Rows = QList<QPair<QString, QString>>;

namespace {

// factRowsByKind looks for "Jan" and "2026" in the written date. Noon on the 5th keeps both true
// in whatever time zone the text is made.
const QDateTime kAdded(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);

// The word count ends up in the "Length" row: 1 gives "1 word" and 1234 gives "1,234 words". The
// duration of 20 is the same for all readings and is expected as "< 1 min".
LibraryItem reading(Source source, qint64 words)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Reading");
    item.source = source;
    item.createdAt = kAdded;
    item.measurements.wordCount = words;
    item.measurements.estimatedDuration = 20;
    return item;
}

// The keys of `examples` decide which edge switches the panel offers, and `readEdges` which of
// them are on. Both empty is a PDF without running lines. The 12345 pages are there to show digit
// grouping, "12,345".
LibraryItem pdfReading(std::map<PDFPageEdge, QString> examples, std::set<PDFPageEdge> readEdges = {})
{
    LibraryItem item = reading(Source::droppedFile, 1234);
    item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/docs/Annual Report.pdf"));
    item.pdf = LibraryItem::PDFDetails { 12345, std::move(examples), std::move(readEdges) };
    return item;
}

} // namespace

class DocumentInfoPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Locales constructed by default after this are US English, whatever the machine is set to.
    // The fact row tests pass the same locale explicitly as well.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void factRowsByKind_data();
    void factRowsByKind();
    void sectionsByKind_data();
    void sectionsByKind();
    void nothingOpenIsAnEmptyColumn();
    void viewControlWritesTheSharedPreference();
    void searchWaitsForTheDocumentAndAsksTheReader();
    void switchesWaitForTheChangeAndBelongToTheirReading();
};

// The expected "Added" text is made by the panel class itself, so comparing rows only shows that
// the two agree. That is why factRowsByKind also looks into the text of the date.
void DocumentInfoPanelTest::factRowsByKind_data()
{
    QTest::addColumn<LibraryItem>("item");
    QTest::addColumn<Rows>("rows");
    const QString added = DocumentInfoPanel::addedText(kAdded, QLocale(QLocale::English, QLocale::UnitedStates));
    // Without a source URL or page details there are no "Pages" and "File" rows, and a count of 1
    // takes the singular.
    QTest::newRow("clipboard text, one word") << reading(
        Source::clipboard, 1) << Rows { { "Added", added }, { "Length", "1 word" }, { "Listen", "< 1 min" } };
    QTest::newRow("PDF: pages grouped, the file's name")
        << pdfReading({})
        << Rows { { "Added", added }, { "Pages", "12,345" }, { "Length", "1,234 words" }, { "Listen", "< 1 min" },
               { "File", "Annual Report.pdf" } };
    // The page count of this kind comes from `pagedDocument` instead of `pdf`. The "File" row is
    // the last part of the source URL.
    LibraryItem word = reading(Source::droppedFile, 2);
    word.sourceURL = QUrl::fromLocalFile(QStringLiteral("/docs/Notes.docx"));
    word.pagedDocument = LibraryItem::PagedDocumentDetails { QStringLiteral("docx"), 3 };
    QTest::newRow("Word document") << word
                                   << Rows { { "Added", added }, { "Pages", "3" }, { "Length", "2 words" },
                                          { "Listen", "< 1 min" }, { "File", "Notes.docx" } };
}

void DocumentInfoPanelTest::factRowsByKind()
{
    QFETCH(LibraryItem, item);
    QFETCH(Rows, rows);
    // The rows are a list, so their order is checked along with their texts.
    QCOMPARE(DocumentInfoPanel::factRows(item, QLocale(QLocale::English, QLocale::UnitedStates)), rows);
    // The date in its abbreviated form with the time.
    const QString added = rows.first().second;
    QVERIFY2(added.contains(QStringLiteral("Jan")) && added.contains(QStringLiteral("2026")), qPrintable(added));
}

// The three flags say whether the Pages/Text control, the header switch and the footer switch
// exist at all. A Word document has pages but no running lines, so it gets the control and no
// third section.
void DocumentInfoPanelTest::sectionsByKind_data()
{
    QTest::addColumn<LibraryItem>("item");
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<bool>("viewControl");
    QTest::addColumn<bool>("headerRow");
    QTest::addColumn<bool>("footerRow");
    const QStringList viewAndDetails { QStringLiteral("View"), QStringLiteral("Details") };
    const QStringList all { QStringLiteral("View"), QStringLiteral("Details"), QStringLiteral("Headers & footers") };
    QTest::newRow("plain text") << reading(Source::selectedText, 3) << viewAndDetails << false << false << false;
    LibraryItem word = reading(Source::droppedFile, 2);
    word.pagedDocument = LibraryItem::PagedDocumentDetails { QStringLiteral("docx"), 3 };
    QTest::newRow("Word") << word << viewAndDetails << true << false << false;
    QTest::newRow("PDF without running lines") << pdfReading({}) << viewAndDetails << true << false << false;
    // One running line is enough for the third section, but the edge without an example gets no
    // switch.
    QTest::newRow("PDF with a header only")
        << pdfReading({ { PDFPageEdge::header, QStringLiteral("Annual Report") } }) << all << true << true << false;
    QTest::newRow("PDF with both") << pdfReading(
        { { PDFPageEdge::header, QStringLiteral("Annual Report") }, { PDFPageEdge::footer, QStringLiteral("Page 1") } })
                                   << all << true << true << true;
}

void DocumentInfoPanelTest::sectionsByKind()
{
    QFETCH(LibraryItem, item);
    QFETCH(QStringList, sections);
    QFETCH(bool, viewControl);
    QFETCH(bool, headerRow);
    QFETCH(bool, footerRow);
    test::MainWindowTestRig rig;
    DocumentInfoPanel panel(*rig.state, *rig.windowManager, *rig.preferences);
    // The reading is selected after the panel was built, so the panel has to follow the playback
    // and not just read it once.
    rig.state->playback().select(item);
    QCOMPARE(panel.sectionTitles(), sections);
    QCOMPARE(panel.viewControl() != nullptr, viewControl);
    QCOMPARE(panel.edgeSwitch(PDFPageEdge::header) != nullptr, headerRow);
    QCOMPARE(panel.edgeSwitch(PDFPageEdge::footer) != nullptr, footerRow);
}

void DocumentInfoPanelTest::nothingOpenIsAnEmptyColumn()
{
    test::MainWindowTestRig rig;
    DocumentInfoPanel panel(*rig.state, *rig.windowManager, *rig.preferences);
    QVERIFY(panel.sectionTitles().isEmpty());
    // With no reading there is no button object at all, as opposed to a disabled one.
    QVERIFY(!panel.searchButton());
}

void DocumentInfoPanelTest::viewControlWritesTheSharedPreference()
{
    test::MainWindowTestRig rig;
    DocumentInfoPanel panel(*rig.state, *rig.windowManager, *rig.preferences);
    rig.state->playback().select(pdfReading({}));
    QCOMPARE(panel.viewControl()->labels(), (QStringList { QStringLiteral("Pages"), QStringLiteral("Text") }));
    // Index 0 is Pages and index 1 is Text, so choosing segment 1 below has to store false in
    // `readerShowsPages`.
    QCOMPARE(panel.viewControl()->selectedIndex(), 0);
    panel.viewControl()->segment(1)->click();
    QCOMPARE(rig.preferences->value(Preferences::readerShowsPages), false);
    // Written elsewhere (a find command): the control follows.
    rig.preferences->setValue(Preferences::readerShowsPages, true);
    QCOMPARE(panel.viewControl()->selectedIndex(), 0);
}

void DocumentInfoPanelTest::searchWaitsForTheDocumentAndAsksTheReader()
{
    test::MainWindowTestRig rig;
    DocumentInfoPanel panel(*rig.state, *rig.windowManager, *rig.preferences);
    // Starting in another section gives the last check its meaning: the click has to bring the
    // window back to the library.
    rig.windowManager->setMainWindowSection(MainWindowSection::settings);
    const std::optional<LibraryItem> pasted = rig.readPastedText(QStringLiteral("A short text to read."));
    QVERIFY(pasted);
    QVERIFY(panel.searchButton());
    QCOMPARE(panel.searchButton()->text(), QStringLiteral("Search in reading"));
    // Whether the document is there yet depends on timing, so the button is compared with the
    // playback's state and not with a fixed answer.
    QCOMPARE(panel.searchButton()->isEnabled(), rig.state->playback().document() != nullptr);
    // Runs the event loop until the document arrives. The check after it does not wait, so the
    // button has to be enabled by then.
    QTRY_VERIFY(rig.state->playback().document());
    QVERIFY(panel.searchButton()->isEnabled());
    panel.searchButton()->click();
    QVERIFY(rig.windowManager->readerFindRequest());
    QCOMPARE(rig.windowManager->readerFindRequest()->action, ReaderFindRequest::Action::showFindInterface);
    QCOMPARE(rig.windowManager->mainWindowSection(), MainWindowSection::library);
}

void DocumentInfoPanelTest::switchesWaitForTheChangeAndBelongToTheirReading()
{
    test::MainWindowTestRig rig;
    DocumentInfoPanel panel(*rig.state, *rig.windowManager, *rig.preferences);
    // Two PDF readings imported as the application does, then given the running lines an import
    // of a longer document would find.
    auto importPDF = [&rig](const QString& name, std::map<PDFPageEdge, QString> examples,
                         std::set<PDFPageEdge> readEdges) -> std::optional<LibraryItem> {
        const QString path = rig.home.path() + QLatin1Char('/') + name + QStringLiteral(".pdf");
        {
            // The block ends the painter first and then the writer, as locals go in reverse order.
            // The PDF is therefore complete before it is opened below.
            QPdfWriter writer(path);
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
            painter.drawText(QPointF(400, 800), QStringLiteral("The body of the page, read aloud."));
        }
        // A failed import returns nothing, which the check on `first && second` reports.
        if (!test::run(rig.state->openDocuments({ QUrl::fromLocalFile(path) })))
            return std::nullopt;
        // Opening makes the import the current reading, which is where its item is taken from.
        LibraryItem item = *rig.state->playback().item();
        item.pdf->runningLineExamples = std::move(examples);
        item.pdf->readEdges = std::move(readEdges);
        // Stores the changed copy under the id it was imported with, which the checks at the end
        // look up.
        rig.state->library().insertNewItem(item);
        return item;
    };
    const std::optional<LibraryItem> first = importPDF(QStringLiteral("First"),
        { { PDFPageEdge::header, QStringLiteral("Report") }, { PDFPageEdge::footer, QStringLiteral("Page 1") } }, {});
    // It differs from the first reading in both respects the test uses: its header is already
    // read, and it has no footer.
    const std::optional<LibraryItem> second = importPDF(
        QStringLiteral("Second"), { { PDFPageEdge::header, QStringLiteral("Other") } }, { PDFPageEdge::header });
    QVERIFY(first && second);
    rig.state->playback().select(*first);
    // Switches are asked for anew at each check and not kept in a variable, so the test does not
    // rely on one outliving a change of reading.
    QVERIFY(!panel.edgeSwitch(PDFPageEdge::header)->isChecked());

    // The shared workers are kept busy, so that the change cannot finish before the checks below;
    // a quick machine would otherwise finish it within the click.
    QSemaphore release;
    QThreadPool& workers = *QThreadPool::globalInstance();
    // One blocking task per thread fills the pool. With 8 threads, 8 tasks each wait for a permit,
    // and release(8) lets them all go.
    const int busy = workers.maxThreadCount();
    for (int i = 0; i < busy; ++i)
        workers.start([&release] { release.acquire(); });
    // A failed check returns from the test early. The guard then still hands out the permits;
    // otherwise the pool's threads would wait for good and hold up the exit.
    auto releaseWorkers = qScopeGuard([&] { release.release(busy); });

    QSignalSpy finished(&panel, &DocumentInfoPanel::readEdgesChangeFinished);
    panel.edgeSwitch(PDFPageEdge::header)->click();
    // Both switches show the new set and wait.
    QVERIFY(panel.edgeSwitch(PDFPageEdge::header)->isChecked());
    QVERIFY(!panel.edgeSwitch(PDFPageEdge::header)->isEnabled());
    QVERIFY(!panel.edgeSwitch(PDFPageEdge::footer)->isEnabled());
    QVERIFY(!panel.edgeSwitch(PDFPageEdge::footer)->isChecked());

    // Another reading opened meanwhile shows its own edges; the change in flight is not its own.
    rig.state->playback().select(*second);
    QCOMPARE(panel.shownReadEdges(), std::set<PDFPageEdge> { PDFPageEdge::header });
    QVERIFY(!panel.edgeSwitch(PDFPageEdge::footer));
    rig.state->playback().select(*first);
    // The copy selected here still has no read edges, so a checked header can only come from the
    // change in flight.
    QVERIFY(panel.edgeSwitch(PDFPageEdge::header)->isChecked());

    // The permits are now given by hand, and the guard would give them a second time.
    releaseWorkers.dismiss();
    release.release(busy);
    QVERIFY(finished.wait(20000));
    // Applied: the reading's new edges, the switches free again.
    QVERIFY(!panel.pendingReadEdges());
    QCOMPARE(rig.state->library().item(first->id)->pdf->readEdges, std::set<PDFPageEdge> { PDFPageEdge::header });
    QTRY_VERIFY(panel.edgeSwitch(PDFPageEdge::header));
    QVERIFY(panel.edgeSwitch(PDFPageEdge::header)->isChecked());
    QVERIFY(panel.edgeSwitch(PDFPageEdge::header)->isEnabled());
    QVERIFY(panel.edgeSwitch(PDFPageEdge::footer)->isEnabled());

    // The column goes (details hidden, another section) while a change is under way: the change
    // still reaches the reading, and nothing of the gone panel is touched.
    auto* leaving = new DocumentInfoPanel(*rig.state, *rig.windowManager, *rig.preferences);
    for (int i = 0; i < busy; ++i)
        workers.start([&release] { release.acquire(); });
    // The first change stored the header, so adding the footer asks for both edges.
    leaving->edgeSwitch(PDFPageEdge::footer)->click();
    delete leaving;
    // Released only after the delete, so the change cannot finish while the panel exists.
    release.release(busy);
    const std::set<PDFPageEdge> both { PDFPageEdge::header, PDFPageEdge::footer };
    // The library is polled because the panel whose signal would announce the end is gone;
    // `finished` listens to the other one.
    QTRY_COMPARE_WITH_TIMEOUT(rig.state->library().item(first->id)->pdf->readEdges, both, 20000);
}

QTEST_MAIN(DocumentInfoPanelTest)
#include "tst_documentinfopanel.moc"
