/*
 * Builds the library section's screen, or one of its parts alone, and checks what its widgets
 * report when preferences, playback, find requests or settings change. Tests that need application
 * state make a fresh rig, act on the objects it holds and read the result back from the widgets,
 * or act on a widget and read the preference or section it wrote. Data functions fill the rows
 * that the test of the same name fetches by column name, so the two must agree on names and types.
 * Where a result arrives through the event loop the test waits with a QTRY macro; a plain
 * comparison means the change has to be there at once.
 */
#include "MainWindowTestRig.h"
#include "TaskRunner.h"

#include "mainwindow/DocumentInfoPanel.h"
#include "mainwindow/DocumentPane.h"
#include "mainwindow/LibraryList.h"
#include "mainwindow/LibraryPanelToggles.h"
#include "mainwindow/LibraryScreen.h"
#include "mainwindow/RailButton.h"
#include "mainwindow/ResizingDivider.h"
#include "ui/kit/FileTypeImage.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/Motion.h"
#include "ui/readers/ReaderController.h"

#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <cmath>
#include <limits>

using namespace lectoria;
using Source = TextCaptureRequest::Source;

namespace {

// The screen has no parent, so the caller owns it and wraps it in a unique_ptr. It is handed the
// rig's own objects, so the rig is declared first and destroyed last.
LibraryScreen* makeScreen(test::MainWindowTestRig& rig)
{
    auto* screen = new LibraryScreen(*rig.state, *rig.windowManager, *rig.preferences, rig.artwork());
    // Wide enough for a list of 500 to be laid out at its full stored width, which the stored
    // width rows count on.
    screen->resize(1100, 700);
    screen->show();
    return screen;
}

// A reading with a fresh id whose path names no file made here. It serves tests that look at
// columns and headers, not at the document's text.
LibraryItem pdfItem()
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Report");
    item.source = Source::droppedFile;
    item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/docs/Report.pdf"));
    item.createdAt = QDateTime::currentDateTimeUtc();
    // One word and twenty seconds are the edge cases of the header line: the singular "1 word" and
    // a duration shown as "< 1 min".
    item.measurements.wordCount = 1;
    item.measurements.estimatedDuration = 20;
    item.pdf = LibraryItem::PDFDetails { 1, {}, {} };
    return item;
}

} // namespace

class LibraryScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With animations off, a width or a visibility can be compared in the statement right after
    // the change that causes it.
    void initTestCase() { Motion::setAnimationsEnabled(false); }
    void dragRule_data();
    void dragRule();
    void aDragTakesItsStartOnce();
    void storedWidths_data();
    void storedWidths();
    void collapseGivesSixty();
    void detailsColumnNeedsAnOpenReading();
    void togglesWriteThePreferences();
    void emptyStateOffersTheAddSection();
    void emptyStatesNameTheDesktopsKeys_data();
    void emptyStatesNameTheDesktopsKeys();
    void headerDescribesTheReading_data();
    void headerDescribesTheReading();
    void copyingTheTitleGivesTheTitle_data();
    void copyingTheTitleGivesTheTitle();
    void findRequestsTurnPagesToText_data();
    void findRequestsTurnPagesToText();
    void theTextReaderPerformsAndAcknowledgesAFind();
    void readerStyleFollowsTheSettings();
};

// The list grows with a movement to the right, the details with one to the left, and the sum is
// then clamped. 270 + 500 = 770 is cut to the list's maximum of 420 and 270 - 500 is raised to
// 200. For the details 250 - 100 = 150 is raised to 220, and 250 + 500 = 750 is cut to 400.
void LibraryScreenTest::dragRule_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("dx");
    QTest::addColumn<bool>("list");
    QTest::addColumn<double>("width");
    QTest::newRow("list +500") << 270.0 << 500.0 << true << 420.0;
    QTest::newRow("list -500") << 270.0 << -500.0 << true << 200.0;
    QTest::newRow("list +50") << 270.0 << 50.0 << true << 320.0;
    QTest::newRow("details -100 widens") << 250.0 << -100.0 << false << 350.0;
    QTest::newRow("details +100 clamps from 150") << 250.0 << 100.0 << false << 220.0;
    QTest::newRow("details -500") << 250.0 << -500.0 << false << 400.0;
}

