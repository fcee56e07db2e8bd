// SPDX-License-Identifier: GPL-3.0-or-later
// The controller start-up's show-name repair over a large library, on a real
// SQLCipher file: the whole pass, and the longest stretch the interface thread
// was kept busy while it ran (target: < 5 s and < 50 ms for 100,000 rows).
// A brand-new user's start of the whole program: the longest interface-thread
// turn from the first window to the licence text on screen (target 16 ms).
// A returning user's start while the pool is busy, as it is with a large
// library loading: the longest turn from the first window to the home view
// painted with its product marks (target 16 ms).
#include "app/composition/CompositionRoot.h"
#include "app/composition/ui/AppShell.h"
#include "app/composition/ui/ProgramShell.h"
#include "app/composition/ui/SecurityScreens.h"
#include "app/shell/StartupRepairs.h"
#include "app/shell/StartGateDecision.h"
#include "app/shell/ui/AppRootView.h"
#include "app/shell/ui/MainWindow.h"
#include "app/shell/ui/StartGate.h"
#include "app/shell/ui/ShellIcons.h"
#include "app/shell/ui/TermsAgreementScreen.h"
#include "app/work/StartedWork.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "bench/support/WidgetApplication.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "views/docs/ui/MarkdownView.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

using namespace pel;
using namespace pel::db;

namespace {

using pel::bench::application;
using pel::bench::MemoryKeyStore;

struct RepairDatabase {
    QTemporaryDir dir;
    MemoryKeyStore store;
    std::unique_ptr<AppDatabase> db;
    explicit RepairDatabase(int rows)
    {
        DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
        config.store = &store;
        db = std::make_unique<AppDatabase>(createLazyDatabaseConnection(config));
        QList<LibraryEpisode> batch;
        for (int i = 0; i < rows; ++i) {
            LibraryEpisode e;
            // One row in ten belongs to a show named with a year and holds another name.
            const bool numeric = i % 10 == 0;
            const QString show = numeric ? QStringLiteral("1923") : QStringLiteral("Show %1").arg(i / 100);
            e.fileName =
                numeric ? QStringLiteral("1923.S01E%1.1080p.WEB.mkv").arg(i % 100, 2, 10, QLatin1Char('0'))
                        : QStringLiteral("%1 - S01E%2 - Title.mkv").arg(show).arg(i % 100, 2, 10, QLatin1Char('0'));
            e.filePath = QStringLiteral("/media/tv/%1 (%2)/Season 01/%3").arg(show).arg(i / 100).arg(e.fileName);
            e.extension = QStringLiteral("mkv");
            e.showName = numeric ? QStringLiteral("Nineteen Twenty-Three") : show;
            batch.append(e);
            if (batch.size() == 5000) {
                syncWait(db->saveLibraryEpisodes(batch));
                batch.clear();
            }
        }
        syncWait(db->saveLibraryEpisodes(batch));
    }
    ~RepairDatabase() { db->close(); }
};

void BM_ShowNameRepair(benchmark::State& state)
{
    application();
    const int rows = int(state.range(0));
    double longestBusyMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RepairDatabase b(rows);
        syncWait(
            b.db->runStatement(QStringLiteral("UPDATE library_episodes SET show_name = 'Nineteen Twenty-Three' "
                                              "WHERE file_name LIKE '1923.%'")));
        // Ticks every 5 ms on the interface thread; a late tick is a busy stretch.
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestBusyMs = std::max(longestBusyMs, double(now - last - 5));
            last = now;
        });
        state.ResumeTiming();
        clock.start();
        ticker.start();
        const app::NameRepairOutcome outcome = syncWait(app::runLibraryNameRepair(*b.db));
        ticker.stop();
        state.PauseTiming();
        if (outcome.corrected != rows / 10)
            state.SkipWithError("unexpected number of corrected rows");
        state.ResumeTiming();
    }
    state.counters["longest_busy_ms"] = longestBusyMs;
}
BENCHMARK(BM_ShowNameRepair)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The program's composition root over a fresh data folder, as main makes it.
// Nothing leaves the machine: every outside service is a closed local port.
std::unique_ptr<app::CompositionRoot> rootOver(const QTemporaryDir& data, std::unique_ptr<MemoryPreferences> settings)
{
    app::CompositionRoot::Options o;
    db::DatabaseLocations locations;
    locations.appDataDir = data.filePath(QStringLiteral("data"));
    locations.legacyDataDir = data.filePath(QStringLiteral("legacy"));
    o.locations = locations;
    o.secureStore = std::make_unique<MemoryKeyStore>();
    o.settings = std::move(settings);
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:9/"));
    o.addresses = app::OutsideAddresses{nowhere, nowhere, nowhere, nowhere, nowhere, nowhere};
    return std::make_unique<app::CompositionRoot>(std::move(o));
}

// The shell's options as main gives them, except that quitting ends nothing.
app::AppShell::Options benchShellOptions(app::CompositionRoot& root, app::SecurityScreens& security)
{
    app::AppShell::Options options = app::programShellOptions(root, security);
    options.endProcessOnQuit = false;
    options.exitProcess = [](int) {};
    return options;
}

