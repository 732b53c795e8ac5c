/*
 * Checks the library column: what it shows in each situation, how search, tabs, opening and
 * deleting behave, and how its rows are measured and scrolled. The rules for content and filtering
 * are plain functions and are tested with tables of input. The other tests fill a rig's library,
 * put a LibraryList over it and drive it with clicks, keys or its setters, then compare the model,
 * the widgets and the rig's state. Tests that measure rows wait until the window is exposed, and
 * retry where the view lays itself out later.
 */
#include "MainWindowTestRig.h"

#include "mainwindow/DocumentInfoPanel.h"
#include "mainwindow/LibraryList.h"
#include "mainwindow/LibraryListRules.h"
#include "mainwindow/LibraryScreen.h"
#include "ui/kit/UiFont.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>

using namespace lectoria;
using Source = TextCaptureRequest::Source;
using Content = LibraryListRules::Content;

namespace {

// Only a dropped file gets a source URL: "Annual Report" with "pdf" becomes /docs/Annual
// Report.pdf. An empty preview leaves the field unset, which is not the same as setting an empty
// string.
LibraryItem reading(Source source, const QString& title, const QString& extension = {}, const QString& preview = {})
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.source = source;
    if (source == Source::droppedFile)
        item.sourceURL = QUrl::fromLocalFile(
            QStringLiteral("/docs/") + title + (extension.isEmpty() ? QString() : QStringLiteral(".") + extension));
    if (!preview.isEmpty())
        item.textPreview = preview;
    return item;
}

// The titles come as the rows show them and in row order, so comparing the list checks both. Rows
// of running imports are included.
QStringList titlesOf(const LibraryListModel& model)
{
    QStringList titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles.append(model.data(model.index(row), Qt::DisplayRole).toString());
    return titles;
}

} // namespace

class LibraryListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contentRulesInOrder_data();
    void contentRulesInOrder();
    void filter_data();
    void filter();
    void tabsSplitBySource();
    void searchFollowsEveryKeystrokeAndClearsOnATabChange();
    void importsShowOnlyWhileNothingIsTyped();
    void collapsedColumnIgnoresTheSearch();
    void aClickOpensTheReading();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void theQuestionNamesTheReadingAsItsRowDoes_data();
    void theQuestionNamesTheReadingAsItsRowDoes();
    void deletingTheCurrentReadingEmptiesThePlayer();
    void lastRowsScrollClearOfTheFoot();
    void roomBelowTheRowsSettlesAtEveryCount_data();
    void roomBelowTheRowsSettlesAtEveryCount();
    void rowTakesTwoLinesExactlyWhenItsTextRunsPastOne_data();
    void rowTakesTwoLinesExactlyWhenItsTextRunsPastOne();
    void emptyHistoryNamesTheDesktopsKeys_data();
    void emptyHistoryNamesTheDesktopsKeys();
};

// Several rows let two rules apply at once to settle which wins. Blank for a collapsed column with
// an empty tab comes before the empty state, and the empty state before "no matches"; the list is
// what remains.
void LibraryListTest::contentRulesInOrder_data()
{
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("tabItems");
    QTest::addColumn<bool>("imports");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("search");
    QTest::addColumn<Content>("content");
    QTest::newRow("collapsed and nothing in the tab")
        << true << true << false << false << false << "" << Content::blank;
    QTest::newRow("collapsed wins over a search") << true << true << false << false << false << "x" << Content::blank;
    QTest::newRow("loaded and empty") << false << true << false << false << false << "" << Content::emptyState;
    QTest::newRow("empty state wins over a search")
        << false << true << false << false << false << "x" << Content::emptyState;
    // Before the library has loaded, an empty tab does not yet mean that there is nothing in it.
    QTest::newRow("not loaded yet: no empty state") << false << false << false << false << false << "" << Content::list;
    QTest::newRow("not loaded, typed: no matches")
        << false << false << false << false << false << "x" << Content::noMatches;
    // The import has a row of its own to show, so the column is not empty even without items.
    QTest::newRow("an import hides the empty state") << false << true << false << true << false << "" << Content::list;
    QTest::newRow("nothing matches") << false << true << true << false << false << "zz" << Content::noMatches;
    // This rule takes the search as typed, untrimmed, so two spaces count as a search. The filter
    // trims first and lets spaces through, which is why `filtered` is given separately here.
    QTest::newRow("spaces only match nothing either")
        << false << true << true << false << false << "  " << Content::noMatches;
    // Collapsing blanks the column only when the tab has no items; here it has some.
    QTest::newRow("collapsed keeps a search that matches nothing")
        << true << true << true << false << false << "zz" << Content::noMatches;
    QTest::newRow("matches") << false << true << true << false << true << "a" << Content::list;
}

