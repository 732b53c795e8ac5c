#pragma once

#include <QString>

#include <optional>

struct mpg123_handle_struct;

namespace lectoria {

// One MP3 file decoded to interleaved 32-bit float frames, with the encoder delay and padding
// recorded in the file's header removed, so frame counts and times are those of the audio the
// encoder was given.
class MP3Decoder {
public:
    struct Format {
        int sampleRate = 0;
        int channels = 0;
        bool operator==(const Format&) const = default;
    };

    // Throws FileError when the file can't be opened and AudioError when it holds no MP3 audio.
    // With an output format, the audio is converted to it (rate and channel count).
    explicit MP3Decoder(const QString& path, std::optional<Format> outputFormat = std::nullopt);
    ~MP3Decoder();
    MP3Decoder(const MP3Decoder&) = delete;
    MP3Decoder& operator=(const MP3Decoder&) = delete;

    const Format& format() const { return m_format; }
    // The exact number of frames; reads the whole file once.
    qint64 scanFrameCount();
    void seek(qint64 frame);
    // Up to `maxFrames` frames into `out`; 0 at the end. Throws AudioError when decoding fails.
    qsizetype read(float* out, qsizetype maxFrames);

private:
    [[noreturn]] void fail(const QString& what) const;

    QString m_path;
    int m_fd = -1;
    mpg123_handle_struct* m_handle = nullptr;
    Format m_format;
};

} // namespace lectoria
