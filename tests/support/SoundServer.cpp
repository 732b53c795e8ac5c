/*
 * Lets a test stop, restart and listen to the session's sound server by running outside programs.
 * SoundServer passes a command word to a bash script and remembers in m_stopped whether a restart
 * is still owed. MonitorRecording keeps parec running between its start and stop and turns the
 * captured bytes into samples, which SoundExtent::of reduces to positions and gaps. The stream
 * functions ask pactl for a snapshot, so each call reflects the server at that moment.
 */
#include "SoundServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtEndian>

#include <cmath>

namespace lectoria::test {

SoundServer::SoundServer()
    : m_environment(QProcessEnvironment::systemEnvironment())
    , m_script(m_environment.value(QStringLiteral("LECTORIA_SOURCE_DIR")) + QStringLiteral("/scripts/sound-server.sh"))
{
}

SoundServer::~SoundServer()
{
    if (m_stopped)
        start();
}

bool SoundServer::isAvailable() const
{
    return m_environment.contains(QStringLiteral("PULSE_SINK")) && QFileInfo::exists(m_script);
}

bool SoundServer::stop()
{
    const bool stopped = run(QStringLiteral("stop"));
    // A failed second stop keeps the flag, so the destructor still restarts a server that an
    // earlier call took down.
    m_stopped = m_stopped || stopped;
    return stopped;
}

bool SoundServer::start()
{
    const bool started = run(QStringLiteral("start"));
    // Only a successful start clears the flag; after a failed one the destructor tries once more.
    m_stopped = m_stopped && !started;
    return started;
}

bool SoundServer::run(const QString& command)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("bash"), { m_script, command });
    // A script that crashes, exits non-zero or runs longer than 30 seconds counts as a failure.
    return process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void MonitorRecording::start()
{
    const QString sink = qEnvironmentVariable("PULSE_SINK");
    m_process.start(QStringLiteral("parec"),
        { QStringLiteral("--device=%1.monitor").arg(sink), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=%1").arg(sampleRate), QStringLiteral("--channels=1"), QStringLiteral("--raw"),
            QStringLiteral("--latency-msec=20") });
    // A failed check returns from this method only, so the caller has to test for failure before
    // going on.
    QVERIFY(m_process.waitForStarted());
    // The recorder is live once silence arrives.
    QTRY_VERIFY(m_process.bytesAvailable() > 0);
}

std::vector<double> MonitorRecording::stop()
{
    m_process.terminate();
    m_process.waitForFinished();
    // Read after the process has ended, so the last output is included. The silence that start()
    // waited for was never consumed and leads the recording.
    const QByteArray bytes = m_process.readAllStandardOutput();
    // Two bytes make one sample; an odd byte at the end is dropped. Dividing by 32768 maps -32768
    // to -1.0 and 16384 to 0.5.
    std::vector<double> samples(static_cast<size_t>(bytes.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i) / 32768.0;
    return samples;
}

std::vector<PlaybackStream> playbackStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        { QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"), QStringLiteral("sink-inputs") });
    // A failed or slow pactl gives the same empty list as a process without streams.
    if (!pactl.waitForFinished(10'000) || pactl.exitCode() != 0)
        return {};
    const QString pid = QString::number(QCoreApplication::applicationPid());
    std::vector<PlaybackStream> streams;
    for (const QJsonValue& input : QJsonDocument::fromJson(pactl.readAllStandardOutput()).array()) {
        const QJsonObject properties = input[QStringLiteral("properties")].toObject();
        if (properties[QStringLiteral("application.process.id")].toString() != pid)
            continue;
        streams.push_back(
            { properties[QStringLiteral("media.name")].toString(), input[QStringLiteral("corked")].toBool() });
    }
    return streams;
}

QList<bool> corkedFlagsOfPlaybackStreams()
{
    QList<bool> flags;
    for (const PlaybackStream& stream : playbackStreams())
        flags.append(stream.corked);
    return flags;
}

// Quiet samples are counted only after the first loud one, and a run enters the maximum only when
// a loud sample ends it, so silence before and after the sound is no gap. For 0, 0.5, 0, 0, 0.5, 0
// this gives first 1, last 4 and longestQuietRun 2.
SoundExtent SoundExtent::of(const std::vector<double>& samples)
{
    constexpr double threshold = 0.05;
    SoundExtent extent;
    qint64 quiet = 0;
    qint64 quietInside = 0;
    for (qint64 i = 0; i < static_cast<qint64>(samples.size()); ++i) {
        if (std::abs(samples[static_cast<size_t>(i)]) > threshold) {
            if (extent.first < 0)
                extent.first = i;
            extent.last = i;
            quietInside = std::max(quietInside, quiet);
            quiet = 0;
        } else if (extent.first >= 0) {
            ++quiet;
        }
    }
    extent.longestQuietRun = quietInside;
    return extent;
}

} // namespace lectoria::test
