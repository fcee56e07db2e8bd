// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/tracks/TrackPlan.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace pel {

namespace track_plan {

// The track objects are those of the stored inventory, so one reader and one
// writer serve both.
Json tracksJson(const QList<MediaTrack>& tracks)
{
    // Saves track plans as JSON, reads them back, and carries a plan through a remux with ffmpeg.
    // StreamReadout::fromProbe boils a probe down to video count, running time and tracks;
    // tracksChangedText compares the source's readout with the plan, trackSurgeryRemuxArgs builds
    // the command, and surgeryMismatchText compares the new file's readout with plan and source.
    // Both checks return nothing when all agrees and a text otherwise. A plan names tracks by
    // their stream index in the source, so its arguments fit only while the source still has those
    // tracks.
    TrackInventory inventory;
    inventory.tracks = tracks;
    // toJson gives text, so it is parsed again to nest the array in the plan's own object.
    return parseJson(inventory.toJson()).value_or(Json::object()).value("tracks", Json::array());
}

std::optional<QList<MediaTrack>> tracksFrom(const Json& object, const char* key)
{
    // A missing or null list reads as empty; only a value of the wrong type is an error.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return QList<MediaTrack>{};
    if (!it->is_array())
        return std::nullopt;
    for (const Json& e : *it)
        if (!e.is_object())
            return std::nullopt;
    // TrackInventory::decode reads a whole stored inventory, so the bare array is wrapped in that
    // form first.
    Json wrapped = Json::object();
    wrapped["schema"] = "pel-track-inventory";
    wrapped["version"] = 1;
    wrapped["tracks"] = *it;
    const std::optional<TrackInventory> inventory = TrackInventory::decode(QString::fromUtf8(dumpJson(wrapped, -1)));
    if (!inventory)
        return std::nullopt;
    return inventory->tracks;
}

// A number truncated to an integer; nullopt-of-nullopt marks a wrong type.
std::optional<std::optional<int>> indexFrom(const Json& object, const char* key)
{
    const auto it = object.find(key);
    // Built in place: a copied empty inner value reads as uninitialised to
    // the optimiser.
    if (it == object.end() || it->is_null())
        return std::optional<std::optional<int>>(std::in_place);
    if (!it->is_number())
        return std::nullopt;
    const double d = it->get<double>();
    // The limit lies below the largest 32-bit int, 2,147,483,647, so the cast cannot overflow; 3.9
    // becomes 3.
    if (!std::isfinite(d) || std::abs(d) > 2.0e9)
        return std::nullopt;
    return std::optional<int>(static_cast<int>(d));
}

// Gives for example "1|audio|aac". Language, title and flags are left out, so retagging a file
// does not make its plan stale.
QString trackKey(const MediaTrack& t)
{
    return QString::number(t.index) + u'|' + t.kind + u'|' + t.codec;
}

QString countedTracks(int n, const char* one, const char* many)
{
    return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

bool isMp4FamilyPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString ext = (dot < 0 ? path : path.mid(dot + 1)).toLower();
    return ext == QLatin1String("mp4") || ext == QLatin1String("m4v") || ext == QLatin1String("mov");
}

}  // namespace track_plan

using namespace track_plan;

QString TrackPlan::toJson() const
{
    Json j = Json::object();
    j["keptAudio"] = tracksJson(keptAudio);
    j["keptSubtitles"] = tracksJson(keptSubtitles);
    j["dropped"] = tracksJson(dropped);
    // No default is written as null, which indexFrom reads back as an empty index.
    j["defaultAudioIndex"] = defaultAudioIndex ? Json(*defaultAudioIndex) : Json(nullptr);
    j["defaultSubtitleIndex"] = defaultSubtitleIndex ? Json(*defaultSubtitleIndex) : Json(nullptr);
    // A set has no dependable order; sorting makes equal plans give the same list.
    QList<int> forced(forcedSubtitleIndices.begin(), forcedSubtitleIndices.end());
    std::sort(forced.begin(), forced.end());
    Json list = Json::array();
    for (int i : forced)
        list.push_back(i);
    j["forcedSubtitleIndices"] = list;
    j["flagsChange"] = flagsChange;
    if (refusedReason)
        j["refusedReason"] = toJsonString(*refusedReason);
    return QString::fromUtf8(dumpJson(j, -1));
}