void LibraryScreenTest::dragRule()
{
    QFETCH(double, start);
    QFETCH(double, dx);
    QFETCH(bool, list);
    QFETCH(double, width);
    // The flag picks the pair of limits here and is passed on below as the direction of growth, so
    // one row cannot mix the limits of one column with the direction of the other.
    const double lower = list ? LibraryScreen::listMinimum : LibraryScreen::detailsMinimum;
    const double upper = list ? LibraryScreen::listMaximum : LibraryScreen::detailsMaximum;
    QCOMPARE(ResizingDivider::draggedWidth(start, dx, lower, upper, list), width);
}

// Distances are counted from where the drag began, not from the previous call. From the default of
// 270, +400 gives 670, clamped to 420; the next call with -30 gives 270 - 30 = 240, where adding
// to the clamped width would give 390.
void LibraryScreenTest::aDragTakesItsStartOnce()
{
    test::MainWindowTestRig rig;
    std::unique_ptr<LibraryScreen> screen(makeScreen(rig));
    ResizingDivider* divider = screen->listDivider();
    QVERIFY(divider);
    // Written at every movement; back and forth ends at the start plus the last movement.
    divider->dragChanged(400);
    QCOMPARE(rig.preferences->value(Preferences::libraryListWidth), 420.0);
    QCOMPARE(screen->listColumnWidth(), 420);
    divider->dragChanged(-30);
    QCOMPARE(rig.preferences->value(Preferences::libraryListWidth), 240.0);
    // Ending the drag forgets its start, so the next one begins at the width now stored: 240 + 10
    // = 250. With the old start kept it would be 280.
    divider->dragEnded();
    divider->dragChanged(10);
    QCOMPARE(rig.preferences->value(Preferences::libraryListWidth), 250.0);
    divider->dragEnded();
    // The grab area reaches into the list, over its edge.
    const QRect handle = divider->handle()->geometry();
    // Equal right edges mean that whatever the handle has in width beyond the divider lies to its
    // left, over the list.
    QCOMPARE(handle.width(), 8);
    QCOMPARE(handle.right(), divider->geometry().right());
}

// A finite, positive width is shown as stored even outside 200 to 420, and only a drag brings it
// into the range: 500 + 1 is clamped to 420 and 120 + 1 to 200. A value that is no usable width
// gives the default of 270, from which the drag makes 271.
void LibraryScreenTest::storedWidths_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<double>("afterDrag"); // a drag of +1
    // NaN compares false with any bound, so a plain range check does not catch it. It needs a row
    // of its own beside infinity.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("outside the range: kept until a drag") << 500.0 << 500 << 420.0;
    QTest::newRow("narrow: kept until a drag") << 120.0 << 120 << 200.0;
    QTest::newRow("not a number: the default") << nan << 270 << 271.0;
    QTest::newRow("infinite: the default") << infinity << 270 << 271.0;
    QTest::newRow("zero: the default") << 0.0 << 270 << 271.0;
    QTest::newRow("negative: the default") << -40.0 << 270 << 271.0;
}

void LibraryScreenTest::storedWidths()
{
    QFETCH(double, stored);
    QFETCH(int, shown);
    QFETCH(double, afterDrag);
    test::MainWindowTestRig rig;
    // Stored before the screen is made, so this covers the width read at construction rather than
    // a later change of the preference.
    rig.preferences->setValue(Preferences::libraryListWidth, stored);
    std::unique_ptr<LibraryScreen> screen(makeScreen(rig));
    QCOMPARE(screen->listColumnWidth(), shown);
    // The drag starts from the width shown, so an unusable stored value is replaced by a usable
    // one on the first movement.
    screen->listDivider()->dragChanged(1);
    QCOMPARE(rig.preferences->value(Preferences::libraryListWidth), afterDrag);
}

// Collapsing is a preference apart from the width, so expanding again brings back 333 without the
// width having been written in between.
void LibraryScreenTest::collapseGivesSixty()
{
    test::MainWindowTestRig rig;
    rig.preferences->setValue(Preferences::libraryListWidth, 333.0);
    std::unique_ptr<LibraryScreen> screen(makeScreen(rig));
    QCOMPARE(screen->listColumnWidth(), 333);
    rig.preferences->setValue(Preferences::libraryListIsCollapsed, true);
    QCOMPARE(screen->listColumnWidth(), 60);
    // The column and the list are both 60 wide, so the plain edge adds nothing to the collapsed
    // column, unlike the details' divider, which adds 1 to its column.
    QCOMPARE(screen->list()->width(), 60);
    QVERIFY(screen->list()->isCollapsed());
    // A plain edge that cannot be dragged.
    QVERIFY(!screen->listDivider());
    QVERIFY(screen->collapsedEdge()->isVisible());
    rig.preferences->setValue(Preferences::libraryListIsCollapsed, false);
    QCOMPARE(screen->listColumnWidth(), 333);
    QVERIFY(screen->listDivider());
    QVERIFY(!screen->collapsedEdge()->isVisible());
}

