// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Organize command works out before the Organise page opens.

#include "naming/engine/ChosenNames.h"
#include "naming/organise/OrganisePlan.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace pel {

namespace db {
class AppDatabase;
}

// "TV", "Movie" or "Media", after the first candidate.
QString organiseKindText(const QList<OrganiseCandidate>& candidates);
// "TV shows", "movies" or "home media".
QString organiseKindNoun(const QString& kindText);

// The library folders (path, type) that can take the selection.
QStringList rootsTakingKind(const QList<QPair<QString, QString>>& roots, const QString& kindText,
                            const QStringList& candidatePaths);
// The first folder holding the path, else the first folder.
QString defaultLibraryFolder(const QStringList& folders, const QString& firstPath);

QCoro::Task<QHash<qint64, QString>> loadSeriesPrimaryGenres(db::AppDatabase& database, QList<qint64> tvdbIds);

// The planner's items: chosen names laid over the service's names, shows'
// first genres over episodes' own.
QList<NamedOrganiseItem> nameOrganiseItems(const QList<OrganiseCandidate>& candidates, const ChosenNames& names,
                                           const QHash<qint64, QString>& seriesGenres);

}  // namespace pel
