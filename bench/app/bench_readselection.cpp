// The Read Selected Text entry handed megabytes of text: how long the GUI thread is held at most
// while the call is judged and the text becomes a reading ready to play, and how long until then. A
// thread of this process calls the entry on the session bus, as another application would; the GUI
// thread ticks a 1 ms timer meanwhile: its longest gap is the stall, and the most CPU time it spent
// within one gap is the work the entry held it for. Run inside scripts/test-session.sh (it needs a
// session bus).
#include "FakeAudioQueuePlayer.h"
#include "FakeWorkspaceMonitor.h"
#include "MemorySecretBackend.h"
#include "TempHome.h"
#include "account/KeychainTokenStore.h"
#include "app/AbstractMiniPlayerPanelController.h"
#include "app/AppState.h"
#include "app/DesktopSettingsStore.h"
#include "app/ReadWithLectoriaService.h"
#include "app/WindowManager.h"
#include "capture/ReadSelectionService.h"
#include "playback/PlaybackModel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <time.h>

using namespace lectoria;

namespace {

// Runs the event loop until `condition` holds, looking every millisecond; false on timeout.
bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 60'000)
{
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
    poll.start(1);
    if (!condition())
        loop.exec();
    return condition();
}

const QString serviceName
    = QStringLiteral("app.lectoria.bench.ReadSelection%1").arg(QCoreApplication::applicationPid());

class HiddenPanel final : public AbstractMiniPlayerPanelController {
public:
    QWindow* panel() const override { return nullptr; }
    QRect placePanel() override { return QRect(0, 0, 470, 300); }
    void orderFront() override { }
    void orderOut() override { }
};

// Lectoria below its windows: the application state over a fresh home and the window manager.
struct App {
    App()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.configHome());
        AppState::Environment environment;
        environment.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        environment.accountOptions.tokenStore
            = KeychainTokenStore(QStringLiteral("app.lectoria.bench"), QStringLiteral("auth.session"), &secrets);
        environment.audioEngine = std::make_unique<test::FakeAudioQueuePlayer>();
        state = std::make_unique<AppState>(settingsStore, std::move(environment));
        windows = std::make_unique<WindowManager>(workspace, [this] { return state->settings(); });
        windows->setMorphAnimated(false);
        windows->setMiniPlayerPanelFactory([](std::function<void()>) { return std::make_unique<HiddenPanel>(); });
        waitUntil([this] { return state->library().isLoaded() && state->account().hasCheckedSession(); });
        service = std::make_unique<ReadWithLectoriaService>(*state, *windows);
        registered = service->registerServicesProvider(QDBusConnection::sessionBus(), serviceName);
    }
    ~App()
    {
        service.reset();
        windows.reset();
        state->prepareToQuit();
    }

    test::TempHome home;
    test::MemorySecretBackend secrets;
    test::FakeWorkspaceMonitor workspace;
    DesktopSettingsStore settingsStore;
    std::unique_ptr<AppState> state;
    std::unique_ptr<WindowManager> windows;
    std::unique_ptr<ReadWithLectoriaService> service;
    bool registered = false;
};

// Prose in paragraphs, some words broken at line ends, `length` characters.
QString selectionOf(qsizetype length)
{
    const QString paragraph
        = QStringLiteral("The river carried old songs down to the sea, and the baker left warm bread on every door-\n"
                         "step before dawn. Seven lanterns swayed above the harbour in the evening wind while the\n"
                         "listeners waited for the next chapter of the story to be read aloud.\n\n");
    return paragraph.repeated(length / paragraph.size() + 1).left(length);
}

qint64 threadCPUMicroseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
}

// The GUI thread's gaps, from now until `done`: the longest time it went without turning its event
// loop, and the most time it spent working within one gap. On a loaded machine a gap also holds the
// time the thread waited for a core; the work is what the entry itself holds the window for.
struct Stalls {
    qint64 longestMs = 0;
    qint64 busiestMs = 0;
};

Stalls measureStalls(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 lastCPU = threadCPUMicroseconds();
    Stalls stalls;
    const auto gap = [&] {
        const qint64 now = clock.elapsed();
        const qint64 cpu = threadCPUMicroseconds();
        stalls.longestMs = std::max(stalls.longestMs, now - last);
        stalls.busiestMs = std::max(stalls.busiestMs, (cpu - lastCPU) / 1'000);
        last = now;
        lastCPU = cpu;
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, gap);
    tick.start(1);
    waitUntil(done, 300'000);
    gap();
    return stalls;
}

void BM_ReadSelectedText(benchmark::State& state)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("needs a session bus: run inside scripts/test-session.sh");
        return;
    }
    App app;
    if (!app.registered) {
        state.SkipWithError("the entry could not be registered");
        return;
    }
    // A connection of its own: calls within one connection are answered in place, not by the bus.
    QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
    const qsizetype length = state.range(0);
    const QString text = selectionOf(length);
    Stalls worst;
    qint64 totalMs = 0;
    bool refused = false;
    QDBusMessage reply;
    for (auto _ : state) {
        const qsizetype before = app.state->library().items().size();
        // Called from a thread of its own, so that sending the text costs the GUI thread nothing.
        std::atomic<bool> answered = false;
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QThread> calling(QThread::create([&] {
            QDBusMessage message = QDBusMessage::createMethodCall(serviceName, ReadSelectionService::objectPath(),
                ReadSelectionService::interfaceName(), ReadSelectionService::methodName);
            message << text;
            reply = caller.call(message, QDBus::Block, 300'000);
            answered = true;
        }));
        calling->start();
        // Until the reading is ready to play, as the user sees it open, or the refusal.
        const Stalls stalls = measureStalls([&] {
            return answered
                && (reply.type() == QDBusMessage::ErrorMessage
                    || (app.state->library().items().size() > before
                        && app.state->playback().state() != PlaybackModel::State::preparing));
        });
        totalMs += clock.elapsed();
        calling->wait();
        worst.longestMs = std::max(worst.longestMs, stalls.longestMs);
        worst.busiestMs = std::max(worst.busiestMs, stalls.busiestMs);
        refused = reply.type() == QDBusMessage::ErrorMessage;
        state.PauseTiming();
        if (!refused)
            app.state->deleteItem(app.state->library().items().first());
        QElapsedTimer pause;
        pause.start();
        waitUntil([&] { return pause.elapsed() >= 200; });
        state.ResumeTiming();
    }
    if (refused != (length > ReadWithLectoriaService::maximumTextLength))
        state.SkipWithError(qPrintable(reply.errorMessage()));
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    state.counters["characters"] = double(length);
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["longest_gui_stall_ms"] = double(worst.longestMs);
    state.counters["busiest_gui_gap_ms"] = double(worst.busiestMs);
    state.counters["until_reading_ms"] = double(totalMs) / double(state.iterations());
}

} // namespace

// 10 MB of text, the longest text taken, one character more, and 50 MB.
BENCHMARK(BM_ReadSelectedText)
    ->Arg(10'000'000)
    ->Arg(ReadWithLectoriaService::maximumTextLength)
    ->Arg(ReadWithLectoriaService::maximumTextLength + 1)
    ->Arg(50'000'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
