// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/SortbayQueries.h"

#include "database/access/SqliteConnection.h"

namespace pel::db {

namespace {

Value sortbayTextOrNull(const std::optional<QString>& text)
{
    return text ? Value(*text) : Value();
}

}  // namespace

QCoro::Task<qint64> applyChosenNameChanges(AppDatabase& database, QList<ChosenNameChange> changes)
{
    std::function<qint64(SqliteConnection&)> run = [changes](SqliteConnection& c) {
        const QString update = QStringLiteral(
            "UPDATE media_items SET new_name = ?, destination_path = ?, name_parts_json = ?, status = ? "
            "WHERE id = ? AND new_name IS ? AND status = ?");
        qint64 changed = 0;
        c.transact([&] {
            for (const ChosenNameChange& change : changes) {
                Values args;
                args.push_back(sortbayTextOrNull(change.newName));
                args.push_back(sortbayTextOrNull(change.destinationPath));
                args.push_back(sortbayTextOrNull(change.namePartsJson));
                args.push_back(Value(change.status));
                args.push_back(Value(change.id));
                args.push_back(sortbayTextOrNull(change.readName));
                args.push_back(Value(change.readStatus));
                changed += c.execute(update, args).changes;
            }
        });
        return changed;
    };
    const qint64 changed = co_await database.onWorker(std::move(run));
    if (changed > 0)
        database.notifyTableUpdates({TableUpdate{QStringLiteral("media_items"), UpdateKind::Update}});
    co_return changed;
}

QCoro::Task<QueryResult> proposalsForChosenNames(AppDatabase& database)
{
    QueryResult read = co_await database.select(QStringLiteral(
        "SELECT id, type, status, new_name, destination_path, name_parts_json, candidates_json, original_path, "
        "file_name, extension, tvdb_id, tmdb_id, season, episode, episode_end, part, episode_title "
        "FROM media_items WHERE new_name IS NOT NULL AND custom_name_applied = 0 "
        "AND (tvdb_id IS NOT NULL OR tmdb_id IS NOT NULL OR name_parts_json IS NOT NULL) ORDER BY id"));
    co_return read;
}

QCoro::Task<QueryResult> pendingProposalCount(AppDatabase& database)
{
    auto awaitedValue =
        co_await database.select(QStringLiteral("SELECT count(*) FROM media_items WHERE status = 'Pending'"));
    co_return awaitedValue;
}

}  // namespace pel::db
