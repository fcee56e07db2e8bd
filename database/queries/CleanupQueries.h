// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named reads of the clean-up jobs. Each runs on the database worker and
// throws as `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace pel::db {

class AppDatabase;

// The preserved original with this id, in a list of one (none when it is gone).
QCoro::Task<QList<PreservedOriginal>> preservedOriginalsWithId(AppDatabase& database, qint64 id);

}  // namespace pel::db
