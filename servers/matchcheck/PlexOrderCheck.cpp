// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/PlexOrderCheck.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "servers/clients/MediaServerError.h"
#include "servers/clients/MediaServerRecords.h"
#include "servers/health/ServerConnectionService.h"

#include <QFile>
#include <QFileInfo>

namespace pel::matchcheck {

namespace {

// Compares the season and episode numbers Plex holds for each file with those in the local
// library, and reports per show whether they differ. A run indexes the local episodes by path,
// reads the TV libraries of each listed server, compares them, stores the outcome as JSON and
// publishes it. On construction the last stored outcome is loaded, unless a run gets there first.
// Coroutines share an alive flag with the object, and stored text and counts are cleaned and
// bounded again when read back.
const QString kOrderLog = QStringLiteral("[PlexOrderCheck]");
const QString kOrderStoreLog = QStringLiteral("PlexOrderCheckStore");
constexpr char kOrderSchema[] = "pel-plex-order-check";
// In bytes, 8 MiB; the store checks the file size against it before loading anything.
constexpr qint64 kOrderFileLimit = 8388608;
// Counted over all servers of one stored document, not per server.
constexpr int kFindingLimit = 20000;

// A fraction is cut off, so 2.9 becomes 2; a missing number stays none, which later counts the
// episode as not compared.
std::optional<int> wholeNumber(const Json& object, const char* key)
{
    const std::optional<double> n = servers::jsonread::numberValueOf(object, key);
    if (!n)
        return std::nullopt;
    return int(*n);
}

// Integers are accepted as text too, so a key sent as 12 and one sent as "12" compare equal when
// shows and episodes are joined. Null, fractions, booleans and nested values give none.
std::optional<QString> textValue(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return std::nullopt;
    const Json& v = object[key];
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    return std::nullopt;
}

// Case and outer spaces are ignored. The default `tmdbAiring` set in compareShowNumbering is not
// one of these, so such shows do get a verdict.
bool isTvdbOrdering(const QString& ordering)
{
    const QString o = ordering.trimmed().toLower();
    return o == u"aired" || o == u"dvd" || o == u"absolute" || o.startsWith(u"tvdb");
}

// Reverse of plexOrderKindName by trying each kind. A new kind has to be added to this list as
// well, or its stored findings are dropped on reading.
std::optional<PlexOrderKind> kindNamed(const QString& name)
{
    for (PlexOrderKind k : {PlexOrderKind::differs, PlexOrderKind::cannotTell, PlexOrderKind::same})
        if (plexOrderKindName(k) == name)
            return k;
    return std::nullopt;
}

// Covers control characters, zero-width and text direction marks, the byte order mark, and symbol,
// emoji and tag ranges. Tabs and line breaks fall in the first range too, so cleanStoredText has
// to turn them into spaces before asking here.
bool removedCharacter(char32_t c)
{
    return (c <= 0x1F) || c == 0x7F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F || c == 0x20E3 ||
           (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0xE0020 && c <= 0xE007F);
}

}  // namespace

// These names are written to the stored file, so changing one makes older findings of that kind
// unreadable.
QString plexOrderKindName(PlexOrderKind kind)
{
    switch (kind) {
        case PlexOrderKind::differs: return QStringLiteral("differs");
        case PlexOrderKind::cannotTell: return QStringLiteral("cannotTell");
        case PlexOrderKind::same: return QStringLiteral("same");
    }
    return {};
}

QString plexOrderPathKey(const QString& path)
{
    QString key = path;
    key.replace(u'\\', u'/');
    return key.toLower();
}

// Lets files match when the server mounts the library elsewhere: `/data/tv/show/season 1/e01.mkv`
// and `d:/tv/show/season 1/e01.mkv` both give `show/season 1/e01.mkv`. Expects a key from
// plexOrderPathKey, as it neither lowers case nor turns backslashes. Fewer than three segments are
// too vague and give none.
std::optional<QString> plexOrderPathSuffix(const QString& key)
{
    const QStringList pieces = key.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() < 3)
        return std::nullopt;
    return pieces.mid(pieces.size() - 3).join(u'/');
}

