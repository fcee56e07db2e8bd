// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/identify/ManualSearch.h"

#include "core/log/Log.h"
#include "core/net/HttpTransportError.h"
#include "core/net/NetworkFailure.h"
#include "core/settings/LookupSettings.h"
#include "core/settings/OnlineMode.h"
#include "core/text/TitleText.h"
#include "core/types/Failures.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "library/identify/IdentifySupport.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/parse/CandidateRanking.h"

#include <QSet>

namespace pel {

namespace {

// Turns what a user typed into show or film records, and loads season episodes for a picker.
// searchMetadataManually checks the settings, tries the text as a TheTVDB link, then falls back to
// a title search; its helpers rebuild service answers into small records with an id, a title, a
// date and an image address. Each coroutine that waits on the client takes a liveness copy first
// and checks it when a result comes back. Problems reach the user through the shared message
// object, which a search clears at its start. Series and season data go through an in-memory
// cache.
QString searchRecordText(const Json& record, std::initializer_list<const char*> keys)
{
    if (!record.is_object())
        return {};
    // The first key with a non-null value wins, so the key order is the order of preference. For
    // {"tvdb_id": null, "id": 5}, asking for tvdb_id and then id gives "5". An empty string counts
    // as found and ends the loop.
    for (const char* key : keys)
        if (record.contains(key) && !record[key].is_null())
            return jsonScalarText(record[key]);
    return {};
}

std::optional<qint64> manualRecordId(const Json& record)
{
    const std::optional<qint64> id = jsonIdOf(record, {"tvdb_id", "id", "tvdbId"});
    // An id of 0 counts as no id, so callers need just one test before dropping a record.
    return id && *id != 0 ? id : std::nullopt;
}

QString manualIdText(const Json& record)
{
    return searchRecordText(record, {"tvdb_id", "id", "tvdbId"}).trimmed();
}

}  // namespace

void ManualSearchMessage::set(std::optional<QString> text)
{
    // Setting the same text again emits nothing, so listeners hear about real changes alone.
    if (text == m_text)
        return;
    m_text = std::move(text);
    emit changed();
}

// Returns nothing both for an unknown key and for an entry stored as empty; the latter still
// counts as a hit. A successful lookup makes the entry the most recently used.
std::optional<Json> TvdbLookupCache::read(const QString& key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return std::nullopt;
    // An entry is already stale at the exact moment it expires. The list node goes first because
    // the iterator needed to erase it is held in the index entry removed next.
    if ((*it)->expires <= now()) {
        m_entries.erase(*it);
        m_index.erase(it);
        ++m_misses;
        return std::nullopt;
    }
    // Splicing moves the node to the recent end without copying it, and the iterator stored in the
    // index stays valid.
    m_entries.splice(m_entries.end(), m_entries, *it);
    ++m_hits;
    const Entry& e = m_entries.back();
    if (e.empty)
        return std::nullopt;
    return e.value;
}

void TvdbLookupCache::write(const QString& key, const std::optional<Json>& value)
{
    // No value, JSON null, an empty array and an empty object all count as empty and get the
    // shorter lifetime. Other scalars, even an empty string, do not.
    const bool empty = !value || value->is_null() || ((value->is_array() || value->is_object()) && value->empty());
    // The old node must leave the list before the new one is added; otherwise the list would hold
    // two nodes for one key, and dropping the older would remove the index entry of the newer.
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_entries.erase(*it);
        m_index.erase(it);
    }
    const QDateTime expires = now().addSecs(empty ? 5 * 60 : 60 * 60);
    m_entries.push_back(Entry{key, value, expires, empty});
    m_index.insert(key, std::prev(m_entries.end()));
    // The new entry sits at the back, so the front is the one used longest ago. Writing a 513th
    // key drops that front entry; its key is read for the index before the node is destroyed.
    while (int(m_entries.size()) > kMaxEntries) {
        m_index.remove(m_entries.front().key);
        m_entries.pop_front();
        ++m_evictions;
    }
}

void TvdbLookupCache::clear()
{
    m_entries.clear();
    m_index.clear();
    m_hits = m_misses = m_evictions = 0;
}

