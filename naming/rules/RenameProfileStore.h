// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

#include "naming/rules/RenameProfile.h"

namespace pel {

// What the profile store needs of the rename_profiles table. The database-backed
// implementation runs on the database worker; an in-memory one serves tests.
class RenameProfileRepository {
public:
    virtual ~RenameProfileRepository() = default;
    // Every row, in the order the table returns them.
    virtual QCoro::Task<QList<RenameProfile>> selectAll() = 0;
    virtual QCoro::Task<std::optional<RenameProfile>> selectById(qint64 id) = 0;
    // Updates by id when the id is above 0, else inserts; gives the row's id.
    virtual QCoro::Task<qint64> upsert(RenameProfile profile) = 0;
    virtual QCoro::Task<void> deleteById(qint64 id) = 0;
};

class InMemoryRenameProfileRepository : public RenameProfileRepository {
public:
    QCoro::Task<QList<RenameProfile>> selectAll() override;
    QCoro::Task<std::optional<RenameProfile>> selectById(qint64 id) override;
    QCoro::Task<qint64> upsert(RenameProfile profile) override;
    QCoro::Task<void> deleteById(qint64 id) override;

    QList<RenameProfile> rows;
    // Makes the next upsert fail, to test partial imports.
    int failUpsertAfter = -1;

private:
    qint64 m_nextId = 1;
};

struct ProfileImportResult {
    int imported = 0;
    int rejected = 0;
    QStringList messages;
    std::optional<QString> error;
};

// Either a message (and no profiles) or the profiles read, in file order.
struct ProfileExportParse {
    std::optional<QString> message;
    QList<RenameProfile> profiles;
};

inline constexpr qsizetype kMaxProfileExportSize = 524288;
inline constexpr int kMaxProfilesPerImport = 100;

// Throws RenameRuleFormatError when a rule field has the wrong JSON type.
ProfileExportParse parseRenameProfileExport(const QString& text);

// The one service through which rename profiles change. It keeps no data of its own.
class RenameProfileStore {
public:
    explicit RenameProfileStore(RenameProfileRepository& repository) : m_repo(repository) {}

    // Inserts, in list order, every built-in whose name no stored built-in has.
    // The owner starts it when it creates the store.
    QCoro::Task<void> seedBuiltIns();
    // Every stored profile, in the order the table returns them.
    QCoro::Task<QList<RenameProfile>> allProfiles();
    QCoro::Task<qint64> saveProfile(RenameProfile profile);
    // A built-in profile is never deleted.
    QCoro::Task<void> deleteProfile(qint64 id);
    QCoro::Task<std::optional<QString>> exportProfileJson(qint64 id);
    QCoro::Task<QString> exportUserProfilesJson();
    QCoro::Task<bool> hasUserProfiles();
    // Throws RenameRuleFormatError when a rule field has the wrong JSON type;
    // profiles stored before a storage failure stay stored.
    QCoro::Task<ProfileImportResult> importProfilesJson(QString text);

private:
    RenameProfileRepository& m_repo;
};

// Suggested file name of a single export: characters other than ASCII letters,
// digits, "_", "-", "." and space become "_".
QString suggestedProfileExportFileName(const QString& profileName);
// "pel-profiles-<local ISO time with ':' as '-'>.json".
QString suggestedAllProfilesExportFileName(const QDateTime& now = QDateTime::currentDateTime());
// "Imported 2 profiles (1 rejected — see warnings)".
QString importNoticeText(const ProfileImportResult& result);

}  // namespace pel