// Rows without a season or episode number are left out, so their files later count as not
// compared.
LocalEpisodeIndex localEpisodeIndexOf(const QList<db::LibraryEpisode>& rows)
{
    LocalEpisodeIndex index;
    QHash<QString, int> perSuffix;
    for (const db::LibraryEpisode& row : rows) {
        if (!row.season || !row.episode)
            continue;
        const QPair<qint64, qint64> numbers{*row.season, *row.episode};
        const QString key = plexOrderPathKey(row.filePath);
        index.byPath.insert(key, numbers);
        if (const std::optional<QString> suffix = plexOrderPathSuffix(key)) {
            index.bySuffix.insert(*suffix, numbers);
            ++perSuffix[*suffix];
        }
    }
    // A suffix seen on more than one row is ambiguous and is removed entirely, since keeping the
    // last one could compare a file with another episode's numbers. Full paths still work for
    // those rows.
    for (auto it = perSuffix.cbegin(); it != perSuffix.cend(); ++it)
        if (it.value() > 1)
            index.bySuffix.remove(it.key());
    return index;
}

QCoro::Task<LocalEpisodeIndex> buildLocalEpisodeIndex(db::AppDatabase& database)
{
    const QList<db::LibraryEpisode> rows = co_await database.allLibraryEpisodes();
    co_return localEpisodeIndexOf(rows);
}

// Makes two plain requests and two paged ones per TV library in turn, after one request for the
// library list. Any failure ends the whole read, so no partial list is returned.
QCoro::Task<QList<PlexShowSection>> readPlexShowSections(servers::PlexConnection& client,
                                                         std::function<void(int index, int count)> onProgress)
{
    QList<PlexShowSection> out;
    try {
        const Json sectionsAnswer = co_await client.getPlexJson(QStringLiteral("/library/sections"));
        const Json& sections = servers::unwrapPlexMediaContainer(sectionsAnswer);
        QList<Json> kept;
        // Dropping libraries without a key here is what lets the loop below dereference it
        // unchecked.
        for (const Json& d : servers::jsonread::listOf(sections, "Directory"))
            if (d.is_object() && textValue(d, "type") == QStringLiteral("show") &&
                !textValue(d, "key").value_or(QString()).isEmpty())
                kept.append(d);
        const int n = int(kept.size());
        for (int i = 0; i < n; ++i) {
            if (onProgress)
                onProgress(i, n);
            const Json& library = kept[i];
            const QString key = *textValue(library, "key");
            const QString base = QStringLiteral("/library/sections/") + key;
            const Json prefsAnswer = co_await client.getPlexJson(base + QStringLiteral("/prefs"));
            const Json& prefs = servers::unwrapPlexMediaContainer(prefsAnswer);
            std::optional<QString> libraryOrdering;
            for (const Json& s : servers::jsonread::listOf(prefs, "Setting"))
                if (s.is_object() && textValue(s, "id") == QStringLiteral("showOrdering"))
                    libraryOrdering = textValue(s, "value");
            // Type 2 asks the library for its shows and type 4, below, for its episodes.
            const servers::QueryItems showsQuery{{QStringLiteral("type"), QStringLiteral("2")}};
            const QList<Json> shows = co_await client.fetchAllPages(base + QStringLiteral("/all"), showsQuery);
            const servers::QueryItems episodesQuery{{QStringLiteral("type"), QStringLiteral("4")}};
            const QList<Json> episodes = co_await client.fetchAllPages(base + QStringLiteral("/all"), episodesQuery);
            // Episodes are fetched for the whole library at once and grouped by their show's key,
            // which saves a request per show. The groups are joined to the shows through
            // `ratingKey` below.
            QHash<QString, QList<PlexEpisodeFile>> byShow;
            for (const Json& e : episodes) {
                const std::optional<QString> showKey = textValue(e, "grandparentRatingKey");
                const std::optional<QString> path = servers::plexMediaFilePath(e);
                // Without a show key or a file path an episode can be neither placed nor looked
                // up, so it is skipped and not counted anywhere.
                if (!showKey || !path || path->isEmpty())
                    continue;
                byShow[*showKey].append(PlexEpisodeFile{*path, wholeNumber(e, "parentIndex"), wholeNumber(e, "index")});
            }
            PlexShowSection section;
            section.title = textValue(library, "title").value_or(QString());
            section.agent = textValue(library, "agent");
            section.showOrdering = libraryOrdering;
            for (const Json& s : shows) {
                PlexShowEntry entry;
                entry.title = textValue(s, "title").value_or(QString());
                entry.showOrdering = textValue(s, "showOrdering");
                entry.episodes = byShow.value(textValue(s, "ratingKey").value_or(QString()));
                section.shows.append(entry);
            }
            out.append(section);
        }
        // Final call with index equal to count marks the end; run() ignores it, as it reports only
        // while the index is below the count.
        if (onProgress)
            onProgress(n, n);
    } catch (const servers::MediaServerError&) {
        // Passed on untouched so its own message survives; everything else is wrapped below, which
        // gives callers a single error type to handle.
        throw;
    } catch (...) {
        throw servers::MediaServerError::from(QStringLiteral("plex"), QStringLiteral("the TV libraries"),
                                              std::current_exception());
    }
    co_return out;
}

