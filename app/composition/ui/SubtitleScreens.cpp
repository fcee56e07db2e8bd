// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/SubtitleScreens.h"
#include "app/settings/ui/CoachTipLayer.h"
#include "app/settings/AppSettings.h"

#include "app/composition/CompositionRoot.h"
#include "core/settings/OnlineMode.h"
#include "database/state/DatabaseProviders.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/ui/LibraryActionSlots.h"
#include "app/composition/ui/TrackRecordScreens.h"
#include "app/shell/ui/BannerDialogs.h"
#include "app/shell/ui/ProgramScreens.h"
#include "core/fs/OperationId.h"
#include "core/guard/PathAccessGuard.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "jobs/cleanup/TrashService.h"
#include "library/probe/ToolPaths.h"
#include "core/settings/PreferencesAccess.h"
#include "naming/engine/MediaFileName.h"
#include "naming/engine/NamingSettings.h"
#include "naming/track_record/FileMoves.h"
#include "security/audit/AuditLog.h"
#include "jobs/ui/SubtitleBanners.h"
#include "servers/clients/MediaServerConnection.h"
#include "media/player/ui/PelPlayerSurface.h"
#include "media/transcode/ui/AudioTuneDialog.h"
#include "subtitles/balance/ui/AudioBalanceReviewPage.h"
#include "subtitles/alignment/ui/ManualAlignLaunch.h"
#include "subtitles/editor/ui/CueEditorDialog.h"
#include "database/queries/LibrarySnapshotService.h"
#include "jobs/maintenance/SubtitleSidecarSweep.h"
#include "subtitles/engine/BackendGuard.h"
#include "subtitles/generation/AudioExtraction.h"
#include "subtitles/generation/SubtitleGenJobStore.h"
#include "subtitles/manager/ui/SubtitleManagerScreen.h"
#include "subtitles/generation/ui/BatchSubtitleDialog.h"
#include "subtitles/editor/ui/SubtitleSourceExplainer.h"
#include "subtitles/engine/SpeechLibrary.h"
#include "subtitles/screens/ui/AddModelDialog.h"
#include "subtitles/timing/SpeechOnsetDetection.h"
#include "subtitles/timing/SubtitleOffsetWriter.h"
#include "subtitles/timing/SubtitleSyncDebugReport.h"
#include "subtitles/timing/SyncEstimate.h"
#include "views/library/actions/EpisodeMove.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QClipboard>
#include <QDir>
#include <QPointer>

#include <cerrno>

