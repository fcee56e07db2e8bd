// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/ProcessingHistory.h"
#include "app/composition/SecurityWiring.h"
#include "app/composition/ServersWiring.h"
#include "app/startup/ShellServices.h"
#include "app/composition/TrackedWork.h"
#include "app/composition/ProgramStartupServices.h"
#include "app/composition/UpdatesWiring.h"
#include "app/settings/AppSettings.h"
#include "app/settings/PreferencesStore.h"
#include "app/shell/OnboardingCompletedState.h"
#include "app/startup/ShellTimings.h"
#include "app/startup/StartupHooks.h"
#include "app/watchdog/UiStallWatchdog.h"
#include "core/net/ApiLatencyInterceptor.h"
#include "core/diag/DiagnosticsService.h"
#include "core/diag/ErrorJournal.h"
#include "core/diag/TelemetryService.h"
#include "core/fs/PathLocks.h"
#include "core/guard/PathAccessGuard.h"
#include "core/process/ChildProcesses.h"
#include "core/secure/SecureStore.h"
#include "core/theme/ThemeState.h"
#include "core/theme/UiScale.h"
#include "core/settings/PreferencesAccess.h"
#include "jobs/processing/ProcessingTasks.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/Jitter.h"
#include "database/access/AppDatabase.h"
#include "database/access/DatabaseFiles.h"
#include "library/identify/ManualSearch.h"
#include "library/metadata/MetadataToken.h"
#include "library/metadata/ServiceStatusClient.h"
#include "library/storage/StorageHealth.h"
#include "library/storage/UnreachableFoldersMonitor.h"
#include "media/player/PlayerSession.h"
#include "media/player/PlayingSurfaces.h"
#include "media/encoding/GpuCapabilityService.h"
#include "naming/engine/ComplianceCache.h"
#include "naming/patterns/PatternAssist.h"
#include "naming/sortbay/run/RenameRunParts.h"
#include "pipelines/model/PipelineLanes.h"
#include "support/cases/SupportService.h"
#include "support/diag/CrashReportClient.h"
#include "support/diag/OfflineReports.h"
#include "support/tools/BinaryUpdate.h"
#include "security/notify/InAppNotices.h"
#include "security/notify/NotificationService.h"
#include "subtitles/generation/AudioExtraction.h"
#include "subtitles/timing/SpeechOnsetDetection.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <memory>
#include <optional>

namespace pel::db {
class CachedStatsLoader;
class DatabaseProviders;
class StatsCacheService;
}  // namespace pel::db

namespace pel::app {

class OpenDatabase;

// The addresses of the publisher's services the program talks to. Tests and
// trials point the real program at local fakes through them.
struct OutsideAddresses {
    QUrl metadata;       // the metadata service's endpoint
    QUrl serviceStatus;  // the status document
    QUrl releases;       // the site of the release feeds and the download page
    QUrl support;        // the support desk's API
    QUrl tools;          // the packaged-tools manifest (its signature is beside it)
    // The crash-report collector; the placeholder keeps reporting off.
    QUrl crashReports = QUrl(QStringLiteral("https://placeholder@crash.pelorin.app/1"));
    // The publisher's own addresses.
    static OutsideAddresses defaults();
    // The defaults with PEL_METADATA_URL, PEL_STATUS_URL, PEL_RELEASES_URL, PEL_SUPPORT_URL, PEL_TOOLS_URL and PEL_CRASH_REPORTS_URL over them. An
    // override must be an https address, or plain http on the loopback
    // range (a local fake); any other is logged and ignored.
    static OutsideAddresses fromEnvironment();
};

// Creates every service of the program once and hands each on by
// constructor. What exists before the database is its own; everything that
// exists only with the database is in `open()`, one unit per domain.
class CompositionRoot {
public:
    struct Options {
        ShellTimings timings;
        // Where the database and the application data live; the platform's when not given.
        std::optional<db::DatabaseLocations> locations;
        // Tests give their own; the desktop keyring otherwise, with the
        // names of the keys written kept in the preferences.
        std::unique_ptr<SecureStore> secureStore;
        // Tests give their own; the preferences file otherwise.
        std::unique_ptr<PreferencesAccess> settings;
        db::KeyReadTimings keyTimings;
        OutsideAddresses addresses = OutsideAddresses::defaults();
    };

