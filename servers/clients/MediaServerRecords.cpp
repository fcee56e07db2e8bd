// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/clients/MediaServerRecords.h"

#include <QUrl>

#include <cmath>

namespace pel::servers {

namespace jsonread {

namespace {
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}
}  // namespace

void requireObject(const Json& value, const char* what)
{
    if (!value.is_object())
        throw ServerFormatError(QStringLiteral("%1 is not an object").arg(QString::fromLatin1(what)));
}

std::optional<QString> textOf(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_string())
        return fromJsonString(v->get<std::string>());
    return fromJsonString(v->dump());
}

std::optional<qint64> parseWholeInteger(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    int i = 0;
    if (text[0] == u'+' || text[0] == u'-')
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    for (int k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<qint64> integerOf(const Json& object, const char* key)
{
    const std::optional<QString> text = textOf(object, key);
    if (!text)
        return std::nullopt;
    return parseWholeInteger(*text);
}

std::optional<qint64> integerValueOf(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (const std::optional<qint64> n = jsonInteger(*v))
        return n;
    throw ServerFormatError(QStringLiteral("\"%1\" is not an integer").arg(QString::fromLatin1(key)));
}

std::optional<double> numberValueOf(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_number())
        return v->get<double>();
    throw ServerFormatError(QStringLiteral("\"%1\" is not a number").arg(QString::fromLatin1(key)));
}

std::optional<double> numberOrNumericTextOf(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_number())
        return v->get<double>();
    if (v->is_string()) {
        const QString text = fromJsonString(v->get<std::string>()).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
    }
    throw ServerFormatError(QStringLiteral("\"%1\" is not a number").arg(QString::fromLatin1(key)));
}

const Json& listOf(const Json& object, const char* key)
{
    static const Json empty = Json::array();
    const Json* v = member(object, key);
    if (!v)
        return empty;
    if (!v->is_array())
        throw ServerFormatError(QStringLiteral("\"%1\" is not a list").arg(QString::fromLatin1(key)));
    return *v;
}

}  // namespace jsonread

using namespace jsonread;

namespace {

Json optionalJson(const std::optional<QString>& v)
{
    return v ? Json(*v) : Json(nullptr);
}
Json optionalJson(const std::optional<qint64>& v)
{
    return v ? Json(*v) : Json(nullptr);
}

MediaServerItem mediaBrowserItem(const Json& item, const QString& serverAddress, const char* serverType)
{
    requireObject(item, "item");
    MediaServerItem out;
    const QString kind = textOf(item, "Type").value_or(QString());
    out.type = (kind == QLatin1String("Series") || kind == QLatin1String("Season") || kind == QLatin1String("Episode"))
                   ? QStringLiteral("TV")
                   : QStringLiteral("Movie");
    Json providerIds = Json::object();
    if (item.contains("ProviderIds") && !item["ProviderIds"].is_null()) {
        if (!item["ProviderIds"].is_object())
            throw ServerFormatError(QStringLiteral("\"ProviderIds\" is not an object"));
        providerIds = item["ProviderIds"];
    }
    out.tmdbId = integerOf(providerIds, "Tmdb");
    out.tvdbId = integerOf(providerIds, "Tvdb");

    const Json& sources = listOf(item, "MediaSources");
    const Json* firstSource = sources.empty() ? nullptr : &sources[0];
    if (firstSource) {
        const Json& streams = listOf(*firstSource, "MediaStreams");
        for (const Json& stream : streams) {
            if (textOf(stream, "Type") != QStringLiteral("Video"))
                continue;
            if (const std::optional<qint64> height = integerValueOf(stream, "Height")) {
                const qint64 h = *height;
                out.resolution = h >= 2160   ? QStringLiteral("4K")
                                 : h >= 1080 ? QStringLiteral("1080p")
                                 : h >= 720  ? QStringLiteral("720p")
                                 : h >= 480  ? QStringLiteral("480p")
                                             : QString::number(h) + u'p';
            }
            break;
        }
    }
    const QString id = textOf(item, "Id").value_or(QString());
    out.serverGuid = id;
    out.filePath = textOf(item, "Path");
    out.title = textOf(item, "Name").value_or(QString());
    out.year = textOf(item, "ProductionYear");
    if (!id.isEmpty()) {
        out.posterUrl = serverAddress + QStringLiteral("/Items/") + id + QStringLiteral("/Images/Primary");
        out.backdropUrl = serverAddress + QStringLiteral("/Items/") + id + QStringLiteral("/Images/Backdrop");
    }
    out.season = integerValueOf(item, "ParentIndexNumber");
    out.episode = integerValueOf(item, "IndexNumber");
    if (kind == QLatin1String("Episode"))
        out.episodeTitle = textOf(item, "Name");
    out.showName = textOf(item, "SeriesName");
    if (firstSource)
        out.fileSize = integerValueOf(*firstSource, "Size");
    out.serverType = QString::fromLatin1(serverType);
    out.overview = textOf(item, "Overview");
    return out;
}

std::optional<qint64> idAfter(const QString& text, const QString& prefix)
{
    return parseWholeInteger(text.mid(prefix.size()));
}

MediaServerLibrary library(QString id, QString name, bool show)
{
    return {std::move(id), std::move(name), show ? QStringLiteral("show") : QStringLiteral("movie")};
}

}  // namespace

