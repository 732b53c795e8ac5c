// A stand-in for the application's main(): installs the crash and hang reporting as main() does, then
// fails in the way its first argument names. Started by tst_crashreporting.

#include "account/KeychainTokenStore.h"
#include "app/CrashReporting.h"
#include "app/Diagnostics.h"
#include "base/WorkerThreads.h"
#include "base/async/Concurrent.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <thread>

using namespace lectoria;

namespace {

[[gnu::noinline]] void writeToProtectedPage()
{
    // A page without access: the store faults for real, also under the address sanitizer.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

[[gnu::noinline]] void failUncaughtInThread(const char* message)
{
    std::thread([message] { throw std::runtime_error(message); }).join();
}

// Recursion as deep as a parser's on hostile input, until the stack runs out.
[[gnu::noinline]] int recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == INT_MAX)
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

// Blocks for 3 s, and on until the watchdog has noticed the hang (it looks after 2 s, which a busy
// machine may delay), at most 20 s.
[[gnu::noinline]] void blockGuiThread()
{
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const QDir pending(Diagnostics::shared().pendingReportsFolder());
    while (pending.entryList({ QStringLiteral("hang-*") }, QDir::Files).isEmpty()
        && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace

int main(int argc, char** argv)
{
    // No core file for the crashes this program makes on purpose.
    ::prctl(PR_SET_DUMPABLE, 0);
    QCoreApplication application(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();

    CrashReporting reporting(Diagnostics::shared());
    reporting.start();

    QTimer::singleShot(0, &application, [&] {
        if (mode == "segv") {
            writeToProtectedPage();
        } else if (mode == "trap") {
            __builtin_trap();
        } else if (mode == "abort") {
            std::abort();
        } else if (mode == "worker-overflow") {
            // On a thread of the pool background work runs on, as a document's parser does.
            static QCoro::Task<int> overflowing = runConcurrently([] { return recurse(0); });
        } else if (mode == "own-thread-overflow") {
            // As the document converter's thread runs.
            std::thread(WorkerThreads::prepared([] { recurse(0); })).detach();
        } else if (mode == "event-loop-thread-overflow") {
            // As the selection capture's thread runs its worker.
            auto* thread = new QThread(&application);
            WorkerThreads::prepareOnStart(*thread);
            auto* worker = new QObject;
            worker->moveToThread(thread);
            thread->start();
            QMetaObject::invokeMethod(
                worker, [] { recurse(0); }, Qt::QueuedConnection);
        } else if (mode == "queue-overflow") {
            // As the diagnostics queue and the start-up tidy hand their work to a pool.
            static QThreadPool queue;
            queue.setMaxThreadCount(1);
            queue.start(WorkerThreads::prepared([] { recurse(0); }));
        } else if (mode == "keychain-queue-overflow") {
            static QFuture<int> overflowing = QtConcurrent::run(
                KeychainTokenStore::serialQueue(), WorkerThreads::prepared([] { return recurse(0); }));
        } else if (mode == "terminate") {
            failUncaughtInThread("uncaught with SECRET-EXCEPTION-TEXT");
        } else if (mode == "hang" || mode == "hang-after-idle") {
            if (mode == "hang-after-idle") {
                QEventLoop idling;
                QTimer::singleShot(500, &idling, &QEventLoop::quit);
                idling.exec();
            }
            blockGuiThread();
            // Done once the ended hang is stored.
            auto* poll = new QTimer(&application);
            QObject::connect(poll, &QTimer::timeout, &application, [&application] {
                for (const QString& path : Diagnostics::shared().reportFileURLs()) {
                    QFile file(path);
                    if (file.open(QIODevice::ReadOnly) && file.readAll().contains("\"diagnosticType\":\"hang\""))
                        application.quit();
                }
            });
            poll->start(20);
        } else {
            std::fprintf(stderr, "unknown mode\n");
            application.exit(2);
        }
    });
    return application.exec();
}
