/*
 * Keeps the queue, the rate and the boundary observers of a player while an engine subclass makes
 * the sound. Queue changes, rate changes and seeks update the shared state before the engine hook
 * runs, and signals come last. In the other direction, the engine reports progress through
 * `crossTo` and `finishCurrentItem`. `m_crossedUpTo` links the two: it marks how far boundary
 * times have been handled and returns to 0 for a new current item.
 */
#include "platform/audio/AudioQueuePlayer.h"

#include "base/async/Coroutines.h"
#include "platform/audio/AudioDuration.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace lectoria {

namespace {

// Holds the item weakly while the file is measured, so a slow measurement doesn't keep a discarded
// item alive.
QCoro::Task<void> settle(std::weak_ptr<AudioPlayerItem> weakItem, QString path)
{
    double duration = 0;
    std::exception_ptr error;
    try {
        auto measuring = audioDuration(std::move(path));
        duration = co_await std::move(measuring);
    } catch (...) {
        error = std::current_exception();
    }
    const auto item = weakItem.lock();
    if (!item)
        co_return;
    // A small file can be measured before `makeItem` has returned; the status settles later still.
    QMetaObject::invokeMethod(
        item.get(),
        [weakItem, duration, error] {
            // Locked afresh, since the item may have been dropped while the call was queued; the
            // new pointer also keeps it alive while slots of `statusChanged` run.
            const auto item = weakItem.lock();
            if (item && error)
                item->markFailed(error);
            else if (item)
                item->markReady(duration);
        },
        Qt::QueuedConnection);
}

} // namespace

AudioQueuePlayer::AudioQueuePlayer(QObject* parent)
    : QObject(parent)
{
}

AudioQueuePlayer::~AudioQueuePlayer() = default;

void AudioQueuePlayer::append(const Item& item)
{
    if (!item || std::find(m_items.begin(), m_items.end(), item) != m_items.end())
        return;
    m_items.push_back(item);
    ++m_queueGeneration;
    const bool becameCurrent = m_items.size() == 1;
    if (becameCurrent)
        m_crossedUpTo = 0;
    queueAppended(item);
    if (becameCurrent)
        Q_EMIT currentItemChanged();
}

void AudioQueuePlayer::removeAllItems()
{
    const bool hadCurrent = !m_items.empty();
    m_items.clear();
    ++m_queueGeneration;
    m_crossedUpTo = 0;
    queueCleared();
    if (hadCurrent)
        Q_EMIT currentItemChanged();
}

void AudioQueuePlayer::playImmediately(float rate)
{
    if (rate <= 0) {
        pause();
        return;
    }
    const float previous = m_rate;
    m_rate = rate;
    // Runs even if the rate is unchanged, whereas `pause` tells the engine nothing when already
    // paused.
    rateChanged(previous);
}

void AudioQueuePlayer::pause()
{
    const float previous = m_rate;
    m_rate = 0;
    if (previous != 0)
        rateChanged(previous);
}

void AudioQueuePlayer::setRate(float rate)
{
    playImmediately(rate);
}

void AudioQueuePlayer::seek(double seconds, SeekCompletion completion)
{
    const bool possible = !m_items.empty();
    if (possible) {
        seconds = std::max(0.0, seconds);
        // A boundary exactly at the target isn't crossed afterwards: after a seek to 10, one at 10
        // stays quiet and one at 10.5 still runs.
        m_crossedUpTo = seconds;
        seekRequested(seconds);
    }
    if (completion) {
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion), possible] { completion(possible); }, Qt::QueuedConnection);
    }
}

AudioQueuePlayer::ObserverToken AudioQueuePlayer::addBoundaryTimeObserver(
    std::vector<double> times, std::function<void()> block)
{
    const ObserverToken token = m_nextToken++;
    m_observers.emplace(token, Observer { std::move(times), std::move(block) });
    return token;
}

void AudioQueuePlayer::removeTimeObserver(ObserverToken token)
{
    m_observers.erase(token);
}

void AudioQueuePlayer::settleFromFile(const Item& item)
{
    detach(settle(item, item->filePath()), item.get());
}

void AudioQueuePlayer::crossTo(double time)
{
    const double from = m_crossedUpTo;
    if (time <= from)
        return;
    // Moved on before the blocks run, so a seek made inside a block isn't overwritten.
    m_crossedUpTo = time;
    std::vector<ObserverToken> crossed;
    for (const auto& [token, observer] : m_observers) {
        // The start is excluded and the end included: going from 2 to 3 runs a boundary at 3 but
        // not one at 2. An observer with several times in the interval runs once.
        if (std::any_of(observer.times.begin(), observer.times.end(), [&](double t) { return t > from && t <= time; }))
            crossed.push_back(token);
    }
    QPointer<AudioQueuePlayer> self(this);
    for (ObserverToken token : crossed) {
        // A block may remove observers, or the player itself.
        if (!self)
            return;
        const auto found = m_observers.find(token);
        if (found == m_observers.end())
            continue;
        // Copied because a block that removes its own observer would otherwise be destroyed while
        // running.
        const auto block = found->second.block;
        block();
    }
}

void AudioQueuePlayer::finishCurrentItem()
{
    if (m_items.empty())
        return;
    m_items.erase(m_items.begin());
    ++m_queueGeneration;
    m_crossedUpTo = 0;
    Q_EMIT currentItemChanged();
}

void AudioQueuePlayer::reportFailedToPlayToEnd(const Item& item, std::exception_ptr error)
{
    if (item->status() == AudioPlayerItem::Status::failed
        || std::find(m_items.begin(), m_items.end(), item) == m_items.end())
        return;
    Q_EMIT failedToPlayToEnd(item, error);
}

void AudioQueuePlayer::setOutputAvailable(bool available)
{
    if (m_outputAvailable == available)
        return;
    m_outputAvailable = available;
    Q_EMIT outputAvailabilityChanged(available);
}

double AudioQueuePlayer::nextBoundaryAfter(double time) const
{
    double next = std::numeric_limits<double>::infinity();
    for (const auto& [token, observer] : m_observers) {
        for (double t : observer.times) {
            // Strictly later, like the test in `crossTo`: with times 2, 5 and 9, asking after 5
            // gives 9.
            if (t > time && t < next)
                next = t;
        }
    }
    return next;
}

} // namespace lectoria
