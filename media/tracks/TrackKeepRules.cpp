// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/tracks/TrackKeepRules.h"

#include "core/types/Enum.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace pel {

// Works out which audio and subtitle tracks of a file to keep, which to drop and which to mark
// default, then estimates the space freed and words the outcome. planTrackSurgery turns an
// inventory and the rules into a plan; the predicates sort that plan into one of four cases;
// estimateSpaceFreed measures its dropped tracks, and its result goes into the summary texts. An
// empty estimate means "not known" throughout and is kept apart from zero. Nothing is remembered
// between calls except constant lookup tables built on first use.
QString defaultSubtitlePolicyName(DefaultSubtitlePolicy policy)
{
    return enumName(policy);
}

QString defaultSubtitlePolicyLabel(DefaultSubtitlePolicy policy)
{
    return QString::fromUtf8(enumEntry(policy).label);
}

// The default-subtitle policy is written by its key, such as "forcedOnly", not by its label, so
// rewording the label does not alter the JSON.
Json TrackKeepRules::toJson() const
{
    auto codes = [](const QStringList& list) {
        Json a = Json::array();
        for (const QString& c : list)
            a.push_back(c.toStdString());
        return a;
    };
    Json j = Json::object();
    j["keepAudioLanguages"] = codes(keepAudioLanguages);
    j["keepSubtitleLanguages"] = codes(keepSubtitleLanguages);
    j["keepForcedSubs"] = keepForcedSubs;
    j["dropCommentary"] = dropCommentary;
    j["keepUntaggedAudio"] = keepUntaggedAudio;
    j["keepUntaggedSubtitles"] = keepUntaggedSubtitles;
    j["defaultSubtitle"] = defaultSubtitlePolicyName(defaultSubtitle).toStdString();
    return j;
}

QString languageNameForCode(const QString& code)
{
    // Built on the first call and shared afterwards. Languages with two codes need a row for each,
    // because the lookup is an exact match.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> n;
        const std::pair<const char*, const char*> rows[] = {
            {"afr", "Afrikaans"},
            {"alb", "Albanian"},
            {"sqi", "Albanian"},
            {"amh", "Amharic"},
            {"ara", "Arabic"},
            {"arm", "Armenian"},
            {"hye", "Armenian"},
            {"aze", "Azerbaijani"},
            {"baq", "Basque"},
            {"eus", "Basque"},
            {"bel", "Belarusian"},
            {"ben", "Bengali"},
            {"bos", "Bosnian"},
            {"bul", "Bulgarian"},
            {"bur", "Burmese"},
            {"mya", "Burmese"},
            {"cat", "Catalan"},
            {"chi", "Chinese"},
            {"zho", "Chinese"},
            {"hrv", "Croatian"},
            {"cze", "Czech"},
            {"ces", "Czech"},
            {"dan", "Danish"},
            {"dut", "Dutch"},
            {"nld", "Dutch"},
            {"eng", "English"},
            {"est", "Estonian"},
            {"fil", "Filipino"},
            {"fin", "Finnish"},
            {"fre", "French"},
            {"fra", "French"},
            {"geo", "Georgian"},
            {"kat", "Georgian"},
            {"ger", "German"},
            {"deu", "German"},
            {"gre", "Greek"},
            {"ell", "Greek"},
            {"heb", "Hebrew"},
            {"hin", "Hindi"},
            {"hun", "Hungarian"},
            {"ice", "Icelandic"},
            {"isl", "Icelandic"},
            {"ind", "Indonesian"},
            {"gle", "Irish"},
            {"ita", "Italian"},
            {"jpn", "Japanese"},
            {"kan", "Kannada"},
            {"kaz", "Kazakh"},
            {"khm", "Khmer"},
            {"kor", "Korean"},
            {"lao", "Lao"},
            {"lat", "Latin"},
            {"lav", "Latvian"},
            {"lit", "Lithuanian"},
            {"mac", "Macedonian"},
            {"mkd", "Macedonian"},
            {"may", "Malay"},
            {"msa", "Malay"},
            {"mal", "Malayalam"},
            {"mar", "Marathi"},
            {"mon", "Mongolian"},
            {"nep", "Nepali"},
            {"nor", "Norwegian"},
            {"nob", "Norwegian Bokmål"},
            {"nno", "Norwegian Nynorsk"},
            {"per", "Persian"},
            {"fas", "Persian"},
            {"pol", "Polish"},
            {"por", "Portuguese"},
            {"pan", "Punjabi"},
            {"rum", "Romanian"},
            {"ron", "Romanian"},
            {"rus", "Russian"},
            {"srp", "Serbian"},
            {"sin", "Sinhala"},
            {"slo", "Slovak"},
            {"slk", "Slovak"},
            {"slv", "Slovenian"},
            {"som", "Somali"},
            {"spa", "Spanish"},
            {"swa", "Swahili"},
            {"swe", "Swedish"},
            {"tgl", "Tagalog"},
            {"tam", "Tamil"},
            {"tel", "Telugu"},
            {"tha", "Thai"},
            {"tur", "Turkish"},
            {"ukr", "Ukrainian"},
            {"urd", "Urdu"},
            {"uzb", "Uzbek"},
            {"vie", "Vietnamese"},
            {"wel", "Welsh"},
            {"cym", "Welsh"},
            {"yid", "Yiddish"},
            {"zul", "Zulu"},
            {"mul", "Multiple languages"},
            {"zxx", "No linguistic content"},
        };
        for (const auto& [c, name] : rows)
            n.insert(QString::fromLatin1(c), QString::fromUtf8(name));
        return n;
    }();
    // " FRE " is looked up as "fre" and gives "French"; an unlisted "xyz" comes back as "XYZ", and
    // an empty code stays empty.
    const QString c = code.trimmed().toLower();
    const auto it = names.constFind(c);
    return it == names.constEnd() ? code.trimmed().toUpper() : *it;
}

