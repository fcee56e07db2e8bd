// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whole records behind a tab's narrow rows, in the rows' order: records
// handed in (tests) answer at once, so the action runs in the same turn; the
// others are read by id. A row deleted meanwhile is left out.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>

namespace pel::views {

template <typename Record, typename Row>
QCoro::Task<> readWholeRecords(QPointer<QObject> owner, QList<Row> rows, std::function<const Record*(qint64)> handed,
                               std::function<QCoro::Task<QList<Record>>(QList<qint64>)> readByIds, const char* what,
                               std::function<void(QList<Record>)> then)
{
    QList<Record> whole;
    QList<qint64> unread;
    for (const Row& row : std::as_const(rows)) {
        if (const Record* given = handed(row.id))
            whole << *given;
        else
            unread << row.id;
    }
    if (unread.isEmpty() || !readByIds) {
        then(std::move(whole));
        co_return;
    }
    QList<Record> read;
    try {
        read = co_await readByIds(std::move(unread));
    } catch (const std::exception& e) {
        qWarning("Reading the chosen %s failed: %s", what, e.what());
        co_return;
    }
    if (!owner)
        co_return;
    QHash<qint64, qsizetype> readAt;
    for (qsizetype i = 0; i < read.size(); ++i)
        readAt.insert(read[i].id, i);
    QList<Record> out;
    out.reserve(rows.size());
    qsizetype handedNext = 0;
    for (const Row& row : std::as_const(rows)) {
        if (handed(row.id) && handedNext < whole.size())
            out << whole[handedNext++];
        else if (const auto at = readAt.constFind(row.id); at != readAt.cend())
            out << read[*at];
    }
    then(std::move(out));
}

}  // namespace pel::views
