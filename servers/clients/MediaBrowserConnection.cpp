// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/clients/MediaServerConnection.h"

#include "core/net/HttpTransportError.h"

namespace pel::servers {

using namespace jsonread;

// Drives the Jellyfin and Emby web interfaces through one shared class, with a flag fixed at
// construction choosing between their differing parameters and failure handling. Requests go out
// through the base connection, and answers become plain records through an item reader; episode
// lists and library pages are parsed on a pool thread so that the interface thread stays free.
// Library and episode listings throw on failure, whereas searches, activities and server
// information fall back to empty or partial results. The user id found for one listing is cached
// on the object and reused by later ones. Correcting a match reads the item, remembers its old
// provider ids, writes the new ones and then asks for a refresh.
MediaBrowserConnection::MediaBrowserConnection(bool jellyfin, QString baseUrl, QString token,
                                               ServerConnectionSettings settings)
    : MediaServerConnection(jellyfin ? QStringLiteral("jellyfin") : QStringLiteral("emby"),
                            jellyfin ? QStringLiteral("[JellyfinConnection] ") : QStringLiteral("[EmbyConnection] "),
                            std::move(baseUrl), token, std::move(settings), mediaServerAuthHeaders(token)),
      m_jellyfin(jellyfin)
{}

JellyfinConnection::JellyfinConnection(QString baseUrl, QString token, ServerConnectionSettings settings)
    : MediaBrowserConnection(true, std::move(baseUrl), std::move(token), std::move(settings))
{}

EmbyConnection::EmbyConnection(QString baseUrl, QString token, ServerConnectionSettings settings)
    : MediaBrowserConnection(false, std::move(baseUrl), std::move(token), std::move(settings))
{}

// Builds a new reader on each call, which suits short answers; long listings take one reader from
// itemReader and reuse it for all their elements.
MediaServerItem MediaBrowserConnection::readItem(const Json& item) const
{
    return itemReader()(item);
}

MediaBrowserConnection::ItemReader MediaBrowserConnection::itemReader() const
{
    // The base address is copied into the returned function, which therefore holds no pointer to
    // this connection and can run on a pool thread.
    const QString base = clientBaseUrl();
    if (m_jellyfin)
        return [base](const Json& item) { return jellyfinItemFromJson(item, base); };
    return [base](const Json& item) { return embyItemFromJson(item, base); };
}

QCoro::Task<QList<MediaServerItem>> MediaBrowserConnection::searchShows(QString query)
{
    QList<MediaServerItem> out;
    try {
        QueryItems params{{QStringLiteral("searchTerm"), query},
                          {QStringLiteral("IncludeItemTypes"), QStringLiteral("Series")},
                          {QStringLiteral("Recursive"), QStringLiteral("true")},
                          {QStringLiteral("Fields"), QStringLiteral("ProviderIds,Overview")},
                          {QStringLiteral("Limit"), QStringLiteral("20")}};
        // The user query is empty for Emby; for Jellyfin it names the user, and finding that user
        // may cost up to two requests the first time.
        const Json answer = co_await getJson(QStringLiteral("/Items"), params + co_await itemsUserQuery());
        for (const Json& e : listOf(answer, "Items"))
            out.append(readItem(e));
    } catch (...) {
        // Items read before a failure are dropped as well, so a caller sees either a complete
        // answer or an empty list and cannot tell a failure from no match.
        co_return QList<MediaServerItem>();
    }
    co_return out;
}

QCoro::Task<QList<MediaServerActivity>> MediaBrowserConnection::getActivities()
{
    QList<MediaServerActivity> out;
    // Jellyfin is probed first so that a server that does not answer is logged here, while a later
    // failure of the task list alone stays quiet.
    if (m_jellyfin) {
        try {
            co_await send("GET", QStringLiteral("/System/Info"));
        } catch (...) {
            log(QStringLiteral("getActivities failed: ") + errorTextOf(std::current_exception()));
            co_return QList<MediaServerActivity>();
        }
    }
    try {
        const Json tasks = co_await getJson(QStringLiteral("/ScheduledTasks"));
        // A null answer counts as no tasks and passes both checks; an object or a plain value is a
        // format error.
        if (!tasks.is_null() && !tasks.is_array())
            throw ServerFormatError(QStringLiteral("task list is not a list"));
        if (tasks.is_array()) {
            for (const Json& task : tasks) {
                // A task without a State compares unequal to "Running" and is skipped too.
                if (textOf(task, "State") != QStringLiteral("Running"))
                    continue;
                MediaServerActivity a;
                a.id = textOf(task, "Id").value_or(QString());
                a.title = textOf(task, "Name").value_or(QStringLiteral("Task"));
                // The server reports percent and the record holds a fraction, so 42.5 becomes
                // 0.425; a running task without a figure shows 0.
                a.progress = numberValueOf(task, "CurrentProgressPercentage").value_or(0.0) / 100.0;
                a.kind = scheduledTaskKind(a.title);
                out.append(a);
            }
        }
    } catch (...) {
        // Jellyfin returns the tasks gathered so far without logging, usually none; Emby had no
        // probe, so its failure is logged here and gives an empty list.
        if (m_jellyfin)
            co_return QList<MediaServerActivity>(out);
        log(QStringLiteral("getActivities failed: ") + errorTextOf(std::current_exception()));
        co_return QList<MediaServerActivity>();
    }
    co_return out;
}

QCoro::Task<QList<MediaServerItem>> MediaBrowserConnection::getShowEpisodes(QString showId, std::optional<int> season)
{
    QList<MediaServerItem> out;
    try {
        QueryItems params{{QStringLiteral("Fields"), QStringLiteral("Path,ProviderIds,MediaSources,Overview")}};
        // The test is for a present value, not a non-zero one, so season 0 is sent as a filter as
        // well. Without a season the episodes of the whole show are asked for.
        if (season)
            params.append({m_jellyfin ? QStringLiteral("season") : QStringLiteral("Season"), QString::number(*season)});
        QByteArray body =
            co_await getBody(QStringLiteral("/Shows/") + percentEncoded(showId) + QStringLiteral("/Episodes"), params);
        const ItemReader read = itemReader();
        // The function is moved to a pool thread, so it captures only the reader, by copy, and
        // calls the static decode. Adding this or a reference to a local would break that.
        std::function<QList<MediaServerItem>(const QByteArray&)> parse = [read](const QByteArray& answerBody) {
            // decode takes a whole response, but getBody kept only the body, so the body is
            // wrapped again here.
            net::HttpResponse response;
            response.body = answerBody;
            const Json answer = decode(response);
            // An answer of the wrong shape must fail, since an empty list would look like a show
            // without episodes.
            if (!answer.is_object())
                throw ServerFormatError(QStringLiteral("episode list is not an object"));
            QList<MediaServerItem> episodes;
            for (const Json& e : listOf(answer, "Items"))
                episodes.append(read(e));
            return episodes;
        };
        out = co_await readInPool(std::move(body), std::move(parse));
    } catch (...) {
        // Failures of the request and those thrown on the pool thread both arrive here, and leave
        // as one error type that names the server type and what was being read.
        throw MediaServerError::from(serverType(), QStringLiteral("a show's episodes"), std::current_exception());
    }
    co_return out;
}

QCoro::Task<QList<MediaServerItem>> MediaBrowserConnection::getLibraryItems(QString libraryId)
{
    QList<MediaServerItem> out;
    try {
        // Resolved once before the loop, so that each page is asked for as the same user and the
        // listing stays consistent.
        const QueryItems user = co_await itemsUserQuery();
        const ItemReader read = itemReader();
        constexpr qint64 pageSize = 500;
        PagingState paging;
        for (;;) {
            // The offset moves between rounds while everything else stays fixed: with full pages
            // StartIndex runs 0, 500, 1000 and so on.
            const QueryItems params =
                QueryItems{{QStringLiteral("ParentId"), libraryId},
                           {QStringLiteral("Recursive"), QStringLiteral("true")},
                           {QStringLiteral("Fields"), QStringLiteral("Path,ProviderIds,MediaSources,Overview")},
                           {QStringLiteral("IncludeItemTypes"), QStringLiteral("Movie,Episode,Series")},
                           {QStringLiteral("StartIndex"), QString::number(paging.offset)},
                           {QStringLiteral("Limit"), QString::number(pageSize)}} +
                user;
            QByteArray body = co_await getBody(QStringLiteral("/Items"), params);
            // The page's elements are turned into items as they are read, so the pool thread does
            // the mapping as well as the parsing. The page record comes back beside them because
            // the loop needs it to decide whether to go on.
            std::function<ItemPage(const QByteArray&)> parse = [read](const QByteArray& pageBody) {
                ItemPage got;
                got.page = readMediaBrowserPage(pageBody, [&got, &read](const Json& e) { got.items.append(read(e)); });
                return got;
            };
            ItemPage got = co_await readInPool(std::move(body), std::move(parse));
            const ServerPage page = got.page;
            // Room for the whole listing at once: growing a list of many
            // thousand items moves every item again at each doubling. A
            // server's count is not trusted beyond a bound.
            if (paging.pages == 0 && page.total)
                out.reserve(qsizetype(std::min<qint64>(*page.total, 100000)));
            out.append(std::move(got.items));
            // The page limit ends the loop even if a server keeps sending full pages. With the
            // default of 1000 pages, that is at most 500000 items when each page holds no more
            // than the 500 asked for.
            if (!advancePage(paging, page, pageSize, maxListingPages()))
                break;
        }
    } catch (...) {
        throw MediaServerError::from(serverType(), QStringLiteral("a library"), std::current_exception());
    }
    co_return out;
}

QCoro::Task<QList<MediaServerLibrary>> MediaBrowserConnection::getLibraries()
{
    QList<MediaServerLibrary> out;
    try {
        const Json answer = co_await getJson(QStringLiteral("/Library/VirtualFolders"));
        // Throwing here keeps an unexpected answer from being taken for a server without
        // libraries.
        if (!answer.is_array())
            throw ServerFormatError(QStringLiteral("library list is not a list"));
        for (const Json& e : answer)
            out.append(libraryFromVirtualFolder(e));
    } catch (...) {
        throw MediaServerError::from(serverType(), QStringLiteral("the library list"), std::current_exception());
    }
    co_return out;
}

QCoro::Task<bool> MediaBrowserConnection::testConnection()
{
    // Cleared first, so that an old failure is not reported after a test that succeeds.
    m_lastError = nullptr;
    try {
        const net::HttpResponse response = co_await send("GET", QStringLiteral("/System/Info"));
        // Statuses from 300 up have already been thrown by the HTTP client, so this comparison
        // only turns away other successes such as 204. In that case the result is false but no
        // last error is recorded.
        co_return response.status == 200;
    } catch (...) {
        m_lastError = std::current_exception();
        co_return false;
    }
}

QCoro::Task<bool> MediaBrowserConnection::refreshLibrary()
{
    try {
        co_await send("POST", QStringLiteral("/Library/Refresh"));
        co_return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Only HTTP failures become a false result; any other exception goes on to the caller.
        if (!isHttpFailure(error))
            throw;
        log(QStringLiteral("refreshLibrary failed: ") + errorTextOf(error));
        co_return false;
    }
}

QCoro::Task<std::optional<MediaServerInfo>> MediaBrowserConnection::getServerInfo()
{
    Json system;
    try {
        system = co_await getJson(QStringLiteral("/System/Info"));
        // This first answer is required: without it there is no record at all. The user details
        // read further down are optional and cannot make the call fail.
        if (!system.is_object())
            throw ServerFormatError(QStringLiteral("server information is not an object"));
    } catch (...) {
        log(QStringLiteral("getServerInfo failed: ") + errorTextOf(std::current_exception()));
        co_return std::nullopt;
    }
    MediaServerInfo info;
    info.serverName =
        textOf(system, "ServerName").value_or(m_jellyfin ? QStringLiteral("Jellyfin") : QStringLiteral("Emby"));
    info.version = textOf(system, "Version");
    info.platform = textOf(system, "OperatingSystem");
    // C++ does not allow co_await inside a catch handler, so the failure is only noted there and
    // the follow-up request is made after the handler has ended.
    bool meFailed = false;
    try {
        const net::HttpResponse me = co_await send("GET", QStringLiteral("/Users/Me"));
        const Json user = decode(me);
        if (user.is_object()) {
            // Each level is checked before it is read, so only a real JSON true counts; a missing
            // policy or the text "true" gives false.
            info.isAdmin =
                user.contains("Policy") && user["Policy"].is_object() && user["Policy"].contains("IsAdministrator") &&
                user["Policy"]["IsAdministrator"].is_boolean() && user["Policy"]["IsAdministrator"].get<bool>();
            info.userName = textOf(user, "Name");
        }
    } catch (...) {
        meFailed = true;
    }
    if (meFailed) {
        info.isAdmin = true;
        if (m_jellyfin) {
            try {
                const Json users = co_await getJson(QStringLiteral("/Users"));
                // The name shown belongs to the same user that resolveUserId would pick from this
                // list. If the list cannot be read, the name stays unset and the rest of the
                // record is still returned.
                if (const std::optional<QString> id = pickServerUserId(users))
                    for (const Json& u : users)
                        if (textOf(u, "Id") == id) {
                            info.userName = textOf(u, "Name");
                            break;
                        }
            } catch (...) {
            }
        }
    }
    co_return info;
}

QCoro::Task<std::optional<QString>> MediaBrowserConnection::resolveUserId()
{
    // Only a found id counts as cached; when no user could be picked, the next call asks the
    // server again. The cache lasts as long as the connection object and is never refreshed.
    if (m_cachedUserId)
        co_return std::optional<QString>(m_cachedUserId);
    const Json users = co_await getJson(QStringLiteral("/Users"));
    m_cachedUserId = pickServerUserId(users);
    co_return std::optional<QString>(m_cachedUserId);
}

QCoro::Task<QueryItems> MediaBrowserConnection::itemsUserQuery()
{
    if (!m_jellyfin)
        co_return QueryItems();
    std::optional<QString> user;
    try {
        // A failure is swallowed here because the fallback below may still find the user.
        user = co_await resolveUserId();
    } catch (...) {
    }
    if (!user) {
        // A user's own token may not list users, but it knows its user.
        try {
            const Json me = co_await getJson(QStringLiteral("/Users/Me"));
            user = textOf(me, "Id");
            // Stored in the same cache, so later calls return from resolveUserId without repeating
            // the refused request for the user list.
            m_cachedUserId = user;
        } catch (...) {
        }
    }
    // An empty id is treated as unknown, so the parameter is left out instead of being sent
    // without a value.
    if (!user || user->isEmpty())
        co_return QueryItems();
    co_return QueryItems{{QStringLiteral("userId"), *user}};
}

namespace {
Json providerIdsOf(const Json& item)
{
    // Callers get an object in every case, so they can set and look up keys without checking the
    // type again.
    if (item.is_object() && item.contains("ProviderIds") && item["ProviderIds"].is_object())
        return item["ProviderIds"];
    return Json::object();
}
}  // namespace

QCoro::Task<bool> EmbyConnection::fixMatch(QString itemId, QString, QString, std::optional<qint64> tmdbId,
                                           std::optional<qint64> tvdbId)
{
    try {
        // The item is read through a path that contains a user id, so without a user nothing can
        // be read or written.
        const std::optional<QString> userId = co_await resolveUserId();
        if (!userId)
            co_return false;
        const QueryItems fields{{QStringLiteral("Fields"), QStringLiteral("ProviderIds")}};
        const Json item = co_await getJson(userItemPath(*userId, itemId), fields);
        if (!item.is_object())
            co_return false;
        // The whole item is sent back with only ProviderIds changed, so its other fields return as
        // they were read.
        Json copy = item;
        Json ids = providerIdsOf(item);
        // Saved before the edits below, so a rollback gets the old ids. It is set even if the
        // write then fails, and the next fixMatch replaces it.
        m_priorProviderIds = ids;
        // Ids that are not passed in keep their value: {"Imdb": "tt1", "Tmdb": "5"} with a tmdbId
        // of 7 becomes {"Imdb": "tt1", "Tmdb": "7"}.
        if (tmdbId)
            ids["Tmdb"] = QString::number(*tmdbId);
        if (tvdbId)
            ids["Tvdb"] = QString::number(*tvdbId);
        copy["ProviderIds"] = ids;
        const net::HttpResponse write =
            co_await send("POST", QStringLiteral("/Items/") + percentEncoded(itemId), {}, copy);
        const bool ok = write.status == 200 || write.status == 204;
        // The refresh is asked for only after the server took the new ids. If it fails with an
        // HTTP error, the handler below reports the whole call as false.
        if (ok) {
            const QueryItems refresh{{QStringLiteral("MetadataRefreshMode"), QStringLiteral("FullRefresh")},
                                     {QStringLiteral("ReplaceAllMetadata"), QStringLiteral("true")}};
            co_await send("POST", QStringLiteral("/Items/") + percentEncoded(itemId) + QStringLiteral("/Refresh"),
                          refresh);
        }
        log(QStringLiteral("fixMatch(%1): %2").arg(itemId, ok ? QStringLiteral("OK") : QStringLiteral("failed")));
        co_return ok;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!isHttpFailure(error))
            throw;
        log(QStringLiteral("fixMatch failed: ") + errorTextOf(error));
        co_return false;
    }
}