// This test comes first in the three predicates below, so exactly one of the four holds for any
// plan. That matters for plans read from JSON, which may carry a refusal and dropped tracks
// together.
bool isRefusedPlan(const TrackPlan& plan)
{
    return plan.refusedReason.has_value();
}
bool hasRemovals(const TrackPlan& plan)
{
    return !isRefusedPlan(plan) && !plan.dropped.isEmpty();
}
bool isFlagOnlyFix(const TrackPlan& plan)
{
    return !isRefusedPlan(plan) && plan.dropped.isEmpty() && plan.flagsChange;
}
bool isNothingToChange(const TrackPlan& plan)
{
    return !isRefusedPlan(plan) && plan.dropped.isEmpty() && !plan.flagsChange;
}

namespace {

// Judged by title alone: the stem matches both "Commentary" and "Commentaries" in any case, and an
// untitled track never counts. With dropCommentary off, nothing does.
bool isCommentary(const MediaTrack& t, const TrackKeepRules& rules)
{
    return rules.dropCommentary && t.title && t.title->contains(QLatin1String("commentar"), Qt::CaseInsensitive);
}

// A track's identity within a file is its stream index; two tracks may share language, codec and
// title.
bool containsIndex(const QList<MediaTrack>& list, int index)
{
    return std::any_of(list.begin(), list.end(), [&](const MediaTrack& t) { return t.index == index; });
}

// Only the codes from the rules are lowered, so the matching relies on track languages being in
// lower case already.
QStringList lowered(const QStringList& codes)
{
    QStringList out;
    for (const QString& c : codes)
        out << c.toLower();
    return out;
}

// Returns the first flagged track in file order, even if several carry the default flag.
std::optional<int> firstDefaultIndex(const QList<MediaTrack>& tracks)
{
    for (const MediaTrack& t : tracks)
        if (t.isDefault)
            return t.index;
    return std::nullopt;
}

}  // namespace

