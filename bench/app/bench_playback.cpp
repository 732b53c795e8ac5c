// The application playing a text reading, through the local reference service and the sound server:
// play pressed on a reading whose audio is cached until its first sound reaches the sink, the
// whole process's processor use while it plays at 1x (audio, highlight, follow), and its wake-ups
// once paused. The first child signs in, adds the reading and plays its start, which caches it; each
// round then starts the application again, which reopens the reading where it stopped, and presses
// play. Runs in the session of scripts/test-session.sh (display, keyring, null sink).
#include "AppBench.h"

#include "BrowserSignIn.h"
#include "RecordingURLOpener.h"
#include "ReferenceService.h"
#include "app/AppUpdateManager.h"
#include "app/CrashReporting.h"
#include "app/Diagnostics.h"
#include "platform/a11y/AccessibilityTrust.h"
#include "platform/x11/WorkspaceMonitor.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QUrlQuery>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

using namespace lectoria;
using namespace lectoria::bench;
using State = PlaybackModel::State;

namespace {

const char childFlag[] = "--playback-child";
const QString serviceVariable = QStringLiteral("LECTORIA_BENCH_SERVICE_URL");
constexpr int playingWindowMs = 10'000;
constexpr int pausedWindowMs = 10'000;
constexpr int fullRounds = 2;

// The value below which `share` of the values lie (the nearest rank).
double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(share * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// About two minutes of speech in five chunks; each round plays some fifteen seconds of it.
const QString readingText = QStringLiteral(
    "The lighthouse keeper climbed the spiral stairs every evening at dusk, counting the steps as his father had "
    "done before him. There were one hundred and twelve of them, worn smooth in the middle by a century of boots. "
    "At the top he wound the clockwork, trimmed the wick and polished the great lens until the brass gleamed.\n\n"
    "Ships he would never see depended on that small flame, and he liked to think of them out there in the dark, "
    "trusting a light they could not explain. When the fog came in he sounded the horn instead, long and low, "
    "every half minute until morning, and wrote the hours of it in the log with a careful hand.\n\n"
    "In winter the supply boat came once a fortnight if the sea allowed it. It brought flour, oil, letters and "
    "sometimes a newspaper already a month old, which he read slowly, a page each evening, so that it would last "
    "until the next one came. He knew the names of the crew and the names of their children.\n\n"
    "His daughter wrote from the city about trams and theatres and a job in an office with tall windows. He kept "
    "her letters in a tin on the shelf beside the barometer and read them again on the long nights, when the wind "
    "worked at the shutters and the whole tower seemed to lean a little into the weather.\n\n"
    "When the engineers came to fit the electric lamp he showed them every room, the oil store and the clockwork, "
    "and answered their questions politely. They told him the light would run itself now. He thanked them, and "
    "that evening he climbed the stairs at dusk all the same, counting the steps, to watch it come on.");

QUrl serviceURL()
{
    return QUrl(qEnvironmentVariable(serviceVariable.toUtf8().constData()));
}

// Voluntary context switches of every thread of this process: each is a thread going to sleep, so
// over a stretch of time they count its wake-ups. Per thread name, for the report.
std::map<QString, qint64> sleepsByThread()
{
    std::map<QString, qint64> sleeps;
    QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        const QString task = tasks.next();
        QFile comm(task + QStringLiteral("/comm"));
        QFile status(task + QStringLiteral("/status"));
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll().trimmed()) + u'/' + task.section(u'/', -1);
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                sleeps[name] = line.mid(24).trimmed().toLongLong();
        }
    }
    return sleeps;
}

// The process's wake-ups per second over a stretch of idling; the threads that woke are listed.
double pausedWakeUpsPerSecond()
{
    const auto before = sleepsByThread();
    const qint64 from = monotonicNanoseconds();
    idleFor(pausedWindowMs);
    const double seconds = double(monotonicNanoseconds() - from) / 1e9;
    const auto after = sleepsByThread();
    qint64 wakeUps = 0;
    for (const auto& [thread, count] : after) {
        const auto earlier = before.find(thread);
        const qint64 woke = count - (earlier == before.end() ? 0 : earlier->second);
        wakeUps += woke;
        if (woke > 0)
            std::fprintf(stderr, "paused: %s woke %lld times in %.1f s\n", qPrintable(thread),
                static_cast<long long>(woke), seconds);
    }
    return double(wakeUps) / seconds;
}

struct ChildApplication {
    test::RecordingURLOpener opener;
    std::unique_ptr<LectoriaApp> lectoria;

    ChildApplication()
    {
        LectoriaApp::Environment environment;
        environment.appState.apiBaseURL = serviceURL();
        environment.appState.urlOpener = &opener;
        environment.appState.accountOptions.signInPageURL = serviceURL().resolved(QUrl(QStringLiteral("desktop")));
        lectoria = std::make_unique<LectoriaApp>(std::move(environment));
        launch(*lectoria);
    }
    AppState& state() { return lectoria->appState(); }
    PlaybackModel& playback() { return lectoria->appState().playback(); }
};

