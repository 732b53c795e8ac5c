#pragma once

#include "base/AppError.h"

#include <QAbstractEventDispatcher>
#include <QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace lectoria {

// A result set once and awaited by any number of coroutines. Copies share one state. Waiters are
// resumed on their own thread's event loop after the result is set, never inside `setValue`,
// so the setter's state stays consistent.
template <typename T = void> class SharedResult {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct Waiter {
        std::coroutine_handle<> handle;
        QPointer<QAbstractEventDispatcher> dispatcher;
    };

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<Waiter> waiters;
        bool done() const { return value.has_value() || error; }
    };

public:
    SharedResult()
        : m_state(std::make_shared<State>())
    {
    }

    bool isReady() const { return m_state->done(); }
    bool hasError() const { return static_cast<bool>(m_state->error); }

    template <typename U = T>
    requires(!std::is_void_v<U>) void setValue(U value)
    {
        if (m_state->done())
            return;
        m_state->value.emplace(std::move(value));
        resumeWaiters();
    }

    template <typename U = T>
    requires std::is_void_v<U>
    void setValue()
    {
        if (m_state->done())
            return;
        m_state->value.emplace();
        resumeWaiters();
    }

    void setException(std::exception_ptr error)
    {
        if (m_state->done())
            return;
        m_state->error = std::move(error);
        resumeWaiters();
    }

    // Suspends until the result is set; returns a copy of the value or rethrows the failure.
    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done(); }
            void await_suspend(std::coroutine_handle<> handle)
            {
                state->waiters.push_back({ handle, QAbstractEventDispatcher::instance(QThread::currentThread()) });
            }
            T await_resume() const
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<T>)
                    return *state->value;
            }
        };
        return Awaiter { m_state };
    }

    QCoro::Task<T> wait() const { co_return co_await *this; }

    bool operator==(const SharedResult& other) const { return m_state == other.m_state; }

private:
    void resumeWaiters()
    {
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto& waiter : waiters) {
            // Keep the state alive until every waiter has read it.
            auto keep = m_state;
            auto handle = waiter.handle;
            if (waiter.dispatcher)
                QMetaObject::invokeMethod(
                    waiter.dispatcher.data(), [handle, keep]() { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace lectoria
