/*
 * Drives the complete main window: drags and drops of files, the rail and its sections, the
 * sign-in card, the floating player card and the room the sections leave for both cards. A test
 * prepares a rig, makes the view on it and then acts through events, buttons or the rig's state,
 * reading the outcome from the window manager, the library, the recorded window opener calls or
 * the geometry of the widgets. State that the window should find at its start is set before
 * makeView; changes it should follow are made afterwards. Geometry is compared in the window's
 * coordinates wherever the widgets have different parents.
 */
#include "MainWindowTestRig.h"
#include "TaskRunner.h"

#include "mainwindow/DocumentInfoPanel.h"
#include "mainwindow/DocumentPane.h"
#include "mainwindow/ErrorStrip.h"
#include "mainwindow/LibraryList.h"
#include "mainwindow/LibraryPanelToggles.h"
#include "mainwindow/LibraryScreen.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/RailButton.h"
#include "mainwindow/RailIconLabel.h"
#include "mainwindow/ResizingDivider.h"
#include "mainwindow/screens/AddScreen.h"
#include "mainwindow/screens/SettingsScreen.h"
#include "player/PlayerCard.h"
#include "speech/SpeechServiceError.h"
#include "ui/kit/EditorialTextEditor.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Preferences.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace lectoria;
using Source = TextCaptureRequest::Source;

namespace {

// The caller owns the view and declares it after the rig, so the view is destroyed first. Tests
// count as running by default, which keeps the launch offer to sign in out of the recorded calls;
// only the test of that offer passes false.
std::unique_ptr<MainWindowView> makeView(test::MainWindowTestRig& rig, bool runningTests = true)
{
    MainWindowServices services;
    services.isRunningTests = runningTests;
    auto view = std::make_unique<MainWindowView>(rig.context(), std::move(services));
    view->resize(1180, 760);
    view->show();
    return view;
}

// Gives an empty URL when the file cannot be opened. The file is closed when the function returns,
// so its contents are on disk before the caller uses the URL.
QUrl writeText(const test::MainWindowTestRig& rig, const QString& name, const QByteArray& text)
{
    const QString path = rig.home.path() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    return QUrl::fromLocalFile(path);
}

// Calls the window's drop handling directly, without drag events. The mime data lives only for
// this call, so the view has to take the URLs from it before returning, even though the import
// goes on later.
void drop(MainWindowView& view, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    view.drop(data);
}

// A drag event whose source proposes `proposed`, as another program's drag arrives (the platform
// would derive the proposal from the keys held).
template <typename Event> struct Proposing : Event {
    // The two fields are protected members of QDropEvent, so only a derived class can set them,
    // and this-> is needed because the base is a template parameter.
    Proposing(QPoint where, Qt::DropActions offered, const QMimeData* data, Qt::DropAction proposed)
        : Event(where, offered, data, Qt::LeftButton, {})
    {
        this->m_defaultAction = proposed;
        // The action starts out as the proposed one, as in a real drag. A handler that merely
        // accepted the event would leave a move in place, and the comparisons of dropAction()
        // would show it.
        this->m_dropAction = proposed;
    }
};

} // namespace

class MainWindowViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Cards and sections are measured right after a change, so none of them may still be moving.
    void initTestCase() { Motion::setAnimationsEnabled(false); }
    void dropOpensTheFilesInOrder();
    void aDropWithoutFilesChangesNothing();
    void onlyFileDragsLightUp_data();
    void onlyFileDragsLightUp();
    void filesAreCopiedNeverMoved_data();
    void filesAreCopiedNeverMoved();
    void textFieldsLetFileDragsPass();
    void eachSectionStartsAfresh();
    void railFollowsSectionAndTab();
    void followsTheOpenedItemByItsSource();
    void signInCardFollowsTheAccount();
    void nothingToReadLiesUnderTheSignInCard_data();
    void nothingToReadLiesUnderTheSignInCard();
    void signInOfferRules_data();
    void signInOfferRules();
    void signInPromptOpensAndActivates();
    void playerCardFloatsAtTheFoot();
    void libraryListKeepsClearOfThePlayerCard_data();
    void libraryListKeepsClearOfThePlayerCard();
    void libraryColumnsReachTheTopEdge();
    void addScreenStaysClearOfThePlayerCard_data();
    void addScreenStaysClearOfThePlayerCard();
};

