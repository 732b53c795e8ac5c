/*
 * Keeps a flag and its callbacks in one mutex-guarded state shared by a token's copies. The first
 * cancel sets the flag and empties the map; a later subscribe runs its callback itself. Callbacks
 * run outside the lock, so they may use the token.
 */
#include "base/async/CancellationToken.h"

#include "base/AppError.h"

#include <map>
#include <mutex>

namespace lectoria {

struct CancellationToken::State {
    std::mutex mutex;
    bool cancelled = false;
    // Starts at 1, leaving 0 to mean that the callback has already run; unsubscribing 0 erases
    // nothing.
    int nextID = 1;
    std::map<int, std::function<void()>> callbacks;
};

CancellationToken::CancellationToken()
    : m_state(std::make_shared<State>())
{
}

void CancellationToken::cancel() const
{
    std::map<int, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        // Taken out under the lock, so no other call can run them again; they run in order of
        // subscription.
        callbacks.swap(m_state->callbacks);
    }
    for (auto& [id, callback] : callbacks)
        callback();
}

bool CancellationToken::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

int CancellationToken::subscribe(std::function<void()> callback) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const int id = m_state->nextID++;
            m_state->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void CancellationToken::unsubscribe(int id) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->callbacks.erase(id);
}

} // namespace lectoria
