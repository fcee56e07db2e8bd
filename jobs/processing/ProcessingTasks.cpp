// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/processing/ProcessingTasks.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "database/queries/SortbayQueries.h"
#include "library/identify/LibraryIdentify.h"
#include "library/scan/FileEnrichment.h"
#include "library/scan/ScanState.h"
#include "media/analysis/TranscodeAnalysis.h"
#include "media/transcode/TranscodeJob.h"
#include "naming/engine/QueueProgressNotifier.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/sortbay/run/RenameRunParts.h"
#include "pipelines/run/PipelineRunQueue.h"
#include "servers/matchcheck/MatchChecker.h"
#include "subtitles/balance/AudioBalanceBatch.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/timing/SubtitleSyncCheck.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

// Builds task rows on demand from the progress state of separate services and merges them with the
// stored entries of the processing center. The row builders share runningRow, give no rows for an
// idle service, and set ids that decide which stored entries a live row replaces. ProcessingTasks
// keeps one row callback per source and calls them at each read, so a change signal carries no
// data and only says that a new read is due. For the Sortbay intake, SortbayIntakeFeed pushes
// database counts and queue signals into SortbayIntakeCounters, whose rows() turns them into a
// row.
BackgroundJobEntry runningRow(QString id, QString title, QString step, qint64 done, std::optional<qint64> total)
{
    BackgroundJobEntry e;
    e.id = std::move(id);
    e.title = std::move(title);
    e.step = std::move(step);
    e.done = done;
    e.total = total;
    e.state = ProcessingState::running;
    return e;
}

// Totals "from 1": below 1 there is no total.
std::optional<qint64> fromOne(qint64 total)
{
    return total >= 1 ? std::optional<qint64>(total) : std::nullopt;
}

// Done, failed and cancelled share the last rank, so finished entries are ordered among themselves
// by time and not by outcome.
int rank(ProcessingState state)
{
    switch (state) {
        case ProcessingState::running: return 0;
        case ProcessingState::queued: return 1;
        default: return 2;
    }
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

}  // namespace

// The set holds live ids only and is complete before anything is appended. A stored entry gives
// way to a live row with its id, but duplicates within either list all stay.
QList<BackgroundJobEntry> mergeProcessingTasks(QList<BackgroundJobEntry> live, const QList<BackgroundJobEntry>& stored)
{
    QSet<QString> liveIds;
    liveIds.reserve(live.size());
    for (const BackgroundJobEntry& e : live)
        liveIds.insert(e.id);
    live.reserve(live.size() + stored.size());
    for (const BackgroundJobEntry& e : stored)
        if (!liveIds.contains(e.id))
            live.append(e);
    // An entry without a finish time counts as the epoch and so sinks below those that finished
    // later.
    const auto finishKey = [](const BackgroundJobEntry& e) {
        return e.finishedAt ? e.finishedAt->toMSecsSinceEpoch() : qint64(0);
    };
    // For running and queued entries of equal rank the comparison is false both ways, so the
    // stable sort keeps the order they came in: live rows in source order, then stored ones.
    std::stable_sort(live.begin(), live.end(), [&](const BackgroundJobEntry& a, const BackgroundJobEntry& b) {
        const int ra = rank(a.state), rb = rank(b.state);
        if (ra != rb)
            return ra < rb;
        return ra == 2 && finishKey(a) > finishKey(b);
    });
    return live;
}

QList<BackgroundJobEntry> rootScanRows(const ScanState& scans)
{
    QList<qint64> roots(scans.scanningRoots.begin(), scans.scanningRoots.end());
    // Sorted by root id so that the rows keep their places from one read to the next, whatever
    // order the container iterates in.
    std::sort(roots.begin(), roots.end());
    QList<BackgroundJobEntry> rows;
    for (const qint64 root : roots) {
        const RootScanProgress p = scans.progress.value(root);
        // While the listing runs its running total is what was found so far.
        const QString step = p.currentPath.isEmpty() ? QString::number(p.total.value_or(0)) + QStringLiteral(" found")
                                                     : fileNameOf(p.currentPath);
        // The total is withheld until it is final. While it still grows, a fraction or time
        // estimate made from it would jump back and forth, so the row shows only the processed
        // count.
        std::optional<qint64> total;
        if (p.totalFinal && p.total)
            total = *p.total;
        BackgroundJobEntry e = runningRow(QStringLiteral("index:") + QString::number(root),
                                          QStringLiteral("Indexing folder"), step, p.processed, total);
        // estimateTimeLeft tests only that a start is present, not that it is valid, so an invalid
        // time is left unset here.
        if (p.startedAt.isValid())
            e.startedAt = p.startedAt;
        rows.append(e);
    }
    return rows;
}