    explicit CompositionRoot(Options options);
    // Closes without waiting what `shutdown` did not close.
    ~CompositionRoot();
    CompositionRoot(const CompositionRoot&) = delete;
    CompositionRoot& operator=(const CompositionRoot&) = delete;

    // The last step, once the shell is gone: stops the views, waits for the
    // tracked work (at most the close limit), closes the database, waits for
    // the scans to end on it (at most the close limit again) and writes the
    // last settings to the file. Once only; later calls do nothing.
    QCoro::Task<> shutdown();

    const ShellTimings& timings() const { return m_timings; }
    const db::DatabaseLocations& locations() const { return m_locations; }
    QString appDataFolder() const { return m_locations.appDataDir; }
    const OutsideAddresses& addresses() const { return m_addresses; }
    // Times the calls to the program's own online services.
    const ApiLatencyInterceptor* latency() const { return m_latency.get(); }
    SecureStore& secureStore() { return *m_secureStore; }
    PreferencesAccess& settings() { return *m_settings; }
    // The preferences file, or null when it could not be read (or tests gave their own).
    PreferencesStore* preferencesFile() { return m_store.get(); }

    // The database: nothing may touch it before the pre-flight has passed.
    QCoro::Task<> preflightDatabase();
    std::optional<QString> sidelineDatabase();
    // Creates the one database object (its connection opens on first use)
    // and everything that exists with it; once only, later calls give the same.
    std::shared_ptr<db::AppDatabase> createDatabase();
    std::shared_ptr<db::AppDatabase> database() const { return m_database; }
    // Everything that exists with the database; null before `createDatabase`.
    OpenDatabase* open() { return m_open.get(); }
    // Stops the views' live values (row lists, path sets) and the services'
    // reloads before the database closes; on the interface thread.
    void releaseProviders();
    // Closes the shared database once the tracked work has ended, waiting at
    // most the close limit for the work and again for the close; on the
    // interface thread, without blocking it. Safe to await more than once.
    QCoro::Task<> closeDatabase();
    // The same at a normal quit from the window: once the work has ended the
    // Sortbay is emptied (with its audit entry) before the database closes.
    QCoro::Task<> closeDatabaseAtQuit();

    // The one set of pipeline lanes, made on first read with the saved limits.
    PipelineLanes& pipelineLanes();
    // Whether the first-run setup is finished, over the settings; created on first use.
    OnboardingCompletedState& onboardingCompleted();
    ProcessingCenter& processing() { return m_processing; }
    ProcessingHistory& processingHistory() { return *m_history; }
    // Every piece of background work as one list (the processing list and the live sources).
    ProcessingTasks& processingTasks() { return *m_processingTasks; }
    ThemeState& theme() { return m_theme; }
    UiScaleController& uiScale() { return *m_uiScale; }

    SecurityWiring& security() { return *m_security; }
    AppLockService& appLock() { return m_security->appLock(); }
    security::PinService& pins() { return m_security->pins(); }
    security::AppLockPolicy& lockPolicy() { return m_security->lockPolicy(); }
    security::BiometricService& biometrics() { return m_security->biometrics(); }
    security::FactoryResetService& resetService() { return m_security->resetService(); }
    // The PIN or password check of protected actions; the prompts live with
    // the screens, which set it once they exist.
    void setRequirePinFor(PinCheck check) { m_requirePinFor = std::move(check); }
    const PinCheck& requirePinFor() const { return m_requirePinFor; }

    StartupServices& startup() { return *m_startup; }
    FirstFrameServices& firstFrame() { return *m_firstFrame; }
    BackgroundWorkControl& backgroundWork() { return *m_background; }
    UpdateService& updateService() { return *m_update; }
    LinuxUpdates& linuxUpdates() { return *m_update; }
    BinaryUpdate& binaryUpdate() { return *m_binaryUpdate; }

