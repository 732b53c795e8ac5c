#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

struct mpg123_handle_struct;

namespace lectoria {

// One MP3 file decoded to interleaved 32-bit float frames, with the encoder delay and padding
// recorded in the file's header removed, so frame counts and times are those of the audio the
// encoder was given. The file comes from the speech service: each call may read it about twice
// over and take two seconds, so that a damaged answer fails as any undecodable one does instead of
// keeping the decoder reading it for minutes.
class MP3Decoder {
public:
    struct Format {
        int sampleRate = 0;
        int channels = 0;
        bool operator==(const Format&) const = default;
    };

    // Throws FileError when the file can't be opened (or is not a regular file, or is far larger than
    // speech audio is) and AudioError when it holds no MP3 audio.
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

    // What one call may read and how long it may take.
    struct Bounds {
        qint64 readsPerFileSize = 2;
        qint64 extraBytes = 256 * 1024;
        std::chrono::milliseconds time { 2'000 };
    };
    void setBounds(const Bounds& bounds);

    struct Source; // the file as the decoder reads it, counted

private:
    [[noreturn]] void fail(const QString& what) const;
    // Opens a new call's allowance of reading and time.
    void allow();

    QString m_path;
    std::unique_ptr<Source> m_source;
    mpg123_handle_struct* m_handle = nullptr;
    Format m_format;
};

} // namespace lectoria
