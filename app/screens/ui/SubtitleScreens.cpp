// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/ui/SubtitleScreens.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/OpenDatabase.h"
#include "app/screens/ui/TrackRecordScreens.h"
#include "app/shell/ui/ProgramScreens.h"
#include "core/fs/OperationId.h"
#include "core/guard/PathAccessGuard.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "library/probe/ToolPaths.h"
#include "core/types/PreferencesAccess.h"
#include "naming/engine/MediaFileName.h"
#include "naming/track_record/FileMoves.h"
#include "security/audit/AuditLog.h"
#include "servers/clients/MediaServerConnection.h"
#include "subtitles/manager/ui/SubtitleManagerScreen.h"
#include "subtitles/timing/SubtitleOffsetWriter.h"
#include "subtitles/timing/SubtitleSyncDebugReport.h"
#include "subtitles/timing/SyncEstimate.h"
#include "views/library/actions/EpisodeMove.h"
#include "views/track_record/TrackRecordSelection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QClipboard>
#include <QPointer>

#include <cerrno>

namespace pel::app {

namespace {

// One saved media server as far as episode lists go.
class ServerEpisodeLists final : public EpisodeListClient {
public:
    // Takes sole ownership of the connection. It must not be null, as the methods below use it
    // without a check; the factory in makeSubtitleManagerScreen sorts out null before it gets
    // here.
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
        QList<SynopsisShow> out;
        // A show without a server id stays in the list with an empty one, so whoever passes an id
        // on to showEpisodes has to expect that.
        for (const servers::MediaServerItem& item : found)
            out << SynopsisShow{item.title, item.serverGuid.value_or(QString())};
        co_return out;
    }
    QCoro::Task<QList<SynopsisEpisode>> showEpisodes(QString serverId, std::optional<int> season) override
    {
        const QList<servers::MediaServerItem> found = co_await m_connection->getShowEpisodes(serverId, season);
        QList<SynopsisEpisode> out;
        // A missing episode title becomes an empty string, while the episode number and overview
        // are handed on just as the server gave them.
        for (const servers::MediaServerItem& item : found)
            out << SynopsisEpisode{item.episode, item.episodeTitle.value_or(QString()), item.title, item.overview};
        co_return out;
    }

private:
    std::unique_ptr<servers::MediaServerConnection> m_connection;
};

// Whether analysis can run is a look at the tools folder, off this thread.
QCoro::Task<> markAudioSyncReady(QPointer<AudioSyncTab> tab)
{
    // Both tools are needed. The lookup stops at the first one missing, so ffmpeg isn't searched
    // for when ffprobe isn't there.
    std::function<bool()> look = [] { return appFfprobePath().has_value() && resolveBundledFfmpegPath().has_value(); };
    const bool ready = co_await runInPool(std::move(look));
    // The tab can be deleted while the pool is working; the result is then dropped.
    if (tab)
        tab->setReady(ready);
}

QCoro::Task<> runSyncBatch(SubtitleSyncBatch* batch, BackgroundJobGate* gate, QList<SyncBatchItem> items)
{
    // job is a local on purpose. A coroutine lambda reads its captures through the lambda object,
    // so that object has to exist until the batch ends, and this frame keeps it until the gate's
    // run has been awaited.
    const std::function<QCoro::Task<>()> job = [batch, items]() -> QCoro::Task<> { co_await batch->run(items, true); };
    co_await gate->run(job, QStringLiteral("Subtitle audio sync"));
}

// Fills the links with closures over the program's services. The database is captured as a shared
// owner; the settings, sync service, batch, gate, child processes and processing center are plain
// pointers and have to outlive the links.
void wireAudioSync(CompositionRoot& root, OpenDatabase& open, AudioSyncLinks& l)
{
    const std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    PreferencesAccess* preferences = &root.settings();
    SubtitleSyncService* sync = &open.subtitles().syncService();
    SubtitleSyncBatch* batch = &open.subtitles().syncBatch();
    l.analyze = [sync](QString kind, qint64 id) { return sync->analyze(kind, id, true); };
    l.clearSubtitleLink = [sync](QString videoPath) { return sync->clearSubtitleLink(videoPath); };
    l.loadStored = [preferences](QString subtitlePath, QString videoPath) {
        return loadStoredSyncResult(*preferences, subtitlePath, videoPath);
    };
    l.apply = [database, preferences](SubtitleOffsetRequest request) -> QCoro::Task<SubtitleOffsetOutcome> {
        // Copied from the capture into the frame, since the closure may be destroyed while the
        // write is under way and its captures with it. A QCoro task starts running at the call, so
        // this copy is made before the first wait.
        const std::shared_ptr<db::AppDatabase> held = database;
        // Named rather than passed as a temporary, so that the hook and its share of the database
        // exist for the whole of applySubtitleOffset.
        const SubtitleAuditHook audit = [held](QString operation, QString target, Json details) -> QCoro::Task<> {
            co_await security::recordAuditGuarded(held, operation, target, details);
        };
        const SubtitleOffsetOutcome outcome = co_await applySubtitleOffset(*held, preferences, audit, request);
        co_return outcome;
    };
    const QString appData = root.appDataFolder();
    l.writeDebugReport = [appData](AudioSyncResult result, QString videoPath) {
        SubtitleSyncDebugReportPlace place;
        place.appDataDir = appData;
        place.appVersion = QCoreApplication::applicationVersion();
        place.toClipboard = [](const QString& text) {
            // clipboard() may give null, in which case the text is not copied and nothing else
            // happens.
            if (QClipboard* c = QGuiApplication::clipboard())
                c->setText(text);
        };
        return SubtitleSyncDebugReport::write(result, videoPath, place);
    };
    l.batch = batch;
    BackgroundJobGate* gate = &root.jobGate();
    // A start while the batch is running is dropped without a message.
    l.startBatch = [batch, gate](QList<SyncBatchItem> items) {
        if (batch->isRunning())
            return;
        // The task is not awaited: a QCoro task runs from the call on and continues after its
        // handle is discarded. startBatch therefore returns long before the batch ends.
        runSyncBatch(batch, gate, items);
    };
    l.newBatchId = [] { return newOperationId(); };
    ChildProcesses* children = &root.childProcesses();
    l.runBatchEstimate = [database, children]() -> QCoro::Task<SyncEstimateCounts> {
        // Same reason as in apply: the estimator refers to the database during its whole run, so
        // the frame and not the closure has to own it.
        const std::shared_ptr<db::AppDatabase> held = database;
        SyncEstimator estimator(*held, appFfprobePath, children);
        const SyncEstimateCounts counts = co_await estimator.run();
        co_return counts;
    };
    ProcessingCenter* processing = &root.processing();
    // Enters the job under the id that the three closures below look it up by.
    l.processingStart = [processing](QString id, QString title) {
        BackgroundJobEntry e;
        e.id = id;
        e.title = title;
        e.state = ProcessingState::running;
        e.startedAt = QDateTime::currentDateTime();
        processing->upsert(e);
    };
    // An unknown id counts as not running.
    l.processingRunning = [processing](QString id) {
        const std::optional<BackgroundJobEntry> e = processing->findById(id);
        return e && e->state == ProcessingState::running;
    };
    // Progress for an id that has no entry is ignored, so a late report can't bring a removed job
    // back. The found entry is const; the with… calls build a changed one, for example 3 done of
    // 12, which upsert puts in its place.
    l.processingProgress = [processing](QString id, int done, int total, QString detail) {
        if (const std::optional<BackgroundJobEntry> e = processing->findById(id))
            processing->upsert(e->withDone(done).withTotal(total).withStep(detail));
    };
    // The presence of an error decides, not its text: even an empty string marks the job as
    // failed, and only an absent one marks it done.
    l.processingFinish = [processing](QString id, std::optional<QString> error) {
        if (const std::optional<BackgroundJobEntry> e = processing->findById(id))
            processing->upsert(e->withState(error ? ProcessingState::failed : ProcessingState::done)
                                   .withError(error)
                                   .withFinishedAt(QDateTime::currentDateTime()));
    };
}

}  // namespace

