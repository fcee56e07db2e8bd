// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/SortbayQueue.h"

#include "core/agent/AgentAiSettings.h"
#include "core/fs/FileOperations.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/types/PelError.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "database/access/TableWatch.h"
#include "database/queries/NamingQueries.h"
#include "database/queries/SortbayQueries.h"
#include "library/probe/ToolPaths.h"
#include "naming/sortbay/LetGoOnPool.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/UserMatchCarryOver.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <tuple>
#include <memory>
#include <utility>
#include <vector>

namespace pel {

namespace sortbay_detail {

// The meeting point of a walk on a pool thread and its time-out. Both hold this object, and
// whichever sets `settled` first finishes the promise; the other drops its result.
struct IntakeAnswer {
    QPromise<IntakeResult> promise;
    // `exchange(true)` returns the former value, so exactly one side sees false. Finishing the
    // promise without that test could answer it twice.
    std::atomic<bool> settled = false;
};

}  // namespace sortbay_detail

namespace {

const QString kQueueLog = QStringLiteral("Sortbay");

void clearPlaceholder(db::MediaItem& item)
{
    if (item.newName && queue_status::isPlaceholderName(*item.newName))
        item.newName = std::nullopt;
}

}  // namespace

// Turns the stored record into the planner's own item and reads the folder layouts key at the time
// of the call, so a changed layout counts from the next check on.
bool PlannerPlacement::isInTargetFolder(const db::MediaItem& item) const
{
    return m_planner.isInTargetFolder(DatabaseRegenerateNamesServices::fromRecord(item),
                                      NamingSettingsReader(m_preferences).folderLayoutsKey());
}

SortbayQueue::SortbayQueue(db::AppDatabase& database, PathAccessGuard& guard, QueueItemAnalyser& analyser,
                           QueueContentAnalyser& contentAnalyser, QueueMetadataLookups& lookups,
                           const QueuePlacement& placement, NotificationSink& notifications, IntakeEnvironment intake,
                           QObject* parent)
    : QObject(parent),
      m_database(database),
      m_guard(guard),
      m_analyser(analyser),
      m_contentAnalyser(contentAnalyser),
      m_lookups(lookups),
      m_placement(placement),
      m_notifications(notifications),
      m_intake(std::move(intake)),
      m_databaseProfiles(database),
      m_databaseChosenNames(database)
{
    // Fills in the defaults at construction, so the methods can dereference
    // `m_services.preferences` and `m_services.planner` even if the owner sets no services.
    setServices({});
}

// Replaces the whole set of services. One that is left out goes back to its default, even if an
// earlier call had supplied it.
void SortbayQueue::setServices(SortbayQueueServices services)
{
    if (!services.preferences)
        services.preferences = &m_unsetPreferences;
    if (!services.profiles)
        services.profiles = &m_databaseProfiles;
    if (!services.kinds)
        services.kinds = &m_libraryKinds;
    if (!services.ffprobe)
        services.ffprobe = appFfprobePath;
    if (!services.chosenNames) {
        // The function holds a pointer into this queue, so copies of it, such as those handed on
        // with a naming request, must not be called once the queue is destroyed.
        DatabaseChosenNames* names = &m_databaseChosenNames;
        services.chosenNames = [names](QString label) { return names->readOrNull(std::move(label)); };
    }
    if (!services.planner)
        services.planner = &m_layoutPlanner;
    if (!services.fingerprint)
        services.fingerprint = defaultQueueFingerprint();
    m_services = std::move(services);
}

QCoro::Task<int> SortbayQueue::applyChosenNamesToQueue()
{
    const NamingSettings settings = NamingSettingsReader(*m_services.preferences).namingSettings();
    const ChosenNamesSource chosen = m_services.chosenNames;
    // The `pel::` is needed: inside the class the method of the same name hides the free function.
    // The planner is passed by reference and has to live until the run ends.
    const int updated = co_await pel::applyChosenNamesToQueue(m_database, chosen, *m_services.planner, settings);
    co_return updated;
}

// Clears the shared flag first. Coroutines still waiting hold their own copy of that pointer, see
// false when they resume, and return before touching a member.
SortbayQueue::~SortbayQueue()
{
    *m_alive = false;
    m_itemProgress.dispose();
}

// --- intake -----------------------------------------------------------------

QCoro::Task<int> SortbayQueue::processPaths(QStringList paths)
{
    // The copy lives in the coroutine's frame, so the flag can still be read after a wait during
    // which the queue was destroyed. Reading `m_alive` itself at that point would touch freed
    // memory.
    const std::shared_ptr<bool> alive = m_alive;
    ++m_busy;
    QStringList allowed;
    QStringList refusals;
    int blocked = 0;
    // A reason from the guard means refusal; no value means the path may be read. Refused paths do
    // not stop the others from being taken in.
    for (const QString& path : std::as_const(paths)) {
        if (const std::optional<QString> reason = m_guard.denialReason(path)) {
            ++blocked;
            refusals.append(*reason);
        } else {
            allowed.append(path);
        }
    }
    // Replaced on every call, so an intake without refusals also clears the reasons of the one
    // before.
    m_lastRefusals = refusals;
    if (blocked > 0)
        logLine(kQueueLog, QStringLiteral("processPaths: blocked %1 path(s) outside sandbox").arg(blocked));
    // With nothing allowed the call ends here, before the database is read, and listeners are
    // still told so they can show the refusals.
    if (allowed.isEmpty()) {
        --m_busy;
        emit stateChanged();
        co_return 0;
    }
    // Merges without duplicates: with A and B under way, an intake of B and C gives A, B, C.
    QStringList adding = m_pathsBeingAdded;
    for (const QString& path : std::as_const(allowed))
        if (!adding.contains(path))
            adding.append(path);
    m_pathsBeingAdded = adding;
    emit stateChanged();

    std::exception_ptr failure;
    int added = 0;
    try {
        added = co_await addPaths(allowed);
    } catch (...) {
        // Held back so that the paths are first taken off the progress members and listeners are
        // told; it is thrown again at the end.
        failure = std::current_exception();
    }
    // The queue is gone, so its members are left alone. The count or the failure comes from this
    // frame and still reaches the caller.
    if (!*alive) {
        if (failure)
            std::rethrow_exception(failure);
        co_return added;
    }
    // Read from the members again after the wait, since `addPaths` has changed the counts in the
    // meantime.
    QHash<QString, std::optional<int>> counts = m_addedCountsByPath;
    QStringList being = m_pathsBeingAdded;
    for (const QString& path : std::as_const(allowed)) {
        counts.remove(path);
        being.removeOne(path);
    }
    m_addedCountsByPath = counts;
    m_pathsBeingAdded = being;
    m_busy = 0;
    emit stateChanged();
    if (failure)
        std::rethrow_exception(failure);
    co_return added;
}

// Loads the queued paths and fingerprints, walks the given paths one after another and inserts all
// found rows in a single transaction. The known sets pass from one walk to the next, so a later
// path is compared with what an earlier one added. Returns the number of rows.
QCoro::Task<int> SortbayQueue::addPaths(QStringList paths)
{
    const std::shared_ptr<bool> alive = m_alive;
    db::QueryResult queued = co_await db::queuePathsAndFingerprints(m_database);
    if (!*alive)
        co_return 0;
    // Off the interface thread: a large queue's paths take long to canonicalise.
    using KnownSets = std::pair<QSet<QString>, QSet<QString>>;
    // Runs on a pool thread, so it captures just the query result and nothing of the queue.
    std::function<KnownSets()> knowing = [queued = std::move(queued)]() {
        KnownSets known;
        known.first.reserve(qsizetype(queued.rows.size()));
        for (const db::Values& row : queued.rows) {
            if (row[0].isText())
                known.first.insert(lexicalCanonicalPath(row[0].text()));
            // Rows without a fingerprint are left out. An empty entry in the set could make
            // unrelated files without one look like duplicates.
            if (row[1].isText() && !row[1].text().isEmpty())
                known.second.insert(row[1].text());
        }
        return known;
    };
    KnownSets known = co_await runInPool(std::move(knowing));
    if (!*alive)
        co_return 0;
    QSet<QString> knownPaths = std::move(known.first);
    QSet<QString> knownHashes = std::move(known.second);

    QList<db::MediaItem> rows;
    // A large intake's rows and known sets hold a few strings per file: freed
    // on a pool thread rather than here, however the intake ends.
    const sortbay_detail::LetGoOnPool letGo(rows, knownPaths, knownHashes);
    db::PathIntakeCounts tally;
    QStringList undecodable;
    QHash<QString, std::optional<int>> counts = m_addedCountsByPath;
    // No value means the walk has not answered yet, which differs from a count of 0. With A and B
    // given, both start empty; once A yields 3 files the map holds 3 for A and still nothing for
    // B.
    for (const QString& path : std::as_const(paths))
        counts.insert(path, std::nullopt);
    m_addedCountsByPath = counts;
    emit stateChanged();

    for (const QString& path : std::as_const(paths)) {
        // Awaited one at a time on purpose: each walk needs the sets that the previous one may
        // have extended.
        IntakeResult result = co_await runIntakeWorker(path, knownPaths, knownHashes);
        if (!*alive)
            co_return 0;
        // A walk that timed out is counted here as well, as one unreadable entry.
        tally.add(result.counts);
        undecodable += result.undecodable;
        // The walk knows its own rows already; a walk given up on added none.
        // The sets before it are freed on the pool: a walk that added files
        // made its own copies, so these were the last holders.
        if (result.walked)
            db::releaseOffInterfaceThread(std::make_pair(std::exchange(knownPaths, std::move(result.knownPaths)),
                                                         std::exchange(knownHashes, std::move(result.knownHashes))));
        // Taken before the rows are moved out of `result` below; afterwards their number could no
        // longer be read from it.
        const int found = int(result.rows.size());
        if (rows.isEmpty())
            rows = std::move(result.rows);
        else
            rows.append(std::move(result.rows));
        // Copied from the member anew, because it may have changed during the wait for the walk.
        QHash<QString, std::optional<int>> now = m_addedCountsByPath;
        now.insert(path, found);
        m_addedCountsByPath = now;
        emit stateChanged();
    }

    // An intake that found nothing skips the transaction and starts no enrichment pass, but its
    // counts are still stored below.
    if (!rows.isEmpty()) {
        // Library files the user matched by hand start from that match.
        co_await carryUserMatches(m_database, rows);
        if (!*alive)
            co_return 0;
        // A coroutine lambda reads its captures from the function object, not from its own frame.
        // The object is therefore moved into `transaction`, and has to be kept until the returned
        // task is done.
        std::function<QCoro::Task<>(db::AppDatabase&)> insert = [rows](db::AppDatabase& tx) -> QCoro::Task<> {
            co_await insertIntakeRows(tx, rows);
        };
        co_await m_database.transaction(std::move(insert));
        // The rows are already stored at this point, so their number is returned, where the
        // earlier exits return 0.
        if (!*alive)
            co_return int(rows.size());
        // Judged per call: 1000 rows raise the flag, 999 do not. The next pass hands it to its
        // give-back guard.
        if (rows.size() >= 1000)
            *m_largeIntakeSincePass = true;
        // Started from the event loop, so the caller of the intake does not wait for the pass. If
        // a pass is already running, `enrichQueue` returns at once and that pass's reads of the
        // pending rows can find the new ones.
        QPointer<SortbayQueue> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                QCoro::connect(self->enrichQueue(), self.data(), [] {});
        });
    }
    // Reached only when no step threw, so a failed intake leaves the previous counts and
    // undecodable names in place.
    m_lastIntakeCounts = tally;
    m_lastUndecodable = undecodable;
    emit stateChanged();
    co_return int(rows.size());
}

