// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/TranscodeAnalysis.h"

#include "core/log/Log.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "database/queries/LibraryReads.h"
#include "database/queries/MediaQueries.h"
#include "database/queries/TranscodeQueries.h"
#include "database/schema/Records.h"
#include "library/pictures/PictureHeader.h"
#include "media/encoding/GpuCapabilityService.h"
#include "media/originals/OwnFolders.h"
#include "media/pictures/PictureEstimate.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace pel {

namespace transcode_analysis {

// Estimates how much space re-encoding the library's files would save and keeps the shown list of
// estimates up to date. streamLibraryEstimates() reads the tables in pages, estimates rows from
// stored facts on the thread pool, probes the rest and hands results to a sink. The controller
// gathers, ranks, publishes and caches them, then measures likely candidates with sample encodes
// and folds the results into the same list. Resumed coroutines consult m_alive, m_running and
// m_runCounter to learn whether they may still write m_state. Work on long lists runs on the pool
// to keep the interface thread free.
const QString kAnalysisLog = QStringLiteral("TranscodeAnalysisService");
// Also the mark of a table's end: a page with fewer rows is taken as the last one.
constexpr int kPageRows = 500;

// A value of another type, or a null, gives nothing instead of being converted.
std::optional<QString> optText(const db::Value& v)
{
    if (v.isText())
        return v.text();
    return std::nullopt;
}

// A real number is cut towards zero, so 23.9 becomes 23.
std::optional<qint64> optInteger(const db::Value& v)
{
    if (v.isInteger())
        return v.integer();
    if (v.isReal())
        return qint64(v.real());
    return std::nullopt;
}

// Whole numbers are accepted too: a frame rate stored as the integer 25 reads as 25.0.
std::optional<double> optReal(const db::Value& v)
{
    if (v.isReal())
        return v.real();
    if (v.isInteger())
        return double(v.integer());
    return std::nullopt;
}

QCoro::Task<qint64> countTableRows(db::AppDatabase& database, db::Table table)
{
    const db::QueryResult r = co_await db::rowCountOf(database, table);
    if (r.rows.empty())
        co_return 0;
    co_return optInteger(r.rows.front()[0]).value_or(0);
}

// Pages by id: the caller passes the last id it has seen, 0 for the first page. The positions 0 to
// 11 below must match the column order of db::analysisRowsAfter().
QCoro::Task<QList<LibraryAnalysisRow>> selectAnalysisRows(db::AppDatabase& database, db::Table table, qint64 afterId)
{
    const db::QueryResult r = co_await db::analysisRowsAfter(database, table, afterId, qint64(kPageRows));
    QList<LibraryAnalysisRow> rows;
    for (const db::Values& v : r.rows) {
        LibraryAnalysisRow row;
        row.id = optInteger(v[0]).value_or(0);
        row.path = optText(v[1]).value_or(QString());
        row.fileName = optText(v[2]);
        row.videoCodec = optText(v[3]);
        row.resolution = optText(v[4]);
        row.size = optInteger(v[5]);
        row.bitrateKbps = optInteger(v[6]);
        // Left unset when the column holds no number, so an unknown flag stays distinct from a
        // stored 0.
        if (const std::optional<qint64> hdr = optInteger(v[7]))
            row.isHdr = *hdr != 0;
        row.hdrFormat = optText(v[8]);
        row.verdict = optText(v[9]);
        row.frameRate = optReal(v[10]);
        row.tracksJson = optText(v[11]);
        rows.append(row);
    }
    co_return rows;
}

struct HomeMediaAnalysisRow {
    qint64 id = 0;
    QString path;
    QString fileName;
    QString mediaType;
    QString extension;
    std::optional<qint64> size;
    std::optional<QString> resolution;
};

// Missing texts become empty strings here, not unset values, so callers test them with isEmpty().
// The size stays optional because 0 and unknown are treated differently later.
QCoro::Task<QList<HomeMediaAnalysisRow>> selectHomeMediaRows(db::AppDatabase& database, qint64 afterId)
{
    const db::QueryResult r = co_await db::homeMediaAnalysisRowsAfter(database, afterId, qint64(kPageRows));
    QList<HomeMediaAnalysisRow> rows;
    for (const db::Values& v : r.rows) {
        HomeMediaAnalysisRow row;
        row.id = optInteger(v[0]).value_or(0);
        row.path = optText(v[1]).value_or(QString());
        row.fileName = optText(v[2]).value_or(QString());
        row.mediaType = optText(v[3]).value_or(QString());
        row.extension = optText(v[4]).value_or(QString());
        row.size = optInteger(v[5]);
        row.resolution = optText(v[6]);
        rows.append(row);
    }
    co_return rows;
}

// Works on the text alone and does not ask the disk: "/media/tv/../x.mkv" becomes "/media/x.mkv",
// but a symbolic link is not resolved.
QString normalisedPath(const QString& path)
{
    return QDir::cleanPath(path);
}

// Rows with stored facts cost no file access; the others are probed.
QCoro::Task<std::optional<db::FileSavingsEstimate>> analyzeFile(const EstimateStreamInputs& in,
                                                                const CalibrationMap& calibration, const QString& path,
                                                                const std::optional<LibraryAnalysisRow>& stored,
                                                                std::optional<qint64> size)
{
    // A std::exception for one file is logged and yields no estimate, so the run goes on with the
    // next file.
    try {
        EstimateInputs inputs;
        inputs.targetCodec = in.targetCodec;
        // These are pointers into the caller's objects, which have to stay alive until this
        // coroutine ends. The callers here await it, so their frames hold them.
        inputs.calibration = &calibration;
        inputs.samples = &in.samples;
        // The same test as hasStoredFacts(), which decides whether a row is sent here at all. The
        // two must be kept in step.
        const bool hasFacts =
            stored && stored->videoCodec && !stored->videoCodec->isEmpty() && stored->size.value_or(0) >= 1;
        if (hasFacts) {
            const QualityAnalysisResult facts = qualityFromLibraryRow(*stored);
            co_return estimateFileSavings(path, facts, in.caps, inputs);
        }
        // Asked on the pool, since a slow or sleeping drive can hold up the thread that touches
        // it.
        const std::function<bool()> check = [path] { return QFileInfo::exists(path); };
        const bool exists = co_await runInPool(check);
        if (!exists || !in.probe)
            co_return std::nullopt;
        QualityAnalysisResult facts = co_await in.probe->scoreFile(path);
        // The size from the database fills the gap when the probe reports none.
        if (!facts.sizeBytes && size)
            facts.sizeBytes = size;
        co_return estimateFileSavings(path, facts, in.caps, inputs);
    } catch (const std::exception& e) {
        logLine(kAnalysisLog, QStringLiteral("error analyzing %1: %2").arg(path, QString::fromUtf8(e.what())));
        co_return std::nullopt;
    }
}

// An empty codec or a size below 1 counts as no facts, and such a row is probed instead.
bool hasStoredFacts(const LibraryAnalysisRow& row)
{
    return row.videoCodec && !row.videoCodec->isEmpty() && row.size.value_or(0) >= 1;
}

// One row of a page as sifted on the pool: left out, estimated from its
// stored facts, or to be probed.
struct PageRowEstimate {
    bool skipped = false;
    // When this is set and the estimate is empty, estimating from the stored facts gave nothing.
    // The row is then dropped, not probed.
    bool fromFacts = false;
    std::optional<db::FileSavingsEstimate> estimate;
};

// The estimates a run has found so far, kept in pages of their own: one
// list grown to 100k files would be moved whole on the interface thread
// each time it outgrew its room.
class FoundEstimates {
public:
    void append(db::FileSavingsEstimate estimate);
    qsizetype size() const { return m_count; }
    const QList<QList<db::FileSavingsEstimate>>& pages() const { return m_pages; }
    // Hands over the pages and leaves this object empty and ready for reuse.
    QList<QList<db::FileSavingsEstimate>> take();

private:
    QList<QList<db::FileSavingsEstimate>> m_pages;
    qsizetype m_count = 0;
};

// What the pool hands back in one piece, so that list, summary and change flag belong to the same
// state.
struct RankedEstimates {
    QList<db::FileSavingsEstimate> estimates;
    TranscodeSavingsSummary summary;
    // Whether they differ from the list shown before.
    bool changed = true;
};

struct EstimateRows {
    QList<db::FileSavingsEstimate> rows;
    // Positions in rows, valid as long as rows is neither reordered nor shortened.
    QHash<QString, qsizetype> at;  // row of each path
};

// A large value (a library's estimates, an index of them) that the
// interface thread lets go of on the pool however the frame holding it ends.
template <class T>
class PoolReleased {
public:
    explicit PoolReleased(T held) : value(std::move(held)) {}
    // Not copyable: a second holder would keep the value shared, and its release on the pool would
    // then free nothing.
    PoolReleased(const PoolReleased&) = delete;
    PoolReleased& operator=(const PoolReleased&) = delete;
    // A value already taken out with std::exchange leaves an empty one here, so both the early
    // returns and the normal path may end in this destructor.
    ~PoolReleased() { db::releaseOffInterfaceThread(std::move(value)); }
    T value;
};

// Runs on a pool thread. Returns one entry per input row in the same order, because
// streamLibraryEstimates() pairs the two lists by index.
QList<PageRowEstimate> estimatePageFromFacts(const QList<LibraryAnalysisRow>& page, const AnalysisSkipFilter& skip,
                                             const CalibrationMap& calibration, const EstimateStreamInputs& in)
{
    EstimateInputs inputs;
    inputs.targetCodec = in.targetCodec;
    inputs.calibration = &calibration;
    inputs.samples = &in.samples;
    QList<PageRowEstimate> out;
    out.reserve(page.size());
    for (const LibraryAnalysisRow& row : page) {
        PageRowEstimate r;
        r.skipped = skip.skips(row.path);
        r.fromFacts = !r.skipped && hasStoredFacts(row);
        if (r.fromFacts) {
            // Caught per row, so one row that throws does not cost the other estimates of its
            // page.
            try {
                r.estimate = estimateFileSavings(row.path, qualityFromLibraryRow(row), in.caps, inputs);
            } catch (const std::exception& e) {
                logLine(kAnalysisLog,
                        QStringLiteral("error analyzing %1: %2").arg(row.path, QString::fromUtf8(e.what())));
            }
        }
        // Skipped and failed rows are appended as well; leaving one out would shift the rows after
        // it.
        out.append(std::move(r));
    }
    return out;
}

// Highest priority first; estimates of equal priority keep the order in which they were found.
QList<db::FileSavingsEstimate> byPriority(QList<db::FileSavingsEstimate> list)
{
    std::stable_sort(list.begin(), list.end(), [](const db::FileSavingsEstimate& a, const db::FileSavingsEstimate& b) {
        return a.priority > b.priority;
    });
    return list;
}

// The pages of estimates as one list, moved where no one else holds them.
QList<db::FileSavingsEstimate> joinedPages(QList<QList<db::FileSavingsEstimate>> pages)
{
    // A single page is handed over as it is, with no element touched. measureBody() relies on this
    // by passing its whole list as one page.
    if (pages.size() == 1)
        return std::move(pages.first());
    qsizetype total = 0;
    for (const QList<db::FileSavingsEstimate>& page : std::as_const(pages))
        total += page.size();
    QList<db::FileSavingsEstimate> out;
    out.reserve(total);
    for (QList<db::FileSavingsEstimate>& page : pages) {
        // Elements may be moved out when no one else shares the page. A shared page, as when a
        // running scan copies its pages for display, is copied, which leaves the scan's own list
        // intact.
        if (page.isDetached())
            std::move(page.begin(), page.end(), std::back_inserter(out));
        else
            out.append(std::as_const(page));
    }
    return out;
}

void FoundEstimates::append(db::FileSavingsEstimate estimate)
{
    // A full page is left alone and a new one begun: 1200 estimates lie in pages of 500, 500 and
    // 200.
    if (m_pages.isEmpty() || m_pages.last().size() >= kPageRows) {
        m_pages.append(QList<db::FileSavingsEstimate>());
        // Room for a whole page is set aside at once, so appending does not move elements already
        // stored.
        m_pages.last().reserve(kPageRows);
    }
    m_pages.last().append(std::move(estimate));
    ++m_count;
}

QList<QList<db::FileSavingsEstimate>> FoundEstimates::take()
{
    // The count is reset together with the pages, since size() reads it instead of adding up the
    // pages.
    m_count = 0;
    return std::exchange(m_pages, {});
}

// Sorting and summing a large library's estimates takes a tenth of a second
// or more at 100k files: it runs on the pool, and so does the comparison
// with the list shown before, which decides whether the library views hear
// of new estimates.
QCoro::Task<RankedEstimates> rankedWithSummary(QList<QList<db::FileSavingsEstimate>> pages,
                                               QList<db::FileSavingsEstimate> shownBefore)
{
    // The lists are moved into the closure and emptied inside it, so their memory is let go on the
    // pool and not when the interface thread destroys the function object.
    std::function<RankedEstimates()> rank = [pages = std::move(pages), before = std::move(shownBefore)]() mutable {
        RankedEstimates out;
        out.estimates = byPriority(joinedPages(std::exchange(pages, {})));
        out.summary = summarizeTranscodeAnalysis(out.estimates);
        // Compared after sorting, so a mere change of order counts as a change too.
        out.changed = out.estimates != before;
        before = {};
        return out;
    };
    RankedEstimates ranked = co_await runInPool(std::move(rank));
    co_return ranked;
}

// Suspends the coroutine without blocking the thread: the timer lives in the coroutine's frame and
// the event loop resumes it.
QCoro::Task<> waitFor(std::chrono::milliseconds wait)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(wait);
    co_await timer;
}

}  // namespace transcode_analysis

