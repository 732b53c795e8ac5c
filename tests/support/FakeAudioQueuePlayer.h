#pragma once

#include "platform/audio/AudioQueuePlayer.h"

#include <QHash>

#include <optional>

namespace lectoria::test {

// A queue player on a virtual clock: nothing sounds, time moves only through `advance`.
// Items become ready with the duration of their file (or one the test set) on the next turn of
// the event loop, unless readiness is held; failures are injected by the test.
class FakeAudioQueuePlayer final : public AudioQueuePlayer {
    Q_OBJECT
public:
    explicit FakeAudioQueuePlayer(QObject* parent = nullptr);

    Item makeItem(const QString& filePath) override;
    double currentTime() const override { return currentItem() ? m_time : 0; }

    // The duration items of this file get, in place of the file's own.
    void setDuration(const QString& filePath, double seconds);
    // While held, items stay unknown until `makeReady` or `failReadiness`.
    void setHoldingReadiness(bool holding) { m_holdingReadiness = holding; }
    void makeReady(const Item& item);
    void failReadiness(const Item& item, std::exception_ptr error);

    // Moves the virtual clock on by `seconds`; while playing, playback moves `seconds × rate`,
    // crossing boundaries and advancing through ready items. An item that is not ready holds playback.
    void advance(double seconds);
    // The item stops playing: `failedToPlayToEnd`, and the queue moves on when it was current.
    void failToPlayToEnd(const Item& item, std::exception_ptr error = nullptr);

    // The sound output goes or comes back, as the engine tells it; nothing else changes.
    using AudioQueuePlayer::setOutputAvailable;

    int seekCount() const { return m_seekCount; }

protected:
    void queueAppended(const Item& item) override;
    void queueCleared() override;
    void rateChanged(float) override { }
    void seekRequested(double seconds) override;

private:
    QHash<QString, double> m_durations;
    bool m_holdingReadiness = false;
    double m_time = 0;
    int m_seekCount = 0;
};

} // namespace lectoria::test
