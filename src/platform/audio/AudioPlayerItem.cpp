/*
 * Gives items their serials and lets the status leave `unknown` once, through whichever mark
 * method runs first.
 */
#include "platform/audio/AudioPlayerItem.h"

#include <atomic>

namespace lectoria {

AudioPlayerItem::AudioPlayerItem(QString filePath)
    : m_filePath(std::move(filePath))
{
    static std::atomic<quint64> lastSerial { 0 };
    m_serial = ++lastSerial;
}

AudioPlayerItem::~AudioPlayerItem() = default;

void AudioPlayerItem::markReady(double duration)
{
    if (m_status != Status::unknown)
        return;
    // Stored before the signal, so a slot that reads the item finds duration and status in
    // agreement.
    m_duration = duration;
    m_status = Status::readyToPlay;
    Q_EMIT statusChanged(m_status);
}

void AudioPlayerItem::markFailed(std::exception_ptr error)
{
    if (m_status != Status::unknown)
        return;
    m_error = std::move(error);
    m_status = Status::failed;
    Q_EMIT statusChanged(m_status);
}

} // namespace lectoria
