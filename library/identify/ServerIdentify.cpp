// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/identify/ServerIdentify.h"

#include "core/log/Log.h"
#include "core/secure/SecureStore.h"
#include "core/settings/OnlineMode.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "library/identify/IdentifySupport.h"
#include "library/metadata/MetadataProxyClient.h"

#include <QCoro/QCoroTimer>
#include <QRegularExpression>
#include <QTimer>

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace server_identify_detail {

// Carries ids from the user's media servers over to local episode and film rows. runPrePass drives
// the steps in order: enumerateServers collects series and film items from the stored connections,
// matchShows ties the series items to episodes without a series, and matchMovies ties the film
// items to films without a poster. Both matchers narrow the work in memory first, then ask the
// metadata client in groups of six, and write their rows in one transaction at the end. The free
// functions hold the path and name comparisons.
const QString kServerTag = QString::fromUtf8("ServerIdentify");

// Hands control back to the event loop once: the zero-length timer fires only when the loop next
// runs, and the coroutine resumes from that signal.
QCoro::Task<> serverGiveWay()
{
    QTimer t;
    t.setSingleShot(true);
    t.start(0);
    co_await qCoro(&t, &QTimer::timeout);
}

bool idPresent(const std::optional<qint64>& id)
{
    return id && *id != 0;
}

// What one metadata record yields for a film. An empty optional or overview means the record had
// nothing there, and matchMovies then leaves that column alone.
struct ServerFilmDetails {
    std::optional<QString> genres;
    std::optional<QString> image;
    QString overview;
    std::optional<int> runtime;
};

// Passes the text on when someone listens.
void tellProgress(const ServerIdentify::Progress& onProgress, const QString& text)
{
    if (onProgress)
        onProgress(text);
}

}  // namespace server_identify_detail

using namespace server_identify_detail;

// Reduces a path to its last folder and file name in lower case, so one file seen through two
// mount points gets one key: D:\TV\Show\S01E01.mkv and /mnt/media/Show/s01e01.mkv both give
// show/s01e01.mkv. A path without parts gives an empty string, which seriesIdsByKey skips.
QString parentAndNameKey(const QString& path)
{
    QStringList parts =
        QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    const QString name = parts.last().toLower();
    const QString parent = parts.size() > 1 ? parts[parts.size() - 2].toLower() : QString();
    return parent + QLatin1Char('/') + name;
}

// Maps each short key to its series id, or to nullopt when items with the same key name different
// series. Season 1/01.mkv can occur under two shows; with ids 10 and 20 the key no longer decides
// anything.
QHash<QString, std::optional<qint64>> seriesIdsByKey(const QList<ServerSeriesItem>& items)
{
    QHash<QString, std::optional<qint64>> out;
    for (const ServerSeriesItem& item : items) {
        const QString key = parentAndNameKey(item.path);
        if (key.isEmpty())
            continue;
        // A key already set to nullopt stays so, because the last branch needs a value to compare:
        // ids 10, 20, 10 end as nullopt.
        auto it = out.find(key);
        if (it == out.end())
            out.insert(key, item.tvdbId);
        else if (*it && **it != item.tvdbId)
            *it = std::nullopt;
    }
    return out;
}

