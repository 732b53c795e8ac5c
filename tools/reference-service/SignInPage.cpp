/*
 * Builds the complete HTML documents of the browser sign-in: the e-mail form, the page shown on
 * the way back to the application, and an error page. Each public method assembles a body fragment
 * and hands it to page(), which wraps it in the shared skeleton. page() escapes the title but
 * inserts the body as it is, so a fragment has to escape its own values first. No state is kept
 * between calls.
 */
#include "SignInPage.h"

namespace lectoria::reference {

namespace {

// toHtmlEscaped leaves the single quote alone, so it is replaced here. It has to come last, or the
// & of its entity would be escaped again.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

QByteArray page(const QString& title, const QString& body)
{
    // The two-argument arg() fills both places in one pass. Chained calls would search the
    // inserted text too, where the %20 of an encoded URL looks like a place marker.
    return QStringLiteral(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%1</title>
<style>
body { font-family: sans-serif; background: #f3f1ec; color: #1d1d1f; margin: 0; }
main { max-width: 22rem; margin: 12vh auto; padding: 2rem; background: #fff; border-radius: 12px; }
h1 { font-size: 1.4rem; margin-top: 0; }
label { display: block; font-size: 0.9rem; margin-bottom: 0.4rem; }
input[type=email] { box-sizing: border-box; width: 100%; padding: 0.6rem; font-size: 1rem; }
button { margin-top: 1rem; width: 100%; padding: 0.7rem; font-size: 1rem; border: 0; border-radius: 8px;
         background: #1d1d1f; color: #fff; cursor: pointer; }
.error { color: #b3261e; }
</style>
</head>
<body>
<main>
%2
</main>
</body>
</html>
)")
        .arg(escaped(title), body)
        .toUtf8();
}

// Only the value is escaped, so the name must be a fixed, plain one.
QString hidden(const QString& name, const QString& value)
{
    return QStringLiteral(R"(<input type="hidden" name="%1" value="%2">)").arg(name, escaped(value));
}

} // namespace

QByteArray SignInPage::form(const Request& request, const QString& email, const QString& message)
{
    const QString action = request.createAccount ? QStringLiteral("Create account") : QStringLiteral("Sign in");
    QString body = QStringLiteral("<h1>%1</h1>\n").arg(action);
    if (!message.isEmpty())
        body += QStringLiteral("<p class=\"error\">%1</p>\n").arg(escaped(message));
    body += QStringLiteral(R"(<form method="post" action="/desktop">
<label for="email">E-mail address</label>
<input id="email" name="email" type="email" autocomplete="email" required autofocus value="%1">
)")
                .arg(escaped(email));
    // An empty state still gets its field: hasState decides, not the text.
    if (request.hasState)
        body += hidden(QStringLiteral("state"), request.state) + u'\n';
    body += hidden(QStringLiteral("code_challenge"), request.codeChallenge) + u'\n';
    body += hidden(QStringLiteral("code_challenge_method"), QStringLiteral("S256")) + u'\n';
    if (request.createAccount)
        body += hidden(QStringLiteral("mode"), QStringLiteral("signup")) + u'\n';
    body += QStringLiteral("<button type=\"submit\">%1</button>\n</form>").arg(action);
    return page(QStringLiteral("%1 – Lectoria").arg(action), body);
}

QByteArray SignInPage::returning(const QUrl& callback)
{
    // The encoded URL is escaped as well, since an & between its query items must become &amp;
    // inside the attribute.
    return page(QStringLiteral("Returning to Lectoria"),
        QStringLiteral("<h1>Returning to Lectoria…</h1>\n<p>If nothing happens, <a href=\"%1\">open Lectoria</a>.</p>")
            .arg(escaped(QString::fromUtf8(callback.toEncoded()))));
}

QByteArray SignInPage::invalid(const QString& message)
{
    return page(QStringLiteral("Lectoria"),
        QStringLiteral("<h1>Lectoria</h1>\n<p class=\"error\">%1</p>").arg(escaped(message)));
}

} // namespace lectoria::reference
