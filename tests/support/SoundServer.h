#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <vector>

namespace lectoria::test {

// The test session's sound server (scripts/sound-server.sh, started by scripts/test-session.sh),
// stopped and started again on the same socket so that a test sees it go away and come back. The
// environment is the one at construction, so a server started later runs as the session's did.
// Tests that use it carry the "sound" label, which keeps other sound tests away meanwhile.
class SoundServer {
public:
    SoundServer();
    // Starts the server again if a test stopped it and failed before starting it.
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Whether the session runs a sound server that can be stopped and started here.
    bool isAvailable() const;
    // Each returns once the server has gone, or accepts clients again.
    bool stop();
    bool start();

private:
    bool run(const QString& command);

    QProcessEnvironment m_environment;
    QString m_script;
    bool m_stopped = false;
};

// What the session's null sink plays, recorded from its monitor as 16-bit mono at 44.1 kHz.
class MonitorRecording {
public:
    static constexpr int sampleRate = 44100;

    // Returns once the recorder is live (a failed QVERIFY inside otherwise).
    void start();
    // Samples in -1 … 1.
    std::vector<double> stop();

private:
    QProcess m_process;
};

// A playback stream of this process as the session's sound server sees it.
struct PlaybackStream {
    QString name;
    bool corked = false;
};
// This process's playback streams on the session's sound server, oldest first.
std::vector<PlaybackStream> playbackStreams();
// Their corked flags, for comparing.
QList<bool> corkedFlagsOfPlaybackStreams();

// Where the signal is in a recording, and the longest quiet stretch inside it (a gap).
struct SoundExtent {
    qint64 first = -1; // no sound at all
    qint64 last = -1;
    qint64 longestQuietRun = 0;

    static SoundExtent of(const std::vector<double>& samples);
};

} // namespace lectoria::test
