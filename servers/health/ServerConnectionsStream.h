// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The saved media-server connections as a live list: read once when started
// and again after every change of the table. Every screen that lists servers
// observes it.

#include "database/schema/Records.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace pel::db {
class AppDatabase;
class TableWatch;
struct TableWatchWaits;
}

namespace pel::servers {

class ServerConnectionsStream : public QObject {
    Q_OBJECT
public:
    explicit ServerConnectionsStream(db::AppDatabase& database, QObject* parent = nullptr);
    ServerConnectionsStream(db::AppDatabase& database, const db::TableWatchWaits& waits, QObject* parent = nullptr);
    ~ServerConnectionsStream() override;

    void start();
    // Nothing while the first read is running.
    const std::optional<QList<db::ServerConnectionRow>>& connections() const { return m_rows; }
    // Why the last read failed; none once a read succeeds. The rows of an
    // earlier read stay.
    const std::optional<QString>& error() const { return m_error; }

signals:
    void changed();

private:
    db::AppDatabase& m_database;
    std::unique_ptr<db::TableWatch> m_watch;
    std::optional<QList<db::ServerConnectionRow>> m_rows;
    std::optional<QString> m_error;
};

}  // namespace pel::servers
