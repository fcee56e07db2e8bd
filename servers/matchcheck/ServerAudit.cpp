// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ServerAudit.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/BackgroundJobGate.h"
#include "database/access/AppDatabase.h"
#include "servers/clients/MediaServerRecords.h"

namespace pel::matchcheck {

namespace {}  // namespace

// Holds each server item's match against an identity for its file and hands the verdict to a
// callback, and builds the lookups that give those identities. auditServer samples the items if
// asked, skips those it cannot judge by file name, and awaits the lookup at most once per lookup
// key. A lookup can be a table of library rows keyed by path, or that table chained before an
// online lookup. Items come from collectServerItems, the table from readLocalFileNameLookup. The
// tasks take databases and connections by reference, so these must outlive the await that uses
// them.
QCoro::Task<AuditPassCounts> auditServer(QList<servers::MediaServerItem> items, IdentityLookup lookup,
                                         ItemVerdict onItem, ProgressReport onProgress, bool deep, bool sample)
{
    // Large lists are sampled and let go of on a pool thread.
    const bool large = items.size() >= kAuditPoolFrom;
    if (sample && large) {
        std::function<QList<servers::MediaServerItem>()> sampling = [all = std::move(items)]() mutable {
            QList<servers::MediaServerItem> kept = sampleServerItems(all);
            // Empties the captured list while still on the pool thread; otherwise the full list
            // would live as long as the closure and go wherever that is destroyed.
            all = {};
            return kept;
        };
        items = co_await runInPool(std::move(sampling));
    } else if (sample) {
        items = sampleServerItems(items);
    }
    AuditPassCounts counts;
    const int total = int(items.size());
    // Answers by lookup key for this pass. Empty answers and failed lookups are kept too, so a
    // second item with the same key does not ask again.
    QHash<QString, std::optional<FileNameIdentity>> memo;
    const std::function<void(int)> progress = [&onProgress, total](int done) {
        if (onProgress)
            onProgress(done, total);
    };
    try {
        for (int i = 0; i < total; ++i) {
            // True at item 0 as well: 130 items yield before items 0, 64 and 128.
            if (i % kAuditYieldEvery == 0)
                co_await yieldToEventLoop();
            const servers::MediaServerItem& item = items[i];
            counts.examined = i + 1;
            // A show's folder is no file to judge by its name: read as one, a show
            // would take the name of the folder above it.
            if (!item.filePath || item.filePath->isEmpty() || servers::isServerShowContainer(item)) {
                ++counts.skipped;
                progress(i + 1);
                continue;
            }
            // A match with an id whose title fits the file name needs no lookup.
            if (!deep && (item.tvdbId || item.tmdbId) && namesAgree(item)) {
                onItem(item, std::nullopt);
                progress(i + 1);
                continue;
            }
            // Stays empty when the item has no lookup key; the item still goes to
            // compareWithFileName, so onItem hears of it either way.
            std::optional<FileNameIdentity> identity;
            if (const std::optional<QString> key = lookupKey(item)) {
                const auto found = memo.constFind(*key);
                if (found != memo.constEnd()) {
                    identity = *found;
                } else {
                    // A failing lookup costs this item its identity but not the pass; the outer
                    // catch would end the whole loop.
                    try {
                        identity = co_await lookup(item);
                    } catch (const std::exception& e) {
                        logLine(QStringLiteral("ServerMatchChecker"),
                                QStringLiteral("lookup failed for %1: %2").arg(*item.filePath, errorText(e)));
                        identity = std::nullopt;
                    }
                    memo.insert(*key, identity);
                }
            }
            onItem(item, compareWithFileName(item, identity));
            progress(i + 1);
        }
    } catch (const std::exception& e) {
        // An exception from a callback or the comparison ends the pass here, and the caller gets
        // the counts reached so far, not an error.
        logLine(QStringLiteral("ServerMatchChecker.auditServer"), QStringLiteral("error: ") + errorText(e));
    }
    memo = {};
    // Tests the size taken before sampling, so a list of 5000 items cut to 300 is still released
    // on the pool.
    if (large)
        co_await releaseInPool(std::move(items));
    co_return counts;
}

QCoro::Task<QList<servers::MediaServerItem>> collectServerItems(servers::MediaServerConnection& connection)
{
    const QList<servers::MediaServerLibrary> libraries = co_await connection.getLibraries();
    QList<servers::MediaServerItem> out;
    for (const servers::MediaServerLibrary& library : libraries) {
        QList<servers::MediaServerItem> items = co_await connection.getLibraryItems(library.id);
        // The first library's list is taken as it is, not copied item by item.
        if (out.isEmpty())
            out = std::move(items);
        else
            out += std::move(items);
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> readPlexMachineIdentifier(servers::PlexConnection& connection)
{
    try {
        const Json answer = co_await connection.getPlexJson(QStringLiteral("/identity"));
        if (!answer.is_object() || !answer.contains("MediaContainer") || !answer["MediaContainer"].is_object())
            co_return std::nullopt;
        // Refers into `answer`, which must stay alive while it is used. Each key is tested with
        // contains first, because reading a missing key of a const Json is undefined.
        const Json& container = answer["MediaContainer"];
        if (!container.contains("machineIdentifier"))
            co_return std::nullopt;
        const Json& id = container["machineIdentifier"];
        // Takes the identifier as a string or as an integer; another JSON type leaves the text
        // empty and ends as none.
        QString text;
        if (id.is_string())
            text = fromJsonString(id.get<std::string>());
        else if (id.is_number_integer())
            text = QString::number(id.get<qint64>());
        if (text.isEmpty())
            co_return std::nullopt;
        co_return text;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

LocalFileNameLookup::LocalFileNameLookup(const QList<db::LibraryEpisode>& episodes,
                                         const QList<db::LibraryMovie>& films)
{
    // Films first, so an episode row of the same path wins.
    for (const db::LibraryMovie& film : films) {
        const QString name = film.title.value_or(QString()).trimmed();
        if (name.isEmpty())
            continue;
        m_byPath.insert(film.filePath,
                        FileNameIdentity{name, {}, film.tvdbId, film.tmdbId, 100, QStringLiteral("Movie")});
    }
    for (const db::LibraryEpisode& episode : episodes) {
        const QString name = episode.showName.value_or(QString()).trimmed();
        if (name.isEmpty()) {
            // An episode row without a show name also clears a film stored under its path: the
            // file is then unknown, not taken for that film.
            m_byPath.remove(episode.filePath);
            continue;
        }
        m_byPath.insert(
            episode.filePath,
            FileNameIdentity{name, {}, episode.seriesTvdbId, episode.seriesTmdbId, 100, QStringLiteral("TV")});
    }
}

std::optional<FileNameIdentity> LocalFileNameLookup::identify(const servers::MediaServerItem& item) const
{
    if (!item.filePath || item.filePath->isEmpty())
        return std::nullopt;
    // The path is compared as it stands, so a different case or slash direction finds nothing.
    const auto found = m_byPath.constFind(*item.filePath);
    if (found == m_byPath.constEnd())
        return std::nullopt;
    return *found;
}

IdentityLookup LocalFileNameLookup::asLookup() const
{
    // The closure owns a copy of the table, so the lookup stays usable after this object is gone.
    const auto byPath = std::make_shared<LocalFileNameLookup>(*this);
    return [byPath](servers::MediaServerItem item) -> QCoro::Task<std::optional<FileNameIdentity>> {
        co_return byPath->identify(item);
    };
}

QCoro::Task<std::shared_ptr<const LocalFileNameLookup>> readLocalFileNameLookup(db::AppDatabase& database,
                                                                                std::shared_ptr<bool> alive)
{
    QList<db::LibraryEpisode> episodes = co_await database.allLibraryEpisodes();
    // Tested before the database is touched again: its owner may have gone during the await, and
    // the reference with it.
    if (!*alive)
        co_return std::shared_ptr<const LocalFileNameLookup>();
    QList<db::LibraryMovie> films = co_await database.allLibraryMovies();
    if (!*alive)
        co_return std::shared_ptr<const LocalFileNameLookup>();
    std::function<std::shared_ptr<const LocalFileNameLookup>()> build = [episodes = std::move(episodes),
                                                                         films = std::move(films)]() mutable {
        auto made = std::make_shared<const LocalFileNameLookup>(episodes, films);
        episodes = {};
        films = {};
        return made;
    };
    std::shared_ptr<const LocalFileNameLookup> table = co_await runInPool(std::move(build));
    co_return table;
}

// The table must not be null. readLocalFileNameLookup returns null once `alive` is false, so test
// its result before passing it here.
IdentityLookup asLookup(std::shared_ptr<const LocalFileNameLookup> table)
{
    return [table](servers::MediaServerItem item) -> QCoro::Task<std::optional<FileNameIdentity>> {
        co_return table->identify(item);
    };
}

// `local` must be callable; an empty `online` leaves unknown files without an identity. The
// captures live in the returned function object and not in the running task, so keep that object
// until the task has finished, as auditServer does by holding it as a parameter. A failure in
// `local` leaves the task before `online` is asked.
IdentityLookup lookupLocalThenOnline(IdentityLookup local, IdentityLookup online)
{
    return [local, online](servers::MediaServerItem item) -> QCoro::Task<std::optional<FileNameIdentity>> {
        std::optional<FileNameIdentity> found = co_await local(item);
        if (!found && online)
            found = co_await online(item);
        co_return found;
    };
}

}  // namespace pel::matchcheck
