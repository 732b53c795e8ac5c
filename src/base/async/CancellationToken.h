#pragma once

#include <functional>
#include <memory>

namespace lectoria {

// A shared flag that long-running work checks at its suspension points. Copies share one state;
// cancelling any copy cancels them all. Subscribers are called once, on the cancelling thread.
class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;
    // Throws CancellationError when cancelled.
    void throwIfCancelled() const;

    // Calls `callback` when the token is cancelled (at once if it already is). Returns an id for unsubscribe.
    int subscribe(std::function<void()> callback) const;
    void unsubscribe(int id) const;

    bool operator==(const CancellationToken& other) const { return m_state == other.m_state; }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace lectoria