void LibraryListTest::contentRulesInOrder()
{
    QFETCH(bool, collapsed);
    QFETCH(bool, loaded);
    QFETCH(bool, tabItems);
    QFETCH(bool, imports);
    QFETCH(bool, filtered);
    QFETCH(QString, search);
    QFETCH(Content, content);
    // The values fill the input in the order of its fields. Five of them are bools in a row, so
    // two swapped ones would still compile and quietly test another case.
    QCOMPARE(LibraryListRules::content({ collapsed, loaded, tabItems, imports, filtered, search }), content);
}

void LibraryListTest::filter_data()
{
    QTest::addColumn<LibraryItem>("item");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("listed");
    const LibraryItem pdf = reading(Source::droppedFile, QStringLiteral("Annual Report"), QStringLiteral("pdf"));
    // A clipboard reading is listed as "Clipboard" whatever title is stored. The title "ignored"
    // lets a row below show that it is not searched.
    const LibraryItem clipboard = reading(
        Source::clipboard, QStringLiteral("ignored"), {}, QStringLiteral("The café on the corner opens at seven."));
    // Neither the title nor a preview contains "pdf", so the match can only come from the kind.
    QTest::newRow("extension in lower case finds the kind label") << pdf << "pdf" << true;
    QTest::newRow("title, any case") << pdf << "annual REPORT" << true;
    QTest::newRow("trimmed before matching") << pdf << "  report\n" << true;
    QTest::newRow("spaces only filter nothing") << pdf << "   " << true;
    QTest::newRow("another kind") << pdf << "docx" << false;
    QTest::newRow("part of Clipboard") << clipboard << "clip" << true;
    QTest::newRow("inside the preview") << clipboard << "corner" << true;
    // This row and the next put the accent once in the text and once in the search, so both sides
    // have to lose their accents before they are compared.
    QTest::newRow("unaccented finds accented") << clipboard << "cafe" << true;
    QTest::newRow("accented finds unaccented") << pdf << "rëport" << true;
    // Full-width letters are code points of their own. They match only if they are folded to the
    // ordinary letters first.
    QTest::newRow("full-width letters") << pdf << QStringLiteral("\uFF52\uFF45\uFF50\uFF4F\uFF52\uFF54") << true;
    QTest::newRow("the stored title of a clipboard reading is not searched") << clipboard << "ignored" << false;
    QTest::newRow("no match") << clipboard << "tea" << false;
}

void LibraryListTest::filter()
{
    QFETCH(LibraryItem, item);
    QFETCH(QString, search);
    QFETCH(bool, listed);
    // With a single item in, the size of the result says whether it is listed.
    QCOMPARE(LibraryListRules::filteredItems({ item }, search).size(), listed ? 1 : 0);
}

void LibraryListTest::tabsSplitBySource()
{
    // The two kinds are added alternately, so that each tab has to pick out its own. The expected
    // titles also fix the order: the reading added last comes first.
    test::MainWindowTestRig rig;
    rig.addText(Source::selectedText, QStringLiteral("Selected words"));
    rig.addDocument(QStringLiteral("Report.pdf"));
    rig.addText(Source::clipboard, QStringLiteral("ignored"));
    rig.addDocument(QStringLiteral("Notes.docx"));
    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::documents, false);
    QCOMPARE(titlesOf(*list.model()), (QStringList { QStringLiteral("Notes"), QStringLiteral("Report") }));
    QCOMPARE(list.titleLabel()->text(), QStringLiteral("Documents"));
    QCOMPARE(list.searchField()->placeholderText(), QStringLiteral("Search documents"));
    // One call has to change the rows, the heading and the search field's placeholder together.
    list.setTab(LibraryTab::history);
    QCOMPARE(titlesOf(*list.model()), (QStringList { QStringLiteral("Clipboard"), QStringLiteral("Selected words") }));
    QCOMPARE(list.titleLabel()->text(), QStringLiteral("History"));
    QCOMPARE(list.searchField()->placeholderText(), QStringLiteral("Search history"));
}