using namespace transcode_analysis;

// Looks at the file's folder and up to two above it. For "/mnt/tv/Show/S1/e1.mkv" these are S1,
// Show and tv; "/mnt" is not asked, so a mount point's surviving parent does not pass for the
// library.
bool nearestFoldersMissing(const QString& filePath)
{
    QString folder = QFileInfo(filePath).path();
    for (int i = 0; i < 3; ++i) {
        if (QFileInfo(folder).isDir())
            return false;
        // The path of a root is the root itself, so an unchanged parent means there is nothing
        // further up.
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return true;
}

bool folderHasEntries(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return false;
    // A folder that exists but cannot be listed counts as having entries: its content is unknown,
    // and that is no ground for calling the library empty.
    if (!info.isReadable() || !info.isExecutable())
        return true;
    // Asks for the first entry alone, so a folder with thousands of files costs no full listing.
    // Hidden and system files count.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return it.hasNext();
}

// Returns a text that blocks the run, or nothing when it may go on. It guards against measuring an
// index whose files have disappeared, for instance with an unmounted drive. Episodes and films are
// counted; home media is not.
QCoro::Task<std::optional<QString>> checkBeforeMeasuring(db::AppDatabase& database)
{
    const qint64 episodes = co_await countTableRows(database, db::tables::libraryEpisodes);
    const qint64 films = co_await countTableRows(database, db::tables::libraryMovies);
    const qint64 n = episodes + films;
    // With no indexed episodes or films there is nothing the disk could contradict.
    if (n == 0)
        co_return std::nullopt;
    const QList<db::LibraryRoot> roots = co_await database.allLibraryRoots();
    // Without mapped folders the check falls back on a sample of indexed paths and the folders
    // around them.
    if (roots.isEmpty()) {
        QStringList paths;
        const db::Table tables[] = {db::tables::libraryEpisodes, db::tables::libraryMovies};
        for (const db::Table table : tables) {
            const db::QueryResult r = co_await db::sampleFilePaths(database, table);
            for (const db::Values& v : r.rows)
                if (const std::optional<QString> p = optText(v[0]))
                    paths.append(*p);
        }
        // all_of is true for an empty list, so without this return an empty sample would be
        // reported as missing folders.
        if (paths.isEmpty())
            co_return std::nullopt;
        const std::function<bool()> check = [paths] {
            // One path with a folder still present is enough to let the run go ahead.
            return std::all_of(paths.begin(), paths.end(), [](const QString& p) { return nearestFoldersMissing(p); });
        };
        const bool allMissing = co_await runInPool(check);
        if (!allMissing)
            co_return std::nullopt;
        co_return QStringLiteral(
            "The folders that held your indexed files are missing on disk, but the index still "
            "lists %1 files. Run Smart Purge or rescan to reconcile before measuring savings.")
            .arg(n);
    }
    QStringList folders;
    for (const db::LibraryRoot& root : roots)
        folders.append(root.path);
    const std::function<int()> count = [folders] {
        return int(std::count_if(folders.begin(), folders.end(), [](const QString& f) { return folderHasEntries(f); }));
    };
    const int usable = co_await runInPool(count);
    // One usable folder among several is enough; the run is blocked when none has entries.
    if (usable > 0)
        co_return std::nullopt;
    if (folders.size() > 1)
        co_return QStringLiteral(
            "All %1 mapped library folders are missing or empty on disk, but the index still "
            "lists %2 files. Run Smart Purge or rescan to reconcile before measuring savings.")
            .arg(folders.size())
            .arg(n);
    co_return QStringLiteral(
        "Your mapped library folder is missing or empty on disk, but the index still lists %1 "
        "file%2. Run Smart Purge or rescan to reconcile before measuring savings.")
        .arg(n)
        .arg(n == 1 ? QString() : QStringLiteral("s"));
}

// Turns a stored row into the shape a probe gives, so that estimateFileSavings() serves both
// paths. Fields not set here keep what bare() gives them.
QualityAnalysisResult qualityFromLibraryRow(const LibraryAnalysisRow& row)
{
    QualityAnalysisResult r = QualityAnalysisResult::bare(row.path);
    r.videoCodec = row.videoCodec;
    r.resolution = row.resolution;
    r.bitrateKbps = row.bitrateKbps;
    r.sizeBytes = row.size;
    r.tracksJson = row.tracksJson;
    r.frameRate = row.frameRate;
    // Lower-cased so that different spellings meet. A format that matches none of the names falls
    // back on the isHdr flag: set means HDR10, unset or false means no HDR.
    const QString hdr = row.hdrFormat.value_or(QString()).toLower();
    if (hdr == QLatin1String("hdr10"))
        r.hdrFormat = HdrFormat::hdr10;
    else if (hdr == QLatin1String("hdr10plus") || hdr == QLatin1String("hdr10+"))
        r.hdrFormat = HdrFormat::hdr10Plus;
    else if (hdr == QLatin1String("dolbyvision") || hdr == QLatin1String("dolby_vision") || hdr == QLatin1String("dv"))
        r.hdrFormat = HdrFormat::dolbyVision;
    else if (hdr == QLatin1String("hlg"))
        r.hdrFormat = HdrFormat::hlg;
    else
        r.hdrFormat = row.isHdr.value_or(false) ? HdrFormat::hdr10 : HdrFormat::none;
    // Both the joined and the underscored spelling are accepted; other text, or none, becomes
    // unknown.
    const QString verdict = row.verdict.value_or(QString()).toLower();
    if (verdict == QLatin1String("good"))
        r.verdict = QualityVerdict::good;
    else if (verdict == QLatin1String("overcompressed") || verdict == QLatin1String("over_compressed"))
        r.verdict = QualityVerdict::overCompressed;
    else if (verdict == QLatin1String("largerthanneeded") || verdict == QLatin1String("larger_than_needed"))
        r.verdict = QualityVerdict::largerThanNeeded;
    else
        r.verdict = QualityVerdict::unknown;
    return r;
}

bool isInOwnFolder(const QString& path)
{
    return ownFoldersPattern().match(path).hasMatch();
}

// Stored in the same normalised form that skips() looks up. If just one side were normalised,
// "/a//b.mkv" would not match "/a/b.mkv".
AnalysisSkipFilter::AnalysisSkipFilter(const QStringList& preservedPaths)
{
    for (const QString& p : preservedPaths)
        m_preserved.insert(normalisedPath(p));
}

bool AnalysisSkipFilter::skips(const QString& path) const
{
    if (isInOwnFolder(path))
        return true;
    // With no preserved paths the test on emptiness spares the path clean-up for each file.
    return !m_preserved.isEmpty() && m_preserved.contains(normalisedPath(path));
}

// Rows whose path is not text are left out, as there is nothing to compare with.
QCoro::Task<AnalysisSkipFilter> buildAnalysisSkipFilter(db::AppDatabase& database)
{
    const db::QueryResult r = co_await db::preservedOriginalPaths(database);
    QStringList paths;
    for (const db::Values& v : r.rows)
        if (const std::optional<QString> p = optText(v[0]))
            paths.append(*p);
    co_return AnalysisSkipFilter(paths);
}

// Merges factors from finished jobs and from stored samples into one map. Later inserts overwrite
// earlier ones under the same key, so ratio factors win over CRF factors and sample curves win
// over both.
QCoro::Task<CalibrationMap> buildRunCalibration(db::AppDatabase& database, QList<TranscodeSample> samples)
{
    QList<CompletedTranscode> jobs;
    QHash<qint64, TranscodeProfile> profiles;
    // Set after the last job is read. A failure halfway therefore leaves out the job factors
    // altogether instead of deriving them from part of the jobs.
    bool read = false;
    try {
        // Built-in profiles go in first, so a custom profile with the same id would take its
        // place.
        for (const TranscodeProfile& p : builtInTranscodeProfiles())
            profiles.insert(p.id, p);
        const QList<db::TranscodeProfileRow> rows = co_await database.customTranscodeProfiles();
        for (const db::TranscodeProfileRow& row : rows) {
            const TranscodeProfile p = TranscodeProfile::fromRow(row);
            profiles.insert(p.id, p);
        }
        const db::QueryResult r = co_await db::transcodeJobFacts(database);
        for (const db::Values& v : r.rows) {
            CompletedTranscode job;
            job.inputPath = optText(v[0]).value_or(QString());
            job.profileId = optInteger(v[1]).value_or(0);
            job.status = optText(v[2]).value_or(QString());
            job.kind = optText(v[3]).value_or(QString());
            job.outputSizeBytes = optInteger(v[4]);
            job.durationSeconds = optReal(v[5]);
            job.sourceBitrateKbps = optInteger(v[6]);
            job.sourceFps = optReal(v[7]);
            if (const std::optional<qint64> h = optInteger(v[8]))
                job.sourceHeight = int(*h);
            jobs.append(job);
        }
        read = true;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("TranscodeCalibrationFactors"), QString::fromUtf8(e.what()));
    }
    CalibrationMap map;
    if (read) {
        map = crfCalibrationFromJobs(jobs, profiles);
        const CalibrationMap ratios = ratioCalibrationFromJobs(jobs, profiles);
        for (auto it = ratios.constBegin(); it != ratios.constEnd(); ++it)
            map.insert(it.key(), it.value());
    }
    // Needs the samples alone, so these factors are there even when reading the jobs failed.
    const CalibrationMap curves = curveCalibrationFromSamples(samples);
    for (auto it = curves.constBegin(); it != curves.constEnd(); ++it)
        map.insert(it.key(), it.value());
    co_return map;
}