// Yields one finding per show, also for shows without episodes. Looks up each file's local
// numbers, counts agreement and difference, then lets the ordering decide whether the counts mean
// anything.
QList<PlexOrderFinding> compareShowNumbering(const QList<PlexShowSection>& sections, const LocalEpisodeIndex& local)
{
    QList<PlexOrderFinding> out;
    for (const PlexShowSection& section : sections) {
        for (const PlexShowEntry& show : section.shows) {
            QString ordering;
            // Precedence: this agent overrides any setting, then the show's own ordering, then the
            // library's, then the default. Blank settings count as unset and fall through to the
            // next step.
            if (section.agent == QStringLiteral("com.plexapp.agents.thetvdb"))
                ordering = QStringLiteral("aired");
            else if (show.showOrdering && !show.showOrdering->trimmed().isEmpty())
                ordering = show.showOrdering->trimmed();
            else if (section.showOrdering && !section.showOrdering->trimmed().isEmpty())
                ordering = section.showOrdering->trimmed();
            else
                ordering = QStringLiteral("tmdbAiring");
            PlexOrderFinding f;
            f.library = section.title;
            f.show = show.title;
            f.ordering = ordering;
            for (const PlexEpisodeFile& file : show.episodes) {
                const QString key = plexOrderPathKey(file.filePath);
                std::optional<QPair<qint64, qint64>> numbers;
                // The full path is tried first, as it is exact; the three-segment suffix serves
                // servers that see the same files under another root.
                if (const auto at = local.byPath.constFind(key); at != local.byPath.constEnd())
                    numbers = *at;
                else if (const std::optional<QString> suffix = plexOrderPathSuffix(key))
                    if (const auto bySuffix = local.bySuffix.constFind(*suffix); bySuffix != local.bySuffix.constEnd())
                        numbers = *bySuffix;
                if (!numbers || !file.season || !file.episode) {
                    ++f.notCompared;
                    continue;
                }
                ++f.compared;
                // Local season 1 episode 5 against Plex season 2 episode 1 counts as differing and
                // is kept as {1, 5, 2, 1}: local numbers first, then Plex.
                if (*file.season != numbers->first || *file.episode != numbers->second) {
                    ++f.differing;
                    // Limits the examples only; `differing` goes on counting. The decoder applies
                    // the same limit of three.
                    if (f.examples.size() < 3)
                        f.examples.append({int(numbers->first), int(numbers->second), *file.season, *file.episode});
                }
            }
            // Under these orderings a difference in numbers is not taken as a finding, so the
            // differing count and the examples are wiped. `compared` and `notCompared` stay.
            if (isTvdbOrdering(ordering)) {
                f.kind = PlexOrderKind::cannotTell;
                f.differing = 0;
                f.examples.clear();
            } else {
                // A show where no file could be compared also ends as `same`, with `compared` at
                // 0; read the two together.
                f.kind = f.differing > 0 ? PlexOrderKind::differs : PlexOrderKind::same;
            }
            out.append(f);
        }
    }
    return out;
}

// Applied to text read back from the stored file. Works on whole code points, so a character
// outside the basic plane is judged once and not as two surrogate halves.
QString cleanStoredText(const QString& text)
{
    QString kept;
    for (const char32_t c : text.toUcs4()) {
        // Become spaces so that the words on either side do not run together; simplified() later
        // folds repeated spaces into one.
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C) {
            kept += u' ';
            continue;
        }
        if (removedCharacter(c))
            continue;
        kept += QString::fromUcs4(&c, 1);
    }
    kept = kept.simplified();
    const QList<uint> points = kept.toUcs4();
    // The cut is made at 300 code points, not QChars, so it cannot split a surrogate pair. Trimmed
    // again because the cut may fall right after a space.
    if (points.size() > 300)
        kept = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 300).trimmed();
    return kept;
}

