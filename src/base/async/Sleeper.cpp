/*
 * Turns a one-shot kernel timer into something a coroutine can await. sleep() arms a BootTimer,
 * and whichever comes first, expiry or cancellation, sets its shared result. The waiter is then
 * resumed through the event loop of its own thread, so that thread has to run one.
 */
#include "base/async/Sleeper.h"

#include "base/AppError.h"
#include "base/async/SharedResult.h"

#include <QSocketNotifier>

#include <memory>
#include <sys/timerfd.h>
#include <unistd.h>

namespace lectoria {

namespace {

// One armed timer file descriptor; fires `done` once, on expiry or cancellation.
class BootTimer {
public:
    BootTimer(std::chrono::nanoseconds duration)
        : m_fd(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        itimerspec setting {};
        // A zero it_value would disarm the timer and the sleep would never end, so zero and
        // negative durations become 1 ns.
        const auto total = std::max(duration, std::chrono::nanoseconds(1));
        setting.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(total).count();
        // The remainder below one second: 1.5 s gives tv_sec 1 and tv_nsec 500000000.
        setting.it_value.tv_nsec = (total % std::chrono::seconds(1)).count();
        timerfd_settime(m_fd, 0, &setting, nullptr);
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this]() {
            // The expiry is never read from the descriptor, which stays readable; left enabled,
            // the notifier would fire again and again.
            m_notifier->setEnabled(false);
            m_done.setValue();
        });
    }
    ~BootTimer()
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0; }
    void fireNow()
    {
        if (m_notifier)
            m_notifier->setEnabled(false);
        m_done.setValue();
    }
    SharedResult<void> done() const { return m_done; }

private:
    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    SharedResult<void> m_done;
};

} // namespace

QCoro::Task<void> BootClockSleeper::sleep(std::chrono::nanoseconds duration, CancellationToken token)
{
    token.throwIfCancelled();
    auto timer = std::make_shared<BootTimer>(duration);
    if (!timer->isValid())
        throw AppError(QStringLiteral("BootClockSleeper"), 1, QStringLiteral("The system timer is unavailable."));
    const std::weak_ptr<BootTimer> weak = timer;
    const int subscription = token.subscribe([weak]() {
        if (auto strong = weak.lock())
            strong->fireNow();
    });
    co_await timer->done();
    token.unsubscribe(subscription);
    // Expiry and cancellation wake the coroutine alike; only the token tells them apart.
    token.throwIfCancelled();
}

BootClockSleeper& BootClockSleeper::shared()
{
    static BootClockSleeper sleeper;
    return sleeper;
}

} // namespace lectoria