// The details column exists only while a reading is open and the preference asks for it. Otherwise
// its panel and divider are null, so callers have to check them. Closing the reading takes the
// panel away just as turning the preference off does.
void LibraryScreenTest::detailsColumnNeedsAnOpenReading()
{
    test::MainWindowTestRig rig;
    std::unique_ptr<LibraryScreen> screen(makeScreen(rig));
    QVERIFY(!screen->detailsPanel());
    QVERIFY(!screen->detailsDivider());
    // The item's file does not exist, so the checks below follow without a wait that would let a
    // load run and fail.
    rig.state->playback().select(pdfItem());
    QVERIFY(screen->detailsPanel());
    QCOMPARE(screen->detailsPanel()->width(), 250);
    // The panel's 250 and 1 for the divider.
    QCOMPARE(screen->detailsColumnWidth(), 251);
    // QRect::right() is the last column inside the rectangle, so one more is the first column
    // after the pane, where the divider has to start without a gap.
    QCOMPARE(screen->pane()->parentWidget()->geometry().right() + 1, screen->detailsDivider()->x());
    screen->detailsDivider()->dragChanged(-100);
    QCOMPARE(screen->detailsPanel()->width(), 350);
    screen->detailsDivider()->dragEnded();

    rig.preferences->setValue(Preferences::libraryShowsDetails, false);
    QVERIFY(!screen->detailsPanel());
    rig.preferences->setValue(Preferences::libraryShowsDetails, true);
    QVERIFY(screen->detailsPanel());
    rig.state->playback().clear();
    QVERIFY(!screen->detailsPanel());
}

// A toggle's name says what the next press will do, not the present state. After a press it
// therefore changes from "Collapse List" to "Expand List" together with the preference.
void LibraryScreenTest::togglesWriteThePreferences()
{
    test::MainWindowTestRig rig;
    // Declared before the toggles that are given its address, so it is destroyed after them.
    QWidget bar;
    LibraryPanelToggles toggles(*rig.preferences, &bar);
    bar.show();
    QCOMPARE(toggles.listToggle()->accessibleName(), QStringLiteral("Collapse List"));
    QCOMPARE(toggles.listToggle()->toolTip(), QStringLiteral("Collapse List"));
    QCOMPARE(toggles.detailsToggle()->accessibleName(), QStringLiteral("Hide Details"));
    toggles.listToggle()->click();
    toggles.detailsToggle()->click();
    QVERIFY(rig.preferences->value(Preferences::libraryListIsCollapsed));
    QVERIFY(!rig.preferences->value(Preferences::libraryShowsDetails));
    QCOMPARE(toggles.listToggle()->accessibleName(), QStringLiteral("Expand List"));
    QCOMPARE(toggles.detailsToggle()->accessibleName(), QStringLiteral("Show Details"));
    // Outside the library they keep their places but cannot be seen or pressed.
    toggles.setShown(false);
    QVERIFY(!toggles.listToggle()->isVisible());
    // A hidden widget normally gives up its place in a layout; this size policy keeps it, so what
    // lies beside the toggles does not shift.
    QVERIFY(toggles.listToggle()->sizePolicy().retainSizeWhenHidden());
}

