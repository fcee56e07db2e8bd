// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "core/guard/PathAccessGuard.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "naming/organise/OrganiseRun.h"
#include "naming/sortbay/run/RenameRunParts.h"
#include "naming/compliance/FolderRenameService.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/TrackRecord.h"
#include "tests/naming/organise/OrganiseTestSupport.h"
#include "tests/naming/run/RunTestSupport.h"
#include "tests/support/FixedAllowedRoots.h"

#include <QDirIterator>

#include <tuple>

namespace pel::orgtest {

struct Audit final : RenameAudit {
    QList<std::tuple<QString, QString, Json>> entries;
    QCoro::Task<> record(QString operation, QString targetPath, Json details) override
    {
        entries.append({operation, targetPath, details});
        co_return;
    }
};

// An organise run over a real database file and real folders under `root`;
// a second world over the same root (another process) sees the same data.
struct OrganiseWorld {
    explicit OrganiseWorld(const QString& rootFolder) : root(rootFolder)
    {
        library = root + QStringLiteral("/lib");
        appData = root + QStringLiteral("/app");
        QDir().mkpath(library);
        QDir().mkpath(appData);
        syncWait(store.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, 'z').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {appData, root + QStringLiteral("/docs"), root + QStringLiteral("/old")};
        config.store = &store;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        journal = std::make_unique<MoveJournal>(appData + QStringLiteral("/move-journal"));
        roots = std::make_shared<test::FixedAllowedRoots>(QStringList{library});
        guard.setRootsSource(roots);
        syncWait(guard.loadAllowedRoots());
        TrackRecordServices trs;
        trs.database = database.get();
        trs.preferences = &prefs;
        trs.guard = &guard;
        trs.locks = &locks;
        trs.journal = journal.get();
        trs.appDataFolder = appData;
        trs.refreshLibrary = []() -> QCoro::Task<> { co_return; };
        trs.relabelQueue = []() -> QCoro::Task<> { co_return; };
        folderRenames = std::make_unique<FolderRenameService>(*database, guard, journal.get());
        trs.undoServices = std::make_shared<DatabaseUndoServices>(*database, prefs, locks, *folderRenames);
        trackRecord = std::make_unique<TrackRecord>(std::move(trs));
        registerOrganiseRecovery(*journal, database.get(), &audit);
    }

    ~OrganiseWorld()
    {
        trackRecord.reset();
        database->close();
    }

    OrganiseRunServices services()
    {
        OrganiseRunServices s;
        s.database = database.get();
        s.locks = &locks;
        s.journal = journal.get();
        s.audit = &audit;
        s.processing = &processing;
        s.renameState = &renameState;
        s.preferences = &prefs;
        int* asked = &rescans;
        s.refreshMediaServers = [asked]() -> QCoro::Task<> {
            ++*asked;
            co_return;
        };
        std::function<void(const QString&, const QString&)>* h = &hook;
        s.stepHook = [h](const QString& step, const QString& path) {
            if (*h)
                (*h)(step, path);
        };
        return s;
    }

    QString file(const QString& relative, const QByteArray& bytes = QByteArray("x"))
    {
        const QString path = library + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        runtest::writeAll(path, bytes);
        return path;
    }

    qint64 addMovie(const QString& path, std::optional<QString> subtitle = std::nullopt)
    {
        db::LibraryMovie m;
        m.filePath = path;
        m.displayPath = path;
        m.fileName = QFileInfo(path).fileName();
        m.extension = u'.' + QFileInfo(path).suffix();
        m.subtitlePath = subtitle;
        m.matchStatus = QStringLiteral("Unknown");
        m.integrityStatus = QStringLiteral("Unknown");
        m.qualityVerdict = QStringLiteral("unknown");
        return syncWait(database->upsertLibraryMovie(m));
    }

    qint64 addEpisode(const QString& path)
    {
        db::LibraryEpisode e;
        e.filePath = path;
        e.displayPath = path;
        e.fileName = QFileInfo(path).fileName();
        e.extension = u'.' + QFileInfo(path).suffix();
        e.matchStatus = QStringLiteral("Unknown");
        e.integrityStatus = QStringLiteral("Unknown");
        e.qualityVerdict = QStringLiteral("unknown");
        return syncWait(database->upsertLibraryEpisode(e));
    }

    // Files below the library, relative, sorted.
    QStringList disk() const
    {
        QStringList out;
        QDirIterator it(library, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next().mid(library.size() + 1);
        out.sort();
        return out;
    }

    QList<TrackRecordEntry> entries()
    {
        return syncWait(database->selectRecords<TrackRecordEntry>(QStringLiteral("ORDER BY id")));
    }

    QString root;
    QString library;
    QString appData;
    test::InMemorySecureStore store;
    std::unique_ptr<db::AppDatabase> database;
    std::unique_ptr<MoveJournal> journal;
    std::shared_ptr<test::FixedAllowedRoots> roots;
    PathAccessGuard guard;
    PathLockRegistry locks;
    MemoryPreferences prefs;
    Audit audit;
    ProcessingCenter processing;
    RenameRunState renameState;
    std::unique_ptr<FolderRenameService> folderRenames;
    std::unique_ptr<TrackRecord> trackRecord;
    std::function<void(const QString&, const QString&)> hook;
    int rescans = 0;
};

}  // namespace pel::orgtest
