/*
 * Runs parec on the monitor of the sink named by PULSE_SINK and counts samples as its output
 * arrives. The ready-read signal and the counting methods all go through read(), so a count
 * includes the output received so far.
 */
#include "SinkListener.h"

#include "AppUnderTest.h"

#include <QtEndian>

#include <cstdlib>

namespace lectoria::test {

SinkListener::~SinkListener()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SinkListener::isAvailable()
{
    return !qEnvironmentVariableIsEmpty("PULSE_SINK");
}

bool SinkListener::start()
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
    m_process.start(QStringLiteral("parec"),
        { QStringLiteral("--device=%1.monitor").arg(qEnvironmentVariable("PULSE_SINK")),
            QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(sampleRate),
            QStringLiteral("--channels=1"), QStringLiteral("--raw"), QStringLiteral("--latency-msec=20") });
    if (!m_process.waitForStarted(appWaitMs))
        return false;
    // Live once the first silence arrives.
    return waitUntil([this] { return samples() > 0; });
}

void SinkListener::read()
{
    // A twentieth of full scale, 1638 in whole numbers: a sample of 1638 is still quiet, one of
    // 1639 or -1639 is loud.
    constexpr int threshold = 32768 / 20;
    QByteArray bytes = m_oddByte + m_process.readAllStandardOutput();
    // Output may break off inside a two-byte sample: of 7 bytes, 6 are counted and the last is put
    // before the next read.
    const qsizetype whole = bytes.size() / 2 * 2;
    for (qsizetype i = 0; i < whole; i += 2) {
        if (std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + i))) > threshold)
            ++m_loud;
    }
    m_samples += whole / 2;
    m_oddByte = bytes.mid(whole);
}

qint64 SinkListener::loudSamples()
{
    read();
    return m_loud;
}

qint64 SinkListener::samples()
{
    read();
    return m_samples;
}

void SinkListener::reset()
{
    read();
    m_loud = 0;
    m_samples = 0;
}

} // namespace lectoria::test
