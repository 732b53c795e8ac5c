/*
 * Builds the application's menu from the current state and rebuilds it whole whenever that state
 * changes. Signals from the state, the account and the window manager queue a rebuild, while the
 * menu's own aboutToShow signal rebuilds at once. Items that start longer work run detached
 * coroutines, which hold weak pointers because the objects they use may go while they wait. A
 * cached trust flag chooses between reading the selection and asking for access, and is read
 * afresh around each use.
 */
#include "shell/MenuBarView.h"

#include "account/AccountManager.h"
#include "app/AppState.h"
#include "app/AppUpdateManager.h"
#include "app/CaptureInProgressGuard.h"
#include "app/UserFacingErrorMessage.h"
#include "app/WindowManager.h"
#include "base/async/Coroutines.h"
#include "platform/a11y/AccessibilityTrust.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/OpenMainWindowButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/WindowOpener.h"

#include <QAction>
#include <QMenu>

namespace lectoria {

namespace {

// Text shown as an action's label: "&" would start a mnemonic.
QString actionText(QString text)
{
    // "R&D" becomes "R&&D", which the menu draws as "R&D". The text is a copy, so the caller's
    // string stays as it was.
    return text.replace(u'&', QStringLiteral("&&"));
}

// The state must be alive at the call. The manager is tested only after the wait, and the mini
// player appears only when the clipboard was opened.
QCoro::Task<void> readClipboardThenShow(QPointer<AppState> state, QPointer<WindowManager> manager)
{
    auto reading = state->readClipboard();
    const bool opened = co_await std::move(reading);
    if (opened && manager)
        manager->showMiniPlayerAfterCapture();
}

QCoro::Task<void> chooseAndOpen(QPointer<AppState> state, QPointer<WindowManager> manager)
{
    auto choosing = state->chooseDocuments();
    const QList<QUrl> files = co_await std::move(choosing);
    // An empty list means nothing was chosen. The state is tested again because it may have been
    // destroyed while the chooser was open.
    if (files.isEmpty() || !state)
        co_return;
    auto opening = state->openDocuments(files);
    const bool opened = co_await std::move(opening);
    if (opened && manager)
        manager->showMiniPlayerAfterCapture();
}

// The account must be alive at the call. A browser sign-in is cancelled before the sign-out
// starts, so the two do not run side by side.
QCoro::Task<void> signOutOf(QPointer<AccountManager> account)
{
    account->cancelBrowserSignIn();
    auto signingOut = account->signOut();
    co_await std::move(signingOut);
}

} // namespace

// The trust object is held by reference and must outlive this view. The first rebuild comes last,
// once the members it reads are set.
MenuBarView::MenuBarView(const UiContext& context, AccessibilityTrust& trust, ReadSelection readSelection,
    std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_trust(trust)
    , m_readSelection(std::move(readSelection))
    , m_quit(std::move(quit))
    , m_menu(new QMenu())
    , m_accessibilityTrusted(trust.isTrusted())
{
    m_menu->setTitle(QStringLiteral("Lectoria"));
    // The text lines (error, account) are disabled items: plain grey, not etched. Only this role is
    // set; the rest follows the application's palette.
    QPalette lines;
    lines.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    m_menu->setPalette(lines);
    connect(m_menu, &QMenu::aboutToShow, this, &MenuBarView::menuWillAppear);

    AppState& state = *m_context.appState;
    connect(&state, &AppState::lastErrorMessageChanged, this, &MenuBarView::scheduleRebuild);
    connect(&state, &AppState::accessibilityTrustGranted, this, [this] {
        m_accessibilityTrusted = true;
        AppState& state = *m_context.appState;
        // Only the approval message is withdrawn; another error stays in the menu. The comparison
        // works because enableSelectionCapture passes the same text through the same cleaning
        // before storing it.
        if (state.lastErrorMessage() == cleanedErrorDescription(approvalMessage))
            state.setLastErrorMessage(std::nullopt);
        scheduleRebuild();
    });
    connect(&state.account(), &AccountManager::isSignedInChanged, this, &MenuBarView::scheduleRebuild);
    connect(&state.account(), &AccountManager::userChanged, this, &MenuBarView::scheduleRebuild);
    connect(m_context.windowManager, &WindowManager::isMiniPlayerVisibleChanged, this, &MenuBarView::scheduleRebuild);
    rebuild();
}

MenuBarView::~MenuBarView()
{
    // The menu is a widget and cannot be the child of a plain QObject, so it has no parent and is
    // deleted here.
    delete m_menu;
}

// Signed in without user details gives "Signed in". A relay address is replaced by the display
// name, and another address is shown as it is.
QString MenuBarView::accountLine(const std::optional<AccountUser>& user, const QStringList& relaySuffixes)
{
    if (!user)
        return QStringLiteral("Signed in");
    return AccountUser::isRelayAddress(user->email, relaySuffixes) ? user->displayName(relaySuffixes) : user->email;
}

void MenuBarView::menuWillAppear()
{
    // Permission can change outside the application, so it is asked again at each opening. The
    // rebuild is direct because a queued one would run only after the old items had been shown.
    m_accessibilityTrusted = m_trust.isTrusted();
    rebuild();
}

QAction* MenuBarView::addItem(const QString& text, std::function<void()> action)
{
    QAction* item = m_menu->addAction(text);
    // An empty action leaves an item that does nothing. With this view as the connection's
    // context, the action can no longer run once the view is gone.
    connect(item, &QAction::triggered, this, [action = std::move(action)] {
        if (action)
            action();
    });
    return item;
}

void MenuBarView::rebuild()
{
    // Lowered first, so that a change arriving from here on can queue another rebuild.
    m_rebuildScheduled = false;
    // Clearing deletes the actions the menu owns, so no pointer to an item may be kept from one
    // rebuild to the next.
    m_menu->clear();
    AppState& state = *m_context.appState;
    AccountManager& account = state.account();
    WindowManager* manager = m_context.windowManager;
    // The item handlers run later, when the manager may be gone, so they capture this weak pointer
    // and test it.
    const QPointer<WindowManager> weakManager(manager);
    const QColor iconColor = m_menu->palette().color(QPalette::Text);

    m_menu->addAction(OpenMainWindowButton::makeAction(
        QStringLiteral("Open Lectoria"),
        [weakManager] {
            if (weakManager)
                weakManager->setMainWindowSection(MainWindowSection::library);
        },
        m_context.windowOpener, m_menu));
    m_menu->addSeparator();

    if (const std::optional<QString>& message = state.lastErrorMessage()) {
        QAction* line = m_menu->addAction(actionText(*message));
        line->setEnabled(false);
    }
    // One of the two entries is present at a time, chosen by the cached flag; the permission
    // itself is not queried here.
    if (m_accessibilityTrusted) {
        addItem(QStringLiteral("Read Selected Text"), [this] {
            readSelectedText();
        })->setIcon(IconImage::qIcon(AppIcon::scanText, iconColor));
    } else {
        addItem(QStringLiteral("Enable Selection Capture"), [this] {
            detach(enableSelectionCapture(), this);
        })->setIcon(IconImage::qIcon(AppIcon::accessibility, iconColor));
    }
    addItem(QStringLiteral("Read Clipboard"), [this] {
        readClipboard();
    })->setIcon(IconImage::qIcon(AppIcon::clipboard, iconColor));
    addItem(QStringLiteral("Open Document…"), [this] {
        openDocument();
    })->setIcon(IconImage::qIcon(AppIcon::documents, iconColor));
    m_menu->addSeparator();

    if (manager && manager->isMiniPlayerVisible()) {
        addItem(QStringLiteral("Hide Mini Player"), [weakManager] {
            if (weakManager)
                weakManager->hideMiniPlayer();
        });
    } else {
        addItem(QStringLiteral("Show Mini Player"), [weakManager] {
            if (weakManager)
                weakManager->showMiniPlayer();
        });
    }
    QAction* settings = OpenMainWindowButton::makeAction(
        QStringLiteral("Settings…"),
        [weakManager] {
            if (weakManager)
                weakManager->setMainWindowSection(MainWindowSection::settings);
        },
        m_context.windowOpener, m_menu);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_menu->addAction(settings);
    // Without an update manager, or with one that is not configured, the entry is left out rather
    // than disabled.
    if (m_context.updates && m_context.updates->isConfigured()) {
        const QPointer<AppUpdateManager> updates(m_context.updates);
        addItem(QStringLiteral("Check for Updates…"), [updates] {
            if (updates)
                updates->checkForUpdates();
        });
    }
    m_menu->addSeparator();

    if (account.isSignedIn()) {
        QAction* line = m_menu->addAction(actionText(accountLine(account.user(), AccountUser::relaySuffixes())));
        line->setEnabled(false);
        addItem(QStringLiteral("Sign Out"), [this] { signOut(); });
    } else {
        // Captured as a plain pointer: null makes the item do nothing, but a non-null opener must
        // live as long as the item.
        WindowOpener* opener = m_context.windowOpener;
        addItem(QStringLiteral("Sign In…"), [opener] {
            if (!opener)
                return;
            opener->openWindow(QStringLiteral("sign-in"));
            opener->activateApplication();
        });
    }
    m_menu->addSeparator();

    QAction* quit = addItem(QStringLiteral("Quit Lectoria"), m_quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void MenuBarView::scheduleRebuild()
{
    // Later, never inside the handler of an item this would delete.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // Signals arriving before the queued call runs share one rebuild: if both the sign-in state
    // and the user change in one turn, the menu is built once. Qt drops the call if the view is
    // destroyed first.
    QMetaObject::invokeMethod(this, &MenuBarView::rebuild, Qt::QueuedConnection);
}

void MenuBarView::readSelectedText()
{
    if (isCaptureInProgress || !m_readSelection)
        return;
    const QPointer<MenuBarView> self(this);
    // The callback may come after the view is gone, hence the weak pointer. Trust is read again
    // because the attempt can end with a different permission than it began with.
    m_readSelection([self] {
        if (self) {
            self->m_accessibilityTrusted = self->m_trust.isTrusted();
            self->scheduleRebuild();
        }
    });
}

QCoro::Task<void> MenuBarView::enableSelectionCapture()
{
    // This pointer is stored with the suspended coroutine, so it can still be tested after the
    // wait, before any member is touched.
    const QPointer<MenuBarView> self(this);
    co_await m_trust.requestTrust();
    if (!self)
        co_return;
    m_accessibilityTrusted = m_trust.isTrusted();
    // A refusal is reported through the state's last error, which the menu shows as a disabled
    // line. Storing it may already queue a rebuild; the call below also covers the granted case
    // and an unchanged message, and the two merge into one.
    if (!m_accessibilityTrusted)
        m_context.appState->setLastErrorMessage(cleanedErrorDescription(approvalMessage));
    scheduleRebuild();
}

void MenuBarView::readClipboard()
{
    // The coroutine receives weak pointers instead of this view, so it does not depend on the
    // view's members while waiting.
    detach(readClipboardThenShow(m_context.appState, m_context.windowManager), this);
}

void MenuBarView::openDocument()
{
    // The menu can be used while another application is in front, so this one is activated before
    // the chooser is asked for.
    if (m_context.windowOpener)
        m_context.windowOpener->activateApplication();
    detach(chooseAndOpen(m_context.appState, m_context.windowManager), this);
}

void MenuBarView::signOut()
{
    detach(signOutOf(&m_context.appState->account()), this);
}

} // namespace lectoria
