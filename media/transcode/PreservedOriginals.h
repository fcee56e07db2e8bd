// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The registry of kept originals and what the user does with them: put one
// back at its place, keep it for ever, delete it (to the program's trash, or
// for good when the trash is off), clean up those past their deadline, and
// register files already lying in `_originals` folders. Each operation
// writes an audit entry. Interface thread.

#include "media/transcode/OriginalsTrash.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QStringList>

namespace pel {

class PreferencesAccess;
namespace db {
class AppDatabase;
}

class PreservedOriginals {
public:
    // Deleted, purged and restored-over copies go through `trash` (the
    // program's trash service, with its note and a Track Record entry under
    // "Preserved originals"), so each can be undone. `preferences` none: the
    // trash counts as on.
    PreservedOriginals(db::AppDatabase& database, PreferencesAccess* preferences, OriginalsTrash trash)
        : m_database(database), m_preferences(preferences), m_trash(std::move(trash))
    {}

    // Setting `trash_enabled`, on when unset or without preferences.
    bool trashEnabled() const;

    // False when the row is gone or already being deleted; raises on file or
    // database errors.
    QCoro::Task<bool> remove(qint64 id);
    // The kept copy back at its original place, whatever lies there going to
    // the trash first. False only when its Track Record entry could not be
    // written; raises on file errors (nothing moved then).
    QCoro::Task<bool> restore(qint64 id);
    // Keeping clears the deadline; dropping the mark does not bring it back.
    QCoro::Task<> markKeep(qint64 id, bool keep);
    // The copies past their deadline and not marked keep go; how many.
    QCoro::Task<int> purgeExpired(QDateTime now);
    // Registers the files of the library roots' `_originals` folders that
    // the registry does not know; how many.
    QCoro::Task<int> scanOriginalsFolders();
    QCoro::Task<int> registerFoundFiles(QStringList folders);

private:
    // Hands the file to the program's trash, which deletes it for good when
    // the trash is off. Nothing when no file is there.
    QCoro::Task<> trashOrDelete(QString path, std::optional<QString> batchId = std::nullopt);
    QCoro::Task<> audit(QString operation, std::optional<QString> target, QString details);

    db::AppDatabase& m_database;
    PreferencesAccess* m_preferences = nullptr;
    OriginalsTrash m_trash;
    QSet<qint64> m_busy;
};

}  // namespace pel