QList<BackgroundJobEntry> transcodeQueueRows(const QList<TranscodeJob>& jobs)
{
    QList<BackgroundJobEntry> rows;
    for (const TranscodeJob& job : jobs) {
        // Queued, pending and analyzing all show as waiting. Any status besides these and running
        // gets no row.
        const bool waiting = job.status == TranscodeStatus::queued || job.status == TranscodeStatus::pending ||
                             job.status == TranscodeStatus::analyzing;
        const bool running = job.status == TranscodeStatus::running;
        if (!waiting && !running)
            continue;
        // A job without an id is keyed by its job number instead, so the row still has an id to
        // merge by.
        const QString id = QStringLiteral("transcode:") + QString::number(job.id.value_or(job.jobNumber));
        const QString step = job.fileName.isEmpty() ? fileNameOf(job.inputPath) : job.fileName;
        BackgroundJobEntry e = runningRow(id, QStringLiteral("Transcode · ") + job.profileName, step, 0, std::nullopt);
        if (waiting) {
            e.state = ProcessingState::queued;
        } else {
            // The progress fraction becomes whole percent on a scale of 100: 0.456 gives 46. No
            // start time is set, so these rows show no time left.
            e.done = qint64(std::lround(job.progress * 100.0));
            e.total = 100;
            e.isPercent = true;
        }
        rows.append(e);
    }
    return rows;
}

QList<BackgroundJobEntry> transcodeSetupRows(const QStringList& startingPaths)
{
    QList<BackgroundJobEntry> rows;
    // Keyed by path under its own prefix, so a setup row and a queue row never share an id. With 0
    // done and no total, the progress text stays empty.
    for (const QString& path : startingPaths)
        rows.append(runningRow(QStringLiteral("transcode_setup:") + path, QStringLiteral("Transcode"),
                               QStringLiteral("Starting… ") + fileNameOf(path), 0, std::nullopt));
    return rows;
}

QList<BackgroundJobEntry> subtitleGenerationRows(const QList<SubtitleGenQueueEntry>& jobs)
{
    QList<BackgroundJobEntry> rows;
    for (const SubtitleGenQueueEntry& job : jobs) {
        if (job.status != SubtitleGenRunStatus::running)
            continue;
        const QString name = fileNameOf(job.request.path);
        // A requested cancel takes precedence over the job's message, and the file name stands in
        // when there is no message. The row stays until the status leaves running.
        const QString step = job.cancelRequested ? QStringLiteral("Cancelling ") + name + QStringLiteral("…")
                                                 : job.message.value_or(name);
        rows.append(runningRow(QStringLiteral("subtitle_gen:") + job.key, QStringLiteral("Subtitle generation"), step,
                               job.chunksDone, fromOne(job.totalChunks)));
    }
    return rows;
}

QList<BackgroundJobEntry> audioBalanceRows(const AudioBalanceBatchState& state)
{
    if (state.status != AudioBalanceBatchStatus::running)
        return {};
    BackgroundJobEntry e =
        runningRow(QStringLiteral("audio_balance"), QStringLiteral("Audio balance analysis"),
                   state.currentPath ? fileNameOf(*state.currentPath) : QString(), state.done, fromOne(state.total));
    // With a start time and a total of at least 1 this row can qualify for a time estimate.
    e.startedAt = state.startedAt;
    return {e};
}

QList<BackgroundJobEntry> fileDataRows(const FileDataRefreshState& state)
{
    if (!state.running)
        return {};
    return {runningRow(QStringLiteral("file_data"), QStringLiteral("File data"), state.current, state.done,
                       fromOne(state.total))};
}