// Picks series ids in two passes. The first finds direct hits, by full path or else by short key;
// the second lends a direct hit's id to other files in its folder. Rows that neither pass reaches
// are left out, and the input order is kept.
QList<std::pair<qint64, qint64>> episodeSeriesIds(const QList<std::pair<QString, qint64>>& unmatchedFiles,
                                                  const QHash<QString, qint64>& idsByPath,
                                                  const QHash<QString, std::optional<qint64>>& idsByKey)
{
    QHash<qint64, qint64> direct;
    for (const auto& [path, rowId] : unmatchedFiles) {
        if (idsByPath.contains(path)) {
            direct.insert(rowId, idsByPath.value(path));
        } else {
            const auto it = idsByKey.constFind(parentAndNameKey(path));
            if (it != idsByKey.constEnd() && *it)
                direct.insert(rowId, **it);
        }
    }
    // Uses the whole parent path, not just the last folder name, so two shows that both have a
    // Season 1 folder do not lend ids to each other.
    const auto folderOf = [](const QString& path) {
        const QString p = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qsizetype cut = p.lastIndexOf(QLatin1Char('/'));
        return cut >= 1 ? p.left(cut).toLower() : QString();
    };
    QHash<QString, qint64> folders;
    for (const auto& [path, rowId] : unmatchedFiles) {
        if (!direct.contains(rowId))
            continue;
        const QString folder = folderOf(path);
        // The first direct hit in list order decides for the folder; a later file with another id
        // still keeps its own.
        if (!folders.contains(folder))
            folders.insert(folder, direct.value(rowId));
    }
    QList<std::pair<qint64, qint64>> out;
    for (const auto& [path, rowId] : unmatchedFiles) {
        if (direct.contains(rowId))
            out.append({rowId, direct.value(rowId)});
        else if (const QString folder = folderOf(path); folders.contains(folder))
            out.append({rowId, folders.value(folder)});
    }
    return out;
}

// Lower-cases the text, spells out the ampersand and turns each run of other characters into one
// blank: Law & Order: SVU becomes law and order svu. Letters outside a to z go too, so a name
// wholly in another script gives an empty key.
QString nameOverlapKey(const QString& text)
{
    static const QRegularExpression others(QString::fromUtf8("[^a-z0-9]+"));
    // The ampersand has to be replaced first, since the pattern would otherwise erase it as
    // punctuation.
    return text.toLower()
        .replace(QLatin1Char('&'), QString::fromUtf8(" and "))
        .replace(others, QString::fromUtf8(" "))
        .trimmed();
}

// Accepts equal keys or one key inside the other, so The Office agrees with The Office (US).
bool namesOverlap(const QString& a, const QString& b)
{
    const QString ka = nameOverlapKey(a);
    const QString kb = nameOverlapKey(b);
    // An empty key is contained in any string, so without this test a missing name would agree
    // with everything.
    if (ka.isEmpty() || kb.isEmpty())
        return false;
    return ka == kb || ka.contains(kb) || kb.contains(ka);
}

