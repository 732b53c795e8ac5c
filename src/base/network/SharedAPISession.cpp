/*
 * Builds the process-wide network manager on first use and the requests meant for it. The rules
 * are set on both sides: the manager refuses cookies and foreign redirects by default, and each
 * request repeats this and adds the cache rules and its timeout.
 */
#include "base/network/SharedAPISession.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace lectoria {

namespace {

// Accepts and sends nothing.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

QNetworkAccessManager& sharedAPISession()
{
    static QNetworkAccessManager* const manager = [] {
        auto* created = new QNetworkAccessManager();
        created->setCookieJar(new NoCookieJar(created));
        created->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        // Finished replies stay until their receiver deletes them, which is what APIReplyPointer
        // does; automatic deletion would compete with that owner.
        created->setAutoDeleteReplies(false);
        return created;
    }();
    return *manager;
}

QNetworkRequest makeAPIRequest(const QUrl& url, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // In milliseconds; Qt takes zero as no timeout.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    return request;
}

} // namespace lectoria
