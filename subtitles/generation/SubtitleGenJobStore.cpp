// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/SubtitleGenJobStore.h"

#include "database/queries/SubtitleQueries.h"
#include "database/schema/RecordSupport.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QFileInfo>

namespace pel {

// Keeps subtitle jobs and their chunks in database rows and turns transcripts into JSON text and
// back. createJob makes the job row, ensureChunkRows adds one row per super-chunk, and the chunk
// methods then move each row on until saveChunkResult writes its segments with the completed
// status. Reading goes the other way: loadChunkResult rebuilds one chunk, while segmentConfidences
// and segmentsForMediaItem walk the rows of a job through segmentsFromJsonText. The store methods
// work over one database reference, and apart from the shared review watch nothing is kept between
// calls.
const QStringList& openJobStatuses()
{
    static const QStringList statuses{genstatus::pending, genstatus::running, genstatus::paused};
    return statuses;
}

bool isOpenJobStatus(const QString& status)
{
    return openJobStatuses().contains(status);
}

// Only the file name enters the id, not its folder, so the same text saved as movie.srt in two
// folders gives the same id. An edited text under the same name gives another, because the hash
// covers the whole text.
QString reviewProviderFileId(const QString& savedPath, const QString& subtitleText)
{
    return QStringLiteral("tessaly:") + QFileInfo(savedPath).fileName() + QStringLiteral("|sha256=") +
           sha256Hex(subtitleText.toUtf8());
}

QString encodeJobSettings(const SubtitleGenJobSettings& settings)
{
    return settings.toJsonText();
}

// A failed decode ends as nullopt instead of an exception, which lets
// SubtitleGenQueue::resumePersisted fall back to the columns of the job row.
std::optional<SubtitleGenJobSettings> decodeJobSettings(const QString& text)
{
    try {
        return SubtitleGenJobSettings::fromJsonText(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QList<TranscriptSegment>> segmentsFromJsonText(const QString& text)
{
    // Text that is not JSON throws here, while valid JSON of another shape, such as an object,
    // returns nullopt below. Callers that walk many rows therefore need a catch as well as the
    // optional check.
    const Json decoded = Json::parse(text.toStdString());
    if (!decoded.is_array())
        return std::nullopt;
    QList<TranscriptSegment> segments;
    for (const Json& element : decoded) {
        if (!element.is_object())
            continue;
        if (std::optional<TranscriptSegment> s = TranscriptSegment::fromJson(element))
            segments << *s;
    }
    return segments;
}

QCoro::Task<std::optional<db::SubtitleGenJob>> SubtitleGenJobStore::getJob(qint64 jobId)
{
    const auto row = co_await db::subtitleGenJobById(m_db, jobId);
    co_return row;
}

QCoro::Task<std::optional<db::SubtitleGenJob>> SubtitleGenJobStore::findOpenJob(qint64 itemId, QString path)
{
    const QList<db::SubtitleGenJob> rows = co_await db::newestOpenSubtitleGenJob(m_db, itemId, path);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.front();
}

QCoro::Task<QList<db::SubtitleGenJob>> SubtitleGenJobStore::listOpenJobs()
{
    const QList<db::SubtitleGenJob> rows = co_await db::openSubtitleGenJobs(m_db);
    co_return rows;
}

QCoro::Task<db::SubtitleGenJob> SubtitleGenJobStore::createJob(QString path, qint64 itemId, QString modelProfileId,
                                                               QString settingsJson, qint64 totalDurationMs)
{
    const QDateTime now = QDateTime::currentDateTime();
    db::SubtitleGenJobsCompanion row;
    row.mediaItemId = itemId;
    row.modelProfileId = modelProfileId;
    row.audioPath = path;
    row.settingsJson = settingsJson;
    row.totalDurationMs = totalDurationMs;
    row.totalSuperChunks = qint64(0);
    row.createdAt = now;
    row.updatedAt = now;
    const qint64 id = co_await m_db.insertCompanion(row, db::InsertMode::Plain);
    // The row is read back so the caller gets it as stored, with its new id and the columns not
    // set above, such as the status.
    const std::optional<db::SubtitleGenJob> stored = co_await getJob(id);
    if (!stored)
        throw PelError(QStringLiteral("The new subtitle job %1 could not be read back.").arg(id));
    co_return *stored;
}

QCoro::Task<> SubtitleGenJobStore::setPlanTotals(qint64 jobId, qint64 totalDurationMs, qint64 superChunks)
{
    db::SubtitleGenJobsCompanion row;
    row.totalDurationMs = totalDurationMs;
    row.totalSuperChunks = superChunks;
    row.updatedAt = QDateTime::currentDateTime();
    co_await m_db.updateCompanionById(row, jobId);
}

QCoro::Task<> SubtitleGenJobStore::setStatus(qint64 jobId, QString status)
{
    db::SubtitleGenJobsCompanion row;
    row.status = status;
    row.updatedAt = QDateTime::currentDateTime();
    co_await m_db.updateCompanionById(row, jobId);
}

QCoro::Task<> SubtitleGenJobStore::markFailed(qint64 jobId, std::optional<QString> error)
{
    db::SubtitleGenJobsCompanion row;
    row.status = genstatus::failed;
    row.lastError = error;
    row.updatedAt = QDateTime::currentDateTime();
    co_await m_db.updateCompanionById(row, jobId);
}

QCoro::Task<> SubtitleGenJobStore::ensureChunkRows(qint64 jobId, ChunkPlan plan)
{
    // One row is enough to skip the insert. A resumed job thus keeps its rows and their
    // transcripts, and a new plan with other boundaries does not replace them.
    const db::QueryResult existing = co_await db::anySubtitleGenChunkOf(m_db, jobId);
    if (!existing.rows.empty())
        co_return;
    const QDateTime now = QDateTime::currentDateTime();
    const QList<SuperChunk> chunks = plan.superChunks;
    const std::function<void(db::WriteBatch&)> fill = [jobId, chunks, now](db::WriteBatch& batch) {
        for (const SuperChunk& chunk : chunks) {
            db::SubtitleGenChunksCompanion row;
            row.jobId = jobId;
            row.superChunkIndex = qint64(chunk.index);
            row.startMs = chunk.startMs;
            row.endMs = chunk.endMs;
            row.updatedAt = now;
            batch.insert(row);
        }
    };
    co_await m_db.batch(fill);
}

// The chunk writers below share this step, so none of them has to set the time stamp itself. The
// index is the super-chunk's place in the plan, not a row id.
QCoro::Task<> SubtitleGenJobStore::updateChunk(qint64 jobId, int index, db::SubtitleGenChunksCompanion row)
{
    row.updatedAt = QDateTime::currentDateTime();
    co_await db::updateSubtitleGenChunk(m_db, jobId, qint64(index), std::move(row));
}

QCoro::Task<> SubtitleGenJobStore::markChunkRunning(qint64 jobId, int index)
{
    db::SubtitleGenChunksCompanion row;
    row.status = genstatus::running;
    co_await updateChunk(jobId, index, row);
}

QCoro::Task<> SubtitleGenJobStore::saveChunkResult(qint64 jobId, SuperChunkResult result, int index)
{
    // An empty result is stored as [], not as null. loadChunkResult then returns a result with no
    // segments instead of nullopt, so a silent chunk still counts as done.
    Json array = Json::array();
    for (const TranscriptSegment& segment : result.segments)
        array.push_back(segment.toJson());
    db::SubtitleGenChunksCompanion row;
    row.srtJson = QString::fromStdString(array.dump());
    row.confidence = meanSegmentConfidence(result.segments);
    // The status goes in the same update as the transcript, so a chunk is not marked completed
    // without its text.
    row.status = genstatus::completed;
    co_await updateChunk(jobId, index, row);
}

QCoro::Task<> SubtitleGenJobStore::markChunkFailed(qint64 jobId, int index, QString error)
{
    db::SubtitleGenChunksCompanion row;
    row.status = genstatus::failed;
    row.lastError = error;
    co_await updateChunk(jobId, index, row);
}

QCoro::Task<std::optional<SuperChunkResult>> SubtitleGenJobStore::loadChunkResult(qint64 jobId, int index)
{
    const QList<db::SubtitleGenChunk> rows = co_await db::subtitleGenChunkAt(m_db, jobId, qint64(index));
    if (rows.isEmpty() || !rows.front().srtJson)
        co_return std::nullopt;
    const db::SubtitleGenChunk& row = rows.front();
    const std::optional<QList<TranscriptSegment>> segments = segmentsFromJsonText(*row.srtJson);
    if (!segments)
        co_return std::nullopt;
    SuperChunkResult result;
    result.superChunk.index = int(row.superChunkIndex);
    result.superChunk.startMs = row.startMs;
    result.superChunk.endMs = row.endMs;
    // The row stores no separate audio start, so the chunk start stands in: a row from 600000 to
    // 1200000 ms comes back with audioStartMs 600000.
    result.superChunk.audioStartMs = row.startMs;
    result.segments = *segments;
    co_return result;
}

QCoro::Task<QSet<int>> SubtitleGenJobStore::completedChunkIndices(qint64 jobId)
{
    const db::QueryResult rows = co_await db::completedSubtitleGenChunkIndexes(m_db, jobId);
    QSet<int> done;
    for (const db::Values& row : rows.rows)
        done.insert(int(row.front().integer()));
    co_return done;
}

QCoro::Task<QList<db::SubtitleGenChunk>> SubtitleGenJobStore::chunkRows(qint64 jobId)
{
    const QList<db::SubtitleGenChunk> rows = co_await db::subtitleGenChunksOf(m_db, jobId);
    co_return rows;
}

QCoro::Task<QList<std::pair<std::optional<double>, qint64>>> SubtitleGenJobStore::segmentConfidences(qint64 jobId)
{
    const QList<db::SubtitleGenChunk> rows = co_await chunkRows(jobId);
    QList<std::pair<std::optional<double>, qint64>> out;
    for (const db::SubtitleGenChunk& row : rows) {
        // Empty text is skipped here because parsing it would throw.
        if (!row.srtJson || row.srtJson->isEmpty())
            continue;
        // The catch sits inside the loop, so one unreadable row costs only its own segments and
        // the rows after it are still read.
        try {
            if (const auto segments = segmentsFromJsonText(*row.srtJson))
                for (const TranscriptSegment& s : *segments)
                    out.append({s.confidence, s.startMs});
        } catch (const std::exception&) {
            // A row that does not decode is left out.
        }
    }
    co_return out;
}

QCoro::Task<QList<TranscriptSegment>> SubtitleGenJobStore::segmentsForMediaItem(qint64 itemId)
{
    const QList<db::SubtitleGenJob> jobs = co_await db::newestSubtitleGenJobOf(m_db, itemId);
    QList<TranscriptSegment> out;
    if (jobs.isEmpty())
        co_return out;
    const QList<db::SubtitleGenChunk> rows = co_await chunkRows(jobs.front().id);
    for (const db::SubtitleGenChunk& row : rows) {
        if (!row.srtJson)
            continue;
        try {
            if (const auto segments = segmentsFromJsonText(*row.srtJson))
                out << *segments;
        } catch (const std::exception&) {
        }
    }
    co_return out;
}

QCoro::Task<QList<db::SubtitleReviewItem>> SubtitleGenJobStore::pendingReviewItems()
{
    const QList<db::SubtitleReviewItem> rows = co_await db::pendingSubtitleReviewItems(m_db);
    co_return rows;
}

std::shared_ptr<SubtitleGenJobStore::PendingReviewWatch> SubtitleGenJobStore::watchPendingReviewItems()
{
    // Interface thread only, like every store call.
    static QHash<db::AppDatabase*, std::weak_ptr<PendingReviewWatch>> shared;
    if (std::shared_ptr<PendingReviewWatch> held = shared.value(&m_db).lock())
        return held;
    // The store in the loader is a temporary that is gone once the lambda returns. That works
    // because pendingReviewItems reads m_db before it first suspends and touches no member
    // afterwards; keep it that way.
    auto watch = std::make_shared<PendingReviewWatch>(m_db, db::tables::subtitleReviewItems, [](db::AppDatabase& d) {
        return SubtitleGenJobStore(d).pendingReviewItems();
    });
    // Registered before start(), so a call that comes in while the first read is under way gets
    // this same watch.
    shared.insert(&m_db, watch);
    watch->start();
    return watch;
}

}  // namespace pel