namespace {
const QString kNestedTransactionHint = QStringLiteral(
    "Jellyfin rejected the change (it errors on metadata writes while a library scan is running — \"nested "
    "transaction\"). Try again when Jellyfin is idle, or fix the match in Jellyfin directly.");

bool carriesId(const Json& ids, const char* key, std::optional<qint64> id)
{
    // Ids are compared as text, 603 against "603". An id that was not given never matches, so a
    // call with neither id finds nothing.
    return id && textOf(ids, key) == QString::number(*id);
}
}  // namespace

QCoro::Task<bool> JellyfinConnection::carriesProviderIds(QString itemId, std::optional<qint64> tmdbId,
                                                         std::optional<qint64> tvdbId)
{
    const QueryItems look{{QStringLiteral("Ids"), itemId}, {QStringLiteral("Fields"), QStringLiteral("ProviderIds")}};
    const Json answer = co_await getJson(QStringLiteral("/Items"), look + co_await itemsUserQuery());
    const Json& items = listOf(answer, "Items");
    // An item the server does not list counts as not carrying the ids.
    if (items.empty())
        co_return false;
    const Json ids = providerIdsOf(items[0]);
    co_return carriesId(ids, "Tmdb", tmdbId) || carriesId(ids, "Tvdb", tvdbId);
}

