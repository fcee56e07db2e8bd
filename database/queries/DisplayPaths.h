// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pel::db {

class AppDatabase;

// The path each library file is shown under, by its file path, over films,
// episodes and home media; files without one are left out.
QCoro::Task<QHash<QString, QString>> displayPathsFor(AppDatabase& database, QStringList paths);
// Which of these paths a Sortbay queue row has as its original path.
QCoro::Task<QSet<QString>> queuedOriginalPathsAmong(AppDatabase& database, QStringList paths);

}  // namespace pel::db
