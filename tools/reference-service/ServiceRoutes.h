#pragma once

#include "ServiceOptions.h"
#include "TokenStore.h"

#include <QHttpServer>
#include <QHttpServerResponse>

#include <functional>
#include <mutex>

namespace lectoria::reference {

// What the service answers, shared by the server of every worker thread: the speech endpoint, the
// account endpoints and the sign-in page over one token store and one fault plan. Handlers run on
// the worker that took the connection; the shared state is locked, a synthesis is not.
class ServiceRoutes {
public:
    using AnswerObserver = std::function<void(const QString& path, int status)>;

    explicit ServiceRoutes(ServiceOptions options);

    // Adds the routes to a server that lives on the calling thread.
    void install(QHttpServer& server);

    void planFaults(const FaultPlan& plan);
    void endAllSessions();
    void setAnswerObserver(AnswerObserver observer) { m_observer = std::move(observer); }

private:
    QHttpServerResponse chunk(const QHttpServerRequest& request);
    QHttpServerResponse exchange(const QHttpServerRequest& request);
    QHttpServerResponse refresh(const QHttpServerRequest& request);
    QHttpServerResponse me(const QHttpServerRequest& request);
    QHttpServerResponse logout(const QHttpServerRequest& request);
    QHttpServerResponse signInPage(const QHttpServerRequest& request);
    QHttpServerResponse signInSubmitted(const QHttpServerRequest& request);
    std::optional<TokenStore::User> bearerUser(const QHttpServerRequest& request);

    const std::chrono::milliseconds m_synthesisDelay;
    AnswerObserver m_observer;
    std::mutex m_mutex; // guards the two below
    FaultPlan m_faults;
    TokenStore m_tokens;
};

} // namespace lectoria::reference
