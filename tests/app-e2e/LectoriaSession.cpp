/*
 * Runs the reference service, one user's home and the application as a single scenario.
 * Construction clears the stored sign-in and then brings the service up at the address compiled
 * into the build; the application process exists only once start() has been called, so app() must
 * not be used before that. Signing in goes full circle: the application opens a page, the home
 * records its URL, the test submits that page, and the resulting link returns through a second
 * start of the program.
 */
#include "LectoriaSession.h"

#include "BrowserSignIn.h"
#include "SinkListener.h"
#include "TaskRunner.h"
#include "UserInput.h"

#include "platform/keyring/LibsecretBackend.h"

#include <QUrl>

namespace lectoria::test {

namespace {

const QUrl applicationServiceURL(QStringLiteral(LECTORIA_API_BASE_URL));

void forgetSignIn()
{
    // The keyring belongs to the desktop session rather than the temporary home, so a sign-in left
    // there would outlive the home and carry over into the next scenario.
    LibsecretBackend::shared().clear(QStringLiteral(LECTORIA_APP_ID), QStringLiteral("auth.session"));
}

} // namespace

LectoriaSession::LectoriaSession(reference::ServiceOptions options)
    : m_options(std::move(options))
    , m_service(std::make_unique<reference::ReferenceService>(m_options))
{
    forgetSignIn();
    m_serving = listen();
}

bool LectoriaSession::listen()
{
    // QUrl::port() gives -1 when the address names no port, and the cast to quint16 below would
    // turn that into 65535; requiring a positive port keeps such an address from being tried.
    const bool loopback = applicationServiceURL.scheme() == QLatin1String("http")
        && applicationServiceURL.host() == QLatin1String("127.0.0.1") && applicationServiceURL.port() > 0;
    // The port is the build's, the same for every run of the application tests on this machine:
    // another run may hold it for a while.
    const bool serving = loopback
        && waitUntil([&] { return m_service->listen(quint16(applicationServiceURL.port())) != 0; }, 2 * appWaitMs);
    if (!serving)
        qWarning("The reference service could not listen at %s", qPrintable(applicationServiceURL.toString()));
    return serving;
}

bool LectoriaSession::restartService()
{
    // The old service is destroyed before its successor is constructed. Assigning over it directly
    // would build the new one while the old one still existed, both with the same options.
    m_service.reset();
    m_service = std::make_unique<reference::ReferenceService>(m_options);
    m_serving = listen();
    return m_serving;
}

LectoriaSession::~LectoriaSession()
{
    // The application goes before the service and the keyring item it used.
    m_app.reset();
    forgetSignIn();
}

QString LectoriaSession::unavailableReason()
{
    if (!userinput::isAvailable())
        return QStringLiteral("needs the test session's display and xdotool (scripts/test-session.sh)");
    if (!AccessibilityClient().isConnected())
        return QStringLiteral("needs the test session's accessibility bus (scripts/test-session.sh)");
    if (!SinkListener::isAvailable())
        return QStringLiteral("needs the test session's null sink (scripts/test-session.sh)");
    if (applicationServiceURL.host() != QLatin1String("127.0.0.1"))
        return QStringLiteral("the build's service address is not the local reference service");
    return {};
}

QString LectoriaSession::program()
{
    // The same scenarios also drive the optimised build users run, whose program lives elsewhere.
    const QString other = qEnvironmentVariable("LECTORIA_PROGRAM");
    // A variable that is set but empty counts as unset, so the build's own program is used.
    return other.isEmpty() ? QStringLiteral(LECTORIA_PATH) : other;
}

bool LectoriaSession::start(const QStringList& arguments)
{
    // Replacing the object ends the previous process, while m_home stays, so the new process finds
    // the earlier data. References obtained from app() before this call dangle afterwards; a probe
    // or watch holding one has to be made anew.
    m_app = std::make_unique<AppUnderTest>(program(), m_home);
    return m_app->start(arguments);
}

bool LectoriaSession::waitForMainWindow()
{
    return app().waitFor(byName(QStringLiteral("Settings"), QStringLiteral("push button"))).has_value();
}

bool LectoriaSession::signInFromSignInWindow(const QString& email)
{
    // The home's list of opened URLs keeps growing, so the count is taken before the press: with
    // two pages already recorded, only a third ends the wait, and constLast() is then the new
    // page.
    const qsizetype openedBefore = m_home.openedURLs().size();
    if (!app().activate(
            inside(QStringLiteral("Sign In"), byName(QStringLiteral("Sign in"), QStringLiteral("push button")))))
        return false;
    if (!waitUntil([&] { return m_home.openedURLs().size() > openedBefore; })) {
        qWarning("The sign-in page never reached the browser");
        return false;
    }
    const QUrl page = m_home.openedURLs().constLast();
    const QUrl callback = run(submitSignInPage(page, email));
    if (callback.scheme() != QLatin1String("lectoria")) {
        qWarning("The sign-in page answered %s", qPrintable(callback.toString()));
        return false;
    }
    // The fully encoded form keeps the link's percent escapes intact on the command line. Any exit
    // code but 0, including the -1 for a crash or hang, fails the sign-in.
    if (app().startAgain({ callback.toString(QUrl::FullyEncoded) }) != 0)
        return false;
    return app().waitForNo(byName(QStringLiteral("Sign In")));
}

} // namespace lectoria::test