void LibraryListTest::searchFollowsEveryKeystrokeAndClearsOnATabChange()
{
    test::MainWindowTestRig rig;
    rig.addDocument(QStringLiteral("Report.pdf"));
    rig.addDocument(QStringLiteral("Notes.docx"));
    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::documents, false);
    list.show();
    QVERIFY(list.clearButton()->isHidden());
    // No title contains "pd", but the kind label of the first document does. Adding "q" makes
    // "pdq", which matches nothing.
    QTest::keyClicks(list.searchField(), QStringLiteral("pd"));
    QCOMPARE(titlesOf(*list.model()), QStringList { QStringLiteral("Report") });
    QVERIFY(!list.clearButton()->isHidden());
    QTest::keyClicks(list.searchField(), QStringLiteral("q"));
    QCOMPARE(list.content(), Content::noMatches);
    QVERIFY(list.noMatchesLabel()->isVisible());
    QCOMPARE(list.noMatchesLabel()->text(), QStringLiteral("No matches"));

    // Clearing has to empty the text and bring back the rows as well.
    QTest::mouseClick(list.clearButton(), Qt::LeftButton);
    QCOMPARE(list.searchText(), QString());
    QCOMPARE(titlesOf(*list.model()).size(), 2);

    // The search is left in place on purpose, so that the tab change has something to clear.
    list.setSearchText(QStringLiteral("notes"));
    list.setTab(LibraryTab::history);
    QCOMPARE(list.searchText(), QString());
    // An empty history shows its own empty state once the library has loaded.
    QCOMPARE(list.content(), Content::emptyState);
    QCOMPARE(list.emptyTitle()->text(), QStringLiteral("Nothing here yet"));
    // No shortcut trigger was given to this list, so the sentence names the standard keys.
    // emptyHistoryNamesTheDesktopsKeys covers the case with a trigger.
    QCOMPARE(list.emptyBody()->text(),
        QStringLiteral("Text you read with Super+E, from the clipboard, or by pasting is kept here."));
}

void LibraryListTest::importsShowOnlyWhileNothingIsTyped()
{
    test::MainWindowTestRig rig;
    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::documents, false);
    // The empty state needs a loaded library, so this also shows that the rig's library is ready.
    QCOMPARE(list.content(), Content::emptyState);
    QCOMPARE(list.emptyTitle()->text(), QStringLiteral("No documents yet"));

    // Only the record of an import is made here; its id is needed to end it further down.
    const LibraryStore::ImportInProgress entry
        = rig.state->library().beginImport(QUrl::fromLocalFile(QStringLiteral("/docs/Big Book.epub")));
    QCOMPARE(list.content(), Content::list);
    // The row's title is "Reading" and the file's name without its extension.
    QCOMPARE(titlesOf(*list.model()), QStringList { QStringLiteral("Reading Big Book") });
    QVERIFY(list.model()->isImporting(0));
    // The history tab never shows imports.
    list.setTab(LibraryTab::history);
    QCOMPARE(list.content(), Content::emptyState);
    list.setTab(LibraryTab::documents);
    // Even spaces hide the import rows.
    list.setSearchText(QStringLiteral(" "));
    // The import still rules out the empty state although its row is hidden. With a space typed
    // and no item to list, "no matches" is what is left.
    QCOMPARE(list.content(), Content::noMatches);
    QCOMPARE(list.model()->rowCount(), 0);
    list.setSearchText(QString());
    // The import ends without adding an item, so the tab is as empty as at the start.
    rig.state->library().finishImport(entry.id);
    QCOMPARE(list.content(), Content::emptyState);
}

