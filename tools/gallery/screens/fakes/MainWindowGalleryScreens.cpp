// The main window at its designed size over the real coordinator in a private home: the empty
// library, a PDF open with its details, a text reading being read with the spoken word marked, the
// collapsed list, an error on the strip (over the library, over a reading read from further down,
// over the add screen, signed out under the sign-in card), files dragged over the window, the delete
// question, the find bar over a reading whose spoken word is out of view, a long library at the
// window's smallest size under the player card, and the empty history and the add screen naming the
// keys the desktop's portal gave the shortcut; a Word document's pages, a capture being read, and the
// context menus of a row and of the search field.
#include "Gallery.h"
#include "GalleryApplication.h"
#include "GalleryFixtures.h"

#include "TaskRunner.h"
#include "app/WindowManager.h"
#include "mainwindow/DocumentPane.h"
#include "mainwindow/LibraryList.h"
#include "mainwindow/LibraryScreen.h"
#include "mainwindow/MainWindowView.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Preferences.h"
#include "ui/readers/PlaybackReader.h"
#include "ui/readers/ReaderController.h"
#include "ui/readers/ReaderFindBar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace lectoria::gallery {

namespace {

constexpr QSize kWindow { 1180, 760 };
constexpr QSize kSmallestWindow { 1000, 660 };

const QString kArticle = QStringLiteral(
    "The harbour was quiet that morning. Fishing boats rocked against the pier while the gulls argued over "
    "the nets, and the first ferry of the day slid out past the lighthouse.\n\n"
    "By noon the fog had lifted. Visitors walked the towpath to the old mill, where the water wheel still "
    "turns on feast days, and the bakery sold out of bread before one o'clock.\n\n"
    "In the evening the lamps along the quay came on one by one, and the town settled into the long quiet of "
    "late summer.");

struct Look {
    bool signedIn = true;
    bool collapsed = false;
    std::optional<QString> error;
    // The desktop's words for the shortcut's keys.
    QString trigger;
};

// The window's content with the objects it shows, kept alive as long as the picture needs them.
class MainWindowPage final : public QWidget {
public:
    explicit MainWindowPage(const Look& look)
        : application(look.signedIn)
        , windowManager(workspace, [this] { return application.state->settings(); })
        , preferences(std::make_unique<QSettings>(
              application.home.configHome() + QStringLiteral("/preferences.conf"), QSettings::IniFormat))
        , icons([](const QString&) { return std::optional<QIcon>(); })
    {
        preferences.setValue(Preferences::libraryListIsCollapsed, look.collapsed);
        if (look.error)
            application.state->setLastErrorMessage(look.error);
        resize(kWindow);
        trigger = look.trigger;
    }