void LibraryScreenTest::emptyStateOffersTheAddSection()
{
    test::MainWindowTestRig rig;
    std::unique_ptr<LibraryScreen> screen(makeScreen(rig));
    DocumentPane* pane = screen->pane();
    QVERIFY(!pane->header()->isVisible());
    // With nothing open, the reader's content is the empty state itself, recognised by its object
    // name.
    QWidget* empty = pane->reader()->content();
    QVERIFY(empty);
    QCOMPARE(empty->objectName(), QStringLiteral("emptyState"));
    QVERIFY(empty->findChild<MonoLabel*>());
    QCOMPARE(empty->findChild<MonoLabel*>()->accessibleName(), QStringLiteral("Nothing open"));
    // The texts are gathered from the labels and compared whole, so the line break in the first
    // one is part of what is checked.
    QStringList texts;
    for (QLabel* label : empty->findChildren<QLabel*>())
        texts.append(label->text());
    QVERIFY(texts.contains(QStringLiteral("Pick a reading from your library,\nor add something new.")));
    QVERIFY(texts.contains(QStringLiteral("In any app, select text and press")));
    auto* add = empty->findChild<InkButton*>();
    QCOMPARE(add->text(), QStringLiteral("Add to library"));
    add->click();
    // The button only changes the section in the window manager, so its effect can be read without
    // a main window.
    QCOMPARE(rig.windowManager->mainWindowSection(), MainWindowSection::add);
}

// Both empty states name the keys the desktop gave the shortcut, follow it while shown, and the
// pane's hint made again when the open reading goes names them too.
void LibraryScreenTest::emptyStatesNameTheDesktopsKeys_data()
{
    test::DesktopShortcutKeys::addRows();
}