void LibraryListTest::collapsedColumnIgnoresTheSearch()
{
    test::MainWindowTestRig rig;
    rig.addDocument(QStringLiteral("Report.pdf"));
    rig.addDocument(QStringLiteral("Notes.docx"));
    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::documents, false);
    list.resize(60, 400);
    list.show();
    list.setSearchText(QStringLiteral("report"));
    QCOMPARE(list.model()->rowCount(), 1);
    // The search field goes away and the filter is set aside with it: one row becomes two. The
    // text itself is kept for when the column opens again.
    list.setCollapsed(true);
    QVERIFY(!list.searchField()->isVisible());
    QCOMPARE(list.model()->rowCount(), 2);
    const QModelIndex first = list.model()->index(0);
    // Row 0 is the document added last. In a collapsed column its title is given as a tool tip.
    QCOMPARE(list.model()->data(first, Qt::ToolTipRole).toString(), QStringLiteral("Notes"));
    // The artwork arrives some time after it is needed, hence the retry.
    QTRY_VERIFY(list.artworkFor(list.model()->itemAt(0)->id));
    // A kept search that matches nothing still shows "No matches".
    list.setSearchText(QStringLiteral("zzz"));
    QCOMPARE(list.content(), Content::noMatches);
    list.setCollapsed(false);
    QCOMPARE(list.searchText(), QStringLiteral("zzz"));
    QCOMPARE(list.model()->data(first, Qt::ToolTipRole), QVariant());
}

void LibraryListTest::aClickOpensTheReading()
{
    test::MainWindowTestRig rig;
    const LibraryItem report = rig.addDocument(QStringLiteral("Report.pdf"));
    rig.addDocument(QStringLiteral("Notes.docx"));
    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::documents, false);
    list.resize(300, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The row is looked up by id: the report was added first and therefore is not at the top.
    const QRect row = list.listView()->visualRect(list.model()->index(list.model()->rowOf(report.id)));
    // Item views take mouse events on their viewport, and visualRect is in the viewport's
    // coordinates too.
    QTest::mouseClick(list.listView()->viewport(), Qt::LeftButton, {}, row.center());
    QVERIFY(rig.state->playback().item());
    QCOMPARE(rig.state->playback().item()->id, report.id);
    // Opening is also recorded in the library, apart from the playback.
    QCOMPARE(rig.state->library().lastOpenedItemID(), std::optional<QUuid>(report.id));
    QVERIFY(list.listView()->selectionModel()->isSelected(list.model()->index(list.model()->rowOf(report.id))));
    // The section and tab stay as they were.
    QCOMPARE(rig.windowManager->mainWindowSection(), MainWindowSection::library);

    // Unlike a click on a row, the add button does change the section.
    QTest::mouseClick(list.addButton(), Qt::LeftButton);
    QCOMPARE(rig.windowManager->mainWindowSection(), MainWindowSection::add);
    QCOMPARE(list.addButton()->accessibleName(), QStringLiteral("Add to library"));
}

void LibraryListTest::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("Delete") << true;
    QTest::newRow("Cancel") << false;
}

void LibraryListTest::deleteAsksFirst()
{
    QFETCH(bool, confirm);
    test::MainWindowTestRig rig;
    const LibraryItem clipboard = rig.addText(Source::clipboard, QStringLiteral("ignored"), QStringLiteral("Hello"));
    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::history, false);
    list.show();
    // The call returns with the dialog open and does not wait for an answer, which is what lets
    // the test press a button itself.
    list.requestDeletion(clipboard);
    QVERIFY(list.deletionDialog());
    QCOMPARE(list.deletionDialog()->text(), QStringLiteral("Delete \u201CClipboard\u201D?"));
    QCOMPARE(
        list.deletionDialog()->informativeText(), QStringLiteral("It's removed from your library on this computer."));
    QAbstractButton* answer = nullptr;
    // The button is found by its text, so a changed wording leaves `answer` null and fails the
    // check after the loop.
    for (QAbstractButton* button : list.deletionDialog()->buttons()) {
        if (button->text() == (confirm ? QStringLiteral("Delete") : QStringLiteral("Cancel")))
            answer = button;
    }
    QVERIFY(answer);
    answer->click();
    // The pending deletion ends with the click, while the dialog itself may take another turn of
    // the event loop to go.
    QVERIFY(!list.pendingDeletion());
    QTRY_VERIFY(!list.deletionDialog());
    // Delete removes the reading and Cancel keeps it, so its presence is the opposite of
    // `confirm`.
    QCOMPARE(rig.state->library().item(clipboard.id).has_value(), !confirm);
}

