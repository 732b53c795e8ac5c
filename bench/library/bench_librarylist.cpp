// What the library list costs the GUI thread with 10,000 readings in one tab: one scroll step
// (the view moving, the artwork of the rows in view placed, the newly shown rows painted), and
// building the list when the tab shows.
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

#include <memory>

using namespace lectoria;

namespace {

// The application's long-lived objects over a private home whose library holds `count` readings,
// all of them captured text with a two-line preview, so that they share the History tab.
class LibraryHome {
public:
    explicit LibraryHome(int count)
        : icons([](const QString&) { return std::optional<QIcon>(); })
    {
        for (const char* variable : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" })
            qputenv(variable, home.path().toUtf8());
        LibraryIndex index = libraryOf(count);
        for (LibraryItem& item : index.items) {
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

    std::unique_ptr<LibraryList> makeList()
    {
        auto list = std::make_unique<LibraryList>(
            *state, *windowManager, ArtworkEnvironment::from(*state, icons), LibraryTab::history, false);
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

LibraryHome& home10000()
{
    static LibraryHome home(10'000);
    return home;
}

// One step of a wheel: the view moves by 40 points, the rows coming into view are placed and the
// viewport is painted, on the GUI thread, as one wheel event does it.
void BM_ScrollStep10000(benchmark::State& state)
{
    LibraryHome& home = home10000();
    if (home.state->library().items().size() != 10'000) {
        state.SkipWithError("the library did not load");
        return;
    }
    std::unique_ptr<LibraryList> list = home.makeList();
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
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        value += 40;
        if (value > bar->maximum())
            value = bar->maximum() / 2;
        bar->setValue(value);
        view->viewport()->repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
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

} // namespace

BENCHMARK(BM_ScrollStep10000)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowList10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