// Goes through episodes, films and then home media, calling the sink per estimate on the caller's
// side of the pool. The inputs are taken by value, so the frame owns the samples and capabilities
// across suspensions. in.database must be set. When cancelled it simply returns, so the caller has
// to check its own flag to tell an aborted run from a finished one.
QCoro::Task<> streamLibraryEstimates(EstimateStreamInputs in, std::function<void(db::FileSavingsEstimate)> sink)
{
    db::AppDatabase& database = *in.database;
    const CalibrationMap calibration = co_await buildRunCalibration(database, in.samples.values());
    const AnalysisSkipFilter skip = co_await buildAnalysisSkipFilter(database);
    // Capturing by reference works because the inputs live in this coroutine's frame. Without a
    // cancel function the run goes to the end.
    const std::function<bool()> stopped = [&in] { return in.cancelled && in.cancelled(); };
    const QList<std::pair<db::Table, QString>> tables = {{db::tables::libraryEpisodes, QStringLiteral("tv")},
                                                         {db::tables::libraryMovies, QStringLiteral("movie")}};
    for (const auto& [table, kind] : tables) {
        // Ids are counted per table, so the cursor starts again at 0 for the next one.
        qint64 cursor = 0;
        for (;;) {
            const QList<LibraryAnalysisRow> page = co_await selectAnalysisRows(database, table, cursor);
            if (page.isEmpty())
                break;
            // The next page starts after this id, not at a row offset, so rows removed during the
            // run do not make it pass over others.
            cursor = page.last().id;
            // A page of rows with stored facts is estimated on the pool: the
            // skip pattern, the track list and the estimate of 500 rows hold
            // a thread for tens of milliseconds.
            std::function<QList<PageRowEstimate>()> sift = [page, skip, calibration, in] {
                return estimatePageFromFacts(page, skip, calibration, in);
            };
            // Page, filter, calibration and inputs were copied into the closure, so the pool works
            // on its own handles while this coroutine waits.
            const QList<PageRowEstimate> sifted = co_await runInPool(std::move(sift));
            for (qsizetype i = 0; i < page.size(); ++i) {
                // Asked before each row, since the cancel may have come while the page was on the
                // pool or during an earlier row's probe.
                if (stopped())
                    co_return;
                const LibraryAnalysisRow& row = page[i];
                const PageRowEstimate& r = sifted[i];
                if (r.skipped)
                    continue;
                std::optional<db::FileSavingsEstimate> e = r.estimate;
                // Rows without stored facts are probed here one by one, in their place in the
                // page, so the sink receives estimates in table order.
                if (!r.fromFacts) {
                    const std::optional<LibraryAnalysisRow> stored(row);
                    e = co_await analyzeFile(in, calibration, row.path, stored, row.size);
                    if (stopped())
                        co_return;
                    // A probe can be slow, so the caller gets its chance to show progress after
                    // each one. Rows with stored facts are quick and share the checkpoint at the
                    // end of the page.
                    if (in.checkpoint)
                        co_await in.checkpoint();
                }
                if (!e)
                    continue;
                // The name in the library wins over the one the estimate carries.
                const QString name = row.fileName && !row.fileName->isEmpty() ? *row.fileName : e->fileName;
                sink(e->copyWith(name, kind));
            }
            if (in.checkpoint)
                co_await in.checkpoint();
            // A short page is the last one, which saves a query. After exactly 500 rows one more
            // query runs and its empty page ends the loop.
            if (page.size() < kPageRows)
                break;
        }
    }
    // Home media has a loop of its own: its rows carry no codec to estimate from, and pictures
    // take a different route from videos.
    qint64 cursor = 0;
    for (;;) {
        const QList<HomeMediaAnalysisRow> page = co_await selectHomeMediaRows(database, cursor);
        if (page.isEmpty())
            break;
        cursor = page.last().id;
        for (const HomeMediaAnalysisRow& row : page) {
            if (stopped())
                co_return;
            if (skip.skips(row.path))
                continue;
            if (row.mediaType == QLatin1String("Image")) {
                const QString path = row.path;
                const std::optional<qint64> known = row.size;
                const std::function<std::pair<qint64, PictureHeaderInfo>()> sniff = [path, known] {
                    // The stored size is used when there is one. Otherwise the disk is asked, and
                    // a missing file gives 0 and is left out below.
                    const qint64 size = known ? *known : QFileInfo(path).size();
                    return std::pair{size, sniffImageFormat(path)};
                };
                const std::pair<qint64, PictureHeaderInfo> read = co_await runInPool(sniff);
                if (stopped())
                    co_return;
                if (read.first <= 0)
                    continue;
                // Brought to one form: "JPG", "jpg" and ".JPG" all become ".jpg", while an empty
                // extension stays empty.
                QString extension = row.extension.toLower();
                if (!extension.isEmpty() && !extension.startsWith(QLatin1Char('.')))
                    extension.prepend(QLatin1Char('.'));
                db::FileSavingsEstimate e = estimatePictureResave(extension, row.path, read.first, read.second);
                if (!row.fileName.isEmpty())
                    e.fileName = row.fileName;
                sink(e);
                // Pictures skip the checkpoint, so a long stretch of them is not shown until a
                // later video calls it.
                continue;
            }
            // No stored row is passed, so analyzeFile() has to probe the file.
            const std::optional<db::FileSavingsEstimate> e =
                co_await analyzeFile(in, calibration, row.path, std::nullopt, row.size);
            if (stopped())
                co_return;
            if (!e)
                continue;
            sink(e->copyWith(row.fileName.isEmpty() ? e->fileName : row.fileName, QStringLiteral("home")));
            if (in.checkpoint)
                co_await in.checkpoint();
        }
        if (page.size() < kPageRows)
            break;
    }
}

