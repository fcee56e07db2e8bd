// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <optional>

#include "naming/engine/ChosenNames.h"

namespace pel {

namespace db {
class AppDatabase;
}

// Every title_overrides row of kind "show" or "movie", by id.
QCoro::Task<QList<ChosenNameRow>> readChosenNameRows(db::AppDatabase& database);
// The library's shows (with the folders of their episodes), the cached names of
// series that have episodes, and its films.
QCoro::Task<LibraryNameIndex> readLibraryNameIndex(db::AppDatabase& database);
// The chosen names with their clashes against the library; the shared empty
// lookup when there are none. Database failures reach the caller.
QCoro::Task<ChosenNames> readChosenNames(db::AppDatabase& database);

// The cached chosen names of one database: the cache forgets its value on every
// change of title_overrides, library_episodes, library_movies and cached_series.
// Lives on the interface thread, as long as the database object.
class DatabaseChosenNames : public QObject {
    Q_OBJECT
public:
    explicit DatabaseChosenNames(db::AppDatabase& database, QObject* parent = nullptr);

    ChosenNamesCache& cache() { return m_cache; }
    // Nothing after logging "<label>: chosen names could not be read: <error>".
    QCoro::Task<std::optional<ChosenNames>> readOrNull(QString label);
    // The empty lookup after logging "<label>: chosen names could not be read, using the service's names".
    QCoro::Task<ChosenNames> readOrEmpty(QString label);

private:
    db::AppDatabase& m_database;
    ChosenNamesCache m_cache;
};

}  // namespace pel