// The first start of a new user: an empty data folder, the licence to agree
// to. Once per process, as the first widgets of each kind are made only once.
void BM_NewUserFirstTurns(benchmark::State& state)
{
    bench::widgetApplication();
    double longest = 0;
    double longestCpu = 0;
    double toText = 0;
    for (auto _ : state) {
        QTemporaryDir data;
        auto root = rootOver(data, std::make_unique<MemoryPreferences>());
        {
            app::SecurityScreens security(*root);
            app::AppShell shell(*root, app::programGateScreensFor(security, app::ProgramScreenKit{}),
                                benchShellOptions(*root, security));
            app::startWork([&shell] { return shell.start(); });
            if (!bench::waitFor([&] { return shell.mainWindow() && shell.mainWindow()->isVisible(); }, 30000)) {
                state.SkipWithError("no main window");
                break;
            }
            // From the first window on: the gate's progress, then the licence.
            bench::BusyWatch watch;
            QElapsedTimer clock;
            clock.start();
            auto textShown = [&shell] {
                app::StartGate* gate = shell.rootView() ? shell.rootView()->gate() : nullptr;
                auto* terms = gate ? qobject_cast<app::TermsAgreementScreen*>(gate->currentScreen()) : nullptr;
                return terms && terms->documentView() && !terms->documentView()->document().isEmpty();
            };
            if (!bench::waitFor(textShown, 30000)) {
                state.SkipWithError("the licence text was not shown");
                break;
            }
            toText = double(clock.elapsed());
            // The turns that follow the text: its layout, the first-frame work.
            bench::waitFor([] { return false; }, 1500);
            longest = watch.longestMs();
            longestCpu = watch.longestCpuMs();
        }
        syncWait(root->shutdown());
    }
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_turn_cpu_ms"] = longestCpu;
    state.counters["window_to_text_ms"] = toText;
    bench::printTarget("New user's start, longest interface-thread turn after the first window", "16", longest, "ms");
    bench::printTarget("New user's start, most interface-thread processor time in one turn", "16", longestCpu, "ms");
}
BENCHMARK(BM_NewUserFirstTurns)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Keeps the pool that the program's blocking work runs on busy with 40 ms
// jobs, twice as many queued as it has threads and each one ended followed by
// another, so that work queued meanwhile waits for a free thread as it does
// behind a large library's loading.
class BusyPool {
public:
    BusyPool()
    {
        for (int i = 0; i < 2 * QThread::idealThreadCount(); ++i)
            post();
    }
    ~BusyPool()
    {
        m_stop = true;
        bench::waitFor([this] { return m_running == 0; }, 30000);
    }
    BusyPool(const BusyPool&) = delete;
    BusyPool& operator=(const BusyPool&) = delete;

private:
    void post()
    {
        ++m_running;
        std::function<void()> job = [] { QThread::msleep(40); };
        QCoro::connect(runInPool(std::move(job)), &m_context, [this] {
            --m_running;
            if (!m_stop)
                post();
        });
    }
    QObject m_context;
    int m_running = 0;
    bool m_stop = false;
};

// Once per process, as a pixmap drawn for the first window is kept after it.
void BM_ReturningUserHomeFirstPaint(benchmark::State& state)
{
    bench::widgetApplication();
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        QTemporaryDir data;
        auto settings = std::make_unique<MemoryPreferences>();
        app::acceptTerms(*settings);
        BoolPreference("use_online_mode").storeLater(*settings, false);
        BoolPreference("onboarding_completed").storeLater(*settings, true);
        auto root = rootOver(data, std::move(settings));
        {
            app::SecurityScreens security(*root);
            app::AppShell shell(*root, app::programGateScreensFor(security, app::ProgramScreenKit{}),
                                benchShellOptions(*root, security));
            app::startWork([&shell] { return shell.start(); });
            if (!bench::waitFor([&] { return shell.mainWindow() && shell.mainWindow()->isVisible(); }, 30000)) {
                state.SkipWithError("no main window");
                break;
            }
            BusyPool busy;
            bench::BusyWatch watch;
            auto homeShown = [&shell] {
                app::StartGate* gate = shell.rootView() ? shell.rootView()->gate() : nullptr;
                QWidget* home = gate && gate->currentPage() == app::GatePage::home ? gate->currentScreen() : nullptr;
                return home && home->isVisible() && home->findChild<app::ProductMark*>();
            };
            if (!bench::waitFor(homeShown, 30000)) {
                state.SkipWithError("the home view was not shown");
                break;
            }
            // Its first paint and the turns after it.
            bench::waitFor([] { return false; }, 1500);
            longest = watch.longestMs();
            longestCpu = watch.longestCpuMs();
        }
        syncWait(root->shutdown());
    }
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_turn_cpu_ms"] = longestCpu;
    bench::printTarget("Returning user's start on a busy pool, longest interface-thread turn after the first window",
                       "16", longest, "ms");
    bench::printTarget("Returning user's start on a busy pool, most interface-thread processor time in one turn", "16",
                       longestCpu, "ms");
}
BENCHMARK(BM_ReturningUserHomeFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