namespace transcode_analysis {

// Picks the files worth a sample encode, paired with the profile recommended for them. Runs on a
// pool thread and touches nothing but its arguments.
QList<std::pair<db::FileSavingsEstimate, TranscodeProfile>> measureCandidates(
    const QList<db::FileSavingsEstimate>& estimates, const SampleMap& samples, const GpuCapabilities& caps,
    qint64 least, bool all)
{
    QList<std::pair<db::FileSavingsEstimate, TranscodeProfile>> pairs;
    for (const db::FileSavingsEstimate& e : estimates) {
        // Photos have no video to sample, measured files are done, and files smaller than the
        // limit are not worth the encode.
        if (e.kind == QLatin1String("photo") || e.measuredSavingsBytes || e.currentSizeBytes < least)
            continue;
        const std::optional<TranscodeProfile> profile = builtInTranscodeProfile(e.recommendedProfileId);
        if (!profile || !e.recommendedTargetCodec || e.recommendedProfileName == QLatin1String("Passthrough"))
            continue;
        // Samples are keyed by lower-cased path. One still holds when size, profile and encoder
        // all agree; a file whose size changed, or a different encoder on this machine, is
        // measured again.
        const auto it = samples.constFind(e.filePath.toLower());
        if (it != samples.constEnd() && it->size == e.currentSizeBytes && it->profile == profile->id &&
            it->encoder == profile->encoderFor(caps))
            continue;
        pairs.append({e, *profile});
    }
    // Largest files first, so that the cut below keeps those with the most bytes at stake.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first.currentSizeBytes > b.first.currentSizeBytes; });
    if (!all && !pairs.isEmpty()) {
        // The place of the largest file's encode sets the limit for the whole list: with 80
        // candidates, 30 remain if it runs on the GPU and 5 otherwise.
        const qsizetype keep = pairs.first().second.encodePlace(caps) == EncodePlace::gpu ? 30 : 5;
        if (pairs.size() > keep)
            pairs.resize(keep);
    }
    return pairs;
}

// One row per path, where the path first appears, with its last estimate.
EstimateRows rowsByPath(const QList<db::FileSavingsEstimate>& estimates)
{
    EstimateRows out;
    out.at.reserve(estimates.size());
    // The first pass gives paths their rows, the second fills them. For A, B, A the rows are A at
    // 0 and B at 1; as 2 is not 3, the list is rebuilt and A ends up with its second estimate.
    qsizetype rows = 0;
    for (const db::FileSavingsEstimate& e : estimates)
        if (!out.at.contains(e.filePath))
            out.at.insert(e.filePath, rows++);
    // Without repeats the rows are the list itself, still shared with the
    // shown state.
    if (rows == estimates.size()) {
        out.rows = estimates;
        return out;
    }
    out.rows.resize(rows);
    for (const db::FileSavingsEstimate& e : estimates)
        out.rows[out.at.value(e.filePath)] = e;
    return out;
}

}  // namespace transcode_analysis

