// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/DashboardRules.h"

#include "jobs/maintenance/ScheduledJobsTexts.h"
#include "library/identify/MatchStatusRule.h"
#include "library/metadata/MissingEpisodes.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace pel::dashboard {

// Turns library rows, reports and scheduler state into the decisions, figures and finished
// sentences that the dashboard's sections show. Functions that need the current time take it as a
// parameter, and the one thing kept between calls is a constant list of tab names. Small helpers
// feed the larger ones: filesText supplies counted nouns throughout, compliancePercentage sets the
// tone of a next step, and the result of missingEntriesSummary is what the strip's title and
// explanation are written from. Templates handle episode and movie rows with one body, so both row
// types must keep the same member names.
const QStringList& vestibraTabNames()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order is part of the contract: a name's index is its tab position, so
    // inserting or moving an entry shifts the positions of those around it.
    static const QStringList names{
        QStringLiteral("TV Shows"),      QStringLiteral("Movies"),        QStringLiteral("Home media"),
        QStringLiteral("Needs review"),  QStringLiteral("Dashboard"),     QStringLiteral("Missing Episodes"),
        QStringLiteral("Match Checker"), QStringLiteral("Duplicates"),    QStringLiteral("Organization"),
        QStringLiteral("Subtitles"),     QStringLiteral("Playlists"),     QStringLiteral("Shrink & Convert"),
        QStringLiteral("Cleanup"),       QStringLiteral("Audio quality"), QStringLiteral("Servers"),
        QStringLiteral("Maintenance"),
    };
    return names;
}

int vestibraTabPosition(const QString& name)
{
    // The comparison is exact and case-sensitive. "TV Shows" gives 0 and "Maintenance" gives 15.
    return int(vestibraTabNames().indexOf(name));
}

bool scanRunAllowed(const std::optional<QDateTime>& lastRun, const std::optional<qint64>& fileCountAtRun,
                    qint64 currentFileCount, const QDateTime& viewCreatedAt, const QDateTime& now)
{
    if (!lastRun)
        return true;
    // A result older than the view does not hold the button locked, whatever its age in seconds;
    // this is the relaunch case that the cooldown text mentions.
    if (*lastRun < viewCreatedAt)
        return true;
    // A last run that lies after now gives a negative difference, so it does not unlock here and
    // only a changed file count can.
    if (lastRun->secsTo(now) >= kScanCooldownSeconds)
        return true;
    // With no count recorded at the run there is nothing to compare, so the passing of time is the
    // only way left to unlock.
    if (!fileCountAtRun)
        return false;
    // A difference in either direction unlocks: removed files count as a change just as added ones
    // do.
    return *fileCountAtRun != currentFileCount;
}

QString scanCooldownText(const QDateTime& lastRun, const QDateTime& now)
{
    const qint64 left = kScanCooldownSeconds - lastRun.secsTo(now);
    // Whole minutes, cut down: a run 125 seconds ago leaves 475 seconds and shows 7m, and the last
    // 59 seconds show 0m. The clamp keeps an expired cooldown from going negative and a last run
    // after now from showing more than 10m.
    const qint64 minutes = std::clamp<qint64>(left / 60, 0, 10);
    return QStringLiteral("Last scan ") + relativeTimeText(lastRun, now) +
           QStringLiteral(". Re-runs unlock when the library changes, the app is relaunched, or in ") +
           QString::number(minutes) + QStringLiteral("m.");
}

double compliancePercentage(const ComplianceReport& report)
{
    // Avoids dividing by zero, and makes an empty library count as fully compliant.
    if (report.totalFiles < 1)
        return 100.0;
    return double(report.compliantFiles) / double(report.totalFiles) * 100.0;
}

ComplianceGrade complianceGrade(const std::optional<double>& percentage)
{
    // No percentage is kept apart from a percentage of 0, which is graded Critical.
    if (!percentage)
        return ComplianceGrade::None;
    // Both limits belong to the better grade: 49.9 is Critical, 50 is Warning and 85 is Healthy.
    // The value is compared unrounded.
    if (*percentage < 50)
        return ComplianceGrade::Critical;
    if (*percentage < 85)
        return ComplianceGrade::Warning;
    return ComplianceGrade::Healthy;
}

