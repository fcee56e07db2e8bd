// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whole records behind a tab's narrow rows, in the rows' order: records
// handed in (tests) answer at once, so the action runs in the same turn; the
// others are read by id. A row deleted meanwhile is left out.

#include "database/access/TableWatch.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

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

// What runs a row's action over its whole record: `whole` when it is given,
// else the record read first through the tab's `withWhole`. Nothing runs once
// the tab is gone, nor over a record gone meanwhile.
template <typename Record>
using OverWholeRecord = std::function<void(std::function<void(QWidget* tab, const Record&)>)>;

template <typename Tab, typename Row, typename Record>
OverWholeRecord<Record> overWholeRecord(Tab* tab, Row row, std::optional<Record> whole,
                                        void (Tab::*withWhole)(QList<Row>, std::function<void(QList<Record>)>))
{
    const QPointer<Tab> self(tab);
    return [self, row, whole, withWhole](std::function<void(QWidget*, const Record&)> then) {
        if (!self)
            return;
        if (whole) {
            then(self.data(), *whole);
            return;
        }
        (self.data()->*withWhole)({row}, [self, then](const QList<Record>& records) {
            if (self && !records.isEmpty())
                then(self.data(), records.first());
        });
    };
}

// An action over one record run as `over` runs it; none without the action.
template <typename Record>
std::function<void()> overWhole(const OverWholeRecord<Record>& over, std::function<void(QWidget*, Record)> slot)
{
    if (!slot)
        return {};
    return [over, slot] { over([slot](QWidget* tab, const Record& record) { slot(tab, record); }); };
}

// The whole records a tab keeps beside its rows: those handed in (tests),
// found by id, and the record of the entry whose details are open, read by
// id when none was handed in.
template <typename Record>
class TabWholeRecords {
public:
    using ReadByIds = std::function<QCoro::Task<QList<Record>>(QList<qint64>)>;

    // `owner`: the tab this is a member of. `read`: none without a database,
    // so only handed records are known. `openId`: the entry open now, if any;
    // `opened` runs once the open entry's record is read while it is still
    // the one open. `what` and `one` name the records in warnings ("films",
    // "film").
    TabWholeRecords(QObject* owner, ReadByIds read, std::function<std::optional<qint64>()> openId,
                    std::function<void()> opened, const char* what, const char* one)
        : m_owner(owner),
          m_read(std::move(read)),
          m_openId(std::move(openId)),
          m_opened(std::move(opened)),
          m_what(what),
          m_one(one)
    {}

    // The records handed in become `records`; the open one is taken anew.
    void hand(QList<Record> records)
    {
        m_handed = std::move(records);
        m_handedAt.clear();
        m_open.reset();
    }
    // The rows are the library's: records are read by id, the open one too.
    void dropHanded()
    {
        db::releaseOffInterfaceThread(std::exchange(m_handed, {}));
        m_handedAt.clear();
        m_open.reset();
    }
    // The handed-in record of `id`, if any.
    const Record* handed(qint64 id) const
    {
        if (m_handed.isEmpty())
            return nullptr;
        if (m_handedAt.isEmpty())
            for (qsizetype i = 0; i < m_handed.size(); ++i)
                m_handedAt.insert(m_handed[i].id, i);
        const auto at = m_handedAt.constFind(id);
        return at == m_handedAt.cend() ? nullptr : &m_handed[*at];
    }
    // Runs `then` over the whole records of `rows`, as readWholeRecords does.
    template <typename Row>
    void withWhole(QList<Row> rows, std::function<void(QList<Record>)> then)
    {
        readWholeRecords<Record>(
            m_owner, std::move(rows), [this](qint64 id) { return handed(id); }, m_read, m_what, std::move(then));
    }
    // The whole record of the open entry `id`: handed in, or read before. None
    // while it is read; `opened` follows once it is.
    const Record* open(qint64 id)
    {
        if (m_open && m_open->id == id)
            return &*m_open;
        if (const Record* given = handed(id)) {
            m_open = *given;
            return &*m_open;
        }
        if (m_read)
            readOpen(id);
        return nullptr;
    }
    // An entry opened anew has its record read anew.
    void forgetOpen() { m_open.reset(); }

private:
    QCoro::Task<> readOpen(qint64 id)
    {
        // One read at a time for the same entry: the rebuilds meanwhile wait for it.
        if (m_reading == id)
            co_return;
        m_reading = id;
        // What is used after the read is taken now: the tab may be gone by then.
        const QPointer<QObject> owner(m_owner);
        const ReadByIds read = m_read;
        const char* one = m_one;
        const QList<qint64> ids{id};
        QList<Record> records;
        try {
            records = co_await read(ids);
        } catch (const std::exception& e) {
            qWarning("Reading the open %s failed: %s", one, e.what());
        }
        if (!owner)
            co_return;
        m_reading.reset();
        // Another entry opened meanwhile, or the tab went back; an entry gone
        // meanwhile leaves with the next list.
        if (m_openId() != id || records.isEmpty())
            co_return;
        m_open = records.first();
        m_opened();
    }

    QObject* m_owner;
    ReadByIds m_read;
    std::function<std::optional<qint64>()> m_openId;
    std::function<void()> m_opened;
    const char* m_what;
    const char* m_one;
    QList<Record> m_handed;
    mutable QHash<qint64, qsizetype> m_handedAt;
    std::optional<Record> m_open;
    std::optional<qint64> m_reading;
};

}  // namespace pel::views