QList<BackgroundJobEntry> transcodeAnalysisRows(const TranscodeAnalysisSnapshot& state)
{
    // Analyzing is tested first, so at most one row is returned even if both flags are set. The
    // step names the file in hand, one past those scanned: 4 scanned gives "Estimating file 5".
    if (state.isAnalyzing)
        return {runningRow(QStringLiteral("transcode_analysis"), QStringLiteral("Shrink & Convert analysis"),
                           QStringLiteral("Estimating file ") + QString::number(state.filesScanned + 1),
                           state.filesScanned, std::nullopt)};
    // Here the total is known, so the row has a fraction: with 2 of 10 measured the step reads
    // "Sample 3 of 10" and done is 2.
    if (state.isMeasuring)
        return {runningRow(QStringLiteral("transcode_measure"), QStringLiteral("Measuring savings"),
                           QStringLiteral("Sample %1 of %2").arg(state.measuredCount + 1).arg(state.measureTotal),
                           state.measuredCount, fromOne(state.measureTotal))};
    return {};
}

QList<BackgroundJobEntry> sortbayLookupRows(const QList<QueueItemProgress>& lookups)
{
    QList<BackgroundJobEntry> rows;
    // The "sb:" prefix keeps these ids apart from the "sortbay" id of the intake row, so both
    // kinds can be listed together.
    for (const QueueItemProgress& lookup : lookups)
        rows.append(runningRow(QStringLiteral("sb:") + QString::number(lookup.itemId), QStringLiteral("Sortbay lookup"),
                               lookup.fileName + QStringLiteral(" — ") + lookup.statusText, 0, std::nullopt));
    return rows;
}

QList<BackgroundJobEntry> subtitleSyncRows(const SubtitleSyncBatchState& state)
{
    if (!state.running)
        return {};
    BackgroundJobEntry e = runningRow(QStringLiteral("subtitle_sync"), QStringLiteral("Subtitle audio sync"),
                                      state.currentLabel, state.done, fromOne(state.total));
    if (state.startedAt.isValid())
        e.startedAt = state.startedAt;
    return {e};
}

QList<BackgroundJobEntry> matchCheckRows(const matchcheck::BackgroundTaskState& state)
{
    // Scanning and fixing share one row and one id, so passing from one to the other does not add
    // a second entry.
    if (!state.scanning && !state.fixing)
        return {};
    return {runningRow(QStringLiteral("match_check"), QStringLiteral("Match check"), state.progressLabel, state.done,
                       fromOne(state.total))};
}

QList<BackgroundJobEntry> identifyRows(const IdentifyProgress& progress)
{
    if (!progress.running)
        return {};
    // The phase is shown only when there is no message. No total is passed, so progress shows as a
    // bare count.
    const QString step = progress.message.isEmpty() ? progress.phase : progress.message;
    return {runningRow(QStringLiteral("identify"), QStringLiteral("Identify library items"), step, progress.done,
                       std::nullopt)};
}

QList<BackgroundJobEntry> renameRows(const RenameProgress& progress)
{
    // No running flag is read here: a rename counts as under way while done is below a positive
    // total, and its row goes as soon as the two are equal.
    if (progress.total <= 0 || progress.done >= progress.total)
        return {};
    const QString step = progress.currentName.value_or(progress.statusText);
    return {
        runningRow(QStringLiteral("rename"), QStringLiteral("Renaming files"), step, progress.done, progress.total)};
}

// An empty now makes the system clock stamp the burst start; a given function replaces it in both
// places where a start is set.
SortbayIntakeCounters::SortbayIntakeCounters(std::function<QDateTime()> now, QObject* parent)
    : QObject(parent), m_now(std::move(now))
{}

// The start is stamped when the count rises from 0 and kept while it stays at 1 or more: counts of
// 0, 5, 3 keep the time of the 5. Reaching 0 clears it, and so does a missing count.
void SortbayIntakeCounters::setPendingCount(std::optional<int> count)
{
    m_pending = count.value_or(0);
    // Marks the start of each burst of pending lookups.
    if (m_pending < 1)
        m_startedAt.reset();
    else if (!m_startedAt)
        m_startedAt = m_now ? m_now() : QDateTime::currentDateTime();
    emit changed();
}

void SortbayIntakeCounters::setBatchTotal(int total)
{
    m_batchTotal = total;
    emit changed();
}

void SortbayIntakeCounters::setTitleLookupProgress(std::optional<std::pair<int, int>> doneOfTotal)
{
    m_titleLookups = doneOfTotal;
    emit changed();
}