// A web address between two files is passed over without stopping the files after it: three URLs
// give two items.
void MainWindowViewTest::dropOpensTheFilesInOrder()
{
    test::MainWindowTestRig rig;
    // Starts away from the library so that the change of section caused by the drop can be seen.
    rig.windowManager->setMainWindowSection(MainWindowSection::settings);
    auto view = makeView(rig);
    const QUrl first = writeText(rig, QStringLiteral("First.txt"), "The first file.");
    const QUrl second = writeText(rig, QStringLiteral("Second.txt"), "The second file.");
    drop(*view, { first, QUrl(QStringLiteral("https://example.org/page")), second });
    // The library section shows before the import begins.
    QCOMPARE(rig.windowManager->mainWindowSection(), MainWindowSection::library);
    QVERIFY(qobject_cast<LibraryScreen*>(view->sectionScreen()));
    // The import runs through the event loop, so the items are waited for, while the section above
    // was compared at once.
    QTRY_COMPARE(rig.state->library().items().size(), 2);
    // Opened in drop order: the last one is newest and in the player; the tab follows it.
    QCOMPARE(rig.state->library().items().at(0).title, QStringLiteral("Second"));
    QCOMPARE(rig.state->library().items().at(1).title, QStringLiteral("First"));
    QCOMPARE(rig.state->playback().item()->title, QStringLiteral("Second"));
    QCOMPARE(rig.windowManager->libraryTab(), LibraryTab::documents);
    QVERIFY(!view->dropHighlight()->isVisible());
}

// Without a single local file a drop does nothing at all: no change of section, no item and no
// error message. The add section is chosen because a jump to the library would show.
void MainWindowViewTest::aDropWithoutFilesChangesNothing()
{
    test::MainWindowTestRig rig;
    rig.windowManager->setMainWindowSection(MainWindowSection::add);
    auto view = makeView(rig);
    drop(*view, { QUrl(QStringLiteral("https://example.org/a.pdf")) });
    QCOMPARE(rig.windowManager->mainWindowSection(), MainWindowSection::add);
    QVERIFY(rig.state->library().items().isEmpty());
    QCOMPARE(rig.state->lastErrorMessage(), std::nullopt);
}

// One local file among the URLs is enough for the drag to be taken. A web address alone is refused
// even though it is a URL.
void MainWindowViewTest::onlyFileDragsLightUp_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a file") << QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf")) } << true;
    QTest::newRow("a web page and a file") << QList<QUrl> { QUrl(QStringLiteral("https://example.org")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf")) }
                                           << true;
    QTest::newRow("a web page") << QList<QUrl> { QUrl(QStringLiteral("https://example.org")) } << false;
    QTest::newRow("text only") << QList<QUrl>() << false;
}

void MainWindowViewTest::onlyFileDragsLightUp()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, accepted);
    test::MainWindowTestRig rig;
    auto view = makeView(rig);
    QMimeData data;
    // An empty list stands for the row that drags text without any URLs.
    if (urls.isEmpty())
        data.setText(QStringLiteral("some text"));
    else
        data.setUrls(urls);
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view.get(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // The highlight has to agree with the answer given to the drag, so a refused drag never lights
    // the window up.
    QCOMPARE(view->dropHighlight()->isVisible(), accepted);
    // Sent after a refused drag too, where the highlight simply has to stay hidden.
    QDragLeaveEvent leave;
    QApplication::sendEvent(view.get(), &leave);
    QVERIFY(!view->dropHighlight()->isVisible());
}

