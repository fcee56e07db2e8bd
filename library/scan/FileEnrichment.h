// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps the technical data of indexed files complete: the refresh run behind
// the "File data" card, its counts and texts, and the codec backfill that
// works the probe backlog off in bounded steps.

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/queries/ScanQueries.h"
#include "library/probe/QualityAnalysis.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

struct FileDataRefreshState {
    bool running = false;
    bool onlyMissing = true;
    int done = 0;
    int total = 0;
    QString current;
    int updated = 0;
    int failed = 0;
    int notOnDisk = 0;
    std::optional<QDateTime> lastRunAt;
    bool stopped = false;
};

// Text for integrity_detail from a probe's error.
QString describeProbeFailure(const QString& error);

using db::countFileDataCandidates;
using db::FileDataCounts;
using db::getLibraryEpisodesNeedingFileData;
using db::getLibraryMoviesNeedingFileData;
using db::loadFileDataCounts;
using db::pathUnderAnyRootFilter;

// The card's sentences.
struct FileDataCardText {
    QString summary;
    QString unreadableNote;  // empty when not shown
    QString updateMissingLabel;
    bool updateMissingEnabled = false;
    QString updateAllLabel;
    bool updateAllEnabled = false;
    QString lastRunLine;  // empty when not shown
    bool lastRunWarning = false;
    QString progressLine;  // while running
};
FileDataCardText fileDataCardText(const std::optional<FileDataCounts>& counts, bool loadFailed,
                                  const FileDataRefreshState& state);

class FileEnrichment : public QObject {
    Q_OBJECT
public:
    struct Options {
        db::AppDatabase* database = nullptr;
        std::shared_ptr<QualityAnalysisService> quality;
        int workers = 0;  // 0: the shared worker count
        std::function<QCoro::Task<>()> waitWhilePaused;
        std::function<void()> refreshStatsCache;
        std::function<bool(const QString& path)> fileExists;  // none: the real file system
    };
    explicit FileEnrichment(Options options, QObject* parent = nullptr);

    const FileDataRefreshState& state() const { return m_state; }
    QCoro::Task<> run(bool onlyMissing, std::optional<QStringList> roots = std::nullopt);
    void stop() { m_stopRequested = true; }

signals:
    void stateChanged();
    void countsNeedReload();

private:
    template <class Row>
    QCoro::Task<> refreshRow(Row row);
    // Refreshes a page's rows `workers` at a time, each batch ending before the next starts.
    template <class Row>
    QCoro::Task<> refreshPage(QList<Row> page, int workers);
    // Refreshes every row of one table the run reads, a page at a time,
    // until the table ends or a stop is asked for.
    template <class Row>
    QCoro::Task<> refreshTable(bool onlyMissing, std::optional<QStringList> roots, int workers);
    QCoro::Task<> writePending(bool force);
    void publish(FileDataRefreshState next);

    Options m_options;
    FileDataRefreshState m_state;
    bool m_stopRequested = false;
    QList<db::LibraryEpisode> m_episodes;
    QList<db::LibraryMovie> m_movies;
    QDateTime m_lastWrite;
};

inline constexpr const char* kProbeDrainPendingKey = "probe_drain_pending";
// Set while probed facts are still owed for indexed files.
inline constexpr BoolPreference kProbeDrainPending{kProbeDrainPendingKey, false};

// Works off rows that lack a codec, a track list or a frame rate.
class ProbeBacklog {
public:
    struct Options {
        db::AppDatabase* database = nullptr;
        std::shared_ptr<QualityAnalysisService> quality;
        PreferencesAccess* preferences = nullptr;  // where the passes keep their state between runs
        std::function<void(bool)> setBusy;
        std::function<void()> refreshStatsCache;
    };
    explicit ProbeBacklog(Options options);
    ~ProbeBacklog();
    ProbeBacklog(const ProbeBacklog&) = delete;
    ProbeBacklog& operator=(const ProbeBacklog&) = delete;

    QCoro::Task<int> backfillCodecData();
    QCoro::Task<> drainProbeBacklog();
    QCoro::Task<int> countProbeBacklog();
    // True when the pass keyed so should run now; stamps the day first.
    bool runOncePerDay(const IntPreference& key, bool force);

private:
    QCoro::Task<> writePending(QList<db::LibraryEpisode>& episodes, QList<db::LibraryMovie>& movies);
    // One table's share of a backfill pass; rows go to their pending list, written every 25.
    template <class Rec>
    QCoro::Task<> backfillTable(QString kind, int* updated, QList<db::LibraryEpisode>* episodes,
                                QList<db::LibraryMovie>* movies);
    Options m_options;
    bool m_draining = false;
    // Read after every wait of a pass: the object may go while one runs.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
