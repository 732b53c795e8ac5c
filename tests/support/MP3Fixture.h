#pragma once

#include <QString>

namespace lectoria::test {

// A sine tone of exactly `frames` frames, encoded by LAME into an MP3 at `path` (same sample
// rate, header with delay and padding). Returns false (with a test failure message) if LAME fails.
bool writeToneMP3(
    const QString& path, qint64 frames, double frequency = 440.0, int sampleRate = 44100, int channels = 1);

} // namespace lectoria::test
