// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The name the user sees for a series known only by its TheTVDB id: the
// chosen name when one is set (and not set aside as a clash), else the
// metadata cache's name.

#include "database/schema/Records.h"
#include "naming/engine/ChosenNames.h"

#include <QCoro/QCoroTask>
#include <QHash>

namespace pel::db {
class AppDatabase;
}

namespace pel::matchcheck {

// Every name trimmed and not empty.
QHash<qint64, QString> showNamesByTvdbId(const QList<db::CachedSeriesRow>& cached, const ChosenNames& chosen);
QCoro::Task<QHash<qint64, QString>> readShowNamesByTvdbId(db::AppDatabase& database, ChosenNames chosen);

}  // namespace pel::matchcheck
