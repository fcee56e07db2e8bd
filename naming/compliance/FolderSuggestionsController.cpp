// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/compliance/FolderSuggestionsController.h"

#include <QDir>
#include <QPointer>
#include <QCoro/QCoroTimer>

#include <exception>

#include "core/log/Log.h"
#include "core/types/Enum.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "naming/compliance/GuardedStoreFile.h"

namespace pel {
namespace folder_controller_detail {

const QString kStoreOwner = QStringLiteral("FolderSuggestionStore");

JsonStoreFormat storeFormat()
{
    JsonStoreFormat format;
    format.schema = QStringLiteral("pel-folder-suggestions");
    format.version = 1;
    format.timeKey = QStringLiteral("checkedAt");
    format.payloadKey = QStringLiteral("suggestions");
    format.atomic = true;
    format.indent = -1;
    return format;
}

std::optional<qint64> idAt(const db::Values& r, size_t i)
{
    return r[i].isInteger() ? std::optional<qint64>(r[i].integer()) : std::nullopt;
}

std::optional<QString> textAt(const db::Values& r, size_t i)
{
    return r[i].isText() ? std::optional<QString>(r[i].text()) : std::nullopt;
}

std::optional<int> yearOfFirstAired(const std::optional<QString>& text)
{
    if (!text || text->size() < 4)
        return std::nullopt;
    bool ok = false;
    const int year = text->left(4).toInt(&ok);
    return ok ? std::optional<int>(year) : std::nullopt;
}

struct CachedSeriesName {
    QString name;
    std::optional<int> year;
};

}  // namespace folder_controller_detail

namespace {

QList<EpisodeFolderFact> episodeFolderFacts(const db::QueryResult& episodes, const db::QueryResult& series)
{
    using namespace folder_controller_detail;
    QHash<qint64, CachedSeriesName> byTvdb;
    QHash<qint64, CachedSeriesName> byTmdb;
    QHash<qint64, qint64> tmdbOfTvdb;
    for (const db::Values& r : series.rows) {
        const CachedSeriesName cached{textAt(r, 2).value_or(QString()), yearOfFirstAired(textAt(r, 3))};
        const std::optional<qint64> tvdb = idAt(r, 0);
        const std::optional<qint64> tmdb = idAt(r, 1);
        if (tvdb)
            byTvdb.insert(*tvdb, cached);
        if (tmdb) {
            byTmdb.insert(*tmdb, cached);
            if (tvdb)
                tmdbOfTvdb.insert(*tvdb, *tmdb);
        }
    }

    QList<EpisodeFolderFact> facts;
    facts.reserve(qsizetype(episodes.rows.size()));
    for (const db::Values& r : episodes.rows) {
        EpisodeFolderFact f;
        f.filePath = textAt(r, 0).value_or(QString());
        f.showName = textAt(r, 1);
        f.tvdbId = idAt(r, 3);
        f.tmdbId = idAt(r, 2);
        if (!f.tmdbId && f.tvdbId && tmdbOfTvdb.contains(*f.tvdbId))
            f.tmdbId = tmdbOfTvdb.value(*f.tvdbId);
        std::optional<CachedSeriesName> cached;
        if (f.tvdbId) {
            if (byTvdb.contains(*f.tvdbId))
                cached = byTvdb.value(*f.tvdbId);
        } else if (f.tmdbId && byTmdb.contains(*f.tmdbId)) {
            cached = byTmdb.value(*f.tmdbId);
        }
        if (cached) {
            f.cachedName = cached->name;
            f.cachedYear = cached->year;
        }
        facts.append(f);
    }
    return facts;
}

}  // namespace

QCoro::Task<QList<EpisodeFolderFact>> loadEpisodeFolderFacts(db::AppDatabase& database)
{
    db::QueryResult episodeRows = co_await db::episodeFolderRows(database);
    db::QueryResult seriesRows = co_await db::cachedSeriesFolderRows(database);
    // One fact per episode of a large library: made, and the rows freed, on
    // the pool rather than in one turn of the interface thread.
    std::function<QList<EpisodeFolderFact>()> make = [episodes = std::move(episodeRows),
                                                      series = std::move(seriesRows)]() mutable {
        QList<EpisodeFolderFact> made = episodeFolderFacts(episodes, series);
        episodes = {};
        series = {};
        return made;
    };
    QList<EpisodeFolderFact> facts = co_await runInPool(std::move(make));
    co_return facts;
}

QCoro::Task<QList<MovieFolderFact>> loadMovieFolderFacts(db::AppDatabase& database)
{
    using namespace folder_controller_detail;
    const db::QueryResult films = co_await db::filmFolderRows(database);
    QList<MovieFolderFact> facts;
    facts.reserve(qsizetype(films.rows.size()));
    for (const db::Values& r : films.rows)
        facts.append(MovieFolderFact{textAt(r, 0).value_or(QString()), textAt(r, 1), idAt(r, 2), textAt(r, 3)});
    co_return facts;
}

FolderSuggestionStore::FolderSuggestionStore(QString appDataDirectory) : m_appDataDirectory(std::move(appDataDirectory))
{}

QString FolderSuggestionStore::file() const
{
    return QDir(m_appDataDirectory).filePath(QStringLiteral("folder_suggestions.json"));
}

std::optional<StoredFolderSuggestions> FolderSuggestionStore::read()
{
    using namespace folder_controller_detail;
    const GuardedStoreRead read = readGuardedStore(file(), storeFormat(), kStoreOwner, 64LL * 1024 * 1024);
    m_setAsideBeforeWrite = read.setAside;
    if (!read.contents.present)
        return std::nullopt;
    const auto list = read.contents.document.find("suggestions");
    if (!read.contents.writtenAt.isValid() || list == read.contents.document.end() || !list->is_array()) {
        logLine(kStoreOwner, QStringLiteral("unreadable - no check time or no list of suggestions"));
        m_setAsideBeforeWrite = true;
        return std::nullopt;
    }
    StoredFolderSuggestions stored;
    stored.checkedAt = read.contents.writtenAt.toLocalTime();
    const auto text = [](const Json& o, const char* key) -> std::optional<QString> {
        const auto it = o.find(key);
        if (it == o.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    for (const Json& item : *list) {
        if (!item.is_object())
            continue;
        const auto path = text(item, "folderPath");
        const auto current = text(item, "currentName");
        const auto suggested = text(item, "suggestedName");
        const auto reason = text(item, "reason");
        if (!path || !current || !suggested || !reason)
            continue;
        const FolderSuggestionPriority priority =
            enumFromName<FolderSuggestionPriority>(text(item, "priority").value_or(QString()))
                .value_or(FolderSuggestionPriority::high);
        stored.suggestions.append(FolderSuggestion{*current, *suggested, *reason, priority,
                                                   text(item, "category").value_or(QString()), *path});
    }
    return stored;
}

void FolderSuggestionStore::write(const QDateTime& checkedAt, const QList<FolderSuggestion>& suggestions)
{
    using namespace folder_controller_detail;
    Json list = Json::array();
    for (const FolderSuggestion& s : suggestions) {
        Json o = Json::object();
        o["folderPath"] = s.folderPath.toStdString();
        o["currentName"] = s.currentName.toStdString();
        o["suggestedName"] = s.suggestedName.toStdString();
        o["reason"] = s.reason.toStdString();
        o["priority"] = enumName(s.priority).toStdString();
        o["category"] = s.category.toStdString();
        list.push_back(std::move(o));
    }
    writeGuardedStore(file(), storeFormat(), kStoreOwner, list, Json::object(), checkedAt,
                      std::exchange(m_setAsideBeforeWrite, false));
}

FolderSuggestionsController::FolderSuggestionsController(db::AppDatabase& database,
                                                         std::shared_ptr<FolderSuggestionStore> store, Runner runner,
                                                         QObject* parent)
    : QObject(parent), m_database(database), m_store(std::move(store)), m_runner(std::move(runner))
{
    if (!m_runner)
        m_runner = &FolderSuggestionsController::runOnPool;
    loadStored();
}

FolderSuggestionsController::~FolderSuggestionsController() = default;

QCoro::Task<QList<FolderSuggestion>> FolderSuggestionsController::runOnPool(FolderCheckInput input)
{
    std::function<QList<FolderSuggestion>()> combine = [input = std::move(input)]() {
        return combineFolderSuggestions(input);
    };
    QList<FolderSuggestion> list = co_await runInPool(std::move(combine));
    co_return list;
}

QCoro::Task<> FolderSuggestionsController::loadStored()
{
    QPointer<FolderSuggestionsController> self(this);
    std::shared_ptr<FolderSuggestionStore> store = m_store;
    std::function<std::optional<StoredFolderSuggestions>()> read = [store]() { return store->read(); };
    const std::optional<StoredFolderSuggestions> stored = co_await runInPool(std::move(read));
    if (!self)
        co_return;
    m_storedLoaded = true;
    if (stored && !m_state.suggestions) {
        FolderSuggestionsState next = m_state;
        next.suggestions = stored->suggestions;
        next.checkedAt = stored->checkedAt;
        setState(std::move(next));
    } else {
        emit stateChanged();
    }
}

QCoro::Task<> FolderSuggestionsController::waitForStored()
{
    QPointer<FolderSuggestionsController> self(this);
    while (self && !m_storedLoaded) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
}

void FolderSuggestionsController::setState(FolderSuggestionsState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

QCoro::Task<QList<FolderSuggestion>> FolderSuggestionsController::check()
{
    QPointer<FolderSuggestionsController> self(this);
    co_await waitForStored();
    if (!self)
        co_return QList<FolderSuggestion>();
    if (m_state.checking)
        co_return m_state.suggestions.value_or(QList<FolderSuggestion>());
    FolderSuggestionsState checking = m_state;
    checking.checking = true;
    setState(std::move(checking));

    db::AppDatabase& database = m_database;
    std::shared_ptr<FolderSuggestionStore> store = m_store;
    const Runner runner = m_runner;
    try {
        const QList<EpisodeFolderFact> episodes = co_await loadEpisodeFolderFacts(database);
        const QList<MovieFolderFact> films = co_await loadMovieFolderFacts(database);
        const QList<db::LibraryRoot> roots = co_await database.allLibraryRoots();
        const QList<db::ServerConnectionRow> servers = co_await database.allServerConnections();
        QStringList rootPaths;
        for (const db::LibraryRoot& r : roots)
            rootPaths.append(r.path);
        bool plex = false;
        for (const db::ServerConnectionRow& s : servers)
            plex = plex || s.serverType == QLatin1String("plex");
        // Grouping a large library's files by folder takes a tenth of a second
        // at 100k files: not for the interface thread.
        std::function<FolderCheckInput()> build = [episodes, films, rootPaths, plex] {
            return buildFolderCheckInput(episodes, films, rootPaths, plex);
        };
        FolderCheckInput input = co_await runInPool(std::move(build));
        const QList<FolderSuggestion> found = co_await runner(std::move(input));
        const QList<FolderSuggestion> kept = keepOnePerFolder(found);
        const QDateTime checkedAt = QDateTime::currentDateTime();
        std::function<void()> write = [store, checkedAt, kept]() { store->write(checkedAt, kept); };
        co_await runInPool(std::move(write));
        if (self)
            setState(FolderSuggestionsState{kept, checkedAt, false});
        co_return kept;
    } catch (...) {
        if (self) {
            FolderSuggestionsState failed = m_state;
            failed.checking = false;
            setState(std::move(failed));
        }
        throw;
    }
}

QCoro::Task<> FolderSuggestionsController::removeSuggestion(QString folderPath)
{
    if (!m_state.suggestions)
        co_return;
    QList<FolderSuggestion> left;
    for (const FolderSuggestion& s : *m_state.suggestions)
        if (s.folderPath != folderPath)
            left.append(s);
    FolderSuggestionsState next = m_state;
    next.suggestions = left;
    setState(next);
    const QDateTime checkedAt = next.checkedAt.value_or(QDateTime::currentDateTime());
    std::shared_ptr<FolderSuggestionStore> store = m_store;
    std::function<void()> write = [store, checkedAt, left]() { store->write(checkedAt, left); };
    co_await runInPool(std::move(write));
}

}  // namespace pel