// The key names and example order here must stay in step with decodePlexOrderCheck. The error key
// is left out when there is none, and the time is stored as UTC.
QByteArray encodePlexOrderCheck(const PlexOrderCheckResult& result)
{
    Json servers = Json::array();
    for (const PlexOrderServerResult& s : result.servers) {
        Json server = Json::object();
        server["server"] = toJsonString(s.server);
        if (s.error)
            server["error"] = toJsonString(*s.error);
        Json findings = Json::array();
        for (const PlexOrderFinding& f : s.findings) {
            Json examples = Json::array();
            for (const PlexOrderExample& e : f.examples)
                examples.push_back(Json::array({e.fileSeason, e.fileEpisode, e.plexSeason, e.plexEpisode}));
            findings.push_back(Json{{"library", toJsonString(f.library)},
                                    {"show", toJsonString(f.show)},
                                    {"ordering", toJsonString(f.ordering)},
                                    {"kind", toJsonString(plexOrderKindName(f.kind))},
                                    {"compared", f.compared},
                                    {"differing", f.differing},
                                    {"notCompared", f.notCompared},
                                    {"examples", examples}});
        }
        server["findings"] = findings;
        servers.push_back(server);
    }
    Json doc = Json::object();
    doc["schema"] = kOrderSchema;
    doc["version"] = 1;
    doc["checkedAt"] = toJsonString(result.checkedAt.toUTC().toString(Qt::ISODateWithMs));
    doc["servers"] = servers;
    return dumpJson(doc, -1);
}

// Throws when the bytes are not JSON, and returns none for another schema, a newer version, or a
// bad time or server list. Below that level it is lenient: a damaged finding or example is skipped
// and the rest is kept.
std::optional<PlexOrderCheckResult> decodePlexOrderCheck(const QByteArray& bytes)
{
    const std::optional<Json> doc = parseJson(bytes);
    if (!doc)
        throw PelError(QStringLiteral("not valid JSON"));
    if (!doc->is_object() || !doc->contains("schema") || (*doc)["schema"] != kOrderSchema)
        return std::nullopt;
    const std::optional<qint64> version = doc->contains("version") ? jsonInteger((*doc)["version"]) : std::nullopt;
    // Refuses documents of a later layout. Raise this together with the version number in the
    // encoder, or freshly written files will be rejected.
    if (!version || *version > 1)
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(jsonText(*doc, "checkedAt"), Qt::ISODateWithMs);
    if (!at.isValid() || !doc->contains("servers") || !(*doc)["servers"].is_array())
        return std::nullopt;
    // A missing, non-integer or negative count reads as 0.
    const auto count = [](const Json& o, const char* key) {
        const std::optional<qint64> n = o.contains(key) ? jsonInteger(o[key]) : std::nullopt;
        return n && *n >= 0 ? int(*n) : 0;
    };
    const auto text = [](const Json& o, const char* key) {
        return o.contains(key) && o[key].is_string() ? cleanStoredText(jsonText(o, key)) : QString();
    };
    PlexOrderCheckResult result;
    result.checkedAt = at.toLocalTime();
    int findingsSeen = 0;
    for (const Json& s : (*doc)["servers"]) {
        if (!s.is_object())
            continue;
        PlexOrderServerResult server;
        server.server = text(s, "server");
        if (s.contains("error") && s["error"].is_string())
            server.error = cleanStoredText(jsonText(s, "error"));
        if (s.contains("findings") && s["findings"].is_array()) {
            for (const Json& f : s["findings"]) {
                // Past the limit, findings are skipped one by one, but the remaining servers are
                // still listed with their names and errors.
                if (!f.is_object() || findingsSeen >= kFindingLimit)
                    continue;
                // Counted before the kind is checked, so findings of unknown kind use up the limit
                // as well.
                ++findingsSeen;
                const std::optional<PlexOrderKind> kind = kindNamed(jsonText(f, "kind"));
                if (!kind)
                    continue;
                PlexOrderFinding finding;
                finding.kind = *kind;
                finding.library = text(f, "library");
                finding.show = text(f, "show");
                finding.ordering = text(f, "ordering");
                finding.compared = count(f, "compared");
                finding.differing = count(f, "differing");
                finding.notCompared = count(f, "notCompared");
                if (f.contains("examples") && f["examples"].is_array()) {
                    for (const Json& e : f["examples"]) {
                        if (!e.is_array() || e.size() != 4 || finding.examples.size() >= 3)
                            continue;
                        std::array<int, 4> v{};
                        bool ok = true;
                        // All four numbers must be integers; [1, 5, null, 1] is dropped whole, as
                        // a filled-in 0 would look like a real episode number.
                        for (size_t k = 0; k < 4; ++k) {
                            const std::optional<qint64> n = jsonInteger(e[k]);
                            ok = ok && n.has_value();
                            v[k] = n ? int(*n) : 0;
                        }
                        if (ok)
                            finding.examples.append({v[0], v[1], v[2], v[3]});
                    }
                }
                server.findings.append(finding);
            }
        }
        result.servers.append(server);
    }
    return result;
}

