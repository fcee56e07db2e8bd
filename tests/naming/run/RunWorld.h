// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/naming/run/RunTestSupport.h"

#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "core/guard/PathAccessGuard.h"
#include "core/notify/NotificationSink.h"
#include "core/settings/TrashSettings.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "naming/engine/ComplianceCache.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/SortbayListActions.h"
#include "naming/sortbay/run/RenameRun.h"
#include "naming/compliance/FolderRenameService.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/TrackRecord.h"
#include "tests/support/TestSupport.h"

#include "core/types/PelError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <tuple>

namespace pel::runtest {

struct RecordingAudit final : RenameAudit {
    QList<std::tuple<QString, QString, Json>> entries;
    bool fail = false;
    QCoro::Task<> record(QString operation, QString targetPath, Json details) override
    {
        if (fail)
            throw PelError(QStringLiteral("audit table is locked"));
        entries.append({operation, targetPath, details});
        co_return;
    }
};

struct RecordingNotifications final : NotificationSink {
    QList<std::pair<QString, QVariantMap>> events;
    QCoro::Task<> notify(QString event, QVariantMap details) override
    {
        events.append({event, details});
        co_return;
    }
};

inline QByteArray fixedDatabaseKey()
{
    return QByteArray(32, '\x5a');
}

// The runs under test write no tags or .nfo files: their switches stay off.
// A trash that takes nothing: with the trash on the move fails and the file
// stays; with it off the file is deleted for good.
class TrashThatRefuses final : public QueueFileTrash {
public:
    explicit TrashThatRefuses(const PreferencesAccess& preferences) : m_preferences(preferences) {}
    QCoro::Task<QString> trashFile(QString path, QString, qint64) override
    {
        if (TrashSettings::enabled.read(m_preferences))
            throw TrashMoveException(path, QStringLiteral("The trash refuses files here."));
        QFile file(path);
        if (!file.remove())
            throw PelError(file.errorString());
        co_return path;
    }

private:
    const PreferencesAccess& m_preferences;
};

// Media servers that turn every rescan request down.
struct DecliningMediaServers final : MediaServerRescan {
    QCoro::Task<std::optional<bool>> refreshLibrary(db::ServerConnectionRow) override { co_return false; }
};

struct NoFileExtras final : RenameFileExtras {
    QCoro::Task<bool> embedTags(TagEmbedRequest) override
    {
        throw PelError(QStringLiteral("tags are not written here"));
        co_return false;
    }
    QCoro::Task<> writeEpisodeNfo(EpisodeNfoRequest) override
    {
        throw PelError(QStringLiteral(".nfo files are not written here"));
        co_return;
    }
    QCoro::Task<> writeMovieNfo(MovieNfoRequest) override
    {
        throw PelError(QStringLiteral(".nfo files are not written here"));
        co_return;
    }
};

// A rename run over a real database file and real folders under `root`; a
// second world over the same root (another process) sees the same data.
struct RunWorld {
    explicit RunWorld(const QString& rootFolder) : root(rootFolder)
    {
        library = root + QStringLiteral("/lib");
        appData = root + QStringLiteral("/app");
        QDir().mkpath(library);
        QDir().mkpath(appData);
        syncWait(store.write(QStringLiteral("app_db_key"), QString::fromLatin1(fixedDatabaseKey().toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {appData, root + QStringLiteral("/docs"), root + QStringLiteral("/old")};
        config.store = &store;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        journal = std::make_unique<MoveJournal>(appData + QStringLiteral("/move-journal"));
        const QString data = appData;
        reviews = std::make_unique<ReviewDismissalStore>([data] { return data; });
        TrackRecordServices trs;
        trs.database = database.get();
        trs.preferences = &prefs;
        trs.locks = &locks;
        trs.journal = journal.get();
        trs.appDataFolder = appData;
        trs.refreshLibrary = []() -> QCoro::Task<> { co_return; };
        trs.relabelQueue = []() -> QCoro::Task<> { co_return; };
        folderRenames = std::make_unique<FolderRenameService>(*database, folderGuard, journal.get());
        trs.undoServices = std::make_shared<DatabaseUndoServices>(*database, prefs, locks, *folderRenames);
        trackRecord = std::make_unique<TrackRecord>(std::move(trs));
        makeService();
    }

    ~RunWorld()
    {
        service.reset();
        trackRecord.reset();
        database->close();
    }

    void makeService()
    {
        RenameRunServices s;
        s.database = database.get();
        s.preferences = &prefs;
        s.trackRecord = trackRecord.get();
        s.locks = &locks;
        s.journal = journal.get();
        s.reviewDismissals = reviews.get();
        s.complianceState = &compliance;
        s.appDataFolder = appData;
        s.notifications = &notifications;
        s.audit = &audit;
        s.extras = &extras;
        s.telemetry = &telemetry;
        s.planner = &planner;
        bool* readable = &chosenReadable;
        s.readChosenNames = [readable](QString) -> QCoro::Task<std::optional<ChosenNames>> {
            if (!*readable)
                co_return std::nullopt;
            co_return ChosenNames();
        };
        std::function<void(const QString&, const QString&)>* h = &hook;
        s.stepHook = [h](const QString& step, const QString& path) {
            if (*h)
                (*h)(step, path);
        };
        s.runTracked = runTracked;
        service = std::make_unique<RenameRunService>(std::move(s), servers);
        service->registerRecovery(*journal);
    }

    QString file(const QString& relative, const QByteArray& bytes = QByteArray("x"))
    {
        const QString path = library + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        writeAll(path, bytes);
        return path;
    }

    qint64 addItem(const QString& relative, std::optional<QString> newName,
                   const QString& type = QStringLiteral("Movie"), const QString& status = queue_status::ready,
                   std::optional<QString> destination = std::nullopt)
    {
        db::MediaItem r;
        r.originalPath = library + u'/' + relative;
        r.fileName = QFileInfo(r.originalPath).fileName();
        r.extension = u'.' + QFileInfo(r.originalPath).suffix();
        r.type = type;
        r.status = status;
        r.newName = std::move(newName);
        r.destinationPath = std::move(destination);
        return syncWait(database->putMediaItem(r));
    }

    std::optional<db::MediaItem> item(qint64 id)
    {
        db::Values args;
        args.push_back(db::Value(id));
        return syncWait(database->selectSingle<db::MediaItem>(QStringLiteral("WHERE id = ?"), std::move(args)));
    }

    QList<TrackRecordEntry> entries()
    {
        return syncWait(database->selectRecords<TrackRecordEntry>(QStringLiteral("ORDER BY id")));
    }

    int run(QList<qint64> ids) { return syncWait(service->renameReady(std::move(ids))); }

    // Every file under the library, relative, sorted.
    QStringList disk() const
    {
        QStringList out;
        QDirIterator it(library, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(it.next().mid(library.size() + 1));
        out.sort();
        return out;
    }

    QString root, library, appData;
    test::InMemorySecureStore store;
    std::unique_ptr<db::AppDatabase> database;
    MemoryPreferences prefs;
    PathLockRegistry locks;
    std::unique_ptr<MoveJournal> journal;
    std::unique_ptr<ReviewDismissalStore> reviews;
    ComplianceReportState compliance;
    RecordingNotifications notifications;
    RecordingAudit audit;
    NoFileExtras extras;
    DecliningMediaServers servers;
    RenameTelemetry telemetry;
    LayoutNamingPlanner planner;
    // Allows no folder: the runs here rename no folder back.
    PathAccessGuard folderGuard;
    std::unique_ptr<FolderRenameService> folderRenames;
    std::unique_ptr<TrackRecord> trackRecord;
    bool chosenReadable = true;
    std::function<void(const QString&, const QString&)> hook;
    std::function<QCoro::Task<>(std::function<QCoro::Task<>()>)> runTracked;  // none: uncounted
    std::unique_ptr<RenameRunService> service;
};

// A world in a folder of its own, removed after the test.
struct OwnFolder {
    test::TempDir dir;
};
struct World : OwnFolder, RunWorld {
    World() : RunWorld(dir.path()) {}
};

}  // namespace pel::runtest
