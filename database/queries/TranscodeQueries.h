// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements on the conversion tables: each runs on the database worker
// and throws as `AppDatabase::execute` does.

#include <QCoro/QCoroTask>

namespace pel::db {

class AppDatabase;

// Deletes one saved conversion profile; queue rows keep their own copy of it.
QCoro::Task<> deleteTranscodeProfile(AppDatabase& database, qint64 id);

}  // namespace pel::db
