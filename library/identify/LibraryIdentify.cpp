// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/identify/LibraryIdentify.h"

#include "core/log/Log.h"
#include "core/settings/OnlineMode.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/Sleeper.h"
#include "database/queries/IdentifyQueries.h"
#include "library/identify/ConfidencePass.h"
#include "library/metadata/SeriesMetadataCache.h"
#include "library/probe/ReleasePatterns.h"

#include <QCoro/QCoroSignal>
#include "library/identify/IdentifySupport.h"

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace library_identify_detail {

// Runs the identification pass and reports how far it has got. run() lets in one pass at a time,
// does the one-time repairs marked in the preferences, then takes a gate slot for mainBody(),
// which goes through the phases in order and checks m_cancelRequested before each. Progress
// changes all go through setProgress(), which updates the job list and then emits the signal. A
// suspended coroutine can outlive the object, so the longer ones keep a copy of the shared m_alive
// flag and test it after waiting, before they touch members again.
const QString kIdentifyTag = QString::fromUtf8("LibraryIdentify");
// Missing or below 1 makes run() store 1 and forget all earlier misses.
constexpr IntPreference kMatcherVersionKey{"identify_matcher_version"};
// This key and the next are stored only after their one-time job has gone through, so a job that
// failed is tried again by a later run.
constexpr BoolPreference kShowOnlyFixedKey{"identify_show_only_status_fixed_v1"};
constexpr BoolPreference kHomeVideoBackfillKey{"home_video_backfill_done_v1"};

}  // namespace library_identify_detail

using namespace library_identify_detail;

// An empty argument leaves its field as it is. The error needs two layers of optional to tell
// "leave it" (outer empty) from "clear it" (outer set, inner empty).
IdentifyProgress IdentifyProgress::copyWith(std::optional<bool> running_, std::optional<int> done_,
                                            std::optional<int> total_, std::optional<QString> phase_,
                                            std::optional<QString> message_,
                                            std::optional<std::optional<QString>> error_) const
{
    IdentifyProgress p = *this;
    if (running_)
        p.running = *running_;
    if (done_)
        p.done = *done_;
    if (total_)
        p.total = *total_;
    if (phase_)
        p.phase = *phase_;
    if (message_)
        p.message = *message_;
    if (error_)
        p.error = *error_;
    return p;
}

// Blanks around the name are trimmed first, so they cannot change the folder test.
QString missStatusForShowName(const QString& showName)
{
    return isFolderLikeShowName(showName.trimmed()) ? QString::fromUtf8("Suspect") : QString::fromUtf8("Unidentified");
}

// Two codes have their own text; any other code is shown as it came, so "timeout" gives "could not
// be reached (timeout)".
QString lookupFailureText(const QString& code)
{
    if (code == QLatin1String("offline"))
        return QString::fromUtf8("Matching needs online mode (Settings → General).");
    if (code == QLatin1String("rate_limited"))
        return QString::fromUtf8("The metadata service is busy; matching will retry later.");
    return QString::fromUtf8("The metadata service could not be reached (%1); matching will retry later.").arg(code);
}

// The series cache and both thumbnail services are held by reference, and the gate, client and job
// list by plain pointer, so the caller must keep them alive longer than this object. The database
// and preferences are shared.
LibraryIdentify::LibraryIdentify(Setup setup, HomeVideoHooks homeVideos, SeriesMetadataCache& seriesCache,
                                 IdentifyThumbnails thumbnails, QObject* parent)
    : QObject(parent),
      m_setup(std::move(setup)),
      m_homeVideos(std::move(homeVideos)),
      m_seriesCache(seriesCache),
      m_thumbnails(thumbnails)
{}

// Coroutines still suspended hold their own copy of this flag, so they can read it after the
// object is gone and leave without touching members.
LibraryIdentify::~LibraryIdentify()
{
    *m_alive = false;
}

QDateTime LibraryIdentify::now() const
{
    return m_setup.now ? m_setup.now() : QDateTime::currentDateTimeUtc();
}

QCoro::Task<> LibraryIdentify::pause(std::chrono::milliseconds d)
{
    co_await sleepWith(m_setup.sleep, d);
}

