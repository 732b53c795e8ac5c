#include "base/network/APIReply.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lectoria {

std::optional<int> httpStatus(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

URLError transportError(const QNetworkReply& reply, std::chrono::milliseconds elapsed)
{
    // Qt's timers may fire up to 5 % early.
    const qint64 timeout = reply.request().transferTimeout();
    if (reply.error() == QNetworkReply::OperationCanceledError && timeout > 0 && elapsed.count() * 100 >= timeout * 94)
        return URLError(URLError::timedOut, reply.errorString());
    return URLError::fromReply(reply);
}

std::optional<QString> errorMessageInBody(const QByteArray& body)
{
    // A body that is not JSON parses as a null document, which is not an object.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}

} // namespace lectoria
