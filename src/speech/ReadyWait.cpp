/*
 * Settles a wait once, with whichever comes first of readiness, failure and cancellation, and
 * resumes the waiting coroutine. The lock guards the outcome, the continuation and the
 * observation; finish takes the latter two out under it, then disconnects and resumes after
 * releasing it. Since install and setObservation look at the outcome first, either may come before
 * or after finish.
 */
#include "speech/ReadyWait.h"

#include "base/AppError.h"
#include "speech/SpeechPlaybackError.h"

#include <QObject>

namespace lectoria {

void ReadyWait::install(Continuation continuation)
{
    // Two levels: an empty optional means not settled yet, while a null pointer inside it means
    // ready without error.
    std::optional<std::exception_ptr> outcome;
    {
        std::lock_guard lock(m_lock);
        outcome = m_outcome;
        if (!outcome)
            m_continuation = continuation;
    }
    if (outcome)
        resume(continuation, *outcome);
}

void ReadyWait::statusChanged(const AudioPlayerItem& item)
{
    switch (item.status()) {
    case AudioPlayerItem::Status::failed:
        finish(item.error() ? item.error() : std::make_exception_ptr(SpeechPlaybackError()));
        break;
    case AudioPlayerItem::Status::readyToPlay:
        finish(nullptr);
        break;
    case AudioPlayerItem::Status::unknown:
        break;
    }
}

void ReadyWait::finish(std::exception_ptr error)
{
    std::optional<Continuation> continuation;
    std::optional<QMetaObject::Connection> observation;
    {
        std::lock_guard lock(m_lock);
        // Later reports are dropped, so a cancellation after readiness changes nothing.
        if (m_outcome)
            return;
        m_outcome = error;
        // Swapping with an empty optional clears the member, so the coroutine is resumed only
        // once.
        continuation.swap(m_continuation);
        observation.swap(m_observation);
    }
    if (observation)
        QObject::disconnect(*observation);
    if (continuation)
        resume(*continuation, error);
}

void ReadyWait::setObservation(QMetaObject::Connection observation)
{
    {
        // Check and store share one lock; otherwise finish could run in between and leave the
        // connection in place.
        std::lock_guard lock(m_lock);
        if (!m_outcome) {
            m_observation = observation;
            return;
        }
    }
    QObject::disconnect(observation);
}

void ReadyWait::cancel()
{
    finish(std::make_exception_ptr(CancellationError()));
}

void ReadyWait::resume(const Continuation& continuation, std::exception_ptr error)
{
    *continuation.result = error;
    // The resumption is queued on the dispatcher's thread, so the coroutine never runs inside the
    // signal or cancellation that settled the wait.
    auto handle = continuation.handle;
    if (continuation.dispatcher)
        QMetaObject::invokeMethod(
            continuation.dispatcher.data(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace lectoria
