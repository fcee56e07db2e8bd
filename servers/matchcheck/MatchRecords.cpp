// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/MatchRecords.h"

#include "library/parse/MediaName.h"

#include <QFileInfo>

namespace pel::matchcheck {

namespace {

// Turns what a media server reports about a file into findings and issues, carries issues to and
// from JSON, and picks the items an audit has to look at. compareWithFileName weighs the server's
// ids and names against an identity supplied by the caller and yields a finding, which
// copyFindingIntoIssue can then carry into an issue. Titles are compared by the keys
// alphanumericKey builds, with serverNameOf giving the server's side. prepareAuditItems records
// fingerprints and leaves the skipping of unchanged items to filterUnchanged. Nothing is kept
// between calls: all input comes in as arguments.
Json optText(const std::optional<QString>& v)
{
    return v ? Json(toJsonString(*v)) : Json(nullptr);
}
Json optInt(const std::optional<qint64>& v)
{
    return v ? Json(*v) : Json(nullptr);
}
std::optional<QString> textOf(const Json& object, const char* key)
{
    // A missing key, a null and a value of another type all give none. The key test comes first
    // because indexing a const Json needs a key that exists.
    if (!object.contains(key) || !object[key].is_string())
        return std::nullopt;
    return fromJsonString(object[key].get<std::string>());
}
std::optional<qint64> intOf(const Json& object, const char* key)
{
    return object.contains(key) ? jsonInteger(object[key]) : std::nullopt;
}
QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

Json AuditRunResult::toJson() const
{
    Json out = Json::object();
    out["issues"] = issues;
    out["cleared"] = cleared;
    // The key is left out when there is no error, unlike issueToJson, which writes absent values
    // as null.
    if (error)
        out["error"] = toJsonString(*error);
    return out;
}

// Leaves `id` and `status` alone, so an existing issue can be refreshed in place and keep both.
// Everything else is overwritten, also with none where the finding has no value.
void copyFindingIntoIssue(ServerMatchIssue& issue, const ServerMatchFinding& f, const QString& serverName,
                          const QDateTime& now)
{
    issue.filePath = f.filePath;
    issue.serverType = f.serverType;
    issue.serverName = serverName;
    issue.serverTitle = f.serverTitle;
    issue.serverSeason = f.serverSeason;
    issue.serverEpisode = f.serverEpisode;
    issue.serverTmdbId = f.serverTmdbId;
    issue.serverTvdbId = f.serverTvdbId;
    issue.serverGuid = f.serverGuid;
    issue.localTitle = f.localTitle;
    issue.localSeason = f.localSeason;
    issue.localEpisode = f.localEpisode;
    issue.localTmdbId = f.localTmdbId;
    issue.localTvdbId = f.localTvdbId;
    issue.localFilePath = f.localFilePath;
    // The issue's type is a plain text, so a finding without a type becomes an empty one here.
    issue.issueType = f.issueType.value_or(QString());
    issue.suggestedName = f.suggestedName;
    issue.notes = f.notes;
    issue.detectedAt = now;
}

ServerMatchIssue issueFromAuditFinding(const ServerMatchFinding& finding, const QString& serverName,
                                       const QDateTime& now)
{
    ServerMatchIssue issue;
    copyFindingIntoIssue(issue, finding, serverName, now);
    issue.id = 0;
    issue.status = QStringLiteral("open");
    // Has to follow the copy, which would otherwise put the finding's own path back.
    issue.localFilePath = std::nullopt;
    return issue;
}

Json issueToJson(const ServerMatchIssue& i)
{
    Json o = Json::object();
    o["filePath"] = toJsonString(i.filePath);
    o["serverType"] = toJsonString(i.serverType);
    o["serverName"] = toJsonString(i.serverName);
    o["serverTitle"] = optText(i.serverTitle);
    o["serverSeason"] = optInt(i.serverSeason);
    o["serverEpisode"] = optInt(i.serverEpisode);
    o["serverTmdbId"] = optInt(i.serverTmdbId);
    o["serverTvdbId"] = optInt(i.serverTvdbId);
    o["serverGuid"] = optText(i.serverGuid);
    o["localTitle"] = optText(i.localTitle);
    o["localSeason"] = optInt(i.localSeason);
    o["localEpisode"] = optInt(i.localEpisode);
    o["localTmdbId"] = optInt(i.localTmdbId);
    o["localTvdbId"] = optInt(i.localTvdbId);
    o["localFilePath"] = optText(i.localFilePath);
    o["issueType"] = toJsonString(i.issueType);
    o["suggestedName"] = optText(i.suggestedName);
    o["notes"] = optText(i.notes);
    o["status"] = toJsonString(i.status);
    // Converted to UTC before formatting, so the text names the same moment whatever zone the time
    // was held in: 14:00 at +02:00 is written as 12:00:00.000Z. An absent or invalid time becomes
    // null.
    o["detectedAt"] = i.detectedAt && i.detectedAt->isValid()
                          ? Json(toJsonString(i.detectedAt->toUTC().toString(Qt::ISODateWithMs)))
                          : Json(nullptr);
    return o;
}

// `id` is not among the JSON keys, so it stays at the record's default. Numbers and optional texts
// of the wrong type are read as absent, not as errors.
ServerMatchIssue issueFromJson(const Json& o)
{
    ServerMatchIssue i;
    i.filePath = textOf(o, "filePath").value_or(QString());
    i.serverType = textOf(o, "serverType").value_or(QString());
    i.serverName = textOf(o, "serverName").value_or(QString());
    i.serverTitle = textOf(o, "serverTitle");
    i.serverSeason = intOf(o, "serverSeason");
    i.serverEpisode = intOf(o, "serverEpisode");
    i.serverTmdbId = intOf(o, "serverTmdbId");
    i.serverTvdbId = intOf(o, "serverTvdbId");
    i.serverGuid = textOf(o, "serverGuid");
    i.localTitle = textOf(o, "localTitle");
    i.localSeason = intOf(o, "localSeason");
    i.localEpisode = intOf(o, "localEpisode");
    i.localTmdbId = intOf(o, "localTmdbId");
    i.localTvdbId = intOf(o, "localTvdbId");
    i.localFilePath = textOf(o, "localFilePath");
    i.issueType = textOf(o, "issueType").value_or(QString());
    i.suggestedName = textOf(o, "suggestedName");
    i.notes = textOf(o, "notes");
    i.status = textOf(o, "status").value_or(QStringLiteral("open"));
    if (const std::optional<QString> at = textOf(o, "detectedAt")) {
        // A text that does not parse leaves the time unassigned; the rest of the issue is still
        // used.
        const QDateTime parsed = QDateTime::fromString(*at, Qt::ISODateWithMs);
        if (parsed.isValid())
            i.detectedAt = parsed;
    }
    return i;
}

// "S.H.I.E.L.D. 2" becomes "shield2". A title made of punctuation alone gives an empty key, which
// callers that test for containment must rule out first, since every text contains the empty one.
QString alphanumericKey(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const QString lower = text.toLower();
    // By code point, so letters outside the basic plane count as letters.
    for (const char32_t c : lower.toUcs4())
        if (QChar::isLetterOrNumber(c))
            out.append(QString::fromUcs4(&c, 1));
    return out;
}

QString looseTitleKey(const QString& title)
{
    QString text = title.toLower();
    // Must happen before the key is built, because alphanumericKey drops "&". "Law & Order" and
    // "Law and Order" then both end as "lawandorder"; the added spaces vanish again.
    text.replace(QLatin1Char('&'), QStringLiteral(" and "));
    return alphanumericKey(text);
}

// The comparison is exact, so "Plex" with a capital gets the fallback, which is worded to fit the
// middle of a sentence.
QString serverLabel(const QString& kind)
{
    if (kind == u"plex")
        return QStringLiteral("Plex");
    if (kind == u"jellyfin")
        return QStringLiteral("Jellyfin");
    if (kind == u"emby")
        return QStringLiteral("Emby");
    return QStringLiteral("the server");
}

// The label appears twice, as the one who disagrees and as the place to fix it. A missing title
// shows as a pair of empty quotes, and a non-empty `note` follows after a space.
QString userChoiceNote(const std::optional<QString>& libraryTitle, const std::optional<QString>& serverTitle,
                       const QString& serverKind, const QString& note)
{
    const QString label = serverLabel(serverKind);
    QString out = QStringLiteral("You set this to ") + quoted(libraryTitle.value_or(QString())) + QStringLiteral("; ") +
                  label + QStringLiteral(" says ") + quoted(serverTitle.value_or(QString())) +
                  QStringLiteral(". Your choice stands; fix it on ") + label + QLatin1Char('.');
    if (!note.isEmpty())
        out += QLatin1Char(' ') + note;
    return out;
}

std::optional<QString> suggestedNameIfDifferent(const std::optional<QString>& built, const QString& currentName)
{
    // An exact comparison: a name that differs only in case still counts as a suggestion.
    if (!built || built->isEmpty() || *built == currentName)
        return std::nullopt;
    return built;
}

QString seasonEpisodeText(qint64 season, qint64 episode)
{
    // The width of 2 is a minimum that pads with zeros and never cuts: season 1, episode 120 gives
    // "S01E120".
    return QStringLiteral("S%1E%2").arg(season, 2, 10, QLatin1Char('0')).arg(episode, 2, 10, QLatin1Char('0'));
}

QString seasonEpisodeText(std::optional<qint64> season, std::optional<qint64> episode)
{
    // value_or yields plain numbers, so this picks the overload above and does not call itself.
    return seasonEpisodeText(season.value_or(0), episode.value_or(0));
}

QString serverNameOf(const servers::MediaServerItem& item)
{
    // An empty show name counts as missing, so an item with one is named by its title.
    return item.showName && !item.showName->isEmpty() ? *item.showName : item.title;
}

// Absent numbers leave their field empty but keep the separator, so a film with only TMDB id 603
// gives "|603|||" and its name. The file path is not part of it: a rename alone does not change
// the fingerprint. Stored fingerprints are compared as whole texts, so a change to this format
// makes items look changed.
QString itemFingerprint(const servers::MediaServerItem& item)
{
    const auto num = [](const std::optional<qint64>& v) { return v ? QString::number(*v) : QString(); };
    return QStringList{num(item.tvdbId), num(item.tmdbId), num(item.season), num(item.episode), serverNameOf(item)}
        .join(QLatin1Char('|'));
}

namespace {

// Whether the identity names what the server matched: ids first, then titles.
bool identityAgrees(const servers::MediaServerItem& item, const FileNameIdentity& identity)
{
    // The first kind of id that both sides have settles the matter alone. Differing TVDB ids mean
    // disagreement even if the TMDB ids or the names are equal.
    if (identity.tvdbId && item.tvdbId)
        return *identity.tvdbId == *item.tvdbId;
    if (identity.tmdbId && item.tmdbId)
        return *identity.tmdbId == *item.tmdbId;
    const QString serverKey = alphanumericKey(serverNameOf(item));
    // Without a usable main name on either side there is nothing to hold against the server, so
    // this counts as agreement.
    if (alphanumericKey(identity.name).isEmpty() || serverKey.isEmpty())
        return true;
    QStringList names{identity.name};
    names += identity.otherNames;
    for (const QString& name : names) {
        const QString key = alphanumericKey(name);
        // An empty key is contained in every text and would agree with any server name.
        if (key.isEmpty())
            continue;
        // Containment in either direction allows for additions such as a country: "theoffice"
        // agrees with "theofficeus".
        if (key == serverKey || key.contains(serverKey) || serverKey.contains(key))
            return true;
    }
    return false;
}

}  // namespace

// None means either that the item has no path or that there is nothing to report. An item with a
// server id is reported only when a confident identity contradicts it; an item without one is
// always reported.
std::optional<ServerMatchFinding> compareWithFileName(const servers::MediaServerItem& item,
                                                      const std::optional<FileNameIdentity>& identity)
{
    if (!item.filePath || item.filePath->isEmpty())
        return std::nullopt;
    const QString serverName = serverNameOf(item);
    const bool serverHasId = item.tmdbId || item.tvdbId;
    // Below 90 an identity is treated like none when the verdict is chosen, though its name is
    // still recorded as the local title.
    const bool confident = identity && identity->score >= 90;
    const bool tv = identity ? identity->kind == u"TV" : item.type == u"TV";
    // Shows are identified by TVDB id and films by TMDB id, with no fallback to the other. A film
    // whose identity has only a TVDB id therefore ends in a manual case.
    const std::optional<qint64> localId = identity ? (tv ? identity->tvdbId : identity->tmdbId) : std::nullopt;
    const QString idLabel = tv ? QStringLiteral("TVDB") : QStringLiteral("TMDB");

    ServerMatchFinding f;
    f.filePath = *item.filePath;
    f.serverType = item.serverType;
    f.serverTitle = serverName;
    f.serverSeason = item.season;
    f.serverEpisode = item.episode;
    f.serverTmdbId = item.tmdbId;
    f.serverTvdbId = item.tvdbId;
    f.serverGuid = item.serverGuid;
    // A FileNameIdentity carries no season or episode, so the server's numbers stand in for the
    // local ones.
    f.localSeason = item.season;
    f.localEpisode = item.episode;
    if (identity)
        f.localTitle = identity->name;
    const auto withLocalId = [&] {
        if (tv)
            f.localTvdbId = localId;
        else
            f.localTmdbId = localId;
    };
    // Brings its own full stop, as in " (TVDB 123).", so the notes that use it must end with it.
    // It is empty without a local id, and those branches do not use it.
    const QString idText =
        localId ? QStringLiteral(" (") + idLabel + QLatin1Char(' ') + QString::number(*localId) + QStringLiteral(").")
                : QString();

    if (serverHasId) {
        // The order matters: `confident` implies that an identity is present, which makes the
        // dereference after it valid.
        if (!confident || identityAgrees(item, *identity))
            return std::nullopt;
        // With a local id there is something definite to match to; without one the issue can only
        // ask for a manual look.
        if (localId) {
            f.issueType = QStringLiteral("wrong_match");
            withLocalId();
            f.notes = QStringLiteral("Server matched ") + quoted(serverName) +
                      QStringLiteral(" but the file name looks like ") + quoted(identity->name) + idText;
        } else {
            f.issueType = QStringLiteral("no_match_manual");
            f.notes = QStringLiteral("Likely wrong match: server ") + quoted(serverName) +
                      QStringLiteral(" vs file name ") + quoted(identity->name) +
                      QStringLiteral(". Review on the server manually.");
        }
        return f;
    }
    // This test comes first because both later branches dereference `identity`.
    if (!confident) {
        f.issueType = QStringLiteral("no_match_manual");
        f.notes = QStringLiteral("No match on the server, and the file name could not be identified automatically.");
    } else if (localId) {
        f.issueType = QStringLiteral("no_match");
        withLocalId();
        f.notes =
            QStringLiteral("No id on the server; the file name identifies this as ") + quoted(identity->name) + idText;
    } else {
        f.issueType = QStringLiteral("no_match_manual");
        f.notes = QStringLiteral("The file name looks like ") + quoted(identity->name) +
                  QStringLiteral(", but it needs a manual match on the server.");
    }
    return f;
}

namespace {

ParsedContext parseItemPath(const QString& path)
{
    return parseMediaFileName(QFileInfo(path).fileName(), path);
}

}  // namespace

bool namesAgree(const servers::MediaServerItem& item)
{
    if (!item.filePath || item.filePath->isEmpty())
        return false;
    const ParsedContext parsed = parseItemPath(*item.filePath);
    const QString fileKey = alphanumericKey(parsed.value(ParsedKey::showName).toString().trimmed());
    const QString serverKey = alphanumericKey(serverNameOf(item));
    // Unlike identityAgrees, a missing name counts as no agreement here.
    if (fileKey.isEmpty() || serverKey.isEmpty())
        return false;
    return fileKey == serverKey || fileKey.contains(serverKey) || serverKey.contains(fileKey);
}

std::optional<QString> lookupKey(const servers::MediaServerItem& item)
{
    if (!item.filePath || item.filePath->isEmpty())
        return std::nullopt;
    const ParsedContext parsed = parseItemPath(*item.filePath);
    const QString title = parsed.value(ParsedKey::showName).toString().trimmed().toLower();
    if (title.isEmpty())
        return std::nullopt;
    // The prefix keeps a show and a film of the same title apart. Only case and outer spaces are
    // evened out, so titles differing in punctuation have separate keys.
    const bool tv = parsed.value(ParsedKey::type).toString() == u"TV";
    return (tv ? QStringLiteral("tv|") : QStringLiteral("movie|")) + title;
}

// The result does not keep the input order: items that are not "TV" come first, followed by the
// episodes group by group.
QList<servers::MediaServerItem> sampleServerItems(const QList<servers::MediaServerItem>& items)
{
    QList<servers::MediaServerItem> out;
    QList<QString> order;
    QHash<QString, QList<qsizetype>> groups;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const servers::MediaServerItem& item = items[i];
        if (item.type != u"TV") {
            out.append(item);
            continue;
        }
        // A missing season falls into the same group as season 0.
        const QString key =
            serverNameOf(item).trimmed().toLower() + QStringLiteral("|s") + QString::number(item.season.value_or(0));
        auto found = groups.find(key);
        if (found == groups.end()) {
            // Remembers the groups in the order they were first seen, since a QHash has no defined
            // order to walk in.
            order.append(key);
            found = groups.insert(key, {});
        }
        found->append(i);
    }
    for (const QString& key : order) {
        const QList<qsizetype>& group = groups[key];
        if (group.size() <= 2) {
            for (qsizetype at : group)
                out.append(items[at]);
        } else {
            // The first and the middle item as listed: a group of 10 gives indexes 0 and 5, a
            // group of 3 gives 0 and 1.
            out.append(items[group[0]]);
            out.append(items[group[group.size() / 2]]);
        }
    }
    return out;
}

PreparedItems prepareAuditItems(QList<servers::MediaServerItem> items, QHash<QString, QString> fingerprints,
                                const QHash<QString, QString>& stored, const QSet<QString>& flagged, bool incremental)
{
    PreparedItems out;
    // Runs over all items before any are filtered or moved away, so skipped items have their
    // fingerprint in the result too. If two items share a server id, the later one's fingerprint
    // stays.
    for (const servers::MediaServerItem& item : items)
        if (item.serverGuid && !item.serverGuid->isEmpty())
            fingerprints.insert(*item.serverGuid, itemFingerprint(item));
    out.fingerprints = std::move(fingerprints);
    // With nothing stored yet, an incremental run checks everything, as a full one does.
    if (incremental && !stored.isEmpty()) {
        UnchangedFilter filtered = filterUnchanged(stored, items, flagged);
        out.unchanged = filtered.skipped;
        out.toCheck = std::move(filtered.toCheck);
    } else {
        out.toCheck = std::move(items);
    }
    return out;
}

UnchangedFilter filterUnchanged(const QHash<QString, QString>& stored, const QList<servers::MediaServerItem>& items,
                                const QSet<QString>& flagged)
{
    UnchangedFilter out;
    for (const servers::MediaServerItem& item : items) {
        // A flagged id is checked again even if its fingerprint is the same.
        if (item.serverGuid && !item.serverGuid->isEmpty() && !flagged.contains(*item.serverGuid)) {
            const auto found = stored.constFind(*item.serverGuid);
            // An id that was never stored and one whose fingerprint has changed both fall through
            // to the check.
            if (found != stored.constEnd() && *found == itemFingerprint(item)) {
                ++out.skipped;
                continue;
            }
        }
        out.toCheck.append(item);
    }
    return out;
}

}  // namespace pel::matchcheck