void LibraryListTest::theQuestionNamesTheReadingAsItsRowDoes_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("name"); // %1: the date as the details show it
    const QString sixty = QStringLiteral("Fishing boats rocked against the pier while the gulls argued");
    // The two rows on long texts depend on this exact length, so a changed sentence fails here
    // first.
    QCOMPARE(sixty.size(), qsizetype(60));
    const auto gedit = QStringLiteral("Delete \u201Cgedit\u201D?");
    QTest::newRow("a capture of gedit among others: the start of its text")
        << int(Source::selectedText) << "gedit"
        << "Meeting moved to Thursday." << true << gedit << "\u201CMeeting moved to Thursday.\u201D";
    // The character after the sixtieth is a space, so the cut falls between two words and all
    // sixty are kept.
    QTest::newRow("a long text: its first sixty characters")
        << int(Source::selectedText) << "gedit" << sixty + " over the nets." << true << gedit
        << "\u201C" + sixty + "\u2026\u201D";
    // Here the sixtieth character lies inside "arguedly". The whole word is dropped, and the name
    // ends at "gulls".
    QTest::newRow("a long text: cut after a whole word")
        << int(Source::selectedText) << "gedit" << sixty + "ly over the nets." << true << gedit
        << "\u201CFishing boats rocked against the pier while the gulls\u2026\u201D";
    QTest::newRow("a clipboard reading among others")
        << int(Source::clipboard) << "ignored"
        << "Bring the budget figures." << true << "Delete \u201CClipboard\u201D?"
        << "\u201CBring the budget figures.\u201D";
    // With no text to quote, the date tells the readings apart. The test fills in %1 once the item
    // exists.
    QTest::newRow("no text: when it was added") << int(Source::selectedText) << "gedit"
                                                << "" << true << gedit << "Added %1";
    // No other reading has this title, so the question is clear by itself and no name is expected.
    QTest::newRow("the only capture of gedit: the question alone")
        << int(Source::selectedText) << "gedit"
        << "Meeting moved to Thursday." << false << gedit << "";
    QTest::newRow("a document: its title") << int(Source::droppedFile) << "Annual report"
                                           << "Figures." << false << "Delete \u201CAnnual report\u201D?"
                                           << "";
}

// The question names the reading by its display title; where another reading shares that title (two
// captures of one application), the message first names it as its row does. The title bar, which the
// desktop shortens to its width, keeps to the application's name.
void LibraryListTest::theQuestionNamesTheReadingAsItsRowDoes()
{
    QFETCH(int, source);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, shared);
    QFETCH(QString, question);
    QFETCH(QString, name);
    test::MainWindowTestRig rig;
    LibraryItem item = rig.addText(Source(source), title, text);
    if (text.isEmpty()) {
        // Clears the preview on the local copy, which is the item handed to requestDeletion below.
        item.textPreview.reset();
        name = name.arg(DocumentInfoPanel::addedText(item.createdAt));
    }
    // A second reading is added in each case. Only its title varies, so the shared title alone
    // decides whether a name is shown.
    rig.addText(Source(source), shared ? title : QStringLiteral("Another application"),
        QStringLiteral("Another text altogether."));
    // The list opens on the tab that holds the reading.
    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(),
        Source(source) == Source::droppedFile ? LibraryTab::documents : LibraryTab::history, false);
    list.show();
    list.requestDeletion(item);
    QMessageBox* dialog = list.deletionDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->text(), question);
    const QString message = QStringLiteral("It's removed from your library on this computer.");
    // A name stands before the usual message, with an empty line between them.
    QCOMPARE(dialog->informativeText(), name.isEmpty() ? message : name + QStringLiteral("\n\n") + message);
    // With room to spare for the title bar's buttons.
    dialog->ensurePolished();
    // The title is measured in the dialog's font and has to stay under half the dialog's preferred
    // width. The other half is the room for the buttons.
    QVERIFY2(QFontMetrics(dialog->font()).horizontalAdvance(dialog->windowTitle()) < dialog->sizeHint().width() / 2,
        qPrintable(dialog->windowTitle()));
    // Ends the open question before the list is destroyed.
    list.cancelDeletion();
}

