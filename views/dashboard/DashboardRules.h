// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules and texts behind the dashboard's sections: when a check may run
// again, how compliance is graded, what the missing-files strip and the
// smart purge's notice say, which next steps are suggested and how the
// maintenance card sums up the scheduler. Plain functions of their inputs,
// so the sections only lay the answers out.

#include "database/access/AppDatabase.h"
#include "jobs/cleanup/SmartPurge.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"
#include "naming/engine/ComplianceReport.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::dashboard {

// Files over this many bytes are oversized; a file of exactly this size is not.
inline constexpr qint64 kOversizedBytes = 10737418240LL;
inline constexpr qint64 kScanCooldownSeconds = 600;

// The library browser's tabs, by position.
const QStringList& vestibraTabNames();
// The position of a tab in that list; -1 for a name not in it.
int vestibraTabPosition(const QString& name);

// Whether a dashboard check may run now: no earlier run, a run before this
// view was made, ten minutes gone, or a changed file count.
bool scanRunAllowed(const std::optional<QDateTime>& lastRun, const std::optional<qint64>& fileCountAtRun,
                    qint64 currentFileCount, const QDateTime& viewCreatedAt, const QDateTime& now);
// The tooltip of a locked run button.
QString scanCooldownText(const QDateTime& lastRun, const QDateTime& now);

// 100 for a report of no files.
double compliancePercentage(const ComplianceReport& report);
enum class ComplianceGrade { None, Critical, Warning, Healthy };
ComplianceGrade complianceGrade(const std::optional<double>& percentage);
// "Critical", "Warning", "Healthy"; empty for none.
QString complianceGradeWord(ComplianceGrade grade);

// "<n> file[s]" with the plural ending s unless n is 1.
QString filesText(qint64 n, const QString& noun = QStringLiteral("file"));

// The rows marked missing: without a removal date, with one, and the earliest date.
struct MissingEntriesSummary {
    qint64 needReview = 0;
    qint64 scheduled = 0;
    std::optional<QDateTime> earliestRemoval;
    qint64 total() const { return needReview + scheduled; }
    bool operator==(const MissingEntriesSummary&) const = default;
};
MissingEntriesSummary missingEntriesSummary(const QList<db::LibraryEpisode>& episodes,
                                            const QList<db::LibraryMovie>& movies);
QString removalWhenText(const std::optional<QDateTime>& date, const QDateTime& now);
QString missingStripTitle(const MissingEntriesSummary& summary);
QString missingStripExplanation(const MissingEntriesSummary& summary, const QDateTime& now);

struct SmartPurgeNotice {
    bool clean = false;
    QString title;
    QString text;
};
SmartPurgeNotice smartPurgeNotice(const SmartPurgeResult& result);

// Matched rows the matcher was unsure of (confidence below 60, none counts as
// 100), not settled by the user: distinct shows, and films.
struct UnsureMatches {
    qint64 films = 0;
    qint64 shows = 0;
    bool operator==(const UnsureMatches&) const = default;
};
UnsureMatches countUnsureMatches(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies);

// What a next step's button does.
enum class NextStepAction {
    None,
    InstallFfprobe,
    ReadFileData,
    SendNonCompliant,
    OpenFileIntegrity,
    AddSubtitles,
    OpenMatchChecker,
    OpenTvShows,
    OpenMovies,
    OpenShrinkConvert,
};
enum class NextStepTone { Warning, Critical, Accent, UnsureMatch, LargeFiles };

struct NextStepItem {
    QString title;
    QString detail;
    QString icon;
    NextStepTone tone = NextStepTone::Accent;
    std::optional<QString> actionLabel;
    NextStepAction action = NextStepAction::None;
};

struct NextStepInputs {
    std::optional<bool> ffprobePresent;  // none until known
    bool ffprobeInstallBusy = false;
    QString ffprobeInstallPhase;
    qint64 fileDataPending = 0;
    std::optional<ComplianceReport> report;
    qint64 integrityFlagged = 0;
    qint64 filesWithoutSubtitles = 0;
    qint64 openMatchIssues = 0;
    UnsureMatches unsure;
    qint64 oversizedFiles = 0;
};
QList<NextStepItem> nextSteps(const NextStepInputs& in);

// The maintenance card's reading of the scheduler.
std::optional<jobs::ScheduledJobStatus> latestRun(const jobs::ScheduledJobsState& state);
std::optional<jobs::ScheduledJobStatus> nextDueJob(const jobs::ScheduledJobsState& state);
QString maintenanceSummary(const jobs::ScheduledJobsState& state, const QDateTime& now);

// Whether a row's column for a drill-down field holds the value shown on a
// chip or tile; an unknown field matches nothing.
bool rowHasValue(const db::LibraryEpisode& row, const QString& field, const QString& value);
bool rowHasValue(const db::LibraryMovie& row, const QString& field, const QString& value);
// "45m", "1h 30m", "12h 0m".
QString formatWatchTime(qint64 seconds);
// "just now", "5 min ago", "3 h ago", "yesterday", "45 days ago".
QString formatRelativeAge(const QDateTime& then, const QDateTime& now);

// One row of the storage-by-resolution chart: the share on a 0..100 scale.
struct StorageShareRow {
    QString resolution;
    qint64 bytes = 0;
    double percent = 0;
};
// Largest first; none when the total is below 1.
QList<StorageShareRow> storageShareRows(const db::CountBreakdown& storage, qint64 totalBytes);

// The file-list dialog's title: "<title> (<n> files)", "files" for every n.
QString fileListTitle(const QString& title, qint64 count);

// The integrity words of the issues section.
bool isIntegrityFlagged(const QString& status);
// Changed files only: missing or unreadable files gain nothing from a rename.
bool isRenameableFlag(const QString& status);
// The hint under the cards when the report lists deviations; empty otherwise.
QString deviationHint(const ComplianceReport& report);
QString flaggedFilesSentence(qint64 flagged);
QString integrityCompleteTitle(qint64 flagged);

// One present segment of the verdict bar: its share of the rated files and,
// when it holds more than a tenth of them, its percentage label.
struct VerdictSegment {
    QString key;
    qint64 count = 0;
    double fraction = 0;
    std::optional<QString> label;
    bool operator==(const VerdictSegment&) const = default;
};
// Good, over-compressed, larger than needed, in this order; empty ones left out.
QList<VerdictSegment> verdictSegments(qint64 good, qint64 overCompressed, qint64 largerThanNeeded);

// One row of the average-score chart, highest score first: the bar on 0..100
// against the top score, and the score as "43.2 pts".
struct ScoreRow {
    QString resolution;
    double bar = 0;
    QString scoreText;
    bool operator==(const ScoreRow&) const = default;
};
QList<ScoreRow> averageScoreRows(const QList<QPair<QString, double>>& scores);

// The step and the top of a chart's value axis.
double niceAxisInterval(double peak);
double axisMaxAbove(double peak, double step);

}  // namespace pel::dashboard
