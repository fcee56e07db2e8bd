// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/rules/RenameProfileStore.h"

namespace pel {

namespace db {
class AppDatabase;
struct RenameProfile;
}  // namespace db

// The rename_profiles table as the profile store sees it. Every statement runs
// on the database worker; failures reach the caller unchanged.
class DatabaseRenameProfileRepository : public RenameProfileRepository {
public:
    explicit DatabaseRenameProfileRepository(db::AppDatabase& database) : m_database(database) {}

    QCoro::Task<QList<RenameProfile>> selectAll() override;
    QCoro::Task<std::optional<RenameProfile>> selectById(qint64 id) override;
    QCoro::Task<qint64> upsert(RenameProfile profile) override;
    QCoro::Task<void> deleteById(qint64 id) override;

    static RenameProfile fromRow(const db::RenameProfile& row);
    static db::RenameProfile toRow(const RenameProfile& profile);

private:
    db::AppDatabase& m_database;
};

}  // namespace pel
