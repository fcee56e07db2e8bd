// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/ScheduledJobsTexts.h"

#include <QHash>

namespace pel::jobs {

namespace {

const QHash<QString, QString>& descriptions()
{
    static const QHash<QString, QString> table{
        {"server_audit", "Finds files your media servers and PEL disagree about."},
        {"library_rescan", "Looks for new files in your library folders."},
        {"move_detection", "Finds files that were moved, renamed or removed outside PEL."},
        {"duplicate_scan", "Finds files that look like copies of each other."},
        {"file_identity_backfill", "Notes which files are hardlinks of each other, so they count once."},
        {"codec_backfill", "Reads codec, resolution and track details from files that have none."},
        {"audio_balance_backfill", "Measures loudness and balance for files not measured yet."},
        {"movie_overview_backfill", "Fetches descriptions and running times for movies that lack them."},
        {"subtitle_sweep", "Notes which files have a subtitle file beside them."},
        {"local_artwork_sweep", "Uses poster images already sitting beside your movies."},
        {"missing_episode_scan", "Checks each show for episodes you do not have."},
        {"trash_cleanup", "Empties the PEL trash of files older than the days set in Settings → Storage & Backups."},
        {"preserved_originals_purge",
         "Removes preserved originals older than the days set in Settings → Storage & Backups."},
        {"art_cache_purge", "Deletes cached artwork fetched over 150 days ago."},
        {"integrity_sweep", "Checks that new or changed files can still be read."},
        {"scheduled_backups", "Makes a backup when your backup schedule says one is due."},
        {"pipeline_schedules", "Runs your scheduled pipelines when they are due."},
    };
    return table;
}

QString plural(qint64 n, const QString& unit)
{
    return QString::number(n) + QLatin1Char(' ') + unit + (n == 1 ? "" : "s");
}

}  // namespace

QString jobDescription(const QString& id)
{
    return descriptions().value(id);
}

QString runCountNoun(const QString& id, qint64 count)
{
    static const QHash<QString, std::pair<QString, QString>> nouns{
        {"library_rescan", {"new item found", "new items found"}},
        {"preserved_originals_purge", {"original removed", "originals removed"}},
        {"art_cache_purge", {"cached image removed", "cached images removed"}},
        {"integrity_sweep", {"file checked", "files checked"}},
    };
    const auto pair = nouns.value(id, {QStringLiteral("item"), QStringLiteral("items")});
    return count == 1 ? pair.first : pair.second;
}

QString formatRelativeTime(const QDateTime& time, const QDateTime& now)
{
    const bool future = time > now;
    const qint64 secs = std::abs(now.secsTo(time));
    if (secs < 45)
        return future ? QStringLiteral("in under a minute") : QStringLiteral("just now");
    QString amount;
    if (secs < 3600)
        amount = plural(secs / 60, QStringLiteral("minute"));
    else if (secs < 48 * 3600)
        amount = plural(secs / 3600, QStringLiteral("hour"));
    else
        amount = plural(secs / 86400, QStringLiteral("day"));
    return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

QString formatRunDuration(std::chrono::milliseconds duration)
{
    const qint64 secs = std::max<qint64>(0, duration.count()) / 1000;
    if (secs < 1)
        return QStringLiteral("under a second");
    if (secs < 60)
        return QStringLiteral("%1s").arg(secs);
    if (secs < 3600)
        return QStringLiteral("%1m %2s").arg(secs / 60).arg(secs % 60);
    return QStringLiteral("%1h %2m").arg(secs / 3600).arg((secs % 3600) / 60);
}

bool lastRunFailed(const ScheduledJobStatus& status)
{
    return status.lastRun && !status.lastRun->ok;
}

QString scheduledJobStatusText(const ScheduledJobStatus& status, const QDateTime& now)
{
    if (status.running)
        return QStringLiteral("Running now");
    if (!status.lastRun)
        return QStringLiteral("Has not run yet");
    const JobRunRecord& run = *status.lastRun;
    if (!run.ok)
        return QStringLiteral("Failed ") + formatRelativeTime(run.finish, now);
    QString text = QStringLiteral("Ran ") + formatRelativeTime(run.finish, now);
    if (run.count)
        text += QStringLiteral(" · %1 ").arg(*run.count) + runCountNoun(status.spec.id, *run.count);
    text += QStringLiteral(" · took ") + formatRunDuration(std::chrono::milliseconds(run.start.msecsTo(run.finish)));
    return text;
}

QString scheduledJobNextRunText(const ScheduledJobStatus& status, const QDateTime& now)
{
    if (status.running)
        return {};
    if (!status.enabled)
        return status.spec.id == QLatin1String("server_audit")
                   ? QStringLiteral("Automatic runs off: turn on in Match Checker")
                   : QStringLiteral("Automatic runs off");
    if (status.waitingForOnline)
        return QStringLiteral("Skipped while offline mode is on");
    if (!status.nextDue || *status.nextDue <= now)
        return QStringLiteral("Due at the next check");
    return QStringLiteral("Next ") + formatRelativeTime(*status.nextDue, now);
}

QList<ScheduledJobStatus> failedJobs(const ScheduledJobsState& state)
{
    QList<ScheduledJobStatus> failed;
    for (const ScheduledJobStatus& s : state)
        if (lastRunFailed(s))
            failed << s;
    return failed;
}

QString maintenanceSummary(const ScheduledJobsState& state)
{
    if (state.isEmpty())
        return QStringLiteral("No scheduled jobs are registered on this build");
    const qsizetype failed = failedJobs(state).size();
    if (failed == 0) {
        const bool anyRun = std::any_of(state.begin(), state.end(), [](const auto& s) { return bool(s.lastRun); });
        return anyRun ? QStringLiteral("All maintenance ran normally") : QStringLiteral("No maintenance has run yet");
    }
    return QStringLiteral("%1 job%2 attention").arg(failed).arg(failed == 1 ? " needs" : "s need");
}

ScheduledJobsState scheduledJobRowOrder(const ScheduledJobsState& state)
{
    ScheduledJobsState rows = failedJobs(state);
    for (const ScheduledJobStatus& s : state)
        if (!lastRunFailed(s))
            rows << s;
    return rows;
}

JobRowState jobRowState(const ScheduledJobStatus& status)
{
    if (status.running)
        return JobRowState::running;
    if (!status.lastRun)
        return JobRowState::neverRun;
    return status.lastRun->ok ? JobRowState::succeeded : JobRowState::failed;
}

std::optional<QColor> jobRowIconColor(JobRowState state, bool dark)
{
    switch (state) {
        case JobRowState::running: return dark ? QColor(253, 224, 71) : QColor(133, 77, 14);
        case JobRowState::failed: return dark ? QColor(252, 165, 165) : QColor(153, 27, 27);
        case JobRowState::succeeded: return dark ? QColor(134, 239, 172) : QColor(22, 101, 52);
        case JobRowState::neverRun: break;
    }
    return std::nullopt;
}

std::optional<QColor> jobRowStatusColor(JobRowState state, bool dark)
{
    if (state == JobRowState::running || state == JobRowState::failed)
        return jobRowIconColor(state, dark);
    return std::nullopt;
}

QString runButtonLabel(const ScheduledJobStatus& status)
{
    if (status.running)
        return QStringLiteral("Running…");
    return lastRunFailed(status) ? QStringLiteral("Run again") : QStringLiteral("Run now");
}

QString runButtonToolTip(const ScheduledJobStatus& status)
{
    if (status.running)
        return QStringLiteral("Running now. The Processing panel shows its progress.");
    return QStringLiteral("Start ") + status.spec.title +
           QStringLiteral(" now instead of waiting for its next scheduled run");
}

}  // namespace pel::jobs
