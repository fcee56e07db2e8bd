// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The savings analysis of the whole library: the check that the library's
// folders are there at all, one estimate per file read page by page from
// the index (no file opened for rows that carry their scan facts), the
// calibration from finished conversions, and the controller that runs it,
// publishes its progress, keeps the result in the analysis cache and then
// measures the largest files with short real encodes.

#include "media/analysis/AnalysisCache.h"
#include "media/analysis/ConversionActivity.h"
#include "media/analysis/TranscodeSamples.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace pel {

namespace db {
class AppDatabase;
}
class BackgroundJobGate;
class GpuCapabilityService;
class QualityAnalysisService;

// --- guard before measuring -------------------------------------------------

// True only when the file's folder and the two above it are all missing.
bool nearestFoldersMissing(const QString& filePath);
// False for a missing or empty folder; true on any error.
bool folderHasEntries(const QString& folder);
// The sentence to show instead of results, or none to go ahead.
QCoro::Task<std::optional<QString>> checkBeforeMeasuring(db::AppDatabase& database);

// --- candidates -------------------------------------------------------------

struct LibraryAnalysisRow {
    qint64 id = 0;
    QString path;
    std::optional<QString> fileName;
    std::optional<QString> videoCodec;
    std::optional<QString> resolution;
    std::optional<qint64> size;
    std::optional<qint64> bitrateKbps;
    std::optional<bool> isHdr;
    std::optional<QString> hdrFormat;
    std::optional<QString> verdict;
    std::optional<double> frameRate;
    std::optional<QString> tracksJson;
};

// The facts a library row carries from its scan.
QualityAnalysisResult qualityFromLibraryRow(const LibraryAnalysisRow& row);
// Inside a folder named _originals, .pel-trash or .pel_trash (any case, either separator).
bool isInOwnFolder(const QString& path);

class AnalysisSkipFilter {
public:
    AnalysisSkipFilter() = default;
    explicit AnalysisSkipFilter(const QStringList& preservedPaths);
    bool skips(const QString& path) const;

private:
    QSet<QString> m_preserved;
};
QCoro::Task<AnalysisSkipFilter> buildAnalysisSkipFilter(db::AppDatabase& database);

// The calibration of one run: CRF factors, then size ratios, then the
// curves of stored samples over them. Never fails.
QCoro::Task<CalibrationMap> buildRunCalibration(db::AppDatabase& database, QList<TranscodeSample> samples);

struct EstimateStreamInputs {
    db::AppDatabase* database = nullptr;
    GpuCapabilities caps;
    std::optional<QString> targetCodec;
    SampleMap samples;
    // Probes rows without stored facts and every home video.
    const QualityAnalysisService* probe = nullptr;
    std::function<bool()> cancelled;
    // Awaited after each page of rows and after each probed file: where a
    // caller may publish what it has gathered so far.
    std::function<QCoro::Task<>()> checkpoint;
};
// Calls `sink` for each estimate, episodes then films then home media.
QCoro::Task<> streamLibraryEstimates(EstimateStreamInputs inputs, std::function<void(db::FileSavingsEstimate)> sink);

// --- the run ----------------------------------------------------------------

struct TranscodeAnalysisSnapshot {
    QList<db::FileSavingsEstimate> estimates;
    std::optional<TranscodeSavingsSummary> summary;
    std::optional<QDateTime> lastScanAt;
    bool isAnalyzing = false;
    int filesScanned = 0;
    std::optional<QString> error;
    std::optional<QString> targetCodec;
    bool isMeasuring = false;
    int measuredCount = 0;
    int measureTotal = 0;
    std::optional<QString> blockedNotice;
};

struct TranscodeAnalysisLinks {
    db::AppDatabase* database = nullptr;
    GpuCapabilityService* gpu = nullptr;  // none: no graphics card is assumed
    TranscodeAnalysisCacheService* cache = nullptr;
    TranscodeSampleCache* samples = nullptr;
    const QualityAnalysisService* probe = nullptr;
    TranscodeSampleService* measurer = nullptr;  // none: no measuring pass
    BackgroundJobGate* gate = nullptr;
    const ConversionActivity* queue = nullptr;
    // Where the library views read the estimates; may be none.
    db::TranscodeAnalysisState* published = nullptr;
    std::chrono::milliseconds publishEvery{400};
    std::chrono::milliseconds queueBusyWait{10000};
    qint64 measureMinBytes = 524288000;  // files below are never measured
};

class TranscodeAnalysisController : public QObject {
    Q_OBJECT
public:
    explicit TranscodeAnalysisController(TranscodeAnalysisLinks links, QObject* parent = nullptr);
    ~TranscodeAnalysisController() override;

    const TranscodeAnalysisSnapshot& state() const { return m_state; }
    // Never fails: errors end up in the state.
    QCoro::Task<> analyzeLibrary(std::optional<QString> targetCodec = std::nullopt, bool force = false);
    QCoro::Task<> measureConversionSizes(bool all);
    QCoro::Task<> restoreFromCache();
    // Drops the estimates of files no library row holds any more (an undo
    // took a file's row away), rebuilding the summary and the stored result;
    // a run or a measuring pass in progress brings its own list instead.
    QCoro::Task<> dropEstimatesOfGoneRows();
    // Whether "Measure savings" has something to measure.
    bool hasMeasurableEstimates() const;
    void setQueue(const ConversionActivity* queue) { m_links.queue = queue; }

signals:
    void stateChanged();

private:
    // `estimatesChanged` when the caller already knows (a comparison of 100k
    // estimates is done on the pool); otherwise the lists are compared here.
    void publish(TranscodeAnalysisSnapshot next, std::optional<bool> estimatesChanged = std::nullopt);
    QCoro::Task<GpuCapabilities> capabilities();
    QCoro::Task<> measureBody(QList<std::pair<db::FileSavingsEstimate, TranscodeProfile>> pairs, GpuCapabilities caps,
                              int counter);

    TranscodeAnalysisLinks m_links;
    TranscodeAnalysisSnapshot m_state;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_running = false;
    int m_runCounter = 0;
    std::optional<std::pair<bool, std::optional<QString>>> m_pending;
};

}  // namespace pel
