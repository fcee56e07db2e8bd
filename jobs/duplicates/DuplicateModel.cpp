// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/DuplicateModel.h"

#include "core/types/PelError.h"
#include "library/probe/ProbeOutput.h"

#include <cmath>

namespace pel::dup {

namespace {

// An empty optional leaves the key out instead of writing null, and optText reads a missing key
// back as empty, so the round trip holds. A text that is present but empty is still written.
void putText(Json& j, const char* key, const std::optional<QString>& v)
{
    if (v)
        j[key] = toJsonString(*v);
}

void putInt(Json& j, const char* key, const std::optional<qint64>& v)
{
    if (v)
        j[key] = *v;
}

// For required texts: a missing key, a null and a value of another type all throw the same error,
// which names the key.
QString needText(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        throw PelError(QStringLiteral("%1 is not a text").arg(QString::fromLatin1(key)));
    return fromJson(*it);
}

// Missing and null both mean "no value"; a value of any other type throws, so damaged data is not
// mistaken for an absent field.
std::optional<QString> optText(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw PelError(QStringLiteral("%1 is not a text").arg(QString::fromLatin1(key)));
    return fromJson(*it);
}

std::optional<qint64> optInt(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw PelError(QStringLiteral("%1 is not a number").arg(QString::fromLatin1(key)));
    // A number stored with a fraction is accepted and cut toward zero: 3.9 gives 3 and -3.9 gives
    // -3.
    if (it->is_number_float())
        return qint64(std::trunc(it->get<double>()));
    return it->get<qint64>();
}

}  // namespace

// The short keys are the stored format and must match those in fromJson; renaming one on one side
// makes an optional field silently read back as empty. Path, name, kind and id are written
// unconditionally because fromJson insists on them.
Json DuplicateCopy::toJson() const
{
    Json j = Json::object();
    j["p"] = toJsonString(path);
    j["n"] = toJsonString(fileName);
    j["m"] = toJsonString(kind);
    j["id"] = id;
    putInt(j, "sz", size);
    putText(j, "res", resolution);
    putText(j, "h", hash);
    putText(j, "show", show);
    putInt(j, "s", season);
    putInt(j, "ep", episode);
    putText(j, "ti", title);
    putText(j, "y", year);
    putText(j, "qv", qualityVerdict);
    if (qualityScore)
        j["qs"] = *qualityScore;
    putText(j, "vc", videoCodec);
    putInt(j, "br", bitrate);
    putText(j, "vt", versionTag);
    putText(j, "fi", fileIdentity);
    putInt(j, "lc", linkCount);
    // Left out when empty; fromJson then keeps its default empty list, so both forms compare
    // equal.
    if (!also.isEmpty()) {
        Json list = Json::array();
        for (const QString& p : also)
            list.push_back(toJsonString(p));
        j["also"] = list;
    }
    // The track inventory is stored as one text holding its own JSON, not as a nested object; it
    // is decoded only when subtitleLanguages needs it.
    putText(j, "tj", tracksJson);
    putText(j, "is", integrityStatus);
    putText(j, "mk", matchKey);
    return j;
}

DuplicateCopy DuplicateCopy::fromJson(const Json& j)
{
    if (!j.is_object())
        throw PelError(QStringLiteral("a copy is not an object"));
    DuplicateCopy c;
    c.path = needText(j, "p");
    c.fileName = needText(j, "n");
    c.kind = needText(j, "m");
    // optInt throws by itself on a wrong type, so the check below catches the remaining cases, a
    // missing or null id.
    const std::optional<qint64> id = optInt(j, "id");
    if (!id)
        throw PelError(QStringLiteral("id is not a number"));
    c.id = *id;
    c.size = optInt(j, "sz");
    c.resolution = optText(j, "res");
    c.hash = optText(j, "h");
    c.show = optText(j, "show");
    c.season = optInt(j, "s");
    c.episode = optInt(j, "ep");
    c.title = optText(j, "ti");
    c.year = optText(j, "y");
    c.qualityVerdict = optText(j, "qv");
    if (const auto qs = j.find("qs"); qs != j.end() && !qs->is_null()) {
        // Whole numbers pass too: a stored 80 becomes 80.0.
        if (!qs->is_number())
            throw PelError(QStringLiteral("qs is not a number"));
        c.qualityScore = qs->get<double>();
    }
    c.videoCodec = optText(j, "vc");
    c.bitrate = optInt(j, "br");
    c.versionTag = optText(j, "vt");
    c.fileIdentity = optText(j, "fi");
    c.linkCount = optInt(j, "lc");
    if (const auto also = j.find("also"); also != j.end() && !also->is_null()) {
        if (!also->is_array())
            throw PelError(QStringLiteral("also is not a list"));
        for (const Json& p : *also) {
            if (!p.is_string())
                throw PelError(QStringLiteral("also holds a value that is not a text"));
            // The namespace is spelled out because a plain fromJson would find this struct's own
            // static method, which takes an object and returns a copy.
            c.also << pel::fromJson(p);
        }
    }
    c.tracksJson = optText(j, "tj");
    c.integrityStatus = optText(j, "is");
    c.matchKey = optText(j, "mk");
    return c;
}

// The status is compared by exact spelling. A copy with no status, or with any other one, counts
// as not flagged.
bool DuplicateCopy::hasAttentionFlag() const
{
    return integrityStatus &&
           (*integrityStatus == QLatin1String("structuralError") || *integrityStatus == QLatin1String("hashMismatch") ||
            *integrityStatus == QLatin1String("fileNotFound"));
}

// An empty set has several meanings: no subtitle tracks, tracks without a language, or an
// inventory that did not decode.
QSet<QString> DuplicateCopy::subtitleLanguages() const
{
    QSet<QString> out;
    const std::optional<TrackInventory> inv = TrackInventory::decode(tracksJson);
    if (!inv)
        return out;
    for (const MediaTrack& t : inv->subtitleTracks()) {
        // Trimming and lower case merge " ENG" with "eng", but different codes for one language,
        // such as "en" and "eng", stay separate entries.
        const QString l = t.language.value_or(QString()).trimmed().toLower();
        if (!l.isEmpty())
            out.insert(l);
    }
    return out;
}

QString groupTypeName(DuplicateGroupType type)
{
    switch (type) {
        case DuplicateGroupType::contentDuplicate: return QStringLiteral("contentDuplicate");
        case DuplicateGroupType::namingDuplicate: return QStringLiteral("namingDuplicate");
        case DuplicateGroupType::both: return QStringLiteral("both");
        case DuplicateGroupType::sameMatch: return QStringLiteral("sameMatch");
    }
    // Reached only if the value is none of the enumerators, for instance after a cast from an
    // integer.
    return QStringLiteral("both");
}

DuplicateGroupType groupTypeFromName(const QString& name)
{
    // Searches through groupTypeName, so the spellings live in one place. A new type must be added
    // to this list as well, or its stored name would read back as `both`.
    for (DuplicateGroupType t : {DuplicateGroupType::contentDuplicate, DuplicateGroupType::namingDuplicate,
                                 DuplicateGroupType::both, DuplicateGroupType::sameMatch})
        if (groupTypeName(t) == name)
            return t;
    return DuplicateGroupType::both;
}

Json DuplicateGroup::toJson() const
{
    Json j = Json::object();
    j["t"] = toJsonString(groupTypeName(type));
    j["k"] = toJsonString(key);
    Json list = Json::array();
    for (const DuplicateCopy& c : copies)
        list.push_back(c.toJson());
    j["e"] = list;
    return j;
}

DuplicateGroup DuplicateGroup::fromJson(const Json& j)
{
    if (!j.is_object())
        throw PelError(QStringLiteral("a group is not an object"));
    DuplicateGroup g;
    const auto t = j.find("t");
    // Unlike the key and the copies, a missing or non-text type is no error; it falls back to
    // `both`.
    g.type = groupTypeFromName(t != j.end() && t->is_string() ? pel::fromJson(*t) : QString());
    g.key = needText(j, "k");
    const auto e = j.find("e");
    if (e == j.end() || !e->is_array())
        throw PelError(QStringLiteral("e is not a list"));
    // One malformed copy throws and so rejects the whole group. An empty list is accepted.
    for (const Json& c : *e)
        g.copies << DuplicateCopy::fromJson(c);
    return g;
}

QStringList DuplicateGroup::resolutions() const
{
    QStringList out;
    // Resolutions are compared as exact text: 1080p, 720p, 1080p gives two entries, while "1080p"
    // and "1080P" would count as different.
    for (const DuplicateCopy& c : copies)
        if (c.resolution && !c.resolution->isEmpty() && !out.contains(*c.resolution))
            out << *c.resolution;
    return out;
}

bool DuplicateGroup::isResolutionVariantGroup() const
{
    return type != DuplicateGroupType::contentDuplicate && resolutions().size() >= 2;
}

Json DuplicateRecommendation::toJson() const
{
    Json j = Json::object();
    j["r"] = keep.toJson();
    Json list = Json::array();
    for (const DuplicateCopy& c : others)
        list.push_back(c.toJson());
    j["o"] = list;
    j["why"] = toJsonString(reason);
    return j;
}

DuplicateRecommendation DuplicateRecommendation::fromJson(const Json& j)
{
    if (!j.is_object())
        throw PelError(QStringLiteral("a recommendation is not an object"));
    DuplicateRecommendation r;
    const auto keep = j.find("r");
    if (keep == j.end())
        throw PelError(QStringLiteral("r is missing"));
    // A value that is not an object is rejected inside this call, so only a missing key is checked
    // above.
    r.keep = DuplicateCopy::fromJson(*keep);
    const auto o = j.find("o");
    if (o == j.end() || !o->is_array())
        throw PelError(QStringLiteral("o is not a list"));
    for (const Json& c : *o)
        r.others << DuplicateCopy::fromJson(c);
    // The reason may be missing or null and then becomes an empty text; a value of another type
    // still throws.
    r.reason = optText(j, "why").value_or(QString());
    return r;
}

// Builds a key that is equal for copies matched to the same item. For example, an episode with
// tvdbId 0, tmdbId 50, season 1 and episode 2 gives "episode:tmdb:50:s1e2".
std::optional<QString> duplicateMatchKey(const QString& kind, const std::optional<QString>& matchStatus,
                                         std::optional<qint64> tvdbId, std::optional<qint64> tmdbId,
                                         std::optional<qint64> season, std::optional<qint64> episode)
{
    // An absent status also differs from the text, so it yields no key.
    if (matchStatus != QStringLiteral("Matched"))
        return std::nullopt;
    QString id;
    // Ids below 1 count as absent. The tvdb id wins when both are usable, and the prefix keeps
    // equal numbers from the two sources apart.
    if (tvdbId && *tvdbId >= 1)
        id = QStringLiteral("tvdb:") + QString::number(*tvdbId);
    else if (tmdbId && *tmdbId >= 1)
        id = QStringLiteral("tmdb:") + QString::number(*tmdbId);
    else
        return std::nullopt;
    // Returns before the season and episode check, since a movie needs neither.
    if (kind == QLatin1String("movie"))
        return QStringLiteral("movie:") + id;
    // Each kind other than "movie" needs both numbers; without them, different episodes of one
    // show would share a key. Season 0 is a valid value here, as only presence is tested.
    if (!season || !episode)
        return std::nullopt;
    return QStringLiteral("episode:%1:s%2e%3").arg(id).arg(*season).arg(*episode);
}

// Units step by 1024: 1536 gives "1.5 KB" and 1610612736 gives "1.50 GB".
QString formatBytes(qint64 bytes)
{
    const double b = double(bytes);
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return QString::number(b / 1024.0, 'f', 1) + QStringLiteral(" KB");
    // Tested before the MB line, which takes everything left over, from 1 MB up to just below 1
    // GB.
    if (bytes >= qint64(1024) * 1024 * 1024)
        return QString::number(b / (1024.0 * 1024.0 * 1024.0), 'f', 2) + QStringLiteral(" GB");
    return QString::number(b / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

// Only exactly 1 takes the singular, so zero reads "0 copies".
QString countText(qint64 n, const QString& one, const QString& many)
{
    return QString::number(n) + u' ' + (n == 1 ? one : many);
}

}  // namespace pel::dup
