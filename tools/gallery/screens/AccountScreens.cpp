// The sign-in window's two panes and the support form.
#include "Gallery.h"

#include "account/AccountManager.h"
#include "base/async/Coroutines.h"
#include "mainwindow/screens/SignInView.h"
#include "mainwindow/screens/SupportPopover.h"
#include "platform/desktop/MailComposer.h"
#include "platform/desktop/URLOpener.h"
#include "platform/keyring/SecretBackend.h"

#include <QVBoxLayout>

namespace lectoria::gallery {

namespace {

// Nothing stored, nothing opened, no mail sent: the pictures need only the models' states.
class NoSecrets final : public SecretBackend {
public:
    std::optional<QByteArray> lookup(const QString&, const QString&) override { return std::nullopt; }
    bool store(const QString&, const QString&, const QByteArray&) override { return false; }
    void clear(const QString&, const QString&) override { }
};

class NoBrowser final : public URLOpener {
public:
    void open(const QUrl&) override { }
};

class NoMail final : public MailComposer {
public:
    // Finishes at once with false, so a caller awaiting it is not left suspended.
    QCoro::Task<bool> compose(MailDraft) override { co_return false; }
    bool openMailtoURL(const QUrl&) override { return false; }
    void revealFiles(const QStringList&) override { }
};

// The models take these by reference or pointer, so they live at file scope and outlast the pages,
// which main deletes inside its loop.
NoSecrets noSecrets;
NoBrowser noBrowser;
NoMail noMail;

enum class SignInState { welcome, waiting, waitingWithError, working };

// Reaches a state by making the same calls on a real AccountManager that a sign-in would make,
// then builds the view on that manager. The page is the parent of both, so deleting the page frees
// them.
QWidget* signInPage(SignInState state)
{
    auto* page = new QWidget;
    // Minimum and maximum become equal, so main's sizing ends at kSize whatever the layout's hint
    // says.
    page->setFixedSize(SignInView::kSize);
    AccountManager::Options options;
    options.webDomain = QStringLiteral("lectoria.example");
    options.tokenStore
        = KeychainTokenStore(QStringLiteral("app.lectoria.gallery"), QStringLiteral("auth.session"), &noSecrets);
    // Created before the view, so destroyed before it.
    auto* account = new AccountManager(QUrl(QStringLiteral("http://127.0.0.1:9/")), noBrowser, options, page);
    if (state != SignInState::welcome)
        account->beginBrowserSignIn(BrowserSignInMode::signIn);
    // An error needs a sign-in under way, so this runs after the call above. The coroutine goes to
    // detach because this function is not a coroutine and cannot await it.
    if (state == SignInState::waitingWithError)
        detach(account->completeBrowserSignIn(QStringLiteral("code"), QStringLiteral("not-the-state")), account);
    auto* view = new SignInView(*account, page, QStringLiteral("lectoria.example"));
    auto* layout = new QVBoxLayout(page);
    // Without margins the view fills the whole fixed page.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    return page;
}

// Constructed before main, so it only stores the lambda; the page is built later, once
// QApplication exists. Light is the sole scheme, giving one file, signin-welcome-light.png.
const Registration signInWelcome(
    "signin-welcome", [](const Scene&) { return signInPage(SignInState::welcome); }, { ColorScheme::light });
const Registration signInWaiting(
    "signin-waiting", [](const Scene&) { return signInPage(SignInState::waiting); }, { ColorScheme::light });
const Registration signInError("signin-waiting-error",
    [](const Scene&) { return signInPage(SignInState::waitingWithError); }, { ColorScheme::light });

// The form as the popover's content (the bubble adds only its arrow and rounded edge).
const Registration supportPopover("support-popover",
    [](const Scene& scene) {
        // The null parent leaves ownership to main's loop. The coroutine lambda returns an empty
        // string at once.
        return new SupportPopover(
            *scene.context.preferences, noMail, []() -> QCoro::Task<QString> { co_return QString(); }, {}, nullptr,
            QStringLiteral("support@lectoria.example"));
    },
    { ColorScheme::light });

} // namespace

} // namespace lectoria::gallery
