#pragma once

#include <QThread>

#include <chrono>

#include <atomic>
#include <condition_variable>
#include <mutex>

class QTcpServer;

namespace lectoria::reference {

class ServiceRoutes;

// One thread with its own HTTP server over the shared routes. Connections accepted elsewhere are
// handed to it by descriptor; a request it answers may block this thread (a synthesis does) without
// holding up the connections of other workers.
class ServiceWorker : public QThread {
public:
    // What a connection may cost the worker: its idle time and the size of one request.
    struct Limits {
        std::chrono::milliseconds idleTimeout;
        qint64 maximumRequestBytes;
    };

    ServiceWorker(ServiceRoutes& routes, Limits limits);
    ~ServiceWorker() override; // closes its connections and stops

    // Starts the thread and waits until it can take connections.
    void startServing();
    // Serves an accepted connection on this worker's thread. Safe to call from any thread.
    void adopt(qintptr socketDescriptor);
    // Connections handed to this worker and not yet closed.
    int openConnections() const { return m_openConnections.load(); }

protected:
    void run() override;

private:
    ServiceRoutes& m_routes;
    const Limits m_limits;
    std::atomic<int> m_openConnections { 0 };
    std::mutex m_mutex;
    std::condition_variable m_ready;
    QTcpServer* m_adopter = nullptr; // lives on this worker's thread while it runs
};

} // namespace lectoria::reference