    // Work started beside the program's flow that uses the database.
    TrackedWork& trackedWork() { return m_work; }
    // Pattern Assist over the user's chat endpoint; created on first use.
    PatternAssist& patternAssist();
    // Which configured folders can be reached; one for the program's life.
    StorageHealth& storageHealth() { return m_storageHealth; }
    // Made on first use; tells the user when folders go and come back.
    UnreachableFoldersMonitor& unreachableFolders();
    // The full storage-health check with the database (the first frame's
    // timers and the window's focus start it); throws before the database exists.
    QCoro::Task<> runStorageHealthCheck();
    ComplianceReportState& complianceReport() { return m_complianceReport; }
    RenameTelemetry& renameTelemetry() { return m_renameTelemetry; }
    PathLockRegistry& pathLocks() { return m_pathLocks; }
    TvdbLookupCache& lookupCache() { return m_lookupCache; }
    // The values views read from the database (row lists, path sets, the
    // metadata client): one scope, made here and handed on; the database goes
    // in when it is created.
    db::DatabaseProviders& providers() { return *m_providers; }
    // The statistics' cache file, which the providers' summary is read through.
    const std::shared_ptr<db::StatsCacheService>& statsCache() const { return m_statsCache; }

    // Child processes started by the program; stopped at exit. Gives the number stopped.
    ChildProcesses& childProcesses() { return m_children; }
    int killChildProcesses() { return m_children.killAll(); }
    // The one gate of the file passes and the one guard of file access.
    BackgroundJobGate& jobGate() { return m_gate; }
    PathAccessGuard& pathGuard() { return m_guard; }
    // The program's playing surfaces (their playback holds on the gate).
    player::PlayingSurfaces& playingSurfaces() { return m_playingSurfaces; }
    // What every screen that plays video hands its player surface: libmpv
    // players, the playing set and the steady clock.
    player::PlayerEnvironment playerEnvironment();
    // The subtitle timing tools: a generation's FFmpeg runs, speech onsets and
    // their sidecar beside the video; their runs are tracked with the children.
    AudioExtraction& audioExtraction() { return m_audioExtraction; }
    SpeechOnsetDetector& speechOnsets() { return m_speechOnsets; }
    const SubtitleSpeechCache& speechOnsetCache() const { return m_speechOnsetCache; }
    // Request timings per host, kept in the settings.
    DiagnosticsService& diagnostics() { return *m_diagnostics; }
    // The in-app notices the main window shows, and the one entry of the
    // program's notification events; created on first use.
    security::InAppNoticeCenter& inAppNotices();
    security::NotificationService& notifications();
    // The publisher's status document, polled from the first frame on.
    ServiceStatusClient& serviceStatus() { return *m_serviceStatus; }
    // Recent errors for support requests (the reported errors and the
    // metadata client's failures go here).
    ErrorJournal& errorJournal() { return *m_errorJournal; }
    // The crash-report and usage opt-ins and the weekly usage snapshot.
    TelemetryService& telemetry() { return *m_telemetry; }
    // The support desk client and its unread count; created on first use.
    SupportService& support();
    // What the general settings and the controller's start-up tell the
    // metadata client; kept until the client exists.
    MetadataLanguageSink& metadataLanguage() { return *m_metadataLanguage; }
    // Notes freezes of the interface thread with what held the gate; created on first use.
    UiStallWatchdog& stallWatchdog();
    // What this computer can encode (one detection per run, its report kept in
    // the settings); created on first use.
    GpuCapabilityService& gpuCapabilities();

    // What the lock runs when wrong attempts reach the erase limit, and what
    // a root scan runs after indexing; installed by the shell at its start.
    void setEraseHook(EraseHook hook)
    {
        m_eraseHook = hook;
        pins().setEraseHook(std::move(hook));
    }
    const EraseHook& eraseHook() const { return m_eraseHook; }
    void setPostIndexHook(PostIndexHook hook) { m_postIndexHook = std::move(hook); }
    const PostIndexHook& postIndexHook() const { return m_postIndexHook; }

private:
    void loadSettings();
    void createOutsideClients();
    void closeOpenDatabase();
    QCoro::Task<> clearSortbayAtShutdown();
    QCoro::Task<> closeDatabaseClearing(bool clearSortbay);

