/*
 * Plays a queue without sound by moving m_time, the position within the current item. advance()
 * does the work of a real engine: it reports crossed times through crossTo() and ends items
 * through finishCurrentItem(), and it watches queueGeneration() because listeners may change the
 * queue meanwhile.
 */
#include "FakeAudioQueuePlayer.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace lectoria::test {

FakeAudioQueuePlayer::FakeAudioQueuePlayer(QObject* parent)
    : AudioQueuePlayer(parent)
{
}

AudioQueuePlayer::Item FakeAudioQueuePlayer::makeItem(const QString& filePath)
{
    auto item = std::make_shared<AudioPlayerItem>(filePath);
    if (m_holdingReadiness)
        return item;
    if (!m_durations.contains(filePath)) {
        settleFromFile(item);
        return item;
    }
    const double duration = m_durations.value(filePath);
    // Readiness comes on a later event-loop turn, so the caller can connect first. The weak
    // pointer lets a dropped item go, and the duration is fixed now, before any later
    // setDuration().
    QMetaObject::invokeMethod(
        this,
        [weak = std::weak_ptr<AudioPlayerItem>(item), duration] {
            if (const auto item = weak.lock())
                item->markReady(duration);
        },
        Qt::QueuedConnection);
    return item;
}

void FakeAudioQueuePlayer::setDuration(const QString& filePath, double seconds)
{
    m_durations.insert(filePath, seconds);
}

void FakeAudioQueuePlayer::makeReady(const Item& item)
{
    if (m_durations.contains(item->filePath()))
        item->markReady(m_durations.value(item->filePath()));
    else
        settleFromFile(item);
}

void FakeAudioQueuePlayer::failReadiness(const Item& item, std::exception_ptr error)
{
    item->markFailed(std::move(error));
}

void FakeAudioQueuePlayer::advance(double seconds)
{
    // At rate 2, advance(5) moves 10 seconds: an item of 4 seconds ends and the next one stands at
    // 6. A rate of 0 moves nothing.
    double remaining = seconds * rate();
    while (remaining > 0 && currentItem() && currentItem()->status() == AudioPlayerItem::Status::readyToPlay) {
        const double duration = currentItem()->duration();
        const quint64 generation = queueGeneration();
        if (m_time + remaining < duration) {
            m_time += remaining;
            crossTo(m_time);
            return;
        }
        remaining -= duration - m_time;
        m_time = duration;
        crossTo(duration);
        if (queueGeneration() != generation)
            return;
        m_time = 0;
        finishCurrentItem();
        // Finishing an item raises the generation by one; any other value means a listener changed
        // the queue, and the remaining time is dropped.
        if (queueGeneration() != generation + 1)
            return;
    }
}

void FakeAudioQueuePlayer::failToPlayToEnd(const Item& item, std::exception_ptr error)
{
    // Both values are taken before the report, whose listeners may already move the queue on.
    const bool current = item == currentItem();
    const quint64 generation = queueGeneration();
    reportFailedToPlayToEnd(item, std::move(error));
    if (current && queueGeneration() == generation) {
        m_time = 0;
        finishCurrentItem();
    }
}

void FakeAudioQueuePlayer::queueAppended(const Item&)
{
    if (items().size() == 1)
        m_time = 0;
}

void FakeAudioQueuePlayer::queueCleared()
{
    m_time = 0;
}

void FakeAudioQueuePlayer::seekRequested(double seconds)
{
    ++m_seekCount;
    const double duration = currentItem()->duration();
    // An unknown or infinite duration cannot limit the seek.
    m_time = std::isfinite(duration) ? std::min(seconds, duration) : seconds;
}

} // namespace lectoria::test