void MainWindowViewTest::filesAreCopiedNeverMoved_data()
{
    QTest::addColumn<Qt::DropActions>("offered");
    QTest::addColumn<Qt::DropAction>("proposed");
    // The action the window must answer with. It copies if copying is offered, otherwise links,
    // and refuses when a move is all there is.
    QTest::addColumn<std::optional<Qt::DropAction>>("taken"); // none: refused

    // A file manager proposes a move between folders of one disk; a move would delete the original.
    QTest::newRow("copy or move, move proposed")
        << Qt::DropActions(Qt::CopyAction | Qt::MoveAction) << Qt::MoveAction << std::optional(Qt::CopyAction);
    QTest::newRow("every action, move proposed") << Qt::DropActions(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
                                                 << Qt::MoveAction << std::optional(Qt::CopyAction);
    QTest::newRow("copy") << Qt::DropActions(Qt::CopyAction) << Qt::CopyAction << std::optional(Qt::CopyAction);
    // Without a copy on offer the link is taken, which leaves the original in its place as well.
    QTest::newRow("link or move, move proposed")
        << Qt::DropActions(Qt::LinkAction | Qt::MoveAction) << Qt::MoveAction << std::optional(Qt::LinkAction);
    QTest::newRow("move only") << Qt::DropActions(Qt::MoveAction) << Qt::MoveAction << std::optional<Qt::DropAction>();
}

void MainWindowViewTest::filesAreCopiedNeverMoved()
{
    QFETCH(Qt::DropActions, offered);
    QFETCH(Qt::DropAction, proposed);
    QFETCH(std::optional<Qt::DropAction>, taken);

    test::MainWindowTestRig rig;
    auto view = makeView(rig);
    QMimeData data;
    data.setUrls({ writeText(rig, QStringLiteral("Notes.txt"), "Words to keep.") });
    const QPoint where(400, 300);

    // Enter, move and drop are sent in the order of a real drag, and the window has to replace the
    // proposed action in each of them, not only in the last.
    Proposing<QDragEnterEvent> enter(where, offered, &data, proposed);
    QApplication::sendEvent(view.get(), &enter);
    QCOMPARE(enter.isAccepted(), taken.has_value());
    QCOMPARE(view->dropHighlight()->isVisible(), taken.has_value());
    Proposing<QDragMoveEvent> move(where, offered, &data, proposed);
    QApplication::sendEvent(view.get(), &move);
    QCOMPARE(move.isAccepted(), taken.has_value());
    Proposing<QDropEvent> dropped(where, offered, &data, proposed);
    QApplication::sendEvent(view.get(), &dropped);
    QCOMPARE(dropped.isAccepted(), taken.has_value());
    QVERIFY(!view->dropHighlight()->isVisible());
    // A refused drop must not import anything. The events are processed once so that an import
    // begun by mistake gets a chance to run, and the return keeps the empty optional from being
    // read below.
    if (!taken) {
        QCoreApplication::processEvents();
        QVERIFY(rig.state->library().items().isEmpty());
        return;
    }
    // What the source is told it did to the file.
    QCOMPARE(enter.dropAction(), *taken);
    QCOMPARE(move.dropAction(), *taken);
    QCOMPARE(dropped.dropAction(), *taken);
    QTRY_COMPARE(rig.state->library().items().size(), 1);
    // The item's title is the file's name without its ending.
    QCOMPARE(rig.state->library().items().first().title, QStringLiteral("Notes"));
}

void MainWindowViewTest::textFieldsLetFileDragsPass()
{
    test::MainWindowTestRig rig;
    rig.windowManager->setMainWindowSection(MainWindowSection::add);
    auto view = makeView(rig);
    auto* add = qobject_cast<AddScreen*>(view->sectionScreen());
    QVERIFY(add);
    // The editor may be built on either kind of text widget. In both it is the viewport that
    // receives drag events, so the event is sent there and not to the editor.
    QWidget* field = add->editor()->findChild<QTextEdit*>() ? add->editor()->findChild<QTextEdit*>()->viewport()
                                                            : add->editor()->findChild<QPlainTextEdit*>()->viewport();
    QMimeData files;
    // Only the URL matters when a drag enters, so no such file has to exist.
    files.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/Report.pdf")) });
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
    // QApplication offers a drag that the field does not accept to its parent widgets, and this is
    // how it reaches the window.
    QApplication::sendEvent(field, &enter);
    // The window takes the drag, not the field.
    QVERIFY(view->dropHighlight()->isVisible());
    QDragLeaveEvent leave;
    QApplication::sendEvent(view.get(), &leave);

    // Plain text is still the field's.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(field, &textEnter);
    QVERIFY(textEnter.isAccepted());
    // The field's own acceptance must end the search for a taker, or the window would light up for
    // a drag of plain words.
    QVERIFY(!view->dropHighlight()->isVisible());
}

void MainWindowViewTest::eachSectionStartsAfresh()
{
    test::MainWindowTestRig rig;
    auto view = makeView(rig);
    QVERIFY(qobject_cast<LibraryScreen*>(view->sectionScreen()));
    // QPointer turns null when its widget is destroyed. It is checked right after the click with
    // no event loop in between, so the old screen has to be deleted at once, not hidden or left
    // for later.
    QPointer<QWidget> library = view->sectionScreen();
    view->railButton(QStringLiteral("Add to library"))->click();
    QVERIFY(qobject_cast<AddScreen*>(view->sectionScreen()));
    QVERIFY(!library);
    QVERIFY(!view->panelToggles()->listToggle()->isVisible());
    view->railButton(QStringLiteral("Settings"))->click();
    QVERIFY(qobject_cast<SettingsScreen*>(view->sectionScreen()));
    view->railButton(QStringLiteral("Documents"))->click();
    QVERIFY(qobject_cast<LibraryScreen*>(view->sectionScreen()));
    // The toggles belong to the library, so they come back with it after having been hidden in the
    // other sections.
    QVERIFY(view->panelToggles()->listToggle()->isVisible());
    // The library list scrolls clear of the player card like the other sections.
    QCOMPARE(qobject_cast<LibraryScreen*>(view->sectionScreen())->list()->bottomContentMargin(),
        MainWindowView::bottomContentMargin);
}

void MainWindowViewTest::railFollowsSectionAndTab()
{
    test::MainWindowTestRig rig;
    // Both are set before the window is made, so the rail has to read them at its start instead of
    // waiting for a change.
    rig.windowManager->setMainWindowSection(MainWindowSection::settings);
    rig.windowManager->setLibraryTab(LibraryTab::history);
    auto view = makeView(rig);
    QStringList names;
    for (RailButton* button : view->railButtons())
        names.append(button->accessibleName());
    QCOMPARE(names,
        (QStringList { QStringLiteral("Documents"), QStringLiteral("History"), QStringLiteral("Add to library"),
            QStringLiteral("Support"), QStringLiteral("Settings") }));
    QVERIFY(view->railButton(QStringLiteral("Settings"))->isSelected());
    // The tab is History, but the section shown is Settings. A library button is selected only
    // when its section and its tab both match.
    QVERIFY(!view->railButton(QStringLiteral("History"))->isSelected());
    // "Documents" from the settings: the library section and its Documents tab.
    view->railButton(QStringLiteral("Documents"))->click();
    QCOMPARE(rig.windowManager->mainWindowSection(), MainWindowSection::library);
    QCOMPARE(rig.windowManager->libraryTab(), LibraryTab::documents);
    QVERIFY(view->railButton(QStringLiteral("Documents"))->isSelected());
    // "Add to library" is white on ink whether selected or not.
    RailButton* add = view->railButton(QStringLiteral("Add to library"));
    QCOMPARE(RailIconLabel::look(add->isSelected(), true).foreground, Palette::white());
    QCOMPARE(add->toolTip(), QStringLiteral("Add to library"));
}

// A pasted text belongs to the History tab and a document to Documents, so selecting a reading
// moves the tab to the one where it is listed, while the section stays as it is.
void MainWindowViewTest::followsTheOpenedItemByItsSource()
{
    test::MainWindowTestRig rig;
    const LibraryItem pasted = rig.addText(Source::manualPaste, QStringLiteral("Pasted"));
    const LibraryItem document = rig.addDocument(QStringLiteral("Report.pdf"));
    // The reading open when the window appears does not move the tab.
    rig.state->playback().select(pasted);
    auto view = makeView(rig);
    // The pasted text is already open and would belong to History, but only a change made while
    // the window exists moves the tab.
    QCOMPARE(rig.windowManager->libraryTab(), LibraryTab::documents);
    rig.windowManager->setMainWindowSection(MainWindowSection::settings);
    rig.state->playback().select(document);
    QCOMPARE(rig.windowManager->libraryTab(), LibraryTab::documents);
    // The step before left the tab at Documents, where it already was; this one proves that
    // selecting a reading really moves it.
    rig.state->playback().select(pasted);
    QCOMPARE(rig.windowManager->libraryTab(), LibraryTab::history);
    // The section stays; an empty player leaves the tab.
    QCOMPARE(rig.windowManager->mainWindowSection(), MainWindowSection::settings);
    rig.state->playback().clear();
    QCOMPARE(rig.windowManager->libraryTab(), LibraryTab::history);
}

void MainWindowViewTest::signInCardFollowsTheAccount()
{
    // The argument makes a rig whose account is signed in, so the card has to be absent first and
    // then appear.
    test::MainWindowTestRig rig(true);
    QVERIFY(rig.state->account().isSignedIn());
    auto view = makeView(rig);
    QVERIFY(!view->signInCard());
    test::run(rig.state->account().signOut());
    QVERIFY(view->signInCard());
    QVERIFY(view->signInCard()->isVisible());
    QCOMPARE(view->signInButton()->text(), QStringLiteral("Sign in"));
    GlassCard* glass = view->signInCard();
    // The widget is larger than the card that is seen, because it includes room for the shadow.
    // The margins are taken off before any position is compared.
    const QRect card = glass->geometry().marginsRemoved(GlassCard::shadowMargins());
    // 12 below the band of the toggles.
    QCOMPARE(card.top(), MainWindowView::topBandHeight + 12);
    // The card's padding, counted once: 18 leading, 14 trailing, 14 above and below its texts.
    QLabel* title = nullptr;
    QLabel* body = nullptr;
    // The texts are found by their wording, and the check below stops the test if either is
    // missing.
    for (QLabel* label : glass->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Sign in to start listening"))
            title = label;
        else if (label->text().startsWith(QStringLiteral("Lectoria reads")))
            body = label;
    }
    QVERIFY(title && body);
    // In the coordinates of the glass widget itself, the same ones its labels' geometry uses, so
    // they can be subtracted directly.
    const QRect inner = glass->cardRect();
    QCOMPARE(title->geometry().top() - inner.top(), 14);
    QCOMPARE(title->geometry().left() - inner.left(), 18);
    // bottom() is the last row inside the label, hence the extra 1: a title ending at row 40 and a
    // body starting at row 44 leave rows 41 to 43, a gap of 3. The comparisons of two bottoms or
    // two right edges need no such correction.
    QCOMPARE(body->geometry().top() - title->geometry().bottom() - 1, 3);
    QCOMPARE(inner.bottom() - body->geometry().bottom(), 14);
    QCOMPARE(inner.right() - view->signInButton()->geometry().right(), 14);
    // The explanation is never cut: its label has the height its lines need.
    QCOMPARE(body->height(), body->heightForWidth(body->width()));
    view->signInButton()->click();
    // Opened without bringing the application forward; under the test host no offer was made.
    QCOMPARE(rig.windowOpener.calls, QStringList { QStringLiteral("open sign-in") });
}

void MainWindowViewTest::nothingToReadLiesUnderTheSignInCard_data()
{
    // The section travels as an int and is cast back in the test.
    QTest::addColumn<int>("sectionNumber");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("readingOpen");
    const QSize first(1180, 760);
    // The narrower window leaves less room beside the card, so more columns can come to lie under
    // it, above all with the details open.
    const QSize smallest(1000, 660);
    const int library = int(MainWindowSection::library);
    QTest::newRow("library, nothing open") << library << first << false;
    QTest::newRow("library at the smallest size") << library << smallest << false;
    QTest::newRow("a reading with its details at the smallest size") << library << smallest << true;
    QTest::newRow("add screen") << int(MainWindowSection::add) << first << false;
    QTest::newRow("settings") << int(MainWindowSection::settings) << smallest << false;
}

// Signing out brings the card in over the section: the prompt, the error strip and any column the
// card spans move below its bottom edge.
void MainWindowViewTest::nothingToReadLiesUnderTheSignInCard()
{
    QFETCH(int, sectionNumber);
    const auto section = MainWindowSection(sectionNumber);
    QFETCH(QSize, size);
    QFETCH(bool, readingOpen);
    test::MainWindowTestRig rig(true);
    // A stored reading: one whose text cannot be read is closed again once its load fails.
    if (readingOpen)
        QVERIFY(rig.readPastedText(QStringLiteral("Some words.")));
    // Set before the window is made, so the strip is there in whichever section the row shows and
    // can serve as the first thing to measure.
    rig.state->setLastErrorMessage(QStringLiteral("There isn't enough space on the disk."));
    rig.windowManager->setMainWindowSection(section);
    auto view = makeView(rig);
    view->resize(size);
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));

    // What the user must be able to read in this section.
    auto readables = [&view] {
        QList<QWidget*> widgets;
        QWidget* screen = view->sectionScreen();
        widgets.append(screen->findChild<ErrorStrip*>());
        if (auto* library = qobject_cast<LibraryScreen*>(screen)) {
            widgets.append(library->list()->searchField());
            widgets.append(library->list()->titleLabel());
            if (library->detailsPanel())
                widgets.append(library->detailsPanel());
            // isVisibleTo asks whether the header would show within the library screen, whatever
            // the state of the widgets above it.
            if (library->pane()->header()->isVisibleTo(library))
                widgets.append(library->pane()->header()->titleLabel());
            for (QLabel* label : library->pane()->findChildren<QLabel*>()) {
                if (label->text().startsWith(QStringLiteral("Pick a reading")))
                    widgets.append(label);
            }
        }
        return widgets;
    };
    // The widgets have different parents, so each place is mapped into the window's coordinates
    // before it is compared.
    auto placeOf = [&view](QWidget* widget) { return QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size()); };
    const QList<QWidget*> signedIn = readables();
    // An open reading gives the strip, the search field, the list's title, the details and the
    // header's title: 5. An empty library gives the strip, the search field, the title and the
    // prompt: 4. The other sections give the strip alone. A prompt whose wording changed would be
    // noticed here instead of silently dropping out.
    QCOMPARE(signedIn.size(), section == MainWindowSection::library ? (readingOpen ? 5 : 4) : 1);
    QVERIFY(!signedIn.contains(nullptr));
    const QRect strip = placeOf(signedIn.first());
    // While somebody is signed in the strip lies directly under the band, so its later place can
    // only come from the card.
    QCOMPARE(strip.top(), MainWindowView::topBandHeight);

    test::run(rig.state->account().signOut());
    QVERIFY(view->signInCard());
    // Lets the layouts settle after the card came in, before anything is measured.
    QCoreApplication::processEvents();
    const QRect card = view->signInCard()->geometry().marginsRemoved(GlassCard::shadowMargins());
    // The card's geometry is relative to its parent, so its corner is mapped into the window like
    // the other places.
    const QRect cardInView(view->signInCard()->parentWidget()->mapTo(view.get(), card.topLeft()), card.size());
    const QList<QWidget*> signedOut = readables();
    QVERIFY(!signedOut.contains(nullptr));
    for (QWidget* widget : signedOut) {
        const QRect place = placeOf(widget);
        // A hidden widget would keep clear of the card without being readable, so being visible is
        // checked as well.
        QVERIFY2(widget->isVisibleTo(view.get()), widget->metaObject()->className());
        // Intersection needs an overlap in both directions: a column beside the card may stay at
        // its height, and only what the card spans has to move down.
        QVERIFY2(!place.intersects(cardInView),
            qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 under the card at %6,%7 %8x%9")
                           .arg(QString::fromLatin1(widget->metaObject()->className()))
                           .arg(place.x())
                           .arg(place.y())
                           .arg(place.width())
                           .arg(place.height())
                           .arg(cardInView.x())
                           .arg(cardInView.y())
                           .arg(cardInView.width())
                           .arg(cardInView.height())));
    }
    // The strip starts right under the card, not further down.
    QCOMPARE(placeOf(signedOut.first()).top(), cardInView.bottom() + 1 + LibraryScreen::coveredGap);
}