// A failure is logged and not passed on, so a run can still publish its result when the file
// cannot be written.
QCoro::Task<> PlexOrderCheckStore::write(PlexOrderCheckResult result)
{
    // The job gets its own copies of path and result, so the pool thread never touches the store
    // object.
    const QString path = m_file;
    const std::function<void()> job = [path, result] {
        QFile out(path);
        const QByteArray bytes = encodePlexOrderCheck(result);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            throw PelError(out.errorString());
    };
    try {
        co_await runInPool(job);
    } catch (const std::exception& e) {
        logLine(kOrderStoreLog, QStringLiteral("write failed - ") + QString::fromUtf8(e.what()));
    }
}

// No file, or one above the size limit, gives none without a log line. A file that cannot be
// opened or parsed throws in the pool job, is logged here and gives none as well.
QCoro::Task<std::optional<PlexOrderCheckResult>> PlexOrderCheckStore::read()
{
    const QString path = m_file;
    const std::function<std::optional<PlexOrderCheckResult>()> job = [path]() -> std::optional<PlexOrderCheckResult> {
        const QFileInfo info(path);
        if (!info.exists() || info.size() > kOrderFileLimit)
            return std::nullopt;
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw PelError(in.errorString());
        return decodePlexOrderCheck(in.readAll());
    };
    try {
        auto awaitedValue = co_await runInPool(job);
        co_return awaitedValue;
    } catch (const std::exception& e) {
        logLine(kOrderStoreLog, QStringLiteral("unreadable - ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// Lists remote Plex rows without connecting to them; each entry carries a function that connects
// when called, so an unreachable server does not fail the listing. The service is held by plain
// pointer and must outlive the returned entries.
QCoro::Task<QList<PlexOrderServer>> plexServersForOrderCheck(servers::ServerConnectionService& service)
{
    const QList<db::ServerConnectionRow> rows = co_await service.database().allServerConnections();
    QList<PlexOrderServer> out;
    servers::ServerConnectionService* saved = &service;
    for (const db::ServerConnectionRow& row : rows) {
        if (row.serverType != u"plex" || row.isLocal)
            continue;
        const std::function<QCoro::Task<std::shared_ptr<servers::PlexConnection>>()> connect =
            [saved, row]() -> QCoro::Task<std::shared_ptr<servers::PlexConnection>> {
            std::unique_ptr<servers::MediaServerConnection> made = co_await saved->createServerConnection(row);
            // Null for a missing connection as well as for one of another class. The caller gets
            // an empty pointer, and `made` still owns and frees the object.
            if (!dynamic_cast<servers::PlexConnection*>(made.get()))
                co_return std::shared_ptr<servers::PlexConnection>();
            // release() gives up ownership before the shared pointer takes it, so there is one
            // owner at a time. The cast was proven by the check above.
            co_return std::shared_ptr<servers::PlexConnection>(static_cast<servers::PlexConnection*>(made.release()));
        };
        out.append(PlexOrderServer{row.name, connect});
    }
    co_return out;
}

PlexOrderCheck::PlexOrderCheck(db::AppDatabase& database, std::shared_ptr<PlexOrderCheckStore> store,
                               ServerList listServers, QObject* parent)
    : QObject(parent), m_database(database), m_store(std::move(store)), m_listServers(std::move(listServers))
{
    // Not awaited: the constructor returns while the read goes on, so a stored result arrives
    // later through stateChanged.
    restore(m_alive, m_store);
}

// Both arguments are taken by value, so the coroutine holds its own shares of them even if the
// object goes away during the read.
QCoro::Task<> PlexOrderCheck::restore(std::shared_ptr<bool> alive, std::shared_ptr<PlexOrderCheckStore> store)
{
    const std::optional<PlexOrderCheckResult> stored = co_await store->read();
    // The alive flag has to be tested first, since m_state may no longer exist. A run that has
    // started or finished meanwhile is newer than the file and wins.
    if (!*alive || !stored || m_state.result || m_state.running)
        co_return;
    publish(PlexOrderCheckState{stored, false, std::nullopt});
}

// Coroutines still suspended hold a share of this flag and test it before publishing.
PlexOrderCheck::~PlexOrderCheck()
{
    *m_alive = false;
}

// The state is replaced before the signal, so a slot that reads it sees the new one.
void PlexOrderCheck::publish(PlexOrderCheckState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

// Answers false when no list function was given and also when the list cannot be read, which is
// logged rather than thrown.
QCoro::Task<bool> PlexOrderCheck::hasServers()
{
    if (!m_listServers)
        co_return false;
    try {
        const QList<PlexOrderServer> servers = co_await m_listServers();
        co_return !servers.isEmpty();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("PlexOrderCheck"),
                QStringLiteral("server list not read — ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<> PlexOrderCheck::run()
{
    // No suspension point lies between this check and the publish that sets running, so a second
    // call made during a run returns at once.
    if (m_state.running)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Carried through every progress state, so the last result stays visible during the run and is
    // put back if the run fails.
    const std::optional<PlexOrderCheckResult> previous = m_state.result;
    publish(PlexOrderCheckState{previous, true, QStringLiteral("Starting")});
    const std::shared_ptr<PlexOrderCheckStore> store = m_store;
    PlexOrderCheckResult result;
    try {
        const LocalEpisodeIndex local = co_await buildLocalEpisodeIndex(m_database);
        QList<PlexOrderServer> servers;
        if (m_listServers) {
            const ServerList list = m_listServers;
            servers = co_await list();
        }
        for (const PlexOrderServer& server : servers) {
            PlexOrderServerResult entry;
            entry.server = server.name;
            // Caught per server: one that cannot be read gets an entry with an error and the loop
            // goes on to the next.
            try {
                // The function's captures live in the function object, not in the coroutine it
                // starts, so a copy is held here until the await is done.
                const auto connect = server.connect;
                std::shared_ptr<servers::PlexConnection> client;
                if (connect)
                    client = co_await connect();
                // No token, or not a Plex client: nothing to check there, so no entry.
                if (!client)
                    continue;
                const QString name = server.name;
                const std::function<void(int, int)> progress = [this, alive, previous, name](int i, int n) {
                    // The library index starts at 0, so the first of three shows as "library 1 of
                    // 3".
                    if (*alive && i < n)
                        publish(PlexOrderCheckState{
                            previous, true, QStringLiteral("%1: library %2 of %3").arg(name).arg(i + 1).arg(n)});
                };
                const QList<PlexShowSection> sections = co_await readPlexShowSections(*client, progress);
                entry.findings = compareShowNumbering(sections, local);
            } catch (const servers::MediaServerError& e) {
                // This error's own message is stored for display. Other exceptions, below, put
                // their text in the log and store a general message instead.
                const QString message = QString::fromUtf8(e.what());
                logLine(kOrderLog, QStringLiteral("%1 not read: %2").arg(server.name, message));
                entry.findings.clear();
                entry.error = message;
            } catch (const std::exception& e) {
                logLine(kOrderLog, QStringLiteral("%1 not read: %2").arg(server.name, QString::fromUtf8(e.what())));
                entry.findings.clear();
                entry.error = QStringLiteral(
                    "Could not read this server. Check that it is running and reachable, then try again.");
            }
            result.servers.append(entry);
        }
    } catch (const std::exception& e) {
        // Reached when the local index or the server list fails. Nothing is written, the previous
        // result returns with running off, and the caller gets the exception.
        logLine(kOrderLog, QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
        if (*alive)
            publish(PlexOrderCheckState{previous, false, std::nullopt});
        throw;
    }
    result.checkedAt = QDateTime::currentDateTime();
    // Stored before it is published, through the local share of the store, so the result is
    // written even if the object is gone by now.
    co_await store->write(result);
    if (*alive)
        publish(PlexOrderCheckState{result, false, std::nullopt});
}

}  // namespace pel::matchcheck
