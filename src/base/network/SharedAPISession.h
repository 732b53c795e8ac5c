#pragma once

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <chrono>

namespace lectoria {

// The one HTTP session of the process, for the account API and the speech service alike. It lives on
// the GUI thread, keeps no cookies and no cache, and follows redirects only within the same origin
// (so an Authorization header never reaches another host). Created on first use, never released.
QNetworkAccessManager& sharedAPISession();

// Applies the session's per-request rules (same-origin redirects, no cache, no cookies) to a request.
// Every request sent through the shared session is built through this.
QNetworkRequest makeAPIRequest(const QUrl& url, std::chrono::milliseconds timeout);

} // namespace lectoria
