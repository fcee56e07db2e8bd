// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one pass that gives the indexed library its matches: media servers
// first, then films and shows through the metadata service, misses recorded
// with a back-off (and offered to the home videos), series posters, home-media
// thumbnails and finally match confidence. A long-lived object with an
// observable progress; interface thread only.

#include "library/identify/HomeVideoRouting.h"
#include "library/identify/IdentifyLookups.h"

#include "core/json/Json.h"
#include "core/work/Sleeper.h"
#include "database/access/AppDatabase.h"
#include "library/metadata/MetadataRecords.h"
#include "library/parse/CandidateRanking.h"
#include "library/parse/FilmPickers.h"
#include "library/parse/ParseEnums.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

class BackgroundJobGate;
class MetadataProxyClient;
class PreferencesAccess;
class ProcessingCenter;
class SeriesMetadataCache;

// The series rows the artwork phase fetches again: no poster address (blank
// counts as none) and a TheTVDB id to fetch by, in the order given.
QList<db::CachedSeriesRow> selectSeriesMissingPosters(const QList<db::CachedSeriesRow>& all);

struct IdentifyProgress {
    bool running = false;
    int done = 0;
    int total = 0;
    QString phase = QStringLiteral("idle");
    QString message;
    std::optional<QString> error;

    IdentifyProgress copyWith(std::optional<bool> running = {}, std::optional<int> done = {},
                              std::optional<int> total = {}, std::optional<QString> phase = {},
                              std::optional<QString> message = {},
                              std::optional<std::optional<QString>> error = {}) const;
    bool operator==(const IdentifyProgress&) const = default;
};

// Home-video thumbnails (the real service belongs to the home-media side).
class VideoThumbnailMaker {
public:
    virtual ~VideoThumbnailMaker() = default;
    virtual bool hasThumbnail(const QString& path) = 0;
    // True when a thumbnail was made.
    virtual QCoro::Task<bool> makeThumbnail(QString path) = 0;
};

// Picture thumbnails of formats the viewer cannot draw itself.
class PictureThumbnailRenderer {
public:
    virtual ~PictureThumbnailRenderer() = default;
    // The number rendered.
    virtual QCoro::Task<int> renderBatch(QStringList paths, std::function<bool()> isCancelled) = 0;
};

// What the thumbnails phase fills in: home videos' pictures and the pictures
// of formats the viewer cannot draw.
struct IdentifyThumbnails {
    VideoThumbnailMaker& videos;
    PictureThumbnailRenderer& pictures;
};

// The server pre-pass as the pass calls it (progress text, cancel check).
using ServerPrePass =
    std::function<QCoro::Task<>(std::function<void(const QString&)> onProgress, std::function<bool()> isCancelled)>;

// One show candidate of a search.
struct ShowCandidate {
    NameAgreement nameAgreement = NameAgreement::exact;
    QString imageUrl;
    QString displayName;
    qint64 tvdbId = 0;
};

QList<ShowCandidate> extractShowCandidates(const QString& showName, const JsonList& results, const QString& language,
                                           bool preferOriginalTitles);

// "Suspect" when a show name is really a season, disc or part folder or a bare number.
QString missStatusForShowName(const QString& showName);

// The progress error for a failed search's code.
QString lookupFailureText(const QString& code);

struct FilmLookup {
    std::optional<QString> failureCode;
    bool chosenByRuntime = false;
    std::optional<FilmChoice> choice;
    JsonList results;
    std::optional<int> serviceRuntime;
};

std::optional<int> filmRuntimeMinutes(const std::optional<Json>& record);
// (title, year) of a film row, from its file name, else from its stored title.
std::pair<QString, std::optional<int>> filmTitleAndYear(const db::LibraryMovie& row);

class LibraryIdentify : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 150;
    static constexpr int kMaxThumbnails = 20000;
    static inline const QString kGateLabel = QStringLiteral("Identify and posters");

    struct Setup {
        std::shared_ptr<db::AppDatabase> database;
        std::shared_ptr<PreferencesAccess> preferences;
        MetadataProxyClient* client = nullptr;
        BackgroundJobGate* gate = nullptr;
        ProcessingCenter* processing = nullptr;  // none: the pass is not listed
        ServerPrePass serverPrePass;             // none: no media servers
        std::function<QDateTime()> now;          // UTC; none: the system clock
        // The pause between pages; none: a timer.
        Sleeper sleep;
    };

    // The series cache fills the episode lists the confidence pass checks and
    // the posters the backfill looks for.
    // `homeVideos` is what a move of unmatched files to the home videos tells.
    LibraryIdentify(Setup setup, HomeVideoHooks homeVideos, SeriesMetadataCache& seriesCache,
                    IdentifyThumbnails thumbnails, QObject* parent = nullptr);
    ~LibraryIdentify() override;

    QCoro::Task<> run(bool retryMisses = false);
    void cancel();
    bool isRunning() const { return m_busy; }
    bool isCancelled() const { return m_cancelRequested; }
    const IdentifyProgress& progress() const { return m_progress; }

    // Phases, public for the callers that run one alone.
    QCoro::Task<> identifyFilms();
    QCoro::Task<> identifyShows();
    QCoro::Task<int> backfillPosters();
    QCoro::Task<int> backfillVideoThumbnails();
    QCoro::Task<int> backfillPictureThumbnails();

    QCoro::Task<FilmLookup> findFilm(QString title, std::optional<int> year, std::optional<double> runtime);
    QCoro::Task<std::optional<FilmChoice>> pickFilm(QString title, std::optional<int> year, JsonList results);
    QCoro::Task<std::optional<ShowCandidate>> fallbackShowCandidate(QString showName, JsonList results);
    QCoro::Task<std::optional<RankedSeriesMatch>> prepareShowRanking(QList<db::LibraryEpisode> rows,
                                                                     QList<ShowCandidate> candidates, int resultCount);
    QCoro::Task<std::optional<QString>> showFingerprint(QString showName);

signals:
    void progressChanged(const pel::IdentifyProgress& progress);

private:
    struct ShowPage;
    struct FilmPage;

    void setProgress(IdentifyProgress progress);
    // Starts the named phase, clearing the message when asked.
    void setPhase(const QString& name, bool clearMessage);
    void setMessage(const QString& message);
    void addTotal(int n);
    void addDone(int n);
    void setError(const QString& error);
    QDateTime now() const;
    QCoro::Task<> pause(std::chrono::milliseconds d);
    // Waits while the background gate is paused, then lets waiting work go first.
    QCoro::Task<> giveWayAtTheGate();
    // The stored identification attempts of one kind ("movie", "show"), by item key.
    QCoro::Task<QHash<QString, db::IdentifyAttempt>> storedAttempts(QString kind);
    QCoro::Task<> mainBody();
    QCoro::Task<> homeVideoBackfill();
    QCoro::Task<> lookUpShow(std::shared_ptr<ShowPage> page, QString name);
    QCoro::Task<> lookUpFilm(std::shared_ptr<FilmPage> page, db::LibraryMovie row);
    LookupControl lookupControl() const;

    Setup m_setup;
    HomeVideoHooks m_homeVideos;
    SeriesMetadataCache& m_seriesCache;
    IdentifyThumbnails m_thumbnails;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    IdentifyProgress m_progress;
    bool m_busy = false;
    bool m_cancelRequested = false;
};

}  // namespace pel
