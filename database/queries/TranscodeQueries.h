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

// Deletes one saved conversion profile; queue rows keep their own copy of it.
QCoro::Task<> deleteTranscodeProfile(AppDatabase& database, qint64 id);

// A queue entry's status and progress, as one statement of the batch.
void addQueueProgressUpdate(WriteBatch& batch, qint64 id, QString status, double progress);

// The episode rows (or film rows) that know their tracks.
QCoro::Task<QList<LibraryEpisode>> episodesWithTracks(AppDatabase& database);
QCoro::Task<QList<LibraryMovie>> filmsWithTracks(AppDatabase& database);

}  // namespace pel::db
