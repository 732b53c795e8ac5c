#pragma once

#include "base/AppError.h"

#include <QNetworkReply>

namespace lectoria {

// A transport failure of an HTTP request, with the URL-loading codes the message tables use.
class URLError : public AppError {
public:
    enum Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        httpTooManyRedirects = -1007,
        resourceUnavailable = -1008,
        notConnectedToInternet = -1009,
        redirectToNonExistentLocation = -1010,
        badServerResponse = -1011,
        secureConnectionFailed = -1200,
        serverCertificateUntrusted = -1202,
    };

    explicit URLError(int code, const QString& detail = {});

    // Maps a reply's transport error (not an HTTP status) to its URL-loading code.
    static int codeFor(QNetworkReply::NetworkError error);
    static URLError fromReply(const QNetworkReply& reply);

    static inline const QString domainName = QStringLiteral("URLErrorDomain");
};

} // namespace lectoria
