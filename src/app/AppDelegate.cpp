/*
 * Turns desktop messages into calls of static hooks, and parses the URL with which the browser
 * returns from sign-in. An opened URL goes through signInCallback, and the code and state found
 * there are moved into the auth hook. The parser works on the raw text: characters first, then
 * scheme, authority, path and query, giving up at the first mismatch. handleAuthCallback finishes
 * a sign-in through the account and then asks for the main window.
 */
#include "app/AppDelegate.h"

#include "app/AppState.h"
#include "app/WindowManager.h"
#include "base/async/Coroutines.h"

#include <QPointer>

namespace lectoria {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Characters a URL may hold as written: printable ASCII without space and the excluded few.
bool isURLCharacter(QChar c)
{
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
        return false;
    static constexpr char16_t excluded[] = u"\"<>\\^`{|}";
    for (char16_t e : excluded) {
        // The array includes the literal's terminating zero, so e is tested before it is compared.
        if (e && c == QChar(e))
            return false;
    }
    return true;
}

bool isWellFormed(QStringView url)
{
    for (qsizetype index = 0; index < url.size(); ++index) {
        const QChar c = url[index];
        if (!isURLCharacter(c))
            return false;
        // A percent sign needs two hex digits after it. In "%4", index 0 + 2 reaches the size 2,
        // so the URL is refused before anything past its end is read.
        if (c == u'%' && (index + 2 >= url.size() || !isHexDigit(url[index + 1]) || !isHexDigit(url[index + 2])))
            return false;
    }
    return true;
}

// Percent escapes decoded; "+" is not a space. None when the bytes are not UTF-8.
std::optional<QString> percentDecoded(QStringView text)
{
    // Callers pass parts of a URL that isWellFormed accepted, which is ASCII throughout, so
    // toLatin1 loses nothing.
    const QByteArray decoded = QByteArray::fromPercentEncoding(text.toLatin1());
    QString result = QString::fromUtf8(decoded);
    // Invalid bytes turn into replacement characters, so encoding again gives different bytes:
    // "%FF" decodes to one byte but comes back as the three bytes of U+FFFD.
    if (result.toUtf8() != decoded)
        return std::nullopt;
    return result;
}

} // namespace

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
}

void AppDelegate::clearHooks()
{
    onDidFinishLaunching = nullptr;
    onWillTerminate = nullptr;
    onReopen = nullptr;
    onAuthCallback = nullptr;
}

void AppDelegate::applicationDidFinishLaunching(const LaunchSteps& steps)
{
    if (steps.applyAppearance)
        steps.applyAppearance();
    if (steps.subscribeDiagnostics)
        steps.subscribeDiagnostics();
    runHook(onDidFinishLaunching);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_hasTerminated)
        return;
    // Set before the hook runs, so a second quit message arriving from inside the hook returns at
    // once.
    m_hasTerminated = true;
    runHook(onWillTerminate);
}

bool AppDelegate::applicationShouldHandleReopen()
{
    runHook(onReopen);
    return false;
}

void AppDelegate::runHook(const Hook& hook)
{
    if (hook)
        hook();
}

std::optional<AppDelegate::SignInCallback> AppDelegate::signInCallback(QStringView url)
{
    if (!isWellFormed(url))
        return std::nullopt;
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0 || url.left(colon) != u"lectoria")
        return std::nullopt;
    QStringView rest = url.mid(colon + 1);
    if (!rest.startsWith(u"//"))
        return std::nullopt;
    rest = rest.mid(2);

    // The fragment plays no part.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest = rest.left(hash);

    qsizetype authorityEnd = rest.size();
    // The authority ends at whichever stop comes first. In "auth/desktop?code=x" the slash is at 4
    // and the question mark at 12, so it is the first 4 characters.
    for (const char16_t stop : { u'/', u'?' }) {
        if (const qsizetype at = rest.indexOf(QChar(stop)); at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    QStringView host = rest.left(authorityEnd);
    // User information and a port are dropped before the comparison: "me@auth:80" becomes "auth".
    // An empty port passes, one with a non-digit does not.
    if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0)
        host = host.mid(at + 1);
    if (const qsizetype portColon = host.lastIndexOf(u':'); portColon >= 0) {
        const QStringView port = host.mid(portColon + 1);
        for (const QChar c : port) {
            if (!c.isDigit())
                return std::nullopt;
        }
        host = host.left(portColon);
    }
    if (host != u"auth")
        return std::nullopt;

    rest = rest.mid(authorityEnd);
    const qsizetype question = rest.indexOf(u'?');
    const QStringView path = question >= 0 ? rest.left(question) : rest;
    if (path != u"/desktop" || question < 0)
        return std::nullopt;

    // The seen flags are kept apart from the values because a name may come without "=". In
    // "code&code=x" the first item uses the name up with no value, so the result is none.
    std::optional<QString> code;
    bool codeSeen = false;
    std::optional<QString> state;
    bool stateSeen = false;
    for (const QStringView item : rest.mid(question + 1).split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const std::optional<QString> name = percentDecoded(equals >= 0 ? item.left(equals) : item);
        std::optional<QString> value;
        if (equals >= 0) {
            value = percentDecoded(item.mid(equals + 1));
            // An escape that does not decode refuses the whole URL, even in an item whose name is
            // not used.
            if (!value)
                return std::nullopt;
        }
        if (!name)
            return std::nullopt;
        if (*name == u"code" && !codeSeen) {
            codeSeen = true;
            code = value;
        } else if (*name == u"state" && !stateSeen) {
            stateSeen = true;
            state = value;
        }
    }
    if (!code || code->isEmpty())
        return std::nullopt;
    return SignInCallback { *code, state };
}

void AppDelegate::handleOpenedURLs(const QStringList& urls)
{
    for (const QString& url : urls) {
        std::optional<SignInCallback> callback = signInCallback(url);
        if (!callback)
            continue;
        if (onAuthCallback)
            onAuthCallback(std::move(callback->code), std::move(callback->state));
        // Reached without a hook as well: the callback is then dropped, and later URLs are still
        // not tried.
        return;
    }
}

void requestMainWindow(WindowManager& windowManager)
{
    if (const std::function<void()> open = windowManager.openMainWindowAction())
        windowManager.showMainWindow(open);
    else
        windowManager.setMainWindowWanted(true);
}

namespace {

QCoro::Task<void> completeSignIn(QString code, std::optional<QString> state, QPointer<AppState> appState,
    QPointer<WindowManager> windowManager, std::function<void()> activateApplication)
{
    // The coroutine runs at once up to its first suspension, so the state is still alive here. It
    // is not touched after the wait.
    auto completing = appState->account().completeBrowserSignIn(std::move(code), std::move(state));
    const bool signedIn = co_await std::move(completing);
    // Lectoria comes forward before the main window is asked for, so that the main window is the one
    // left active: the sign-in window, brought forward last, would take the activation and close.
    if (activateApplication)
        activateApplication();
    // The window manager may have been destroyed during the wait, so its guarded pointer is tested
    // first.
    if (signedIn && windowManager)
        requestMainWindow(*windowManager);
}

} // namespace

void handleAuthCallback(QString code, std::optional<QString> state, AppState& appState, WindowManager& windowManager,
    std::function<void()> activateApplication)
{
    detach(completeSignIn(std::move(code), std::move(state), QPointer<AppState>(&appState),
               QPointer<WindowManager>(&windowManager), std::move(activateApplication)),
        &appState);
}

} // namespace lectoria
