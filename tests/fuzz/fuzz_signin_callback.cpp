// The browser's return to the application: the sign-in callback URL filter, and the hand-over of the
// first callback among the URLs one message brings.
#include "FuzzSupport.h"

#include "app/AppDelegate.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

using namespace lectoria;

namespace {

using Callback = std::optional<AppDelegate::SignInCallback>;

// The scheme and the path exactly, the host exactly "auth" (after an optional user part, before an
// optional numeric port), then the query.
bool hasCallbackShape(const QString& raw)
{
    static const QRegularExpression shape(QStringLiteral(R"(\Alectoria://([^/?#]*@)?auth(:[0-9]*)?/desktop\?)"));
    return shape.match(raw).hasMatch();
}

// The callback written again in its plainest form.
QString plainURL(const AppDelegate::SignInCallback& callback)
{
    QString url
        = QStringLiteral("lectoria://auth/desktop?code=") + QString::fromLatin1(QUrl::toPercentEncoding(callback.code));
    if (callback.state)
        url += QStringLiteral("&state=") + QString::fromLatin1(QUrl::toPercentEncoding(*callback.state));
    return url;
}

void checkAccepted(const QString& raw, const AppDelegate::SignInCallback& callback)
{
    fuzz::require(!callback.code.isEmpty(), "an accepted callback has a code");
    fuzz::require(hasCallbackShape(raw), "an accepted callback has the exact scheme, host and path");
    fuzz::require(AppDelegate::signInCallback(plainURL(callback)) == Callback(callback),
        "an accepted callback reads the same from its plain form");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    if (const Callback whole = AppDelegate::signInCallback(text))
        checkAccepted(text, *whole);

    // One message bringing several URLs, one a line: the first callback alone is handed over.
    const QStringList urls = text.split(u'\n');
    Callback first;
    for (const QString& url : urls) {
        if ((first = AppDelegate::signInCallback(url))) {
            checkAccepted(url, *first);
            break;
        }
    }
    int handedOver = 0;
    Callback received;
    AppDelegate::onAuthCallback = [&](QString code, std::optional<QString> state) {
        ++handedOver;
        received = AppDelegate::SignInCallback { std::move(code), std::move(state) };
    };
    AppDelegate::handleOpenedURLs(urls);
    AppDelegate::onAuthCallback = nullptr;
    fuzz::require(handedOver == (first ? 1 : 0), "one callback at most is handed over");
    fuzz::require(received == first, "the callback handed over is the first one");
    return 0;
}
