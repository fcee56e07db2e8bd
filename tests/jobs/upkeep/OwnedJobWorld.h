// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every peer the scheduler's own jobs work through, over one test database:
// the scan controller, the smart purge, the path guard over the temporary
// folder, the storage health of the database's folders, a metadata client
// with no peer behind it, the missing-episode scan and the preserved
// originals. A test that needs its own client or missing-episode scan points
// `metadata` or `missingEpisodes` at it before it asks for the peers.

#include "core/guard/PathAccessGuard.h"
#include "core/process/ChildProcesses.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/SmartPurge.h"
#include "jobs/upkeep/OwnedJobBodies.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/MissingEpisodes.h"
#include "library/metadata/SeriesMetadataCache.h"
#include "library/probe/QualityAnalysis.h"
#include "library/scan/LibraryScanController.h"
#include "library/storage/DatabaseStorageSources.h"
#include "library/storage/StorageHealth.h"
#include "jobs/cleanup/ProgramTrash.h"
#include "media/transcode/PreservedOriginals.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <memory>

namespace pel::test {

struct OwnedJobWorld {
    OwnedJobWorld(db::AppDatabase& database, std::shared_ptr<PreferencesAccess> preferences, const QString& appData)
        : shared(std::shared_ptr<void>(), &database),
          prefs(std::move(preferences)),
          appDataFolder(appData),
          sources(database),
          kept(database, prefs.get(), programTrash(database, *prefs))
    {
        auto roots = std::make_shared<FixedAllowedRoots>();
        roots->temporary = QDir::tempPath();
        guard.setRootsSource(roots);
        await(guard.loadAllowedRoots());
        MetadataProxyClient::Setup client;
        client.database = shared;
        client.preferences = prefs;
        client.endpoint = QUrl(QStringLiteral("http://127.0.0.2:9/"));
        ownClient = std::make_unique<MetadataProxyClient>(std::move(client));
        metadata = ownClient.get();
        ScanServices scan;
        scan.database = &database;
        scan.guard = &guard;
        scan.quality =
            std::make_shared<QualityAnalysisService>([]() -> std::optional<QString> { return std::nullopt; });
        scan.appDataFolder = appData;
        scans = std::make_unique<LibraryScanController>(std::move(scan), *metadata);
        SmartPurgeLinks purge;
        purge.database = shared;
        purge.preferences = prefs.get();
        purge.scans = scans.get();
        purge.health = &health;
        purge.sources = &sources;
        smartPurge = std::make_unique<SmartPurgeService>(purge);
        MissingEpisodeService::Setup missing;
        missing.database = shared;
        missing.preferences = prefs;
        ownMissing = std::make_unique<MissingEpisodeService>(std::move(missing));
        missingEpisodes = ownMissing.get();
        ownSeries = std::make_unique<SeriesMetadataCache>(*shared, *metadata);
    }

    OwnedJobServices services() const
    {
        OwnedJobServices s;
        s.database = shared;
        s.preferences = prefs;
        s.appDataFolder = appDataFolder;
        s.quality = std::make_shared<QualityAnalysisService>([]() -> std::optional<QString> { return std::nullopt; });
        return s;
    }
    // The duplicate scan and the server audit fail: the tests that ask for
    // them check how a failed job is recorded.
    OwnedJobPeers peers()
    {
        const jobs::JobBody refused = []() -> QCoro::Task<std::optional<qint64>> {
            throw PelError(QStringLiteral("this test runs no such job"));
            co_return std::nullopt;
        };
        return OwnedJobPeers{*scans,           *smartPurge, guard,    health, sources, *metadata,
                             *missingEpisodes, *ownSeries,  children, kept,   refused, refused};
    }

    std::shared_ptr<db::AppDatabase> shared;
    std::shared_ptr<PreferencesAccess> prefs;
    QString appDataFolder;
    PathAccessGuard guard;
    StorageHealth health;
    DatabaseStorageSources sources;
    ChildProcesses children;
    PreservedOriginals kept;
    std::unique_ptr<MetadataProxyClient> ownClient;  // the scans hold it
    std::unique_ptr<LibraryScanController> scans;
    std::unique_ptr<SmartPurgeService> smartPurge;
    std::unique_ptr<MissingEpisodeService> ownMissing;
    std::unique_ptr<SeriesMetadataCache> ownSeries;
    MetadataProxyClient* metadata = nullptr;
    MissingEpisodeService* missingEpisodes = nullptr;
};

}  // namespace pel::test
