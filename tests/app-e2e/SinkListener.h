#pragma once

#include <QProcess>

namespace lectoria::test {

// Listens to what the session's null sink plays (its monitor), from start() on, counting the samples
// loud enough to be heard. Unlike a recording it can be asked at any time, so a test waits for
// sound with QTRY-style polling instead of recording for a fixed time.
class SinkListener {
public:
    static constexpr int sampleRate = 44100;

    ~SinkListener();

    // Whether the session has a null sink to listen to.
    static bool isAvailable();
    // Returns once the listener is live.
    bool start();
    // Loud samples heard since start() or the last reset().
    qint64 loudSamples();
    // Seconds of loud sound heard.
    double loudSeconds() { return double(loudSamples()) / sampleRate; }
    // Samples heard at all (sound or silence).
    qint64 samples();
    void reset();

private:
    void read();

    QProcess m_process;
    qint64 m_samples = 0;
    qint64 m_loud = 0;
    QByteArray m_oddByte;
};

} // namespace lectoria::test
