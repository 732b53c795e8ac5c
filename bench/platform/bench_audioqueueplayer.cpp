// Needs a sound server, which scripts/bench.sh starts for it: bash scripts/bench.sh bench_audioqueueplayer
#include "platform/audio/PulseAudioQueuePlayer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <sys/resource.h>

using namespace lectoria;

namespace {

// In Hz. The `lame` arguments in `toneFile` repeat it in kHz as 24, so the two must change
// together.
constexpr int toneRate = 24000;

// Created on first use and shared by the benchmarks, then removed with its tones when the process
// ends.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A 440 Hz tone of the given length, encoded by LAME like the speech service's chunks (mono, 24 kHz).
QString toneFile(double seconds)
{
    const QString path = folder().filePath(QStringLiteral("tone-%1.mp3").arg(seconds));
    // The length is part of the name, so a tone is encoded once and later calls for the same
    // length reuse it.
    if (QFile::exists(path))
        return path;
    const auto frames = static_cast<qint64>(seconds * toneRate);
    QByteArray pcm;
    for (qint64 i = 0; i < frames; ++i) {
        // The peak of 16000 is about half the 16-bit range and far above the level of 1000 that
        // `BM_PlayToFirstSound` listens for. The byte order is fixed to match `--little-endian`.
        const auto sample = qToLittleEndian(static_cast<qint16>(
            std::lround(16000 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / toneRate))));
        pcm.append(reinterpret_cast<const char*>(&sample), 2);
    }
    QProcess lame;
    lame.start(QStringLiteral("lame"),
        { QStringLiteral("--quiet"), QStringLiteral("-r"), QStringLiteral("--little-endian"),
            QStringLiteral("--signed"), QStringLiteral("--bitwidth"), QStringLiteral("16"), QStringLiteral("-s"),
            QStringLiteral("24"), QStringLiteral("--resample"), QStringLiteral("24"), QStringLiteral("-m"),
            QStringLiteral("m"), QStringLiteral("-b"), QStringLiteral("48"), QStringLiteral("-"), path });
    lame.waitForStarted();
    lame.write(pcm);
    // Closing its input tells `lame` that the samples are complete; otherwise it would keep
    // reading and the wait below would run to its limit.
    lame.closeWriteChannel();
    lame.waitForFinished(60'000);
    return path;
}

// Waits inside an event loop rather than sleeping, so timers and queued signals on this thread
// still run meanwhile.
void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns true as soon as the condition holds, which is checked before the time limit, so a
// condition that already holds costs no wait.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // Sleeps between checks, so the waiting costs no CPU the player could use.
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    // Wakes the blocking `processEvents` below about every millisecond; with no other events it
    // would otherwise not return to check the condition or the limit.
    tick.start(1);
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Waits for the item to leave `unknown`, so that preparing it is not counted in what the caller
// measures. After 10 s the item is returned in whatever status it has.
AudioQueuePlayer::Item readyItem(AudioQueuePlayer& player, const QString& path)
{
    auto item = player.makeItem(path);
    waitFor([&] { return item->status() != AudioPlayerItem::Status::unknown; }, 10'000);
    return item;
}

double cpuSeconds()
{
    // Covers all threads of this process, in user and system time, so work the player does off
    // this thread counts too. The sound server's own process does not.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// On false the benchmark is already marked as skipped, and the caller must return before its loop.
bool soundServerPresent(benchmark::State& state)
{
    if (!qEnvironmentVariableIsEmpty("PULSE_SINK"))
        return true;
    state.SkipWithError("needs the test session's sound server");
    return false;
}

// Share of one core the player uses while it plays, at the given rate (×100).
void BM_PlaybackCpu(benchmark::State& state)
{
    if (!soundServerPresent(state))
        return;
    const float rate = static_cast<float>(state.range(0)) / 100.0f;
    // Long enough for the faster run: at rate 2.0 the 4.5 s of waiting use up about 9 of the 12
    // seconds, so the tone does not end while CPU time is being measured.
    const QString path = toneFile(12.0);
    double share = 0;
    for (auto _ : state) {
        PulseAudioQueuePlayer player;
        player.append(readyItem(player, path));
        player.playImmediately(rate);
        spin(500); // past the start
        const double cpuBefore = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        spin(4000);
        // CPU seconds over wall seconds: 0.2 s of CPU in 4 s gives 0.05, reported as 5 percent.
        // Dividing by the measured time rather than 4000 ms allows for a late timer.
        share = (cpuSeconds() - cpuBefore) / (static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["cpu_percent_of_core"] = share * 100;
}

// From `playImmediately` on a ready item to its first sound reaching the sink (seen on its monitor,
// so the recorder's own few milliseconds are included).
void BM_PlayToFirstSound(benchmark::State& state)
{
    if (!soundServerPresent(state))
        return;
    const QString path = toneFile(1.0);
    std::vector<double> delays;
    std::vector<double> clockDelays;
    for (auto _ : state) {
        QProcess recorder;
        recorder.start(QStringLiteral("parec"),
            { QStringLiteral("--device=%1.monitor").arg(qEnvironmentVariable("PULSE_SINK")),
                QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"), QStringLiteral("--raw"),
                QStringLiteral("--latency-msec=2") });
        recorder.waitForStarted();
        // The first bytes show that the recording is running, so its own start does not count
        // towards the delay.
        waitFor([&] { return recorder.bytesAvailable() > 0; }, 5000);
        spin(300);
        recorder.readAll();
        PulseAudioQueuePlayer player;
        player.append(readyItem(player, path));
        spin(100);
        // Drops what was recorded during the preparation, so the search below begins with samples
        // from about the moment of play.
        recorder.readAll();
        QElapsedTimer clock;
        clock.start();
        player.playImmediately(1.0);
        bool heard = false;
        // The recorder's output collects in the process's buffer during this wait, so the search
        // that follows still sees it from the start.
        waitFor([&] { return player.currentTime() > 0; }, 5000);
        clockDelays.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        waitFor(
            [&] {
                const QByteArray bytes = recorder.readAll();
                // Each pair of bytes is one mono sample. `heard` outlives the call, as `readAll`
                // removes the bytes and a later check could not find the same sound again.
                for (qsizetype i = 0; i + 1 < bytes.size() && !heard; i += 2)
                    heard = std::abs(qFromLittleEndian<qint16>(bytes.constData() + i)) > 1000;
                return heard;
            },
            5000);
        delays.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        recorder.terminate();
        recorder.waitForFinished();
    }
    std::sort(delays.begin(), delays.end());
    std::sort(clockDelays.begin(), clockDelays.end());
    // With ten sorted delays this is index 5, the sixth smallest.
    state.counters["median_ms"] = delays[delays.size() / 2];
    state.counters["max_ms"] = delays.back();
    // When the player's clock (which includes the sink's latency) says the first frame is heard.
    state.counters["clock_median_ms"] = clockDelays[clockDelays.size() / 2];
}

// How far the heard position is from a boundary time when its observer runs.
void BM_BoundaryPositionError(benchmark::State& state)
{
    if (!soundServerPresent(state))
        return;
    const QString path = toneFile(6.0);
    std::vector<double> errors;
    for (auto _ : state) {
        PulseAudioQueuePlayer player;
        player.append(readyItem(player, path));
        std::vector<double> times;
        // Gives 23 boundaries, from 0.25 to 5.75, all inside the 6 s tone.
        for (double t = 0.25; t < 5.9; t += 0.25)
            times.push_back(t);
        size_t next = 0;
        player.addBoundaryTimeObserver(times, [&] {
            const double now = player.currentTime();
            // Moves on to the latest boundary already passed, so one late call for several is
            // measured against the nearest one behind it. With `next` at 0 and the position at
            // 0.76, it stops at index 2 (0.75) and records an error of about 10 ms.
            while (next + 1 < times.size() && times[next + 1] <= now)
                ++next;
            errors.push_back(std::abs(now - times[next]) * 1000);
            ++next;
        });
        player.playImmediately(1.0);
        // The queue holds a single item, so having no current item means the tone has finished;
        // the limit leaves room beyond its 6 s.
        waitFor([&] { return !player.currentItem(); }, 15'000);
    }
    std::sort(errors.begin(), errors.end());
    state.counters["median_ms"] = errors[errors.size() / 2];
    // If each boundary is reported separately, two iterations give 46 errors, and 46 * 95 / 100
    // picks index 43.
    state.counters["p95_ms"] = errors[errors.size() * 95 / 100];
    state.counters["max_ms"] = errors.back();
}

} // namespace

// The counts are fixed because an iteration plays in real time, and the results are in the
// counters rather than the iteration time. `BM_PlaybackCpu` keeps the share of its last iteration,
// which with one iteration is the only one.
BENCHMARK(BM_PlaybackCpu)->Arg(100)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayToFirstSound)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundaryPositionError)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must exist before the benchmarks run, since their timers, processes and event loops depend
    // on it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
