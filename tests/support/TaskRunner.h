#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace lectoria::test {

namespace detail {

// QCoro's waitFor never returns when the awaited task throws; catch inside, rethrow outside.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>& value,
    std::exception_ptr& error)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            value = true;
        } else {
            value = co_await std::move(task);
        }
    } catch (...) {
        error = std::current_exception();
    }
}

} // namespace detail

// Runs a coroutine to completion on a nested event loop and returns its value (rethrowing failures).
template <typename T> T run(QCoro::Task<T>&& task)
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    QCoro::waitFor(detail::capture<T>(std::move(task), value, error));
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

// Runs a coroutine and returns the exception it ended with (null when it succeeded).
template <typename T> std::exception_ptr failureOf(QCoro::Task<T>&& task)
{
    try {
        run(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The exception of type E a coroutine ended with, if any.
template <typename E, typename T> std::optional<E> errorOf(QCoro::Task<T>&& task)
{
    try {
        run(std::move(task));
    } catch (const E& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace lectoria::test
