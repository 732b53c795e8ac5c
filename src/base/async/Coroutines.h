#pragma once

#include "base/AppError.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <exception>

// What g++ 12 gets wrong in coroutines, and the forms the code here keeps to because of it.
// tests/base/tst_coroutinefaults.cpp shows each fault on the compiler in use and, while the compiler
// has them, fails when a source under src/, tests/ or bench/ drops one of these forms.
//
// 1. In a full-expression that holds a co_await, an object made by aggregate initialisation is
//    destroyed twice: a lambda's closure (`co_await runConcurrently([path] { ... })`), a braced
//    aggregate (`co_await load(Options { ... })`), and an aggregate whose braces hold the co_await
//    (`Outcome outcome { kind, co_await next() }`). Objects made by a constructor (a QString) are
//    not affected. Name the lambda or aggregate in a statement of its own and pass it with std::move;
//    await first, then build the aggregate from the awaited value.
// 2. `co_return m_member;` moves from the member, as if it were a local. Copy it into a local and
//    return the local.
// 3. A braced list that makes a std::initializer_list (a QStringList, JSON members) in a
//    full-expression that holds a co_await does not compile ("array used as initializer"). Build the
//    list in a statement of its own.
// 4. Optimised (-O2), g++ 12's partial-redundancy elimination may keep a frame variable's value in
//    a register across a co_await inside a loop: after the resume the register holds whatever the
//    resumer left there (a token copied from a frame local came out as a stack address, and the next
//    sleep blocked on its garbage mutex). No source form reliably avoids it, so optimised GCC builds
//    compile with -fno-tree-pre (top-level CMakeLists.txt); never drop it. Debug and sanitizer builds
//    never show this: the application scenarios and these tests also run on the optimised build.

namespace lectoria {

Q_DECLARE_LOGGING_CATEGORY(lcAsync)

namespace detail {

void logDetachedFailure(const char* owner, std::exception_ptr failure);

template <typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task, QPointer<const QObject> context, bool bound, const char* owner)
{
    try {
        co_await task;
    } catch (const CancellationError&) {
    } catch (...) {
        if (!bound || context)
            logDetachedFailure(owner, std::current_exception());
    }
}

} // namespace detail

// Lets a running task (QCoro tasks start at once) go on to its end with nobody awaiting it: the
// intentional fire-and-forget. The task guards its own captures, as every coroutine here does.
// `context` is the object it works for: while the context lives, a failure that escapes the task is
// logged under the context's class name; it never reaches the event loop. A cancellation is no failure.
template <typename T> void detach(QCoro::Task<T>&& task, const QObject* context)
{
    detail::runDetached<T>(std::move(task), QPointer<const QObject>(context), true, context->metaObject()->className());
}

// The same for an owner that is no QObject and guards its task itself: a failure is logged under `owner`.
template <typename T> void detach(QCoro::Task<T>&& task, const char* owner)
{
    detail::runDetached<T>(std::move(task), QPointer<const QObject>(), false, owner);
}

} // namespace lectoria
