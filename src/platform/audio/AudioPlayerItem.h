#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <limits>

namespace lectoria {

// One MP3 file as a queue player plays it. Made by an `AudioQueuePlayer` (`makeItem`), which
// settles its status once: ready with the exact duration, or failed with an error. Lives on the
// GUI thread; identity is the object itself.
class AudioPlayerItem : public QObject {
    Q_OBJECT
public:
    enum class Status { unknown, readyToPlay, failed };
    Q_ENUM(Status)

    explicit AudioPlayerItem(QString filePath);
    ~AudioPlayerItem() override;

    const QString& filePath() const { return m_filePath; }
    // Unique among the items of this process; engines name items by it across threads.
    quint64 serial() const { return m_serial; }
    Status status() const { return m_status; }
    // Set when the status is failed.
    std::exception_ptr error() const { return m_error; }
    // Seconds; not a finite number until the item is ready.
    double duration() const { return m_duration; }

    // Settle the status; called by the engine that made the item. Later calls are ignored.
    void markReady(double duration);
    void markFailed(std::exception_ptr error);

Q_SIGNALS:
    void statusChanged(lectoria::AudioPlayerItem::Status status);

private:
    QString m_filePath;
    quint64 m_serial;
    Status m_status = Status::unknown;
    std::exception_ptr m_error;
    double m_duration = std::numeric_limits<double>::quiet_NaN();
};

} // namespace lectoria