// Prepares the verifier and the move services, copies them into the links, then builds the screen
// and fills self last. The links hold plain pointers into root, open and prompts, so these must
// outlive the screen.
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
        // A null connection is returned as null instead of being wrapped, because
        // ServerEpisodeLists relies on having one.
        std::unique_ptr<servers::MediaServerConnection> c = servers::makeServerConnection(type, url, token);
        if (!c)
            return nullptr;
        return std::make_unique<ServerEpisodeLists>(std::move(c));
    };
    auto shared = std::make_shared<Verifier>(verifier);

    EpisodeMoveServices move;
    move.database = database.get();
    move.locks = &root.pathLocks();
    move.journal = &open.moveJournal();
    move.guard = &root.pathGuard();
    // Captures the shared database and not the plain pointer stored above, so the copies of move
    // made below also keep the database alive.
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
    // Format and platform are read at each call, so a changed setting counts from the next rename
    // on. With neither stored, a name is built as "Scene" for "Plex". The kind is fixed to TV.
    links.episodeVerify.rename.buildName = [preferences](const CorrectedNameRequest& r) {
        MediaNameRequest name;
        name.title = r.showName;
        name.season = r.season;
        name.episode = r.episode;
        name.episodeTitle = r.episodeTitle;
        name.extension = r.extension;
        name.kind = QStringLiteral("TV");
        name.format = preferences->getString(QStringLiteral("format")).value_or(QStringLiteral("Scene"));
        name.platform = preferences->getString(QStringLiteral("platform")).value_or(QStringLiteral("Plex"));
        return buildMediaFileName(name);
    };
    links.episodeVerify.rename.displayPathAfterMove = displayPathAfterMove;
    PathAccessGuard* guard = &root.pathGuard();
    links.episodeVerify.rename.renameFile = [guard](const QString& from, const QString& to) -> FsResult {
        // Both ends are checked before the disk is touched: an allowed source doesn't permit a
        // denied target, nor the reverse. EACCES makes a denial look like the system's own
        // refusal, so the caller needs no separate case for it.
        if (guard->denialReason(from) || guard->denialReason(to))
            return FsResult{EACCES};
        return renameNoReplace(from, to);
    };
    // Reduces the follow-up's result to whether the rename was recorded.
    links.episodeVerify.rename.followRename = [move](QString from, QString to) -> QCoro::Task<bool> {
        const FollowRenameResult followed =
            co_await followRename(move, QStringLiteral("rename"), from, QStringLiteral("Subtitle Manager"), to);
        co_return followed.recorded;
    };
    wireAudioSync(root, open, links.audioSync);
    // The offsets applied from here, over the page that holds the screen.
    auto self = std::make_shared<QPointer<QWidget>>();
    CompositionRoot* program = &root;
    OpenDatabase* opened = &open;
    security::PinPrompts* lock = &prompts;
    links.audioSync.openTrackRecord = [self, program, opened, lock] {
        // self is empty until the screen has been built and null again after it is destroyed; in
        // both cases there is no page to open from.
        if (!*self)
            return;
        // Runs when the page is opened, not here, so each opening gets a fresh selection. The
        // source text is the same "Subtitle Manager" that followRename is given above.
        const ScreenBuilder builder = [program, opened, lock] {
            return makeTrackRecordScreen(*program, *opened, *lock,
                                         std::make_shared<track_record_view::TrackRecordSelection>(),
                                         QStringLiteral("Subtitle Manager"), QStringLiteral("subtitle_offset"));
        };
        // openScreen reports whether it could show the page; if not, the user gets a note instead
        // of a click without effect.
        if (!openScreen(*self, builder))
            noteNotInThisBuild(*self, QStringLiteral("The Track Record screen"));
    };
    auto* screen = new SubtitleManagerScreen(links, parent);
    *self = screen;
    QPointer<AudioSyncTab> tab(screen->audioSyncTab());
    // Not awaited, so the screen is returned before the tools have been looked for; the tab learns
    // the answer later through setReady.
    markAudioSyncReady(tab);
    return screen;
}

}  // namespace pel::app
