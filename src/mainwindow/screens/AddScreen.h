#pragma once

#include "app/MainWindowSection.h"
#include "ui/kit/GlobalShortcutKeys.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace lectoria {

class EditorialTextEditor;
class InkButton;
class KeyCapRow;

// What the add screen asks of the application: the coordinator's imports and the window's switch
// to its library section. `from` fills it from the coordinator and the window manager.
struct AddScreenActions {
    std::function<QCoro::Task<bool>()> readClipboard;
    std::function<QCoro::Task<QList<QUrl>>()> chooseDocuments;
    std::function<QCoro::Task<bool>(QList<QUrl>)> openDocuments;
    std::function<QCoro::Task<bool>(QString)> readPastedText;
    std::function<void()> showLibrary;

    template <typename AppStateType, typename WindowManagerType>
    static AddScreenActions from(AppStateType& appState, WindowManagerType& windowManager)
    {
        AddScreenActions actions;
        actions.readClipboard = [&appState] { return appState.readClipboard(); };
        actions.chooseDocuments = [&appState] { return appState.chooseDocuments(); };
        actions.openDocuments = [&appState](QList<QUrl> urls) { return appState.openDocuments(std::move(urls)); };
        actions.readPastedText = [&appState](QString text) { return appState.readPastedText(std::move(text)); };
        actions.showLibrary = [&windowManager] { windowManager.setMainWindowSection(MainWindowSection::library); };
        return actions;
    }
};

// The main window's "Add to library" section: read the clipboard, open documents, paste text
// (Ctrl+Return adds it), and the reminder of the Super+E shortcut. Created anew each time the
// section shows, so the editor starts empty. `errorStrip`, when given, sits above the content.
class AddScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddScreen(AddScreenActions actions, QWidget* errorStrip = nullptr, QWidget* parent = nullptr);

    static constexpr int kMaximumColumnWidth = 760;

    // Room below the content, so that it scrolls clear of the floating player card.
    void setBottomContentMargin(int margin);
    // Where the reminder learns the keys the desktop gave the shortcut; Super E until then.
    void setShortcutTrigger(GlobalShortcutTrigger trigger);

    EditorialTextEditor* editor() const { return m_editor; }
    InkButton* addButton() const { return m_add; }
    // The reminder's key caps, left to right.
    QStringList shortcutKeyLabels() const;
    QWidget* column() const { return m_column; }

    void readClipboard();
    void chooseFiles();
    void addPastedText();

Q_SIGNALS:
    // An action's task ended; for tests.
    void actionFinished();

private:
    QCoro::Task<void> runReadClipboard();
    QCoro::Task<void> runChooseFiles();
    QCoro::Task<void> runAddPastedText(QString text);
    void syncAddButton();
    void syncShortcutKeys();

    AddScreenActions m_actions;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    EditorialTextEditor* m_editor = nullptr;
    InkButton* m_add = nullptr;
    KeyCapRow* m_shortcutKeys = nullptr;
    GlobalShortcutTrigger m_shortcutTrigger;
    QMetaObject::Connection m_shortcutTriggerObservation;
};

} // namespace lectoria
