#pragma once

#include "AppUnderTest.h"

#include "ReferenceService.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace lectoria::test {

// What every scenario of the application needs: the reference service at the address the build gave
// the application, the keyring without the application's sign-in, a home for its user, and the
// application itself, started and started again in that home.
class LectoriaSession {
public:
    explicit LectoriaSession(reference::ServiceOptions options = {});
    ~LectoriaSession();
    LectoriaSession(const LectoriaSession&) = delete;
    LectoriaSession& operator=(const LectoriaSession&) = delete;

    // Why scenarios cannot run here (for QSKIP); empty when they can.
    static QString unavailableReason();
    // Whether the service listens where the application looks for it.
    bool isServing() const { return m_serving; }

    reference::ReferenceService& service() { return *m_service; }
    // Stops the service and starts a new one with the same options at the same address, as a user's
    // restart of the service does; what it keeps in its state file survives. Whether it listens.
    bool restartService();
    AppHome& home() { return m_home; }
    // The application as last started.
    AppUnderTest& app() { return *m_app; }

    // Starts the application in this home.
    bool start(const QStringList& arguments = {});
    // Signs in as a user does on the sign-in window already shown: its "Sign in" button, the service's
    // page in the browser with this address, and the browser's link back handed over by a second
    // start. Returns once the sign-in window has closed.
    bool signInFromSignInWindow(const QString& email);

    // Waits until the main window shows, with its rail.
    bool waitForMainWindow();

    static QString program();

private:
    bool listen();

    reference::ServiceOptions m_options;
    std::unique_ptr<reference::ReferenceService> m_service;
    bool m_serving = false;
    AppHome m_home;
    std::unique_ptr<AppUnderTest> m_app;
};

} // namespace lectoria::test