void SortbayIntakeCounters::setLookupsRunning(bool running)
{
    // Without this return, a repeated "running" report in the middle of a pass would set the start
    // time anew and lose the elapsed time.
    if (running == m_lookupsRunning)
        return;
    m_lookupsRunning = running;
    // Rows that waited with no pass began nothing: the lookups start now.
    if (running && m_pending >= 1)
        m_startedAt = m_now ? m_now() : QDateTime::currentDateTime();
    emit changed();
}

QList<BackgroundJobEntry> SortbayIntakeCounters::rows() const
{
    const int p = m_pending, t = m_batchTotal;
    // A row waiting with no pass to take it (a pipeline's, one left at a stop)
    // is taken up by the next pass; until then nothing runs for it.
    if (p <= 0 || !m_lookupsRunning)
        return {};
    const QString id = QStringLiteral("sortbay"), title = QStringLiteral("Sortbay lookups");
    // Title lookup progress, while there is any, replaces the file count. This row carries no
    // start time and so gets no time estimate.
    if (m_titleLookups) {
        const auto [done, total] = *m_titleLookups;
        return {runningRow(id, title, QStringLiteral("looking up titles: %1 of %2").arg(done).arg(total), done, total)};
    }
    // With 4 pending of a batch of 10, 6 are done and the step reads "file 7 of 10". If pending is
    // not below the batch total, as with 5 of 5, the step is "5 waiting" with 0 done.
    BackgroundJobEntry e =
        p < t ? runningRow(id, title, QStringLiteral("file %1 of %2").arg(t - p + 1).arg(t), t - p, fromOne(t))
              : runningRow(id, title, QString::number(p) + QStringLiteral(" waiting"), 0, fromOne(t));
    e.startedAt = m_startedAt;
    return {e};
}

QList<BackgroundJobEntry> pipelineRunRows(const PipelineRunQueue& queue)
{
    const int pending = queue.pendingCount();
    if (!queue.isRunning() && pending < 1)
        return {};
    QStringList running = queue.runningPathsSnapshot();
    // Sorting keeps the named file steady from read to read while the same files run; the rest are
    // summed up as "and 2 more".
    running.sort();
    QString step;
    if (running.isEmpty())
        step = QString::number(pending) + QStringLiteral(" waiting");
    else if (running.size() == 1)
        step = QFileInfo(running.front()).fileName();
    else
        step = QFileInfo(running.front()).fileName() + QStringLiteral(" and ") + QString::number(running.size() - 1) +
               QStringLiteral(" more");
    // This count is added both to the finished files and to the total, so it has to cover files
    // that are no longer listed. With 3 such files and 5 listed, 2 of them failed, the row shows 5
    // of 8.
    const int left = queue.doneCount();
    const qsizetype listed = queue.entries().size();
    // Finished files still listed (done with where they went, failed, for review, ...) count as finished.
    qint64 finished = left;
    for (const RunQueueEntry& entry : queue.entries())
        if (entry.state != QLatin1String("pending") && entry.state != QLatin1String("running"))
            ++finished;
    // With nothing listed there is no total, so the row falls back to a bare count of finished
    // files.
    BackgroundJobEntry e = runningRow(QStringLiteral("pipeline_run"), QStringLiteral("Pipeline run"), step, finished,
                                      listed == 0 ? std::nullopt : std::optional<qint64>(left + listed));
    // Files that wait while the queue is not running make a queued row, which runningTaskCount
    // leaves out.
    e.state = queue.isRunning() ? ProcessingState::running : ProcessingState::queued;
    return {e};
}

// Both the queue and the database may be null; the part that depends on a null one is then not set
// up.
SortbayIntakeFeed::SortbayIntakeFeed(SortbayIntakeCounters& counters, std::shared_ptr<db::AppDatabase> database,
                                     SortbayQueue* queue, QObject* parent)
    : QObject(parent), m_counters(counters), m_database(std::move(database))
{
    if (queue) {
        connect(queue, &SortbayQueue::lookupProgressChanged, this,
                [this, queue] { m_counters.setTitleLookupProgress(queue->lookupProgress()); });
        connect(queue, &SortbayQueue::stateChanged, this,
                [this, queue] { m_counters.setLookupsRunning(queue->enrichmentRunning()); });
        // The signal tells only of later changes, so the state at construction is read once here;
        // a pass already under way would otherwise go unnoticed until the next signal.
        m_counters.setLookupsRunning(queue->enrichmentRunning());
    }
    if (m_database) {
        // The subscription comes before the first count, so a change made while that count is
        // being read starts another one, and the generation check settles which result is used.
        m_database->onTableChanges(this, db::tables::mediaItems, std::nullopt, [this] { recount(); });
        recount();
    }
}