// The offer needs three things at once: nobody signed in, no test host and no earlier offer in
// this launch. Each later row changes one of them and expects no call.
void MainWindowViewTest::signInOfferRules_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("runningTests");
    QTest::addColumn<bool>("offeredBefore");
    QTest::addColumn<QStringList>("calls");
    const QStringList offer { QStringLiteral("open sign-in") };
    QTest::newRow("nobody signed in") << false << false << false << offer;
    QTest::newRow("signed in") << true << false << false << QStringList();
    QTest::newRow("under the test host") << false << true << false << QStringList();
    QTest::newRow("offered earlier in this launch") << false << false << true << QStringList();
}

void MainWindowViewTest::signInOfferRules()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, runningTests);
    QFETCH(bool, offeredBefore);
    QFETCH(QStringList, calls);
    test::MainWindowTestRig rig(signedIn);
    rig.windowManager->setHasOfferedSignInAtLaunch(offeredBefore);
    // The session check ended before the window appeared: the offer is still made.
    QVERIFY(rig.state->account().hasCheckedSession());
    auto view = makeView(rig, runningTests);
    QCOMPARE(rig.windowOpener.calls, calls);
    // Once per launch: a window made again, or a later sign-out, offers nothing more.
    view.reset();
    view = makeView(rig, runningTests);
    // In the signed-in row this is the first moment with nobody signed in, and it still must not
    // bring an offer.
    if (signedIn)
        test::run(rig.state->account().signOut());
    // The calls add up in one list, so finding the same list again means that the second window
    // and the sign-out added nothing.
    QCOMPARE(rig.windowOpener.calls, calls);
    // The card does not depend on the offer. By now nobody is signed in in any row, so it has to
    // show in all of them.
    QVERIFY(view->signInCard());
}

