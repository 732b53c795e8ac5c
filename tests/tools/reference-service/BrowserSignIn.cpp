/*
 * Posts the sign-in form as a browser would and returns the redirect target, which is an empty URL
 * when the answer has no Location header.
 */
#include "BrowserSignIn.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <memory>

namespace lectoria::test {

QCoro::Task<QUrl> submitSignInPage(QUrl page, QString email)
{
    // The page's own query parameters become form fields beside the address, and the POST goes to
    // the bare page URL.
    QUrlQuery form(page);
    form.addQueryItem(QStringLiteral("email"), email);
    page.setQuery(QString());
    QNetworkRequest request(page);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkAccessManager browser;
    std::unique_ptr<QNetworkReply> reply(browser.post(request, form.query(QUrl::FullyEncoded).toUtf8()));
    co_await reply.get();
    QUrl location = QUrl::fromEncoded(reply->rawHeader("Location"));
    co_return location;
}

} // namespace lectoria::test
