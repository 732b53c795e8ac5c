/*
 * Suspends a coroutine until a player item is ready, fails, or the token is cancelled. The awaiter
 * gives a shared ReadyWait its handle, the thread's event dispatcher and a place for the error;
 * the item's signal and the token both report to that object, and the first to settle it resumes
 * the coroutine.
 */
#include "speech/PlayerItemReadiness.h"

#include "speech/ReadyWait.h"

#include <QThread>

namespace lectoria {

namespace {

struct ReadyAwaiter {
    std::shared_ptr<ReadyWait> wait;
    std::shared_ptr<AudioPlayerItem> item;
    std::exception_ptr result;

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        wait->install({ handle, QAbstractEventDispatcher::instance(QThread::currentThread()), &result });
        // Weak, so the connection does not keep the wait alive after the coroutine is done with
        // it.
        std::weak_ptr<ReadyWait> weakWait = wait;
        AudioPlayerItem* observed = item.get();
        auto observation = QObject::connect(observed, &AudioPlayerItem::statusChanged, observed, [weakWait, observed] {
            if (auto wait = weakWait.lock())
                wait->statusChanged(*observed);
        });
        // The initial value, as an observation that reports it at once.
        wait->statusChanged(*item);
        // The check above may already have settled the wait; the connection is then dropped at
        // once.
        wait->setObservation(observation);
    }

    void await_resume() const
    {
        if (result)
            std::rethrow_exception(result);
    }
};

} // namespace

QCoro::Task<void> waitUntilReadyToPlay(std::shared_ptr<AudioPlayerItem> item, CancellationToken token)
{
    auto wait = std::make_shared<ReadyWait>();
    // A cancellation before the awaiter is installed is kept as the outcome, and install delivers
    // it.
    const int subscription = token.subscribe([wait] { wait->cancel(); });
    std::exception_ptr failure;
    // The wait writes through a pointer to this object's result, so it has to stay in the
    // coroutine's frame across the suspension.
    ReadyAwaiter awaiter { wait, std::move(item), nullptr };
    try {
        co_await awaiter;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and failure alike, which is why the error is held back until after it.
    token.unsubscribe(subscription);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace lectoria