// Runs in a fixed order: sort the audio, refuse if none is left, sort the subtitles, choose the
// defaults, then compare them with the file's present flags. Each audio or subtitle track ends up
// either kept or dropped, never both.
TrackPlan planTrackSurgery(const TrackInventory& inventory, const TrackKeepRules& rules)
{
    const QList<MediaTrack> audio = inventory.audioTracks();
    const QList<MediaTrack> subtitles = inventory.subtitleTracks();
    TrackPlan plan;

    // The outer loop runs over the languages, so kept tracks follow the user's order of
    // preference, not the file's. With rules jpn, eng and tracks 1 (eng) and 2 (jpn), the result
    // is 2, 1, and track 2 becomes the default further down. The index check stops a code listed
    // twice from adding a track twice.
    for (const QString& code : lowered(rules.keepAudioLanguages))
        for (const MediaTrack& t : audio)
            if (t.language == code && !isCommentary(t, rules) && !containsIndex(plan.keptAudio, t.index))
                plan.keptAudio << t;
    for (const MediaTrack& t : audio) {
        if (containsIndex(plan.keptAudio, t.index))
            continue;
        // Untagged tracks come after all language matches, so one becomes the default only when no
        // listed language was found. Tagged tracks that reach this point have no match or are
        // commentary, and go.
        if (!t.language && !isCommentary(t, rules) && rules.keepUntaggedAudio)
            plan.keptAudio << t;
        else
            plan.dropped << t;
    }

    // Only a file that has audio and would lose all of it is refused; a file without audio carries
    // on.
    if (!audio.isEmpty() && plan.keptAudio.isEmpty()) {
        QStringList present;
        for (const MediaTrack& t : audio) {
            const QString code = t.language.value_or(QStringLiteral("untagged"));
            if (!present.contains(code))
                present << code;
        }
        // A fresh plan is returned so that the half-filled lists do not leak into a refusal.
        TrackPlan refused;
        refused.refusedReason = QStringLiteral("The plan would remove every audio track (languages present: %1).")
                                    .arg(present.join(QStringLiteral(", ")));
        return refused;
    }

    for (const QString& code : lowered(rules.keepSubtitleLanguages))
        for (const MediaTrack& t : subtitles)
            if (t.language == code && !isCommentary(t, rules) && !containsIndex(plan.keptSubtitles, t.index))
                plan.keptSubtitles << t;
    for (const MediaTrack& t : subtitles) {
        if (containsIndex(plan.keptSubtitles, t.index))
            continue;
        const bool commentary = isCommentary(t, rules);
        // A forced track is kept whatever its language, but commentary is dropped even when it is
        // forced or untagged.
        if (rules.keepForcedSubs && t.isForced && !commentary)
            plan.keptSubtitles << t;
        else if (!t.language && rules.keepUntaggedSubtitles && !commentary)
            plan.keptSubtitles << t;
        else
            plan.dropped << t;
    }

    // Empty here only if the file has no audio, since the refusal above has caught the other case.
    if (!plan.keptAudio.isEmpty())
        plan.defaultAudioIndex = plan.keptAudio.first().index;
    switch (rules.defaultSubtitle) {
        case DefaultSubtitlePolicy::forcedOnly:
            // Takes the first forced track in kept order. If none is forced, no subtitle becomes
            // the default.
            for (const MediaTrack& t : plan.keptSubtitles)
                if (t.isForced) {
                    plan.defaultSubtitleIndex = t.index;
                    break;
                }
            break;
        case DefaultSubtitlePolicy::firstKept:
            if (!plan.keptSubtitles.isEmpty())
                plan.defaultSubtitleIndex = plan.keptSubtitles.first().index;
            break;
        case DefaultSubtitlePolicy::none: break;
    }
    // Collected whatever the default policy says, so forced tracks keep their flag even under
    // "none".
    for (const MediaTrack& t : plan.keptSubtitles)
        if (t.isForced)
            plan.forcedSubtitleIndices.insert(t.index);

    // Looked up among all tracks, including those about to be dropped, because the question is
    // what the file does now.
    const std::optional<int> currentAudio = firstDefaultIndex(audio);
    const std::optional<int> currentSubtitle = firstDefaultIndex(subtitles);
    // With a single kept audio track, a differing default flag does not count as a change. With 2,
    // 1 kept and track 1 flagged now, the planned default 2 differs and this is true.
    const bool audioPart = plan.keptAudio.size() >= 2 && currentAudio != plan.defaultAudioIndex;
    // An empty index takes part in the comparison: a file whose default subtitle is 3, under
    // policy "none", counts as a change.
    const bool subtitlePart =
        (plan.keptSubtitles.isEmpty() && !currentSubtitle) ? false : currentSubtitle != plan.defaultSubtitleIndex;
    plan.flagsChange = audioPart || subtitlePart;
    return plan;
}

