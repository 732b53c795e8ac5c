/*
 * Turns Qt's network errors into URL-loading codes and gives each code a readable message.
 * fromReply takes a reply's error through codeFor, and the constructor joins the message for that
 * code with the reply's own error text. Several Qt errors share one code, so the original error
 * survives only in that added detail.
 */
#include "base/URLError.h"

namespace lectoria {

namespace {

// Codes without a case of their own, such as dnsLookupFailed and resourceUnavailable, get the
// general text at the end.
QString describe(int code)
{
    switch (code) {
    case URLError::cancelled:
        return QStringLiteral("cancelled");
    case URLError::timedOut:
        return QStringLiteral("The request timed out.");
    case URLError::cannotFindHost:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case URLError::cannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case URLError::networkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case URLError::notConnectedToInternet:
        return QStringLiteral("The Internet connection appears to be offline.");
    case URLError::secureConnectionFailed:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    case URLError::serverCertificateUntrusted:
        return QStringLiteral("The certificate for this server is invalid.");
    case URLError::badURL:
    case URLError::unsupportedURL:
        return QStringLiteral("unsupported URL");
    case URLError::httpTooManyRedirects:
        return QStringLiteral("too many HTTP redirects");
    case URLError::badServerResponse:
        return QStringLiteral("The server response was invalid.");
    default:
        return QStringLiteral("An unknown network error occurred.");
    }
}

} // namespace

// The detail follows in brackets: timedOut with "x" reads "The request timed out. (x)"; an empty
// detail adds nothing.
URLError::URLError(int code, const QString& detail)
    : AppError(
        domainName, code, detail.isEmpty() ? describe(code) : describe(code) + QStringLiteral(" (") + detail + u')')
{
}

// A proxy's failure maps to the same code as the server's, so callers need not tell them apart.
int URLError::codeFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return cannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return networkConnectionLost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return timedOut;
    case QNetworkReply::OperationCanceledError:
        return cancelled;
    // Every failed handshake is reported as an untrusted certificate; secureConnectionFailed is
    // left for insecure redirects.
    case QNetworkReply::SslHandshakeFailedError:
        return serverCertificateUntrusted;
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return notConnectedToInternet;
    case QNetworkReply::TooManyRedirectsError:
        return httpTooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
        return secureConnectionFailed;
    case QNetworkReply::ProtocolUnknownError:
        return unsupportedURL;
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return badServerResponse;
    // Errors that stem from an HTTP status, such as ContentNotFoundError, end here, and so does
    // NoError: codeFor expects a transport failure.
    default:
        return unknown;
    }
}

URLError URLError::fromReply(const QNetworkReply& reply)
{
    return URLError(codeFor(reply.error()), reply.errorString());
}

} // namespace lectoria