namespace pel::app {

namespace {

// One saved media server as far as episode lists go.
class ServerEpisodeLists final : public EpisodeListClient {
public:
    // Takes over the connection, which must not be null: the methods below use it without a check.
    // The `clients` factory of the Subtitle Manager tests for null before it builds this object.
    explicit ServerEpisodeLists(std::unique_ptr<servers::MediaServerConnection> connection)
        : m_connection(std::move(connection))
    {}
    QString describe() const override
    {
        return m_connection->serverType() + QLatin1Char(' ') + m_connection->baseUrl();
    }
    QCoro::Task<QList<SynopsisShow>> searchShows(QString query) override
    {
        const QList<servers::MediaServerItem> found = co_await m_connection->searchShows(query);
        // A show without a server guid stays in the list with an empty id, so the result has as
        // many entries as the server's answer, in the same order.
        QList<SynopsisShow> out;
        for (const servers::MediaServerItem& item : found)
            out << SynopsisShow{item.title, item.serverGuid.value_or(QString())};
        co_return out;
    }
    QCoro::Task<QList<SynopsisEpisode>> showEpisodes(QString serverId, std::optional<int> season) override
    {
        // The season goes to the server as it came, so the meaning of an absent one is left to the
        // connection. This object owns the connection and has to stay alive until the task is
        // done.
        const QList<servers::MediaServerItem> found = co_await m_connection->getShowEpisodes(serverId, season);
        QList<SynopsisEpisode> out;
        for (const servers::MediaServerItem& item : found)
            out << SynopsisEpisode{item.episode, item.episodeTitle.value_or(QString()), item.title, item.overview};
        co_return out;
    }

private:
    std::unique_ptr<servers::MediaServerConnection> m_connection;
};

// Takes the items by value because `startBatch` does not wait for this task, so they must live in
// the coroutine's own frame. The batch and the gate are plain pointers and have to outlive the
// run.
QCoro::Task<> runSyncBatch(SubtitleSyncBatch* batch, BackgroundJobGate* gate, QList<SyncBatchItem> items)
{
    // Kept as a named local on purpose: a coroutine lambda reads its captures from the closure,
    // not from its own frame. `job` stays in this frame until the gate is done, so `batch` and
    // `items` remain valid during the run.
    const std::function<QCoro::Task<>()> job = [batch, items]() -> QCoro::Task<> { co_await batch->run(items, true); };
    co_await gate->run(job, QStringLiteral("Subtitle audio sync"));
}

// Holds the database by value, so it stays open until the move and its record are finished, even
// if the screen that asked is gone by then.
QCoro::Task<std::optional<QString>> trashRejectedSubtitle(std::shared_ptr<db::AppDatabase> database, QString path,
                                                          qint64 itemId)
{
    TrashMoveOptions options;
    // The record names the review item it belongs to: item 42 gives {"reviewItemId": 42}.
    options.details = Json::object();
    options.details["reviewItemId"] = itemId;
    options.source = QStringLiteral("Subtitle review");
    const std::optional<QString> moved = co_await TrashService::moveToTrashRecorded(*database, path, options);
    co_return moved;
}

QCoro::Task<> saveReviewedItem(std::shared_ptr<db::AppDatabase> database, db::SubtitleReviewItem item)
{
    co_await saveSubtitleReviewItem(*database, item);
}

// `self` is a shared box around a weak pointer. The box can be handed to closures before the
// screen exists, and the pointer inside turns null once the screen is destroyed.
QCoro::Task<std::optional<bool>> openCueEditorFrom(std::shared_ptr<QPointer<QWidget>> self, db::SubtitleReviewItem item,
                                                   CueEditorServices services, CueEditorWrites writes)
{
    // No screen to open over, either not set yet or already closed, gives no answer at all, which
    // differs from an editor that answered false.
    if (!*self)
        co_return std::nullopt;
    QWidget* context = self->data();
    const std::optional<bool> approved = co_await showCueEditor(context, item, services, writes);
    co_return approved;
}

// Fills the queue's links before the screen is made, so `self` may still be empty here. It is read
// when `openEditor` is called, not during the wiring.
void wireReviewQueue(CompositionRoot& root, const std::shared_ptr<db::AppDatabase>& database, ReviewQueueLinks& l,
                     std::shared_ptr<QPointer<QWidget>> self)
{
    SubtitleReviewLinks review;
    // This plain pointer keeps nothing alive; the `moveToTrash` closure next to it holds a shared
    // reference to the same database.
    review.database = database.get();
    review.moveToTrash = [database](QString path, qint64 itemId) {
        return trashRejectedSubtitle(database, path, itemId);
    };
    // One service is shared by approve, reject and the cue editor's own approve, so a decision
    // from either place goes through the same object.
    auto service = std::make_shared<SubtitleReviewService>(review);
    l.preferences = &root.settings();
    // The decisions hold the service, so a screen closed meanwhile leaves it whole.
    l.approve = [service](qint64 id, QString server) -> QCoro::Task<std::optional<SubtitleApprovalResult>> {
        // Copied into the coroutine's frame because the capture belongs to the closure, which can
        // be destroyed while the approval is suspended.
        const std::shared_ptr<SubtitleReviewService> held = service;
        const std::optional<SubtitleApprovalResult> result =
            co_await held->approve(id, subtitleNamingConvention(server));
        co_return result;
    };
    l.reject = [service](qint64 id) -> QCoro::Task<SubtitleRejectionResult> {
        const std::shared_ptr<SubtitleReviewService> held = service;
        const SubtitleRejectionResult result = co_await held->reject(id);
        co_return result;
    };
    CueEditorServices editor;
    // Taken by value, so the surface factory can be called later without going back to the
    // composition root.
    const player::PlayerEnvironment environment = root.playerEnvironment();
    editor.makeSurface = [environment](player::PlayerSessionOptions options, QWidget* parent) -> QWidget* {
        return new player::PelPlayerSurface(environment, options, {}, parent);
    };
    CueEditorWrites writes;
    writes.save = [database](db::SubtitleReviewItem item) { return saveReviewedItem(database, item); };
    writes.approve = [service](qint64 id) -> QCoro::Task<std::optional<SubtitleApprovalResult>> {
        const std::shared_ptr<SubtitleReviewService> held = service;
        // The editor's approve passes an id and no server, so the naming convention is fixed to
        // "plex" here, whereas the queue's approve uses the server it is given.
        const std::optional<SubtitleApprovalResult> result =
            co_await held->approve(id, subtitleNamingConvention(QStringLiteral("plex")));
        co_return result;
    };
    AudioExtraction* audio = &root.audioExtraction();
    editor.detectSilences = [audio](QString video) -> QCoro::Task<QList<Silence>> {
        // 180000 ms is three minutes.
        const std::optional<std::chrono::milliseconds> limit = std::chrono::milliseconds(180000);
        // A null pointer stands in for the cancel signal, so nothing on this path can cancel the
        // detection.
        const QPointer<CancelSignal> uncancelled;
        const QList<Silence> spans = co_await audio->detectSilences(video, uncancelled, limit);
        co_return spans;
    };
    l.openEditor = [self, editor, writes](db::SubtitleReviewItem item) {
        return openCueEditorFrom(self, item, editor, writes);
    };
}

// Passes on the number that the alignment reports as changed. With the screen gone it returns 0,
// so a caller sees the same result as when nothing was changed.
QCoro::Task<int> openManualAlignmentFrom(std::shared_ptr<QPointer<QWidget>> self, ManualAlignLinks links, QString kind,
                                         qint64 id, double offset)
{
    if (!*self)
        co_return 0;
    QWidget* context = self->data();
    const int changed = co_await openManualAlignmentForItem(context, links, kind, id, offset);
    co_return changed;
}

// Needs `sync` to have gone through `wireAudioSync` first, since its `apply` and
// `writeDebugReport` are copied here. Copied earlier they would be empty functions, and the
// alignment could neither write an offset nor a report.
ManualAlignLinks manualAlignLinks(CompositionRoot& root, OpenDatabase& open, AudioSyncLinks& sync)
{
    ManualAlignLinks links;
    // The pointer does not own the database, but `links.write`, copied on the next line, captures
    // a shared reference to it.
    links.database = open.sharedDatabase().get();
    links.write = sync.apply;
    ManualAlignServices& s = links.services;
    const player::PlayerEnvironment environment = root.playerEnvironment();
    s.makeSurface = [environment](player::PlayerSessionOptions options, QWidget* parent) -> QWidget* {
        return new player::PelPlayerSurface(environment, options, {}, parent);
    };
    s.preferences = &root.settings();
    // Looked up at each call, so a tool installed while the program runs can be found without
    // building the links again.
    s.ffmpeg = [] { return resolveBundledFfmpegPath(); };
    // The cache and the detector belong to the composition root and are captured as plain
    // pointers, so the root has to outlive these links.
    const SubtitleSpeechCache* cache = &root.speechOnsetCache();
    SpeechOnsetDetector* detector = &root.speechOnsets();
    s.onsets.loadCached = [cache](const QString& video) { return cache->load(video); };
    s.onsets.saveCached = [cache](const QString& video, const QList<double>& onsets) { cache->save(video, onsets); };
    s.onsets.detect = [detector](QString video, QString ffmpeg) -> QCoro::Task<QList<double>> {
        // 120000 ms is two minutes. Of the pair that comes back, the list of onsets is passed on
        // and the text is left out.
        const std::chrono::milliseconds limit{120000};
        const std::pair<QList<double>, QString> found = co_await detector->detectSpeechOnsets(video, ffmpeg, limit);
        co_return found.first;
    };
    // The analysis gets the same detector and cache as the onset functions above, so onsets saved
    // by one can be used by the other.
    SyncCheckTools tools;
    tools.onsets = detector;
    tools.onsetCache = cache;
    s.analyze = [tools](QString subtitle, QString video) { return analyzeSubtitleSync(tools, subtitle, video); };
    s.writeDebugReport = sync.writeDebugReport;
    return links;
}

// Fills in the parts of audio sync that need no screen. `openTrackRecord` and `openManualAlign`
// are set by `makeSubtitleManagerScreen`, because they open over a page.
void wireAudioSync(CompositionRoot& root, OpenDatabase& open, AudioSyncLinks& l)
{
    const std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    PreferencesAccess* preferences = &root.settings();
    // The service and the batch belong to `open`, and the closures below keep plain pointers to
    // them, so these links must not be used after that database is closed.
    SubtitleSyncService* sync = &open.subtitles().syncService();
    SubtitleSyncBatch* batch = &open.subtitles().syncBatch();
    l.analyze = [sync](QString kind, qint64 id) { return sync->analyze(kind, id, true); };
    l.clearSubtitleLink = [sync](QString videoPath) { return sync->clearSubtitleLink(videoPath); };
    l.loadStored = [preferences](QString subtitlePath, QString videoPath) {
        return loadStoredSyncResult(*preferences, subtitlePath, videoPath);
    };
    // Both the audio sync and the manual alignment write through this function, so an offset from
    // either one gets the same audit hook and preferences.
    l.apply = [database, preferences](SubtitleOffsetRequest request) -> QCoro::Task<SubtitleOffsetOutcome> {
        // The frame owns the database while the offset is written. The audit hook takes its own
        // shared reference from this copy.
        const std::shared_ptr<db::AppDatabase> held = database;
        const SubtitleAuditHook audit = [held](QString operation, QString target, Json details) -> QCoro::Task<> {
            co_await security::recordAuditGuarded(held, operation, target, details);
        };
        const SubtitleOffsetOutcome outcome = co_await applySubtitleOffset(*held, preferences, audit, request);
        co_return outcome;
    };
    const QString appData = root.appDataFolder();
    // The place is put together at each call; the folder was read once, during the wiring.
    l.writeDebugReport = [appData](AudioSyncResult result, QString videoPath) {
        SubtitleSyncDebugReportPlace place;
        place.appDataDir = appData;
        place.appVersion = QCoreApplication::applicationVersion();
        place.toClipboard = [](const QString& text) {
            // Without a clipboard the copy is skipped and the report is still written.
            if (QClipboard* c = QGuiApplication::clipboard())
                c->setText(text);
        };
        return SubtitleSyncDebugReport::write(result, videoPath, place);
    };
    l.batch = batch;
    BackgroundJobGate* gate = &root.jobGate();
    l.startBatch = [batch, gate](QList<SyncBatchItem> items) {
        // A request that comes while a batch is running is dropped, not queued.
        if (batch->isRunning())
            return;
        // The task is not awaited, so `startBatch` returns to the caller while the batch is still
        // waiting or working.
        runSyncBatch(batch, gate, items);
    };
    l.newBatchId = [] { return newOperationId(); };
    ChildProcesses* children = &root.childProcesses();
    l.runBatchEstimate = [database, children]() -> QCoro::Task<SyncEstimateCounts> {
        // Declared before the estimator, which refers to it. Locals are destroyed in reverse
        // order, so the database outlasts the estimator.
        const std::shared_ptr<db::AppDatabase> held = database;
        SyncEstimator estimator(*held, appFfprobePath, children);
        const SyncEstimateCounts counts = co_await estimator.run();
        co_return counts;
    };
    ProcessingCenter* processing = &root.processing();
    // Creates the entry that the three functions below look up by id, so it has to be called first
    // with the same id.
    l.processingStart = [processing](QString id, QString title) {
        BackgroundJobEntry e;
        e.id = id;
        e.title = title;
        e.state = ProcessingState::running;
        e.startedAt = QDateTime::currentDateTime();
        processing->upsert(e);
    };
    // False for an id that is not known as well as for a job that has ended.
    l.processingRunning = [processing](QString id) {
        const std::optional<BackgroundJobEntry> e = processing->findById(id);
        return e && e->state == ProcessingState::running;
    };
    // Builds on the stored entry, so the title and start time from `processingStart` are kept. An
    // unknown id is ignored and creates no entry.
    l.processingProgress = [processing](QString id, int done, int total, QString detail) {
        if (const std::optional<BackgroundJobEntry> e = processing->findById(id))
            processing->upsert(e->withDone(done).withTotal(total).withStep(detail));
    };
    // The presence of an error decides the state, not its text: no value gives done, while a value
    // gives failed even if the string is empty. An unknown id is ignored.
    l.processingFinish = [processing](QString id, std::optional<QString> error) {
        if (const std::optional<BackgroundJobEntry> e = processing->findById(id))
            processing->upsert(e->withState(error ? ProcessingState::failed : ProcessingState::done)
                                   .withError(error)
                                   .withFinishedAt(QDateTime::currentDateTime()));
    };
}

// The store refers to the database, so the coroutine keeps a shared reference until the status is
// written. The status text is stored as the caller gives it.
QCoro::Task<> setStoredJobStatus(std::shared_ptr<db::AppDatabase> database, qint64 jobId, QString status)
{
    SubtitleGenJobStore store(*database);
    co_await store.setStatus(jobId, status);
}

class FlaggedReportsHolder final : public QObject {
public:
    using QObject::QObject;
    // Null until `followAudioFlaggedCount` sets it. The holder is a child of the asking object, so
    // the watch is destroyed together with that object.
    std::unique_ptr<db::WatchedValue<QList<db::AudioBalanceReport>>> watch;
};

// The links hold functions and not values, so readiness, install state and online mode are read
// afresh whenever the screen asks.
void wirePrerequisites(CompositionRoot& root, OpenDatabase& open, SubtitleManagerLinks& links)
{
    SubtitlePrerequisiteLinks& p = links.prerequisites;
    InstalledModels* installed = &open.subtitles().installedModels();
    PreferencesAccess* preferences = &root.settings();
    p.check = [installed, preferences] { return generationReadiness(installed, preferences); };
    FfmpegInstallController* ffmpeg = &open.subtitles().ffmpegInstall();
    // Copies three fields out of the live state. The copy does not change by itself;
    // `followInstall` tells the screen when to ask again.
    p.installState = [ffmpeg] {
        const FfmpegInstallState& s = ffmpeg->state();
        return FfmpegInstallView{s.busy, s.status, s.error};
    };
    p.installFfmpeg = [ffmpeg] { return ffmpeg->reinstall(); };
    p.followInstall = [ffmpeg](QObject* context, std::function<void()> changed) {
        // Tied to `context`, so Qt drops the connection when that object is destroyed and
        // `changed` is not called for a closed screen.
        QObject::connect(ffmpeg, &FfmpegInstallController::stateChanged, context, std::move(changed));
    };
    p.onlineMode = [preferences] { return onlineModeOn(*preferences); };
    AppSettings* settings = &open.naming().services().settings();
    // Switching on goes through the settings object of the open database, while the check above
    // reads the preferences directly.
    p.enableOnlineMode = [settings] { return settings->setUseOnlineMode(true); };

    const QString appData = root.appDataFolder();
    links.readSpeechGuard = [appData]() -> QCoro::Task<GuardState> {
        // The job carries its own copy of the folder path, so it depends on nothing in this
        // closure while the pool runs it.
        std::function<GuardState()> read = [appData] { return speechGuardState(appData); };
        const GuardState state = co_await runInPool(std::move(read));
        co_return state;
    };
    links.resetSpeechGuard = [appData]() -> QCoro::Task<> {
        // The returned true merely gives the pool job a result; it is not read afterwards.
        std::function<bool()> reset = [appData] {
            WhisperBackendGuard(QDir(appData).filePath(WhisperBackendGuard::kFileName)).reset();
            return true;
        };
        co_await runInPool(std::move(reset));
    };
    const std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    links.rescan = [database]() -> QCoro::Task<SubtitleRescanCounts> {
        const std::shared_ptr<db::AppDatabase> held = database;
        SubtitleSidecarSweep sweep(*held);
        // Left without a value on purpose, so this rescan hands the sweep no number of its own.
        const std::optional<int> everyRow;
        const SubtitleSweepResult r = co_await sweep.run(everyRow);
        co_return SubtitleRescanCounts{r.scanned, r.marked};
    };
}

// The paused-jobs and generation banners over the subtitle work.
QList<QWidget*> subtitleBanners(OpenDatabase& open)
{
    const std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    SubtitleBannerLinks links;
    links.database = database.get();
    links.queue = &open.subtitles().queue();
    // Copied out so that the closure captures the queue pointer alone and not the whole links
    // object it is stored in.
    SubtitleGenQueue* queue = links.queue;
    links.openJobsDialog = [queue](QWidget* screen) { openSubtitleJobs(queue, screen); };
    links.cancelPausedJobs = [database](QWidget* view, QList<qint64> ids) {
        // Each status write gets its own shared reference to the database through
        // `setStoredJobStatus`, so a write under way does not depend on the banner.
        const SetSubtitleJobStatus set = [database](qint64 id, QString status) {
            return setStoredJobStatus(database, id, std::move(status));
        };
        return cancelPausedSubtitleJobs(view, std::move(ids), set);
    };
    // The banners are made without a parent, so whoever receives the list has to take them over.
    // The paused jobs come first in it.
    return {new PausedSubtitleJobsBanner(links), new SubtitleGenerationBanner(links)};
}

}  // namespace

// The opener outlives this call, so it captures pointers to the program's objects and builds the
// dialog's links anew at each opening. Those objects must live as long as the opener.
AddModelOpener subtitleAddModelOpener(CompositionRoot& root, OpenDatabase& open)
{
    SubtitlesWiring* subtitles = &open.subtitles();
    PreferencesAccess* settings = &root.settings();
    CompositionRoot* program = &root;
    return [subtitles, settings, program](QPointer<QWidget> from,
                                          QList<ModelProfile> profiles) -> QCoro::Task<std::optional<QString>> {
        // The links stay in this coroutine's frame until the dialog closes, which keeps the
        // captures of the coroutine lambdas below valid while the dialog uses them.
        AddModelDialogLinks links;
        links.controller = &subtitles->addModelController();
        links.preferences = settings;
        InstalledModels* installed = &subtitles->installedModels();
        links.installedIds = [installed] { return installed->installedAsrModelIds(); };
        links.outlook = [subtitles] { return subtitles->speechOutlook(); };
        links.readOnline = [settings]() -> QCoro::Task<bool> {
            const bool on = co_await readOnlineMode(*settings);
            co_return on;
        };
        links.enableOnline = [program, settings]() -> QCoro::Task<> {
            // Asked when the user switches online mode on, not when the opener is made. With a
            // database open the change goes through its settings object, otherwise straight into
            // the stored preferences.
            if (OpenDatabase* db = program->open())
                co_await db->naming().services().settings().setUseOnlineMode(true);
            else
                co_await storeOnlineMode(*settings, true);
        };
        // The dialog belongs over the whole window, not just the widget that asked. If that widget
        // is gone, the parent is null.
        const QPointer<QWidget> parent(from ? from->window() : nullptr);
        const std::optional<QString> added = co_await showAddModelDialog(parent, links, profiles);
        co_return added;
    };
}

namespace {

// The many-video generation dialog over the program's queue, settings and models.
BatchSubtitleDialogLinks batchDialogLinks(CompositionRoot& root, OpenDatabase& open)
{
    BatchSubtitleDialogLinks links;
    // Keeps nothing alive: the links are valid as long as the database is held elsewhere.
    links.database = open.sharedDatabase().get();
    SubtitlesWiring* subtitles = &open.subtitles();
    PreferencesAccess* prefs = &root.settings();
    links.common.queue = &subtitles->queue();
    links.common.preferences = prefs;
    links.common.installed = &subtitles->installedModels();
    links.common.profiles = [] { return CuratedModels::asrProfiles(); };
    // Readiness and outlook are functions, so the dialog can ask again after a model has been
    // added through `addModel`.
    links.common.readiness = [subtitles, prefs] { return generationReadiness(&subtitles->installedModels(), prefs); };
    links.common.engineLibrariesPresent = [] { return speechEngineLibraryAvailable(); };
    links.common.outlook = [subtitles] { return subtitles->speechOutlook(); };
    links.common.addModel = subtitleAddModelOpener(root, open);
    return links;
}

// The introduction once, then the dialog, awaited until it closes.
QCoro::Task<> generateFromManager(QPointer<QWidget> screen, PreferencesAccess* preferences,
                                  BatchSubtitleDialogLinks links)
{
    // The weak pointer is tested before each dialog, because either one needs a living screen to
    // open over.
    if (!screen)
        co_return;
    const SubtitleExplainerAsk ask = askSubtitleSourceExplainer;
    const bool go = co_await ensureSubtitleOnboarding(screen, preferences, ask);
    // Tested again because the screen can be destroyed while the introduction is open. A refusal
    // there ends the run without the generation dialog.
    if (!go || !screen)
        co_return;
    co_await showBatchSubtitleDialog(screen, links);
}

}  // namespace

// Wires the links first and makes the screen last, since the screen takes them in its constructor.
// Closures that need the screen share `self`, which is empty during the wiring and filled right
// after construction.
QWidget* makeSubtitleManagerScreen(CompositionRoot& root, OpenDatabase& open, security::PinPrompts& prompts,
                                   QWidget* parent)
{
    const std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    PreferencesAccess* preferences = &root.settings();

    EpisodeVerifierLinks verifier;
    verifier.database = database.get();
    verifier.secrets = &root.secureStore();
    verifier.children = &root.childProcesses();
    verifier.clients = [](QString type, QString url, QString token) -> std::unique_ptr<EpisodeListClient> {
        std::unique_ptr<servers::MediaServerConnection> c = servers::makeServerConnection(type, url, token);
        // No connection gives no client. The check has to stay, because the wrapper uses its
        // connection without testing it.
        if (!c)
            return nullptr;
        return std::make_unique<ServerEpisodeLists>(std::move(c));
    };
    auto shared = std::make_shared<Verifier>(verifier);

    // Bundles what the records need to follow a renamed file. The `followRename` closure keeps a
    // copy, and its audit function holds the database.
    EpisodeMoveServices move;
    move.database = database.get();
    move.locks = &root.pathLocks();
    move.journal = &open.moveJournal();
    move.guard = &root.pathGuard();
    move.audit = [database](QString operation, QString target, Json details) {
        return security::recordAuditGuarded(database, operation, target, details);
    };

    SubtitleManagerLinks links;
    links.database = database.get();
    // The run holds the verifier, so a screen closed meanwhile leaves it whole.
    links.episodeVerify.verifyEpisode = [shared](qint64 id) -> QCoro::Task<std::optional<VerifyResult>> {
        const std::shared_ptr<Verifier> held = shared;
        const std::optional<VerifyResult> result = co_await held->verifyEpisode(id);
        co_return result;
    };
    links.episodeVerify.rename.database = database.get();
    links.episodeVerify.rename.buildName = [preferences](const CorrectedNameRequest& r) {
        MediaNameRequest name;
        name.title = r.showName;
        name.season = r.season;
        name.episode = r.episode;
        name.episodeTitle = r.episodeTitle;
        name.extension = r.extension;
        name.kind = QStringLiteral("TV");
        // Without a stored format the name is built as "Scene". The platform is read through its
        // key instead, with no fallback given here.
        name.format = NamingKeys::format.stored(*preferences).value_or(QStringLiteral("Scene"));
        name.platform = NamingKeys::platform.read(*preferences);
        return buildMediaFileName(name);
    };
    links.episodeVerify.rename.displayPathAfterMove = displayPathAfterMove;
    PathAccessGuard* guard = &root.pathGuard();
    links.episodeVerify.rename.renameFile = [guard](const QString& from, const QString& to) -> FsResult {
        // Both ends are checked before the disk is touched. If the source is allowed and the
        // target is denied, the result is EACCES and the file keeps its name.
        if (guard->denialReason(from) || guard->denialReason(to))
            return FsResult{EACCES};
        return renameNoReplace(from, to);
    };
    // The file itself is renamed by `renameFile`; this step brings the program's records along and
    // reports whether that was recorded.
    links.episodeVerify.rename.followRename = [move](QString from, QString to) -> QCoro::Task<bool> {
        const FollowRenameResult followed =
            co_await followRename(move, QStringLiteral("rename"), from, QStringLiteral("Subtitle Manager"), to);
        co_return followed.recorded;
    };
    // Has to run before `manualAlignLinks` further down, which copies two of the functions set
    // here.
    wireAudioSync(root, open, links.audioSync);
    // The offsets applied from here, over the page that holds the screen.
    auto self = std::make_shared<QPointer<QWidget>>();
    // The closures run after this function has returned, so they capture pointers to the three
    // objects, which must outlive the screen.
    CompositionRoot* program = &root;
    OpenDatabase* opened = &open;
    security::PinPrompts* lock = &prompts;
    wireReviewQueue(root, database, links.reviewQueue, self);
    links.audioSync.openTrackRecord = [self, program, opened, lock] {
        // A closed screen leaves nothing to open over, so the request ends here without a log
        // entry.
        if (!*self)
            return;
        const ScreenBuilder builder = [program, opened, lock] {
            // No shared selection: the screen then keeps one of its own for as long as it lives.
            return makeTrackRecordScreen(*program, *opened, *lock, nullptr, QStringLiteral("Subtitle Manager"),
                                         QStringLiteral("subtitle_offset"));
        };
        // The builder is handed over instead of a finished screen; if opening fails, the failure
        // is logged.
        if (!openScreen(*self, builder))
            logNotOpened(QStringLiteral("The Track Record screen"));
    };
    links.banners = subtitleBanners(open);
    const BatchSubtitleDialogLinks batch = batchDialogLinks(root, open);
    links.generate = [preferences, batch](QPointer<QWidget> screen) {
        return generateFromManager(screen, preferences, batch);
    };
    // Taken before `openManualAlign` is set, so `align` holds the write and report functions but
    // no copy of the opener that captures it.
    const ManualAlignLinks align = manualAlignLinks(root, open, links.audioSync);
    links.audioSync.openManualAlign = [self, align](QString kind, qint64 id, double offset) {
        return openManualAlignmentFrom(self, align, kind, id, offset);
    };
    wirePrerequisites(root, open, links);
    db::DatabaseProviders* providers = &root.providers();
    links.takePendingAction = [providers] {
        // Reads and clears in one go, so an action is handed out once: the first call returns it,
        // and the next returns none unless another was set meanwhile.
        const std::optional<QString> action = providers->pendingSubtitlesIntent;
        providers->pendingSubtitlesIntent.reset();
        return action;
    };
    CoachTipStateHolder* tips = &open.naming().services().settings().coachTips();
    links.offerCoachTips = [tips](QWidget* screen) {
        // Not awaited, so the screen goes on while the tips are offered. The named variable marks
        // the dropped task as intended.
        [[maybe_unused]] QCoro::Task<> offer = offerCoachTips(screen, tips, CoachTipTrigger::subtitleManagerOpened);
    };
    auto* screen = new SubtitleManagerScreen(links, parent);
    *self = screen;
    return screen;
}

QWidget* makeAudioBalanceReviewPage(CompositionRoot& root, OpenDatabase& open, QWidget* parent)
{
    AudioBalanceReviewLinks links;
    links.database = open.sharedDatabase().get();
    links.batch = &open.subtitles().audioBalanceBatch();
    links.queue = &open.transcodeQueue();
    const player::PlayerEnvironment environment = root.playerEnvironment();
    ChildProcesses* children = &root.childProcesses();
    links.tune = [environment, children](QWidget* page, SpeechBoostPageLinks boost, QString path,
                                         std::optional<AudioBalanceMeasurement> m) -> QCoro::Task<> {
        AudioTuneDialogInputs inputs;
        inputs.path = path;
        // Without a measurement the field keeps its default. The six values are passed by
        // position, so their order must match the fields of `AudioTuneMeasurement`.
        if (m)
            inputs.measurement =
                AudioTuneMeasurement{m->integratedLufs,  m->loudnessRange,      m->truePeakDb,
                                     m->overallVolumeDb, m->speechBandVolumeDb, m->sampleOffsetSeconds};
        inputs.player = environment;
        inputs.children = children;
        co_await tuneAndRunSpeechBoost(page, std::move(boost), std::move(inputs));
    };
    const std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    links.fileNamesByPath = [database](QStringList paths) -> QCoro::Task<QHash<QString, QString>> {
        // The frame owns the database until the names are found; the snapshot service below only
        // refers to it.
        const std::shared_ptr<db::AppDatabase> held = database;
        db::LibrarySnapshotService names(*held);
        const QHash<QString, QString> found = co_await names.displayNamesByPath(paths);
        co_return found;
    };
    return new AudioBalanceReviewPage(links, parent);
}

void followAudioFlaggedCount(OpenDatabase& open, QObject* context, std::function<void(int)> onCount)
{
    // The live list lives as long as the one who asked.
    auto* holder = new FlaggedReportsHolder(context);
    // The store is a temporary and gone after this line, so the holder must own the watched value
    // for the updates to go on.
    holder->watch = db::AudioBalanceReportStore(*open.sharedDatabase()).watchFlaggedReports();
    db::WatchedValue<QList<db::AudioBalanceReport>>* watch = holder->watch.get();
    // The holder is the connection's context and also owns the value, so the captured pointer is
    // not used after the holder is destroyed. An empty list reports 0.
    QObject::connect(&watch->watch(), &db::TableWatch::loaded, holder,
                     [watch, onCount] { onCount(int(watch->value().size())); });
    // Started after connecting, so the first load already reaches `onCount`.
    watch->start();
}

std::function<void(QWidget*, QString, qint64)> manualAlignmentOpener(CompositionRoot& root, OpenDatabase& open)
{
    // Used just to build `align`, which keeps copies of the functions it needs, so this local may
    // go when the function returns.
    AudioSyncLinks sync;
    wireAudioSync(root, open, sync);
    const ManualAlignLinks align = manualAlignLinks(root, open, sync);
    return [align](QWidget* screen, QString kind, qint64 id) {
        // A null screen does nothing. The result is tied to the screen and ignored, and no offset
        // is given, so the function's default applies.
        if (screen)
            QCoro::connect(openManualAlignmentForItem(screen, align, std::move(kind), id), screen, [](int) {});
    };
}

}  // namespace pel::app