// The backfill loops call this before each item, so a long phase can be paused or let other jobs
// in between two items. Without a gate it returns at once.
QCoro::Task<> LibraryIdentify::giveWayAtTheGate()
{
    if (!m_setup.gate)
        co_return;
    co_await m_setup.gate->waitWhilePaused();
    co_await m_setup.gate->yieldToWaiters();
}

// The table is read once into a hash, so callers can look up an item without a query each. Should
// a key occur twice, the later row wins.
QCoro::Task<QHash<QString, db::IdentifyAttempt>> LibraryIdentify::storedAttempts(QString kind)
{
    const QList<db::IdentifyAttempt> stored = co_await db::identifyAttemptsOf(*m_setup.database, kind);
    QHash<QString, db::IdentifyAttempt> attempts;
    for (const db::IdentifyAttempt& a : stored)
        attempts.insert(a.itemKey, a);
    co_return attempts;
}

// The check reads the flag each time it is called, so a cancel() during a page of lookups is seen
// by workers that are already running.
LookupControl LibraryIdentify::lookupControl() const
{
    return LookupControl{m_setup.gate, [this] { return m_cancelRequested; }};
}

// An unchanged progress ends here, so listeners and the job list hear only of real changes. The
// new value is stored before anyone is told, so a listener that reads progress() sees the same
// state as the signal carries.
void LibraryIdentify::setProgress(IdentifyProgress progress)
{
    if (progress == m_progress)
        return;
    m_progress = std::move(progress);
    if (m_setup.processing) {
        const std::optional<BackgroundJobEntry> listed = m_setup.processing->findById(QString::fromUtf8("identify"));
        if (m_progress.running) {
            // An active entry is carried on and keeps its start time. A finished one is not
            // revived: the new pass gets a fresh entry under the same id.
            BackgroundJobEntry e = listed && listed->isActive() ? *listed : BackgroundJobEntry{};
            if (!listed || !listed->isActive()) {
                e.id = QString::fromUtf8("identify");
                e.title = QString::fromUtf8("Identify library items");
                e.state = ProcessingState::running;
                e.startedAt = QDateTime::currentDateTimeUtc();
            }
            e.step = m_progress.message.isEmpty() ? m_progress.phase : m_progress.message;
            e.done = m_progress.done;
            e.total = m_progress.total;
            m_setup.processing->upsert(e);
        } else if (listed && listed->isActive()) {
            // Reached when running turns false while the job is still listed as active. Only a set
            // error makes it failed, so a cancelled pass is listed as done. Later changes find the
            // entry inactive and leave it alone.
            m_setup.processing->upsert(
                listed->withState(m_progress.error ? ProcessingState::failed : ProcessingState::done)
                    .withStep(m_progress.phase)
                    .withError(m_progress.error)
                    .withFinishedAt(QDateTime::currentDateTimeUtc()));
        }
    }
    emit progressChanged(m_progress);
}

void LibraryIdentify::setMessage(const QString& message)
{
    setProgress(m_progress.copyWith({}, {}, {}, {}, message));
}

// Adds to the total instead of setting it, so it can grow as work is found: 150, then 40 more,
// gives 190.
void LibraryIdentify::addTotal(int n)
{
    setProgress(m_progress.copyWith({}, {}, m_progress.total + n));
}

void LibraryIdentify::addDone(int n)
{
    setProgress(m_progress.copyWith({}, m_progress.done + n));
}

// Sets only the text; the pass still counts as running until run() clears that, and the listed job
// then ends as failed.
void LibraryIdentify::setError(const QString& error)
{
    setProgress(m_progress.copyWith({}, {}, {}, {}, {}, std::optional<QString>(error)));
}

// Only raises the flag; the coroutines stop at their next check. Progress shows the end at once,
// but m_busy stays set until run() has unwound, so a run() called straight after a cancel returns
// without doing anything.
void LibraryIdentify::cancel()
{
    m_cancelRequested = true;
    if (m_progress.running)
        setProgress(m_progress.copyWith(false, {}, {}, QString::fromUtf8("idle")));
}

