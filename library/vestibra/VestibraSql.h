// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>

namespace pel::vestibra_sql {

// One write that announces a change of `table`. The notice is built here as a
// named optional: converting it on the way into an awaited call is destroyed
// twice by GCC 12.
inline QCoro::Task<db::ExecResult> write(db::AppDatabase& db, QString sql, db::Values args, db::Table table,
                                         db::UpdateKind kind)
{
    const std::optional<db::TableUpdate> update(db::TableUpdate{table, kind});
    const db::ExecResult result = co_await db.execute(sql, args, update);
    co_return result;
}

}  // namespace pel::vestibra_sql