// Races the walk on a pool thread against a timer and returns whichever answers first. A walk that
// ends after its time-out finds the answer settled and its rows are discarded.
QCoro::Task<IntakeResult> SortbayQueue::runIntakeWorker(QString path, QSet<QString> knownPaths,
                                                        QSet<QString> knownHashes)
{
    // A hung mount keeps its thread; the call goes on without it.
    auto shared = std::make_shared<sortbay_detail::IntakeAnswer>();
    shared->promise.start();
    QFuture<IntakeResult> answer = shared->promise.future();
    const IntakeEnvironment env = m_intake;
    // Everything is captured by value and `this` is left out, because a stalled walk can outlive
    // the queue. `mutable` allows the sets to be moved on into the walk.
    stallablePool()->start([shared, path, knownPaths, knownHashes, env]() mutable {
        try {
            IntakeResult result = intakeWorker(path, std::move(knownPaths), std::move(knownHashes), env);
            if (!shared->settled.exchange(true)) {
                shared->promise.addResult(std::move(result));
                shared->promise.finish();
            }
        } catch (...) {
            if (!shared->settled.exchange(true)) {
                shared->promise.setException(std::current_exception());
                shared->promise.finish();
            }
        }
    });
    // The time-out holds the answer only weakly: it waits for the whole limit
    // (minutes) after an intake has answered, and a strong hold would keep
    // every row of that intake alive until then.
    QTimer::singleShot(m_intake.limits.perPath, this, [weak = std::weak_ptr(shared)] {
        // The lock fails once the pool job has ended and let go of the answer, which means there
        // is nothing left to time out.
        const std::shared_ptr<sortbay_detail::IntakeAnswer> shared = weak.lock();
        if (!shared || shared->settled.exchange(true))
            return;
        // A path given up on yields no rows and counts as a single unreadable entry, however many
        // files lie below it.
        IntakeResult late;
        late.counts.unreadable = 1;
        shared->promise.addResult(std::move(late));
        shared->promise.finish();
    });
    // From here on the pool job is the one strong holder, so the shared answer goes away when the
    // job does instead of staying with this frame.
    shared.reset();
    IntakeResult result = co_await takeResult(std::move(answer));
    co_return result;
}

