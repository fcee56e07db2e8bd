// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/guard/PathAccessGuard.h"
#include "core/settings/PreferencesAccess.h"
#include "naming/compliance/FolderRenameService.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/TrackRecord.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pel::trtest {

// The desktop's own folders count too, as they do in the program.
struct RootsSource : test::FixedAllowedRoots {
    RootsSource() { desktopFolders = true; }
};

inline QByteArray content(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A store over a real database file, a guard allowing the test's library
// folder (and any extra roots), and a journal in the app data folder.
struct StoreFixture {
    explicit StoreFixture(QStringList extraRoots = {}, bool loadGuard = true)
    {
        library = files.filePath(QStringLiteral("lib"));
        QDir().mkpath(library);
        appData = files.filePath(QStringLiteral("appdata"));
        QDir().mkpath(appData);
        roots = std::make_shared<RootsSource>();
        roots->roots = QStringList{library} + extraRoots;
        guard.setRootsSource(roots);
        if (loadGuard)
            syncWait(guard.loadAllowedRoots());
        journal = std::make_unique<MoveJournal>(appData + QStringLiteral("/move-journal"));
        folderRenames = std::make_unique<FolderRenameService>(*database.database, guard, journal.get());
    }

    // The program's undo over this store's database, folders and locks.
    std::shared_ptr<DatabaseUndoServices> makeUndo()
    {
        return std::make_shared<DatabaseUndoServices>(*database.database, preferences, locks, *folderRenames);
    }

    std::unique_ptr<TrackRecord> makeStore(std::shared_ptr<TrackRecordUndoServices> undo = {},
                                           std::chrono::milliseconds spacing = std::chrono::milliseconds(400))
    {
        TrackRecordServices s;
        s.database = database.database.get();
        s.preferences = &preferences;
        s.guard = &guard;
        s.locks = &locks;
        s.journal = journal.get();
        s.appDataFolder = appData;
        s.undoServices = undo ? std::move(undo) : makeUndo();
        s.refreshLibrary = [this]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        };
        s.relabelQueue = [this]() -> QCoro::Task<> {
            ++relabels;
            co_return;
        };
        s.reloadSpacing = spacing;
        return std::make_unique<TrackRecord>(std::move(s));
    }

    QString file(const QString& relative, const QByteArray& bytes)
    {
        const QString path = library + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    qint64 save(TrackRecordEntry entry) { return syncWait(database->upsertTrackRecordEntry(entry)); }

    // An entry of a change made `minutesAgo` minutes ago.
    qint64 record(const QString& from, const QString& to, const QString& type, int minutesAgo,
                  std::optional<QString> details = std::nullopt)
    {
        TrackRecordEntry e = makeTrackRecordEntry(from, to, type, QStringLiteral("Sortbay"), std::move(details));
        e.changedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        return save(e);
    }

    TrackRecordEntry entry(qint64 id)
    {
        return *syncWait(database->selectSingle<TrackRecordEntry>(QStringLiteral("WHERE id = ?"), {db::Value(id)}));
    }

    test::TempDir files;
    dbtest::StartupDatabase database;
    MemoryPreferences preferences;
    std::shared_ptr<RootsSource> roots;
    PathAccessGuard guard;
    PathLockRegistry locks;
    std::unique_ptr<MoveJournal> journal;
    std::unique_ptr<FolderRenameService> folderRenames;
    QString library;
    QString appData;
    int refreshes = 0;
    int relabels = 0;
};

// Runs the event loop until `done` holds or the time is up.
template <class Pred>
bool waitUntil(Pred done, int ms = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace pel::trtest
