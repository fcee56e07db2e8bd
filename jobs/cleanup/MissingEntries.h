// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Library entries whose file is gone from disk: episodes and films by their
// missing flag or, when not flagged (yet), by a disk test, home-media items
// by a disk test. An entry under a folder that
// cannot be reached now (an unplugged drive) is never listed, only counted,
// so nothing removes it while its drive is away. Removing touches rows only.

#include "core/types/NamingEnums.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace pel {

class SkippedRootsTally;
class StorageHealth;
class StorageHealthSources;
namespace db {
class AppDatabase;
}

struct MissingEntry {
    OrganiseKind kind = OrganiseKind::episode;
    qint64 id = 0;
    QString path;
    QString title;

    QString key() const { return enumName(kind) + QLatin1Char(':') + QString::number(id); }
    bool operator==(const MissingEntry&) const = default;
};

// Without a reachability service every root counts as reachable.
QCoro::Task<QList<MissingEntry>> collectMissingEntries(db::AppDatabase& database, StorageHealth* health,
                                                       StorageHealthSources* sources, SkippedRootsTally& tally);
// One transaction; the rows deleted.
QCoro::Task<qint64> removeMissingEntries(db::AppDatabase& database, QList<MissingEntry> entries);

}  // namespace pel