// --- enrichment pass ----------------------------------------------------------

void SortbayQueue::setRunning(bool running)
{
    // The two flags change together: the first keeps a second pass from starting, the second is
    // part of the progress that listeners read.
    m_enrichmentRunning = running;
    m_progress.running = running;
    // Also clears the lines of items whose worker stopped before it could remove them.
    if (!running)
        m_itemProgress.clear();
    emit stateChanged();
}

// Newest first and at most eight: a ninth error pushes out the oldest.
void SortbayQueue::addEnrichmentError(const QString& line)
{
    m_progress.recentErrors.prepend(line);
    while (m_progress.recentErrors.size() > 8)
        m_progress.recentErrors.removeLast();
    emit stateChanged();
}

// One pass over the waiting items: fetch show data in a batch, run the workers twice, analyse the
// content of what is still unsettled, align series by folder, check duplicates, then flush waiting
// arrivals. The liveness flag is tested before each step after the batch fetch. A failure skips
// the remaining steps, but not the clean-up after them.
QCoro::Task<> SortbayQueue::enrichQueue()
{
    // No wait lies between this test and `setRunning(true)`, so two calls on the queue's thread
    // cannot both get through.
    if (m_enrichmentRunning)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    setRunning(true);
    // Filled by both worker runs and read by the content analysis, which limits itself to items
    // this pass has handled.
    auto processed = std::make_shared<QSet<qint64>>();
    // A large intake and the pass after it leave their freed rows' pages
    // resident in the heap: given back as this pass's frame goes.
    const sortbay_detail::GiveBackAfterLargeIntake giveBack(m_largeIntakeSincePass);
    std::exception_ptr failure;
    try {
        const NamingSettingsReader settings(*m_services.preferences);
        if (settings.useTvdb() && settings.useOnlineMode())
            co_await batchPreFetchPending();
        if (*alive)
            co_await runEnrichmentWorkers(true, processed);
        // The second run starts with no claims, so items still pending, or added since, can be
        // claimed again. With `firstRun` false, a row that already has a real name and a show or
        // film id is settled without a look-up.
        if (*alive)
            co_await runEnrichmentWorkers(false, processed);
        if (*alive)
            co_await runContentAnalysisPhase(processed);
        if (*alive)
            co_await alignFolderSeries();
        if (*alive) {
            const QueueFingerprint fingerprint = m_services.fingerprint;
            co_await checkQueueDuplicates(m_database, std::nullopt, fingerprint);
        }
        if (*alive && !m_pendingArrivalIds.isEmpty() && m_flushArrivals) {
            // Copied before the call, so that replacing `m_flushArrivals` during the wait does not
            // destroy the function being run.
            std::function<QCoro::Task<>()> flush = m_flushArrivals;
            co_await flush();
        }
    } catch (...) {
        // Kept because `co_await` is not allowed inside a catch block, and the running flag has to
        // be reset and the sweep awaited before the failure goes on.
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    // Has to come before the restart below: a new `enrichQueue` would otherwise see the flag still
    // set and return at once.
    setRunning(false);
    co_await sweepLeakedItems();
    // Thrown before the check for pending rows, so a failed pass does not start itself again.
    if (failure)
        std::rethrow_exception(failure);
    if (!*alive)
        co_return;
    // Rows can arrive after the workers have finished, during the later steps. The follow-up pass
    // starts from a timer, so this frame and its give-back guard are gone first.
    if (co_await anyPending()) {
        if (!*alive)
            co_return;
        QPointer<SortbayQueue> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                QCoro::connect(self->enrichQueue(), self.data(), [] {});
        });
    }
}