// Signs in through the service's page, adds the reading, plays its start and quits.
int fillChild(ChildApplication& app)
{
    AccountManager& account = app.state().account();
    if (!waitUntil([&] { return account.hasCheckedSession(); }))
        return 2;
    account.beginBrowserSignIn(BrowserSignInMode::signIn);
    if (app.opener.opened.isEmpty())
        return 3;
    const QUrl callback
        = QCoro::waitFor(test::submitSignInPage(app.opener.opened.last(), QStringLiteral("reader@example.org")));
    const QUrlQuery query(callback);
    if (!QCoro::waitFor(account.completeBrowserSignIn(
            query.queryItemValue(QStringLiteral("code")), query.queryItemValue(QStringLiteral("state")))))
        return 4;
    if (!QCoro::waitFor(app.state().readPastedText(readingText)))
        return 5;
    if (!waitUntil([&] { return app.playback().state() == State::ready; }))
        return 6;
    app.playback().togglePlayPause();
    if (!waitUntil([&] { return app.playback().state() == State::playing; }))
        return 7;
    idleFor(3000);
    app.playback().togglePlayPause();
    app.lectoria->quit();
    return 0;
}

// The reading reopened at launch: play pressed, then the processor use while playing, then the
// wake-ups while paused; `quick`, the first sound alone.
int measureChild(ChildApplication& app, bool quick)
{
    PlaybackModel& playback = app.playback();
    if (!waitUntil([&] { return playback.state() == State::ready && app.state().account().isSignedIn(); }))
        return 2;
    idleFor(1000);
    qint64 playingAt = 0;
    QObject::connect(&playback, &PlaybackModel::stateChanged, &playback, [&] {
        if (playback.state() == State::playing && playingAt == 0)
            playingAt = monotonicNanoseconds();
    });
    int spokenChanges = 0;
    QObject::connect(&playback, &PlaybackModel::spokenRangeChanged, &playback, [&] { ++spokenChanges; });

    // Whether the reading's start was readied before the press, as it is once its audio is cached.
    report("cued", qint64(playback.player().isCued()));
    report("pressed", monotonicNanoseconds());
    playback.togglePlayPause();
    if (!waitUntil([&] { return playingAt != 0; }))
        return 3;
    report("playing", playingAt);
    if (quick) {
        // Long enough for the first sound to reach the sink.
        idleFor(1500);
        app.lectoria->quit();
        return 0;
    }

    idleFor(2000);
    spokenChanges = 0;
    const double cpuBefore = processCPUSeconds();
    const qint64 wallBefore = monotonicNanoseconds();
    idleFor(playingWindowMs);
    const double cpuSeconds = processCPUSeconds() - cpuBefore;
    const double wallSeconds = double(monotonicNanoseconds() - wallBefore) / 1e9;
    if (playback.state() != State::playing)
        return 4;
    report("cpu_percent", 100.0 * cpuSeconds / wallSeconds);
    report("words", qint64(spokenChanges));

    playback.togglePlayPause();
    idleFor(2000);
    report("paused_wakeups_per_s", pausedWakeUpsPerSecond());
    app.lectoria->quit();
    return 0;
}

int runChild(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The crash and hang reporting as the program's main() installs it.
    CrashReporting crashReporting(Diagnostics::shared());
    crashReporting.start();
    ChildApplication app;
    if (!waitUntil([&] { return isMainWindowShown(*app.lectoria) && app.state().library().isLoaded(); }))
        return 1;
    if (argc > 2 && qstrcmp(argv[2], "fill") == 0)
        return fillChild(app);
    return measureChild(app, argc > 2 && qstrcmp(argv[2], "quick") == 0);
}

