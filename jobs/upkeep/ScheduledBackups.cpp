// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/upkeep/ScheduledBackups.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/VestibraSettings.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/types/Failures.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/backup/BackupFolders.h"
#include "jobs/backup/BackupOperationGate.h"
#include "jobs/backup/BackupPruning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace pel {

namespace backup_schedule_detail {

// Runs the automatic library backup from settings and run state kept in the preferences. Each
// scheduler run calls runScheduledBackupIfDue(), which decides whether a backup is due, then
// checks the shared gate, the wait after earlier failures, the folder and its drive before it
// writes. A failed backup stores a problem, a raised failure count and its time; a success stores
// the run time and folder and clears those three. The next run reads this state back, so it
// survives a restart. Old backups are pruned last.
constexpr auto kEnabled = VestibraSettings::backupScheduleEnabled;
constexpr auto kInterval = VestibraSettings::backupScheduleIntervalHours;
constexpr TextPreference kLastRun{"backup_schedule_last_run"};
constexpr TextPreference kProblem{"backup_schedule_last_problem"};
constexpr IntPreference kFailures{"backup_schedule_failures"};
constexpr TextPreference kLastFailure{"backup_schedule_last_failure"};
constexpr TextPreference kLastFolder{"backup_schedule_last_folder"};

// A missing and an unparsable time look the same to callers. For the last run that means a backup
// is due; for the last failure it means no wait.
std::optional<QDateTime> readTime(const PreferencesAccess& prefs, const TextPreference& key)
{
    const std::optional<QString> text = key.stored(prefs);
    if (!text)
        return std::nullopt;
    // A text without a zone is read as local time, which matches what isoText() writes.
    const QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

// Local time without a zone designator, as the settings page shows it.
QString isoText(const QDateTime& at)
{
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// One missing level is accepted: with /mnt/usb present, /mnt/usb/backup counts as reachable even
// before it exists, but /mnt/usb/a/b does not while `a` is missing.
bool reachableOnDisk(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // The file system root is its own parent, so it is ruled out here.
    return parent != info.absoluteFilePath() && QFileInfo(parent).isDir();
}

QString hoursText(std::chrono::hours h)
{
    return h.count() == 1 ? QStringLiteral("an hour") : QString::number(h.count()) + QStringLiteral(" hours");
}

}  // namespace backup_schedule_detail

using namespace backup_schedule_detail;

bool backupScheduleEnabled(const PreferencesAccess& prefs)
{
    return kEnabled.stored(prefs).value_or(false);
}

int backupScheduleIntervalHours(const PreferencesAccess& prefs)
{
    const qint64 hours = kInterval.stored(prefs).value_or(168);
    // Zero and negative values fall back to 168 like a missing one, and huge values are capped so
    // that the cast to int cannot overflow.
    return hours < 1 ? 168 : int(std::min<qint64>(hours, std::numeric_limits<int>::max()));
}

std::optional<QDateTime> backupScheduleLastRun(const PreferencesAccess& prefs)
{
    return readTime(prefs, kLastRun);
}

std::optional<int> backupScheduleIntervalIfEnabled(const PreferencesAccess& prefs)
{
    if (!backupScheduleEnabled(prefs))
        return std::nullopt;
    return backupScheduleIntervalHours(prefs);
}

// Returns an error text only when creating the folder failed; no value means it was made or there
// was nothing to do.
std::optional<QString> makeDefaultBackupFolder(const QString& folder, const QString& supportFolder)
{
    if (folder.isEmpty() || supportFolder.isEmpty())
        return std::nullopt;
    const QString offered = QDir::cleanPath(QDir(supportFolder).filePath(QStringLiteral("backup")));
    // Only the default folder is ever created. Both sides are cleaned first, so a trailing slash
    // does not hide a match; any other missing folder is left for the reachability check to
    // report.
    if (QDir::cleanPath(folder) != offered || QFileInfo(offered).isDir())
        return std::nullopt;
    std::error_code error;
    // The error_code overload reports a failure through `error` instead of throwing a filesystem
    // error.
    std::filesystem::create_directories(QFile::encodeName(offered).toStdString(), error);
    if (error)
        return QString::fromStdString(error.message());
    return std::nullopt;
}

BackupDue decideBackupSchedule(bool enabled, const QString& folder, int intervalHours,
                               const std::optional<QDateTime>& lastRun, const QDateTime& now)
{
    // Tested first, so a missing folder is not reported while the schedule is off.
    if (!enabled)
        return BackupDue::off;
    if (folder.trimmed().isEmpty())
        return BackupDue::noFolder;
    // A last run later than `now`, as after the clock was set back, counts as due instead of
    // blocking backups until that time passes. The product is computed in 64 bits because in int
    // it would overflow from 597 hours on. With 168 hours, a backup is due once exactly 604800000
    // ms have gone by.
    if (lastRun && *lastRun <= now && lastRun->msecsTo(now) < qint64(intervalHours) * 3600 * 1000)
        return BackupDue::notYet;
    return BackupDue::due;
}

// The wait grows with failures in a row: 1 hour after the first, 3 after the second, 6 from the
// third on.
std::chrono::hours backupRetryDelay(int failures)
{
    if (failures <= 1)
        return std::chrono::hours(1);
    if (failures == 2)
        return std::chrono::hours(3);
    return std::chrono::hours(6);
}

// Text and time are taken by value so that they live in the coroutine's frame while the store is
// awaited. There is a single key, so a new problem replaces the previous one.
QCoro::Task<> recordBackupProblem(PreferencesAccess& prefs, QString message, QDateTime at,
                                  std::optional<QString> detail)
{
    Json problem = Json::object();
    problem["at"] = isoText(at).toStdString();
    problem["message"] = message.toStdString();
    if (detail)
        problem["detail"] = detail->toStdString();
    co_await kProblem.store(prefs, QString::fromStdString(problem.dump()));
}

// All or nothing: one path that cannot be examined voids the whole result. Otherwise the numbers
// stand in the order of `paths`.
std::optional<QList<quint64>> readDeviceNumbers(const QStringList& paths)
{
    QList<quint64> devices;
    for (const QString& path : paths) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        devices << quint64(info.st_dev);
    }
    return devices;
}

// Detects a mount point whose drive is absent: the nearest existing directory is empty and on the
// same device as its parent. For /mnt/usb/pel without the drive, that is an empty /mnt/usb on the
// device of /mnt, so true; with the drive mounted, the devices differ and the answer is false.
bool isBackupDriveDisconnected(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    QString nearest = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Climbs until a directory exists; the root is its own parent, which ends the loop if nothing
    // does.
    while (!QFileInfo(nearest).isDir()) {
        const QString up = QFileInfo(nearest).absolutePath();
        if (up == nearest)
            return false;
        nearest = up;
    }
    const QString parent = QFileInfo(nearest).absolutePath();
    if (parent == nearest)
        return false;  // the root itself
    const QDir dir(nearest);
    // An unreadable directory would list as empty, so it is ruled out first. Hidden and system
    // entries count as content too.
    if (!dir.isReadable() ||
        !dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        return false;
    const std::optional<QList<quint64>> devices = readDeviceNumbers({nearest, parent});
    return devices && devices->size() == 2 && devices->at(0) == devices->at(1);
}

QCoro::Task<> runScheduledBackupIfDue(ScheduledBackupRun run)
{
    PreferencesAccess& prefs = run.preferences;
    backup::BackupOperationGate& gate = run.gate ? *run.gate : backup::programBackupGate();
    // Read once and used for every comparison and stored time, so the last run is the moment this
    // run began, not when the backup finished.
    const QDateTime now = run.clock ? run.clock() : QDateTime::currentDateTime();
    const QString folder = backupFolder(prefs, run.supportFolder);
    const BackupDue state = decideBackupSchedule(backupScheduleEnabled(prefs), folder,
                                                 backupScheduleIntervalHours(prefs), backupScheduleLastRun(prefs), now);
    if (state == BackupDue::noFolder) {
        // Recorded for the user but neither thrown nor counted, so the job itself does not fail
        // over a missing choice.
        co_await recordBackupProblem(prefs,
                                     QStringLiteral("Automatic backups are on, but no backup folder is chosen. "
                                                    "Choose one above."),
                                     now);
        co_return;
    }
    if (state != BackupDue::due)
        co_return;
    // Another backup, export or restore runs: the next tick tries again.
    if (gate.running())
        co_return;
    const int failures = int(kFailures.stored(prefs).value_or(0));
    if (failures > 0) {
        const std::optional<QDateTime> lastFailure = readTime(prefs, kLastFailure);
        const qint64 waitMs = std::chrono::milliseconds(backupRetryDelay(failures)).count();
        // After two failures the wait is 3 hours: a failure 2 hours ago ends this run, one 3 hours
        // ago lets it go on. A failure time in the future is ignored.
        if (lastFailure && *lastFailure <= now && lastFailure->msecsTo(now) < waitMs)
            co_return;
    }
    const bool reachable = run.reachable ? run.reachable(folder) : reachableOnDisk(folder);
    if (!reachable) {
        const QString message = QStringLiteral("The backup folder ") + folder +
                                QStringLiteral(
                                    " can't be reached. Reconnect the drive or choose "
                                    "another folder. PEL tries again every 15 minutes.");
        // The failure count stays as it is, so an unreachable folder does not lengthen the retry
        // wait.
        co_await recordBackupProblem(prefs, message, now);
        throw PelError(message);
    }
    // Only a folder that was written before is known to live on a drive; a
    // new, empty one is simply empty.
    if (folder == kLastFolder.stored(prefs).value_or(QString())) {
        const bool gone = run.driveDisconnected ? run.driveDisconnected(folder) : isBackupDriveDisconnected(folder);
        if (gone) {
            const QString message = QStringLiteral("The backup folder's drive isn't connected (") + folder +
                                    QStringLiteral(
                                        "), so no backup was made. Connect the drive or choose another "
                                        "folder. PEL tries again every 15 minutes.");
            co_await recordBackupProblem(prefs, message, now);
            throw PelError(message);
        }
    }
    std::optional<QString> failure;
    QString made;
    try {
        db::LibraryBackupService* backups = &run.backups;
        // The folder is captured by value and the service by pointer, so the callable does not
        // refer to `run` itself.
        const std::function<QCoro::Task<QString>()> backUp = [backups, folder]() -> QCoro::Task<QString> {
            const QString path = co_await backups->backUp(folder, BackupTrigger::scheduled);
            co_return path;
        };
        // The gate can become busy after the running() test above; it then throws BackupBusy,
        // which is kept apart from real failures and changes no stored state.
        made = co_await gate.run<QString>(BackupActivity::scheduledBackup, backUp);
    } catch (const BackupBusy&) {
        co_return;  // started elsewhere meanwhile: the next tick tries again
    } catch (...) {
        // Only the text is kept here because C++ does not allow co_await inside a catch handler;
        // the storing happens after it.
        failure = errorText(std::current_exception());
    }
    if (failure) {
        // Uses failures + 1, the count stored just below, so the promised delay equals the one the
        // next run applies: "an hour" after the first failure, "3 hours" after the second.
        const QString message = QStringLiteral("The automatic backup to ") + folder +
                                QStringLiteral(
                                    " could not be made. Check that the folder can be written to and has "
                                    "free space. PEL tries again in ") +
                                hoursText(backupRetryDelay(failures + 1)) + QLatin1Char('.');
        co_await recordBackupProblem(prefs, message, now, failure);
        // These stores must come before the throw, which ends the coroutine; without them the next
        // run would not wait.
        co_await kFailures.store(prefs, qint64(failures + 1));
        co_await kLastFailure.store(prefs, isoText(now));
        // The scheduler shows this text: the sentence first, the cause after it.
        throw PelError(message + QStringLiteral(" (") + *failure + QLatin1Char(')'));
    }
    co_await kLastRun.store(prefs, isoText(now));
    // From now on this folder counts as written before, which turns on the drive check above for
    // later runs.
    co_await kLastFolder.store(prefs, folder);
    co_await kProblem.remove(prefs);
    co_await kFailures.remove(prefs);
    co_await kLastFailure.remove(prefs);
    // Pruning never fails the run.
    try {
        // Comes after the success is stored, so a pruning error is only logged and does not make
        // the same backup due again.
        backup::pruneScheduledBackups(folder, made);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("ScheduledBackupRunner"),
                QStringLiteral("pruning ") + folder + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace pel

#include "jobs/scheduler/BackgroundJobRegistry.h"

namespace pel {

// The body returns no count. What the run throws passes through to the scheduler, which is how the
// problem texts get there.
void registerScheduledBackupsJob(jobs::BackgroundMaintenanceScheduler& scheduler, ScheduledBackupRun run)
{
    jobs::registerJobById(scheduler, QStringLiteral("scheduled_backups"),
                          [run]() -> QCoro::Task<std::optional<qint64>> {
                              co_await runScheduledBackupIfDue(run);
                              co_return std::nullopt;
                          });
}

}  // namespace pel