// --- controller -------------------------------------------------------------

TranscodeAnalysisController::TranscodeAnalysisController(TranscodeAnalysisLinks links, QObject* parent)
    : QObject(parent), m_links(std::move(links))
{}

// Suspended coroutines hold their own copy of the pointer, so they can still read the flag once
// this object is gone.
TranscodeAnalysisController::~TranscodeAnalysisController()
{
    *m_alive = false;
}

// The way a new state reaches the views. Callers that know whether the estimates differ pass it in
// and spare a comparison of two long lists on the interface thread; without it the lists are
// compared here.
void TranscodeAnalysisController::publish(TranscodeAnalysisSnapshot next, std::optional<bool> estimatesChanged)
{
    // Has to come before the exchange below, which empties the list it compares with.
    const bool changed = estimatesChanged ? *estimatesChanged : next.estimates != m_state.estimates;
    // The list replaced may hold every file of a large library: its last
    // holder lets go of it on the pool once the views have the new one.
    QList<db::FileSavingsEstimate> replaced = std::exchange(m_state.estimates, {});
    m_state = std::move(next);
    // When the new state shares the old list, dropping this handle frees nothing and needs no trip
    // to the pool.
    if (!replaced.isEmpty() && !replaced.isSharedWith(m_state.estimates))
        db::releaseOffInterfaceThread(std::move(replaced));
    // Library views hear of the estimates when these changed; stateChanged() goes out in either
    // case, as counters and flags may have moved.
    if (changed && m_links.published)
        m_links.published->setEstimates(m_state.estimates);
    emit stateChanged();
}

// Without the service the machine is treated as having no GPU abilities.
QCoro::Task<GpuCapabilities> TranscodeAnalysisController::capabilities()
{
    if (!m_links.gpu)
        co_return GpuCapabilities::empty();
    const GpuCapabilities caps = co_await m_links.gpu->get();
    co_return caps;
}

// Applies the same first three tests as measureCandidates(). True is no promise of work: the
// profile or an existing sample may still rule a file out there.
bool TranscodeAnalysisController::hasMeasurableEstimates() const
{
    const qint64 least = m_links.measureMinBytes;
    return std::any_of(m_state.estimates.begin(), m_state.estimates.end(), [least](const db::FileSavingsEstimate& e) {
        return e.kind != QLatin1String("photo") && !e.measuredSavingsBytes && e.currentSizeBytes >= least;
    });
}