// Leaves the message untouched when the client has no error code, so a search that simply found
// nothing gains no failure text here.
void showLookupPausedReason(const MetadataProxyClient& client, ManualSearchMessage& message)
{
    const std::optional<QString>& code = client.lastSearchErrorCode();
    if (!code)
        return;
    if (*code == ProxyException::kOffline)
        message.set(QString::fromUtf8("Offline mode is on, so online search is unavailable."));
    else if (*code == ProxyException::kCircuitOpen)
        message.set(
            QString::fromUtf8("Lookups are paused for a moment after repeated failures reaching the metadata "
                              "service. Try again shortly."));
    else
        message.set(
            QString::fromUtf8("The metadata service could not answer that search (%1). Try again shortly.").arg(*code));
}

// Rethrows the stored exception to learn its type, then picks the wording in order: known service
// codes, the kind of network failure, and last a general text with details to copy.
QString friendlySearchErrorText(const std::exception_ptr& error)
{
    bool transport = false;
    std::optional<QString> serviceCode;
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const net::HttpTransportError& e) {
        transport = true;
        text = e.toString();
    } catch (const ProxyException& e) {
        serviceCode = e.code();
        // Code and message are joined so that the checks below find a known code in either of
        // them.
        text = e.code() + QLatin1Char(' ') + e.message();
    } catch (...) {
        text = errorText(error);
    }
    // Transport errors skip both text checks and are judged by their network classification alone.
    if (!transport && text.contains(QLatin1String("auth_unavailable")))
        return QString::fromUtf8(
            "Online services are temporarily unavailable for this install. They should resume shortly — if "
            "this keeps happening, please contact support.");
    if (!transport && text.contains(QLatin1String("circuit_open")))
        return QString::fromUtf8(
            "Online lookups are paused after repeated failures. They resume automatically in a "
            "moment.");
    switch (net::classifyNetworkFailure(error)) {
        case NetworkFailureKind::connection:
            return QString::fromUtf8("Search failed. Check your connection and try again.");
        case NetworkFailureKind::insecure:
            return QString::fromUtf8(
                "Search failed: a secure connection to the metadata service could not be "
                "confirmed. Contact support.");
        case NetworkFailureKind::serverError:
            return QString::fromUtf8("The metadata service is having trouble right now. Try again shortly.");
        case NetworkFailureKind::unexpected: break;
    }
    // A service error shows just its code here; other errors get the network description.
    const QString details =
        serviceCode ? QString::fromUtf8("service answer: ") + *serviceCode : net::describeNetworkFailure(error);
    return QString::fromUtf8(
               "Search failed. Try again; if it keeps happening, copy this message into a support "
               "request.\n\nDetails: ") +
           details;
}

QString titleFor(const MetadataProxyClient& client, const Json& record)
{
    return chooseDisplayTitle(record, client.language(), client.preferOriginalTitles());
}

QString MetadataSearchResult::overview() const
{
    return searchRecordText(record, {"overview"}).trimmed();
}

std::optional<QString> MetadataSearchResult::imageUrl() const
{
    const QString url = searchRecordText(record, {"image_url"}).trimmed();
    // The prefix test accepts both http and https addresses. An empty or relative address gives no
    // value.
    return url.startsWith(QLatin1String("http")) ? std::optional<QString>(url) : std::nullopt;
}

std::optional<qint64> MetadataSearchResult::providerId() const
{
    const std::optional<qint64> id = jsonIdOf(record, {"id", "tvdb_id"});
    return id && *id != 0 ? id : std::nullopt;
}

void ManualSearch::setMessage(std::optional<QString> text)
{
    if (m_setup.message)
        m_setup.message->set(std::move(text));
}

bool ManualSearch::messageIsEmpty() const
{
    // Having no message object counts as empty too; setMessage then does nothing.
    return !m_setup.message || !m_setup.message->text();
}

ManualSearch::Liveness ManualSearch::liveness() const
{
    // The copied pointers keep both flags readable after the search or the client is destroyed,
    // which is what lets a resumed coroutine test them.
    return Liveness{m_alive, m_setup.client->lifetime()};
}

