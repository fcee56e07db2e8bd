// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/BuiltInPipelines.h"
#include "pipelines/model/PipelineTemplate.h"
#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/triggers/TriggerSchedule.h"
#include "pipelines/run/PipelineExecutor.h"
#include "pipelines/run/PipelineRunQueue.h"
#include "pipelines/steps/StepKinds.h"

#include "pipelines/triggers/NewFileSelection.h"
#include "pipelines/triggers/PipelineTriggerStore.h"

#include "tests/pipelines/steps/AbsentCollaborators.h"

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/fs/PathLocks.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace pel;

namespace {

// An exchange file at its limits: 32 steps and 8 triggers.
std::string fullFileText()
{
    Json steps = Json::array();
    for (int i = 0; i < 32; ++i) {
        // Even steps are lookups and odd ones renames, all with the same settings. The
        // 200-character note gives each step some bulk to parse.
        Json s{{"kind", i % 2 ? "rename" : "lookup"},
               {"settings", {{"namingPresetId", "plex_standard"}, {"note", std::string(200, 'x')}, {"n", i}}}};
        // The first step has no inputs, and each later one names the step before it, so step 5 has
        // inputs [4] and the whole file is one chain of 32.
        if (i > 0)
            s["inputs"] = Json::array({i - 1});
        steps.push_back(s);
    }
    Json triggers = Json::array();
    // The daily times are 0, 60, 120 and so on up to 420 minutes, so no two triggers are equal.
    for (int i = 0; i < 8; ++i)
        triggers.push_back(Json{
            {"kind", "schedule"}, {"cadence", "dailyAt"}, {"dailyAtMinutes", i * 60}, {"folder", "/srv/media/in"}});
    return Json{{"schema", "pel-pipeline-template"},
                {"version", 7},
                {"name", "Full"},
                {"description", "All"},
                {"steps", steps},
                {"triggers", triggers}}
        .dump();
}

void ReadFullExchangeFile(benchmark::State& state)
{
    // The text is built once, before the loop, so only the parse and the conversion to a template
    // are timed.
    const QString text = QString::fromStdString(fullFileText());
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        const std::optional<Json> parsed = parseJson(text);
        benchmark::DoNotOptimize(PipelineTemplate::fromJson(*parsed, now));
    }
}
BENCHMARK(ReadFullExchangeFile)->Unit(benchmark::kMicrosecond);

void DueAndNextOverThousandTriggers(benchmark::State& state)
{
    QList<PipelineTrigger> triggers;
    // Creation times start three days ago and advance one minute per trigger. The last is 999
    // minutes later, so every trigger is between about 55 and 72 hours old.
    const QDateTime base = QDateTime::currentDateTime().addDays(-3);
    for (int i = 0; i < 1000; ++i) {
        PipelineTrigger t;
        // Odd entries run daily and even ones at an interval. Both fields are filled for all of
        // them, but the cadence tells which one applies.
        t.cadence = i % 2 ? ScheduleCadence::dailyAt : ScheduleCadence::intervalHours;
        t.dailyAtMinutes = i % 1440;
        // The result lies between 1 and 168 hours. The interval triggers have an even i and so get
        // odd values from 1 to 167: given their age, an interval of 1 hour has passed since
        // creation and one of 167 hours has not.
        t.intervalHours = 1 + i % 168;
        t.createdAt = base.addSecs(i * 60);
        triggers << t;
    }
    // One fixed time for all passes, so that each pass asks the same question of the same
    // triggers.
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        int due = 0;
        for (const PipelineTrigger& t : triggers) {
            // Adding up the answers and handing the sum to DoNotOptimize keeps the compiler from
            // dropping the calls.
            due += triggerIsDue(t, now);
            benchmark::DoNotOptimize(triggerNextRun(t, now));
        }
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(DueAndNextOverThousandTriggers)->Unit(benchmark::kMicrosecond);

// The live list's build from rows already read: 1,000 templates, 200 rename
// profiles, overrides on every built-in.
void ComposeThousandTemplateList(benchmark::State& state)
{
    MemoryPreferences prefs;
    // Each built-in gets an override made from its own steps, so the build has override text to
    // read for every one of them.
    for (const PipelineTemplate& t : builtInPipelines())
        prefs.values.insert(builtInOverrideKey(t.id).name(), builtInOverrideText(t.steps()));
    QList<PipelineTemplate> saved;
    for (int i = 0; i < 1000; ++i) {
        PipelineTemplate t;
        t.id = i + 1;
        t.name = QStringLiteral("Template %1").arg(i);
        t.stepsJson = QStringLiteral(R"([{"kind":"lookup","settings":{}},{"kind":"rename","settings":{}}])");
        saved << t;
    }
    QList<std::pair<qint64, std::pair<QString, QString>>> profiles;
    for (int i = 0; i < 200; ++i) {
        profiles.append({i + 1, {QStringLiteral("Profile %1").arg(i), QString()}});
        // Every second profile also has an override, 100 in all. The id in the key is minus 1000
        // minus the profile's id: i = 1 is profile 2 and gives -1002.
        if (i % 2)
            prefs.values.insert(builtInOverrideKey(-(i + 1001)).name(),
                                QStringLiteral(R"({"0":{"kind":"regex_rename","settings":{"renameProfileId":3}}})"));
    }
    // Templates, profiles and preferences are all in memory by now, so no database read is part of
    // the figure.
    for (auto _ : state)
        benchmark::DoNotOptimize(composePipelineList(saved, profiles, prefs));
}
BENCHMARK(ComposeThousandTemplateList)->Unit(benchmark::kMillisecond);

}  // namespace