void LibraryScreenTest::emptyStatesNameTheDesktopsKeys()
{
    QFETCH(QStringList, said);
    QFETCH(QStringList, keys);
    QFETCH(QString, label);
    test::MainWindowTestRig rig;
    // The sentence about text read with the shortcut is looked for in the list's empty body under
    // this tab.
    rig.windowManager->setLibraryTab(LibraryTab::history);
    test::DesktopShortcutKeys desktop;
    // The first answer is given before the screen exists, the others while it shows. Between them
    // they cover reading the keys at the start and following them later; a row with a single
    // answer skips the loop.
    desktop.say(said.first());
    LibraryScreen screen(*rig.state, *rig.windowManager, *rig.preferences, rig.artwork());
    screen.setShortcutTrigger(desktop.trigger());
    screen.resize(1100, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    for (const QString& words : said.mid(1))
        desktop.say(words);
    QCOMPARE(screen.pane()->shortcutKeyLabels(), keys);
    QVERIFY(screen.list()->emptyBody()->text().contains(QStringLiteral("Text you read with %1,").arg(label)));

    // Opening a reading replaces the empty state, so the pane has no key labels left. This makes
    // sure that the labels found after the deletion were made anew.
    const std::optional<LibraryItem> pasted = rig.readPastedText(QStringLiteral("Read this aloud, please."));
    QVERIFY(pasted);
    QTRY_COMPARE(screen.pane()->shortcutKeyLabels(), QStringList());
    // Deletion takes two steps, and only the confirmation removes the item, which also closes it
    // in the player.
    screen.list()->requestDeletion(*pasted);
    screen.list()->confirmDeletion();
    QVERIFY(!rig.state->playback().item());
    QTRY_COMPARE(screen.pane()->shortcutKeyLabels(), keys);
}

// The source decides the heading: a dropped file shows its own title, a clipboard reading shows
// "Clipboard" and not its "first words". Durations are given in seconds, so 600 becomes "10 min"
// and 20 becomes "< 1 min".
void LibraryScreenTest::headerDescribesTheReading_data()
{
    QTest::addColumn<LibraryItem>("item");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("meta");
    QTest::addColumn<QString>("title");
    QTest::newRow("a dropped PDF") << pdfItem() << true << "PDF · < 1 min listen · 1 word"
                                   << "Report";
    LibraryItem clipboard;
    clipboard.id = QUuid::createUuid();
    clipboard.title = QStringLiteral("first words");
    clipboard.source = Source::clipboard;
    clipboard.measurements.wordCount = 1234;
    clipboard.measurements.estimatedDuration = 600;
    QTest::newRow("a clipboard reading") << clipboard << false << "Clipboard · 10 min listen · 1,234 words"
                                         << "Clipboard";
}

void LibraryScreenTest::headerDescribesTheReading()
{
    QFETCH(LibraryItem, item);
    QFETCH(bool, picture);
    QFETCH(QString, meta);
    QFETCH(QString, title);
    // The comma in "1,234" depends on the default locale, so it is set before the header formats
    // anything. The setting is process-wide and stays for the tests that run later.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DocumentHeader header;
    header.resize(600, 100);
    header.setItem(item);
    QCOMPARE(header.fileTypeImage() != nullptr, picture);
    QCOMPARE(header.metaLabel()->accessibleName(), meta);
    // The line is shown in capitals while the accessible name keeps normal case, so both are
    // compared.
    QCOMPARE(header.metaLabel()->text(), meta.toUpper());
    QCOMPARE(header.title(), title);
    QVERIFY(header.titleLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // A long title takes two lines at most.
    item.title = QStringLiteral("A very long title ").repeated(20);
    // Only this source shows the item's title. The clipboard row's heading would stay one short
    // word however long the title is.
    if (item.source == Source::droppedFile) {
        header.setItem(item);
        // One line break means two lines, and the ellipsis shows that the rest of the 360
        // characters was left out.
        QCOMPARE(header.titleLabel()->text().count(QLatin1Char('\n')), 1);
        QVERIFY(header.titleLabel()->text().endsWith(QChar(0x2026)));
    }
}

void LibraryScreenTest::copyingTheTitleGivesTheTitle_data()
{
    // What is selected of the shown lines, and the part of the title the copy holds.
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("copied");
    // Has to stay the same text as the title built in the test, since the "everything" row expects
    // the copy to equal it.
    const QString title = QStringLiteral(
        "A report on the harbour works of the northern coast, with the costs of every pier and the plans for "
        "the next ten years of repairs");
    QTest::newRow("everything") << QStringLiteral("all") << title;
    QTest::newRow("the first words") << QStringLiteral("first") << QStringLiteral("A report");
    // Where the lines break depends on the font, so the expected text of this row and the next is
    // worked out in the test and left empty here.
    QTest::newRow("across the break") << QStringLiteral("break") << QString();
    QTest::newRow("through the ellipsis") << QStringLiteral("ellipsis") << QString();
}

// The title is selectable on its two lines, but a copy gives the title's own text: no line break
// where the lines were broken, no "…" where the rest was left out.
void LibraryScreenTest::copyingTheTitleGivesTheTitle()
{
    QFETCH(QString, selection);
    QFETCH(QString, copied);
    LibraryItem item = pdfItem();
    item.title = QStringLiteral(
        "A report on the harbour works of the northern coast, with the costs of every pier and the plans for "
        "the next ten years of repairs");
    DocumentHeader header;
    header.resize(420, 120);
    header.setItem(item);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    DocumentTitleLabel* title = header.titleLabel();
    const QString shown = title->text();
    const qsizetype lineBreak = shown.indexOf(QLatin1Char('\n'));
    // The selections below are computed from the break and the ellipsis, so a width or font that
    // shows the title without them has to stop the test here.
    QVERIFY2(lineBreak > 0 && shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QString expected = copied;
    if (selection == QLatin1String("all")) {
        title->setSelection(0, static_cast<int>(shown.size()));
    } else if (selection == QLatin1String("first")) {
        // setSelection takes a start and a length; "A report" is 8 characters long.
        title->setSelection(0, 8);
    } else if (selection == QLatin1String("break")) {
        // The last word of the first line and the first of the second: the title's own space between.
        const qsizetype start = shown.lastIndexOf(QLatin1Char(' '), lineBreak - 2) + 1;
        const qsizetype end = shown.indexOf(QLatin1Char(' '), lineBreak + 1);
        title->setSelection(static_cast<int>(start), static_cast<int>(end - start));
        expected = shown.mid(start, lineBreak - start).trimmed() + QLatin1Char(' ')
            + shown.mid(lineBreak + 1, end - lineBreak - 1);
    } else {
        // From the second line's start through the "…": the rest of the title.
        title->setSelection(static_cast<int>(lineBreak + 1), static_cast<int>(shown.size() - lineBreak - 1));
        const QString secondLine = shown.mid(lineBreak + 1).chopped(1);
        // The copy runs on to the end of the full title, past what the second line had room for,
        // because the selected ellipsis stands for all of the rest.
        expected = item.title.mid(item.title.indexOf(secondLine));
    }
    title->setFocus();
    // The copy goes through the key press and the system clipboard, the way a user's does, and
    // selectedTitle() must give the same text.
    QTest::keyClick(title, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QCOMPARE(title->selectedTitle(), expected);
}

// A find needs the text reader, so for a PDF the request turns the preference for pages off, while
// a plain text leaves it on. Both are tried with the request made before and after the pane, since
// a pane has to pick up a request that is already waiting.
void LibraryScreenTest::findRequestsTurnPagesToText_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<bool>("pendingBeforeThePane");
    QTest::addColumn<bool>("showsPages");
    QTest::newRow("text, published while the pane shows") << false << false << true;
    QTest::newRow("text, pending when the pane is made") << false << true << true;
    QTest::newRow("PDF, published while the pane shows") << true << false << false;
    QTest::newRow("PDF, pending when the pane is made") << true << true << false;
}

void LibraryScreenTest::findRequestsTurnPagesToText()
{
    QFETCH(bool, pdf);
    QFETCH(bool, pendingBeforeThePane);
    QFETCH(bool, showsPages);
    test::MainWindowTestRig rig;
    if (pdf) {
        const QString path = rig.home.path() + QStringLiteral("/Report.pdf");
        {
            // The inner scope ends the painter and then the writer, so the PDF is complete on disk
            // before it is opened.
            QPdfWriter writer(path);
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
            painter.drawText(QPointF(400, 800), QStringLiteral("Words to find in a document."));
        }
        QVERIFY(test::run(rig.state->openDocuments({ QUrl::fromLocalFile(path) })));
        QTRY_VERIFY(rig.state->playback().pdf());
    } else {
        QVERIFY(rig.readPastedText(QStringLiteral("Words to find in a text.")));
    }
    // Either kind of reading must have its text loaded before the find is requested.
    QTRY_VERIFY(rig.state->playback().document());
    std::unique_ptr<DocumentPane> pane;
    if (!pendingBeforeThePane)
        pane = std::make_unique<DocumentPane>(*rig.state, *rig.windowManager, *rig.preferences);
    rig.windowManager->requestFind(ReaderFindRequest::Action::nextMatch);
    if (pendingBeforeThePane)
        pane = std::make_unique<DocumentPane>(*rig.state, *rig.windowManager, *rig.preferences);
    // Compared without waiting: the preference has to change with the request or with the making
    // of the pane, before the text reader has dealt with it.
    QCOMPARE(rig.preferences->value(Preferences::readerShowsPages), showsPages);
    // Handled once: performed by the text reader and acknowledged.
    QTRY_VERIFY(!rig.windowManager->readerFindRequest());
    // It is not turned on again by itself.
    QCOMPARE(rig.preferences->value(Preferences::readerShowsPages), showsPages);
}

void LibraryScreenTest::theTextReaderPerformsAndAcknowledgesAFind()
{
    test::MainWindowTestRig rig;
    std::unique_ptr<LibraryScreen> screen(makeScreen(rig));
    QVERIFY(rig.readPastedText(QStringLiteral("The harbour was quiet. The harbour was grey.")));
    // The request is made only once the text reader has taken the empty state's place.
    QTRY_COMPARE(screen->pane()->reader()->choice(), std::optional(DocumentPane::Reader::Choice::text));
    rig.windowManager->requestFind(ReaderFindRequest::Action::showFindInterface);
    QTRY_VERIFY(!rig.windowManager->readerFindRequest());
    // Looked at after the request has gone, so a request acknowledged without showing the find bar
    // fails here.
    QVERIFY(screen->pane()->reader()->textReader()->isFindBarVisible());
}

void LibraryScreenTest::readerStyleFollowsTheSettings()
{
    test::MainWindowTestRig rig;
    std::unique_ptr<LibraryScreen> screen(makeScreen(rig));
    rig.state->updateSettings([](DesktopAppSettings& settings) { settings.readerFontSize = 21; });
    const ReaderStyle style = screen->pane()->reader()->options().style;
    QCOMPARE(style, DocumentPane::readerStyle(rig.state->settings()));
    // Fixed numbers beside the comparison with readerStyle(), which alone would pass whatever
    // values that function returned.
    QCOMPARE(style.font.pixelSize(), 21);
    QCOMPARE(style.insets, QSizeF(40, 16));
    QCOMPARE(style.lineSpacing, 8.0);
    QCOMPARE(style.bottomOverscroll, 128.0);
    QCOMPARE(screen->pane()->reader()->options().bottomInset, 104.0);
}

// The generated main() runs the whole class in one process. Q_OBJECT is used in a source file, so
// moc's output is included after the class.
QTEST_MAIN(LibraryScreenTest)
#include "tst_libraryscreen.moc"