// A call during a running pass is dropped, along with its retryMisses. Failures in the preparation
// are thrown to the caller, while failures in the phases end up as the progress error.
QCoro::Task<> LibraryIdentify::run(bool retryMisses)
{
    if (m_busy)
        co_return;
    PreferencesAccess& prefs = *m_setup.preferences;
    if (!onlineModeOn(prefs)) {
        setProgress(m_progress.copyWith({}, {}, {}, QString::fromUtf8("offline")));
        co_return;
    }
    // Set before the first wait, so no second call can slip in while this one is suspended.
    m_busy = true;
    m_cancelRequested = false;
    const std::shared_ptr<bool> alive = m_alive;
    std::exception_ptr failure;
    try {
        db::AppDatabase& database = *m_setup.database;
        const std::optional<qint64> version = kMatcherVersionKey.stored(prefs);
        if (!version || *version < 1) {
            const qint64 first = 1;
            co_await kMatcherVersionKey.store(prefs, first);
            retryMisses = true;
        }
        // The key is stored after the change, so a failure in between repeats the repair instead
        // of skipping it.
        if (!kShowOnlyFixedKey.stored(prefs).value_or(false)) {
            const qint64 changed = co_await db::markShowOnlyMatchesUnidentified(database);
            if (changed > 0)
                logLine(kIdentifyTag, QString::fromUtf8("%1 show-only matches back to review").arg(changed));
            const bool done = true;
            co_await kShowOnlyFixedKey.store(prefs, done);
        }
        // Without the stored attempts no back-off holds an item back, so earlier misses are looked
        // up again in this pass.
        if (retryMisses) {
            const qint64 deleted = co_await database.deleteAllRows(db::tables::identifyAttempts);
            logLine(kIdentifyTag, QString::fromUtf8("retrying %1 earlier miss(es)").arg(deleted));
        }
        // Works from the stored attempts, so after the deletion above it finds none and leaves its
        // job to a later run.
        co_await homeVideoBackfill();
        if (!*alive)
            co_return;

        // With every slot taken the pass will wait at the gate, so it shows "queued" until
        // mainBody() starts and sets the first phase.
        const bool slotFree = !m_setup.gate || m_setup.gate->running() < BackgroundJobGate::kSlots;
        // A whole new value rather than a copy, so counts, message and error of an earlier pass do
        // not carry over.
        setProgress(IdentifyProgress{true, 0, 0, slotFree ? QString::fromUtf8("servers") : QString::fromUtf8("queued"),
                                     QString(), std::nullopt});
        // This inner try keeps a failed phase from reaching the outer one, which would throw it on
        // to the caller.
        try {
            if (m_setup.gate) {
                std::function<QCoro::Task<>()> body = [this]() -> QCoro::Task<> { co_await mainBody(); };
                co_await m_setup.gate->run<void>(body, kGateLabel);
            } else {
                co_await mainBody();
            }
        } catch (...) {
            if (*alive)
                setError(errorText(std::current_exception()));
        }
    } catch (...) {
        // Held back until m_busy is cleared below; thrown from here, it would leave the object
        // busy for good.
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    // Cleared before the progress goes out, so a listener that hears of the end can already start
    // a new pass.
    m_busy = false;
    setProgress(m_progress.copyWith(false));
    if (failure)
        std::rethrow_exception(failure);
}

void LibraryIdentify::setPhase(const QString& name, bool clearMessage)
{
    // An empty text clears the message, while an empty optional keeps it.
    setProgress(m_progress.copyWith({}, {}, {}, name,
                                    clearMessage ? std::optional<QString>(QString()) : std::optional<QString>()));
}

// A cancel during one phase skips all the later ones and ends in "idle" instead of "done". An
// exception from a phase that does not catch its own leaves here too, and run() turns it into the
// progress error.
QCoro::Task<> LibraryIdentify::mainBody()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_cancelRequested) {
        setPhase(QString::fromUtf8("servers"), false);
        if (m_setup.serverPrePass) {
            // A failing media server is only logged, so films and shows are still looked up
            // through the metadata service.
            try {
                std::function<void(const QString&)> onProgress = [this](const QString& text) {
                    // Text that arrives after a cancel is dropped, so it cannot change a progress
                    // already shown as ended.
                    if (!m_cancelRequested)
                        setMessage(text);
                };
                std::function<bool()> isCancelled = [this] { return m_cancelRequested; };
                co_await m_setup.serverPrePass(onProgress, isCancelled);
            } catch (...) {
                logTagged(kIdentifyTag,
                          QString::fromUtf8("server pre-pass failed: %1").arg(errorText(std::current_exception())));
            }
            if (!*alive)
                co_return;
        }
    }
    if (!m_cancelRequested) {
        setPhase(QString::fromUtf8("movies"), true);
        co_await identifyFilms();
    }
    if (!m_cancelRequested) {
        setPhase(QString::fromUtf8("shows"), false);
        co_await identifyShows();
    }
    if (!m_cancelRequested) {
        setPhase(QString::fromUtf8("artwork"), true);
        co_await backfillPosters();
    }
    if (!m_cancelRequested) {
        setPhase(QString::fromUtf8("thumbnails"), true);
        co_await backfillVideoThumbnails();
        co_await backfillPictureThumbnails();
    }
    if (!m_cancelRequested) {
        setPhase(QString::fromUtf8("confidence"), true);
        MatchConfidenceServices services{m_setup.database, m_setup.preferences, &m_seriesCache};
        std::function<void(const QString&)> onShow = [this](const QString& show) { setMessage(show); };
        std::function<bool()> stop = [this] { return m_cancelRequested; };
        co_await runMatchConfidenceBackfill(services, onShow, stop);
        if (!*alive)
            co_return;
    }
    setProgress(
        m_progress.copyWith({}, {}, {}, m_cancelRequested ? QString::fromUtf8("idle") : QString::fromUtf8("done")));
}

