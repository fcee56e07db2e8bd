// SPDX-License-Identifier: GPL-3.0-or-later
// The rename run over a real SQLCipher library and a real folder: 1,000
// films, each with two subtitles and an .nfo, renamed in one run, with the
// Track Record store reloading behind it; and the subtitle plan of one video
// in a folder of 2,000 candidates.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/run/RenameRun.h"
#include "core/guard/PathAccessGuard.h"
#include "naming/compliance/FolderRenameService.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/TrackRecord.h"

using namespace pel;

namespace rename_run_bench {

using pel::bench::application;

// The measured runs write no tags or .nfo files: their switches stay off.
// Media servers that turn every rescan request down.
struct DecliningMediaServers final : MediaServerRescan {
    // The answer is an optional that holds false, which a caller can tell apart from an empty one.
    QCoro::Task<std::optional<bool>> refreshLibrary(db::ServerConnectionRow) override { co_return false; }
};

// Throws from each of its three methods instead of quietly succeeding, so a run that did ask for
// tags or .nfo files would meet an error rather than add unmeasured work to the figures.
class NoFileExtras final : public RenameFileExtras {
public:
    QCoro::Task<bool> embedTags(TagEmbedRequest) override
    {
        throw PelError(QStringLiteral("tags are not written here"));
        // Never reached, but it makes this function a coroutine: the exception is then kept in the
        // task and comes out where the task is awaited. Without it the throw would leave the call
        // itself. The two .nfo methods below do the same.
        co_return false;
    }
    QCoro::Task<> writeEpisodeNfo(EpisodeNfoRequest) override
    {
        throw PelError(QStringLiteral("not written here"));
        co_return;
    }
    QCoro::Task<> writeMovieNfo(MovieNfoRequest) override
    {
        throw PelError(QStringLiteral("not written here"));
        co_return;
    }
};

// The run's audit entries only go to the log, so the figures leave the audit store out.
class LoggingRenameAudit final : public RenameAudit {
public:
    QCoro::Task<> record(QString operation, QString targetPath, Json details) override
    {
        logLine(QStringLiteral("AuditLog"),
                operation + u' ' + targetPath + u' ' + QString::fromUtf8(dumpJson(details, -1)));
        co_return;
    }
};

// Answers no, or an empty folder, to every question and leaves the queue item untouched. The names
// the run needs are already in the rows' newName.
class NoPlanner final : public OrganiseNamingPlanner {
public:
    bool hasEpisodeMarker(const QString&, const QString&) const override { return false; }
    QString tvDestinationFolder(const QString&, const QString&, const QString&, std::optional<int>) const override
    {
        return QString();
    }
    QString movieDestinationFolder(const QString&, const QString&, const QString&, const std::optional<QString>&,
                                   const std::optional<QString>&, const std::optional<QString>&) const override
    {
        return QString();
    }
    bool regenerateName(QueueNamingItem&, const ChosenNames&, const NameFormatOptions&, bool) const override
    {
        return false;
    }
    bool isInTargetFolder(const QueueNamingItem&, const QString&) const override { return false; }
};

class QuietNotifications final : public NotificationSink {
public:
    QCoro::Task<> notify(QString, QVariantMap) override { co_return; }
};

// Leaves a one-byte file at the path; the QFile closes it when it goes out of scope. Opening for
// writing alone empties a file that is already there.
void touch(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}

// Builds 500 films with four paths apiece, 2,000 in all, as plain strings without touching a disk,
// and times the plan for one of them, Film 7.
void BM_PlanSubtitlesInAFolderOf2000(benchmark::State& state)
{
    QStringList candidates;
    for (int i = 0; i < 500; ++i) {
        const QString base = QStringLiteral("/media/films/Film %1").arg(i);
        candidates << base + QStringLiteral(".mkv") << base + QStringLiteral(".en.srt")
                   << base + QStringLiteral(".de.forced.srt") << base + QStringLiteral(".nfo");
    }
    // Reports every target name as free, so the plan meets no name collision through this check.
    const auto exists = [](const QString&) { return false; };
    for (auto _ : state) {
        const QList<SidecarRenameOutcome> plan =
            planSubtitleSidecarRenames(candidates, QStringLiteral("/media/films/New (2020).mkv"), exists,
                                       QStringLiteral("/media/films/Film 7.mkv"));
        benchmark::DoNotOptimize(plan);
        // Film 7 owns .en.srt and .de.forced.srt. Film 70 to Film 79 begin with the same text, so
        // matching on the bare prefix would take 22 subtitles instead of 2, and this check would
        // fail.
        if (plan.size() != 2)
            state.SkipWithError("the plan did not take the video's two subtitles");
    }
    state.counters["candidates"] = double(candidates.size());
}
BENCHMARK(BM_PlanSubtitlesInAFolderOf2000)->Unit(benchmark::kMillisecond);

// Builds a fresh folder, database and set of services with the timing paused, runs the rename,
// then checks the count and works out the reload spacing with the timing paused again.
void BM_RenameRun1000FilmsWithSidecars(benchmark::State& state)
{
    application();
    for (auto _ : state) {
        state.PauseTiming();
        // Declared first in the iteration and so destroyed last, after the database and services
        // whose files lie in it.
        QTemporaryDir dir;
        const QString library = dir.filePath(QStringLiteral("films"));
        QDir().mkpath(library);
        pel::bench::MemoryKeyStore keys;
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
        // The config takes an address, so the key store has to outlive the database; being
        // declared earlier, it is destroyed later.
        config.store = &keys;
        auto database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        QList<qint64> ids;
        for (int i = 0; i < 1000; ++i) {
            // Film 7 gets film.7.mkv, film.7.en.srt, film.7.fr.srt and film.7.nfo, and its row
            // asks for "Film 7 (2001).mkv". That makes 4,000 files for 1,000 rows.
            const QString base = library + QStringLiteral("/film.%1").arg(i);
            touch(base + QStringLiteral(".mkv"));
            touch(base + QStringLiteral(".en.srt"));
            touch(base + QStringLiteral(".fr.srt"));
            touch(base + QStringLiteral(".nfo"));
            db::MediaItem row;
            row.originalPath = base + QStringLiteral(".mkv");
            row.fileName = QStringLiteral("film.%1.mkv").arg(i);
            row.extension = QStringLiteral(".mkv");
            row.type = QStringLiteral("Movie");
            row.status = queue_status::ready;
            row.newName = QStringLiteral("Film %1 (2001).mkv").arg(i);
            ids.append(syncWait(database->putMediaItem(row)));
        }
        MemoryPreferences preferences;
        // The store and the run are both given this registry, the journal and the preferences, so
        // they work on the same locks and records.
        PathLockRegistry locks;
        MoveJournal journal(dir.filePath(QStringLiteral("app/move-journal")));
        TrackRecordServices trs;
        trs.database = database.get();
        trs.preferences = &preferences;
        trs.locks = &locks;
        trs.journal = &journal;
        trs.appDataFolder = dir.filePath(QStringLiteral("app"));
        trs.refreshLibrary = []() -> QCoro::Task<> { co_return; };
        trs.relabelQueue = []() -> QCoro::Task<> { co_return; };
        PathAccessGuard folderGuard;  // allows no folder: the run renames none back
        FolderRenameService folderRenames(*database, folderGuard, &journal);
        trs.undoServices = std::make_shared<DatabaseUndoServices>(*database, preferences, locks, folderRenames);
        TrackRecord store(std::move(trs));
        store.start();
        const QString appData = dir.filePath(QStringLiteral("app"));
        ReviewDismissalStore reviews([appData] { return appData; });
        ComplianceReportState compliance;
        QuietNotifications notifications;
        LoggingRenameAudit audit;
        NoFileExtras extras;
        DecliningMediaServers servers;
        RenameTelemetry telemetry;
        NoPlanner planner;
        RenameRunServices s;
        s.database = database.get();
        s.preferences = &preferences;
        s.trackRecord = &store;
        s.locks = &locks;
        s.journal = &journal;
        s.reviewDismissals = &reviews;
        s.complianceState = &compliance;
        s.appDataFolder = appData;
        s.notifications = &notifications;
        s.audit = &audit;
        s.extras = &extras;
        s.telemetry = &telemetry;
        s.planner = &planner;
        // Answers with a default-made set of chosen names, not with an empty optional.
        s.readChosenNames = [](QString) -> QCoro::Task<std::optional<ChosenNames>> { co_return ChosenNames(); };
        RenameRunService run(std::move(s), servers);
        // Reload starts, to check their spacing while the run writes.
        QList<QDateTime> reloadStarts;
        QObject::connect(&store, &TrackRecord::entriesChanged, [&] {
            const QDateTime started = store.lastReloadStarted();
            // The signal can come more than once for one reload. Signals with starts A, A, B are
            // kept as A, B; a repeated start would otherwise count as a gap of 0 ms.
            if (reloadStarts.isEmpty() || reloadStarts.last() != started)
                reloadStarts.append(started);
        });
        state.ResumeTiming();

        // A separate timer around the run alone gives items_per_s, so it does not depend on the
        // benchmark's own pausing: 2.5 s would give 400 items per second.
        QElapsedTimer timer;
        timer.start();
        const int renamed = syncWait(run.renameReady(ids));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;

        state.PauseTiming();
        if (renamed != 1000)
            state.SkipWithError("not every film was renamed");
        // Stays -1 when fewer than two reload starts were seen. Starts at 0, 300 and 550 ms have
        // gaps of 300 and 250, so 250 is reported.
        qint64 closest = -1;
        for (int i = 1; i < reloadStarts.size(); ++i) {
            const qint64 gap = reloadStarts[i - 1].msecsTo(reloadStarts[i]);
            closest = closest < 0 ? gap : std::min(closest, gap);
        }
        state.counters["items_per_s"] = 1000.0 / seconds;
        state.counters["reloads"] = double(store.reloadCount());
        state.counters["closest_reloads_ms"] = double(closest);
        // The store works on this database, so it is disposed before the database closes.
        store.dispose();
        database->close();
        state.ResumeTiming();
    }
}
// The count is fixed at one because an iteration has to create the whole library again; otherwise
// the benchmark library would choose the count itself.
BENCHMARK(BM_RenameRun1000FilmsWithSidecars)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace rename_run_bench