// Lets the event loop run once 4 ms of work have gone by: after 3 ms it returns at once, after 4
// ms it yields. A timer not yet started counts as used up. The timer restarts after the yield, so
// time spent by the interface is not charged to the next slice.
QCoro::Task<> SortbayQueue::yieldWhenLong(QElapsedTimer& slice)
{
    if (slice.isValid() && slice.elapsed() < 4)
        co_return;
    co_await yieldToEventLoop();
    slice.start();
}

QCoro::Task<bool> SortbayQueue::anyPending()
{
    const bool any = co_await db::anyQueueItemWithStatus(m_database, QString(queue_status::pending));
    co_return any;
}

// Runs four workers that interleave at their waits. They share one set of claims, made anew for
// every run.
QCoro::Task<> SortbayQueue::runEnrichmentWorkers(bool firstRun, std::shared_ptr<QSet<qint64>> processed)
{
    auto inFlight = std::make_shared<QSet<qint64>>();
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < 4; ++i)
        workers.push_back(enrichmentWorker(firstRun, processed, inFlight));
    // Every worker is awaited so none outlives the run; the first failure goes on.
    std::exception_ptr failure;
    for (QCoro::Task<>& worker : workers) {
        try {
            co_await worker;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Claims waiting items one by one until every row it reads is already claimed or none is left.
// With ids 1 to 5 waiting and 1 to 3 claimed, the worker takes 4.
QCoro::Task<> SortbayQueue::enrichmentWorker(bool firstRun, std::shared_ptr<QSet<qint64>> processed,
                                             std::shared_ptr<QSet<qint64>> inFlight)
{
    const std::shared_ptr<bool> alive = m_alive;
    for (;;) {
        const QList<db::MediaItem> waiting =
            co_await db::firstFiveQueueItemsWithStatus(m_database, QString(queue_status::pending));
        if (!*alive)
            co_return;
        std::optional<db::MediaItem> claimed;
        // `inFlight` holds every id claimed in this run.
        for (const db::MediaItem& item : waiting) {
            if (!inFlight->contains(item.id)) {
                claimed = item;
                break;
            }
        }
        if (!claimed)
            co_return;
        const qint64 id = claimed->id;
        // Between the return of the read and this insert there is no wait, so no other worker on
        // this thread can claim the same id.
        inFlight->insert(id);
        processed->insert(id);
        std::exception_ptr failure;
        try {
            co_await enrichSingleItem(*claimed, firstRun);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive)
            co_return;
        // The id stays claimed for the rest of the run: another worker's read
        // taken before this item was saved still lists it as waiting.
        if (failure)
            std::rethrow_exception(failure);
        co_await yieldToEventLoop();
        if (!*alive)
            co_return;
    }
}

// Handles one item at once, outside the pass and regardless of whether one is running. The row is
// read afresh, and an id that has left the queue is ignored.
QCoro::Task<> SortbayQueue::enrichItemNow(qint64 id)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<db::MediaItem> row = co_await db::renameQueueItemById(m_database, id);
    if (!*alive || !row)
        co_return;
    co_await enrichSingleItem(*row, false);
}

// Gives a suggestion and leaves the row as it is; `acceptContentAnalysisMatch` is the step that
// applies one. The raw result is first filtered through `acceptedAnalysisResult` with the user's
// agent instructions.
QCoro::Task<std::optional<ContentAnalysisResult>> SortbayQueue::identifyEpisodeByContent(qint64 id)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<db::MediaItem> row = co_await db::renameQueueItemById(m_database, id);
    if (!*alive || !row)
        co_return std::nullopt;
    const ContentAnalysisSettings settings = readContentAnalysisSettings(*m_services.preferences);
    const db::MediaItem item = *row;
    const std::function<void(const QString&)> quiet = [](const QString&) {};
    const std::optional<ContentAnalysisResult> result =
        co_await m_contentAnalyser.analyseQueueItemByContent(item, settings, quiet);
    if (!*alive)
        co_return std::nullopt;
    const QString instructions = kAgentInstructions.read(*m_services.preferences);
    co_return acceptedAnalysisResult(result, instructions);
}

