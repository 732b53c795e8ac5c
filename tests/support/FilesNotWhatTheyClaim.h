#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

// Files in the place of a document or of one of Lectoria's own that are not what they claim: a link
// to a device that never ends, a FIFO no writer ever opens, a sparse file far larger than its disk
// blocks. A reader that is not bounded waits or reads for ever on them: a watchdog ends the test
// program then, rather than let it hang or fill the memory.
namespace lectoria::test {

enum class NotWhatItClaims { linkToDevZero, fifo, linkToFifo, sparseGiant };

// Puts one at `path` (the FIFO of a link beside it). `sparseBytes` is the sparse file's size.
inline bool makeNotWhatItClaims(const QString& path, NotWhatItClaims shape, qint64 sparseBytes = qint64(1) << 34)
{
    const QByteArray native = QFile::encodeName(path);
    switch (shape) {
    case NotWhatItClaims::linkToDevZero:
        return ::symlink("/dev/zero", native.constData()) == 0;
    case NotWhatItClaims::fifo:
        return ::mkfifo(native.constData(), 0600) == 0;
    case NotWhatItClaims::linkToFifo: {
        const QByteArray fifo = native + ".fifo";
        return ::mkfifo(fifo.constData(), 0600) == 0 && ::symlink(fifo.constData(), native.constData()) == 0;
    }
    case NotWhatItClaims::sparseGiant: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(sparseBytes);
    }
    }
    return false;
}

// Ends the test program with `what` unless it is destroyed within `limit`, and as soon as the process
// holds more than `memory` bytes: work that waits on a FIFO or reads a device without end cannot be
// stopped, and must neither hang the run nor fill the machine's memory. Both are far above what
// bounded work takes on any machine.
class Watchdog {
public:
    explicit Watchdog(
        QByteArray what, std::chrono::seconds limit = std::chrono::seconds(30), qint64 memory = qint64(1) << 31)
        : m_thread([this, what = std::move(what), limit, memory] {
            const auto end = std::chrono::steady_clock::now() + limit;
            std::unique_lock lock(m_mutex);
            while (!m_done.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_disarmed; })) {
                const bool late = std::chrono::steady_clock::now() > end;
                if (late || residentBytes() > memory) {
                    std::fprintf(
                        stderr, "FAIL: %s %s\n", what.constData(), late ? "did not end in time" : "filled the memory");
                    std::fflush(stderr);
                    std::_Exit(1);
                }
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static qint64 residentBytes()
    {
        QFile status(QStringLiteral("/proc/self/statm"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = status.readAll().split(' ');
        return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
    }

    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    std::thread m_thread;
};

} // namespace lectoria::test
