// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library rows behind a playlist's files, as the organise run takes them.

#include "naming/organise/OrganisePlan.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

namespace pel::db {
class AppDatabase;
}

namespace pel::servers {

// One candidate per given path that has a library row, in the order given (a
// path given twice counts twice). For a path in more than one table a home
// media row wins over a film, and a film over an episode.
QCoro::Task<QList<OrganiseCandidate>> organiseCandidatesForPaths(db::AppDatabase& database, QStringList paths);

}  // namespace pel::servers
