// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements on the conversion tables: each runs on the database worker
// and throws as `AppDatabase::execute` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace pel::db {

class AppDatabase;
class WriteBatch;
struct QueryResult;

// Deletes one saved conversion profile; queue rows keep their own copy of it.
QCoro::Task<> deleteTranscodeProfile(AppDatabase& database, qint64 id);

// A queue entry's status and progress, as one statement of the batch.
void addQueueProgressUpdate(WriteBatch& batch, qint64 id, QString status, double progress);

// The episode rows (or film rows) that know their tracks.
QCoro::Task<QList<LibraryEpisode>> episodesWithTracks(AppDatabase& database);
QCoro::Task<QList<LibraryMovie>> filmsWithTracks(AppDatabase& database);

// Writes the tracks and first audio track's codec and channels to the episode
// (or else film) row at `path`; nothing when neither holds it.
QCoro::Task<> refreshLibraryTrackColumns(AppDatabase& database, QString path, QString tracksJson, Value codec,
                                         Value channels);
// The mount path of a storage tier or source (`table` names which), in a row
// when the row is there.
QCoro::Task<QueryResult> mountPathOf(AppDatabase& database, Table table, qint64 id);
// A row when an episode is stored at `path`.
QCoro::Task<QueryResult> episodeRowAt(AppDatabase& database, QString path);
// Removes the episode, film and home-media rows stored at `path` (the output
// of a conversion that never finished); how many went.
QCoro::Task<qint64> deleteLibraryRowsOfOutput(AppDatabase& database, QString path);

// The replace entry of this exchange already written, in a row when it is
// (`keptMarker` is the kept path as the entry's details hold it).
QCoro::Task<QueryResult> transcodeReplaceEntryOf(AppDatabase& database, QString changeType, QString original,
                                                 QString finalPath, QString keptMarker);
// The id of the preserved original registered at `keptPath`, in a row when there is one.
QCoro::Task<QueryResult> preservedOriginalAt(AppDatabase& database, QString keptPath);
// Marks a queue job completed with its output at `outputPath`.
QCoro::Task<> completeTranscodeJob(AppDatabase& database, QString outputPath, qint64 jobId);
// Where the newest trash entry of `sourcePath` put it, in a row when there is one.
QCoro::Task<QueryResult> lastTrashTargetOf(AppDatabase& database, QString sourcePath);

// Every queue job's facts the run calibration learns from: input path,
// profile id, status, kind, output size, source duration, bitrate, frame rate
// and height, in that order.
QCoro::Task<QueryResult> transcodeJobFacts(AppDatabase& database);

}  // namespace pel::db