// Returns the first usable picture address, trying the fields in the order listed. A blank field
// is passed over, so an empty image_url still lets poster supply it.
std::optional<QString> recordImageUrl(const std::optional<Json>& record)
{
    if (!record || !record->is_object())
        return std::nullopt;
    for (const char* key : {"image_url", "image", "poster", "artwork"}) {
        if (!record->contains(key))
            continue;
        const QString text = jsonScalarText((*record)[key]).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

ServerIdentify::ServerIdentify(Setup setup, ConnectionFactory connectionForKind)
    : m_setup(std::move(setup)), m_connectionForKind(std::move(connectionForKind))
{
    // A later change of the setting does not reach this object. Without a preferences object the
    // pass counts as online.
    m_online = !m_setup.preferences || onlineModeOn(*m_setup.preferences);
}

// Returns films first, episodes second. When cancelled after the show step it still reports the
// episode count, because those rows are already written.
QCoro::Task<std::pair<int, int>> ServerIdentify::runPrePass(Progress onProgress, Cancelled isCancelled)
{
    if (!m_online)
        co_return std::pair<int, int>{0, 0};
    const auto lists = co_await enumerateServers(onProgress, isCancelled);
    // A cancelled enumeration returns what it has gathered, and this test keeps such a partial
    // list from being matched.
    if (isCancelled && isCancelled())
        co_return std::pair<int, int>{0, 0};
    const int episodes = co_await matchShows(lists.first, onProgress, isCancelled);
    if (isCancelled && isCancelled())
        co_return std::pair<int, int>{0, episodes};
    const int films = co_await matchMovies(lists.second, onProgress, isCancelled);
    co_return std::pair<int, int>{films, episodes};
}

// Reads the stored connections one after the other. A failure while a server is being read is
// logged and the loop goes on with the next, keeping the items gathered so far. A failure outside
// that inner block, such as a token that cannot be read, ends the loop and returns what is there.
QCoro::Task<std::pair<QList<ServerSeriesItem>, QList<ServerFilmItem>>> ServerIdentify::enumerateServers(
    Progress onProgress, Cancelled isCancelled)
{
    std::pair<QList<ServerSeriesItem>, QList<ServerFilmItem>> out;
    try {
        const QList<db::ServerConnectionRow> rows = co_await m_setup.database->allServerConnections();
        for (const db::ServerConnectionRow& row : rows) {
            if (!row.tokenKey || !m_setup.secureStore)
                continue;
            const SecureResult token = co_await m_setup.secureStore->read(*row.tokenKey);
            if (token.status == SecureResult::Status::NotFound || (token.ok() && token.value.isEmpty()))
                continue;
            if (!token.ok())
                throw PelError(token.error);
            // Only the kinds with a client here.
            if (row.serverType != QLatin1String("plex") && row.serverType != QLatin1String("jellyfin") &&
                row.serverType != QLatin1String("emby"))
                continue;
            ServerConnectionSpec spec;
            spec.rowId = row.id;
            spec.type = row.serverType;
            spec.url = row.url;
            spec.token = token.value;
            spec.allowSelfSigned = row.allowSelfSignedCert;
            spec.pinnedSha256 = row.pinnedCertSha256;
            std::unique_ptr<MediaServerSource> connection = m_connectionForKind(spec);
            if (!connection)
                continue;
            // Declared outside the inner try so the test after the handler can see it; a break
            // alone would leave only the item loop.
            bool stop = false;
            try {
                tellProgress(onProgress, QString::fromUtf8("reading ") + row.name + QString::fromUtf8("…"));
                const QList<ServerLibraryInfo> libraries = co_await connection->getLibraries();
                for (const ServerLibraryInfo& library : libraries) {
                    const QList<ServerItemInfo> items = co_await connection->getLibraryItems(library.id);
                    for (qsizetype i = 0; i < items.size(); ++i) {
                        // For 300 items this block runs at 0, 128 and 256, so cancelling, pausing
                        // and other work on the thread wait for at most 128 items.
                        if (i % 128 == 0) {
                            if (isCancelled && isCancelled()) {
                                stop = true;
                                break;
                            }
                            tellProgress(
                                onProgress,
                                QString::fromUtf8("reading %1 — %2/%3").arg(row.name).arg(i + 1).arg(items.size()));
                            if (m_setup.gate)
                                co_await m_setup.gate->waitWhilePaused();
                            co_await serverGiveWay();
                        }
                        const ServerItemInfo& item = items[i];
                        if (item.filePath.isEmpty())
                            continue;
                        if (item.type == QLatin1String("TV")) {
                            // The series is what the show matching looks up; an
                            // episode's own id would name the wrong record.
                            if (idPresent(item.showTvdbId))
                                out.first.append({*item.showTvdbId, item.filePath});
                            continue;
                        }
                        if (!idPresent(item.tmdbId) && !idPresent(item.tvdbId))
                            continue;
                        out.second.append({item.filePath, item.title, item.tmdbId, item.tvdbId});
                    }
                    if (stop)
                        break;
                }
            } catch (...) {
                logTagged(kServerTag,
                          row.name + QString::fromUtf8(" enumerate failed: ") + errorText(std::current_exception()));
            }
            if (stop)
                co_return out;
        }
    } catch (...) {
        logTagged(kServerTag, QString::fromUtf8("connection load failed: ") + errorText(std::current_exception()));
    }
    co_return out;
}

// Returns how many episode rows were written. An id proposed by episodeSeriesIds counts only if
// the series name is known and overlaps the show name on the row. Names come from the cache first,
// then from the metadata client. A cancel stops the fetching, but the names known by then are
// still used for the write.
QCoro::Task<int> ServerIdentify::matchShows(QList<ServerSeriesItem> items, Progress onProgress, Cancelled isCancelled)
{
    if (items.isEmpty())
        co_return 0;
    QHash<QString, qint64> idsByPath;
    for (const ServerSeriesItem& item : items)
        idsByPath.insert(item.path, item.tvdbId);
    const QHash<QString, std::optional<qint64>> idsByKey = seriesIdsByKey(items);

    db::AppDatabase& database = *m_setup.database;
    const QList<db::LibraryEpisode> all = co_await database.allLibraryEpisodes();
    QHash<qint64, db::LibraryEpisode> rows;
    QList<std::pair<QString, qint64>> unmatched;
    for (const db::LibraryEpisode& r : all) {
        rows.insert(r.id, r);
        if (!r.seriesTvdbId)
            unmatched.append({r.filePath, r.id});
    }
    const QList<std::pair<qint64, qint64>> toSeries = episodeSeriesIds(unmatched, idsByPath, idsByKey);
    if (toSeries.isEmpty())
        co_return 0;

    QHash<qint64, QString> names;
    QList<qint64> toFetch;
    QSet<qint64> seen;
    for (const auto& [rowId, id] : toSeries) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        // An id that brought no record before is not asked for again by this object, and without a
        // name its rows are skipped below.
        if (m_notFound.contains(id))
            continue;
        const std::optional<db::CachedSeriesRow> cached = co_await database.cachedSeriesByTvdbId(id);
        if (cached)
            names.insert(id, cached->name);
        else
            toFetch << id;
    }
    MetadataProxyClient& client = *m_setup.client;
    // With 14 ids the groups start at 0, 6 and 12, and mid cuts the last one down to two.
    for (qsizetype start = 0; start < toFetch.size(); start += 6) {
        if (isCancelled && isCancelled())
            break;
        if (onProgress)
            onProgress(QString::fromUtf8("matching shows — %1/%2").arg(start).arg(toFetch.size()));
        const QList<qint64> batch = toFetch.mid(start, 6);
        std::vector<QCoro::Task<std::optional<Json>>> running;
        for (qint64 id : batch)
            running.push_back(client.getSeries(id));
        const QList<std::optional<Json>> answers = co_await awaitLookupGroup(std::move(running));
        for (qsizetype i = 0; i < batch.size(); ++i) {
            // Answers are paired with ids by position, so both lists must keep the same order.
            const qint64 id = batch[i];
            if (!answers[i]) {
                m_notFound.insert(id);
                continue;
            }
            const Json& series = *answers[i];
            const QString name = series.contains("name") ? jsonScalarText(series["name"]).trimmed() : QString();
            // Recorded even when blank; the overlap test then fails and the episodes stay
            // unmatched.
            names.insert(id, name);
            if (const std::optional<QString> image = recordImageUrl(series)) {
                db::CachedSeriesRow row;
                row.tvdbId = id;
                row.name = name.isEmpty() ? QString::fromUtf8("Series %1").arg(id) : name;
                row.posterUrl = *image;
                row.totalSeasons = 0;
                co_await database.upsertCachedSeries(row);
            }
        }
    }

    // A coroutine lambda keeps its captures in the closure object, not in its frame, so write must
    // live until the transaction has been awaited.
    std::function<QCoro::Task<int>(db::AppDatabase&)> write = [toSeries, names,
                                                               rows](db::AppDatabase& tx) -> QCoro::Task<int> {
        int count = 0;
        for (const auto& [rowId, id] : toSeries) {
            if (!names.contains(id) || !rows.contains(rowId))
                continue;
            db::LibraryEpisode row = rows.value(rowId);
            // Stops a wrong id, for example one lent within a folder that holds several shows.
            if (!namesOverlap(row.showName.value_or(QString()), names.value(id)))
                continue;
            row.seriesTvdbId = id;
            row.matchStatus = QString::fromUtf8("Matched");
            co_await tx.upsertLibraryEpisode(row);
            ++count;
        }
        co_return count;
    };
    auto awaitedValue = co_await database.transaction(write);
    co_return awaitedValue;
}

// Fills in films that have no poster and whose full path equals that of a server item; unlike
// episodes there is no short-key fallback. A cancel ends the fetching, and details already
// received are still written.
QCoro::Task<int> ServerIdentify::matchMovies(QList<ServerFilmItem> items, Progress onProgress, Cancelled isCancelled)
{
    if (items.isEmpty())
        co_return 0;
    QHash<QString, ServerFilmItem> byPath;
    for (const ServerFilmItem& item : items)
        byPath.insert(item.path, item);
    db::AppDatabase& database = *m_setup.database;
    const QList<db::LibraryMovie> all = co_await database.allLibraryMovies();
    QList<std::pair<db::LibraryMovie, ServerFilmItem>> candidates;
    for (const db::LibraryMovie& r : all)
        if (r.posterUrl.value_or(QString()).isEmpty() && byPath.contains(r.filePath))
            candidates.append({r, byPath.value(r.filePath)});
    if (candidates.isEmpty())
        co_return 0;

    MetadataProxyClient& client = *m_setup.client;
    QList<std::pair<qsizetype, ServerFilmDetails>> details;
    for (qsizetype start = 0; start < candidates.size(); start += 6) {
        if (isCancelled && isCancelled())
            break;
        if (onProgress)
            onProgress(QString::fromUtf8("matching movies — %1/%2").arg(start).arg(candidates.size()));
        // Ties answers back to candidates, because films without a positive TVDB id start no
        // lookup. If candidate 2 has none, asked is 0, 1, 3, 4, 5 and answer 2 belongs to
        // candidate 3.
        QList<qsizetype> asked;
        std::vector<QCoro::Task<std::optional<Json>>> running;
        for (qsizetype i = start; i < std::min(start + 6, candidates.size()); ++i) {
            const std::optional<qint64> tvdb = candidates[i].second.tvdbId;
            if (tvdb && *tvdb > 0) {
                asked << i;
                running.push_back(client.getMovie(*tvdb));
            }
        }
        const QList<std::optional<Json>> answers = co_await awaitLookupGroup(std::move(running));
        for (qsizetype k = 0; k < asked.size(); ++k) {
            if (!answers[k])
                continue;
            const Json& record = *answers[k];
            ServerFilmDetails d{jsonGenreNames(record), recordImageUrl(record), jsonOverview(record),
                                jsonRuntimeMinutes(record)};
            // A record that yields none of the four values is dropped, and its film is not marked
            // as matched.
            if (d.image || !d.overview.isEmpty() || d.runtime || d.genres)
                details.append({asked[k], d});
        }
    }
    if (details.isEmpty())
        co_return 0;
    std::function<QCoro::Task<int>(db::AppDatabase&)> write = [candidates,
                                                               details](db::AppDatabase& tx) -> QCoro::Task<int> {
        int count = 0;
        for (const auto& [index, d] : details) {
            db::LibraryMovie row = candidates[index].first;
            const ServerFilmItem& ids = candidates[index].second;
            if (ids.tmdbId)
                row.tmdbId = ids.tmdbId;
            if (ids.tvdbId)
                row.tvdbId = ids.tvdbId;
            if (d.image)
                row.posterUrl = d.image;
            if (!d.overview.isEmpty())
                row.overview = d.overview;
            if (d.runtime)
                row.runtimeMinutes = *d.runtime;
            if (d.genres)
                row.genresJson = d.genres;
            row.matchStatus = QString::fromUtf8("Matched");
            co_await tx.upsertLibraryMovie(row);
            ++count;
        }
        co_return count;
    };
    auto awaitedValue = co_await database.transaction(write);
    co_return awaitedValue;
}

}  // namespace pel
