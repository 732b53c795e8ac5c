#pragma once

#include "app/ReaderFindRequest.h"

#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace lectoria {

class PlaybackModel;
class WindowManager;
class WindowOpener;

// The application's menu commands: "Settings…" (Ctrl+,), "Quit Lectoria" (Ctrl+Q), the standard
// editing group acting on the focused text, and Edit ▸ Find with "Find…" (Ctrl+F), "Find Next"
// (Ctrl+G) and "Find Previous" (Ctrl+Shift+G). The shortcuts are application-wide; the Find commands
// are enabled only while the player has a document. One set of actions serves every menu bar.
class AppCommands final : public QObject {
    Q_OBJECT
public:
    AppCommands(WindowManager& windowManager, PlaybackModel& playback, WindowOpener& windowOpener,
        std::function<void()> quit, QObject* parent = nullptr);

    QAction* settingsAction() const { return m_settings; }
    QAction* quitAction() const { return m_quit; }
    QAction* findAction(ReaderFindRequest::Action action) const;
    bool isFindEnabled() const { return m_findEnabled; }

    // The actions whose shortcuts work in every window of the application.
    QList<QAction*> applicationActions() const;
    // A menu bar with the application menu and the Edit menu, for a window.
    QMenuBar* makeMenuBar(QWidget* parent) const;

    // What the Find commands do: the find request for the reader, then the main window.
    void requestFind(ReaderFindRequest::Action action);

private:
    QAction* makeEditAction(const QString& text, const char* slot, int standardKey);
    void syncFindEnabled();

    WindowManager& m_windowManager;
    PlaybackModel& m_playback;
    WindowOpener& m_windowOpener;
    QAction* m_settings = nullptr;
    QAction* m_quit = nullptr;
    QList<QAction*> m_editActions;
    QList<QAction*> m_findActions;
    bool m_findEnabled = false;
};

} // namespace lectoria
