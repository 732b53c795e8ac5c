/*
 * Synthesizes a sine tone as raw PCM in memory and pipes it through the external lame program,
 * which writes the MP3 itself; lame's exit status and code decide the result.
 */
#include "MP3Fixture.h"

#include <QProcess>
#include <QtEndian>
#include <QTest>

#include <cmath>
#include <numbers>

namespace lectoria::test {

bool writeToneMP3(const QString& path, qint64 frames, double frequency, int sampleRate, int channels)
{
    QByteArray pcm;
    pcm.reserve(static_cast<qsizetype>(frames * channels * 2));
    for (qint64 i = 0; i < frames; ++i) {
        // Half amplitude keeps each value within about 16384 once scaled by 32767, so the cast to
        // qint16 cannot overflow.
        const double value = 0.5 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate);
        const auto sample = qToLittleEndian(static_cast<qint16>(std::lround(value * 32767)));
        // The channels are interleaved and identical: a stereo frame is the same two bytes twice.
        for (int c = 0; c < channels; ++c)
            pcm.append(reinterpret_cast<const char*>(&sample), 2);
    }
    // lame takes rates in kHz, so 44100 becomes "44.1". Passing it to --resample too keeps lame
    // from choosing another output rate.
    const QString kiloHertz = QString::number(sampleRate / 1000.0);
    QProcess lame;
    lame.start(QStringLiteral("lame"),
        { QStringLiteral("--quiet"), QStringLiteral("-r"), QStringLiteral("--little-endian"),
            QStringLiteral("--signed"), QStringLiteral("--bitwidth"), QStringLiteral("16"), QStringLiteral("-s"),
            kiloHertz, QStringLiteral("--resample"), kiloHertz, QStringLiteral("-m"),
            channels == 1 ? QStringLiteral("m") : QStringLiteral("j"), QStringLiteral("-b"), QStringLiteral("96"),
            QStringLiteral("-"), path });
    if (!lame.waitForStarted()) {
        qWarning("lame could not be started");
        return false;
    }
    lame.write(pcm);
    // End of input tells lame that the tone is complete; without it lame would keep waiting for
    // samples.
    lame.closeWriteChannel();
    lame.waitForFinished(60'000);
    if (lame.exitStatus() != QProcess::NormalExit || lame.exitCode() != 0) {
        qWarning("lame failed: %s", lame.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace lectoria::test