// Reads the row again, since it may have changed or left the queue after the suggestion was made.
// Naming settings are also those at the time of acceptance.
QCoro::Task<> SortbayQueue::acceptContentAnalysisMatch(qint64 id, ContentAnalysisResult result)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<db::MediaItem> row = co_await db::renameQueueItemById(m_database, id);
    if (!*alive || !row)
        co_return;
    db::MediaItem item = *row;
    ContentAnalysisNaming naming;
    naming.settings = NamingSettingsReader(*m_services.preferences).namingSettings();
    naming.planner = m_services.planner;
    naming.chosenNames = m_services.chosenNames;
    co_await applyContentAnalysis(m_database, item, std::move(result), std::move(naming));
}

// Works out the name without storing it. Returns nothing for a file whose kind is not named from
// its own parameters, such as a video.
QCoro::Task<std::optional<QString>> SortbayQueue::ruleBuiltNameFor(db::MediaItem item)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<FileParameterKind> kind =
        namingKindForFile(item.originalPath.isEmpty() ? item.fileName : item.originalPath, *m_services.kinds);
    if (!kind)
        co_return std::nullopt;
    const NamingSettingsReader settings(*m_services.preferences);
    const FileNamingOptions options = co_await fileNamingOptionsForKind(settings, *kind, *m_services.profiles);
    if (!*alive)
        co_return std::nullopt;
    const std::optional<QString> name =
        co_await nameForNonVideoFile(item.originalPath, options, *m_services.kinds, m_services.ffprobe);
    co_return name;
}

