/*
 * Creates one set of actions and puts the same objects into each menu bar it makes, so a change to
 * an action shows in all of them. Settings, Quit and Find have application-wide shortcuts, while
 * the editing actions call a slot by name on the focused widget. Whether Find is enabled follows
 * the player's document: documentChanged runs syncFindEnabled, which sets m_findEnabled and the
 * actions, and each bar's Find submenu then reads that flag. The window manager, the player and
 * the window opener are held by reference and belong to the caller.
 */
#include "shell/AppCommands.h"

#include "app/WindowManager.h"
#include "playback/PlaybackModel.h"
#include "ui/kit/OpenMainWindowButton.h"
#include "ui/kit/WindowOpener.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QWidget>

namespace lectoria {

namespace {

// The text is UTF-8 because of the ellipsis, so the caller has to decode it with fromUtf8. A value
// the switch does not name gives an empty text.
const char* findActionText(ReaderFindRequest::Action action)
{
    switch (action) {
    case ReaderFindRequest::Action::showFindInterface:
        return "Find…";
    case ReaderFindRequest::Action::nextMatch:
        return "Find Next";
    case ReaderFindRequest::Action::previousMatch:
        return "Find Previous";
    }
    return "";
}

QKeySequence findShortcut(ReaderFindRequest::Action action)
{
    switch (action) {
    case ReaderFindRequest::Action::showFindInterface:
        return QKeySequence(Qt::CTRL | Qt::Key_F);
    case ReaderFindRequest::Action::nextMatch:
        return QKeySequence(Qt::CTRL | Qt::Key_G);
    case ReaderFindRequest::Action::previousMatch:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G);
    }
    return {};
}

// This order is the order of the menu and also ties each entry to the action at the same index of
// m_findActions, which findAction relies on.
constexpr ReaderFindRequest::Action findActions[] = { ReaderFindRequest::Action::showFindInterface,
    ReaderFindRequest::Action::nextMatch, ReaderFindRequest::Action::previousMatch };

} // namespace

AppCommands::AppCommands(WindowManager& windowManager, PlaybackModel& playback, WindowOpener& windowOpener,
    std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_windowManager(windowManager)
    , m_playback(playback)
    , m_windowOpener(windowOpener)
{
    QPointer<WindowManager> manager(&windowManager);
    m_settings = OpenMainWindowButton::makeAction(
        QStringLiteral("Settings…"),
        [manager] {
            if (manager)
                manager->setMainWindowSection(MainWindowSection::settings);
        },
        &windowOpener, this);
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settings->setShortcutContext(Qt::ApplicationShortcut);
    m_settings->setMenuRole(QAction::PreferencesRole);

    m_quit = new QAction(QStringLiteral("Quit Lectoria"), this);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, this, [quit = std::move(quit)] {
        if (quit)
            quit();
    });

    m_editActions = {
        makeEditAction(QStringLiteral("Undo"), "undo", QKeySequence::Undo),
        makeEditAction(QStringLiteral("Redo"), "redo", QKeySequence::Redo),
        makeEditAction(QStringLiteral("Cut"), "cut", QKeySequence::Cut),
        makeEditAction(QStringLiteral("Copy"), "copy", QKeySequence::Copy),
        makeEditAction(QStringLiteral("Paste"), "paste", QKeySequence::Paste),
        makeEditAction(QStringLiteral("Select All"), "selectAll", QKeySequence::SelectAll),
    };

    for (const ReaderFindRequest::Action action : findActions) {
        auto* item = new QAction(QString::fromUtf8(findActionText(action)), this);
        item->setShortcut(findShortcut(action));
        item->setShortcutContext(Qt::ApplicationShortcut);
        connect(item, &QAction::triggered, this, [this, action] { requestFind(action); });
        m_findActions.append(item);
    }
    // Connected before any menu bar can be made. Qt calls slots in the order of their connection,
    // so m_findEnabled is up to date when a submenu's own handler reads it; the other way round
    // the submenu would show the previous state.
    connect(&playback, &PlaybackModel::documentChanged, this, &AppCommands::syncFindEnabled);
    // The player may have a document already, for which no signal will come.
    syncFindEnabled();
}

// standardKey is a QKeySequence::StandardKey passed as an int. The lambda keeps the pointer to the
// slot's name and not a copy of the text, so the name must outlive the action, as a string literal
// does.
QAction* AppCommands::makeEditAction(const QString& text, const char* slot, int standardKey)
{
    auto* action = new QAction(text, this);
    action->setShortcut(QKeySequence(static_cast<QKeySequence::StandardKey>(standardKey)));
    // Text fields take these keys themselves; the menu item reaches the focused one.
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, [slot] {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return;
        const QByteArray signature = QByteArray(slot) + "()";
        // A focused QLineEdit has “undo()” and gets the call; a button has no such method and is
        // left alone, without the warning invokeMethod would print.
        if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
            QMetaObject::invokeMethod(focus, slot);
    });
    return action;
}

// Null for an action that findActions does not list.
QAction* AppCommands::findAction(ReaderFindRequest::Action action) const
{
    for (qsizetype index = 0; index < m_findActions.size(); ++index) {
        if (findActions[index] == action)
            return m_findActions[index];
    }
    return nullptr;
}

// The editing actions stay out, since their keys are handled by the focused field itself.
QList<QAction*> AppCommands::applicationActions() const
{
    QList<QAction*> actions { m_settings, m_quit };
    actions += m_findActions;
    return actions;
}

QMenuBar* AppCommands::makeMenuBar(QWidget* parent) const
{
    auto* bar = new QMenuBar(parent);
    QMenu* application = bar->addMenu(QStringLiteral("&Lectoria"));
    application->addAction(m_settings);
    application->addSeparator();
    application->addAction(m_quit);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    // The first two are Undo and Redo and the rest run from Cut to Select All, so an entry added
    // near the front of m_editActions moves this split.
    edit->addActions(m_editActions.mid(0, 2));
    edit->addSeparator();
    edit->addActions(m_editActions.mid(2));
    edit->addSeparator();
    QMenu* find = edit->addMenu(QStringLiteral("Find"));
    find->addActions(m_findActions);
    // The submenu's own entry is a separate action that syncFindEnabled does not reach, so it gets
    // its state here and again on each change.
    find->menuAction()->setEnabled(m_findEnabled);
    // The submenu follows the player's document for as long as this bar exists.
    connect(&m_playback, &PlaybackModel::documentChanged, find,
        [this, find] { find->menuAction()->setEnabled(m_findEnabled); });
    return bar;
}

void AppCommands::requestFind(ReaderFindRequest::Action action)
{
    // Checked here too, as this method can be called directly and not only through an action that
    // is disabled.
    if (!m_findEnabled)
        return;
    m_windowManager.requestFind(action);
    m_windowOpener.openWindow(QStringLiteral("main"));
}

void AppCommands::syncFindEnabled()
{
    m_findEnabled = m_playback.document() != nullptr;
    for (QAction* action : std::as_const(m_findActions))
        action->setEnabled(m_findEnabled);
}

} // namespace lectoria
