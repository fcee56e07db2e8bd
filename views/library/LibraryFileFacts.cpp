// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/LibraryFileFacts.h"

#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "database/state/DatabaseProviders.h"
#include "library/metadata/MissingEpisodes.h"
#include "library/metadata/PosterFileProvider.h"
#include "library/metadata/ShowPoster.h"
#include "naming/engine/ChosenNamesFeed.h"
#include "naming/engine/DatabaseChosenNames.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace pel::views {

// Gathers facts about library files from database watches, providers and poster services. The
// follow functions connect a source to a setter; the setter replaces the whole value, raises a
// version where one is kept, and emits changed. Show names are derived, so both name setters
// rebuild them before emitting. Poster look-ups work differently: they answer at once with what is
// held, and a show poster found later is stored and announced through posterArrived alone.
LibraryFileFacts::LibraryFileFacts(QObject* parent) : QObject(parent) {}

// Poster look-ups still running hold their own share of this flag, so they can read it after the
// object is gone and stop before touching it.
LibraryFileFacts::~LibraryFileFacts()
{
    *m_alive = false;
}

std::optional<QString> LibraryFileFacts::movieTitle(std::optional<qint64> tmdbId, std::optional<qint64> tvdbId) const
{
    if (m_chosen.rows().isEmpty())
        return std::nullopt;
    // The argument order turns round here: this method takes the TMDB id first, the chosen names
    // take the TheTVDB id first. Both have the same type, so the compiler would not notice a
    // mix-up.
    return m_chosen.movieTitle(tvdbId, tmdbId);
}

std::optional<QString> LibraryFileFacts::posterFile(const std::optional<QString>& posterUrl) const
{
    const QString address = posterUrl.value_or(QString()).trimmed();
    if (!m_posters || address.isEmpty())
        return std::nullopt;
    return m_posters->watch(address);
}

std::optional<QString> LibraryFileFacts::showPosterFile(const QString& name, std::optional<qint64> tvdbId,
                                                        std::optional<qint64> tmdbId) const
{
    if (!m_art)
        return std::nullopt;
    const QString key = showPosterKey(name, tvdbId, tmdbId);
    if (const auto known = m_showPosters.constFind(key); known != m_showPosters.constEnd())
        return *known;
    // A key stays in this set even when its look-up found nothing or threw, so repeated calls do
    // not start the search again until setPosterArt clears it.
    if (m_showPostersAsked.contains(key))
        return std::nullopt;
    // Marked before the look-up starts, since the coroutine runs at once up to its first
    // suspension and may emit posterArrived, whose listeners can call back into this method.
    m_showPostersAsked.insert(key);
    // Everything is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures would die with this lambda when the method returns,
    // leaving a suspended look-up with dangling references.
    auto look = [](const LibraryFileFacts* self, std::shared_ptr<bool> alive, PosterArtService* art, QString key,
                   QString name, std::optional<qint64> tvdb, std::optional<qint64> tmdb) -> QCoro::Task<> {
        std::optional<QString> file;
        try {
            file = co_await showPoster(*art, name, tvdb, tmdb);
        } catch (...) {
        }
        // The flag must be checked after the wait and before any use of self, which may have been
        // destroyed meanwhile.
        if (!*alive || !file)
            co_return;
        self->m_showPosters.insert(key, *file);
        emit const_cast<LibraryFileFacts*>(self)->posterArrived();
    };
    look(this, m_alive, m_art, key, name, tvdbId, tmdbId);  // runs on by itself once dropped
    return std::nullopt;
}

void LibraryFileFacts::setPosterArt(PosterArtService* art)
{
    m_art = art;
    m_showPosters.clear();
    m_showPostersAsked.clear();
    std::unique_ptr<PosterFileProvider> next = art ? std::make_unique<PosterFileProvider>(*art) : nullptr;
    setPosters(next.get());  // lets go of the old provider while it still lives
    m_ownPosters = std::move(next);
}

void LibraryFileFacts::setChosenNames(ChosenNames names)
{
    m_chosen = std::move(names);
    ++m_namesVersion;
    layShowNames();
    emit changed();
}

void LibraryFileFacts::setSeriesNames(QHash<qint64, QString> names)
{
    m_seriesNames = std::move(names);
    ++m_seriesNamesVersion;
    layShowNames();
    emit changed();
}

void LibraryFileFacts::layShowNames()
{
    // Starts again from the cached names on each call, so a show whose chosen name was removed
    // falls back to its cached one.
    m_showNames = m_seriesNames;
    for (const ChosenNameRow& row : m_chosen.rows())
        if (row.kind == QLatin1String("show") && row.tvdbId && *row.tvdbId > 0)
            if (const std::optional<QString> name = m_chosen.showName(row.tvdbId, std::nullopt))
                m_showNames.insert(*row.tvdbId, *name);
}

std::optional<QHash<qint64, int>> LibraryFileFacts::missingEpisodeCounts() const
{
    // No report gives none, while a report in which nothing is missing gives an empty hash;
    // callers can tell the two apart.
    if (!m_missingScan || !m_missingScan->result)
        return std::nullopt;
    QHash<qint64, int> counts;
    for (const MissingEpisodesSummary& s : m_missingScan->result->summaries)
        if (s.seriesId && *s.seriesId != 0 && s.missingCount > 0)
            counts.insert(*s.seriesId, s.missingCount);
    return counts;
}