std::optional<TrackPlan> TrackPlan::fromJson(const QString& text)
{
    const std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& j = *parsed;
    TrackPlan plan;
    const auto audio = tracksFrom(j, "keptAudio");
    const auto subtitles = tracksFrom(j, "keptSubtitles");
    const auto dropped = tracksFrom(j, "dropped");
    const auto defaultAudio = indexFrom(j, "defaultAudioIndex");
    const auto defaultSubtitle = indexFrom(j, "defaultSubtitleIndex");
    // The inner value of an index may be empty, meaning no default. Only an empty outer value, a
    // wrong type, rejects the plan.
    if (!audio || !subtitles || !dropped || !defaultAudio || !defaultSubtitle)
        return std::nullopt;
    plan.keptAudio = *audio;
    plan.keptSubtitles = *subtitles;
    plan.dropped = *dropped;
    plan.defaultAudioIndex = *defaultAudio;
    plan.defaultSubtitleIndex = *defaultSubtitle;
    if (const auto it = j.find("forcedSubtitleIndices"); it != j.end()) {
        if (!it->is_array())
            return std::nullopt;
        for (const Json& e : *it) {
            // indexFrom looks values up by key, so each element is put in a small object to get
            // the same range checks. A null is refused here, since an entry in this list must be a
            // number.
            Json holder = Json::object();
            holder["v"] = e;
            const auto index = indexFrom(holder, "v");
            if (!index || !*index)
                return std::nullopt;
            plan.forcedSubtitleIndices.insert(**index);
        }
    }
    if (const auto it = j.find("refusedReason"); it != j.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        plan.refusedReason = pel::fromJson(*it);
    }
    // More lenient than the fields above: anything but a true boolean reads as false and does not
    // reject the plan.
    if (const auto it = j.find("flagsChange"); it != j.end())
        plan.flagsChange = it->is_boolean() && it->get<bool>();
    return plan;
}

StreamReadout StreamReadout::fromProbe(const Json& probe)
{
    StreamReadout r;
    if (const auto streams = probe.find("streams"); streams != probe.end() && streams->is_array()) {
        for (const Json& s : *streams) {
            if (!s.is_object() || s.value("codec_type", Json()) != Json("video"))
                continue;
            bool cover = false;
            // Cover art is listed as a video stream with attached_pic set, and must not count as
            // real video. A stream without a disposition does count.
            if (const auto d = s.find("disposition"); d != s.end() && d->is_object())
                if (const auto a = d->find("attached_pic"); a != d->end())
                    cover = *a == Json(1) || *a == Json(true);
            if (!cover)
                ++r.videoStreamCount;
        }
    }
    if (const auto format = probe.find("format"); format != probe.end() && format->is_object()) {
        if (const auto d = format->find("duration"); d != format->end()) {
            // The duration may be a string or a number; both are turned into text so that one
            // parse serves. Text such as "N/A" fails it and leaves the duration empty.
            const QString text = d->is_string() ? fromJson(*d) : QString::fromStdString(d->dump());
            bool ok = false;
            const double seconds = text.toDouble(&ok);
            if (ok && std::isfinite(seconds))
                r.durationSeconds = seconds;
        }
    }
    // A probe whose tracks cannot be read yields an empty inventory, so tracksChangedText reports
    // any plan that lists tracks as out of date.
    try {
        r.tracks = TrackInventory::fromProbe(probe);
    } catch (const std::exception&) {
        r.tracks = {};
    }
    return r;
}

std::optional<QString> tracksChangedText(const TrackPlan& plan, const StreamReadout& source)
{
    QSet<QString> planned;
    // Dropped tracks are included, because the plan as a whole must account for each track the
    // file had when scanned.
    for (const QList<MediaTrack>* list : {&plan.keptAudio, &plan.keptSubtitles, &plan.dropped})
        for (const MediaTrack& t : *list)
            planned.insert(trackKey(t));
    QSet<QString> present;
    for (const MediaTrack& t : source.tracks.tracks)
        present.insert(trackKey(t));
    // Equal size plus containment means the sets are equal, whatever the order of the tracks.
    if (planned.size() == present.size() && planned.contains(present))
        return std::nullopt;
    return QStringLiteral(
        "The file's tracks have changed since it was last scanned, so the plan no longer matches it. Nothing was "
        "changed. Scan the library again, then queue it from Tracks again.");
}