// Scales the file size by the dropped tracks' share of the total bitrate. Zero means nothing worth
// counting is freed; an empty result means the share cannot be worked out.
std::optional<qint64> estimateSpaceFreed(const TrackPlan& plan, std::optional<int> fileBitrateKbps, qint64 sizeBytes)
{
    if (plan.dropped.isEmpty())
        return 0;
    static const QSet<QString> textCodecs{
        QStringLiteral("subrip"),   QStringLiteral("srt"),    QStringLiteral("ass"),  QStringLiteral("ssa"),
        QStringLiteral("mov_text"), QStringLiteral("webvtt"), QStringLiteral("text"), QStringLiteral("tx3g"),
    };
    qint64 sum = 0;
    for (const MediaTrack& t : plan.dropped) {
        // A known bitrate is used for any kind of track. Without one, text subtitles count as
        // nothing because they are tiny, while any other track makes the whole estimate unknown,
        // as a partial sum would understate it.
        if (t.bitrate && *t.bitrate > 0)
            sum += *t.bitrate;
        else if (t.kind == QLatin1String("subtitle") && textCodecs.contains(t.codec.toLower()))
            continue;
        else
            return std::nullopt;
    }
    // Reached with zero when only text subtitles go. Checked before the file's bitrate, so the
    // answer holds even if that is missing.
    if (sum == 0)
        return 0;
    // The file's rate is in kilobits and the tracks' in bits per second, hence the factor.
    const double fileBits = double(fileBitrateKbps.value_or(0)) * 1000.0;
    if (fileBits <= 0 || sizeBytes <= 0)
        return std::nullopt;
    // A file of 4,000,000,000 bytes at 8000 kbps that loses a 640,000 bit/s track frees
    // 320,000,000 bytes.
    const double freed = double(sizeBytes) * double(sum) / fileBits;
    // Track bitrates may add up to more than the file's stated rate, so the result is held to the
    // file size.
    return std::clamp<qint64>(qint64(freed), 0, sizeBytes);
}

// Units are powers of 1024: 1,610,612,736 bytes read "1.50 GB" and 320,000,000 read "305 MB". The
// unit is picked before rounding, so a value just below a gigabyte shows as "1024 MB".
QString formatFreedSize(qint64 bytes)
{
    constexpr double kb = 1024.0, mb = 1048576.0, gb = 1073741824.0;
    if (bytes >= qint64(gb))
        return QString::number(double(bytes) / gb, 'f', 2) + QStringLiteral(" GB");
    if (bytes >= qint64(mb))
        return QString::number(double(bytes) / mb, 'f', 0) + QStringLiteral(" MB");
    return QString::number(double(bytes) / kb, 'f', 0) + QStringLiteral(" KB");
}

QString spaceFreedText(std::optional<qint64> bytes)
{
    if (!bytes)
        return QStringLiteral("space freed not known");
    // Zero and anything below one megabyte share the last text, so the KB form is not reached from
    // here.
    if (*bytes >= 1048576)
        return QStringLiteral("frees about ") + formatFreedSize(*bytes);
    return QStringLiteral("frees under 1 MB");
}

// knownTotal leaves out the files counted in unknownCount, so with both present the text says "at
// least". Each text starts with a separator, ready to follow other words; with nothing freed and
// nothing unknown the result is empty.
QString trackSurgeryTotalsText(qint64 knownTotal, int unknownCount)
{
    if (unknownCount > 0 && knownTotal < 1)
        return QStringLiteral(" · space freed %1 not known").arg(unknownCount);
    if (unknownCount > 0)
        return QStringLiteral(" · at least %1 freed (%2 not known)").arg(formatFreedSize(knownTotal)).arg(unknownCount);
    if (knownTotal < 1)
        return {};
    return QStringLiteral(" · about %1 freed").arg(formatFreedSize(knownTotal));
}

// Call it only when hasRemovals or isFlagOnlyFix holds; the second text needs at least one dropped
// track to name.
QString trackPlanSummaryText(const TrackPlan& plan, std::optional<qint64> estimate)
{
    if (isFlagOnlyFix(plan))
        return QStringLiteral("Flag-only fix: changes which tracks play by default, removes nothing");
    // Whatever is not audio counts as a subtitle, which fits because the planner drops only those
    // two kinds.
    int a = 0, s = 0;
    for (const MediaTrack& t : plan.dropped)
        (t.kind == QLatin1String("audio") ? a : s) += 1;
    QStringList parts;
    if (a > 0)
        parts << QStringLiteral("%1 audio %2").arg(a).arg(QLatin1String(a == 1 ? "track" : "tracks"));
    if (s > 0)
        parts << QStringLiteral("%1 subtitle %2").arg(s).arg(QLatin1String(s == 1 ? "track" : "tracks"));
    return QStringLiteral("Removes %1, %2").arg(parts.join(QStringLiteral(" and ")), spaceFreedText(estimate));
}

QString trackSurgeonLabel(const TrackKeepRules& rules)
{
    // An empty list reads "no", giving "keep no audio"; codes eng and jpn give "English/Japanese".
    auto names = [](const QStringList& codes) {
        if (codes.isEmpty())
            return QStringLiteral("no");
        QStringList out;
        for (const QString& c : codes)
            out << languageNameForCode(c);
        return out.join(u'/');
    };
    return QStringLiteral("Dazev Avezizi · keep %1 audio, %2 subs")
        .arg(names(rules.keepAudioLanguages), names(rules.keepSubtitleLanguages));
}

}  // namespace pel