Json MediaServerItem::toJson() const
{
    Json j = Json::object();
    j["filePath"] = optionalJson(filePath);
    j["title"] = title;
    j["year"] = optionalJson(year);
    j["type"] = type;
    j["tmdbId"] = optionalJson(tmdbId);
    j["tvdbId"] = optionalJson(tvdbId);
    j["showTmdbId"] = optionalJson(showTmdbId);
    j["showTvdbId"] = optionalJson(showTvdbId);
    j["imdbId"] = optionalJson(imdbId);
    j["posterUrl"] = optionalJson(posterUrl);
    j["backdropUrl"] = optionalJson(backdropUrl);
    j["season"] = optionalJson(season);
    j["episode"] = optionalJson(episode);
    j["episodeTitle"] = optionalJson(episodeTitle);
    j["showName"] = optionalJson(showName);
    j["resolution"] = optionalJson(resolution);
    j["fileSize"] = optionalJson(fileSize);
    j["serverGuid"] = optionalJson(serverGuid);
    j["serverType"] = serverType;
    j["overview"] = optionalJson(overview);
    return j;
}

// Their readers give an episode its title; Plex lists no path for a show.
bool isServerShowContainer(const MediaServerItem& item)
{
    return item.type == QLatin1String("TV") && !item.episodeTitle && !item.season && !item.episode &&
           item.serverType != QLatin1String("plex");
}

MediaServerItem embyItemFromJson(const Json& item, const QString& serverAddress)
{
    return mediaBrowserItem(item, serverAddress, "emby");
}

MediaServerItem jellyfinItemFromJson(const Json& item, const QString& serverAddress)
{
    return mediaBrowserItem(item, serverAddress, "jellyfin");
}

std::optional<QString> plexMediaFilePath(const Json& metadata)
{
    const Json& media = listOf(metadata, "Media");
    if (media.empty())
        return std::nullopt;
    const Json& parts = listOf(media[0], "Part");
    if (parts.empty())
        return std::nullopt;
    return textOf(parts[0], "file");
}

MediaServerItem plexItemFromJson(const Json& metadata, const QString& serverAddress)
{
    requireObject(metadata, "item");
    MediaServerItem out;
    const QString kind = textOf(metadata, "type").value_or(QString());
    out.type = (kind == QLatin1String("show") || kind == QLatin1String("season") || kind == QLatin1String("episode"))
                   ? QStringLiteral("TV")
                   : QStringLiteral("Movie");
    static const QString tmdb = QStringLiteral("tmdb://");
    static const QString tvdb = QStringLiteral("tvdb://");
    for (const Json& guid : listOf(metadata, "Guid")) {
        const QString id = textOf(guid, "id").value_or(QString());
        if (id.startsWith(tmdb))
            out.tmdbId = idAfter(id, tmdb);
        else if (id.startsWith(tvdb))
            out.tvdbId = idAfter(id, tvdb);
    }
    const QString showGuid = textOf(metadata, "grandparentGuid").value_or(QString());
    if (showGuid.startsWith(tmdb))
        out.showTmdbId = idAfter(showGuid, tmdb);
    else if (showGuid.startsWith(tvdb))
        out.showTvdbId = idAfter(showGuid, tvdb);
    const Json& media = listOf(metadata, "Media");
    if (!media.empty()) {
        if (std::optional<QString> r = textOf(media[0], "videoResolution")) {
            const bool kept = !r->isEmpty() && (r->back() == u'p' || r->back() == u'k');
            out.resolution = kept ? *r : *r + u'p';
        }
    }
    out.filePath = plexMediaFilePath(metadata);
    out.title = textOf(metadata, "title").value_or(QString());
    out.year = textOf(metadata, "year");
    if (const std::optional<QString> thumb = textOf(metadata, "thumb"))
        out.posterUrl = serverAddress + *thumb;
    if (const std::optional<QString> art = textOf(metadata, "art"))
        out.backdropUrl = serverAddress + *art;
    out.season = integerValueOf(metadata, "parentIndex");
    out.episode = integerValueOf(metadata, "index");
    if (kind == QLatin1String("episode"))
        out.episodeTitle = textOf(metadata, "title");
    out.showName = textOf(metadata, "grandparentTitle");
    if (!out.showName)
        out.showName = textOf(metadata, "parentTitle");
    out.serverGuid = textOf(metadata, "ratingKey");
    out.overview = textOf(metadata, "summary");
    out.serverType = QStringLiteral("plex");
    return out;
}

