#include "platform/audio/MP3Decoder.h"

#include "base/FileError.h"
#include "platform/audio/AudioError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <mpg123.h>
#include <unistd.h>

namespace lectoria {

namespace {

void initialiseLibrary()
{
    static const int status = mpg123_init();
    Q_UNUSED(status);
}

} // namespace

MP3Decoder::MP3Decoder(const QString& path, std::optional<Format> outputFormat)
    : m_path(path)
{
    initialiseLibrary();
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw FileError::fromErrno(errno, FileError::Access::read, path);
    int error = MPG123_OK;
    m_handle = mpg123_new(nullptr, &error);
    if (!m_handle) {
        ::close(m_fd);
        throw AudioError(AudioError::undecodable, QString::fromUtf8(mpg123_plain_strerror(error)));
    }
    try {
        mpg123_param2(m_handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT, 0.);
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
        if (mpg123_open_fd(m_handle, m_fd) != MPG123_OK)
            fail(QStringLiteral("open"));
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK)
            fail(QStringLiteral("format"));
        // Lock the format so a later header can't change it mid-stream.
        mpg123_format_none(m_handle);
        mpg123_format(m_handle, rate, channels, encoding);
        m_format = { static_cast<int>(rate), channels };
    } catch (...) {
        mpg123_delete(m_handle);
        ::close(m_fd);
        throw;
    }
}

MP3Decoder::~MP3Decoder()
{
    mpg123_close(m_handle);
    mpg123_delete(m_handle);
    ::close(m_fd);
}

void MP3Decoder::fail(const QString& what) const
{
    throw AudioError(AudioError::undecodable,
        QStringLiteral("(%1 of “%2”: %3)").arg(what, m_path, QString::fromUtf8(mpg123_strerror(m_handle))));
}

qint64 MP3Decoder::scanFrameCount()
{
    if (mpg123_scan(m_handle) != MPG123_OK)
        fail(QStringLiteral("scan"));
    const off_t length = mpg123_length(m_handle);
    if (length <= 0)
        fail(QStringLiteral("length"));
    return length;
}

void MP3Decoder::seek(qint64 frame)
{
    if (mpg123_seek(m_handle, static_cast<off_t>(frame), SEEK_SET) < 0)
        fail(QStringLiteral("seek"));
}

qsizetype MP3Decoder::read(float* out, qsizetype maxFrames)
{
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(m_format.channels);
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    const size_t capacity = frameBytes * static_cast<size_t>(maxFrames);
    size_t filled = 0;
    while (filled < frameBytes) {
        size_t done = 0;
        const int status = mpg123_read(m_handle, bytes + filled, capacity - filled, &done);
        filled += done;
        if (status == MPG123_DONE)
            break;
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            fail(QStringLiteral("decoding"));
        if (done == 0 && status == MPG123_OK)
            break;
    }
    return static_cast<qsizetype>(filled / frameBytes);
}

} // namespace lectoria
