// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The database side of subtitle generation: one job row per video run and one
// chunk row per super-chunk, each transcript written as soon as it exists, so
// a run that stops anywhere is continued where it stopped. Holds only the
// database; make one wherever it is needed.

#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "subtitles/generation/ChunkPlan.h"
#include "subtitles/generation/Stitching.h"
#include "subtitles/generation/TranscriptRecords.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace pel {

namespace genstatus {
inline const QString pending = QStringLiteral("pending");
inline const QString running = QStringLiteral("running");
inline const QString paused = QStringLiteral("paused");
inline const QString completed = QStringLiteral("completed");
inline const QString failed = QStringLiteral("failed");
inline const QString cancelled = QStringLiteral("cancelled");
}  // namespace genstatus

// The statuses of a job that is not finished.
const QStringList& openJobStatuses();
bool isOpenJobStatus(const QString& status);

// "tessaly:<file name>|sha256=<hex of the text's UTF-8>".
QString reviewProviderFileId(const QString& savedPath, const QString& subtitleText);

class SubtitleGenJobStore {
public:
    explicit SubtitleGenJobStore(db::AppDatabase& database) : m_db(database) {}

    QCoro::Task<std::optional<db::SubtitleGenJob>> getJob(qint64 jobId);
    QCoro::Task<std::optional<db::SubtitleGenJob>> findOpenJob(qint64 itemId, QString path);
    QCoro::Task<QList<db::SubtitleGenJob>> listOpenJobs();
    QCoro::Task<db::SubtitleGenJob> createJob(QString path, qint64 itemId, QString modelProfileId, QString settingsJson,
                                              qint64 totalDurationMs);
    QCoro::Task<> setPlanTotals(qint64 jobId, qint64 totalDurationMs, qint64 superChunks);
    QCoro::Task<> setStatus(qint64 jobId, QString status);
    QCoro::Task<> markRunning(qint64 jobId) { return setStatus(jobId, genstatus::running); }
    QCoro::Task<> markCompleted(qint64 jobId) { return setStatus(jobId, genstatus::completed); }
    QCoro::Task<> markCancelled(qint64 jobId) { return setStatus(jobId, genstatus::cancelled); }
    QCoro::Task<> markFailed(qint64 jobId, std::optional<QString> error);

    // Inserts the plan's rows in one batch, only when the job has none.
    QCoro::Task<> ensureChunkRows(qint64 jobId, ChunkPlan plan);
    QCoro::Task<> markChunkRunning(qint64 jobId, int index);
    QCoro::Task<> saveChunkResult(qint64 jobId, SuperChunkResult result, int index);
    QCoro::Task<> markChunkFailed(qint64 jobId, int index, QString error);
    // A row with a transcript is usable whatever its status; throws on JSON
    // that does not decode.
    QCoro::Task<std::optional<SuperChunkResult>> loadChunkResult(qint64 jobId, int index);
    QCoro::Task<QSet<int>> completedChunkIndices(qint64 jobId);
    QCoro::Task<QList<db::SubtitleGenChunk>> chunkRows(qint64 jobId);

    // (confidence, start) of every stored segment, super-chunk order.
    QCoro::Task<QList<std::pair<std::optional<double>, qint64>>> segmentConfidences(qint64 jobId);
    // The segments of the item's newest job.
    QCoro::Task<QList<TranscriptSegment>> segmentsForMediaItem(qint64 itemId);

    QCoro::Task<QList<db::SubtitleReviewItem>> pendingReviewItems();
    // The rows still waiting for review, read again after every change of the
    // table; the readers of one database share one watch (started on first use).
    using PendingReviewWatch = db::WatchedValue<QList<db::SubtitleReviewItem>>;
    std::shared_ptr<PendingReviewWatch> watchPendingReviewItems();

private:
    QCoro::Task<> updateChunk(qint64 jobId, int index, db::SubtitleGenChunksCompanion values);
    db::AppDatabase& m_db;
};

// Statement arguments without an initializer list (whose array a coroutine
// frame cannot hold).
template <class... A>
db::Values jobArgs(const A&... a)
{
    db::Values out;
    out.reserve(sizeof...(a));
    (out.push_back(db::Value(a)), ...);
    return out;
}

QString encodeJobSettings(const SubtitleGenJobSettings& settings);
std::optional<SubtitleGenJobSettings> decodeJobSettings(const QString& text);
// Elements that are objects and read as segments; none for text that is not an array.
std::optional<QList<TranscriptSegment>> segmentsFromJsonText(const QString& text);

}  // namespace pel