MediaServerItem tautulliSearchResultFromJson(const Json& result)
{
    requireObject(result, "search result");
    MediaServerItem out;
    out.type = textOf(result, "media_type") == QStringLiteral("show") ? QStringLiteral("TV") : QStringLiteral("Movie");
    out.title = textOf(result, "title").value_or(QString());
    out.year = textOf(result, "year");
    out.serverGuid = textOf(result, "rating_key");
    out.overview = textOf(result, "summary");
    out.serverType = QStringLiteral("tautulli");
    return out;
}

std::optional<QString> tautulliEpisodeFilePath(const Json& child)
{
    const Json& mediaInfo = listOf(child, "media_info");
    if (mediaInfo.empty())
        return std::nullopt;
    requireObject(mediaInfo[0], "media_info entry");
    const Json& parts = listOf(mediaInfo[0], "parts");
    if (parts.empty())
        return std::nullopt;
    requireObject(parts[0], "parts entry");
    return textOf(parts[0], "file");
}

MediaServerItem tautulliEpisodeFromJson(const Json& child)
{
    requireObject(child, "episode");
    MediaServerItem out;
    out.filePath = tautulliEpisodeFilePath(child);
    out.title = textOf(child, "title").value_or(QString());
    out.type = QStringLiteral("TV");
    out.season = integerOf(child, "parent_media_index");
    out.episode = integerOf(child, "media_index");
    out.episodeTitle = textOf(child, "title");
    out.showName = textOf(child, "grandparent_title");
    out.serverGuid = textOf(child, "rating_key");
    out.overview = textOf(child, "summary");
    out.serverType = QStringLiteral("tautulli");
    return out;
}

std::optional<QString> normaliseTautulliResolution(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    if (*value == QLatin1String("4k") || *value == QLatin1String("2160"))
        return QStringLiteral("4K");
    if (value->back() == u'p')
        return *value;
    return *value + u'p';
}

MediaServerItem tautulliItemFromJson(const Json& row)
{
    requireObject(row, "library item");
    MediaServerItem out;
    const QString kind = textOf(row, "media_type").value_or(QString());
    out.type = (kind == QLatin1String("show") || kind == QLatin1String("season") || kind == QLatin1String("episode"))
                   ? QStringLiteral("TV")
                   : QStringLiteral("Movie");
    // The media-info table has no file column; a title is no path.
    out.filePath = textOf(row, "file");
    out.title = textOf(row, "title").value_or(QString());
    out.year = textOf(row, "year");
    out.tmdbId = integerOf(row, "themoviedb_id");
    out.tvdbId = integerOf(row, "thetvdb_id");
    out.season = integerOf(row, "parent_media_index");
    out.episode = integerOf(row, "media_index");
    if (kind == QLatin1String("episode"))
        out.episodeTitle = textOf(row, "title");
    out.showName = textOf(row, "grandparent_title");
    if (!out.showName)
        out.showName = textOf(row, "parent_title");
    out.resolution = normaliseTautulliResolution(textOf(row, "video_resolution"));
    out.fileSize = integerOf(row, "file_size");
    out.serverGuid = textOf(row, "rating_key");
    out.overview = textOf(row, "summary");
    out.serverType = QStringLiteral("tautulli");
    return out;
}