// Shows the last stored result until a scan replaces it. It gives way to a run that has started or
// finished meanwhile, and asks so again after each wait.
QCoro::Task<> TranscodeAnalysisController::restoreFromCache()
{
    if (!m_links.cache)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<CachedTranscodeAnalysis> cached = co_await m_links.cache->read();
    if (!cached)
        co_return;
    // Wrapped at once, so that the early returns below also free the long list on the pool.
    PoolReleased<QList<db::FileSavingsEstimate>> estimates(std::exchange(cached->estimates, {}));
    const std::function<bool()> superseded = [this, alive] {
        return !*alive || m_state.isAnalyzing || m_state.lastScanAt;
    };
    if (superseded())
        co_return;
    // Without a database the filter has no preserved paths and leaves out just the program's own
    // folders.
    AnalysisSkipFilter skip;
    if (m_links.database)
        skip = co_await buildAnalysisSkipFilter(*m_links.database);
    if (superseded())
        co_return;
    // The skip check matches a pattern per file: 100k cached estimates are
    // sifted and summed on the pool, and the list read is let go of there.
    using Sifted = std::pair<QList<db::FileSavingsEstimate>, std::optional<TranscodeSavingsSummary>>;
    std::function<Sifted()> sift = [all = std::exchange(estimates.value, {}), summary = cached->summary,
                                    skip]() mutable {
        // Taken out of the closure so that it is freed on the pool thread when this function
        // returns.
        const QList<db::FileSavingsEstimate> read = std::exchange(all, {});
        QList<db::FileSavingsEstimate> kept;
        kept.reserve(read.size());
        for (const db::FileSavingsEstimate& e : read)
            if (!skip.skips(e.filePath))
                kept.append(e);
        // The stored summary is reused when nothing was sifted out. Otherwise it would still count
        // the dropped files, so it is worked out again.
        std::optional<TranscodeSavingsSummary> total =
            kept.size() == read.size() ? summary : std::optional(summarizeTranscodeAnalysis(kept));
        return Sifted{std::move(kept), std::move(total)};
    };
    Sifted sifted = co_await runInPool(std::move(sift));
    PoolReleased<QList<db::FileSavingsEstimate>> kept(std::move(sifted.first));
    if (superseded())
        co_return;
    // Copied after the last wait, so that changes made to the state meanwhile are kept.
    TranscodeAnalysisSnapshot next = m_state;
    next.targetCodec = cached->targetCodec;
    next.lastScanAt = cached->lastScanAt;
    next.summary = std::move(sifted.second);
    next.estimates = std::exchange(kept.value, {});
    publish(std::move(next));
}

