// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"
#include "database/access/AppDatabase.h"

#include <QList>
#include <QStringList>

namespace pel {

// Statement arguments built without a braced list: GCC 12 cannot keep an
// initializer list's array alive across a co_await of the same statement.
template <class... V>
db::Values sqlArgs(V&&... values)
{
    db::Values out;
    out.reserve(sizeof...(V));
    (out.push_back(db::Value(std::forward<V>(values))), ...);
    return out;
}

// "1,2,3" for an IN list of row ids (integers only, so nothing to escape).
inline QString idList(const QList<qint64>& ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

// One write that announces its table. Not a coroutine: the change notice is
// built here, outside the caller's co_await (GCC 12 destroys a converted
// temporary of an awaited call twice).
inline QCoro::Task<db::ExecResult> executeChange(db::AppDatabase& database, QString sql, db::Values args,
                                                 db::Table table, db::UpdateKind kind)
{
    std::optional<db::TableUpdate> update = db::TableUpdate{table, kind};
    return database.execute(std::move(sql), std::move(args), std::move(update));
}

inline Json jsonArrayOf(const QList<Json>& list)
{
    Json out = Json::array();
    for (const Json& j : list)
        out.push_back(j);
    return out;
}

}  // namespace pel
