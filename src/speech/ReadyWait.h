#pragma once

#include "platform/audio/AudioPlayerItem.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <mutex>
#include <optional>

namespace lectoria {

// One wait for an item's readiness. The status callback, the cancellation and the installation of
// the waiter may come in any order and from any thread; whichever outcome comes first wins, and
// the waiter is resumed exactly once, on its own thread's event loop.
class ReadyWait {
public:
    // A suspended waiter; `result` receives the outcome (null for success) before it is resumed.
    struct Continuation {
        std::coroutine_handle<> handle;
        QPointer<QAbstractEventDispatcher> dispatcher;
        std::exception_ptr* result = nullptr;
    };

    // Keeps the waiter, or resumes it at once when the outcome is already known.
    void install(Continuation continuation);
    // Ready finishes with success, failed with the item's error (or the playback failure when it
    // has none); unknown changes nothing.
    void statusChanged(const AudioPlayerItem& item);
    // The first outcome wins; a null error is success.
    void finish(std::exception_ptr error);
    // Keeps the status observation, or ends it at once when the outcome is already known.
    void setObservation(QMetaObject::Connection observation);
    void cancel();

private:
    static void resume(const Continuation& continuation, std::exception_ptr error);

    std::mutex m_lock;
    std::optional<Continuation> m_continuation;
    std::optional<QMetaObject::Connection> m_observation;
    std::optional<std::exception_ptr> m_outcome;
};

} // namespace lectoria
