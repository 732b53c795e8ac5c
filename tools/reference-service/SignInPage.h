#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace lectoria::reference {

// The HTML of the browser sign-in. Every value from the request is escaped before it is shown.
class SignInPage {
public:
    struct Request {
        QString state;
        bool hasState = false;
        QString codeChallenge;
        bool createAccount = false; // "mode=signup"
    };

    // The form: an e-mail address and the sign-in (or create-account) button, carrying the request
    // along in hidden fields. `message` (plain text) is shown above the form when not empty.
    static QByteArray form(const Request& request, const QString& email = {}, const QString& message = {});
    // Shown while the browser follows the redirect back to the application.
    static QByteArray returning(const QUrl& callback);
    // Shown for a request the page cannot serve.
    static QByteArray invalid(const QString& message);
};

} // namespace lectoria::reference