// Applies the home-video routing once to misses recorded by earlier passes. Its failures are
// logged and not thrown, so they never stop the pass.
QCoro::Task<> LibraryIdentify::homeVideoBackfill()
{
    PreferencesAccess& prefs = *m_setup.preferences;
    if (kHomeVideoBackfillKey.stored(prefs).value_or(false))
        co_return;
    db::AppDatabase& database = *m_setup.database;
    try {
        const QList<db::IdentifyAttempt> attempts = co_await database.selectRecords<db::IdentifyAttempt>();
        QStringList showKeys;
        QStringList filmKeys;
        for (const db::IdentifyAttempt& a : attempts) {
            if (a.kind == QLatin1String("show"))
                showKeys << a.itemKey;
            else if (a.kind == QLatin1String("movie"))
                filmKeys << a.itemKey;
        }
        QList<qint64> filmIds;
        // A film attempt is keyed by file path, so the paths are matched against the film table to
        // get row ids. Attempts whose film is no longer there drop out.
        if (!filmKeys.isEmpty()) {
            const QSet<QString> keys(filmKeys.begin(), filmKeys.end());
            const db::QueryResult r = co_await db::filmIdsAndPaths(database);
            for (const db::Values& row : r.rows)
                if (keys.contains(row[1].text()))
                    filmIds << row[0].integer();
        }
        // Nothing to route also leaves the key unset, so the next run looks again.
        if (showKeys.isEmpty() && filmIds.isEmpty())
            co_return;
        // Both kinds are marked in one transaction, so a failure leaves neither half changed. The
        // lists are captured by value and stay whole for as long as the function does.
        std::function<QCoro::Task<>(db::AppDatabase&)> mark = [showKeys,
                                                               filmIds](db::AppDatabase& tx) -> QCoro::Task<> {
            for (const QString& key : showKeys) {
                const QString status = missStatusForShowName(key);
                co_await db::markShowMissed(tx, status, key);
            }
            if (!filmIds.isEmpty())
                co_await db::markFilmsUnidentified(tx, filmIds);
        };
        co_await database.transaction(mark);
        // The unguarded routing is used on purpose: a failure has to reach the catch below, which
        // returns before the key is stored, so the backfill is tried again.
        co_await routeUnmatchedToHomeVideos(database, m_homeVideos, showKeys, filmIds);
    } catch (...) {
        logLine(kIdentifyTag,
                QString::fromUtf8("identify backfill skipped: %1").arg(errorText(std::current_exception())));
        co_return;
    }
    // A separate try, because the files have been routed by now; a failure here only means that
    // the next run goes over them again.
    try {
        const bool done = true;
        co_await kHomeVideoBackfillKey.store(prefs, done);
    } catch (...) {
        logLine(
            kIdentifyTag,
            QString::fromUtf8("could not record the home-video backfill: %1").arg(errorText(std::current_exception())));
    }
}