// Playing without an account opens the sign-in window and brings the application forward, unlike
// the card's button, which only opens it. It happens on every such error, not once per launch: two
// calls for the first and 4 after the second.
void MainWindowViewTest::signInPromptOpensAndActivates()
{
    test::MainWindowTestRig rig(true);
    auto view = makeView(rig);
    rig.state->handlePlaybackError(std::make_exception_ptr(SpeechServiceError::signInRequired()));
    QCOMPARE(rig.windowOpener.calls, (QStringList { QStringLiteral("open sign-in"), QStringLiteral("activate") }));
    rig.state->handlePlaybackError(std::make_exception_ptr(SpeechServiceError::signInRequired()));
    QCOMPARE(rig.windowOpener.calls.size(), 4);
}

void MainWindowViewTest::playerCardFloatsAtTheFoot()
{
    test::MainWindowTestRig rig;
    auto view = makeView(rig);
    PlayerCard* card = view->playerCard();
    const QMargins shadow = GlassCard::shadowMargins();
    const QRect cardRect = card->geometry().marginsRemoved(shadow);
    QCOMPARE(cardRect.width(), 640);
    QCOMPARE(cardRect.height(), PlayerCard::kHeight);
    // The distance from the card's last row to the foot of its parent, with 1 taken off because
    // bottom() is inclusive.
    QCOMPARE(card->parentWidget()->height() - cardRect.bottom() - 1, 14);
    // Centred over the section.
    const int rightMargin = card->parentWidget()->width() - cardRect.right() - 1;
    // An odd remainder cannot be split evenly: 461 left over gives 230 on one side and 231 on the
    // other, so a difference of 1 is allowed.
    QVERIFY2(qAbs(cardRect.left() - rightMargin) <= 1,
        qPrintable(QStringLiteral("%1 %2").arg(cardRect.left()).arg(rightMargin)));
    view->resize(600, 700);
    // Too narrow for 640, so the card gives up width and keeps 40 in total at its sides. A parent
    // 540 wide would give a card of 500. The parent's width is used because it need not equal the
    // window's.
    QTRY_COMPARE(card->geometry().marginsRemoved(shadow).width(), card->parentWidget()->width() - 40);
}