// Arguments are taken by value so that they live in the coroutine across its waits. Exceptions
// from the helpers end here as a log line, an optional journal record, a message and an empty
// list.
QCoro::Task<JsonList> ManualSearch::searchMetadataManually(QString text, QString kind, std::optional<int> year)
{
    // Clearing first matters beyond the display: lookupTvdbLink adds its "not found" texts only
    // while the message is empty, so an old message would hide them.
    setMessage(std::nullopt);
    try {
        text = text.trimmed();
        if (text.isEmpty())
            co_return JsonList{};
        PreferencesAccess& prefs = *m_setup.preferences;
        if (!onlineModeOn(prefs)) {
            setMessage(
                QString::fromUtf8("Offline mode is on, so online search is unavailable. Turn it on in Settings "
                                  "→ General → Connectivity."));
            co_return JsonList{};
        }
        m_setup.client->clearLastTriedLanguages();
        if (!LookupSettings::useTvdb.read(prefs)) {
            setMessage(
                QString::fromUtf8("No metadata source is enabled. Turn on TheTVDB in Settings → Library to "
                                  "search."));
            co_return JsonList{};
        }
        // Every kind other than "TV" is searched as a film.
        const bool shows = kind == QLatin1String("TV");
        const Liveness live = liveness();
        if (const std::optional<TvdbLink> link = parseTvdbLink(text)) {
            const QString linkKind = shows ? QString::fromUtf8("series") : QString::fromUtf8("movie");
            const std::optional<JsonList> linked = co_await lookupTvdbLink(*link, linkKind);
            if (!live.ok())
                co_return JsonList{};
            // A returned list, even an empty one, settles the search, as the link lookup has dealt
            // with it. No value means the text should be tried as a title.
            if (linked)
                co_return *linked;
        }
        JsonList list;
        if (shows)
            list = co_await searchShowsManually(text);
        else
            list = co_await searchMoviesManually(text, year);
        // The helpers also return an empty list when the search or client has gone, so this test
        // must come before m_setup is used again.
        if (!live.ok())
            co_return JsonList{};
        if (list.isEmpty() && m_setup.message)
            showLookupPausedReason(*m_setup.client, *m_setup.message);
        co_return list;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString what = errorText(error);
        logLine(QString::fromUtf8("identify"), QString::fromUtf8("searchManual error: ") + what);
        // The journal gets the raw error text, while the user sees the friendlier wording set
        // below.
        if (m_setup.recordActionError)
            m_setup.recordActionError(QString::fromUtf8("manual search"), what);
        setMessage(friendlySearchErrorText(error));
    }
    co_return JsonList{};
}

// Searches the query as typed and tries title variants one by one only if that finds nothing,
// stopping at the first variant with results.
QCoro::Task<JsonList> ManualSearch::searchShowsManually(QString query)
{
    MetadataProxyClient& client = *m_setup.client;
    const Liveness live = liveness();
    JsonList results = co_await client.searchSeries(query);
    if (!live.ok())
        co_return JsonList{};
    if (results.isEmpty()) {
        for (const QString& variant : showTitleSearchVariants(query)) {
            // The typed query has just been searched, so asking for it again would cost a request
            // and bring nothing new.
            if (variant == query)
                continue;
            results = co_await client.searchSeries(variant);
            if (!live.ok())
                co_return JsonList{};
            if (!results.isEmpty())
                break;
        }
    }
    JsonList out;
    for (const Json& r : results) {
        // Results without a usable id are dropped, so the list can be shorter than the service's
        // answer, or empty.
        const std::optional<qint64> id = manualRecordId(r);
        if (!id)
            continue;
        Json rec = Json::object();
        rec["id"] = *id;
        rec["name"] = titleFor(client, r).toStdString();
        rec["first_air_date"] = searchRecordText(r, {"firstAired", "first_air_date"}).toStdString();
        rec["image_url"] = searchRecordText(r, {"image_url", "thumbnail"}).trimmed().toStdString();
        rec["_tvdbOnly"] = true;
        out << rec;
    }
    co_return out;
}