// Removes estimates whose rows have left the library, without a new scan. It does not start beside
// a run or a measuring pass, since both write the same list.
QCoro::Task<> TranscodeAnalysisController::dropEstimatesOfGoneRows()
{
    if (!m_links.database || m_running || m_state.isMeasuring || m_state.estimates.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Remembered because a run could start and finish during a wait: m_running would be false
    // again, but the counter would have moved.
    const int counter = m_runCounter;
    const QList<db::FileSavingsEstimate> before = m_state.estimates;
    QStringList paths;
    paths.reserve(before.size());
    for (const db::FileSavingsEstimate& e : before)
        paths << e.filePath;
    const QSet<QString> held = co_await db::libraryPathsAmong(*m_links.database, paths);
    // A run or a pass that began meanwhile, or any other new list, wins.
    if (!*alive || m_running || m_state.isMeasuring || counter != m_runCounter || m_state.estimates != before)
        co_return;
    using Kept = std::pair<QList<db::FileSavingsEstimate>, TranscodeSavingsSummary>;
    std::function<Kept()> sift = [before, held] {
        QList<db::FileSavingsEstimate> kept;
        kept.reserve(before.size());
        for (const db::FileSavingsEstimate& e : before)
            if (held.contains(e.filePath))
                kept.append(e);
        return Kept{kept, summarizeTranscodeAnalysis(kept)};
    };
    // As many paths held as estimates means none has gone, and the pool is not needed.
    if (held.size() >= before.size())
        co_return;
    Kept kept = co_await runInPool(std::move(sift));
    // The same questions once more after the second wait. The size test covers repeated paths,
    // where the set was smaller than the list though no row had gone.
    if (!*alive || m_running || m_state.isMeasuring || counter != m_runCounter || m_state.estimates != before ||
        kept.first.size() == before.size())
        co_return;
    const TranscodeSavingsSummary summary = kept.second;
    TranscodeAnalysisSnapshot next = m_state;
    next.estimates = std::move(kept.first);
    next.summary = summary;
    next.filesScanned = int(next.estimates.size());
    // The sizes were just found to differ, so publish() is told of the change and need not
    // compare.
    publish(std::move(next), true);
    if (m_links.cache) {
        QList<db::FileSavingsEstimate> stored = m_state.estimates;
        // The trimmed list keeps the time of the scan it came from, so it does not pass for a
        // newer one.
        const QDateTime scannedAt = m_state.lastScanAt.value_or(QDateTime::currentDateTime());
        const std::optional<QString> codec = m_state.targetCodec;
        co_await m_links.cache->write(std::move(stored), scannedAt, summary, codec);
    }
}

// Runs one scan at a time. force repeats a scan that is already shown; without it a request for
// the same target after a finished scan does nothing.
QCoro::Task<> TranscodeAnalysisController::analyzeLibrary(std::optional<QString> targetCodec, bool force)
{
    // One request is remembered during a run, and a later one replaces it. An unforced request for
    // the target already being scanned is dropped, as the run answers it.
    if (m_running) {
        if (force || targetCodec != m_state.targetCodec)
            m_pending = std::pair{force, targetCodec};
        co_return;
    }
    if (!force && targetCodec == m_state.targetCodec && m_state.lastScanAt)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // On a rescan for the same target the old list stays up until the new one is ranked. For
    // another target its figures would be wrong, so the list is cleared and grows as files are
    // read.
    const bool keepShown = m_state.lastScanAt && targetCodec == m_state.targetCodec;
    // Set before the first wait, so a second call queues instead of starting beside this one. The
    // raised counter tells a measuring pass under way to stop.
    m_running = true;
    ++m_runCounter;
    TranscodeAnalysisSnapshot start = m_state;
    start.isAnalyzing = true;
    start.error.reset();
    start.blockedNotice.reset();
    if (!keepShown)
        start.estimates.clear();
    start.filesScanned = 0;
    start.targetCodec = targetCodec;
    publish(std::move(start));

    // Stays false when the run is blocked or fails, so that measuring is not started on an old
    // list.
    bool succeeded = false;
    try {
        // Thrown to reach the catch below, which shows it as the run's error and clears
        // isAnalyzing.
        if (!m_links.database)
            throw std::runtime_error("the library is not open");
        const std::optional<QString> blocked = co_await checkBeforeMeasuring(*m_links.database);
        if (!*alive)
            co_return;
        if (blocked) {
            TranscodeAnalysisSnapshot next = m_state;
            next.blockedNotice = blocked;
            next.isAnalyzing = false;
            publish(std::move(next));
        } else {
            EstimateStreamInputs in;
            in.database = m_links.database;
            in.caps = co_await capabilities();
            if (m_links.samples)
                in.samples = co_await m_links.samples->load();
            in.targetCodec = targetCodec;
            in.probe = m_links.probe;
            // The run stops when the controller is gone. A newer request does not break it off but
            // waits in m_pending.
            in.cancelled = [alive] { return !*alive; };
            FoundEstimates found;
            QElapsedTimer clock;
            clock.start();
            const std::function<void(db::FileSavingsEstimate)> sink = [&found](db::FileSavingsEstimate e) {
                found.append(std::move(e));
            };
            // Publishes progress at most once per publishEvery. The estimates and the clock are
            // captured by reference, which holds because this frame awaits the stream that calls
            // it.
            in.checkpoint = [this, alive, &found, &clock, keepShown]() -> QCoro::Task<> {
                if (!*alive || clock.elapsed() < m_links.publishEvery.count())
                    co_return;
                clock.restart();
                QList<db::FileSavingsEstimate> shown;
                if (!keepShown) {
                    // The snapshot gets a list of its own, joined on the pool:
                    // nothing appends while this waits.
                    const FoundEstimates* growing = &found;
                    std::function<QList<db::FileSavingsEstimate>()> copy = [growing] {
                        return joinedPages(growing->pages());
                    };
                    shown = co_await runInPool(std::move(copy));
                    if (!*alive)
                        co_return;
                }
                // Copied after the pool has answered, so the snapshot builds on the state as it is
                // now.
                TranscodeAnalysisSnapshot next = m_state;
                if (!keepShown)
                    next.estimates = std::move(shown);
                next.filesScanned = int(found.size());
                publish(std::move(next));
            };
            co_await streamLibraryEstimates(in, sink);
            if (!*alive)
                co_return;
            // Taken out of the collector, so the pages are held here alone and joinedPages() can
            // move their elements.
            QList<QList<db::FileSavingsEstimate>> pages = found.take();
            QList<db::FileSavingsEstimate> before = m_state.estimates;
            RankedEstimates ranked = co_await rankedWithSummary(std::move(pages), std::move(before));
            if (!*alive)
                co_return;
            const TranscodeSavingsSummary summary = ranked.summary;
            const QDateTime now = QDateTime::currentDateTime();
            TranscodeAnalysisSnapshot next = m_state;
            next.estimates = std::move(ranked.estimates);
            next.summary = summary;
            // The final figure counts estimates, so files skipped or without a result are not in
            // it.
            next.filesScanned = int(next.estimates.size());
            next.isAnalyzing = false;
            // Set on success alone in this method. A first run that was blocked or failed leaves
            // it unset, so the same request may run again unforced.
            next.lastScanAt = now;
            publish(std::move(next), ranked.changed);
            if (m_links.cache) {
                // Shares its data with the state, so handing it to the cache costs no copy of the
                // elements here.
                QList<db::FileSavingsEstimate> stored = m_state.estimates;
                co_await m_links.cache->write(std::move(stored), now, summary, targetCodec);
            }
            // Comes after the cache is written: if that throws, the published estimates stay, the
            // error is shown and measuring does not start.
            succeeded = true;
        }
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        // Built on the current state, so the estimates shown so far remain beside the error.
        TranscodeAnalysisSnapshot next = m_state;
        next.error = QString::fromUtf8(e.what());
        next.isAnalyzing = false;
        publish(std::move(next));
    }
    if (!*alive)
        co_return;
    // Cleared before the follow-up calls, which would otherwise find a run in progress: one would
    // queue itself again, the other return at once.
    m_running = false;
    if (m_pending) {
        // Copied and cleared first, because the call below may itself leave a new pending request.
        const auto [nextForce, nextCodec] = *m_pending;
        m_pending.reset();
        // Not awaited: a QCoro task starts at once and goes on by itself when its handle is
        // dropped. A waiting scan goes ahead of measuring, which would be stopped by it anyway.
        analyzeLibrary(nextCodec, nextForce);
    } else if (succeeded) {
        measureConversionSizes(false);
    }
}

// Replaces calculated estimates with measured ones. all lifts the limit on the number of files.
// Needs a measurer, and stays out of the way of a scan or another pass.
QCoro::Task<> TranscodeAnalysisController::measureConversionSizes(bool all)
{
    if (m_running || m_state.isMeasuring || !m_links.measurer)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // The pass belongs to this run of the scan. Once the counter moves, its candidates come from
    // an outdated list.
    const int counter = m_runCounter;
    const GpuCapabilities caps = co_await capabilities();
    if (!*alive || counter != m_runCounter)
        co_return;
    SampleMap samples;
    if (m_links.samples)
        samples = co_await m_links.samples->load();
    // Asked again because two calls may both have passed the first test while waiting for the
    // capabilities.
    if (!*alive || counter != m_runCounter || m_state.isMeasuring)
        co_return;
    // Choosing among 100k estimates copies each candidate: done on the pool.
    using Pairs = QList<std::pair<db::FileSavingsEstimate, TranscodeProfile>>;
    std::function<Pairs()> pick = [estimates = m_state.estimates, samples = std::move(samples), caps,
                                   least = m_links.measureMinBytes,
                                   all] { return measureCandidates(estimates, samples, caps, least, all); };
    Pairs picked = co_await runInPool(std::move(pick));
    PoolReleased<Pairs> pairs(std::move(picked));
    if (!*alive || counter != m_runCounter || m_state.isMeasuring || m_running || pairs.value.isEmpty())
        co_return;
    TranscodeAnalysisSnapshot start = m_state;
    // No wait lies between the last test of this flag and setting it, so of two calls one gets
    // through.
    start.isMeasuring = true;
    start.measuredCount = 0;
    start.measureTotal = int(pairs.value.size());
    start.error.reset();
    publish(std::move(start));
    try {
        // The pass takes the candidates over; it lets them go on the pool.
        Pairs* handed = &pairs.value;
        // The body may start later, when the gate lets it. The candidates are taken at that
        // moment; if it does not start, the wrapper in this frame still frees them on the pool.
        const std::function<QCoro::Task<>()> body = [this, handed, caps, counter]() -> QCoro::Task<> {
            return measureBody(std::exchange(*handed, {}), caps, counter);
        };
        // The gate runs the pass under a name of its own; without one the pass starts directly.
        if (m_links.gate)
            co_await m_links.gate->run<void>(body, QStringLiteral("Measuring conversion sizes"));
        else
            co_await body();
    } catch (const std::exception& e) {
        if (*alive) {
            TranscodeAnalysisSnapshot next = m_state;
            next.error = QString::fromUtf8(e.what());
            next.isMeasuring = false;
            publish(std::move(next));
        }
    }
    if (!*alive)
        co_return;
    // A cancelled pass returns without clearing the flag, so it is cleared here. A pass that ran
    // to its end has done so already.
    if (m_state.isMeasuring) {
        TranscodeAnalysisSnapshot next = m_state;
        next.isMeasuring = false;
        publish(std::move(next));
    }
    // A scan finished during this pass could not start its own, as isMeasuring was still set. That
    // is made up for here; a scan still running will start measuring itself.
    if (counter != m_runCounter && !m_running)
        measureConversionSizes(false);
}

// Measures the candidates in turn, updates their rows in place and sorts once at the end, so the
// list does not jump about while it is shown.
QCoro::Task<> TranscodeAnalysisController::measureBody(
    QList<std::pair<db::FileSavingsEstimate, TranscodeProfile>> pairs, GpuCapabilities caps, int counter)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The flag is read first: after the object is gone, the short circuit keeps the counter from
    // being touched.
    const std::function<bool()> cancelled = [this, alive, counter] { return !*alive || counter != m_runCounter; };
    PoolReleased<QList<std::pair<db::FileSavingsEstimate, TranscodeProfile>>> held(std::move(pairs));
    const QList<std::pair<db::FileSavingsEstimate, TranscodeProfile>>& candidates = held.value;
    // The rows of 100k files are indexed, updated and let go of on the pool.
    std::function<EstimateRows()> index = [estimates = m_state.estimates] { return rowsByPath(estimates); };
    // Indexed once for the pass, so that finding a candidate's row does not mean a search through
    // the whole list.
    EstimateRows indexed = co_await runInPool(std::move(index));
    PoolReleased<EstimateRows> current(std::move(indexed));
    if (cancelled())
        co_return;
    for (int i = 0; i < candidates.size(); ++i) {
        const auto& [estimate, profile] = candidates[i];
        // Stays unset when no row was written, and publish() then compares the lists itself.
        std::optional<bool> changed;
        // The conversion queue goes first: the pass looks again after each queueBusyWait until the
        // queue is idle or the pass is cancelled.
        while (!cancelled() && m_links.queue && m_links.queue->isActive())
            co_await waitFor(m_links.queueBusyWait);
        if (cancelled())
            co_return;
        // A pause takes effect here, between two files.
        if (m_links.gate)
            co_await m_links.gate->waitWhilePaused();
        if (cancelled())
            co_return;
        QualityAnalysisResult probe = QualityAnalysisResult::bare(estimate.filePath);
        if (m_links.probe)
            probe = co_await m_links.probe->scoreFile(estimate.filePath);
        if (cancelled())
            co_return;
        // Without a known length the file is not measured. It still counts as handled below.
        if (probe.durationSeconds.value_or(0) > 0) {
            const std::optional<TrackInventory> tracks = TrackInventory::decode(probe.tracksJson);
            const std::optional<SampleMeasurement> m = co_await m_links.measurer->measure(
                estimate.filePath, profile, caps, tracks, cancelled, enumName(probe.hdrFormat), *probe.durationSeconds);
            if (cancelled())
                co_return;
            if (m) {
                std::optional<TrackInventory> audioOnly;
                // Keeps two cases apart: an inventory with no audio tracks passes an empty list,
                // while one that could not be read passes null, for which splitSourceBitrate()
                // assumes a track.
                if (tracks) {
                    audioOnly = TrackInventory();
                    audioOnly->tracks = tracks->audioTracks();
                }
                const std::optional<double> overall =
                    probe.bitrateKbps ? std::optional<double>(double(*probe.bitrateKbps)) : std::nullopt;
                const StreamKbps split = splitSourceBitrate(overall, audioOnly ? &*audioOnly : nullptr);
                TranscodeSample sample;
                sample.size = estimate.currentSizeBytes;
                sample.profile = profile.id;
                sample.encoder = m->encoder;
                sample.videoKbps = m->videoKbps;
                sample.seconds = m->seconds;
                sample.clips = m->clips;
                // When the split leaves nothing for the video, the measured rate is entered for
                // the source too, so the sample has a rate above 0 wherever the measured one is.
                sample.sourceVideoKbps = split.video > 0 ? split.video : m->videoKbps;
                sample.tier = resolutionTier(probe);
                sample.at = QDateTime::currentDateTime();
                // Stored before the next cancel check, so a measurement already paid for is kept
                // even if a new scan has begun.
                if (m_links.samples)
                    co_await m_links.samples->put(estimate.filePath, sample);
                if (cancelled())
                    co_return;
                QualityAnalysisResult facts = probe;
                // The same size as in the sample, so that facts and sample describe the same state
                // of the file.
                facts.sizeBytes = estimate.currentSizeBytes;
                // Holds this sample alone, under the lower-cased path that measureCandidates()
                // also uses for its lookup.
                SampleMap one;
                one.insert(estimate.filePath.toLower(), sample);
                EstimateInputs inputs;
                inputs.targetCodec = m_state.targetCodec;
                inputs.samples = &one;
                const db::FileSavingsEstimate again = estimateFileSavings(estimate.filePath, facts, caps, inputs);
                // A path no longer in the rows changes nothing in the list.
                const auto at = current.value.at.constFind(estimate.filePath);
                if (at != current.value.at.constEnd()) {
                    // Writing one row copies the whole list the shown state shares.
                    using Put = std::pair<QList<db::FileSavingsEstimate>, bool>;
                    std::function<Put()> put = [rows = current.value.rows, row = *at,
                                                measured = again.copyWith(estimate.fileName, estimate.kind)]() mutable {
                        // Read with at(), which does not detach the shared list. An equal estimate
                        // therefore costs no copy.
                        const bool differs = rows.at(row) != measured;
                        if (differs)
                            rows[row] = measured;
                        return Put{std::exchange(rows, {}), differs};
                    };
                    Put updated = co_await runInPool(std::move(put));
                    current.value.rows = std::move(updated.first);
                    // The second test catches rows that differ from the shown list for another
                    // reason, such as repeats folded together by rowsByPath().
                    changed = updated.second || current.value.rows != m_state.estimates;
                    if (cancelled())
                        co_return;
                }
            }
        }
        if (cancelled())
            co_return;
        // Published after each candidate, measured or not, so the count reaches the total.
        TranscodeAnalysisSnapshot next = m_state;
        next.estimates = current.value.rows;
        next.measuredCount = i + 1;
        publish(std::move(next), changed);
    }
    QList<QList<db::FileSavingsEstimate>> pages;
    // One page holding everything, which joinedPages() passes on without copying. The order is
    // restored now because measured values may have changed the priorities.
    pages.append(std::exchange(current.value.rows, {}));
    QList<db::FileSavingsEstimate> before = m_state.estimates;
    RankedEstimates ranked = co_await rankedWithSummary(std::move(pages), std::move(before));
    // Wrapped so that a cancel right after the wait still frees the sorted list on the pool.
    PoolReleased<QList<db::FileSavingsEstimate>> sorted(std::move(ranked.estimates));
    if (cancelled())
        co_return;
    const TranscodeSavingsSummary summary = ranked.summary;
    TranscodeAnalysisSnapshot next = m_state;
    next.estimates = std::exchange(sorted.value, {});
    next.summary = summary;
    // Cleared in the same snapshot as the final list, so views do not see the finished list still
    // marked as being measured.
    next.isMeasuring = false;
    publish(std::move(next), ranked.changed);
    if (m_links.cache) {
        QList<db::FileSavingsEstimate> stored = m_state.estimates;
        // Measuring is no new scan, so the cache keeps the time of the scan these estimates came
        // from.
        const QDateTime scannedAt = m_state.lastScanAt.value_or(QDateTime::currentDateTime());
        const std::optional<QString> codec = m_state.targetCodec;
        co_await m_links.cache->write(std::move(stored), scannedAt, summary, codec);
    }
}

}  // namespace pel
