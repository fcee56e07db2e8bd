// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/loaders/ScreenLoaders.h"

#include "core/log/Log.h"
#include "core/settings/OnlineMode.h"
#include "core/types/PelError.h"
#include "core/types/PreferencesAccess.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"
#include "library/probe/ScanExclusions.h"
#include "media/transcode/GpuCapabilityService.h"

#include <algorithm>
#include <climits>

namespace pel::loaders {

namespace {

// The fallback stands in only when getString gives no value; a stored empty string comes back as
// it is.
QString textOr(const PreferencesAccess& preferences, const char* key, const QString& fallback)
{
    return preferences.getString(QString::fromLatin1(key)).value_or(fallback);
}

// Both scan stamp loaders end up here with their own pair of keys. The keys are taken by value so
// that the coroutine owns them, while preferences is a reference and must outlive the task.
QCoro::Task<> loadScanStamp(PreferencesAccess& preferences, QString timeKey, QString countKey, StillShown stillShown,
                            Sink<ScanStamp> sink)
{
    ScanStamp stamp;
    const qint64 ms = preferences.getInt(timeKey).value_or(0);
    // A missing, zero or negative time leaves stamp.at untouched; the file count is still read on
    // its own, and the stamp is delivered either way.
    if (ms > 0)
        stamp.at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    stamp.fileCount = preferences.getInt(countKey);
    // An empty stillShown means no check at all. A set one that answers false ends the load
    // without calling the sink.
    if (stillShown && !stillShown())
        co_return;
    sink(stamp);
}

}  // namespace

// No value means the schedule is off or was never set; otherwise the result lies between 1 and
// INT_MAX.
std::optional<int> scheduledBackupIntervalHours(const PreferencesAccess& preferences)
{
    if (!preferences.getBool(QStringLiteral("backup_schedule_enabled")).value_or(false))
        return std::nullopt;
    const qint64 hours = preferences.getInt(QStringLiteral("backup_schedule_interval_hours")).value_or(168);
    // The range is checked on the 64-bit value, before the cast could cut it down: 24 stays 24,
    // while 0, -5 or 3000000000 become 168.
    return hours < 1 || hours > INT_MAX ? 168 : int(hours);
}

// A stored folder wins; else it is "/backup" under the application data folder, so "/data/app"
// gives "/data/app/backup". When that folder can't be had, the answer is an empty string.
QString shownBackupFolder(const PreferencesAccess& preferences, const AppDataFolder& appData, bool logFailure)
{
    const QString stored = textOr(preferences, "vtb_backup_folder", QString());
    if (!stored.isEmpty())
        return stored;
    try {
        // An unset appData throws here so that it ends in the same handler as an appData() call
        // that fails.
        if (!appData)
            throw PelError(QStringLiteral("no application data folder"));
        return appData() + QStringLiteral("/backup");
    } catch (...) {
        // logFailure decides only about the log line; the caller gets the same empty string in
        // both cases.
        if (logFailure)
            logTagged(QStringLiteral("VestibraScreen"),
                      QStringLiteral("app support dir unavailable: ") + errorText(std::current_exception()));
        return {};
    }
}

QCoro::Task<> loadLibrarySettingsValues(PreferencesAccess& preferences, AppDataFolder appData, StillShown stillShown,
                                        Sink<LibrarySettingsValues> sink)
{
    LibrarySettingsValues values;
    values.backupFolder = shownBackupFolder(preferences, appData, true);
    values.subtitleLanguage = textOr(preferences, "vtb_subtitle_language", QStringLiteral("en"));
    values.targetServer = textOr(preferences, "vtb_target_server", QStringLiteral("plex"));
    values.backupIntervalHours = scheduledBackupIntervalHours(preferences);
    // Loading the exclusions can suspend this coroutine, so preferences must stay alive until it
    // resumes, and stillShown is asked only afterwards, when the screen may have gone.
    values.exclusions = sortScanExclusions(co_await ScanExclusions::load(preferences));
    if (stillShown && !stillShown())
        co_return;
    sink(std::move(values));
}

// Reads the folder, language and server with the same keys and fallbacks as
// loadLibrarySettingsValues, but keeps a folder failure out of the log.
QCoro::Task<> loadSetupLibraryValues(PreferencesAccess& preferences, AppDataFolder appData, StillShown stillShown,
                                     Sink<SetupLibraryValues> sink)
{
    SetupLibraryValues values;
    values.backupFolder = shownBackupFolder(preferences, appData, false);
    values.subtitleLanguage = textOr(preferences, "vtb_subtitle_language", QStringLiteral("en"));
    values.targetServer = textOr(preferences, "vtb_target_server", QStringLiteral("plex"));
    // Tells a schedule never chosen from one switched off: without the key this block is skipped,
    // while a stored false sets intervalRead and leaves the interval without a value.
    if (preferences.contains(QStringLiteral("backup_schedule_enabled"))) {
        values.intervalRead = true;
        values.backupIntervalHours = scheduledBackupIntervalHours(preferences);
    }
    if (stillShown && !stillShown())
        co_return;
    sink(std::move(values));
}

QCoro::Task<> loadCollapsedDashboardSections(PreferencesAccess& preferences, StillShown stillShown,
                                             Sink<QSet<QString>> sink)
{
    // Duplicate names merge in the set, and a missing list still delivers an empty set to the
    // sink.
    QSet<QString> sections;
    for (const QString& s :
         preferences.getStringList(QStringLiteral("dashboard_collapsed_sections")).value_or(QStringList()))
        sections.insert(s);
    if (stillShown && !stillShown())
        co_return;
    sink(std::move(sections));
}

QCoro::Task<> loadComplianceScanStamp(PreferencesAccess& preferences, StillShown stillShown, Sink<ScanStamp> sink)
{
    co_await loadScanStamp(preferences, QStringLiteral("vtb_last_compliance_scan_ms"),
                           QStringLiteral("vtb_last_compliance_scan_file_count"), std::move(stillShown),
                           std::move(sink));
}

QCoro::Task<> loadIntegrityScanStamp(PreferencesAccess& preferences, StillShown stillShown, Sink<ScanStamp> sink)
{
    co_await loadScanStamp(preferences, QStringLiteral("vtb_last_integrity_scan_ms"),
                           QStringLiteral("vtb_last_integrity_scan_file_count"), std::move(stillShown),
                           std::move(sink));
}

QCoro::Task<> loadGpuCapabilities(GpuCapabilityService& service, StillShown stillShown, Sink<GpuCapabilities> sink)
{
    // The wait for the service comes before the stillShown check, so a screen closed meanwhile
    // gets no result.
    GpuCapabilities capabilities = co_await service.get();
    if (stillShown && !stillShown())
        co_return;
    sink(std::move(capabilities));
}

QCoro::Task<> loadOnlineMode(PreferencesAccess& preferences, StillShown stillShown, Sink<bool> sink)
{
    const bool on = onlineModeOn(preferences);
    if (stillShown && !stillShown())
        co_return;
    sink(on);
}

QCoro::Task<> loadServerAuditJobStatus(const jobs::BackgroundMaintenanceScheduler& scheduler, StillShown stillShown,
                                       Sink<ServerAuditJobStatus> sink)
{
    const QString id = QStringLiteral("server_audit");
    const ServerAuditJobStatus status{scheduler.isJobEnabled(id), scheduler.lastRunTime(id)};
    if (stillShown && !stillShown())
        co_return;
    sink(status);
}

QDateTime ReconciliationRefresh::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

// Returns true only when compare was called. A call made while a comparison is running leaves
// m_lastCompared as it was.
bool ReconciliationRefresh::refreshIfStale(bool comparing, const std::function<void()>& compare)
{
    if (comparing)
        return false;
    const QDateTime at = now();
    // An age of exactly kStaleAfter still counts as fresh; one millisecond more starts a
    // comparison. With no time noted yet, it compares at once.
    if (m_lastCompared && m_lastCompared->msecsTo(at) <= std::chrono::milliseconds(kStaleAfter).count())
        return false;
    // Noted before the comparison runs, so a second opening meanwhile does not start another.
    m_lastCompared = at;
    compare();
    return true;
}

QCoro::Task<> takePendingSubtitleRequest(std::function<std::optional<QString>()> take, PreferencesAccess& preferences,
                                         StillShown stillShown, Sink<SubtitleManagerRequest> sink)
{
    // take() is called before stillShown is asked, so it runs even for a screen that has gone.
    const std::optional<QString> request = take();
    // An empty optional also differs from "generate", so having no request ends here too.
    if (request != QStringLiteral("generate") || (stillShown && !stillShown()))
        co_return;
    SubtitleManagerRequest out;
    out.generate = true;
    out.section = 1;
    // A flag never stored counts as not seen, so the introduction is shown.
    out.showIntroduction = !preferences.getBool(QStringLiteral("subtitle_onboarding_seen")).value_or(false);
    sink(out);
}

QCoro::Task<> loadDialogPath(QString path, std::function<QString()> shownPath, StillShown stillShown,
                             Sink<QString> sink)
{
    // stillShown is asked first, so shownPath isn't called once the screen has gone. A path equal
    // to the one shown isn't sent again.
    if ((stillShown && !stillShown()) || shownPath() == path)
        co_return;
    sink(std::move(path));
}

}  // namespace pel::loaders
