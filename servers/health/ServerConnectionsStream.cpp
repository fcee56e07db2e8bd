// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/health/ServerConnectionsStream.h"

#include "database/access/AppDatabase.h"
#include "core/types/PelError.h"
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
using ApplyRead = std::function<void(ServerConnectionsStream*, std::optional<QList<db::ServerConnectionRow>>,
                                     std::optional<QString>)>;

QCoro::Task<> loadConnections(QPointer<ServerConnectionsStream> self, db::AppDatabase* database, ApplyRead apply)
{
    if (!self)
        co_return;
    std::optional<QList<db::ServerConnectionRow>> rows;
    std::optional<QString> failure;
    try {
        rows = co_await database->allServerConnections();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (self)
        apply(self.data(), std::move(rows), std::move(failure));
}

}  // namespace

ServerConnectionsStream::ServerConnectionsStream(db::AppDatabase& database, const db::TableWatchWaits& waits,
                                                 QObject* parent)
    : QObject(parent), m_database(database)
{
    QPointer<ServerConnectionsStream> self(this);
    db::AppDatabase* read = &database;
    ApplyRead apply = [](ServerConnectionsStream* stream, std::optional<QList<db::ServerConnectionRow>> rows,
                         std::optional<QString> failure) {
        if (rows)
            stream->m_rows = std::move(rows);
        stream->m_error = std::move(failure);
        emit stream->changed();
    };
    db::TableWatch::Loader loader = [self, read, apply] { return loadConnections(self, read, apply); };
    m_watch = std::make_unique<db::TableWatch>(database, db::tables::serverConnections, std::move(loader),
                                               std::function<bool()>(), waits);
}

ServerConnectionsStream::~ServerConnectionsStream() = default;

void ServerConnectionsStream::start()
{
    m_watch->start();
}

}  // namespace pel::servers