QCoro::Task<JellyfinConnection::ApplyRecord> JellyfinConnection::applyJellyfinProviderIds(QString itemId,
                                                                                          std::optional<qint64> tmdbId,
                                                                                          std::optional<qint64> tvdbId)
{
    ApplyRecord record;
    record.itemId = itemId;
    // Kept outside the try block because the check that follows a failed write needs co_await,
    // which a catch handler may not contain.
    std::exception_ptr writeFailure;
    try {
        const Json users = co_await getJson(QStringLiteral("/Users"));
        // A null answer is turned into an empty list, which leads to the "no user" record. That
        // record has no result text, and fixMatch counts a missing result as a failure.
        const std::optional<Json> user = pickActingUser(users.is_null() ? Json::array() : users);
        if (!user) {
            record.error = QStringLiteral("no user");
            co_return record;
        }
        const QString userId = textOf(*user, "Id").value_or(QString());
        const Json item = co_await getJson(userItemPath(userId, itemId));
        if (!item.is_object())
            throw ServerFormatError(QStringLiteral("item is not an object"));
        Json copy = item;
        Json ids = providerIdsOf(item);
        m_priorProviderIds = ids;
        if (tmdbId)
            ids["Tmdb"] = QString::number(*tmdbId);
        if (tvdbId)
            ids["Tvdb"] = QString::number(*tvdbId);
        // Unlike the Emby write, this one removes the Imdb id: no new value is passed in, and the
        // old one would go on naming the previous match.
        ids.erase("Imdb");
        copy["ProviderIds"] = ids;
        net::HttpResponse write;
        // Only an HTTP failure of the write itself is held back for the check below. Anything
        // else, including a failed refresh, goes to the outer handler and ends as "failed".
        try {
            write = co_await send("POST", QStringLiteral("/Items/") + percentEncoded(itemId), {}, copy);
        } catch (...) {
            if (!isHttpFailure(std::current_exception()))
                throw;
            writeFailure = std::current_exception();
        }
        if (!writeFailure) {
            record.update = QStringLiteral("{status: %1}").arg(write.status);
            const QueryItems refresh{{QStringLiteral("metadataRefreshMode"), QStringLiteral("FullRefresh")},
                                     {QStringLiteral("replaceAllMetadata"), QStringLiteral("false")},
                                     {QStringLiteral("replaceAllImages"), QStringLiteral("false")}};
            const net::HttpResponse r = co_await send(
                "POST", QStringLiteral("/Items/") + percentEncoded(itemId) + QStringLiteral("/Refresh"), refresh);
            record.refresh = QStringLiteral("{status: %1}").arg(r.status);
            record.result = QStringLiteral("ok");
            co_return record;
        }
    } catch (...) {
        record.error = scrub(describeRequestError(std::current_exception()).text());
        record.result = QStringLiteral("failed");
        co_return record;
    }
    // The write failed: Jellyfin may still have saved the ids.
    const RequestErrorSummary summary = describeRequestError(writeFailure);
    record.update = scrub(summary.text());
    try {
        // If the ids are found on the server, the write counts as done despite its error status,
        // though no refresh is requested on this path. A failure of this check is ignored and
        // leaves the write's own error as the one reported.
        if (co_await carriesProviderIds(itemId, tmdbId, tvdbId)) {
            record.result = QStringLiteral("ok (applied despite server metadata error)");
            co_return record;
        }
    } catch (...) {
    }
    record.result = QStringLiteral("failed");
    record.error = scrub(summary.text());
    // The server's own words are preferred, since the status alone does not tell a busy library
    // scan from other errors. This text is only searched, not stored in the record.
    const QString said = summary.body.value_or(errorText(writeFailure));
    if (said.contains(QLatin1String("nested transaction")) || said.contains(QLatin1String("Error processing request")))
        record.hint = kNestedTransactionHint;
    co_return record;
}