QList<db::CachedSeriesRow> selectSeriesMissingPosters(const QList<db::CachedSeriesRow>& all)
{
    QList<db::CachedSeriesRow> out;
    for (const db::CachedSeriesRow& s : all)
        if (s.posterUrl.value_or(QString()).trimmed().isEmpty() && s.tvdbId != 0)
            out << s;
    return out;
}

// Counts the series that have a poster afterwards, not the fetches: with 10 fetched and 4 still
// blank it returns 6.
QCoro::Task<int> LibraryIdentify::backfillPosters()
{
    db::AppDatabase& database = *m_setup.database;
    const QList<db::CachedSeriesRow> all = co_await database.allCachedSeries();
    QList<qint64> ids;
    for (const db::CachedSeriesRow& s : selectSeriesMissingPosters(all))
        ids << s.tvdbId;
    int count = 0;
    const std::shared_ptr<bool> alive = m_alive;
    for (qint64 id : ids) {
        if (m_cancelRequested)
            co_return count;
        co_await giveWayAtTheGate();
        // Caught for each series, so one that cannot be fetched does not end the loop.
        try {
            co_await m_seriesCache.seedSeries(id);
            // Read again from the database, since a fetch can succeed without bringing a poster.
            const std::optional<db::CachedSeriesRow> row = co_await database.cachedSeriesByTvdbId(id);
            if (row && !row->posterUrl.value_or(QString()).trimmed().isEmpty())
                ++count;
        } catch (...) {
            logTagged(kIdentifyTag, QString::fromUtf8("poster backfill failed for %1: %2")
                                        .arg(id)
                                        .arg(errorText(std::current_exception())));
        }
        if (!*alive)
            co_return count;
    }
    co_return count;
}

// Videos that already have a thumbnail are skipped, so a repeated pass makes only the missing
// ones. An exception ends the loop and returns 0, even if some were made before it.
QCoro::Task<int> LibraryIdentify::backfillVideoThumbnails()
{
    int count = 0;
    try {
        const db::QueryResult r = co_await db::homeVideoPathsUpTo(*m_setup.database, kMaxThumbnails);
        if (r.rows.empty())
            co_return 0;
        const std::shared_ptr<bool> alive = m_alive;
        for (const db::Values& row : r.rows) {
            if (m_cancelRequested)
                break;
            co_await giveWayAtTheGate();
            const QString path = row[0].text();
            if (m_thumbnails.videos.hasThumbnail(path))
                continue;
            const bool made = co_await m_thumbnails.videos.makeThumbnail(path);
            if (!*alive)
                co_return count;
            if (made) {
                ++count;
                // One message for every 25 made keeps the signals few: after 60 thumbnails the
                // last text says "50 pictures".
                if (count % 25 == 0 && !m_cancelRequested)
                    setMessage(QString::fromUtf8("%1 pictures").arg(count));
            }
        }
    } catch (...) {
        logTagged(kIdentifyTag,
                  QString::fromUtf8("video thumbnail backfill failed: %1").arg(errorText(std::current_exception())));
        co_return 0;
    }
    co_return count;
}

// The paths go to the renderer as one batch, so a cancel during the work reaches it only through
// the callback passed along.
QCoro::Task<int> LibraryIdentify::backfillPictureThumbnails()
{
    if (m_cancelRequested)
        co_return 0;
    try {
        const db::QueryResult r = co_await db::renderOnlyPicturePathsUpTo(*m_setup.database, kMaxThumbnails);
        if (r.rows.empty())
            co_return 0;
        QStringList paths;
        for (const db::Values& row : r.rows)
            paths << row[0].text();
        std::function<bool()> isCancelled = [this] { return m_cancelRequested; };
        auto awaitedValue = co_await m_thumbnails.pictures.renderBatch(paths, isCancelled);
        co_return awaitedValue;
    } catch (...) {
        logTagged(kIdentifyTag,
                  QString::fromUtf8("picture thumbnail backfill failed: %1").arg(errorText(std::current_exception())));
        co_return 0;
    }
}

}  // namespace pel
