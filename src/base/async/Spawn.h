#pragma once

#include "base/async/CancellationToken.h"
#include "base/async/SharedResult.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <type_traits>

namespace lectoria {

// A handle to a spawned coroutine: its result can be awaited by many, and it can be asked to stop.
template <typename T = void> class SpawnedTask {
public:
    SpawnedTask() = default;
    SpawnedTask(SharedResult<T> result, CancellationToken token)
        : m_result(std::move(result))
        , m_token(std::move(token))
    {
    }

    const SharedResult<T>& result() const { return m_result; }
    const CancellationToken& token() const { return m_token; }
    bool isFinished() const { return m_result.isReady(); }
    void cancel() const { m_token.cancel(); }
    auto operator co_await() const { return m_result.operator co_await(); }

private:
    SharedResult<T> m_result;
    CancellationToken m_token;
};

namespace detail {

template <typename T, typename Body>
QCoro::Task<void> driveSpawned(Body body, CancellationToken token, SharedResult<T> result)
{
    try {
        token.throwIfCancelled();
        if constexpr (std::is_void_v<T>) {
            co_await body(token);
            result.setValue();
        } else {
            result.setValue(co_await body(token));
        }
    } catch (...) {
        result.setException(std::current_exception());
    }
}

} // namespace detail

// Starts `body(CancellationToken)` (a callable returning QCoro::Task<T>) after the current turn
// of `context`'s event loop. The body is owned by the spawned coroutine, so its captures live as long
// as it runs. If the context is gone before the body starts, the result is a CancellationError.
template <typename Body> auto spawn(QObject* context, Body body)
{
    using TaskType = std::invoke_result_t<Body&, CancellationToken>;
    using T = typename TaskType::value_type;
    SharedResult<T> result;
    CancellationToken token;
    // Dropped unrun (context destroyed first): the guard's destructor reports a cancellation.
    struct StartGuard {
        SharedResult<T> result;
        bool started = false;
        ~StartGuard()
        {
            if (!started)
                result.setException(std::make_exception_ptr(CancellationError()));
        }
    };
    auto guard = std::make_shared<StartGuard>();
    guard->result = result;
    QMetaObject::invokeMethod(
        context,
        [body = std::move(body), token, result, guard]() mutable {
            guard->started = true;
            detail::driveSpawned<T>(std::move(body), token, result);
        },
        Qt::QueuedConnection);
    return SpawnedTask<T>(result, token);
}

} // namespace lectoria
