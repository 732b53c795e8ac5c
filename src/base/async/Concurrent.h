#pragma once

#include "base/WorkerThreads.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace lectoria {

// Runs `work` on a thread pool (the global one by default) and awaits it. A failure reaches the
// awaiting coroutine as the exception `work` threw: QFuture alone keeps only QException subclasses
// and turns every other exception into QUnhandledException.
template <typename Work>
auto runConcurrently(Work work, QThreadPool* pool = QThreadPool::globalInstance())
    -> QCoro::Task<std::invoke_result_t<Work&>>
{
    using T = std::invoke_result_t<Work&>;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    struct Outcome {
        std::optional<Stored> value;
        std::exception_ptr error;
    };
    // The outcome is handed over in place: a QFuture's result is copied out of it, which for a
    // book's layout or reading text means tens of milliseconds of copying on the awaiting thread.
    auto outcome = std::make_shared<Outcome>();
    QFuture<void> future = QtConcurrent::run(pool, [work = std::move(work), outcome]() mutable {
        WorkerThreads::prepareCurrent();
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                outcome->value.emplace(true);
            } else {
                outcome->value.emplace(work());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    co_await future;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome->value);
}

} // namespace lectoria
