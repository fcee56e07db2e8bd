// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduler's tick when nothing is due and the derived task list.
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "jobs/processing/ProcessingTasks.h"
#include "jobs/scheduler/BackgroundJobRegistry.h"

#include "database/access/AppDatabase.h"
#include "jobs/maintenance/SubtitleSidecarSweep.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pel;

namespace jobs_bench {

using pel::bench::application;

// 18 jobs, each run a minute ago: the tick reads every job's settings and runs none.
void TickOver18JobsNoneDue(benchmark::State& state)
{
    application();
    auto prefs = std::make_shared<MemoryPreferences>();
    BackgroundJobGate gate;
    jobs::SchedulerEnv env;
    env.preferences = prefs;
    env.gate = &gate;
    const QDateTime now = QDateTime::currentDateTime();
    env.now = [now] { return now; };
    jobs::BackgroundMaintenanceScheduler scheduler(env);
    jobs::registerBuiltInJobs(scheduler, {});
    for (const jobs::BuiltInJob& row : jobs::laterJobs())
        jobs::registerJobById(scheduler, QString::fromLatin1(row.id), jobs::idleJobBody());
    for (const jobs::BackgroundJobSpec& spec : scheduler.jobs())
        prefs->values.insert(jobs::BackgroundMaintenanceScheduler::lastRunKey(spec.id).name(),
                             qint64(now.toMSecsSinceEpoch() - 60000));
    if (scheduler.jobs().size() != 18)
        state.SkipWithError("not 18 jobs");
    for (auto _ : state) {
        syncWait(scheduler.tick());
        if (scheduler.anyRunning())
            state.SkipWithError("a job ran");
    }
}
BENCHMARK(TickOver18JobsNoneDue)->Unit(benchmark::kMicrosecond);

// 200 live rows over the sources and 40 finished entries of the list.
void ProcessingTasks200Live40Entries(benchmark::State& state)
{
    application();
    ProcessingCenter center;
    for (int i = 0; i < 40; ++i) {
        BackgroundJobEntry e;
        e.id = QStringLiteral("job_%1").arg(i);
        e.title = e.id;
        e.state = i % 3 ? ProcessingState::done : ProcessingState::failed;
        e.finishedAt = QDateTime(QDate(2026, 5, 1), QTime(0, 0)).addSecs(i * 97 % 40 * 60);
        center.upsert(e);
    }
    ProcessingTasks tasks(center);
    for (int s = 0; s < 4; ++s) {
        QList<BackgroundJobEntry> rows;
        for (int i = 0; i < 50; ++i) {
            BackgroundJobEntry e;
            e.id = QStringLiteral("live:%1:%2").arg(s).arg(i);
            e.title = QStringLiteral("Live work");
            e.step = QStringLiteral("file_%1.mkv").arg(i);
            e.done = i;
            e.total = 100;
            e.state = i % 4 ? ProcessingState::running : ProcessingState::queued;
            rows.append(e);
        }
        tasks.setSource(TaskSource(s), [rows] { return rows; });
    }
    for (auto _ : state) {
        const QList<BackgroundJobEntry> list = tasks.processingTasks();
        if (list.size() != 240)
            state.SkipWithError("not 240 rows");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(ProcessingTasks200Live40Entries)->Unit(benchmark::kMicrosecond);

// 1,000 episode rows in 250 real folders, every other video with a sidecar:
// one budgeted run of the sidecar sweep.
void SidecarSweep1000RowsOver250Folders(benchmark::State& state)
{
    application();
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore store;
    db::AppDatabase database(pel::bench::scratchDatabaseConnection(dir.path(), store));
    QList<db::LibraryEpisode> rows;
    for (int i = 0; i < 1000; ++i) {
        const QString folder = dir.filePath(QStringLiteral("tv/Show %1").arg(i / 4));
        QDir().mkpath(folder);
        const QString video = folder + QStringLiteral("/e%1.mkv").arg(i % 4);
        QFile(video).open(QIODevice::WriteOnly);
        if (i % 2)
            QFile(folder + QStringLiteral("/e%1.en.srt").arg(i % 4)).open(QIODevice::WriteOnly);
        db::LibraryEpisode e;
        e.filePath = video;
        e.fileName = QStringLiteral("e%1.mkv").arg(i % 4);
        e.extension = QStringLiteral(".mkv");
        e.matchStatus = QStringLiteral("Unknown");
        e.integrityStatus = QStringLiteral("Unknown");
        e.qualityVerdict = QStringLiteral("unknown");
        rows << e;
    }
    syncWait(database.saveLibraryEpisodes(rows));
    MemoryPreferences prefs;
    for (auto _ : state) {
        state.PauseTiming();
        syncWait(database.execute(QStringLiteral(
            "UPDATE library_episodes SET has_subtitle = 0, subtitle_path = NULL, subtitle_language = NULL")));
        prefs.values.clear();
        state.ResumeTiming();
        SubtitleSidecarSweep sweep(database, &prefs);
        const SubtitleSweepResult result = syncWait(sweep.run(SubtitleSidecarSweep::kJobBudget));
        if (result.scanned != 1000 || result.marked != 500)
            state.SkipWithError("unexpected sweep result");
    }
    database.close();
}
BENCHMARK(SidecarSweep1000RowsOver250Folders)->Unit(benchmark::kMillisecond);

}  // namespace jobs_bench