    ShellTimings m_timings;
    db::DatabaseLocations m_locations;
    db::KeyReadTimings m_keyTimings;
    OutsideAddresses m_addresses;
    // First made, last gone: every service below may hold these.
    std::unique_ptr<PreferencesStore> m_store;  // the preferences file, once read
    BackgroundJobGate m_gate;
    player::PlayingSurfaces m_playingSurfaces{m_gate};
    ChildProcesses m_children;
    PathAccessGuard m_guard;
    PathLockRegistry m_pathLocks;
    AudioExtraction m_audioExtraction{&m_children};
    SpeechOnsetDetector m_speechOnsets{&m_children};
    SubtitleSpeechCache m_speechOnsetCache{&m_guard};
    EraseHook m_eraseHook;
    PostIndexHook m_postIndexHook;
    std::unique_ptr<SecureStore> m_keyring;            // the desktop keyring, when not given
    std::unique_ptr<SecureStore> m_secureStore;        // what every service uses
    std::unique_ptr<PreferencesAccess> m_ownSettings;  // given, or memory when the file could not be read
    PreferencesAccess* m_settings = nullptr;
    std::unique_ptr<DiagnosticsService> m_diagnostics;
    std::unique_ptr<security::InAppNoticeCenter> m_notices;
    std::unique_ptr<CrashReportClient> m_crashReports;
    std::unique_ptr<security::NotificationService> m_notifications;
    // The metadata and status clients and what they use; all outlive the
    // providers, which hold the metadata client.
    Jitter m_jitter;
    std::unique_ptr<ApiLatencyInterceptor> m_latency;
    std::unique_ptr<ErrorJournal> m_errorJournal;
    std::unique_ptr<OfflineReportService> m_offlineReports;
    std::unique_ptr<TelemetryService> m_telemetry;
    std::shared_ptr<SecureStoreMetadataToken> m_metadataToken;
    std::unique_ptr<ServiceStatusClient> m_serviceStatus;
    std::unique_ptr<MetadataLanguageSink> m_metadataLanguage;
    std::unique_ptr<UiStallWatchdog> m_stallWatchdog;
    std::unique_ptr<OnboardingCompletedState> m_onboarding;
    ProcessingCenter m_processing;
    std::unique_ptr<ProcessingHistory> m_history;
    std::unique_ptr<ProcessingTasks> m_processingTasks;
    ThemeState m_theme;
    std::unique_ptr<UiScaleController> m_uiScale;
    std::unique_ptr<SecurityWiring> m_security;
    PinCheck m_requirePinFor;
    std::unique_ptr<StartupServices> m_startup;
    std::unique_ptr<FirstFrameServices> m_firstFrame;
    std::unique_ptr<BackgroundWorkControl> m_background;
    std::unique_ptr<LinuxUpdates> m_update;
    std::unique_ptr<BinaryUpdate> m_binaryUpdate;
    std::unique_ptr<SupportService> m_support;
    std::unique_ptr<GpuCapabilityService> m_gpuCapabilities;
    std::unique_ptr<PatternAssist> m_patternAssist;
    std::shared_ptr<db::AppDatabase> m_database;
    std::shared_ptr<db::StatsCacheService> m_statsCache;
    std::unique_ptr<db::CachedStatsLoader> m_statsLoader;  // outlives the providers
    std::unique_ptr<db::DatabaseProviders> m_providers;    // goes before the database
    std::unique_ptr<PipelineLanes> m_pipelineLanes;
    TrackedWork m_work;
    StorageHealth m_storageHealth;                                    // outlives the library services that hold it
    std::unique_ptr<UnreachableFoldersMonitor> m_unreachableFolders;  // goes before the health it watches
    ComplianceReportState m_complianceReport;
    RenameTelemetry m_renameTelemetry;
    TvdbLookupCache m_lookupCache;
    // Goes before everything above: the open database's services hold them.
    std::unique_ptr<OpenDatabase> m_open;
    bool m_shutDown = false;
};

}  // namespace pel::app