QString complianceGradeWord(ComplianceGrade grade)
{
    // There is no default branch, so a compiler can point out a grade added to the enum but not
    // given a word here. None leaves the switch and yields the empty string.
    switch (grade) {
        case ComplianceGrade::Critical: return QStringLiteral("Critical");
        case ComplianceGrade::Warning: return QStringLiteral("Warning");
        case ComplianceGrade::Healthy: return QStringLiteral("Healthy");
        case ComplianceGrade::None: break;
    }
    return {};
}

QString filesText(qint64 n, const QString& noun)
{
    // Zero takes the plural, as in "0 files". The noun must be one whose plural only adds an s;
    // the last word of a phrase such as "library file" gets it.
    return QString::number(n) + QLatin1Char(' ') + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

namespace {

// Adds to the summary it is given instead of starting a new one, so successive calls with
// different row types build one total.
template <class Row>
void tallyMissing(const QList<Row>& rows, MissingEntriesSummary& s)
{
    for (const Row& r : rows) {
        if (!r.isMissing)
            continue;
        // A missing row without a removal date still needs a decision and goes to review. Only
        // dated rows take part in the search for the earliest removal, so earliestRemoval is set
        // exactly when at least one row is scheduled.
        if (!r.removalDueAt) {
            ++s.needReview;
            continue;
        }
        ++s.scheduled;
        if (!s.earliestRemoval || *r.removalDueAt < *s.earliestRemoval)
            s.earliestRemoval = *r.removalDueAt;
    }
}

QString plural(qint64 n, const QString& one, const QString& many)
{
    return n == 1 ? one : many;
}

}  // namespace

MissingEntriesSummary missingEntriesSummary(const QList<db::LibraryEpisode>& episodes,
                                            const QList<db::LibraryMovie>& movies)
{
    // Both passes share one summary, so the earliest date is the earliest across episodes and
    // films together.
    MissingEntriesSummary s;
    tallyMissing(episodes, s);
    tallyMissing(movies, s);
    return s;
}

QString removalWhenText(const std::optional<QDateTime>& date, const QDateTime& now)
{
    if (!date)
        return QStringLiteral("once the grace window ends");
    // Counts full 24-hour blocks, not calendar days: 47 hours ahead gives 1 and reads "tomorrow",
    // while 23 hours ahead gives 0.
    const qint64 days = now.secsTo(*date) / 86400;  // cut toward zero
    // Covers dates already past as well as those less than a day ahead.
    if (days <= 0)
        return QStringLiteral("on the next scan");
    if (days == 1)
        return QStringLiteral("tomorrow");
    if (days <= 14)
        return QStringLiteral("in %1 days").arg(days);
    // Converted to local time before the day is taken, since the same instant can fall on
    // different dates in different zones. Day comes first and nothing is padded, as in 5/3/2031.
    const QDate d = date->toLocalTime().date();
    return QStringLiteral("on %1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString missingStripTitle(const MissingEntriesSummary& summary)
{
    return filesText(summary.total(), QStringLiteral("library file")) + QStringLiteral(" missing on disk");
}

QString missingStripExplanation(const MissingEntriesSummary& s, const QDateTime& now)
{
    // Every missing row is already approved, so the text asks for no action. For one row it reads
    // "This row is approved for removal and comes out tomorrow" when the date is a day ahead.
    if (s.needReview == 0 && s.scheduled > 0)
        return QStringLiteral("Already reconciled. ") +
               plural(s.scheduled, QStringLiteral("This row is"), QStringLiteral("These rows are")) +
               QStringLiteral(" approved for removal and ") +
               plural(s.scheduled, QStringLiteral("comes"), QStringLiteral("come")) + QStringLiteral(" out ") +
               removalWhenText(s.earliestRemoval, now) +
               QStringLiteral(
                   ". Nothing to do until then; put the file back and it is picked up on the next scan "
                   "instead.");
    // Nothing is scheduled. A summary with no missing rows at all also ends up here, as this
    // branch does not look at needReview.
    if (s.scheduled < 1)
        return QStringLiteral(
            "These rows still count toward stats and transcode savings. Run Smart Purge to repoint "
            "moved files or flag the rest for removal.");
    // Only the mixed case is left, with at least one row of each kind. The verb agrees with the
    // first count: "1 needs review", "2 need review".
    return QString::number(s.needReview) + QStringLiteral(" need") +
           (s.needReview == 1 ? QStringLiteral("s") : QString()) + QStringLiteral(" review · ") +
           QString::number(s.scheduled) +
           QStringLiteral(
               " scheduled for removal. These rows still count toward stats and transcode savings — "
               "reconcile them so reports reflect what is actually on disk.");
}

SmartPurgeNotice smartPurgeNotice(const SmartPurgeResult& result)
{
    const qint64 total = result.total();
    const std::optional<QString> skipped = result.skipped.summary();
    SmartPurgeNotice n;
    // A skipped folder could not be checked, so finding nothing is not enough to call the library
    // clean; nothing may have been skipped either.
    n.clean = total == 0 && !skipped;
    n.title = n.clean ? QStringLiteral("Library is clean") : QStringLiteral("Smart Purge complete");
    QStringList parts;
    // Three outcomes: nothing found with everything checked, something found, and nothing found
    // but with folders skipped. The last limits its claim to the folders that could be checked.
    if (total == 0 && !skipped)
        parts << QStringLiteral("No moved, renamed, or missing files found.");
    else if (total > 0)
        parts << QStringLiteral(
                     "%1 repointed · %2 need review · %3 flagged missing. Open Vestibra to review the "
                     "flagged rows.")
                     .arg(result.repointed.size())
                     .arg(result.pendingReconcile.size())
                     .arg(result.flaggedMissing.size());
    else
        parts << QStringLiteral("No moved, renamed, or missing files found in the folders that could be checked.");
    // Added after whichever sentence was chosen, so skipped folders are reported even when the
    // purge did find files.
    if (skipped)
        parts << *skipped;
    n.text = parts.join(QLatin1Char(' '));
    return n;
}

namespace {

template <class Row>
bool unsure(const Row& r)
{
    // The user-source flag is passed along with status and confidence so that the shared rule can
    // take into account a match the user chose.
    return isLowConfidenceMatch(r.matchStatus, r.matchConfidence, isUserMatchSource(r.matchSource));
}

}  // namespace

UnsureMatches countUnsureMatches(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies)
{
    UnsureMatches u;
    QSet<QString> counted;
    for (const db::LibraryEpisode& e : episodes) {
        // Shows are told apart by name alone, so a row without one cannot be counted. A show
        // already in the set needs no further test, because one unsure episode is enough: three
        // unsure episodes of the same show add 1.
        if (!e.showName || counted.contains(*e.showName))
            continue;
        if (unsure(e))
            counted.insert(*e.showName);
    }
    u.shows = counted.size();
    // Films are counted per row, without the merging by name that is done for shows.
    u.films = std::count_if(movies.begin(), movies.end(), [](const db::LibraryMovie& m) { return unsure(m); });
    return u;
}

QList<NextStepItem> nextSteps(const NextStepInputs& in)
{
    // Steps are appended in the order of the checks below, and that order is the one returned;
    // moving a block changes its rank in the list.
    QList<NextStepItem> steps;
    // An empty optional equals neither false nor true, so while the presence of FFprobe is unknown
    // none of these three branches adds a step. At most one of them ever applies, and pending file
    // data is offered only once FFprobe is present.
    if (in.ffprobePresent == false && !in.ffprobeInstallBusy)
        steps << NextStepItem{
            QStringLiteral("Install FFprobe for codec analysis"),
            QStringLiteral("FFprobe not found — codec, resolution, and quality analysis is disabled."),
            QStringLiteral("warning"),
            NextStepTone::Warning,
            QStringLiteral("Install now"),
            NextStepAction::InstallFfprobe};
    else if (in.ffprobePresent == false)
        steps << NextStepItem{QStringLiteral("Installing FFprobe — ") + in.ffprobeInstallPhase,
                              QStringLiteral("Verifying and installing the signed FFmpeg package — you can leave this "
                                             "page; it keeps going."),
                              QStringLiteral("refresh"),
                              NextStepTone::Warning,
                              std::nullopt,
                              NextStepAction::None};
    else if (in.ffprobePresent == true && in.fileDataPending > 0)
        steps << NextStepItem{
            QStringLiteral("Analyze ") + filesText(in.fileDataPending) + QStringLiteral(" that have not been read yet"),
            QStringLiteral("Codec, bitrate, frame rate and tracks are read from the files. Media "
                           "Quality → File data shows progress."),
            QStringLiteral("search"),
            NextStepTone::Accent,
            QStringLiteral("Read them now"),
            NextStepAction::ReadFileData};
    if (in.report && in.report->deviatingFiles > 0) {
        // Kept unrounded for the tone, while the text rounds it: 49.6 reads "50% compliant" but is
        // still Critical. The limit of 50 matches the one in complianceGrade and should move with
        // it.
        const double pct = compliancePercentage(*in.report);
        steps << NextStepItem{QStringLiteral("Fix %1 naming issues").arg(in.report->deviatingFiles),
                              QString::number(std::llround(pct)) + QStringLiteral("% compliant"),
                              QStringLiteral("warning"),
                              pct >= 50 ? NextStepTone::Warning : NextStepTone::Critical,
                              QStringLiteral("Send to Sortbay"),
                              NextStepAction::SendNonCompliant};
    }
    if (in.integrityFlagged > 0)
        steps << NextStepItem{
            QStringLiteral("Resolve ") + filesText(in.integrityFlagged, QStringLiteral("integrity issue")),
            QStringLiteral("Corrupted, missing, or changed files detected"),
            QStringLiteral("error"),
            NextStepTone::Critical,
            QStringLiteral("Open File integrity"),
            NextStepAction::OpenFileIntegrity};
    if (in.filesWithoutSubtitles > 0)
        steps << NextStepItem{QStringLiteral("Add subtitles to %1 files").arg(in.filesWithoutSubtitles),
                              QStringLiteral("Make them from the audio, or search for existing ones"),
                              QStringLiteral("add"),
                              NextStepTone::Accent,
                              QStringLiteral("Add subtitles"),
                              NextStepAction::AddSubtitles};
    if (in.openMatchIssues > 0)
        steps << NextStepItem{
            QStringLiteral("Fix ") + filesText(in.openMatchIssues, QStringLiteral("server match issue")),
            QStringLiteral("Media server metadata differs from local library"),
            QStringLiteral("server"),
            NextStepTone::Warning,
            QStringLiteral("Open Match Checker"),
            NextStepAction::OpenMatchChecker};
    // Films and shows share one step, so the number in the title can cover both.
    const qint64 u = in.unsure.films + in.unsure.shows;
    if (u > 0) {
        // One button can open only one tab, so shows win when both kinds are present; Movies opens
        // only when films alone are unsure.
        const bool shows = in.unsure.shows >= 1;
        steps << NextStepItem{QStringLiteral("Review %1 unsure match%2").arg(u).arg(u == 1 ? "" : "es"),
                              QStringLiteral("PEL matched these but the seasons, episodes, year or length did not add "
                                             "up. Confirm each or pick another."),
                              QStringLiteral("search"),
                              NextStepTone::UnsureMatch,
                              shows ? QStringLiteral("Open TV Shows") : QStringLiteral("Open Movies"),
                              shows ? NextStepAction::OpenTvShows : NextStepAction::OpenMovies};
    }
    if (in.oversizedFiles > 0)
        steps << NextStepItem{QStringLiteral("Review ") + filesText(in.oversizedFiles, QStringLiteral("large file")) +
                                  QStringLiteral(" for transcoding"),
                              QStringLiteral("Files over 10 GB that could save space"),
                              QStringLiteral("folder"),
                              NextStepTone::LargeFiles,
                              QStringLiteral("Open Shrink & Convert"),
                              NextStepAction::OpenShrinkConvert};
    return steps;
}

std::optional<jobs::ScheduledJobStatus> latestRun(const jobs::ScheduledJobsState& state)
{
    std::optional<jobs::ScheduledJobStatus> best;
    for (const jobs::ScheduledJobStatus& s : state)
        if (s.lastRun && (!best || s.lastRun->finish > best->lastRun->finish))
            best = s;
    return best;
}

std::optional<jobs::ScheduledJobStatus> nextDueJob(const jobs::ScheduledJobsState& state)
{
    std::optional<jobs::ScheduledJobStatus> best;
    for (const jobs::ScheduledJobStatus& s : state) {
        // A job that is off, waiting for a connection or already running is not one that comes
        // next.
        if (!s.enabled || s.waitingForOnline || s.running)
            continue;
        // An eligible job without a due date goes ahead of every dated one and ends the search at
        // once. This also means that whatever best holds has a date, which the comparison below
        // relies on.
        if (!s.nextDue)
            return s;
        if (!best || *s.nextDue < *best->nextDue)
            best = s;
    }
    return best;
}

QString maintenanceSummary(const jobs::ScheduledJobsState& state, const QDateTime& now)
{
    // The summary goes by urgency: failures first, then running jobs, then the idle text. A failed
    // job is therefore still named while other jobs are running.
    const jobs::ScheduledJobsState failed = jobs::failedJobs(state);
    if (failed.size() == 1) {
        const jobs::ScheduledJobStatus& f = failed.first();
        // A retry in progress replaces the failure's age. Otherwise the finish time is read
        // directly, so a job returned by failedJobs must have a last run.
        if (f.running)
            return f.spec.title + QStringLiteral(" is running again");
        return f.spec.title + QStringLiteral(" failed ") + jobs::formatRelativeTime(f.lastRun->finish, now);
    }
    if (failed.size() == 2)
        return failed[0].spec.title + QStringLiteral(" and ") + failed[1].spec.title + QStringLiteral(" failed");
    // Two names at most, then a count: five failures give two titles "and 3 more failed".
    if (failed.size() >= 3)
        return failed[0].spec.title + QStringLiteral(", ") + failed[1].spec.title + QStringLiteral(" and ") +
               QString::number(failed.size() - 2) + QStringLiteral(" more failed");
    const qsizetype running =
        std::count_if(state.begin(), state.end(), [](const jobs::ScheduledJobStatus& s) { return s.running; });
    // The count only tells whether to name a job or give a number, so the single running job is
    // looked up again for its title.
    if (running == 1)
        for (const jobs::ScheduledJobStatus& s : state)
            if (s.running)
                return s.spec.title + QStringLiteral(" is running now");
    if (running >= 2)
        return QString::number(running) + QStringLiteral(" jobs are running now");
    // With no jobs at all the summary is empty instead of saying "0 jobs".
    if (state.isEmpty())
        return {};
    const std::optional<jobs::ScheduledJobStatus> latest = latestRun(state);
    return filesText(state.size(), QStringLiteral("job")) +
           (latest
                ? QStringLiteral(" · the last one finished ") + jobs::formatRelativeTime(latest->lastRun->finish, now)
                : QStringLiteral(" · the first runs start shortly after PEL opens"));
}

namespace {

bool textMatches(const std::optional<QString>& column, const QString& value)
{
    // "Unknown" is the label for a column with no value, so it matches null and empty text alike,
    // and is not compared with the column's content.
    if (value == QLatin1String("Unknown"))
        return !column || column->isEmpty();
    return column && *column == value;
}

// The field names must match those sent by the chips and tiles letter for letter; they pick the
// member to test, and each kind of column has its own idea of "no value".
template <class Row>
bool rowMatches(const Row& row, const QString& field, const QString& value)
{
    if (field == QLatin1String("resolution"))
        return textMatches(row.resolution, value);
    if (field == QLatin1String("videoCodec"))
        return textMatches(row.videoCodec, value);
    if (field == QLatin1String("audioCodec"))
        return textMatches(row.audioCodec, value);
    if (field == QLatin1String("hdrFormat"))
        return textMatches(row.hdrFormat, value);
    // The channel count is a number, so it is compared through its plain decimal text: 6 matches
    // "6" but not "5.1".
    if (field == QLatin1String("audioChannels")) {
        if (value == QLatin1String("Unknown"))
            return !row.audioChannels;
        return row.audioChannels && QString::number(*row.audioChannels) == value;
    }
    // The two status columns are compared word for word, so here "Unknown" matches a row that
    // really stores that word.
    if (field == QLatin1String("matchStatus"))
        return row.matchStatus == value;
    if (field == QLatin1String("integrityStatus"))
        return row.integrityStatus == value;
    // The verdict is plain text, not an optional, so an empty string is its missing value.
    if (field == QLatin1String("qualityVerdict"))
        return value == QLatin1String("Unknown") ? row.qualityVerdict.isEmpty() : row.qualityVerdict == value;
    return false;
}

}  // namespace

bool rowHasValue(const db::LibraryEpisode& row, const QString& field, const QString& value)
{
    return rowMatches(row, field, value);
}

bool rowHasValue(const db::LibraryMovie& row, const QString& field, const QString& value)
{
    return rowMatches(row, field, value);
}

QString formatWatchTime(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    // Left-over seconds are dropped: 5400 gives "1h 30m" and 59 gives "0m".
    const qint64 minutes = (seconds % 3600) / 60;
    if (hours <= 0)
        return QString::number(minutes) + QLatin1Char('m');
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
}

QString formatRelativeAge(const QDateTime& then, const QDateTime& now)
{
    const qint64 secs = then.secsTo(now);
    // Also catches a time later than now, whose difference is negative.
    if (secs < 60)
        return QStringLiteral("just now");
    if (secs < 3600)
        return QStringLiteral("%1 min ago").arg(secs / 60);
    if (secs < 86400)
        return QStringLiteral("%1 h ago").arg(secs / 3600);
    // Days are elapsed 24-hour blocks, so "yesterday" means 24 to just under 48 hours ago,
    // whatever the calendar says.
    const qint64 days = secs / 86400;
    return days == 1 ? QStringLiteral("yesterday") : QStringLiteral("%1 days ago").arg(days);
}

QList<StorageShareRow> storageShareRows(const db::CountBreakdown& storage, qint64 totalBytes)
{
    QList<StorageShareRow> rows;
    if (totalBytes < 1)
        return rows;
    for (const auto& [resolution, bytes] : storage.entries()) {
        const double share = double(bytes) / double(totalBytes) * 100.0;
        // A group holding more bytes than the total passed in is capped at 100, so a bar cannot
        // overrun its track; the byte figure itself is kept as it came.
        rows.append({resolution, bytes, std::isfinite(share) ? std::clamp(share, 0.0, 100.0) : 0.0});
    }
    // Stable, so groups of equal size keep the order in which the breakdown lists them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const StorageShareRow& a, const StorageShareRow& b) { return a.bytes > b.bytes; });
    return rows;
}

QString fileListTitle(const QString& title, qint64 count)
{
    return title + QStringLiteral(" (") + QString::number(count) + QStringLiteral(" files)");
}

bool isIntegrityFlagged(const QString& status)
{
    return status == QLatin1String("HashMismatch") || status == QLatin1String("StructuralError") ||
           status == QLatin1String("FileNotFound");
}

bool isRenameableFlag(const QString& status)
{
    // Works by exclusion: a status outside these four counts as renameable, which includes
    // "HashMismatch" and any status added later.
    return status != QLatin1String("OK") && status != QLatin1String("Unknown") &&
           status != QLatin1String("FileNotFound") && status != QLatin1String("StructuralError");
}

QString deviationHint(const ComplianceReport& report)
{
    if (report.deviations.isEmpty())
        return {};
    // The number covers all deviating files, while at most the first two listed deviations are
    // quoted as examples.
    QString text = filesText(report.deviatingFiles) + QStringLiteral(" deviate — e.g. \"") +
                   report.deviations[0].currentFileName + QLatin1Char('"');
    if (report.deviations.size() >= 2)
        text += QStringLiteral(", \"") + report.deviations[1].currentFileName + QLatin1Char('"');
    return text + QStringLiteral(". The Naming compliance card below opens the full list.");
}

QString flaggedFilesSentence(qint64 flagged)
{
    return QString::number(flagged) + QStringLiteral(" file") +
           (flagged == 1 ? QStringLiteral(" failed its") : QStringLiteral("s failed their")) +
           QStringLiteral(" last readability check. Cleanup lists each one with the reason and the way out.");
}

QString integrityCompleteTitle(qint64 flagged)
{
    return QStringLiteral("Integrity scan complete — ") + filesText(flagged, QStringLiteral("issue")) +
           QStringLiteral(" found");
}

QList<VerdictSegment> verdictSegments(qint64 good, qint64 overCompressed, qint64 largerThanNeeded)
{
    // The sum of the three counts is the whole that the fractions refer to, so files without a
    // verdict do not shrink the segments.
    const qint64 n = good + overCompressed + largerThanNeeded;
    QList<VerdictSegment> out;
    if (n < 1)
        return out;
    // The array fixes the order of the segments, and its keys are what each segment is identified
    // by in the result.
    const std::pair<const char*, qint64> parts[] = {
        {"good", good}, {"overCompressed", overCompressed}, {"largerThanNeeded", largerThanNeeded}};
    for (const auto& [key, count] : parts) {
        if (count <= 0)
            continue;
        VerdictSegment s{QString::fromLatin1(key), count, double(count) / double(n), std::nullopt};
        // A narrow segment has no room for text, and exactly a tenth still counts as narrow. With
        // 90 good and 10 over-compressed files the first gets "90%", the second has fraction 0.1
        // and no label, and the third is left out.
        if (double(count) > double(n) * 0.1)
            s.label = QString::number(std::llround(double(count) / double(n) * 100)) + QLatin1Char('%');
        out << s;
    }
    return out;
}

QList<ScoreRow> averageScoreRows(const QList<QPair<QString, double>>& scores)
{
    // The input is const, so a copy is sorted; equal scores keep their incoming order.
    QList<QPair<QString, double>> sorted = scores;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QList<ScoreRow> rows;
    const double top = sorted.isEmpty() ? 0 : sorted.first().second;
    for (const auto& [resolution, score] : sorted) {
        double bar = 0;
        // Bars are relative to the best score, not to a fixed maximum: scores of 80 and 20 give
        // bars of 100 and 25. When the top score is zero or negative every bar stays 0, which
        // avoids the division; a negative score under a positive top is clamped to 0.
        if (top > 0) {
            const double q = score / top * 100;
            bar = std::isfinite(q) ? std::clamp(q, 0.0, 100.0) : 0;
        }
        rows << ScoreRow{resolution, bar, QString::number(score, 'f', 1) + QStringLiteral(" pts")};
    }
    return rows;
}

double niceAxisInterval(double peak)
{
    // Written as a negated test so that NaN is caught too; the logarithm below needs a finite,
    // positive peak.
    if (!(peak > 0) || !std::isfinite(peak))
        return 1;
    // Aims for about five steps. The raw step peak / 5 is split into a power of ten and a factor
    // from 1 up to 10, and the factor is snapped to 1, 2, 5 or 10. A peak of 120 gives 24, so 10
    // times 2.4, which becomes a step of 20; a peak of 43 gives 8.6 and a step of 10.
    const double e = std::floor(std::log10(peak / 5));
    const double d = std::pow(10.0, e);
    const double r = peak / 5 / d;
    const double m = r < 1.5 ? 1 : r < 3 ? 2 : r < 7 ? 5 : 10;
    return m * d;
}

double axisMaxAbove(double peak, double step)
{
    // Without a positive peak the axis still gets one step of height, so it does not collapse to
    // nothing.
    if (!(peak > 0))
        return step;
    double top = std::ceil(peak / step) * step;
    // The top must lie above the peak so that the highest value does not touch the edge. With a
    // step of 20 a peak of 120 lands exactly on a multiple and moves up to 140; a peak of 43 with
    // a step of 10 already rounds up to 50.
    if (top == peak)
        top += step;
    return top;
}

}  // namespace pel::dashboard