void LibraryListTest::deletingTheCurrentReadingEmptiesThePlayer()
{
    test::MainWindowTestRig rig;
    const std::optional<LibraryItem> pasted = rig.readPastedText(QStringLiteral("Read this aloud, please."));
    QVERIFY(pasted);
    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::history, false);
    list.show();
    list.requestDeletion(*pasted);
    // Closing the dialog keeps the reading.
    list.deletionDialog()->reject();
    // Rejecting the dialog counts as Cancel: the request is dropped, and both the library and the
    // player keep the reading.
    QVERIFY(!list.pendingDeletion());
    QVERIFY(rig.state->library().item(pasted->id));
    QVERIFY(rig.state->playback().item());

    // Asking again after a refusal has to work like the first time.
    list.requestDeletion(*pasted);
    list.confirmDeletion();
    // The deleted reading was the current one, so the playback has to let go of it as well.
    QVERIFY(!rig.state->playback().item());
    QVERIFY(!rig.state->library().item(pasted->id));
    QCOMPARE(list.content(), Content::emptyState);
}

void LibraryListTest::lastRowsScrollClearOfTheFoot()
{
    test::MainWindowTestRig rig;
    // Twelve rows are more than a column 400 high can show, so there is something to scroll.
    for (int i = 0; i < 12; ++i)
        rig.addDocument(QStringLiteral("Report %1.pdf").arg(i));
    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::documents, false);
    list.resize(270, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QScrollBar* bar = list.listView()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // The range without any room below, against which the later ranges are compared.
    const int rowsBeyondView = bar->maximum();

    list.setBottomContentMargin(104);
    // No retry here: the range has to grow by the whole margin within the call.
    QCOMPARE(bar->maximum(), rowsBeyondView + 104);
    // Kept when the column is laid out again.
    list.resize(270, 380);
    // The column lost 20 of its height, 400 to 380, so 20 more is out of view. A range of 200
    // would become 304 with the margin and 324 now.
    QTRY_COMPARE(bar->maximum(), rowsBeyondView + 20 + 104);
    bar->setValue(bar->maximum());
    const QModelIndex last = list.model()->index(list.model()->rowCount() - 1);
    // QRect::bottom() is the last pixel inside the row, hence the + 1. At the end of the range the
    // last row stops 104 above the viewport's edge.
    QCOMPARE(list.listView()->visualRect(last).bottom() + 1, list.listView()->viewport()->height() - 104);

    // Rows that fit with the room below do not scroll.
    list.resize(270, 2000);
    // In 2000 the twelve rows and the 104 below them fit together, so nothing is left to scroll.
    QTRY_COMPARE(bar->maximum(), 0);
}

// Counts how often the list's scroll bar shows or hides; past a limit the view is in a fight over its
// range, and the guard takes the room below away so that the fight ends and the test can fail.
class ScrollBarFlips final : public QObject {
public:
    // Watches from construction on, so it is made before the list is shown. It keeps a reference
    // to the list and has to go before it.
    ScrollBarFlips(LibraryList& list)
        : m_list(list)
    {
        list.listView()->verticalScrollBar()->installEventFilter(this);
    }
    // Shows and hides count singly: a bar that appears and goes again makes 2.
    int flips = 0;
    bool stopped = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            // The 41st flip ends the fight. `stopped` is set before the margin changes, because
            // that change can show or hide the bar and come back into this filter.
            if (++flips > 40 && !stopped) {
                stopped = true;
                m_list.setBottomContentMargin(0);
            }
        }
        // The events are only counted and go on to the scroll bar.
        return false;
    }

private:
    LibraryList& m_list;
};

void LibraryListTest::roomBelowTheRowsSettlesAtEveryCount_data()
{
    // Row counts around the boundary where the rows fill the view but not the view and the room
    // below (104) together, at several column heights: `extra` rows beyond those that fit.
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("extra");
    // Three heights with five counts each make 15 cases. At +0 the rows alone fit, so the room
    // below can be what decides whether the bar is needed. A bar that comes and goes with that
    // decision would never settle.
    for (const int height : { 420, 560, 716 }) {
        for (const int extra : { -1, 0, 1, 2, 3 }) {
            QTest::addRow("%d tall, %+d rows", height, extra) << height << extra;
        }
    }
}