// With a year, runs a plain search and a search by year, merges them, and then filters by release
// date. Without one, it works like the show search.
QCoro::Task<JsonList> ManualSearch::searchMoviesManually(QString query, std::optional<int> year)
{
    MetadataProxyClient& client = *m_setup.client;
    const Liveness live = liveness();
    JsonList results = co_await client.searchMovies(query);
    if (!live.ok())
        co_return JsonList{};
    if (year) {
        const JsonList byYear = co_await client.searchMovies(query, year);
        if (!live.ok())
            co_return JsonList{};
        // Results for the year come first, followed by plain results whose id is not among them.
        // Ids 5, 7 by year and 7, 9 without give 5, 7, 9. If the year search is empty, the plain
        // results stay and face the filter below.
        if (!byYear.isEmpty()) {
            QSet<QString> ids;
            for (const Json& r : byYear)
                ids.insert(searchRecordText(r, {"tvdb_id", "id"}));
            JsonList merged = byYear;
            for (const Json& r : results)
                if (!ids.contains(searchRecordText(r, {"tvdb_id", "id"})))
                    merged << r;
            results = merged;
        }
    }
    if (results.isEmpty()) {
        for (const QString& variant : showTitleSearchVariants(query)) {
            if (variant == query)
                continue;
            // Variants are searched without the year, but the date filter below still applies to
            // them.
            results = co_await client.searchMovies(variant);
            if (!live.ok())
                co_return JsonList{};
            if (!results.isEmpty())
                break;
        }
    }
    JsonList out;
    const QString yearText = year ? QString::number(*year) : QString();
    for (const Json& r : results) {
        const std::optional<qint64> id = manualRecordId(r);
        if (!id)
            continue;
        const QString release = searchRecordText(r, {"firstReleased", "release_date", "year"});
        // The year is matched as text inside the date: 1999 keeps "1999-03-31" and "1999", and
        // drops "2000-01-01". A record without a date is dropped too when a year was given.
        if (year && !release.contains(yearText))
            continue;
        Json rec = Json::object();
        rec["id"] = *id;
        rec["title"] = titleFor(client, r).toStdString();
        rec["release_date"] = release.toStdString();
        rec["image_url"] = searchRecordText(r, {"image_url", "thumbnail"}).trimmed().toStdString();
        rec["_tvdbOnly"] = true;
        out << rec;
    }
    co_return out;
}

// Fetches the film in the client's language and lets the client pick the name. Gives no value if
// there is no record or the search or client has gone.
QCoro::Task<std::optional<DisplayChoice>> ManualSearch::movieDisplayName(qint64 tvdbId)
{
    MetadataProxyClient& client = *m_setup.client;
    const std::optional<QString> language = client.language();
    const Liveness live = liveness();
    const std::optional<Json> record = co_await client.getMovie(tvdbId, language);
    if (!live.ok())
        co_return std::nullopt;
    if (!record)
        co_return std::nullopt;
    co_return client.pickDisplayName(record, client.language());
}

