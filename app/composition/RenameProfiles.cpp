// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/RenameProfiles.h"

#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "naming/rules/DatabaseRenameProfileRepository.h"

namespace pel::app {

namespace rename_profiles {

// The table as the store sees it; once the program is closing, no further
// statement is sent, so a running seeding ends at its next step.
class ClosingAwareRepository final : public RenameProfileRepository {
public:
    ClosingAwareRepository(db::AppDatabase& database, std::function<bool()> stopping)
        : m_table(database), m_stopping(std::move(stopping))
    {}

    QCoro::Task<QList<RenameProfile>> selectAll() override
    {
        throwIfStopping();
        QList<RenameProfile> rows = co_await m_table.selectAll();
        co_return rows;
    }
    QCoro::Task<std::optional<RenameProfile>> selectById(qint64 id) override
    {
        throwIfStopping();
        std::optional<RenameProfile> row = co_await m_table.selectById(id);
        co_return row;
    }
    QCoro::Task<qint64> upsert(RenameProfile profile) override
    {
        throwIfStopping();
        const qint64 id = co_await m_table.upsert(std::move(profile));
        co_return id;
    }
    QCoro::Task<void> deleteById(qint64 id) override
    {
        throwIfStopping();
        co_await m_table.deleteById(id);
    }

private:
    void throwIfStopping() const
    {
        if (m_stopping())
            throw WorkClosing();
    }
    DatabaseRenameProfileRepository m_table;
    std::function<bool()> m_stopping;
};

}  // namespace rename_profiles

RenameProfiles::RenameProfiles(std::shared_ptr<db::AppDatabase> database, TrackedWork& work,
                               TrackedWork::Failure onSeedFailure)
    : m_database(std::move(database)),
      m_repository(std::make_shared<rename_profiles::ClosingAwareRepository>(*m_database, work.stopCheck())),
      m_store(std::make_shared<RenameProfileStore>(*m_repository))
{
    // The seeding holds what it uses, should it ever outlive this holder.
    std::shared_ptr<db::AppDatabase> heldDatabase = m_database;
    std::shared_ptr<RenameProfileRepository> repository = m_repository;
    std::shared_ptr<RenameProfileStore> store = m_store;
    work.start([heldDatabase, repository, store] { return store->seedBuiltIns(); }, std::move(onSeedFailure));
    m_feed = std::make_unique<RenameProfileFeed>(*m_store);
    RenameProfileFeed* feed = m_feed.get();
    m_watch = std::make_unique<db::TableWatch>(*m_database, db::tables::renameProfiles,
                                               [feed]() -> QCoro::Task<> { co_await feed->reloaded(); });
    m_watch->start();
}

RenameProfiles::~RenameProfiles() = default;

}  // namespace pel::app
