#pragma once

#include "base/URLError.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace lectoria {

// Owns a reply of the shared session. Deleted later, not at once: the reply may still be inside one
// of its own signals when the awaiting coroutine lets go of it.
struct DeleteReplyLater {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using APIReplyPointer = std::unique_ptr<QNetworkReply, DeleteReplyLater>;

// The HTTP status of a finished reply; none when no HTTP response arrived (a transport failure).
std::optional<int> httpStatus(const QNetworkReply& reply);

// The URL error of a reply that ended without an HTTP answer, `elapsed` after it was sent. Nothing
// aborts a request of the shared session but its own transfer timeout, so a reply cancelled once
// that much time has passed timed out.
URLError transportError(const QNetworkReply& reply, std::chrono::milliseconds elapsed);

// The service's error text: the string member "error" of a JSON object body, exactly as sent (an
// empty string included); none for any other body.
std::optional<QString> errorMessageInBody(const QByteArray& body);

} // namespace lectoria