std::optional<QString> surgeryMismatchText(const StreamReadout& n, const TrackPlan& plan, const StreamReadout& s)
{
    QStringList phrases;
    // Extra video streams pass, fewer do not, and a result without any video is a mismatch even if
    // the source had none.
    if (n.videoStreamCount < s.videoStreamCount || n.videoStreamCount == 0)
        phrases << QStringLiteral("has %1 of %2 video %3")
                       .arg(n.videoStreamCount)
                       .arg(s.videoStreamCount)
                       .arg(s.videoStreamCount == 1 ? QStringLiteral("stream") : QStringLiteral("streams"));
    const int audio = static_cast<int>(n.tracks.audioTracks().size());
    // Only the number of tracks is compared, not their language or codec.
    if (audio != plan.keptAudio.size())
        phrases << QStringLiteral("has ") + countedTracks(audio, "audio track", "audio tracks") +
                       QStringLiteral(" where %1 were to be kept").arg(plan.keptAudio.size());
    const int subtitles = static_cast<int>(n.tracks.subtitleTracks().size());
    if (subtitles != plan.keptSubtitles.size())
        phrases << QStringLiteral("has ") + countedTracks(subtitles, "subtitle track", "subtitle tracks") +
                       QStringLiteral(" where %1 were to be kept").arg(plan.keptSubtitles.size());
    // Without a usable running time for the source there is nothing to compare with, so the check
    // is skipped.
    if (s.durationSeconds && *s.durationSeconds > 0) {
        // One percent of the source's length but at least a second: 1 second for a 90-second clip,
        // 72 seconds for two hours.
        const double tolerance = std::max(1.0, *s.durationSeconds * 0.01);
        if (!n.durationSeconds)
            phrases << QStringLiteral("has no running time");
        else if (std::abs(*n.durationSeconds - *s.durationSeconds) > tolerance)
            phrases << QStringLiteral("runs ") + formatRunningTime(*n.durationSeconds) +
                           QStringLiteral(" where the original runs ") + formatRunningTime(*s.durationSeconds);
    }
    if (phrases.isEmpty())
        return std::nullopt;
    return phrases.join(QStringLiteral(", and "));
}

QString formatRunningTime(double seconds)
{
    // Rounded before splitting, so 59.6 gives "1:00" and not "0:60"; 3725.4 gives "1:02:05".
    const qint64 total = std::llround(seconds);
    const qint64 h = total / 3600;
    const qint64 m = (total % 3600) / 60;
    const qint64 s = total % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (h == 0)
        return QString::number(m) + u':' + two(s);
    return QString::number(h) + u':' + two(m) + u':' + two(s);
}

QStringList trackSurgeryRemuxArgs(const QString& input, const QString& output, const TrackPlan& plan)
{
    const bool mp4 = isMp4FamilyPath(output);
    QStringList a{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                  QStringLiteral("-i"), input};
    // The capital V leaves out attached pictures, while the small v used for the MP4 family takes
    // them along as video streams.
    a << QStringLiteral("-map") << (mp4 ? QStringLiteral("0:v") : QStringLiteral("0:V"));
    // The order of the maps sets the order of the output streams: audio, then subtitles, each as
    // in the plan. The disposition options below count on it.
    for (const QList<MediaTrack>* list : {&plan.keptAudio, &plan.keptSubtitles})
        for (const MediaTrack& t : *list)
            a << QStringLiteral("-map") << QStringLiteral("0:%1").arg(t.index);
    // The question mark makes the map optional; without it ffmpeg would stop on a file that has no
    // attachments.
    if (!mp4)
        a << QStringLiteral("-map") << QStringLiteral("0:t?");
    a << QStringLiteral("-map_metadata") << QStringLiteral("0") << QStringLiteral("-map_chapters")
      << QStringLiteral("0") << QStringLiteral("-c") << QStringLiteral("copy");
    // Here j counts output audio streams, not source indices. With 2, 1 kept and 2 as default, a:0
    // gets "+default" and a:1 "-default". The signs change only the named flag and leave the
    // others as copied.
    for (qsizetype j = 0; j < plan.keptAudio.size(); ++j)
        a << QStringLiteral("-disposition:a:%1").arg(j)
          << (plan.keptAudio[j].index == plan.defaultAudioIndex ? QStringLiteral("+default")
                                                                : QStringLiteral("-default"));
    for (qsizetype j = 0; j < plan.keptSubtitles.size(); ++j) {
        const int index = plan.keptSubtitles[j].index;
        // Both flags go into one value, such as "-default+forced", because a second disposition
        // option for the same stream would replace the first.
        a << QStringLiteral("-disposition:s:%1").arg(j)
          << QString(index == plan.defaultSubtitleIndex ? QStringLiteral("+default") : QStringLiteral("-default")) +
                 (plan.forcedSubtitleIndices.contains(index) ? QStringLiteral("+forced") : QStringLiteral("-forced"));
    }
    // Must come last, as ffmpeg applies the options before a file name to that file.
    a << output;
    return a;
}

}  // namespace pel
