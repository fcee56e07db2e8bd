// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/MovieTmdbIdCache.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>

namespace pel::matchcheck {

namespace {
// Remembers the TMDB ids of films between runs in a JSON file of limited size. The free functions
// that read and write the file block, so the class runs them in a worker pool. lookup and remember
// both go through load, which reads the file on first need and shares that read among its callers;
// remember then changes the map in memory and restarts a timer that ends in flush. The members
// have no lock, so calls belong on one thread with a running event loop. A shared flag tells load
// and remember after a wait whether the object still exists.
const QString kCacheLog = QStringLiteral("MovieTmdbIdCache");
// Written into the file and demanded when reading, so changing it makes existing files read as
// empty.
constexpr char kSchema[] = "pel-movie-tmdb-ids";
}  // namespace

// A film already known keeps its place in `order` and only has its entry replaced. Each id in
// `order` thus occurs once and has an entry, which writeMovieTmdbFile relies on when it
// dereferences its finds.
void MovieTmdbMap::put(qint64 film, MovieTmdbEntry entry)
{
    if (!entries.contains(film))
        order.append(film);
    entries.insert(film, std::move(entry));
}

MovieTmdbMap readMovieTmdbFile(const QString& path)
{
    MovieTmdbMap map;
    try {
        const QFileInfo info(path);
        // A missing file is the normal first run and gives an empty map without a log line. So
        // does a file above the limit of 4 MiB; one of exactly that size is still read.
        if (!info.exists() || info.size() > kMovieTmdbFileLimit)
            return map;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw PelError(file.errorString());
        // The program's own reader keeps the file's order and indexes large
        // objects, so the first entries of the file are the ones kept.
        const std::optional<Json> parsed = parseJson(file.readAll());
        if (!parsed)
            return map;
        const Json& doc = *parsed;
        const auto integer = [](const Json& v) -> std::optional<qint64> {
            if (v.is_number_integer() || v.is_number_unsigned())
                return v.get<qint64>();
            return std::nullopt;
        };
        if (!doc.is_object() || !doc.contains("schema") || doc["schema"] != kSchema)
            return map;
        const std::optional<qint64> version = doc.contains("version") ? integer(doc["version"]) : std::nullopt;
        // Files of a version above 1 are not interpreted at all and give an empty map.
        if (!version || *version > 1 || !doc.contains("films") || !doc["films"].is_object())
            return map;
        for (const auto& [key, value] : doc["films"].items()) {
            bool ok = false;
            const qint64 film = QString::fromStdString(key).toLongLong(&ok);
            // A bad entry is skipped by itself; the films around it are still read.
            if (!ok || film < 1 || !value.is_object() || !value.contains("at"))
                continue;
            const std::optional<qint64> at = integer(value["at"]);
            if (!at)
                continue;
            std::optional<qint64> tmdb;
            // An absent or null "tmdb" is a valid entry: the film is known to have no id. A value
            // that is present but not a positive integer drops the entry.
            if (value.contains("tmdb") && !value["tmdb"].is_null()) {
                tmdb = integer(value["tmdb"]);
                if (!tmdb || *tmdb <= 0)
                    continue;
            }
            map.put(film, MovieTmdbEntry{tmdb, QDateTime::fromMSecsSinceEpoch(*at, Qt::UTC)});
            if (map.order.size() >= kMovieTmdbCacheLimit)
                break;
        }
    } catch (const std::exception& e) {
        logLine(kCacheLog, QStringLiteral("unreadable: ") + QString::fromUtf8(e.what()));
    }
    return map;
}

void writeMovieTmdbFile(const QString& path, const MovieTmdbMap& map, const QDateTime& now)
{
    QList<qint64> order = map.order;
    if (order.size() > kMovieTmdbCacheLimit) {
        QHash<qint64, qint64> at;
        for (qint64 film : order)
            at.insert(film, map.entries.constFind(film)->at.toMSecsSinceEpoch());
        // Newest first, with equal times keeping their order, so of 20,001 entries the oldest is
        // the one cut. Up to the limit the order is left as it is.
        std::stable_sort(order.begin(), order.end(), [&at](qint64 a, qint64 b) { return at.value(a) > at.value(b); });
        order = order.mid(0, kMovieTmdbCacheLimit);
    }
    Json films = Json::object();
    // Keys are unique: appended in order without the ordered form's search.
    Json::object_t& places = films.get_ref<Json::object_t&>();
    places.reserve(size_t(order.size()));
    for (qint64 film : order) {
        const MovieTmdbEntry& entry = *map.entries.constFind(film);
        Json e = Json::object();
        e["tmdb"] = entry.tmdb ? Json(*entry.tmdb) : Json(nullptr);
        e["at"] = entry.at.toMSecsSinceEpoch();
        places.emplace_back(std::to_string(film), std::move(e));
    }
    Json doc = Json::object();
    doc["schema"] = kSchema;
    doc["version"] = 1;
    doc["exportedAt"] = toJsonString(now.toUTC().toString(Qt::ISODateWithMs));
    doc["films"] = films;
    // The temporary file lies beside the target, so the rename stays within one directory and the
    // old file remains in place until the new one is complete.
    const QString temp = path + QStringLiteral(".tmp");
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PelError(out.errorString());
    const QByteArray bytes = dumpJson(doc, -1);
    // The flush brings out errors of buffered data before the rename replaces the old file.
    if (out.write(bytes) != bytes.size() || !out.flush())
        throw PelError(out.errorString());
    out.close();
    std::error_code error;
    std::filesystem::rename(temp.toStdString(), path.toStdString(), error);
    if (error)
        throw PelError(QString::fromStdString(error.message()));
}

MovieTmdbIdCache::MovieTmdbIdCache(QString file, std::function<QDateTime()> now, std::chrono::milliseconds writeDelay)
    : m_file(std::move(file)), m_now(std::move(now)), m_writeDelay(writeDelay)
{}

// Tells coroutines still waiting in load or remember not to touch the members. Nothing is written
// here, so changes not yet saved need an awaited flush beforehand.
MovieTmdbIdCache::~MovieTmdbIdCache()
{
    *m_alive = false;
}

QDateTime MovieTmdbIdCache::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

bool MovieTmdbIdCache::writePending() const
{
    // True only while the delay runs, not during the write that follows it.
    return m_timer && m_timer->isActive();
}

// The pointer refers to the member map and is valid only as long as the cache lives. It is null if
// the cache was destroyed during the wait.
QCoro::Task<const MovieTmdbMap*> MovieTmdbIdCache::load()
{
    if (m_map)
        co_return &*m_map;
    if (!m_pending) {
        const QString path = m_file;
        m_pending = QtConcurrent::run(workPool(), [path] { return readMovieTmdbFile(path); });
    }
    // Every caller awaits the one read; the first to resume keeps its map.
    const QFuture<MovieTmdbMap> shared = *m_pending;
    // Copied before the wait, because afterwards `this` may be gone and m_alive could not be read.
    const std::shared_ptr<bool> alive = m_alive;
    MovieTmdbMap read = co_await shared;
    if (!*alive)
        co_return nullptr;
    // Another waiting caller may have set the map already, and remember may have added to it;
    // assigning again would lose those entries.
    if (!m_map) {
        m_map = std::move(read);
        m_pending.reset();
    }
    co_return &*m_map;
}

QCoro::Task<MovieTmdbLookup> MovieTmdbIdCache::lookup(qint64 film)
{
    const MovieTmdbMap* map = co_await load();
    if (!map)
        co_return MovieTmdbLookup{};
    const auto found = map->entries.constFind(film);
    if (found == map->entries.constEnd())
        co_return MovieTmdbLookup{};
    const qint64 age = found->at.msecsTo(now());
    const qint64 day = 24LL * 3600 * 1000;
    // An id is kept for 30 days, a "none" for only 7. After 10 days a known id is still used,
    // while a "none" is reported as not found.
    const qint64 limit = found->tmdb ? 30 * day : 7 * day;
    if (age > limit)
        co_return MovieTmdbLookup{};
    // `found` with an empty id means "known to have none", which callers must keep apart from not
    // found.
    co_return MovieTmdbLookup{true, found->tmdb};
}

QCoro::Task<> MovieTmdbIdCache::remember(qint64 film, std::optional<qint64> tmdb)
{
    if (film < 1)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    co_await load();
    if (!*alive || !m_map)
        co_return;
    // Stored as "none", because the reader would drop an entry whose id is not positive.
    if (tmdb && *tmdb < 1)
        tmdb.reset();
    m_map->put(film, MovieTmdbEntry{tmdb, now()});
    m_dirty = true;
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { flush(); });
    }
    // Starting a running timer begins the delay anew: with 3 s, changes at 0 s and 2 s lead to one
    // write at 5 s.
    m_timer->start(m_writeDelay);
}

QCoro::Task<> MovieTmdbIdCache::flush()
{
    if (m_timer)
        m_timer->stop();
    if (!m_dirty || !m_map)
        co_return;
    // Cleared before the wait, so that a change made during the write sets it again and gets a
    // write of its own.
    m_dirty = false;
    // The worker gets copies, so it touches neither the object nor a map that remember may be
    // changing. After the wait no member is used.
    const MovieTmdbMap copy = *m_map;
    const QString path = m_file;
    const QDateTime at = now();
    const std::function<void()> write = [copy, path, at] { writeMovieTmdbFile(path, copy, at); };
    try {
        co_await runInPool(write);
    } catch (const std::exception& e) {
        logLine(kCacheLog, QStringLiteral("write failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace pel::matchcheck