// Names the settled non-video rows anew by the current rules and returns how many were written.
// Pending, review and error rows are not read.
QCoro::Task<int> SortbayQueue::reapplyNamingRulesToQueue()
{
    const std::shared_ptr<bool> alive = m_alive;
    // A rule changed again while an earlier walk runs: the earlier one stops,
    // and the later one names the rows by the rules as they are now.
    const quint64 request = ++m_reapplyRequests;
    QList<db::MediaItem> rows = co_await db::queueItemsWithEitherStatus(m_database, QString(queue_status::ready),
                                                                        QString(queue_status::noAction));
    // Every settled row of a large queue: freed on the pool, however the walk ends.
    const sortbay_detail::LetGoOnPool letGo(rows);
    if (!*alive || request != m_reapplyRequests)
        co_return 0;
    const NamingSettingsReader settings(*m_services.preferences);
    // Fetched once per kind for the whole run.
    QHash<int, FileNamingOptions> optionsByKind;
    int changed = 0;
    QElapsedTimer slice;
    slice.start();
    // A copy, so that the changes below leave the list itself, which is shared with the guard
    // above, untouched.
    for (db::MediaItem row : std::as_const(rows)) {
        // Most rows are videos, passed over without a wait: the walk lets the
        // interface draw between slices.
        co_await yieldWhenLong(slice);
        if (!*alive || request != m_reapplyRequests)
            co_return changed;
        // A name set by the user outranks the rules, so such a row is passed over.
        if (row.customNameApplied || (row.status != queue_status::ready && row.status != queue_status::noAction))
            continue;
        const std::optional<FileParameterKind> kind =
            namingKindForFile(row.originalPath.isEmpty() ? row.fileName : row.originalPath, *m_services.kinds);
        if (!kind)
            continue;
        if (!optionsByKind.contains(int(*kind))) {
            const FileNamingOptions options = co_await fileNamingOptionsForKind(settings, *kind, *m_services.profiles);
            // Each wait can let a newer request in. If this walk holds request 1 and the counter
            // now says 2, it stops and returns what it has written so far.
            if (!*alive || request != m_reapplyRequests)
                co_return changed;
            optionsByKind.insert(int(*kind), options);
        }
        const FileNamingOptions options = optionsByKind.value(int(*kind));
        const std::optional<QString> name =
            co_await nameForNonVideoFile(row.originalPath, options, *m_services.kinds, m_services.ffprobe);
        if (!*alive || request != m_reapplyRequests)
            co_return changed;
        // Kept for comparison: a row whose name and status come out the same is neither written
        // nor counted, which spares the table a needless change.
        const std::optional<QString> before = row.newName;
        const QString beforeStatus = row.status;
        // No name, or the name the file already has, leaves nothing to rename, so the proposal is
        // dropped as well.
        if (!name || *name == row.fileName) {
            row.newName = std::nullopt;
            row.status = QString(queue_status::noAction);
        } else {
            row.newName = *name;
            row.status = QString(queue_status::ready);
            if (m_placement.isInTargetFolder(row))
                row.status = QString(queue_status::noAction);
        }
        if (row.newName == before && row.status == beforeStatus)
            continue;
        co_await m_database.putMediaItem(row);
        // The request number is not tested here, because the row just written still has to be
        // counted; the next turn of the loop tests it.
        if (!*alive)
            co_return changed;
        ++changed;
    }
    co_return changed;
}