// Listens to the session's null sink and keeps when each stretch of loud sound arrived.
class SinkListener {
public:
    bool start()
    {
        QObject::connect(&m_recorder, &QProcess::readyReadStandardOutput, &m_recorder, [this] { read(); });
        m_recorder.start(QStringLiteral("parec"),
            { QStringLiteral("--device=%1.monitor").arg(qEnvironmentVariable("PULSE_SINK")),
                QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                QStringLiteral("--raw"), QStringLiteral("--latency-msec=5") });
        return m_recorder.waitForStarted(10'000);
    }
    ~SinkListener()
    {
        m_recorder.kill();
        m_recorder.waitForFinished();
    }
    // The first arrival of any sound at or after `from`: the null sink gives exact silence while
    // nothing plays, so this is the reading's first sample on the sink. 0 when none came.
    qint64 firstSoundAfter(qint64 from) const { return firstAfter(m_soundArrivals, from); }
    // The first arrival of loud sound: later than the first sound by however long the reading is
    // quiet where it resumes (the attack of a word, a pause), up to some 50 ms.
    qint64 firstLoudAfter(qint64 from) const { return firstAfter(m_loudArrivals, from); }

private:
    static qint64 firstAfter(const std::vector<qint64>& arrivals, qint64 from)
    {
        for (qint64 at : arrivals) {
            if (at >= from)
                return at;
        }
        return 0;
    }

    void read()
    {
        const qint64 now = monotonicNanoseconds();
        const QByteArray bytes = m_oddByte + m_recorder.readAllStandardOutput();
        const qsizetype whole = bytes.size() / 2 * 2;
        bool sound = false;
        for (qsizetype i = 0; i < whole; i += 2) {
            const int level = std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + i)));
            sound = sound || level > 0;
            if (level > 32768 / 20) {
                m_loudArrivals.push_back(now);
                break;
            }
        }
        if (sound)
            m_soundArrivals.push_back(now);
        m_oddByte = bytes.mid(whole);
    }

    QProcess m_recorder;
    QByteArray m_oddByte;
    std::vector<qint64> m_soundArrivals;
    std::vector<qint64> m_loudArrivals;
};

void BM_PlayCachedReading(benchmark::State& state)
{
    if (!hasDesktopSession()) {
        state.SkipWithError("needs the display and the null sink: run it through scripts/test-session.sh");
        return;
    }
    reference::ReferenceService service({});
    if (service.listen(0) == 0) {
        state.SkipWithError("the reference service could not listen");
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = applicationEnvironment(home);
    environment.insert(serviceVariable, service.baseURL().toString());
    // Listening from the start keeps the null sink at a short latency, as a sound card plays.
    SinkListener sink;
    if (!sink.start()) {
        state.SkipWithError("parec did not start");
        return;
    }
    if (!ChildRun().run(environment, { QString::fromLatin1(childFlag), QStringLiteral("fill") })) {
        state.SkipWithError("the reading could not be added and played");
        return;
    }

    double cpuPercent = 0, pausedWakeUps = 0, words = 0;
    std::vector<double> firstSounds, firstLoud, toPlaying, playingToSound;
    int round = 0, cuedRounds = 0;
    for (auto _ : state) {
        ChildRun child;
        // The first rounds also measure playing and pausing; the others the first sound alone, so
        // that enough rounds for a 95th percentile fit in minutes.
        const QString mode = round++ < fullRounds ? QStringLiteral("measure") : QStringLiteral("quick");
        if (!child.run(environment, { QString::fromLatin1(childFlag), mode })) {
            state.SkipWithError("a round failed");
            return;
        }
        const qint64 pressed = child.values.value("pressed").toLongLong();
        const qint64 heard = sink.firstSoundAfter(pressed);
        if (heard == 0) {
            state.SkipWithError("no sound reached the sink");
            return;
        }
        state.SetIterationTime(double(heard - pressed) / 1e9);
        firstSounds.push_back(double(heard - pressed) / 1e6);
        toPlaying.push_back(double(child.values.value("playing").toLongLong() - pressed) / 1e6);
        playingToSound.push_back(firstSounds.back() - toPlaying.back());
        const bool cued = child.number("cued") != 0;
        cuedRounds += cued ? 1 : 0;
        const qint64 loud = sink.firstLoudAfter(pressed);
        firstLoud.push_back(loud ? double(loud - pressed) / 1e6 : 0.0);
        std::fprintf(stderr, "round: %s, playing after %.1f ms, first sound after %.1f ms, loud after %.1f ms\n",
            cued ? "readied before the press" : "not readied", toPlaying.back(), firstSounds.back(),
            firstLoud.back());
        if (mode == QStringLiteral("quick"))
            continue;
        cpuPercent = std::max(cpuPercent, child.number("cpu_percent"));
        pausedWakeUps = std::max(pausedWakeUps, child.number("paused_wakeups_per_s"));
        words = child.number("words");
    }
    state.counters["first_sound_median_ms"] = percentile(firstSounds, 0.5);
    state.counters["first_sound_p95_ms"] = percentile(firstSounds, 0.95);
    // What the figure was before it told the reading's start from the loudness where it resumes.
    state.counters["first_loud_p95_ms"] = percentile(firstLoud, 0.95);
    // Where the slow rounds wait: for the "playing" state, or from there for the sound server.
    state.counters["to_playing_state_p95_ms"] = percentile(toPlaying, 0.95);
    state.counters["playing_to_sound_p95_ms"] = percentile(playingToSound, 0.95);
    state.counters["rounds_readied"] = cuedRounds;
    // The worst round of each.
    state.counters["playing_cpu_percent"] = cpuPercent;
    state.counters["paused_wakeups_per_s"] = pausedWakeUps;
    state.counters["words_in_10s"] = words;
}
BENCHMARK(BM_PlayCachedReading)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], childFlag) == 0)
        return runChild(argc, argv);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