// The card is 640 wide and centred, so it starts at (width - 640) / 2 of its area. It reaches over
// a list of 270 while that area is narrower than 1180, and over a collapsed one of 60 only while
// it is narrower than 760. The last row therefore expects no overlap even in the smallest window.
void MainWindowViewTest::libraryListKeepsClearOfThePlayerCard_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<bool>("cardSpansTheList");
    QTest::newRow("smallest window") << QSize(1000, 660) << false << true;
    QTest::newRow("first size") << QSize(1180, 760) << false << true;
    QTest::newRow("wide enough for the card to pass the list") << QSize(1400, 800) << false << false;
    QTest::newRow("collapsed list at the smallest size") << QSize(1000, 660) << true << false;
}

// A library longer than the window: where the player card spans the list's column, the rows and the
// scroll bar end above the card; elsewhere the column reaches the foot.
void MainWindowViewTest::libraryListKeepsClearOfThePlayerCard()
{
    QFETCH(QSize, size);
    QFETCH(bool, collapsed);
    QFETCH(bool, cardSpansTheList);
    test::MainWindowTestRig rig;
    rig.preferences->setValue(Preferences::libraryListIsCollapsed, collapsed);
    // Enough rows to need scrolling even in the tallest window of the rows above, which the wait
    // for a scroll range confirms.
    for (int i = 0; i < 30; ++i)
        rig.addDocument(QStringLiteral("Chapter %1.txt").arg(i), QStringLiteral("Words of chapter %1.").arg(i));
    auto view = makeView(rig);
    view->resize(size);
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QCoreApplication::processEvents();
    auto* screen = qobject_cast<LibraryScreen*>(view->sectionScreen());
    QVERIFY(screen);
    QListView* rows = screen->list()->listView();
    QVERIFY(rows->isVisible());
    QTRY_VERIFY(rows->verticalScrollBar()->maximum() > 0);
    const QRect card = view->playerCard()->geometry().marginsRemoved(GlassCard::shadowMargins());
    const QRect cardInView(view->playerCard()->parentWidget()->mapTo(view.get(), card.topLeft()), card.size());
    auto placeOf = [&view](QWidget* widget) { return QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size()); };
    const QRect viewport = placeOf(rows->viewport());
    // The viewport is where rows are painted, so keeping it off the card keeps any row off it at
    // any scroll position.
    QVERIFY(!viewport.intersects(cardInView));
    // A style may leave the scroll bar hidden, and then there is no place to compare.
    if (rows->verticalScrollBar()->isVisible())
        QVERIFY(!placeOf(rows->verticalScrollBar()).intersects(cardInView));
    const QRect column = placeOf(screen->list());
    if (cardSpansTheList) {
        // First confirms what the row claims, that column and card share some of the window's
        // width. Otherwise the comparison of heights would say little.
        QVERIFY(column.left() < cardInView.right() && column.right() >= cardInView.left());
        QCOMPARE(column.bottom() + 1, cardInView.top() - LibraryScreen::coveredGap);
    } else {
        // A column the card does not touch ends at the window's last row and gives up no height.
        QCOMPARE(column.bottom(), view->height() - 1);
    }
    // Scrolled to its end, the last row shows whole above the card.
    rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QModelIndex last = rows->model()->index(rows->model()->rowCount() - 1, 0);
    // visualRect is relative to the viewport, not to the list view, so it is mapped from there.
    const QRect lastRow(
        rows->viewport()->mapTo(view.get(), rows->visualRect(last).topLeft()), rows->visualRect(last).size());
    // Being contained whole, rather than merely touching the viewport, rules out a last row that
    // is cut off.
    QVERIFY(viewport.contains(lastRow));
    QVERIFY(!lastRow.intersects(cardInView));
}