void LibraryListTest::roomBelowTheRowsSettlesAtEveryCount()
{
    QFETCH(int, height);
    QFETCH(int, extra);
    test::MainWindowTestRig rig;
    rig.addDocument(QStringLiteral("Measure.pdf"));
    // How many rows fit: measured on a list of one.
    int fitting = 0;
    {
        // The block removes the probe before more documents are added and the real list is built.
        LibraryList probe(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::documents, false);
        probe.resize(270, height);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        const int rowHeight = probe.listView()->visualRect(probe.model()->index(0)).height();
        QVERIFY(rowHeight > 0);
        // Whole rows only: a viewport of 380 with rows of 50 gives 7.
        fitting = probe.listView()->viewport()->height() / rowHeight;
    }
    const int rows = fitting + extra;
    // Starts at 1 because "Measure" is already a row. With 7 fitting and 1 extra, 8 rows are
    // wanted and 7 are added.
    for (int i = 1; i < rows; ++i)
        rig.addDocument(QStringLiteral("Report %1.pdf").arg(i));

    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::documents, false);
    // Installed before the list is shown, so that flips during the first layout count too.
    ScrollBarFlips flips(list);
    list.setBottomContentMargin(104);
    list.resize(270, height);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Gives the event loop up to 20 turns of 5 ms in which a fight would show, and stops early
    // once the guard has stepped in.
    for (int turn = 0; turn < 20 && !flips.stopped; ++turn)
        QTest::qWait(5);
    QVERIFY2(!flips.stopped, "the scroll bar kept showing and hiding");
    // One show and one hide are allowed while the first layout finds its size.
    QVERIFY2(flips.flips <= 2, qPrintable(QStringLiteral("%1 flips").arg(flips.flips)));

    // The range is the rows and the room below, less the view.
    QListView* view = list.listView();
    QScrollBar* bar = view->verticalScrollBar();
    const QModelIndex last = list.model()->index(list.model()->rowCount() - 1);
    // visualRect moves with scrolling, so adding the bar's value gives the height of all rows from
    // the top of the list.
    const int content = view->visualRect(last).bottom() + 1 + bar->value();
    // Rows of 400 in a viewport of 380 give 400 + 104 - 380 = 124. Where everything fits the sum
    // is negative and the range is 0.
    const int expected = std::max(0, content + 104 - view->viewport()->height());
    QCOMPARE(bar->maximum(), expected);
    QCOMPARE(bar->isVisible(), expected > 0);
    if (expected > 0) {
        bar->setValue(bar->maximum());
        QCOMPARE(view->visualRect(last).bottom() + 1, view->viewport()->height() - 104);
    }
}

void LibraryListTest::rowTakesTwoLinesExactlyWhenItsTextRunsPastOne_data()
{
    // `edge`: 0, the text as it is; -1, the most of it repeated that fits on one line; 1, one
    // character more than that.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("edge");
    QTest::newRow("short") << QStringLiteral("A short note") << 0;
    QTest::newRow("long") << QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(4) << 0;
    // The trailing space keeps the words apart when the pattern is repeated.
    QTest::newRow("fits to the edge") << QStringLiteral("minimum wavelength ") << -1;
    QTest::newRow("just past the edge") << QStringLiteral("minimum wavelength ") << 1;
    QTest::newRow("wide letters to the edge") << QStringLiteral("WWMMww") << -1;
    QTest::newRow("wide letters past it") << QStringLiteral("WWMMww") << 1;
    QTest::newRow("Japanese to the edge") << QStringLiteral("日本語の文章です") << -1;
    QTest::newRow("Japanese past it") << QStringLiteral("日本語の文章です") << 1;
    QTest::newRow("Arabic, short") << QStringLiteral("مرحبا بالعالم") << 0;
    QTest::newRow("Arabic past the edge") << QStringLiteral("مرحبا بالعالم ") << 1;
    // Each accent is a code unit of its own after its letter, so the number of characters and the
    // width do not grow together.
    QTest::newRow("accents to the edge") << QStringLiteral("e\u0301te\u0301 ") << -1;
    // Two short lines: the break alone asks for the second line, not the width.
    QTest::newRow("a line break") << QStringLiteral("One\nTwo") << 0;
}