// Wraps `enrichItem` so that one bad item does not stop its worker: the failure is stored on the
// row, listed, logged and sent as a notification instead of being passed on.
QCoro::Task<> SortbayQueue::enrichSingleItem(db::MediaItem item, bool firstRun)
{
    const std::shared_ptr<bool> alive = m_alive;
    co_await yieldToEventLoop();
    if (!*alive)
        co_return;
    const QString fileName = item.fileName;
    m_itemProgress.setItemProgress(item.id, fileName,
                                   firstRun ? QStringLiteral("API pass...") : QStringLiteral("Starting..."));
    std::exception_ptr failure;
    try {
        // The item goes in by reference, so after a failure it carries whatever was filled in
        // before the throw, and is saved that way.
        co_await enrichItem(item, m_itemProgress.progressCallback(item.id, fileName), firstRun);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (failure) {
        const QString error = errorText(failure);
        const QString line = fileName + QStringLiteral(": ") + error;
        addEnrichmentError(line);
        logLine(kQueueLog, QStringLiteral("_enrichSingleItem error: ") + line);
        // Leaving "Pending" matters: a row still waiting would be claimed again by the next run.
        item.status = QString(queue_status::error);
        clearPlaceholder(item);
        // Added below the earlier log, so the messages of previous attempts stay readable.
        item.errorLog = item.errorLog.value_or(QString()) + QLatin1Char('\n') + error;
        try {
            co_await m_database.putMediaItem(item);
        } catch (...) {
            // Failing to save the error is only logged; the notification and the removal of the
            // progress line still follow.
            logLine(kQueueLog, QStringLiteral("putMediaItem failed while saving error state for ") + fileName +
                                   QStringLiteral(": ") + errorText(std::current_exception()));
        }
        if (!*alive)
            co_return;
        QVariantMap details{{QStringLiteral("file"), fileName}, {QStringLiteral("error"), error}};
        try {
            co_await m_notifications.notify(QStringLiteral("enrichmentFailed"), details);
        } catch (...) {
            logLine(kQueueLog,
                    QStringLiteral("enrichmentFailed notification not sent: ") + errorText(std::current_exception()));
        }
        if (!*alive)
            co_return;
    }
    m_itemProgress.removeItemProgress(item.id);
}

// Picks one of four ways for an item: a missing file becomes an error, a non-video file is named
// from itself, a row that needs it goes through duplicate check and analysis, and an already
// matched row just gets its final status.
QCoro::Task<> SortbayQueue::enrichItem(db::MediaItem& item, std::function<void(const QString&)> progress, bool firstRun)
{
    const std::shared_ptr<bool> alive = m_alive;
    // A row without a stored path skips this test and goes on by its file name.
    if (!item.originalPath.isEmpty() && !QFileInfo::exists(item.originalPath)) {
        item.status = QString(queue_status::error);
        item.newName = std::nullopt;
        item.errorLog = QStringLiteral(
                            "File not found on disk — it may have been moved, renamed, or deleted "
                            "outside PEL.\nLast known location: ") +
                        item.originalPath +
                        QStringLiteral("\nRemove the item from the list, or re-import it from its new location.");
        co_await m_database.putMediaItem(item);
        co_return;
    }
    const std::optional<FileParameterKind> kind =
        namingKindForFile(item.originalPath.isEmpty() ? item.fileName : item.originalPath, *m_services.kinds);
    if (kind) {
        co_await nameFromFile(item, *kind, progress);
        co_return;
    }
    // "Fetching details..." and "Queued..." stand in for a name a match by hand
    // is waiting on; skipping the look-up would leave the row waiting for ever.
    const bool unnamed =
        !item.newName || queue_status::isPlaceholderName(*item.newName) || (!item.tvdbId && !item.tmdbId);
    // Example: a row with a real name and a TMDB id is analysed in the first run, but in the
    // second, or through `enrichItemNow`, it goes straight to the status step at the end.
    if (firstRun || unnamed) {
        const QueueFingerprint fingerprint = m_services.fingerprint;
        // Tested before the analysis, so an exact copy costs no look-up.
        if (co_await markExactBinaryDuplicate(m_database, item, fingerprint))
            co_return;
        if (!*alive)
            co_return;
        co_await m_analyser.analyseMediaItem(item, progress);
        if (!*alive)
            co_return;
        const std::optional<ChosenNames> chosen = co_await m_services.chosenNames(QStringLiteral("Sortbay"));
        if (!*alive)
            co_return;
        // Without any chosen name there is nothing to lay over the proposal.
        if (chosen && !chosen->rows().isEmpty()) {
            const NamingSettings s = NamingSettingsReader(*m_services.preferences).namingSettings();
            const NameFormatOptions options{s.format, s.platform, s.layoutsKey, s.wordCapitalization,
                                            s.multiEpTitleMode};
            QueueNamingItem named = DatabaseRegenerateNamesServices::fromRecord(item);
            // The record takes over the new naming only when the planner returns true; otherwise
            // the analyser's proposal stands.
            if (m_services.planner->regenerateName(named, *chosen, options, false))
                DatabaseRegenerateNamesServices::applyItem(item, named);
        }
        if (item.status == queue_status::pending) {
            // A pending item would be claimed again by every later run.
            logLine(kQueueLog,
                    QStringLiteral("analysis left ") + item.fileName + QStringLiteral(" pending; it goes to review"));
            item.status = QString(queue_status::review);
        }
        // Comes after the chosen names, so the check sees the final proposal. It overrides
        // whatever status the analysis set, "Review" included.
        if (m_placement.isInTargetFolder(item))
            item.status = QString(queue_status::noAction);
        co_await m_database.putMediaItem(item);
        if (!*alive)
            co_return;
        m_analyser.rememberIdentifiedShow(item);
        co_return;
    }
    // Searches the JSON as text, allowing at most one space after the colon: `"_tvdbOnly":true`
    // and `"_tvdbOnly": true` match, two spaces do not.
    static const QRegularExpression tvdbOnly(QStringLiteral(R"("_tvdbOnly": ?true)"));
    const bool onlyTvdb = item.candidatesJson && tvdbOnly.match(*item.candidatesJson).hasMatch();
    // A row that has already left "Pending" keeps its status and is not written again.
    if (item.status != queue_status::pending)
        co_return;
    // A match found on TheTVDB alone is put before the user; any other existing match is ready to
    // approve.
    item.status = QString(onlyTvdb ? queue_status::review : queue_status::ready);
    co_await m_database.putMediaItem(item);
}

// Names a non-video file from its own parameters and stores the row as "Ready" or "No Action",
// without consulting the metadata services.
QCoro::Task<> SortbayQueue::nameFromFile(db::MediaItem& item, FileParameterKind kind,
                                         std::function<void(const QString&)> progress)
{
    const std::shared_ptr<bool> alive = m_alive;
    progress(QStringLiteral("Reading the file…"));
    const NamingSettingsReader settings(*m_services.preferences);
    const FileNamingOptions options = co_await fileNamingOptionsForKind(settings, kind, *m_services.profiles);
    if (!*alive)
        co_return;
    const std::optional<QString> name =
        co_await nameForNonVideoFile(item.originalPath, options, *m_services.kinds, m_services.ffprobe);
    if (!*alive)
        co_return;
    if (!name || *name == item.fileName) {
        item.newName = std::nullopt;
        item.status = QString(queue_status::noAction);
    } else {
        item.newName = *name;
        item.status = QString(queue_status::ready);
        if (m_placement.isInTargetFolder(item))
            item.status = QString(queue_status::noAction);
    }
    // A message from an earlier failed attempt no longer applies once this one has gone through.
    item.errorLog = std::nullopt;
    item.matchDebugLog = item.matchDebugLog.value_or(QString()) + QStringLiteral("\n[file-params] ") +
                         fileParameterKindName(kind) + QStringLiteral(": named from the file, no lookup");
    co_await m_database.putMediaItem(item);
}

// Tries to settle TV rows by their content when the automatic fallback is on and a source is
// available. It takes rows that this pass handled, that are still in "Review" or "Pending", and
// that already have a show id.
QCoro::Task<> SortbayQueue::runContentAnalysisPhase(std::shared_ptr<QSet<qint64>> processed)
{
    const std::shared_ptr<bool> alive = m_alive;
    const ContentAnalysisSettings settings = readContentAnalysisSettings(*m_services.preferences);
    if (!settings.autoFallback || !settings.anySource() || processed->isEmpty())
        co_return;
    const QList<db::MediaItem> rows = co_await db::queueItemsOfTypeWithEitherStatus(
        m_database, QString(queue_status::review), QString(queue_status::pending), QStringLiteral("TV"));
    if (!*alive)
        co_return;
    QList<db::MediaItem> kept;
    for (const db::MediaItem& row : rows)
        if (processed->contains(row.id) && (row.tmdbId || row.tvdbId))
            kept.append(row);
    if (kept.isEmpty())
        co_return;
    if (NamingSettingsReader(*m_services.preferences).useTvdb()) {
        QList<QPair<qint64, qint64>> pairs;
        for (const db::MediaItem& row : std::as_const(kept)) {
            if (!row.tvdbId)
                continue;
            // A row without a season counts as season 1. Three rows of show 70 with no season,
            // season 1 and season 2 give two pairs: (1, 70) and (2, 70).
            const QPair<qint64, qint64> pair{row.season.value_or(1), *row.tvdbId};
            if (!pairs.contains(pair))
                pairs.append(pair);
        }
        if (!pairs.isEmpty()) {
            try {
                // Fetches the seasons ahead in one go. This is only a shortcut, so a failure is
                // logged and the analysis goes on.
                co_await m_lookups.fetchSeasons(pairs);
            } catch (const std::exception& error) {
                logTagged(
                    QStringLiteral("Phase3"),
                    QStringLiteral("Batch pre-fetch failed (items will fetch individually): ") + errorText(error));
            }
            if (!*alive)
                co_return;
        }
    }
    for (const db::MediaItem& row : std::as_const(kept)) {
        co_await analyseQueueItemContent(row, settings);
        if (!*alive)
            co_return;
    }
}

// Analyses one row and applies the result if it is accepted. A rejected result leaves the row as
// it was, and a standard exception is logged, so the phase moves on to the next row.
QCoro::Task<> SortbayQueue::analyseQueueItemContent(db::MediaItem item, ContentAnalysisSettings settings)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString fileName = item.fileName;
    m_itemProgress.setItemProgress(item.id, fileName, QStringLiteral("Content analysis..."));
    try {
        const std::optional<ContentAnalysisResult> result = co_await m_contentAnalyser.analyseQueueItemByContent(
            item, settings, m_itemProgress.progressCallback(item.id, fileName));
        if (!*alive)
            co_return;
        const QString instructions = kAgentInstructions.read(*m_services.preferences);
        const std::optional<ContentAnalysisResult> accepted = acceptedAnalysisResult(result, instructions);
        if (accepted) {
            ContentAnalysisNaming naming;
            naming.settings = NamingSettingsReader(*m_services.preferences).namingSettings();
            naming.planner = m_services.planner;
            naming.chosenNames = m_services.chosenNames;
            co_await applyContentAnalysis(m_database, item, *accepted, naming);
        }
    } catch (const std::exception& error) {
        logTagged(QStringLiteral("Phase3"),
                  QStringLiteral("Content analysis error for ") + fileName + QStringLiteral(": ") + errorText(error));
    }
    if (!*alive)
        co_return;
    m_itemProgress.removeItemProgress(item.id);
}

