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
