// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/health/ServerConnectionsStream.h"

#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"

#include <QPointer>

#include <functional>

namespace pel::servers {

ServerConnectionsStream::ServerConnectionsStream(db::AppDatabase& database, QObject* parent)
    : ServerConnectionsStream(database, db::TableWatchWaits(), parent)
{}

namespace {

// A free coroutine, not a capturing lambda: the watch that holds the loader
// may go while a read is out, and a lambda's captures would go with it.
QCoro::Task<> loadConnections(QPointer<ServerConnectionsStream> self, db::AppDatabase* database,
                              std::function<void(ServerConnectionsStream*, QList<db::ServerConnectionRow>)> apply)
{
    if (!self)
        co_return;
    QList<db::ServerConnectionRow> rows = co_await database->allServerConnections();
    if (self)
        apply(self.data(), std::move(rows));
}

}  // namespace

ServerConnectionsStream::ServerConnectionsStream(db::AppDatabase& database, const db::TableWatchWaits& waits,
                                                 QObject* parent)
    : QObject(parent), m_database(database)
{
    QPointer<ServerConnectionsStream> self(this);
    db::AppDatabase* read = &database;
    std::function<void(ServerConnectionsStream*, QList<db::ServerConnectionRow>)> apply =
        [](ServerConnectionsStream* stream, QList<db::ServerConnectionRow> rows) {
            stream->m_rows = std::move(rows);
            emit stream->changed();
        };
    db::TableWatch::Loader loader = [self, read, apply] { return loadConnections(self, read, apply); };
    m_watch = std::make_unique<db::TableWatch>(database, QStringLiteral("server_connections"), std::move(loader),
                                               std::function<bool()>(), waits);
}

ServerConnectionsStream::~ServerConnectionsStream() = default;

void ServerConnectionsStream::start()
{
    m_watch->start();
}

}  // namespace pel::servers