namespace new_file_bench {

using pel::bench::application;

// 200,000 indexed rows (180,000 episodes, 20,000 films), the newest 300 added
// after the trigger last ran; the selection of a whole-library trigger and of
// one show folder, with the already-ran check.
void NewFileSelectionOver200kRows(benchmark::State& state)
{
    application();
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore store;
    auto database = std::make_shared<db::AppDatabase>(pel::bench::scratchDatabaseConnection(dir.path(), store));
    // A fixed UTC start gives the same rows on every run, whatever the clock or time zone of the
    // machine.
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    QList<db::LibraryEpisode> episodes;
    for (int i = 0; i < 180000; ++i) {
        db::LibraryEpisode e;
        // Each show has 100 episodes, which makes 1,800 shows. Row 179,750, for example, is
        // episode 51 of Show 1797.
        const QString show = QStringLiteral("Show %1").arg(i / 100);
        e.fileName = QStringLiteral("%1 - S01E%2.mkv").arg(show).arg(i % 100 + 1, 2, 10, QLatin1Char('0'));
        e.filePath = QStringLiteral("/media/tv/%1/Season 01/").arg(show) + e.fileName;
        e.extension = QStringLiteral(".mkv");
        e.showName = show;
        e.season = 1;
        e.episode = i % 100 + 1;
        // Episodes are one minute apart, so a row's number is also its age in minutes from base.
        // The trigger's last run below is computed from that.
        e.addedAt = base.addSecs(i * 60);
        episodes.append(e);
    }
    QList<db::LibraryMovie> films;
    for (int i = 0; i < 20000; ++i) {
        db::LibraryMovie m;
        m.fileName = QStringLiteral("Film %1 (2001).mkv").arg(i);
        m.filePath = QStringLiteral("/media/films/") + m.fileName;
        m.extension = QStringLiteral(".mkv");
        // Films fall half a minute after the episode of the same number. The last one is added
        // near minute 20,000, long before the trigger last ran, so films add rows to pass over but
        // no new files.
        m.addedAt = base.addSecs(i * 60 + 30);
        films.append(m);
    }
    syncWait(database->saveLibraryEpisodes(episodes));
    syncWait(database->saveLibraryMovies(films));
    // Only the TV folder is registered as a library root; the films lie outside it.
    db::LibraryRoot root;
    root.path = QStringLiteral("/media/tv");
    root.type = QStringLiteral("TV");
    syncWait(database->upsertLibraryRoot(root));

    PipelineTriggerStore triggers(database);
    PipelineTemplate pipeline;
    pipeline.id = 1;
    pipeline.name = QStringLiteral("Bench");
    PipelineTrigger trigger;
    trigger.kind = PipelineTriggerKind::newFiles;
    trigger.templateId = 1;
    trigger.createdAt = base;
    // This is minute 179,700, the time of the first of the last 300 episodes. Those 300 belong to
    // Shows 1797, 1798 and 1799.
    trigger.lastFiredAt = base.addSecs((180000 - 300) * 60);
    // Argument 0 leaves the folder unset for the whole-library case, and argument 1 names one
    // show. Show 1797 has 100 episodes, at least 99 of them added after the last run, so both
    // cases have more than the 20 files asked for.
    trigger.folder = state.range(0) ? QStringLiteral("/media/tv/Show 1797") : QString();
    for (auto _ : state) {
        const QStringList files = syncWait(newFilesOf(database, triggers, trigger, pipeline, 20));
        // Both cases have more than 20 candidates, so the limit decides the count. Any other
        // number means that the rows or the times above no longer fit together.
        if (files.size() != 20)
            state.SkipWithError("unexpected number of new files");
        benchmark::DoNotOptimize(files);
    }
    // Closed by hand while the temporary folder still exists; the folder is removed when the
    // function returns.
    database->close();
}
BENCHMARK(NewFileSelectionOver200kRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace new_file_bench

namespace live_list_bench {

using pel::bench::application;

// The live list on a real database with 1,000 saved templates and 200 rename
// profiles: one rebuild after a template change, from the change's notice to
// the new list (both reads and the build).
void LiveListRebuildOnRealDatabase(benchmark::State& state)
{
    application();
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore store;
    auto database = std::make_shared<db::AppDatabase>(pel::bench::scratchDatabaseConnection(dir.path(), store));
    const QString steps = QStringLiteral(
        R"([{"kind":"lookup","settings":{}},{"kind":"rename","settings":{"namingPresetId":"plex_standard"}}])");
    for (int i = 0; i < 1000; ++i)
        syncWait(database->execute(
            QStringLiteral("INSERT INTO pipeline_templates (name, steps_json, updated_at) VALUES (?, ?, ?)"),
            {QStringLiteral("Template %1").arg(i), steps, qint64(1'700'000'000 + i)}));
    for (int i = 0; i < 200; ++i)
        syncWait(database->execute(QStringLiteral("INSERT INTO rename_profiles (name) VALUES (?)"),
                                   {QStringLiteral("Profile %1").arg(i)}));
    MemoryPreferences prefs;
    PipelineList list(database, prefs);
    int published = 0;
    // Every publication of the list is counted here, and waitFor compares against this count.
    QObject::connect(&list, &PipelineList::changed, [&] { ++published; });
    // The listener is added after the connection is made, so that the first publication is counted
    // and the wait for it can end.
    list.addListener();
    // Takes a total count, not a number of further changes. The signal arrives through the event
    // loop, so the wait has to keep running events instead of blocking the thread.
    const auto waitFor = [&](int count) {
        while (published < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };
    waitFor(1);
    // The list holds 7 more entries besides the 1,000 templates and 200 profiles, 1,207 in all.
    // The 7 must be changed here when the number of those entries changes.
    if (!list.value() || list.value()->size() != 7 + 1000 + 200)
        state.SkipWithError("the list does not hold every template and profile");
    for (auto _ : state) {
        // The count is read before the notice goes out. Read afterwards, it could already include
        // the rebuild, and the wait would then be for one that never comes.
        const int before = published;
        // Only the notice is sent and no row is changed, so each pass reads and builds the same
        // list.
        database->notifyTableUpdates({{db::tables::pipelineTemplates, db::UpdateKind::Update}});
        waitFor(before + 1);
    }
    // The list stops listening before the database it reads from is closed.
    list.removeListener();
    database->close();
}
BENCHMARK(LiveListRebuildOnRealDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace live_list_bench

namespace run_bench {

using pel::bench::application;

// A lookup that answers at once with a matched episode, so the run measures
// the executor, the rename and the move with their records.
class InstantEnrichment final : public PipelineEnrichment {
public:
    // Nothing is awaited inside, so the task is complete as soon as it is called and the lookup
    // adds no waiting time to the run.
    QCoro::Task<PipelineEnrichedRow> enrichForPipeline(QString path, QString, std::optional<QString>) override
    {
        PipelineEnrichedRow enriched;
        db::MediaItem& r = enriched.row;
        r.originalPath = path;
        r.fileName = QFileInfo(path).fileName();
        r.extension = QStringLiteral(".mkv");
        r.type = QStringLiteral("TV");
        r.status = QStringLiteral("Ready");
        r.tvdbId = 100;
        r.season = 1;
        // The files are named by RunWorld, one letter and four digits: "e0007.mkv" gives "0007"
        // and so episode 7. A change to those names has to be matched here.
        const int episode = r.fileName.mid(1, 4).toInt();
        r.episode = episode;
        // Each file gets its own episode number and so its own new name, which keeps 1,000 moves
        // into one library from colliding.
        r.newName = QStringLiteral("Show - S01E%1.mkv").arg(episode, 4, 10, QLatin1Char('0'));
        co_return enriched;
    }
};

// Ticks every 5 ms on the interface thread; a late tick is a busy stretch.
struct BusyWatch {
    QElapsedTimer clock;
    qint64 last = 0;
    double longest = 0;
    QTimer ticker;
    BusyWatch()
    {
        // Qt's default coarse timer may shift its ticks by some percent of the interval to save
        // wake-ups. A precise one keeps that shift out of the measurement.
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            // Only the time beyond the normal 5 ms counts. Ticks at 20 and 60 ms are 40 ms apart
            // and give a busy stretch of 35 ms.
            longest = std::max(longest, double(now - last - 5));
            last = now;
        });
        // The clock starts together with the ticker, and last is 0, so the first tick is measured
        // from the construction of the watch.
        clock.start();
        ticker.start();
    }
};

// A library database, a TV root and 1,000 new files, with the services of
// the steps over them.
struct RunWorld {
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore store;
    std::shared_ptr<db::AppDatabase> database;
    QStringList paths;
    // The steps get a pointer to these locks. Locks, enrichment and subtitle jobs are declared
    // before the executor so that they outlive it.
    PathLockRegistry locks;
    InstantEnrichment enrichment;
    pel::pipetest::NoModelSubtitleJobs subtitleJobs;
    std::unique_ptr<PipelineExecutor> executor;
    PipelineTemplate pipeline;

    RunWorld()
    {
        database = std::make_shared<db::AppDatabase>(pel::bench::scratchDatabaseConnection(dir.path(), store));
        db::LibraryRoot root;
        // The library and the incoming folder are both made inside the same temporary folder, so a
        // move between them does not have to cross to another file system.
        root.path = dir.filePath(QStringLiteral("library"));
        root.type = QStringLiteral("TV");
        QDir().mkpath(root.path);
        syncWait(database->upsertLibraryRoot(root));
        QDir().mkpath(dir.filePath(QStringLiteral("in")));
        for (int i = 0; i < 1000; ++i) {
            // The number is padded to four digits, from e0001 to e1000, because InstantEnrichment
            // reads the episode from those positions.
            const QString p = dir.filePath(QStringLiteral("in/e%1.mkv").arg(i + 1, 4, 10, QLatin1Char('0')));
            QFile f(p);
            f.open(QIODevice::WriteOnly);
            // Five bytes per file keep the cost of copying content out of the figure, leaving the
            // steps and their records.
            f.write("video");
            paths << p;
        }
        PipelineStepServices services;
        services.database = database;
        services.locks = &locks;
        // The rename step below has no settings and so names no preset of its own; the default is
        // supplied here.
        services.defaultNamingPreset = [] { return QStringLiteral("plex_standard"); };
        executor =
            std::make_unique<PipelineExecutor>(database, pipelineStepAdapters(services, enrichment, subtitleJobs));
        pipeline.id = -1;
        pipeline.name = QStringLiteral("Bench");
        // The steps are decoded from the same kind of JSON that templates store. The pipeline is
        // handed to each run as an object and is not saved in this database.
        pipeline.setSteps(
            decodePipelineSteps(QStringLiteral(R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"move_to_library"}])")));
    }
    // The body runs before the members are destroyed, so the database is closed while the
    // temporary folder still exists.
    ~RunWorld() { database->close(); }
};

// 1,000 files through look up, smart rename and move to library on a real
// database and disk, one after the other; items per second is the figure,
// "longest_busy_ms" the longest the interface thread went without a turn.
void ThousandFilesLookupRenameMove(benchmark::State& state)
{
    application();
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The run renames and moves the files, so a world can serve only one pass. Building it
        // means creating 1,000 files and a database, and this happens with the timer stopped.
        auto world = std::make_unique<RunWorld>();
        state.ResumeTiming();
        // Created after the world, so that the long setup does not count as a busy stretch.
        BusyWatch watch;
        int succeeded = 0;
        // Each file's run is waited for before the next begins, so there is never more than one at
        // work.
        for (const QString& p : world->paths)
            if (syncWait(world->executor->run(world->pipeline, p)).status == QLatin1String("succeeded"))
                ++succeeded;
        longest = std::max(longest, watch.longest);
        state.PauseTiming();
        if (succeeded != world->paths.size())
            state.SkipWithError("not every file went through");
        // Closing the database and deleting the files are kept out of the time. The timer must be
        // running again at the end of the pass, because the next pass begins by pausing it.
        world.reset();
        state.ResumeTiming();
    }
    state.counters["longest_busy_ms"] = longest;
    // Every pass handles 1,000 files, the number RunWorld creates; the two have to change
    // together.
    state.SetItemsProcessed(state.iterations() * 1000);
}
// A single iteration is fixed, since otherwise the library would repeat this long run until it had
// enough time on the clock.
BENCHMARK(ThousandFilesLookupRenameMove)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same 1,000 files dropped on the run card and run from it: the queue
// takes as many at once as the files-at-once setting allows (3 by default).
void ThousandFilesThroughRunQueue(benchmark::State& state)
{
    application();
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<RunWorld>();
        PipelineRunQueue queue;
        // Files are queued while the timer is stopped, so only the run itself is measured.
        queue.enqueue(world->paths);
        state.ResumeTiming();
        BusyWatch watch;
        // The queue gets a raw pointer to the executor, which the world owns. Waiting for the
        // whole run here keeps the world alive for as long as the run needs it.
        syncWait(queue.start(world->pipeline, world->executor.get()));
        longest = std::max(longest, watch.longest);
        state.PauseTiming();
        // A file the run renamed or moved stays listed as done with where it went.
        qsizetype through = queue.doneCount();
        for (const RunQueueEntry& e : queue.entries())
            through += e.state == QLatin1String("done") ? 1 : 0;
        if (through != world->paths.size())
            state.SkipWithError("not every file went through");
        world.reset();
        state.ResumeTiming();
    }
    state.counters["longest_busy_ms"] = longest;
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(ThousandFilesThroughRunQueue)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Dropping a folder of 10,000 files on the run card: the queue reads it and
// takes as many as its limit allows.
void RunQueueAddsTenThousandFiles(benchmark::State& state)
{
    application();
    QTemporaryDir dir;
    // The files are empty and made once, since adding them to a queue leaves them in place for the
    // next pass.
    for (int i = 0; i < 10000; ++i) {
        QFile f(dir.filePath(QStringLiteral("f%1.mkv").arg(i)));
        f.open(QIODevice::WriteOnly);
    }
    for (auto _ : state) {
        // A new queue in each pass starts empty, so entries from an earlier pass neither fill the
        // limit nor count as already present.
        PipelineRunQueue queue;
        queue.addPaths({dir.path()});
        benchmark::DoNotOptimize(queue.entries().size());
    }
}
BENCHMARK(RunQueueAddsTenThousandFiles)->Unit(benchmark::kMillisecond);

}  // namespace run_bench
