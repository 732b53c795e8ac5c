#pragma once

#include "FaultPlan.h"
#include "ServiceOptions.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <vector>

class QTcpServer;

namespace lectoria::reference {

class ServiceRoutes;
class ServiceWorker;

// The local speech and account service: the text-to-speech endpoint, the account endpoints and the
// browser sign-in page, on the loopback interface only. Accepts connections on the thread that
// created it and serves each on one of its worker threads, so several syntheses run at once.
class ReferenceService : public QObject {
    Q_OBJECT
public:
    using Options = ServiceOptions;

    explicit ReferenceService(Options options, QObject* parent = nullptr);
    ~ReferenceService() override; // closes every connection; waits for answers being made

    // Listens on 127.0.0.1; port 0 takes a free one. The port taken, or 0 when it could not listen.
    quint16 listen(quint16 port);
    // http://127.0.0.1:<port>/ once listening.
    QUrl baseURL() const;

    // Appends faults for the next speech requests to answer.
    void planFaults(const FaultPlan& plan);
    // Ends every signed-in session: later requests with their tokens, refreshes included, answer 401.
    void endAllSessions();

Q_SIGNALS:
    // Every answer made by the routes, with the request's path; emitted on this object's thread.
    void requestAnswered(const QString& path, int status);

private:
    void dispatch(qintptr socketDescriptor);

    std::unique_ptr<ServiceRoutes> m_routes;
    std::vector<std::unique_ptr<ServiceWorker>> m_workers;
    std::unique_ptr<QTcpServer> m_listener;
};

} // namespace lectoria::reference