void MainWindowViewTest::libraryColumnsReachTheTopEdge()
{
    test::MainWindowTestRig rig;
    // A stored reading: one whose text cannot be read is closed again once its load fails.
    QVERIFY(rig.readPastedText(QStringLiteral("Some words.")));
    auto view = makeView(rig);
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    auto* screen = qobject_cast<LibraryScreen*>(view->sectionScreen());
    QVERIFY(screen);
    // On a busy machine the window manager may settle the window's size after it is exposed.
    QTRY_VERIFY(screen->detailsPanel() && screen->listDivider() && screen->detailsDivider());
    QTRY_COMPARE(screen->listDivider()->height(), view->height());
    // The columns' edges run from the window's top edge to its foot.
    for (QWidget* edge :
        { static_cast<QWidget*>(screen->listDivider()), static_cast<QWidget*>(screen->detailsDivider()) }) {
        // The dividers start at the window's top edge although the list and the details start
        // below the band, so the edges pass through the band beside the toggles.
        QCOMPARE(edge->mapTo(view.get(), QPoint(0, 0)).y(), 0);
        QCOMPARE(edge->height(), view->height());
    }
    // Their content starts below the band that holds the toggles, which sit in it.
    QCOMPARE(screen->list()->mapTo(view.get(), QPoint(0, 0)).y(), MainWindowView::topBandHeight);
    QCOMPARE(screen->detailsPanel()->mapTo(view.get(), QPoint(0, 0)).y(), MainWindowView::topBandHeight);
    for (QWidget* toggle : { static_cast<QWidget*>(view->panelToggles()->listToggle()),
             static_cast<QWidget*>(view->panelToggles()->detailsToggle()) }) {
        QVERIFY(toggle->isVisible());
        const QRect place(toggle->mapTo(view.get(), QPoint(0, 0)), toggle->size());
        // bottom() is inclusive, so the last row allowed is the band's height less 1.
        QVERIFY(place.top() >= 0 && place.bottom() < MainWindowView::topBandHeight);
    }
    // The details' paper reaches up through the band.
    const QImage picture = view->grab().toImage();
    // The grabbed picture is in device pixels, while widget positions are in logical ones. The
    // point is multiplied by the ratio, or on a scaled display another spot would be read.
    const qreal ratio = picture.devicePixelRatio();
    // From the middle of the panel's top edge up by a quarter of the band's height, which lands
    // inside the band, above the panel itself.
    const QPoint inBand = screen->detailsPanel()->mapTo(view.get(), QPoint(screen->detailsPanel()->width() / 2, 0))
        - QPoint(0, MainWindowView::topBandHeight / 4);
    QCOMPARE(picture.pixelColor(inBand * ratio), Palette::paper());

    // Other sections start below the band, and below the sign-in card shown there to nobody signed in.
    rig.windowManager->setMainWindowSection(MainWindowSection::settings);
    // The rig is made without an account, so the card is there and pushes the section down by its
    // own height and the gap.
    QVERIFY(view->signInCard());
    const QRect signInCard = view->signInCard()->geometry().marginsRemoved(GlassCard::shadowMargins());
    QCOMPARE(view->sectionScreen()->mapTo(view.get(), QPoint(0, 0)).y(),
        signInCard.bottom() + 1 + LibraryScreen::coveredGap);
}