// Finds rows left in "Processing..." after the workers have ended and moves them to "Review" with
// a note. Without this they would keep a busy status that nothing in the pass resolves.
QCoro::Task<> SortbayQueue::sweepLeakedItems()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        const QList<db::MediaItem> leaked =
            co_await db::queueItemsWithStatus(m_database, QString(queue_status::processing));
        for (db::MediaItem item : leaked) {
            if (!*alive)
                co_return;
            logLine(kQueueLog, QStringLiteral("[Queue] enrichment leaked without a terminal state: ") + item.fileName +
                                   QStringLiteral(" (id ") + QString::number(item.id) + QStringLiteral(", newName \"") +
                                   item.newName.value_or(QString()) + QStringLiteral("\")"));
            // "Review" rather than "Pending", so that a row which got stuck once is not picked up
            // again by the follow-up pass.
            item.status = QString(queue_status::review);
            clearPlaceholder(item);
            item.errorLog = item.errorLog.value_or(QString()) +
                            QStringLiteral(
                                "\nProcessing did not finish for this item — send it to the renamer "
                                "again to retry.");
            co_await m_database.putMediaItem(item);
        }
    } catch (...) {
        // Swallowed after logging, so that `enrichQueue` can still report the failure of the pass
        // itself.
        logLine(kQueueLog, QStringLiteral("[Queue] leaked-item sweep failed: ") + errorText(std::current_exception()));
    }
}

}  // namespace pel