MediaServerLibrary libraryFromVirtualFolder(const Json& folder)
{
    requireObject(folder, "library");
    QString id = textOf(folder, "ItemId").value_or(textOf(folder, "Name").value_or(QString()));
    return library(std::move(id), textOf(folder, "Name").value_or(QString()),
                   textOf(folder, "CollectionType") == QStringLiteral("tvshows"));
}

MediaServerLibrary plexLibraryFromDirectory(const Json& directory)
{
    requireObject(directory, "section");
    return library(textOf(directory, "key").value_or(QString()), textOf(directory, "title").value_or(QString()),
                   textOf(directory, "type") == QStringLiteral("show"));
}

MediaServerLibrary tautulliLibraryFromJson(const Json& row)
{
    requireObject(row, "library");
    return library(textOf(row, "section_id").value_or(QString()), textOf(row, "section_name").value_or(QString()),
                   textOf(row, "section_type") == QStringLiteral("show"));
}

MediaServerActivity plexActivityFromJson(const Json& activity)
{
    requireObject(activity, "activity");
    MediaServerActivity out;
    out.id = textOf(activity, "uuid").value_or(QString());
    out.title = textOf(activity, "title").value_or(QStringLiteral("Unknown activity"));
    out.progress = numberValueOf(activity, "progress").value_or(0.0) / 100.0;
    const QString type = textOf(activity, "type").value_or(QString());
    if (type.contains(QLatin1String("library")) || type.contains(QLatin1String("scanner")))
        out.kind = QStringLiteral("library_scan");
    else if (type.contains(QLatin1String("metadata")) || type.contains(QLatin1String("refresh")))
        out.kind = QStringLiteral("metadata_refresh");
    else if (type.contains(QLatin1String("optimize")) || type.contains(QLatin1String("media")))
        out.kind = QStringLiteral("optimize");
    else
        out.kind = QStringLiteral("other");
    return out;
}

MediaServerActivity tautulliSessionFromJson(const Json& session)
{
    requireObject(session, "session");
    MediaServerActivity out;
    out.id = textOf(session, "session_key").value_or(QString());
    out.title = textOf(session, "full_title").value_or(QStringLiteral("Active stream"));
    out.progress = numberOrNumericTextOf(session, "progress_percent").value_or(0.0) / 100.0;
    out.kind = QStringLiteral("other");
    return out;
}

bool isPlexShowOrSeason(const Json& element)
{
    if (!element.is_object())
        return false;
    const std::optional<QString> type = textOf(element, "type");
    return type == QStringLiteral("show") || type == QStringLiteral("season");
}

QString userItemPath(const QString& userId, const QString& itemId)
{
    return QStringLiteral("/Users/") + QString::fromLatin1(QUrl::toPercentEncoding(userId)) +
           QStringLiteral("/Items/") + QString::fromLatin1(QUrl::toPercentEncoding(itemId));
}

namespace {
bool isAdministrator(const Json& user)
{
    if (!user.is_object() || !user.contains("Policy") || !user["Policy"].is_object())
        return false;
    const Json& policy = user["Policy"];
    return policy.contains("IsAdministrator") && policy["IsAdministrator"].is_boolean() &&
           policy["IsAdministrator"].get<bool>();
}
}  // namespace

std::optional<Json> pickActingUser(const Json& users)
{
    if (!users.is_array() || users.empty())
        return std::nullopt;
    for (const Json& user : users)
        if (isAdministrator(user))
            return user;
    return users[0];
}

std::optional<QString> pickServerUserId(const Json& users)
{
    if (!users.is_array())
        return std::nullopt;
    for (const Json& user : users)
        if (isAdministrator(user))
            if (std::optional<QString> id = textOf(user, "Id"))
                return id;
    for (const Json& user : users)
        if (std::optional<QString> id = textOf(user, "Id"))
            return id;
    return std::nullopt;
}

bool sameMatchName(const Json& result, const QString& wantedTitle)
{
    return textOf(result, "name").value_or(QString()).trimmed().toLower() == wantedTitle.trimmed().toLower();
}

QString scheduledTaskKind(const QString& title)
{
    const QString lower = title.toLower();
    if (lower.contains(QLatin1String("scan")) || lower.contains(QLatin1String("library")))
        return QStringLiteral("library_scan");
    if (lower.contains(QLatin1String("metadata")) || lower.contains(QLatin1String("refresh")))
        return QStringLiteral("metadata_refresh");
    return QStringLiteral("other");
}

}  // namespace pel::servers