void MainWindowViewTest::addScreenStaysClearOfThePlayerCard_data()
{
    QTest::addColumn<bool>("error");
    // The error strip takes height from the screen, so the second row has less room above the
    // player card.
    QTest::newRow("no error") << false;
    QTest::newRow("an error on the strip") << true;
}

// At the window's first size the add screen's controls show above the floating player card; at its
// smallest size everything scrolls clear of it.
void MainWindowViewTest::addScreenStaysClearOfThePlayerCard()
{
    QFETCH(bool, error);
    // Signed in: no sign-in card takes room at the top.
    test::MainWindowTestRig rig(true);
    if (error)
        rig.state->setLastErrorMessage(QStringLiteral("There's no text on the clipboard."));
    rig.windowManager->setMainWindowSection(MainWindowSection::add);
    auto view = makeView(rig);
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    auto* screen = qobject_cast<AddScreen*>(view->sectionScreen());
    QVERIFY(screen);
    QWidget* hint = nullptr;
    // The label is found by its words, ignoring case, because it may be shown in capitals.
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        if (label->text().compare(QStringLiteral("From any app"), Qt::CaseInsensitive) == 0)
            hint = label;
    }
    QVERIFY(hint);
    const QRect card = view->playerCard()->geometry().marginsRemoved(GlassCard::shadowMargins());
    // The last row of pixels belonging to the widget, in the window's coordinates.
    auto bottomOf = [&view](QWidget* widget) { return widget->mapTo(view.get(), QPoint(0, widget->height() - 1)).y(); };
    QCoreApplication::processEvents();
    QVERIFY2(bottomOf(screen->addButton()) < card.top(),
        qPrintable(QStringLiteral("%1 against %2").arg(bottomOf(screen->addButton())).arg(card.top())));
    // With the strip in place only the button has to show without scrolling; the hint further down
    // may need it.
    if (!error)
        QVERIFY2(bottomOf(hint) < card.top(),
            qPrintable(QStringLiteral("%1 against %2").arg(bottomOf(hint)).arg(card.top())));

    // The smallest window: scrolled to its end, the last line is clear of the card too.
    view->resize(1000, 620);
    QScrollArea* scroll = screen->findChild<QScrollArea*>();
    // The new size reaches the scroll area through the event loop, so its range is waited for. A
    // range of 0 would mean that nothing needs scrolling, and the last check would not test it.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // Measured again because the card moved with the foot of the window; the earlier rectangle
    // belongs to the larger size.
    const QRect smallCard = view->playerCard()->geometry().marginsRemoved(GlassCard::shadowMargins());
    QVERIFY(bottomOf(hint) < smallCard.top());
}

// Makes a main() with its own application object, so this class runs as a program by itself.
QTEST_MAIN(MainWindowViewTest)
#include "tst_mainwindowview.moc"