QCoro::Task<bool> JellyfinConnection::fixMatch(QString itemId, QString, QString, std::optional<qint64> tmdbId,
                                               std::optional<qint64> tvdbId)
{
    try {
        // An item that already has one of the ids is left alone, which spares it a write and a
        // metadata refresh. If the check itself fails, the write is tried anyway.
        if (co_await carriesProviderIds(itemId, tmdbId, tvdbId)) {
            log(QStringLiteral("fixMatch(%1): server already on target id — skip (no re-identify)").arg(itemId));
            co_return true;
        }
    } catch (...) {
    }
    const ApplyRecord record = co_await applyJellyfinProviderIds(itemId, tmdbId, tvdbId);
    const QString result = record.result.value_or(QString());
    // Tested by prefix because there are two successful results: "ok" and "ok (applied despite
    // server metadata error)".
    const bool ok = result.startsWith(QLatin1String("ok"));
    if (ok) {
        log(QStringLiteral("fixMatch(%1): OK — %2").arg(itemId, result));
        co_return true;
    }
    // The most helpful text wins: the hint says what to do, the error says what failed, and the
    // update text is the last resort.
    const QString reason = record.hint    ? *record.hint
                           : record.error ? *record.error
                                          : record.update.value_or(QString());
    // Lets lastErrorText explain the false result to the caller. A successful fixMatch does not
    // clear an earlier error.
    m_lastError = std::make_exception_ptr(PelError(reason));
    log(QStringLiteral("fixMatch(%1): FAILED — %2").arg(itemId, reason.isEmpty() ? result : reason));
    co_return false;
}

}  // namespace pel::servers