void LibraryListTest::rowTakesTwoLinesExactlyWhenItsTextRunsPastOne()
{
    QFETCH(QString, text);
    QFETCH(int, edge);
    test::MainWindowTestRig rig;
    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::history, false);
    list.resize(270, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // A first reading shows the rows, which then have their width.
    rig.addText(Source::clipboard, QStringLiteral("First"), QStringLiteral("First"));
    // The new reading goes on top, so the one measured later is row 0 and this one moves to row 1.
    QTRY_COMPARE(list.model()->rowCount(), 1);
    // A captured reading's text runs beside its 28-point kind box, 16 points in from either side.
    const qreal width = list.listView()->viewport()->width() - 2 * 16 - 28 - 12;
    // This has to be the font the row draws its title in, or the edge would be measured in the
    // wrong place. With a viewport of 270 the width above is 270 - 32 - 28 - 12 = 198.
    const QFontMetricsF title(UiFont::system(13));
    if (edge != 0) {
        const QString pattern = text;
        text.clear();
        // Each next character is tried before it is added, so the loop ends with the longest text
        // that still fits. The index runs on past the pattern and wraps round to its start.
        for (qsizetype i = 0; title.horizontalAdvance(text + pattern.at(i % pattern.size())) <= width; ++i)
            text += pattern.at(i % pattern.size());
        // Adds the very character that did not fit.
        if (edge > 0)
            text += pattern.at(text.size() % pattern.size());
    }
    rig.addText(Source::clipboard, QStringLiteral("Clipboard"), text);
    QTRY_COMPARE(list.model()->rowCount(), 2);
    // The lines are counted from the trimmed text and not from `edge`. If the character past the
    // edge is a space, trimming removes it and one line is right.
    const QString shown = text.trimmed();
    const int lines = shown.contains(u'\n') || title.horizontalAdvance(shown) > width ? 2 : 1;
    const QFontMetricsF mono(UiFont::tracked(UiFont::monospaced(11), 0.55));
    // The title lines, a gap of 2 and the small line below, but no less than the 28-point box,
    // then 9 above and below. With heights of 16 and 13, one line gives 31 + 18 = 49 and two give
    // 47 + 18 = 65.
    const int expected = std::max(28, int(std::ceil(lines * title.height() + 2 + mono.height()))) + 2 * 9;
    QTRY_COMPARE(list.listView()->visualRect(list.model()->index(0)).height(), expected);
}

// The empty history names the keys the desktop gave the shortcut in its sentence, following it
// while shown, wrapped in full in the narrowest column.
void LibraryListTest::emptyHistoryNamesTheDesktopsKeys_data()
{
    // The helper supplies the columns `said`, what the desktop answers one after another, and
    // `label`, the keys expected in the sentence at the end.
    test::DesktopShortcutKeys::addRows();
}

void LibraryListTest::emptyHistoryNamesTheDesktopsKeys()
{
    QFETCH(QStringList, said);
    QFETCH(QString, label);
    test::MainWindowTestRig rig;
    test::DesktopShortcutKeys desktop;
    // The first answer is given before the list exists, so the list has to pick it up when it gets
    // the trigger.
    desktop.say(said.first());
    LibraryList list(*rig.state, *rig.windowManager, rig.artwork(), LibraryTab::history, false);
    list.setShortcutTrigger(desktop.trigger());
    // The smallest width the screen allows for the list makes the sentence wrap the most.
    list.resize(static_cast<int>(LibraryScreen::listMinimum), 600);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The remaining answers come while the list is on screen. With a single answer the loop does
    // nothing, and the first one is what gets checked.
    for (const QString& words : said.mid(1))
        desktop.say(words);
    QCOMPARE(list.content(), Content::emptyState);
    QCOMPARE(list.emptyBody()->text(),
        QStringLiteral("Text you read with %1, from the clipboard, or by pasting is kept here.").arg(label));
    QLabel* body = list.emptyBody();
    // A label lower than its height for this width would cut off the last line. The retry leaves
    // time for the layout to follow the changed text.
    QTRY_VERIFY(body->height() >= body->heightForWidth(body->width()));
    // The sentence must not run out at the side either.
    QVERIFY(body->geometry().right() < list.emptyState()->width());
}

QTEST_MAIN(LibraryListTest)
#include "tst_librarylist.moc"
