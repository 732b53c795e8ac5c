/*
 * Decodes an MP3 file through mpg123, with the library's file access routed through a reader that
 * counts bytes and watches a deadline. The constructor opens the file, chooses the accepted float
 * formats, opens the stream and fixes the format it finds. Scanning, seeking and reading each
 * start by renewing the allowance that the reader then spends. Errors leave as AudioError, and the
 * reader's exhausted flag decides which reason the message gives.
 */
#include "platform/audio/MP3Decoder.h"

#include "base/RegularFile.h"
#include "platform/audio/AudioError.h"

#include <cerrno>
#include <mpg123.h>
#include <unistd.h>

namespace lectoria {

namespace {

// Hours of speech at the service's bit rate.
constexpr qint64 maximumAudioFileBytes = 64 * 1024 * 1024;

void initialiseLibrary()
{
    // A static local is initialised once, even when decoders are created on several threads.
    static const int status = mpg123_init();
    Q_UNUSED(status);
}

} // namespace

struct MP3Decoder::Source {
    int fd = -1;
    qint64 size = 0;
    Bounds bounds;
    qint64 bytesLeft = 0;
    std::chrono::steady_clock::time_point deadline;
    bool exhausted = false;

    static mpg123_ssize_t read(void* handle, void* buffer, size_t count)
    {
        auto* source = static_cast<Source*>(handle);
        // The deadline is checked before a read starts, so it can't interrupt one already under
        // way.
        if (source->bytesLeft <= 0 || std::chrono::steady_clock::now() > source->deadline) {
            source->exhausted = true;
            errno = EIO;
            return -1;
        }
        // Capped at what is left, so the allowance can't be overspent. End of file returns 0 and
        // doesn't set exhausted.
        const ssize_t done = ::read(source->fd, buffer, std::min<size_t>(count, size_t(source->bytesLeft)));
        if (done > 0)
            source->bytesLeft -= done;
        return done;
    }
    static off_t seek(void* handle, off_t offset, int whence)
    {
        return ::lseek(static_cast<Source*>(handle)->fd, offset, whence);
    }
};

MP3Decoder::MP3Decoder(const QString& path, std::optional<Format> outputFormat)
    : m_path(path)
{
    initialiseLibrary();
    m_source = std::make_unique<Source>();
    // A FIFO or a device in a file's place is refused, not waited on.
    RegularFile file(path, maximumAudioFileBytes);
    m_source->size = file.size();
    // Source has no destructor: from here the descriptor must be closed by hand on every way out.
    m_source->fd = file.release();
    int error = MPG123_OK;
    m_handle = mpg123_new(nullptr, &error);
    if (!m_handle) {
        ::close(m_source->fd);
        throw AudioError(AudioError::undecodable, QString::fromUtf8(mpg123_plain_strerror(error)));
    }
    try {
        mpg123_param2(m_handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT, 0.);
        // Clears the accepted formats, so that only those added below can come out.
        mpg123_format_none(m_handle);
        if (outputFormat) {
            mpg123_format(m_handle, outputFormat->sampleRate, outputFormat->channels == 1 ? MPG123_MONO : MPG123_STEREO,
                MPG123_ENC_FLOAT_32);
        } else {
            const long* rates = nullptr;
            size_t count = 0;
            mpg123_rates(&rates, &count);
            for (size_t i = 0; i < count; ++i)
                mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        }
        allow();
        if (mpg123_replace_reader_handle(m_handle, &Source::read, &Source::seek, nullptr) != MPG123_OK
            || mpg123_open_handle(m_handle, m_source.get()) != MPG123_OK)
            fail(QStringLiteral("open"));
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        // Finding the first frame may read more of the file, so it gets an allowance apart from
        // the opening's.
        allow();
        if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK)
            fail(QStringLiteral("format"));
        // Lock the format so a later header can't change it mid-stream.
        mpg123_format_none(m_handle);
        mpg123_format(m_handle, rate, channels, encoding);
        m_format = { static_cast<int>(rate), channels };
    } catch (...) {
        // The destructor doesn't run when a constructor throws, so the handle and descriptor are
        // released here.
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
        ::close(m_source->fd);
        throw;
    }
}

MP3Decoder::~MP3Decoder()
{
    mpg123_close(m_handle);
    mpg123_delete(m_handle);
    ::close(m_source->fd);
}

void MP3Decoder::setBounds(const Bounds& bounds)
{
    // Takes effect at the next allow(); the constructor has already run with the defaults.
    m_source->bounds = bounds;
}

void MP3Decoder::allow()
{
    const Bounds& bounds = m_source->bounds;
    // Replaces what was left instead of adding to it. By default a file of 1,000,000 bytes gets 2
    // * 1,000,000 + 262,144 = 2,262,144 bytes.
    m_source->bytesLeft = bounds.readsPerFileSize * m_source->size + bounds.extraBytes;
    m_source->deadline = std::chrono::steady_clock::now() + bounds.time;
    m_source->exhausted = false;
}

void MP3Decoder::fail(const QString& what) const
{
    const QString reason
        = m_source->exhausted ? QStringLiteral("read beyond its bounds") : QString::fromUtf8(mpg123_strerror(m_handle));
    throw AudioError(AudioError::undecodable, QStringLiteral("(%1 of “%2”: %3)").arg(what, m_path, reason));
}

qint64 MP3Decoder::scanFrameCount()
{
    allow();
    if (mpg123_scan(m_handle) != MPG123_OK)
        fail(QStringLiteral("scan"));
    const off_t length = mpg123_length(m_handle);
    if (length <= 0)
        fail(QStringLiteral("length"));
    return length;
}

void MP3Decoder::seek(qint64 frame)
{
    allow();
    if (mpg123_seek(m_handle, static_cast<off_t>(frame), SEEK_SET) < 0)
        fail(QStringLiteral("seek"));
}

qsizetype MP3Decoder::read(float* out, qsizetype maxFrames)
{
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(m_format.channels);
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    const size_t capacity = frameBytes * static_cast<size_t>(maxFrames);
    size_t filled = 0;
    allow();
    // Stops once one whole frame is there, 8 bytes in stereo, so a result below maxFrames doesn't
    // mean the end. A new-format status may bring no bytes, and the loop then asks again.
    while (filled < frameBytes) {
        size_t done = 0;
        const int status = mpg123_read(m_handle, bytes + filled, capacity - filled, &done);
        filled += done;
        if (status == MPG123_DONE)
            break;
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            fail(QStringLiteral("decoding"));
        // Success without any bytes would otherwise repeat forever.
        if (done == 0 && status == MPG123_OK)
            break;
    }
    return static_cast<qsizetype>(filled / frameBytes);
}

} // namespace lectoria
