// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's chosen show and film names laid over proposals the queue made
// before they were chosen.

#include "database/access/AppDatabase.h"
#include "database/queries/SortbayQueries.h"
#include "naming/engine/RegenerateNames.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pel {

using ChosenNamesSource = std::function<QCoro::Task<std::optional<ChosenNames>>(QString label)>;

using db::ChosenNameChange;

// One transaction of guarded updates: a row that changed since it was read is
// left alone. The number of rows changed.
QCoro::Task<qint64> applyChosenNamesBatch(db::AppDatabase& database, QList<ChosenNameChange> changes);

// Recomputes every settled proposal with the chosen names and writes back those
// that changed and that nobody changed meanwhile, 200 to a transaction. The
// number of rows updated; 0, after a log line, on any failure.
QCoro::Task<int> applyChosenNamesToQueue(db::AppDatabase& database, ChosenNamesSource chosenNames,
                                         const OrganiseNamingPlanner& planner, NamingSettings settings);

}  // namespace pel
