// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/sqlite/DatabaseWorker.h"
#include "database/sqlite/SqliteConnection.h"

#include <QSet>
#include <QString>

#include <optional>

namespace pel::db {

// Schema steps on the worker's connection; each runs to its end or throws.
class SchemaMigrator {
public:
    SchemaMigrator(SqliteConnection& connection, TableChangeHub* hub) : m_c(connection), m_hub(hub) {}

    void createTable(const QString& table);
    void createAllTables();
    bool columnExists(const QString& table, const QString& column);
    bool tableExists(const QString& table);
    QSet<QString> tableColumnNames(const QString& table);
    // Adds the declared column unless present (logged as already present).
    void addColumnIfMissing(const QString& table, const QString& column);
    void addColumnSqlIfMissing(const QString& table, const QString& column, const QString& definition);
    void runIndex(const char* name);
    // Creates an index only when its table has every column it names.
    void runIndexIfColumnsExist(const char* name);
    bool indexExists(const char* name);

    void upgradeStep(qint64 from);
    void beforeOpenStep(std::optional<qint64> stored, qint64 current);
    void repairQualityColumns();
    void repairRebuiltTables();
    void repairTitleOverrides();
    void repairProxySeasonCaches();
    qint64 promoteIdentifiedToMatched();
    void convertRenameProfilesToTemplates();
    void createStandardIndexes(bool newFile);
    // On every opening: the indexes this build adds beyond the standard set
    // made where missing (a partial one rebuilt where it holds every row), and
    // those a longer one supersedes dropped. Reads only sqlite_master when the
    // set is complete.
    void ensureIndexSet();

private:
    struct UpgradeSteps;  // the version steps of upgradeStep, one function each
    void exec(const QString& sql) { m_c.execute(sql); }
    SqliteConnection& m_c;
    TableChangeHub* m_hub;
};

// The JSON text of the one-step pipeline that runs a stored rename profile.
QString regexRenameStepsJson(qint64 renameProfileId);

}  // namespace pel::db