// Has three outcomes. No value tells the caller to search the text as a title; an empty list ends
// the search, for instance after a message was set; a filled list holds the records the link
// points to.
QCoro::Task<std::optional<JsonList>> ManualSearch::lookupTvdbLink(TvdbLink link, QString kind)
{
    MetadataProxyClient& client = *m_setup.client;
    const Liveness live = liveness();
    const bool films = kind == QLatin1String("movie");
    const QString label = films ? QString::fromUtf8("movie") : QString::fromUtf8("TV show");
    // A link that names its kind must agree with the kind being searched. A movie link in a TV
    // search stops here without a request; a link with no kind passes.
    if (!link.kind.isEmpty() && link.kind != kind) {
        const QString linkLabel =
            link.kind == QLatin1String("movie") ? QString::fromUtf8("movie") : QString::fromUtf8("TV show");
        setMessage(QString::fromUtf8("That TheTVDB link is for a %1, and this is a %2. Paste the link to the %2 page "
                                     "instead.")
                       .arg(linkLabel, label));
        co_return JsonList{};
    }
    // A slug cannot be fetched directly, so it is turned into search text and the results are
    // matched on their slug field.
    if (!link.id && link.slug) {
        const QString text = link.slugSearchText();
        JsonList raw;
        if (films)
            raw = co_await client.searchMovies(text);
        else
            raw = co_await client.searchSeries(text);
        if (!live.ok())
            co_return JsonList{};
        QSet<QString> ids;
        // Only the record's slug is lowercased, so the match relies on the link's slug being
        // lowercase already.
        for (const Json& r : raw)
            if (searchRecordText(r, {"slug"}).toLower() == *link.slug)
                ids.insert(manualIdText(r));
        // The second search returns records in the common shape, which carries no slug. The ids
        // collected from the raw results therefore pick out the right ones.
        if (!ids.isEmpty()) {
            JsonList records;
            if (films)
                records = co_await searchMoviesManually(text);
            else
                records = co_await searchShowsManually(text);
            if (!live.ok())
                co_return JsonList{};
            JsonList out;
            for (const Json& rec : records)
                if (ids.contains(searchRecordText(rec, {"id"})))
                    out << rec;
            co_return out;
        }
        // A service failure is reported in preference to "not found", since the page may well
        // exist. The general text is set only if no reason was given.
        if (m_setup.message)
            showLookupPausedReason(client, *m_setup.message);
        if (messageIsEmpty())
            setMessage(
                QString::fromUtf8("PEL could not find that TheTVDB page by its link. Open the page and paste the "
                                  "number shown as its ID instead."));
        co_return JsonList{};
    }
    if (!link.id)
        co_return std::nullopt;
    const qint64 id = *link.id;
    std::optional<Json> record;
    if (films)
        record = co_await client.getMovie(id);
    else
        record = co_await client.getSeries(id);
    if (!live.ok())
        co_return JsonList{};
    if (record) {
        QString name;
        // Names are tried in order until one is not empty: for films the client's display name,
        // then the title by language and preference, then the raw name and title fields.
        if (films) {
            const std::optional<DisplayChoice> display = co_await movieDisplayName(id);
            if (!live.ok())
                co_return JsonList{};
            if (display)
                name = display->name;
        }
        if (name.isEmpty())
            name = titleFor(client, *record).trimmed();
        if (name.isEmpty())
            name = searchRecordText(*record, {"name"});
        if (name.isEmpty())
            name = searchRecordText(*record, {"title"});
        Json rec = Json::object();
        rec["id"] = id;
        // Films and shows use different keys for title and date, matching the records the two
        // title searches build.
        rec[films ? "title" : "name"] = name.toStdString();
        rec[films ? "release_date" : "first_air_date"] = jsonReleaseDate(*record).toStdString();
        rec["image_url"] = searchRecordText(*record, {"image", "image_url"}).trimmed().toStdString();
        rec["_tvdbOnly"] = true;
        JsonList one;
        one << rec;
        co_return one;
    }
    // Without a kind, the id may have been meant as a title, so the caller goes on to search the
    // text. With a kind, the link was explicit and the user is told that the id was not found.
    if (link.kind.isEmpty())
        co_return std::nullopt;
    if (m_setup.message)
        showLookupPausedReason(client, *m_setup.message);
    if (messageIsEmpty())
        setMessage(QString::fromUtf8("TheTVDB has no %1 with id %2.").arg(label).arg(id));
    co_return JsonList{};
}

// Returns the cached series record if there is one, otherwise asks the client and stores the
// answer. A missing record is not stored, so the next call asks again.
QCoro::Task<std::optional<Json>> ManualSearch::loadTvdbSeriesExtended(qint64 seriesId)
{
    const QString key = QString::fromUtf8("tvdb:%1:ext").arg(seriesId);
    if (m_setup.cache) {
        if (const std::optional<Json> cached = m_setup.cache->read(key); cached && cached->is_object())
            co_return cached;
    }
    const Liveness live = liveness();
    const std::optional<Json> record = co_await m_setup.client->getSeries(seriesId);
    if (!live.ok())
        co_return std::nullopt;
    if (record && m_setup.cache)
        m_setup.cache->write(key, record);
    co_return record;
}