void LibraryFileFacts::setCopiesByPath(QHash<QString, int> copies)
{
    m_copies = std::move(copies);
    emit changed();
}

void LibraryFileFacts::setAudioFlagged(QSet<QString> paths)
{
    m_audio = std::move(paths);
    ++m_flagsVersion;
    emit changed();
}

void LibraryFileFacts::setShrinkable(QSet<QString> paths)
{
    m_shrinkable = std::move(paths);
    ++m_flagsVersion;
    emit changed();
}

void LibraryFileFacts::setPosters(PosterFileProvider* posters)
{
    // Without this the old provider would go on triggering posterArrived, and setting the same
    // provider twice would deliver each signal twice.
    if (m_posters)
        disconnect(m_posters, nullptr, this, nullptr);
    m_posters = posters;
    if (m_posters)
        connect(m_posters, &PosterFileProvider::posterFileChanged, this, &LibraryFileFacts::posterArrived);
    emit changed();
}

void LibraryFileFacts::followChosenNames(db::AppDatabase& database, ChosenNamesCache* cache, std::function<bool()> busy)
{
    // The cache made here is owned by this object, but its reader keeps a plain pointer to the
    // database, which must therefore outlive it.
    if (!cache) {
        db::AppDatabase* source = &database;
        m_ownCache = std::make_unique<ChosenNamesCache>([source] { return readChosenNames(*source); });
        cache = m_ownCache.get();
    }
    m_chosenFeed = std::make_unique<ChosenNamesFeed>(*cache, std::move(busy));
    ChosenNamesFeed* feed = m_chosenFeed.get();
    connect(feed, &ChosenNamesFeed::changed, this, [this, feed] { setChosenNames(feed->current()); });
    // The names are checked against the library's own names, so the films,
    // episodes and cached series change them too.
    for (const db::Table table :
         {db::tables::titleOverrides, db::tables::libraryMovies, db::tables::libraryEpisodes, db::tables::cachedSeries})
        database.onTableChanges(feed, table, std::nullopt, [feed] { feed->tableChanged(); });
}

void LibraryFileFacts::followSeriesNames(db::AppDatabase& database)
{
    auto names = std::make_shared<db::WatchedValue<QHash<qint64, QString>>>(
        database, db::tables::cachedSeries, [](db::AppDatabase& d) -> QCoro::Task<QHash<qint64, QString>> {
            const QList<db::CachedSeriesRow> rows = co_await d.selectRecords<db::CachedSeriesRow>();
            QHash<qint64, QString> out;
            for (const db::CachedSeriesRow& r : rows)
                out.insert(r.tvdbId, r.name);
            co_return out;
        });
    // The slot captures a plain pointer, as a shared one would let the watch's own connection keep
    // it alive. Ownership goes to m_seriesWatch below, which holds the watch after this method
    // returns.
    db::WatchedValue<QHash<qint64, QString>>* watched = names.get();
    connect(&watched->watch(), &db::TableWatch::loaded, this, [this, watched] { setSeriesNames(watched->value()); });
    // Started only after the connection is made, so the first load reaches setSeriesNames.
    watched->start();
    m_seriesWatch = std::move(names);
}

void LibraryFileFacts::followProviders(db::DatabaseProviders& providers)
{
    StreamProvider<QSet<QString>>* audio = &providers.audioFlaggedPaths();
    StreamProvider<QSet<QString>>* shrink = &providers.shrinkCandidatePaths();
    connect(audio, &StreamProviderBase::valueChanged, this, [this, audio] {
        // While a provider has no value the previous set is kept, not replaced by an empty one.
        if (audio->value())
            setAudioFlagged(*audio->value());
    });
    connect(shrink, &StreamProviderBase::valueChanged, this, [this, shrink] {
        if (shrink->value())
            setShrinkable(*shrink->value());
    });
    audio->listen();
    shrink->listen();
    // The connections report only later changes, so a value the provider already holds is taken
    // over here.
    if (audio->value())
        setAudioFlagged(*audio->value());
    if (shrink->value())
        setShrinkable(*shrink->value());
}

void LibraryFileFacts::followAudioFlags(db::AppDatabase& database)
{
    std::shared_ptr<db::WatchedValue<QList<db::AudioBalanceReport>>> reports =
        db::AudioBalanceReportStore(database).watchFlaggedReports();
    db::WatchedValue<QList<db::AudioBalanceReport>>* watched = reports.get();
    connect(&watched->watch(), &db::TableWatch::loaded, this, [this, watched] {
        // Collecting into a set folds several reports on the same path into one entry.
        QSet<QString> paths;
        for (const db::AudioBalanceReport& r : watched->value())
            paths.insert(r.audioPath);
        setAudioFlagged(std::move(paths));
    });
    watched->start();
    m_audioWatch = std::move(reports);
}

}  // namespace pel::views
