// What the library list costs the GUI thread with 10,000 readings: one scroll step (the view
// moving, the artwork of the rows in view placed, the newly shown rows painted) in either tab,
// building the list when the tab shows, and a switch of tab.
#include "FakeAudioQueuePlayer.h"
#include "FakeWorkspaceMonitor.h"
#include "MemorySecretBackend.h"

#include "app/AppState.h"
#include "app/DesktopSettingsStore.h"
#include "app/Diagnostics.h"
#include "app/WindowManager.h"
#include "library/LibraryStorage.h"
#include "mainwindow/LibraryList.h"
#include "ui/artwork/ArtworkEnvironment.h"
#include "ui/kit/AppIcons.h"

#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace lectoria;

namespace {

// The application's long-lived objects over a private home whose library holds `count` readings: a
// long-time user's mix (eight in ten captured text, the others documents), or, `allCaptured`, all of
// them captured text with a two-line preview, so that they share the History tab.
class LibraryHome {
public:
    LibraryHome(int count, bool allCaptured)
        : icons([](const QString&) { return std::optional<QIcon>(); })
    {
        for (const char* variable : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" })
            qputenv(variable, home.path().toUtf8());
        LibraryIndex index = libraryOf(count);
        for (LibraryItem& item : index.items) {
            if (!allCaptured)
                break;
            item.source = TextCaptureRequest::Source::selectedText;
            item.sourceURL.reset();
            item.pdf.reset();
            item.pagedDocument.reset();
            item.textPreview = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(4);
        }
        LibraryStorage().saveIndex(index);

        diagnostics = std::make_unique<Diagnostics>();
        AppState::Environment environment;
        environment.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        environment.accountOptions.tokenStore
            = KeychainTokenStore(QStringLiteral("app.lectoria.bench"), QStringLiteral("auth.session"), &secrets);
        environment.audioEngine = std::make_unique<test::FakeAudioQueuePlayer>();
        environment.diagnostics = diagnostics.get();
        state = std::make_unique<AppState>(settingsStore, std::move(environment));
        windowManager = std::make_unique<WindowManager>(workspace, [this] { return state->settings(); });
        if (!QTest::qWaitFor([this] { return state->library().isLoaded(); }, 60'000))
            qWarning("the library did not load");
    }

    ~LibraryHome() { state->prepareToQuit(); }

    std::unique_ptr<LibraryList> makeList(LibraryTab tab = LibraryTab::history)
    {
        auto list = std::make_unique<LibraryList>(
            *state, *windowManager, ArtworkEnvironment::from(*state, icons), tab, false);
        list->setBottomContentMargin(104);
        list->resize(270, 716);
        return list;
    }

    QTemporaryDir home;
    test::MemorySecretBackend secrets;
    DesktopSettingsStore settingsStore;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<AppState> state;
    test::FakeWorkspaceMonitor workspace;
    std::unique_ptr<WindowManager> windowManager;
    AppIcons icons;
};

// Each home's readings are new to the list's kept measurements when it is first shown.
LibraryHome& home10000()
{
    static LibraryHome home(10'000, true);
    return home;
}

LibraryHome& mixedHome10000()
{
    static LibraryHome home(10'000, false);
    return home;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * double(values.size())))];
}

// One step of a wheel: the view moves by 40 points, the rows coming into view are placed and the
// viewport is painted, on the GUI thread, as one wheel event does it. The argument: 0, a History
// tab of 10,000 readings; 1 and 2, the History (8,000) and Documents (2,000) tabs of the mixed home.
void BM_ScrollStep10000(benchmark::State& state)
{
    LibraryHome& home = state.range(0) == 0 ? home10000() : mixedHome10000();
    if (home.state->library().items().size() != 10'000) {
        state.SkipWithError("the library did not load");
        return;
    }
    std::unique_ptr<LibraryList> list
        = home.makeList(state.range(0) == 2 ? LibraryTab::documents : LibraryTab::history);
    list->show();
    QCoreApplication::processEvents();
    QListView* view = list->listView();
    QScrollBar* bar = view->verticalScrollBar();
    if (bar->maximum() <= 0) {
        state.SkipWithError("the list does not scroll");
        return;
    }
    // Steps through the middle of the list, where neither end helps.
    int value = bar->maximum() / 2;
    std::vector<double> steps;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        value += 40;
        if (value > bar->maximum())
            value = bar->maximum() / 2;
        bar->setValue(value);
        view->viewport()->repaint();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        steps.push_back(seconds * 1e3);
    }
    state.counters["median_ms"] = percentile(steps, 0.5);
    state.counters["p95_ms"] = percentile(steps, 0.95);
}

// The History tab shown: the list built, its rows laid out and first painted.
void BM_ShowList10000(benchmark::State& state)
{
    LibraryHome& home = home10000();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<LibraryList> list = home.makeList();
        list->show();
        QCoreApplication::processEvents();
        list->repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

// A switch from the Documents tab (2,000 readings) to History (8,000 of the 10,000), as the rail's
// toggle does it: the rows laid out and painted. The first switch meets readings never measured.
void BM_SwitchTab10000(benchmark::State& state)
{
    LibraryHome& home = mixedHome10000();
    std::unique_ptr<LibraryList> list = home.makeList(LibraryTab::documents);
    list->show();
    QCoreApplication::processEvents();
    double first = -1;
    int rows = 0;
    std::vector<double> switches;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list->setTab(LibraryTab::history);
        QCoreApplication::processEvents();
        list->repaint();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        switches.push_back(seconds * 1e3);
        if (first < 0)
            first = seconds * 1e3;
        rows = list->model()->rowCount();
        state.PauseTiming();
        list->setTab(LibraryTab::documents);
        QCoreApplication::processEvents();
        list->repaint();
        state.ResumeTiming();
    }
    state.counters["first_switch_ms"] = first;
    state.counters["median_ms"] = percentile(switches, 0.5);
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_ScrollStep10000)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowList10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchTab10000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