    // Builds the window; call after the library holds what the picture shows.
    void show()
    {
        UiContext context;
        context.appState = application.state.get();
        context.windowManager = &windowManager;
        context.account = &application.state->account();
        context.preferences = &preferences;
        context.appIcons = &icons;
        MainWindowServices services;
        services.isRunningTests = true;
        services.shortcutTrigger.description = [words = trigger] { return words; };
        view = new MainWindowView(context, std::move(services), this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        QWidget::show();
        QApplication::processEvents();
    }

    ~MainWindowPage() override
    {
        // The views go before the models they show.
        delete view;
    }

    void addText(TextCaptureRequest::Source source, const QString& text)
    {
        TextCaptureRequest request;
        request.text = text;
        request.source = source;
        request.createdAt = QDateTime::currentDateTimeUtc();
        test::run(application.state->library().addCapture(std::move(request)));
    }

    void openFile(const QString& path)
    {
        test::run(application.state->openDocuments({ QUrl::fromLocalFile(path) }));
        if (!QTest::qWaitFor([this] { return application.state->playback().document() != nullptr; }, 10000))
            qWarning("the document did not open");
    }

    GalleryApplication application;
    test::FakeWorkspaceMonitor workspace;
    WindowManager windowManager;
    Preferences preferences;
    AppIcons icons;
    MainWindowView* view = nullptr;
    QString trigger;
};

void fillHistory(MainWindowPage& page)
{
    page.addText(TextCaptureRequest::Source::clipboard,
        QStringLiteral("Meeting moved to Thursday at ten; bring the budget figures and the draft plan."));
    page.addText(TextCaptureRequest::Source::selectedText,
        QStringLiteral("Photosynthesis converts light energy into chemical energy stored in glucose."));
}

const Registration empty(
    "mainwindow-library-empty",
    [](const Scene&) -> QWidget* {
        Look look;
        look.signedIn = false;
        auto* page = new MainWindowPage(look);
        page->show();
        return page;
    },
    { ColorScheme::light }, kWindow);

// The desktop's portal gave the shortcut keys of its own: the empty history and the pane's hint
// name them.
const Registration emptyHistoryDesktopKeys(
    "mainwindow-library-empty-desktop-keys",
    [](const Scene&) -> QWidget* {
        Look look;
        look.trigger = QStringLiteral("Ctrl+Alt+R");
        auto* page = new MainWindowPage(look);
        page->windowManager.setLibraryTab(LibraryTab::history);
        page->show();
        return page;
    },
    { ColorScheme::light }, kWindow);

// Longer keys of the desktop's, at the window's smallest: the empty history in the narrowest list,
// and the add screen's reminder, scrolled into view.
const Registration smallestDesktopKeys(
    "mainwindow-smallest-desktop-keys",
    [](const Scene&) -> QWidget* {
        Look look;
        look.trigger = QStringLiteral("Ctrl+Alt+Shift+R");
        auto* page = new MainWindowPage(look);
        page->resize(kSmallestWindow);
        page->windowManager.setLibraryTab(LibraryTab::history);
        page->show();
        return page;
    },
    { ColorScheme::light }, kSmallestWindow);

const Registration addDesktopKeys(
    "mainwindow-add-desktop-keys",
    [](const Scene&) -> QWidget* {
        Look look;
        look.trigger = QStringLiteral("Ctrl+Alt+Shift+R");
        auto* page = new MainWindowPage(look);
        page->resize(kSmallestWindow);
        page->windowManager.setMainWindowSection(MainWindowSection::add);
        page->show();
        // Scrolled to the foot, where the reminder is.
        if (auto* area = page->view->sectionScreen()->findChild<QAbstractScrollArea*>()) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            QApplication::processEvents();
        }
        return page;
    },
    { ColorScheme::light }, kSmallestWindow);

const Registration pdfWithDetails(
    "mainwindow-pdf-details",
    [](const Scene&) -> QWidget* {
        auto* page = new MainWindowPage(Look {});
        const QString folder = page->application.home.path();
        page->openFile(fixtures::writeText(folder + QStringLiteral("/Notes.txt"), kArticle));
        page->openFile(fixtures::writePDF(
            folder + QStringLiteral("/Annual Report.pdf"), QStringLiteral("Annual Report 2024"), QColor(40, 90, 160)));
        page->show();
        waitForThumbnails(page);
        // The page itself is drawn on the reader's worker.
        QTest::qWait(1500);
        return page;
    },
    { ColorScheme::light }, kWindow);

// A Word document at the window's designed size: its pages fill the reader's width, with no
// horizontal scroll bar under them.
const Registration wordDocument(
    "mainwindow-word-document",
    [](const Scene&) -> QWidget* {
        auto* page = new MainWindowPage(Look {});
        page->openFile(fixtures::writeDocxWithoutPreview(page->application.home.path()));
        page->show();
        waitForThumbnails(page);
        QTest::qWait(300);
        return page;
    },
    { ColorScheme::light }, kWindow);

// A text selected in gedit being read: the player card keeps both clocks whole beside the longer
// source label, shortening the label first.
const Registration capturePlaying(
    "mainwindow-capture-playing",
    [](const Scene&) -> QWidget* {
        auto* page = new MainWindowPage(Look {});
        TextCaptureRequest request;
        request.text = kArticle;
        request.source = TextCaptureRequest::Source::selectedText;
        request.title = QStringLiteral("gedit");
        request.createdAt = QDateTime::currentDateTimeUtc();
        const LibraryItem item = test::run(page->application.state->library().addCapture(std::move(request)));
        page->windowManager.setLibraryTab(LibraryTab::history);
        page->application.state->playback().select(item);
        if (!QTest::qWaitFor([page] { return page->application.state->playback().document() != nullptr; }, 10000))
            qWarning("the reading did not open");
        page->show();
        page->application.playFor(2.3);
        QApplication::processEvents();
        return page;
    },
    { ColorScheme::light }, kWindow);

const Registration textPlaying(
    "mainwindow-text-playing",
    [](const Scene&) -> QWidget* {
        auto* page = new MainWindowPage(Look {});
        fillHistory(*page);
        test::run(page->application.state->readPastedText(kArticle));
        page->windowManager.setLibraryTab(LibraryTab::history);
        if (!QTest::qWaitFor([page] { return page->application.state->playback().document() != nullptr; }, 10000))
            qWarning("the reading did not open");
        page->show();
        page->application.playFor(2.3);
        QApplication::processEvents();
        return page;
    },
    { ColorScheme::light }, kWindow);

const Registration collapsed(
    "mainwindow-list-collapsed",
    [](const Scene&) -> QWidget* {
        Look look;
        look.collapsed = true;
        auto* page = new MainWindowPage(look);
        fillHistory(*page);
        page->openFile(fixtures::writeText(page->application.home.path() + QStringLiteral("/Notes.txt"), kArticle));
        page->show();
        waitForThumbnails(page);
        return page;
    },
    { ColorScheme::light }, kWindow);

const Registration errorStrip(
    "mainwindow-error-strip",
    [](const Scene&) -> QWidget* {
        Look look;
        look.error = QStringLiteral("That file could not be read. Try another copy.");
        auto* page = new MainWindowPage(look);
        fillHistory(*page);
        page->windowManager.setLibraryTab(LibraryTab::history);
        page->show();
        return page;
    },
    { ColorScheme::light }, kWindow);

const Registration addWithErrorStrip(
    "mainwindow-add-error-strip",
    [](const Scene&) -> QWidget* {
        Look look;
        look.error = QStringLiteral("There's no text on the clipboard.");
        auto* page = new MainWindowPage(look);
        page->windowManager.setMainWindowSection(MainWindowSection::add);
        page->show();
        return page;
    },
    { ColorScheme::light }, kWindow);

// The window reading the article `copies` times over, played for `seconds`, then scrolled to
// `scrolled` of the way down.
MainWindowPage* readingScrolled(int copies, double seconds, double scrolled)
{
    auto* page = new MainWindowPage(Look {});
    QString text;
    for (int i = 0; i < copies; ++i)
        text += kArticle + QStringLiteral("\n\n");
    test::run(page->application.state->readPastedText(text));
    page->windowManager.setLibraryTab(LibraryTab::history);
    if (!QTest::qWaitFor([page] { return page->application.state->playback().document() != nullptr; }, 10000))
        qWarning("the reading did not open");
    page->show();
    if (seconds > 0)
        page->application.playFor(seconds);
    auto* screen = qobject_cast<LibraryScreen*>(page->view->sectionScreen());
    if (auto* area = screen->pane()->findChild<QAbstractScrollArea*>()) {
        area->verticalScrollBar()->setValue(static_cast<int>(area->verticalScrollBar()->maximum() * scrolled));
        QApplication::processEvents();
    }
    return page;
}

// A long text read from further down, and then an error arrives over it.
const Registration errorOverScrolledReader(
    "mainwindow-error-strip-scrolled-reader",
    [](const Scene&) -> QWidget* {
        MainWindowPage* page = readingScrolled(8, 0, 1.0 / 3);
        page->application.state->setLastErrorMessage(QStringLiteral("That file could not be read. Try another copy."));
        QApplication::processEvents();
        return page;
    },
    { ColorScheme::light }, kWindow);

// Signed out with an error: the prompt and the strip start below the sign-in card, at the
// designed size and at the smallest, where the card also spans the list.
QWidget* signedOutWithError(QSize size)
{
    Look look;
    look.signedIn = false;
    look.error = QStringLiteral("There isn't enough space on the disk to save the reading.");
    auto* page = new MainWindowPage(look);
    page->resize(size);
    fillHistory(*page);
    page->show();
    return page;
}

const Registration signedOutErrorStrip(
    "mainwindow-signed-out-error-strip", [](const Scene&) { return signedOutWithError(kWindow); },
    { ColorScheme::light }, kWindow);

const Registration signedOutErrorStripSmallest(
    "mainwindow-signed-out-error-strip-smallest", [](const Scene&) { return signedOutWithError(kSmallestWindow); },
    { ColorScheme::light }, kSmallestWindow);

// Find opened over a reading whose spoken word was scrolled out of view: "Jump to Current" sits below
// the find bar.
const Registration findWithJump(
    "mainwindow-find-jump-to-current",
    [](const Scene&) -> QWidget* {
        MainWindowPage* page = readingScrolled(6, 2.3, 0.5);
        auto* screen = qobject_cast<LibraryScreen*>(page->view->sectionScreen());
        page->windowManager.requestFind(ReaderFindRequest::Action::showFindInterface);
        QApplication::processEvents();
        if (ReaderController* reader = screen->pane()->reader()->textReader(); reader && reader->findBar())
            reader->findBar()->field()->setText(QStringLiteral("the"));
        QTest::qWait(300);
        return page;
    },
    { ColorScheme::light }, kWindow);

// More readings than the list shows at the window's smallest size: the list ends above the player
// card, which spans its column.
const Registration smallestWithCard(
    "mainwindow-library-smallest",
    [](const Scene&) -> QWidget* {
        auto* page = new MainWindowPage(Look {});
        page->resize(kSmallestWindow);
        for (int i = 0; i < 6; ++i)
            fillHistory(*page);
        page->windowManager.setLibraryTab(LibraryTab::history);
        test::run(page->application.state->readPastedText(kArticle));
        if (!QTest::qWaitFor([page] { return page->application.state->playback().document() != nullptr; }, 10000))
            qWarning("the reading did not open");
        page->show();
        return page;
    },
    { ColorScheme::light }, kSmallestWindow);

const Registration dropHighlight(
    "mainwindow-drop-highlight",
    [](const Scene&) -> QWidget* {
        auto* page = new MainWindowPage(Look {});
        fillHistory(*page);
        page->show();
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/Report.pdf")) });
        QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(page->view, &enter);
        return page;
    },
    { ColorScheme::light }, kWindow);

const Registration deleteQuestion(
    "mainwindow-delete-dialog",
    [](const Scene&) -> QWidget* {
        auto* page = new MainWindowPage(Look {});
        fillHistory(*page);
        page->windowManager.setLibraryTab(LibraryTab::history);
        page->show();
        auto* screen = qobject_cast<LibraryScreen*>(page->view->sectionScreen());
        LibraryList* list = screen->list();
        list->requestDeletion(page->application.state->library().items().first());
        // The question drawn inside the picture, over the window's centre.
        if (QMessageBox* dialog = list->deletionDialog()) {
            // On a white sheet of its own, as the desktop draws the dialog's window.
            auto* sheet = new QWidget(page);
            QPalette white = Palette::qtPalette(ColorScheme::light);
            white.setColor(QPalette::Window, Palette::white());
            sheet->setPalette(white);
            sheet->setAutoFillBackground(true);
            dialog->setWindowFlags(Qt::Widget);
            dialog->setParent(sheet);
            dialog->show();
            dialog->adjustSize();
            sheet->resize(dialog->size());
            sheet->move((page->width() - sheet->width()) / 2, (page->height() - sheet->height()) / 3);
            dialog->move(0, 0);
            dialog->show();
            sheet->show();
            sheet->raise();
        }
        return page;
    },
    { ColorScheme::light }, kWindow);

// The History list in the light window with the context menu of a row or of the search field
// open, in the colours the window gives it.
QWidget* contextMenuPage(bool ofSearchField)
{
    auto* page = new MainWindowPage(Look {});
    page->setPalette(Palette::qtPalette(ColorScheme::light));
    fillHistory(*page);
    page->windowManager.setLibraryTab(LibraryTab::history);
    page->show();
    auto* screen = qobject_cast<LibraryScreen*>(page->view->sectionScreen());
    LibraryList* list = screen->list();
    QWidget* target = list->listView()->viewport();
    QPoint at = list->listView()->visualRect(list->model()->index(0, 0)).center();
    if (ofSearchField) {
        QLineEdit* field = list->searchField();
        field->setText(QStringLiteral("budget"));
        field->selectAll();
        target = field;
        at = QPoint(field->width() / 3, field->height() / 2);
    }
    embedOpenedPopup(page, [target, at] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
    });
    return page;
}

const Registration rowContextMenu(
    "mainwindow-context-menu", [](const Scene&) -> QWidget* { return contextMenuPage(false); }, { ColorScheme::light },
    kWindow);
const Registration searchContextMenu(
    "mainwindow-context-menu-search-field", [](const Scene&) -> QWidget* { return contextMenuPage(true); },
    { ColorScheme::light }, kWindow);

} // namespace

} // namespace lectoria::gallery
