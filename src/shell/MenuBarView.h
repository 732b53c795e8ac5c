#pragma once

#include "account/AccountUser.h"
#include "ui/kit/UiContext.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace lectoria {

class AccessibilityTrust;

// The tray icon's menu: "Open Lectoria", the last error, reading the selection (or enabling selection
// capture), the clipboard and documents, the mini player, settings, updates, the account and quit.
// The items are rebuilt from the models whenever one of them changes and when the menu opens, which
// also reads the accessibility trust again.
class MenuBarView final : public QObject {
    Q_OBJECT
public:
    // Reads the selection of the last other application; runs `completion` when the capture ended.
    using ReadSelection = std::function<void(std::function<void()> completion)>;

    static inline const QString approvalMessage
        = QStringLiteral("Turn on assistive technologies to read selected text, then reopen this menu.");

    // `context` needs the application state, window manager, account, update manager and window
    // opener. `readSelection` may be null until the capture flow exists; the item then does nothing.
    MenuBarView(const UiContext& context, AccessibilityTrust& trust, ReadSelection readSelection,
        std::function<void()> quit, QObject* parent = nullptr);
    ~MenuBarView() override;

    QMenu* menu() const { return m_menu; }
    bool accessibilityTrusted() const { return m_accessibilityTrusted; }

    // The account line: "Signed in" without user data, the display name for a private relay
    // address, else the stored address.
    static QString accountLine(const std::optional<AccountUser>& user, const QStringList& relaySuffixes);

    // The menu appears: trust read again, items rebuilt.
    void menuWillAppear();
    void rebuild();
    // A rebuild once the current event is handled; several requests make one.
    void scheduleRebuild();

private:
    QAction* addItem(const QString& text, std::function<void()> action);
    void readSelectedText();
    // Asks the user; the approval message when the trust stays off.
    QCoro::Task<void> enableSelectionCapture();
    void readClipboard();
    void openDocument();
    void signOut();

    UiContext m_context;
    AccessibilityTrust& m_trust;
    ReadSelection m_readSelection;
    std::function<void()> m_quit;
    QMenu* m_menu;
    bool m_accessibilityTrusted;
    bool m_rebuildScheduled = false;
};

} // namespace lectoria
