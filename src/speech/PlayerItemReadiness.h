#pragma once

#include "base/async/CancellationToken.h"
#include "platform/audio/AudioPlayerItem.h"

#include <QCoroTask>

#include <memory>

namespace lectoria {

// Returns once the item is ready to play. Throws the item's error when it fails (the playback
// failure when it has none), or CancellationError when the token fires first. No time-out of its own.
QCoro::Task<void> waitUntilReadyToPlay(std::shared_ptr<AudioPlayerItem> item, CancellationToken token);

} // namespace lectoria
