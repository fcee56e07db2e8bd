// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Inside the scan: what the controller's tasks share. A task holds the
// context, never the controller, so one that outlives the controller still
// finds everything it uses.

#include "library/parse/MediaName.h"
#include "library/scan/FileIndexing.h"
#include "library/scan/FileListing.h"
#include "library/scan/LibraryScanController.h"
#include "library/scan/TypeVerification.h"

#include <QElapsedTimer>

#include <atomic>
#include <deque>
#include <utility>
#include <vector>

namespace pel {

struct EarlierHomeImport {
    bool started = false;
    OneShot done;
    int imported = 0;
};

struct ScanContext {
    explicit ScanContext(MetadataProxyClient& client) : metadata(client) {}

    ScanServices services;  // every default filled in
    MetadataProxyClient& metadata;
    EarlierHomeImport homeImport;
    int background = 0;  // tasks started and not awaited
    // The runs this controller started; one of them counts while the
    // registry still holds it.
    std::vector<std::pair<qint64, std::weak_ptr<RootScanRun>>> ownRuns;

    db::AppDatabase& database() const { return *services.database; }
    bool busy() const;
};

namespace scan_work {

inline const QString kLog = QStringLiteral("scanLibraryRoot");

// What the walk's pool side reads to sort listed files before they reach the
// interface thread: the scan's look-ups as they were read at its start.
struct UnchangedCheck {
    db::KnownVideoFiles known;
    QSet<QString> mediaPaths;
    ScanExclusions exclusions;
    bool homeRoot = false;
};

enum class ListedFileFate {
    ignored,    // the scan passes over it without a word
    unchanged,  // its one video row already holds its name, size and date
    fresh,      // a video with no row of any kind: the full look adds one
    indexed,    // the full look at the file decides
};
// Blocking-free and safe off the interface thread; `folders` is the caller's.
// `key` gets the file's path key when it is unchanged or fresh.
ListedFileFate sortListedFile(const UnchangedCheck& check, FolderVerdicts& folders, const ListedFile& file,
                              QString& key);
// What the full look reads from the name of the video at `key`; pure, so the
// walk's pool side reads it for a new row beforehand.
NameReading readVideoName(const QString& key);

// One scan of one root: its state, caches and the context it works with.
struct Scan {
    Scan() = default;
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;
    // Lets go of the lookups on a pool thread (ScanWalk.cpp).
    ~Scan();

    std::shared_ptr<ScanContext> context;
    qint64 rootId = 0;
    QString rootPath;
    QString kind;
    std::shared_ptr<RootScanRun> run;
    int newFiles = 0;
    int skipped = 0;
    QStringList skippedPaths;
    // The video rows as read at the start, held by the walk's check.
    const db::KnownVideoFiles& known() const;
    QSet<QString> mediaPaths;
    QSet<QString> untouched;
    QList<db::IndexedSeriesRow> series;
    std::optional<QHash<QString, QString>> displayPaths;
    QHash<QString, SizeAndDate> stamps;
    ShowTypeMemory typeVerdicts;
    QHash<QString, QString> canonicalNames;
    FolderVerdicts folderVerdicts;  // the interface thread's
    std::shared_ptr<const UnchangedCheck> unchangedCheck;
    ScanSettings settings;
    ScanExclusions exclusions;
    std::unique_ptr<ScanProgressPublisher> publisher;
    // The subtitle-like names, sorted, of the folders asked about during this scan.
    QHash<QString, QStringList> folderNames;
    std::shared_ptr<FileListing> listing;
    std::deque<ListedFile> queue;
    bool paused = false;
    bool walkDone = false;
    std::shared_ptr<OneShot> wake = std::make_shared<OneShot>();
    std::shared_ptr<OneShot> resume = std::make_shared<OneShot>();
    OneShot walkFinished;
    std::shared_ptr<std::atomic<bool>> censusStop = std::make_shared<std::atomic<bool>>(false);
    // The census walks beside the listing only once the listing has had to
    // wait for the index workers; until then the walk counts for itself.
    bool censusStarted = false;
    int indexable = 0;  // listed files the scan does not pass over
    // Since an index worker last let the event loop run (ScanWalk.cpp).
    QElapsedTimer turnShare;
};

// The run of a scan (LibraryScanController.cpp).
// Started, not awaited: counted in the context's background work; a failure
// is logged.
void startBackground(std::shared_ptr<ScanContext> context, QCoro::Task<> task);
QCoro::Task<RootScanResult> scanLibraryRoot(std::shared_ptr<ScanContext> context, db::LibraryRoot root,
                                            bool detectMissing, LibraryScanController::ProgressCallback onProgress);
QCoro::Task<RootScanResult> scanBody(std::shared_ptr<Scan> scan, bool detectMissing);
QCoro::Task<int> moveRootToHomeMedia(std::shared_ptr<ScanContext> context, QString rootPath);
QCoro::Task<int> importEarlierHomeCopiesOnce(std::shared_ptr<ScanContext> context);

// The passes around a scan (ScanHousekeeping.cpp).
QCoro::Task<std::pair<int, int>> detectMissingAndBack(std::shared_ptr<ScanContext> context, QString rootPath);
QCoro::Task<qint64> takePostScanSnapshot(std::shared_ptr<ScanContext> context);
QCoro::Task<int> consolidateShowNames(std::shared_ptr<ScanContext> context);

// The walk (ScanWalk.cpp).
QCoro::Task<> runCensus(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<ScanExclusions> exclusions,
                        QString rootPath, std::function<void(int, bool)> report, std::weak_ptr<RootScanRun> weakRun);
void startCensus(std::shared_ptr<Scan> scan);
QCoro::Task<> walkAndIndex(std::shared_ptr<Scan> scan);
QCoro::Task<> feedQueue(std::shared_ptr<Scan> scan);
// Returns when background work is not paused or the scan stops.
QCoro::Task<> waitWhilePaused(std::shared_ptr<Scan> scan);
QCoro::Task<> indexWorker(std::shared_ptr<Scan> scan);

// One file (FileIndexing.cpp).
QCoro::Task<> indexScannedFile(std::shared_ptr<Scan> scan, ListedFile file);
// Whether the file may be indexed as a film (asMovie) or an episode: not
// when a hand-made match of the other kind holds its path, the write batch
// has closed, or its row is already there. A row of the other kind that
// nobody made by hand is stale and goes.
QCoro::Task<bool> claimVideoPath(std::shared_ptr<Scan> scan, QString key, bool asMovie);
// `asFilm` is the name read as a film's, when the caller has it.
QCoro::Task<int> indexMovieFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, bool wasHomeMedia,
                                std::optional<ParsedContext> asFilm = std::nullopt);
QCoro::Task<int> indexEpisodeFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, bool wasHomeMedia,
                                  std::optional<QString> canonicalShow, const ParsedContext& parsedName);
QCoro::Task<int> indexHomeMediaFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, QString ext,
                                    std::optional<QString> reason = std::nullopt, bool checkVideoRows = false);

}  // namespace scan_work

}  // namespace pel