// Tries the cache, then the client's season request, and last the season list inside the series
// record. Episodes from that last source are rebuilt into a uniform shape.
QCoro::Task<JsonList> ManualSearch::loadTvdbSeasonEpisodes(qint64 seriesId, qint64 season)
{
    // Series 70, season 2 gives "tvdb:70:s2". The season part keeps these arrays apart from the
    // series record under "tvdb:70:ext".
    const QString key = QString::fromUtf8("tvdb:%1:s%2").arg(seriesId).arg(season);
    if (m_setup.cache) {
        if (const std::optional<Json> cached = m_setup.cache->read(key); cached && cached->is_array()) {
            JsonList copy;
            for (const Json& e : *cached)
                copy << e;
            co_return copy;
        }
    }
    const Liveness live = liveness();
    const JsonList episodes = co_await m_setup.client->getSeasonEpisodes(seriesId, season);
    if (!live.ok())
        co_return JsonList{};
    if (!episodes.isEmpty()) {
        if (m_setup.cache)
            m_setup.cache->write(key, jsonArrayOf(episodes));
        co_return episodes;
    }
    const std::optional<Json> series = co_await loadTvdbSeriesExtended(seriesId);
    if (!live.ok())
        co_return JsonList{};
    if (!series || !series->is_object() || !series->contains("seasons") || !(*series)["seasons"].is_array())
        co_return JsonList{};
    for (const Json& s : (*series)["seasons"]) {
        if (!s.is_object())
            continue;
        // "seasonNumber" is read only when "number" is absent; a "number" that cannot be read does
        // not fall back to it.
        std::optional<qint64> number = s.contains("number") ? jsonIntegerOrDigits(s["number"]) : std::nullopt;
        if (!s.contains("number") && s.contains("seasonNumber"))
            number = jsonIntegerOrDigits(s["seasonNumber"]);
        // An empty optional differs from every season, so entries without a readable number are
        // skipped here as well.
        if (number != season)
            continue;
        if (!s.contains("episodes") || !s["episodes"].is_array())
            co_return JsonList{};
        JsonList out;
        for (const Json& e : s["episodes"]) {
            if (!e.is_object())
                continue;
            const QString numberText = searchRecordText(e, {"number", "episodeNumber", "episode"});
            bool ok = false;
            // Text such as " 7 " gives 7. Missing or non-numeric text leaves ok false, and the
            // episode number becomes 0.
            const qint64 episodeNumber = numberText.trimmed().toLongLong(&ok);
            Json entry = Json::object();
            entry["season_number"] = season;
            entry["episode_number"] = ok ? episodeNumber : 0;
            QString name = searchRecordText(e, {"name", "episodeName"});
            // An episode without a name is labelled from its number text, such as "Episode 7";
            // "episode_number" is consulted for the label when the other keys gave nothing.
            if (name.isEmpty())
                name = QString::fromUtf8("Episode ") +
                       (numberText.isEmpty() ? searchRecordText(e, {"episode_number"}) : numberText);
            entry["name"] = name.toStdString();
            entry["air_date"] = searchRecordText(e, {"firstAired", "air_date"}).toStdString();
            out << entry;
        }
        if (m_setup.cache)
            m_setup.cache->write(key, jsonArrayOf(out));
        co_return out;
    }
    co_return JsonList{};
}

EpisodePickerState::EpisodePickerState(std::optional<qint64> seriesId, QObject* parent)
    : QObject(parent), m_seriesId(seriesId)
{}

// A running load holds its own copy of the flag, so it sees the change and returns without
// touching the destroyed object.
EpisodePickerState::~EpisodePickerState()
{
    *m_open = false;
}

// Signals twice: at the start with loading on and the old error cleared, and at the end with the
// outcome. The previous episodes stay listed in between.
QCoro::Task<> EpisodePickerState::loadSeasonEpisodes(ManualSearch& search)
{
    // The copy must be taken before the wait, because m_open itself cannot be read once this
    // object is gone.
    const std::shared_ptr<bool> open = m_open;
    m_loading = true;
    m_error.reset();
    emit changed();
    std::optional<QString> failure;
    JsonList list;
    if (!m_seriesId || !m_season) {
        failure = QString::fromUtf8("This item has no TheTVDB series or season to list episodes from.");
    } else {
        try {
            const JsonList loaded = co_await search.loadTvdbSeasonEpisodes(*m_seriesId, *m_season);
            for (const Json& e : loaded)
                list << Json(e);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
    }
    // This test has to precede every member access after the wait. Until here the outcome is held
    // in locals for that reason.
    if (!*open)
        co_return;
    // A failure empties the list, so episodes of an earlier season do not remain beside the error.
    if (failure) {
        m_error = failure;
        m_episodes.clear();
    } else {
        m_episodes = list;
    }
    m_loading = false;
    emit changed();
}

}  // namespace pel
