// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/rules/DatabaseRenameProfileRepository.h"

#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"

namespace pel {

// Moves rename profiles between the database's row type and the type the rest of the program uses.
// Reads await a query and pass each row through fromRow(); a save goes through toRow() first.
// Nothing is cached, so every call reaches the database.
RenameProfile DatabaseRenameProfileRepository::fromRow(const db::RenameProfile& row)
{
    RenameProfile p;
    p.id = row.id;
    p.name = row.name;
    p.description = row.description;
    p.extensionFilters = row.extensionFilters;
    p.rulesJson = row.rulesJson;
    p.autoApply = row.autoApply;
    p.isBuiltIn = row.isBuiltIn;
    p.createdAt = row.createdAt;
    p.updatedAt = row.updatedAt;
    return p;
}

// Mirror of fromRow(): a field added to one must be added to the other, or it is silently lost on
// a save or a load. Filters and rules cross in their stored form, unparsed.
db::RenameProfile DatabaseRenameProfileRepository::toRow(const RenameProfile& profile)
{
    db::RenameProfile r;
    r.id = profile.id;
    r.name = profile.name;
    r.description = profile.description;
    r.extensionFilters = profile.extensionFilters;
    r.rulesJson = profile.rulesJson;
    r.autoApply = profile.autoApply;
    r.isBuiltIn = profile.isBuiltIn;
    r.createdAt = profile.createdAt;
    r.updatedAt = profile.updatedAt;
    return r;
}

QCoro::Task<QList<RenameProfile>> DatabaseRenameProfileRepository::selectAll()
{
    const QList<db::RenameProfile> rows = co_await m_database.selectRecords<db::RenameProfile>();
    QList<RenameProfile> out;
    out.reserve(rows.size());
    for (const db::RenameProfile& r : rows)
        out.append(fromRow(r));
    co_return out;
}

QCoro::Task<std::optional<RenameProfile>> DatabaseRenameProfileRepository::selectById(qint64 id)
{
    const std::optional<db::RenameProfile> row = co_await db::renameProfileById(m_database, id);
    // An unknown id gives an empty optional, not a default profile.
    if (!row)
        co_return std::nullopt;
    RenameProfile profile = fromRow(*row);
    co_return profile;
}

QCoro::Task<qint64> DatabaseRenameProfileRepository::upsert(RenameProfile profile)
{
    // The record is a local copy, so the id written into it on insert is this
    // call's own and never another statement's.
    db::RenameProfile row = toRow(profile);
    // The caller's profile was passed by value and is not updated, so a new profile's id reaches
    // the caller only through the return value.
    const qint64 id = co_await m_database.upsertRenameProfile(row);
    co_return id;
}

QCoro::Task<void> DatabaseRenameProfileRepository::deleteById(qint64 id)
{
    co_await db::deleteRenameProfile(m_database, id);
}

}  // namespace pel
