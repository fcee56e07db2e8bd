// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/LibraryServices.h"
#include "app/shell/WatchfolderServiceWatcher.h"
#include "jobs/maintenance/LibraryBrowserOpen.h"
#include "jobs/watch/LibraryRootWatcher.h"
#include "library/identify/LibraryIdentify.h"
#include "library/identify/ManualSearch.h"
#include "library/identify/ServerIdentify.h"
#include "library/metadata/MissingEpisodes.h"
#include "library/metadata/PosterArtService.h"
#include "library/metadata/SeriesMetadataCache.h"
#include "library/scan/FileEnrichment.h"
#include "library/vestibra/VtbController.h"
#include "library/vestibra/WatchfolderService.h"
#include "views/dashboard/LibraryHistory.h"
#include "views/dashboard/IntegrityScan.h"
#include "views/dashboard/LibraryStats.h"

#include <functional>
#include <memory>

namespace pel {
class MoveJournal;
class MetadataProxyClient;
}  // namespace pel

namespace pel::app {

class CompositionRoot;
class MediaWiring;
class NamingWiring;
class ServersWiring;

// The library's services over the open database: the scans, the Vestibra
// controller, the file data, the watch folders and library-root watching,
// identification, the look-ups by hand and the missing episodes.
class LibraryWiring {
public:
    // `pipelineAfterScan` is the pipeline triggers' check once the jobs exist.
    LibraryWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database, MoveJournal& journal,
                  NamingWiring& naming, MediaWiring& media, ServersWiring& servers,
                  std::function<void(QString rootPath, int newFiles)> pipelineAfterScan);
    ~LibraryWiring();

    LibraryServices& scans() { return m_scans; }
    VtbController& vestibra() { return *m_vestibra; }
    FileEnrichment& fileEnrichment() { return *m_fileEnrichment; }
    WatchfolderService& watchfolders() { return *m_watchfolders; }
    WatchfolderServiceWatcher& watchfolderWatcher() { return *m_watchfolderWatcher; }
    LibraryRootWatcher& rootWatcher() { return *m_rootWatcher; }
    // Made on first use, so that they read the settings of that time (the
    // online mode among them).
    LibraryIdentify& identify();
    // Called with the identify service once it is made (at once when it is).
    void whenIdentifyMade(std::function<void(LibraryIdentify&)> made);
    ServersWiring& servers() { return m_servers; }
    // Fills the cached episodes of one series from the metadata service.
    QCoro::Task<bool> seedSeries(qint64 tvdbId);
    ManualSearch& manualSearch();
    // The sentence the last manual search left for the user.
    const ManualSearchMessage& manualSearchMessage() const { return m_manualSearchMessage; }
    MissingEpisodeService& missingEpisodes();
    // The series cache of the missing-episode scans (made with them).
    SeriesMetadataCache& missingEpisodesSeries();
    // The program's one source of poster files.
    PosterArtService& posterArt();
    // What the library browser starts when it opens.
    LibraryBrowserOpenServices browserOpenServices();
    // The statistics summary and its cache; the snapshots and file dates.
    db::LibraryStats& stats() { return *m_stats; }
    // The integrity scan's collaborators, for the dashboard's button and the
    // scheduled scan alike.
    dashboard::IntegrityScanLinks integrityScanLinks();
    db::LibraryHistory& history() { return *m_history; }

private:
    CompositionRoot& m_root;
    std::shared_ptr<db::AppDatabase> m_database;
    MediaWiring& m_media;
    ServersWiring& m_servers;
    std::unique_ptr<db::LibraryStats> m_stats;      // the scans' hooks hold it
    std::unique_ptr<db::LibraryHistory> m_history;  // the scans' hooks hold it
    LibraryServices m_scans;
    std::unique_ptr<VtbController> m_vestibra;
    std::unique_ptr<FileEnrichment> m_fileEnrichment;
    std::unique_ptr<WatchfolderService> m_watchfolders;
    std::unique_ptr<WatchfolderServiceWatcher> m_watchfolderWatcher;
    std::unique_ptr<LibraryRootWatcher> m_rootWatcher;  // goes before the scans
    // Go before the client and the database they use.
    std::unique_ptr<SeriesMetadataCache> m_identifySeries;
    std::unique_ptr<ServerIdentify> m_serverIdentify;
    std::unique_ptr<LibraryIdentify> m_identify;
    std::function<void(LibraryIdentify&)> m_identifyMade;
    ManualSearchMessage m_manualSearchMessage;
    std::unique_ptr<ManualSearch> m_manualSearch;
    std::unique_ptr<SeriesMetadataCache> m_missingSeries;
    std::unique_ptr<MissingEpisodeService> m_missingEpisodes;
    std::unique_ptr<PosterArtService> m_posterArt;
};

}  // namespace pel::app