// A recount may still be suspended when the feed goes away. It holds its own share of this flag,
// so it can read it afterwards and stop before touching a member.
SortbayIntakeFeed::~SortbayIntakeFeed()
{
    *m_alive = false;
}

// Runs may overlap, because each table change starts one without waiting for the last. Each takes
// the next generation number, and only the newest may write to the counters.
QCoro::Task<> SortbayIntakeFeed::recount()
{
    // Copied into the coroutine's own frame, since members must not be read after the co_await
    // until this flag has been checked.
    const std::shared_ptr<bool> alive = m_alive;
    const int generation = ++m_generation;
    // This copy keeps the database alive until the query has finished, even if the feed is
    // destroyed meanwhile.
    const std::shared_ptr<db::AppDatabase> database = m_database;
    // Stays empty when the query throws or returns no integer in its first cell. The code below
    // then treats the count as 0, which also ends the burst.
    std::optional<int> count;
    try {
        const db::QueryResult r = co_await db::pendingProposalCount(*database);
        if (!r.rows.empty() && !r.rows.front().empty() && r.rows.front().front().isInteger())
            count = int(r.rows.front().front().integer());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("SortbayIntakeFeed"), errorText(e));
    }
    // The flag must be tested first: m_generation belongs to the feed and may be read only while
    // the feed exists. An older count that arrives after a newer one has begun is dropped here.
    if (!*alive || generation != m_generation)
        co_return;
    const int pending = count.value_or(0);
    // Keeps the highest count of the burst: pending counts of 3, 8, 5 give batch sizes of 3, 8, 8,
    // and the last one reads as "file 4 of 8". A count of 0 resets it for the next burst.
    m_burstMost = pending < 1 ? 0 : std::max(m_burstMost, pending);
    // The total goes in before the pending count because each setter emits changed. In the other
    // order, going from 0 to 5 during a pass would first announce a row of "5 waiting" with no
    // total.
    m_counters.setBatchTotal(m_burstMost);
    m_counters.setPendingCount(count);
}

ProcessingTasks::ProcessingTasks(ProcessingCenter& center, QObject* parent) : QObject(parent), m_center(center)
{
    // Changes to stored entries are passed on as this object's own signal, so a listener needs
    // only one connection for live and stored work.
    connect(&m_center, &ProcessingCenter::changed, this, &ProcessingTasks::changed);
}

// Fills the slot and announces it, but connects nothing; the template overload adds the connection
// to the source's own signal. An empty function empties the slot, as readers skip it.
void ProcessingTasks::setSource(TaskSource source, TaskRows rows)
{
    m_sources[std::size_t(source)] = std::move(rows);
    emit changed();
}

QList<BackgroundJobEntry> ProcessingTasks::processingTasks() const
{
    QList<BackgroundJobEntry> live;
    // Slots are visited in TaskSource order, which the merge keeps among rows of equal rank. The
    // callbacks run during this call, so whatever they refer to must still exist.
    for (const TaskRows& rows : m_sources)
        if (rows)
            live.append(rows());
    return mergeProcessingTasks(std::move(live), m_center.entries());
}

int ProcessingTasks::runningTaskCount() const
{
    // Counted as the merge would list them, without its copy and sort: the
    // header asks on every gate change. A stored entry that a live one
    // stands for is not counted twice.
    QSet<QString> liveIds;
    int running = 0;
    for (const TaskRows& rows : m_sources) {
        if (!rows)
            continue;
        for (const BackgroundJobEntry& e : rows()) {
            // The id is noted whatever the row's state, so a queued live row also keeps a running
            // stored entry with the same id out of the count, just as the merge does.
            liveIds.insert(e.id);
            running += e.state == ProcessingState::running ? 1 : 0;
        }
    }
    // Runs after all sources have been read, because the set of live ids must be complete before a
    // stored entry can be ruled out.
    for (const BackgroundJobEntry& e : m_center.entries())
        running += e.state == ProcessingState::running && !liveIds.contains(e.id) ? 1 : 0;
    return running;
}

}  // namespace pel
