#pragma once

#include "platform/audio/AudioPlayerItem.h"

#include <QObject>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace lectoria {

// A player of a queue of MP3 items, one after the other without gaps. Lives on the GUI thread;
// every notification and callback arrives there. Times are seconds within the current item.
// Engines supply the sound (or a virtual clock) through the protected hooks; the queue,
// rates and boundary observers are kept here.
class AudioQueuePlayer : public QObject {
    Q_OBJECT
public:
    using Item = std::shared_ptr<AudioPlayerItem>;
    using SeekCompletion = std::function<void(bool finished)>;
    using ObserverToken = quint64;

    explicit AudioQueuePlayer(QObject* parent = nullptr);
    ~AudioQueuePlayer() override;

    // A new item for an MP3 file, status unknown; the engine settles it later, never inside this call.
    virtual Item makeItem(const QString& filePath) = 0;

    const std::vector<Item>& items() const { return m_items; }
    // The first queued item, or none.
    Item currentItem() const { return m_items.empty() ? nullptr : m_items.front(); }
    // Appends at the end of the queue; the first item appended to an empty queue becomes
    // current at once (with `currentItemChanged`). An item already queued is ignored.
    void append(const Item& item);
    // Empties the queue (with `currentItemChanged` when there was a current item).
    void removeAllItems();

    // Starts sounding at once at `rate` (> 0), without waiting to buffer.
    void playImmediately(float rate);
    void pause();
    // The current rate; 0 while paused.
    float rate() const { return m_rate; }
    // 0 pauses; another value plays at that rate.
    void setRate(float rate);
    // The rate at which later plays start; kept for the owner.
    float defaultRate() const { return m_defaultRate; }
    void setDefaultRate(float rate) { m_defaultRate = rate; }

    // The time within the current item of the sample being heard; 0 without a current item.
    virtual double currentTime() const = 0;
    // Exact seek within the current item. `completion` runs once, later, on this thread: with true
    // once the position is the target, with false when there is no current item.
    void seek(double seconds, SeekCompletion completion);

    // Whether sound can be heard: false while the sound server is out of reach. Playing meanwhile
    // fails the current item; once the output is back, playback goes on from where it stopped.
    bool isOutputAvailable() const { return m_outputAvailable; }

    // `block` runs whenever playback crosses one of `times` in the current item.
    ObserverToken addBoundaryTimeObserver(std::vector<double> times, std::function<void()> block);
    void removeTimeObserver(ObserverToken token);

Q_SIGNALS:
    // After every change of the current item.
    void currentItemChanged();
    // A queued item could not be played to its end; playback goes on with the next item, except
    // when the sound output failed (AudioError::outputUnavailable): the item then stays current.
    void failedToPlayToEnd(std::shared_ptr<lectoria::AudioPlayerItem> item, std::exception_ptr error);
    void outputAvailabilityChanged(bool available);

protected:
    // Engine hooks, called after the queue or rate has changed.
    virtual void queueAppended(const Item& item) = 0;
    virtual void queueCleared() = 0;
    virtual void rateChanged(float previousRate) = 0;
    virtual void seekRequested(double seconds) = 0;

    // For engines: measures the item's file off this thread and settles its status.
    static void settleFromFile(const Item& item);
    // For engines: playback reached `time` in the current item; runs the observers crossed since the
    // last call (or the item start, or the last seek).
    void crossTo(double time);
    // For engines: the current item has played to its end (or failed); it leaves the queue.
    void finishCurrentItem();
    // Emits `failedToPlayToEnd` unless the item is no longer queued or its readiness already failed.
    void reportFailedToPlayToEnd(const Item& item, std::exception_ptr error);
    // For engines: emits `outputAvailabilityChanged` on a change.
    void setOutputAvailable(bool available);
    // Changes whenever the queue changes, so engines notice changes made by their listeners.
    quint64 queueGeneration() const { return m_queueGeneration; }
    double crossedUpTo() const { return m_crossedUpTo; }
    // The earliest boundary time after `time` in any observer; infinity when none.
    double nextBoundaryAfter(double time) const;

private:
    struct Observer {
        std::vector<double> times;
        std::function<void()> block;
    };

    std::vector<Item> m_items;
    float m_rate = 0;
    float m_defaultRate = 1;
    bool m_outputAvailable = true;
    quint64 m_queueGeneration = 0;
    double m_crossedUpTo = 0;
    ObserverToken m_nextToken = 1;
    std::map<ObserverToken, Observer> m_observers;
};

} // namespace lectoria
