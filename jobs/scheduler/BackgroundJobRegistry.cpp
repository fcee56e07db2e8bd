// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/scheduler/BackgroundJobRegistry.h"

#include "core/types/ProcessingSteps.h"

#include <QPointer>

namespace pel::jobs {

namespace {

QCoro::Task<std::optional<qint64>> nothingToDo()
{
    co_return std::nullopt;
}

QCoro::Task<> runDroppingCount(JobBody body)
{
    co_await body();
}

}  // namespace

const QList<BuiltInJob>& builtInJobs()
{
    static const QList<BuiltInJob> rows{
        {"server_audit", "Server match audit", 24 * 60, true, false, false},
        {"library_rescan", "Library rescan", 60, false, true, false},
        {"move_detection", "Moved-file detection", 24 * 60, false, false, false},
        {"duplicate_scan", "Duplicate scan", 6 * 60, false, false, false},
        {"file_identity_backfill", "File identity backfill (hardlinks)", 24 * 60, false, false, false},
        {"codec_backfill", "Codec and track inventory backfill", 24 * 60, false, false, false},
        {"audio_balance_backfill", "Audio balance backfill", 6 * 60, false, false, false},
        {"movie_overview_backfill", "Movie description backfill", 6 * 60, true, false, false},
        {"subtitle_sweep", "Subtitle sidecar sweep", 6 * 60, false, false, false},
        {"local_artwork_sweep", "Local artwork sweep", 6 * 60, false, false, false},
        {"missing_episode_scan", "Missing-episode scan", 12 * 60, true, false, false},
        {"trash_cleanup", "Trash cleanup", 24 * 60, false, false, false},
        {"preserved_originals_purge", "Preserved originals clean-up", 24 * 60, false, true, false},
        {"art_cache_purge", "Artwork cache age limit", 24 * 60, false, true, false},
        {"integrity_sweep", "Readability check", 24 * 60, false, true, false},
        {"match_confidence_backfill", "Match confidence", 12 * 60, false, true, true},
    };
    return rows;
}

const QList<BuiltInJob>& laterJobs()
{
    static const QList<BuiltInJob> rows{
        {"scheduled_backups", "Scheduled backups", 15, false, false, false},
        {"pipeline_schedules", "Pipeline triggers", 15, false, false, false},
    };
    return rows;
}

std::optional<BuiltInJob> findJobRow(const QString& id)
{
    for (const auto* table : {&builtInJobs(), &laterJobs()})
        for (const BuiltInJob& row : *table)
            if (id == QLatin1String(row.id))
                return row;
    return std::nullopt;
}

JobBody idleJobBody()
{
    return [] { return nothingToDo(); };
}

BackgroundJobSpec specFor(const BuiltInJob& row, JobBody body)
{
    const QString title = QString::fromUtf8(row.title);
    const std::chrono::minutes interval(row.intervalMinutes);
    if (row.counted)
        return BackgroundJobSpec::counted(QString::fromLatin1(row.id), title, interval, body, row.needsOnline,
                                          row.outsideSlots);
    std::function<QCoro::Task<>()> run;
    if (body)
        run = [body] { return runDroppingCount(body); };
    return BackgroundJobSpec::plain(QString::fromLatin1(row.id), title, interval, run, row.needsOnline,
                                    row.outsideSlots);
}

bool registerJobById(BackgroundMaintenanceScheduler& scheduler, const QString& id, JobBody body)
{
    const auto row = findJobRow(id);
    if (!row)
        return false;
    scheduler.registerJob(specFor(*row, std::move(body)));
    return true;
}

void registerBuiltInJobs(BackgroundMaintenanceScheduler& scheduler, const JobBodies& bodies)
{
    for (const BuiltInJob& row : builtInJobs()) {
        const QString id = QString::fromLatin1(row.id);
        JobBody body = bodies.value(id);
        // This job is registered and recorded like any other but has no work yet.
        if (!body && id == QLatin1String("audio_balance_backfill"))
            body = idleJobBody();
        scheduler.registerJob(specFor(row, body));
    }
}

void forwardSchedulerEvents(BackgroundMaintenanceScheduler& scheduler, ProcessingCenter& processing)
{
    ProcessingCenter* center = &processing;
    QPointer<ProcessingCenter> guard(center);
    scheduler.setEventSink(
        [guard](const QString& id, const QString& title, const QString& kind, std::optional<QString> error) {
            if (!guard)
                return;
            if (kind == QLatin1String("start"))
                startProcessing(*guard, id, title);
            else if (kind == QLatin1String("done"))
                finishProcessing(*guard, id);
            else
                finishProcessing(*guard, id, QString(), error.value_or(QStringLiteral("failed")));
        });
}

std::unique_ptr<BackgroundMaintenanceScheduler> createBackgroundJobRegistry(SchedulerEnv env,
                                                                            ProcessingCenter& processing,
                                                                            const JobBodies& bodies, QObject* parent)
{
    auto scheduler = std::make_unique<BackgroundMaintenanceScheduler>(std::move(env), parent);
    forwardSchedulerEvents(*scheduler, processing);
    registerBuiltInJobs(*scheduler, bodies);
    scheduler->start();
    return scheduler;
}

}  // namespace pel::jobs
