// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/SavingsEstimate.h"

#include "core/types/Enum.h"
#include "library/probe/ProbeOutput.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

// Estimates how large a video would be after re-encoding and words the result. estimateFileSavings
// is the centre: it picks a target codec and profile, then takes the first size source that
// applies, from test encodes through bitrate curve, past transcodes, built-in ratios and quality
// model to a plain codec ratio. The calibration functions turn samples and finished jobs into the
// statistics that correct those sources. Nothing here keeps changing state, so callers build the
// calibration and sample maps first and pass them in.
struct RatioRow {
    const char* profile;
    const char* tier;
    // Filled in the order typical, low, high, count, the same order builtInRatioStats uses.
    SavingsRatioStats stats;
};

// The ratios are output bitrate over the source's overall bitrate, so values above 1 mean a larger
// file. A tier with no row, such as Space Saver at 1440p, takes the profile's "any" row: 0.83 of a
// 4000 kbps source gives 3320 kbps.
const RatioRow kGpuRows[] = {
    {"Space Saver", "any", {0.83, 0.53, 1.06, 18}},         {"Space Saver", "sd", {0.71, 0.53, 0.73, 5}},
    {"Space Saver", "720p", {0.98, 0.91, 1.07, 6}},         {"Space Saver", "1080p", {0.91, 0.6, 1.21, 6}},
    {"Space Saver", "2160p", {0.28, 0.2, 0.42, 1}},         {"Streaming Optimized", "any", {2.0, 1.14, 2.31, 17}},
    {"Streaming Optimized", "sd", {1.42, 1.12, 1.43, 5}},   {"Streaming Optimized", "720p", {2.14, 1.89, 2.61, 6}},
    {"Streaming Optimized", "1080p", {2.0, 1.36, 3.03, 6}},
};

// Quality Preserve has rows here but none for the graphics card, so builtInRatioStats uses these
// for it on either. Its 1440p and 2160p files take the "any" row.
const RatioRow kCpuRows[] = {
    {"Space Saver", "any", {0.39, 0.33, 0.48, 19}},          {"Space Saver", "sd", {0.39, 0.34, 0.43, 5}},
    {"Space Saver", "720p", {0.38, 0.32, 0.59, 6}},          {"Space Saver", "1080p", {0.39, 0.32, 0.44, 6}},
    {"Space Saver", "1440p", {0.47, 0.33, 0.7, 1}},          {"Space Saver", "2160p", {0.58, 0.41, 0.87, 1}},
    {"Quality Preserve", "any", {1.26, 0.88, 1.44, 16}},     {"Quality Preserve", "sd", {1.1, 0.81, 1.34, 4}},
    {"Quality Preserve", "720p", {1.48, 1.06, 1.69, 6}},     {"Quality Preserve", "1080p", {1.08, 0.85, 1.31, 6}},
    {"Streaming Optimized", "any", {1.06, 0.86, 1.52, 19}},  {"Streaming Optimized", "sd", {0.85, 0.7, 0.86, 5}},
    {"Streaming Optimized", "720p", {1.45, 1.17, 1.62, 6}},  {"Streaming Optimized", "1080p", {0.97, 0.81, 1.15, 6}},
    {"Streaming Optimized", "1440p", {2.51, 1.76, 3.77, 1}}, {"Streaming Optimized", "2160p", {2.8, 1.96, 4.2, 1}},
};

// Conversion ratios by source codec, then target codec.
std::optional<double> tableRatio(const QString& source, const QString& target)
{
    struct Row {
        const char* source;
        double h264, hevc, av1, vp9;  // 0: no entry
    };
    // Each number is the output's share of the source size: h264 to hevc at 0.55 means about 45
    // percent saved. Names are matched exactly, so callers must pass them in this spelling.
    static const Row rows[] = {
        {"h264", 0, 0.55, 0.45, 0.5}, {"hevc", 0, 0, 0.8, 0.85},        {"mpeg2video", 0.4, 0.25, 0.2, 0},
        {"mpeg4", 0.5, 0.3, 0.25, 0}, {"vp8", 0.55, 0.35, 0.3, 0},      {"vp9", 0, 0, 0.85, 0},
        {"wmv3", 0.4, 0.25, 0.2, 0},  {"msmpeg4v3", 0.4, 0.25, 0.2, 0},
    };
    for (const Row& r : rows) {
        if (source != QLatin1String(r.source))
            continue;
        double v = 0;
        if (target == QLatin1String("h264"))
            v = r.h264;
        else if (target == QLatin1String("hevc"))
            v = r.hevc;
        else if (target == QLatin1String("av1"))
            v = r.av1;
        else if (target == QLatin1String("vp9"))
            v = r.vp9;
        // A zero entry becomes none, so a caller can put in its own default instead of predicting
        // an empty file.
        if (v > 0)
            return v;
        return std::nullopt;
    }
    return std::nullopt;
}

qint64 roundBytes(double v)
{
    return std::llround(v);
}

int roundPercent(double v)
{
    return int(std::lround(v));
}

// Turns a bitrate into a size: 1000 kbps over 60 seconds is 7,500,000 bytes.
qint64 bytesOver(double kbps, double seconds)
{
    return roundBytes(kbps * 1000 / 8 * seconds);
}

std::optional<double> durationOf(const QualityAnalysisResult& facts)
{
    // A stated duration is returned as it is, even zero, so callers still check that it is
    // positive.
    if (facts.durationSeconds)
        return facts.durationSeconds;
    // Otherwise the length follows from size and overall bitrate: 1,500,000,000 bytes at 2000 kbps
    // last 6000 seconds. Both must be at least 1, which also rules out a division by zero.
    const qint64 size = facts.sizeBytes.value_or(0);
    const qint64 rate = facts.bitrateKbps.value_or(0);
    if (size >= 1 && rate >= 1)
        return double(size) * 8 / (double(rate) * 1000);
    return std::nullopt;
}

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* n : needles)
        if (text.contains(QLatin1String(n)))
            return true;
    return false;
}

// The number is the profile id that estimateFileSavings looks up among the built-in profiles.
// Other targets, such as vp9, get "Custom" with id 0.
std::pair<QString, qint64> profileForTarget(const QString& target)
{
    if (target == QLatin1String("av1"))
        return {QStringLiteral("AV1 Efficient"), -6};
    if (target == QLatin1String("hevc"))
        return {QStringLiteral("Space Saver"), -2};
    if (target == QLatin1String("h264"))
        return {QStringLiteral("H.264 Compatibility"), -4};
    return {QStringLiteral("Custom"), 0};
}

// Interpolates linearly between neighbouring ranks. The list must be sorted and not empty. For
// 0.4, 0.5, 0.9, 1.0 and p 0.25 the position is 0.75, which gives 0.4 + 0.1 * 0.75 = 0.475.
double quantile(const QList<double>& sorted, double p)
{
    const double pos = p * double(sorted.size() - 1);
    const auto lo = qsizetype(std::floor(pos));
    const auto hi = qsizetype(std::ceil(pos));
    if (lo == hi)
        return sorted[lo];
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - double(lo));
}

QString tierOfJob(const CompletedTranscode& job, const TranscodeProfile& profile, const QString& fallback)
{
    // A profile that rescales decides the tier, because the output's size follows the resolution
    // it is encoded at, not the source's.
    if (profile.targetResolution && *profile.targetResolution != QLatin1String("original"))
        return normalizeTierName(*profile.targetResolution);
    if (job.sourceHeight)
        return tierOfHeight(*job.sourceHeight);
    return fallback;
}

// Decides which finished jobs may teach the calibration. Callers rely on it: after a true result
// they read the output size, the duration and the profile without checking them again.
bool jobCounts(const CompletedTranscode& job, const QHash<qint64, TranscodeProfile>& profiles)
{
    if (job.status != QLatin1String("completed") || job.kind != QLatin1String("transcode"))
        return false;
    // Written as "not greater than zero" so that a NaN duration is refused as well.
    if (job.outputSizeBytes.value_or(0) <= 0 || !(job.durationSeconds.value_or(0) > 0))
        return false;
    const auto it = profiles.constFind(job.profileId);
    // Profiles with a fixed video bitrate are left out, since their output size says nothing about
    // how well the content compresses.
    return it != profiles.constEnd() && !it->videoBitrateKbps;
}

}  // namespace

Json TranscodeSample::toJson(const QString& path) const
{
    Json o = Json::object();
    // The sample itself does not hold its path, and fromJson does not return it, so whoever reads
    // the entry back must take the path from the object.
    o["path"] = path;
    o["size"] = size;
    o["profile"] = profile;
    o["encoder"] = encoder;
    o["videoKbps"] = videoKbps;
    o["sourceVideoKbps"] = sourceVideoKbps;
    o["tier"] = tier;
    o["seconds"] = seconds;
    o["clips"] = clips;
    o["at"] = qint64(std::floor(double(at.toMSecsSinceEpoch())));
    return o;
}

// Accepts an entry whole or not at all: one missing, mistyped or out-of-range field drops it, so a
// damaged entry never gives a half-filled sample. The time is the exception and may be absent.
std::optional<TranscodeSample> TranscodeSample::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    // Refuses fractional JSON numbers, even 5.0, so sizes, ids and counts are never cut off
    // silently.
    const auto integer = [&](const char* key) -> std::optional<qint64> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<qint64>();
    };
    // Takes whole numbers too, so a rate stored as 900 loads as well as 900.5.
    const auto number = [&](const char* key) -> std::optional<double> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number())
            return std::nullopt;
        return it->get<double>();
    };
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return it->get<QString>();
    };
    TranscodeSample s;
    const auto size = integer("size");
    const auto profile = integer("profile");
    const auto encoder = text("encoder");
    const auto video = number("videoKbps");
    const auto source = number("sourceVideoKbps");
    const auto tier = text("tier");
    const auto seconds = number("seconds");
    const auto clips = integer("clips");
    static const QStringList tiers = {QStringLiteral("sd"), QStringLiteral("720p"), QStringLiteral("1080p"),
                                      QStringLiteral("1440p"), QStringLiteral("2160p")};
    if (!size || *size <= 0 || !profile || !encoder || encoder->isEmpty() || encoder->size() > 40)
        return std::nullopt;
    // The upper limit keeps absurd rates out of the calibration, and the negated comparison also
    // refuses NaN.
    if (!video || !(*video > 0) || *video > 500000 || !source || !(*source > 0) || *source > 500000)
        return std::nullopt;
    // The tier must be one of the names the bitrate curves are keyed by. Any other would make
    // curveKbps fall back to its 1080p value and skew the comparison.
    if (!tier || !tiers.contains(*tier) || !seconds || !(*seconds > 0) || !clips || *clips <= 0)
        return std::nullopt;
    s.size = *size;
    s.profile = *profile;
    s.encoder = *encoder;
    s.videoKbps = *video;
    s.sourceVideoKbps = *source;
    s.tier = *tier;
    s.seconds = *seconds;
    s.clips = int(*clips);
    // A missing time becomes the epoch, so such a sample counts as very old rather than being
    // lost.
    s.at = QDateTime::fromMSecsSinceEpoch(integer("at").value_or(0));
    return s;
}

std::optional<SavingsRatioStats> ratioStatsFromTable(const QString& profileName, const QString& tier, bool hdr,
                                                     bool gpu)
{
    std::optional<SavingsRatioStats> any;
    std::optional<SavingsRatioStats> exact;
    // Goes through all rows, because the "any" row and the exact tier can stand in either order.
    // The exact one is preferred below.
    const auto scan = [&](const auto& rows) {
        for (const RatioRow& r : rows) {
            if (profileName != QLatin1String(r.profile))
                continue;
            if (QLatin1String(r.tier) == QLatin1String("any"))
                any = r.stats;
            else if (tier == QLatin1String(r.tier))
                exact = r.stats;
        }
    };
    if (gpu)
        scan(kGpuRows);
    else
        scan(kCpuRows);
    std::optional<SavingsRatioStats> row = exact ? exact : any;
    if (!row)
        return std::nullopt;
    // HDR sources shrink further in the processor table, and the range widens because the figure
    // is derived. Space Saver at 1080p goes from 0.39, 0.32, 0.44 to about 0.254, 0.177, 0.329.
    // The count is capped at 6 so that the estimate does not claim more evidence than it has.
    if (!gpu && hdr) {
        row->typical *= 0.65;
        row->low *= 0.65 * 0.85;
        row->high *= 0.65 * 1.15;
        row->count = std::min(row->count, 6);
    }
    return row;
}

// Combines the two tables according to where the encode would run, and widens the range where the
// other encoder makes the outcome less certain.
std::optional<SavingsRatioStats> builtInRatioStats(const TranscodeProfile& profile, bool hdr, EncodePlace place,
                                                   const QString& tier)
{
    const std::optional<SavingsRatioStats> c = ratioStatsFromTable(profile.name, tier, hdr, false);
    const std::optional<SavingsRatioStats> g = ratioStatsFromTable(profile.name, tier, hdr, true);
    if (place == EncodePlace::cpu)
        return c;
    // With a row in just one table, that row serves for both places. With none, the result is
    // empty and the caller moves on to another source.
    if (!c || !g)
        return c ? c : g;
    // On the graphics card the low end reaches down to the processor's typical ratio. Space Saver
    // at 1080p in standard range gives typical 0.91, low 0.39, high 1.21.
    if (place == EncodePlace::gpu)
        return SavingsRatioStats{g->typical, std::min(g->low, c->typical), g->high, g->count};
    // When the place is uncertain, the processor's figures lead and the high end reaches up to the
    // graphics card's typical ratio: 0.39, 0.32 and 0.91 for the same case.
    return SavingsRatioStats{c->typical, c->low, std::max(c->high, g->typical), c->count};
}

// Gives the video bitrate this profile tends to produce at each tier, with factors for the low and
// high ends. It exists for one profile, so the others get none and are estimated by ratio or
// quality model.
std::optional<SavingsCurve> builtInCurve(const QString& profileName, bool gpu)
{
    if (profileName != QLatin1String("Space Saver"))
        return std::nullopt;
    SavingsCurve k;
    if (gpu) {
        k.kbpsByTier = {{QStringLiteral("sd"), 582.0},
                        {QStringLiteral("720p"), 770.0},
                        {QStringLiteral("1080p"), 1690.0},
                        {QStringLiteral("1440p"), 2386.0},
                        {QStringLiteral("2160p"), 3882.0}};
        k.lowFactor = 0.81;
        k.highFactor = 1.22;
        k.count = 38;
    } else {
        k.kbpsByTier = {{QStringLiteral("sd"), 313.0},
                        {QStringLiteral("720p"), 415.0},
                        {QStringLiteral("1080p"), 930.0},
                        {QStringLiteral("1440p"), 1313.0},
                        {QStringLiteral("2160p"), 2136.0}};
        k.lowFactor = 0.86;
        k.highFactor = 1.29;
        k.count = 17;
    }
    return k;
}

double curveKbps(const SavingsCurve& curve, double sourceVideoKbps, const QString& tier)
{
    // The source rate serves here only as a check that it is known. The result does not scale with
    // it, so callers must cap it at the source rate. Zero means no estimate.
    if (!(sourceVideoKbps > 0))
        return 0;
    if (const auto it = curve.kbpsByTier.constFind(tier); it != curve.kbpsByTier.constEnd())
        return *it;
    // Unknown tiers are treated as 1080p.
    return curve.kbpsByTier.value(QStringLiteral("1080p"), 0);
}

QString resolutionTier(const QualityAnalysisResult& facts)
{
    // The measured height is preferred, and the resolution text is parsed only without it.
    if (facts.height)
        return tierOfHeight(*facts.height);
    return resolutionTierFromText(facts.resolution.value_or(QString()));
}

// The two halves describe different files: the video rate is the source's, while the audio rate is
// what the profile would write. Without a profile the audio is 0.
StreamKbps estimateStreamKbps(const QualityAnalysisResult& facts, const TranscodeProfile* profile)
{
    const std::optional<TrackInventory> inventory = TrackInventory::decode(facts.tracksJson);
    std::optional<TrackInventory> audioOnly;
    if (inventory) {
        audioOnly = TrackInventory();
        audioOnly->tracks = inventory->audioTracks();
    }
    const std::optional<double> overall =
        facts.bitrateKbps ? std::optional<double>(double(*facts.bitrateKbps)) : std::nullopt;
    // With no track inventory the split gets a null pointer and has just the overall rate to work
    // from.
    const StreamKbps split = splitSourceBitrate(overall, audioOnly ? &*audioOnly : nullptr);
    // An unknown or empty track list counts as one track, so the estimate leaves room for some
    // audio.
    const qsizetype n = audioOnly && !audioOnly->tracks.isEmpty() ? audioOnly->tracks.size() : 1;
    double audio = 0;
    if (profile) {
        if (profile->audioHandling == AudioHandling::copy)
            audio = split.audio;
        else if (profile->audioHandling == AudioHandling::strip)
            audio = 0;
        else
            audio = double(profile->audioBitrateKbps.value_or(192)) * double(n);
    }
    return {split.video, audio};
}

// Estimates from the bitrate curve in three steps: correct the curve by test encodes made on this
// computer, cap it at the source's video rate, then blend the sizes with the user's finished
// transcodes.
std::optional<CurveEstimate> estimateFromCurve(const QualityAnalysisResult& facts, const TranscodeProfile& profile,
                                               EncodePlace place, const CalibrationMap* calibration,
                                               const std::optional<CalibrationStats>& history)
{
    const bool onGpu = place == EncodePlace::gpu;
    const std::optional<SavingsCurve> k = builtInCurve(profile.name, onGpu);
    if (!k)
        return std::nullopt;
    const qint64 size = facts.sizeBytes.value_or(0);
    const std::optional<double> duration = durationOf(facts);
    const StreamKbps stream = estimateStreamKbps(facts, &profile);
    // Without a video rate and a length there is no size to compute, so the caller tries its next
    // source.
    if (!(stream.video > 0) || !duration || !(*duration > 0))
        return std::nullopt;
    const QString tier = resolutionTier(facts);
    std::optional<CalibrationStats> q;
    if (calibration)
        if (const auto it = calibration->constFind(curveCalibrationKey(profile.id, onGpu));
            it != calibration->constEnd())
            q = *it;
    double lowF = k->lowFactor;
    double highF = k->highFactor;
    double typF = 1;
    if (q) {
        // The weight grows with the number of measured files and never reaches 1: 3 files give
        // 0.5, and 9 give 0.75. With 3 files and a typical factor of 1.2, typF becomes 1.1, and
        // the 930 kbps of the 1080p processor curve becomes 1023.
        const double w = double(q->count) / double(q->count + 3);
        highF = q->high * w + highF * (1 - w);
        lowF = q->low * w + lowF * (1 - w);
        typF = q->typical * w + (1 - w);
    }
    const double v = stream.video;
    const double u = curveKbps(*k, v, tier);
    // A quality-based encode is not expected to need more video bitrate than its source, so each
    // of the three figures is capped at v.
    const double typical = std::min(typF * u, v);
    const double low = std::min(lowF * u, v);
    double high = highF * u;
    // If the graphics card might do the work, the high end must cover its curve: at 1080p that
    // raises about 1200 kbps to 1690.
    if (place == EncodePlace::maybeGpu)
        if (const std::optional<SavingsCurve> g = builtInCurve(profile.name, true))
            high = std::max(high, curveKbps(*g, v, tier));
    high = std::min(high, v);
    CurveEstimate out;
    // Audio is added after the cap, since the cap compares video with video.
    out.mid = bytesOver(typical + stream.audio, *duration);
    out.min = bytesOver(low + stream.audio, *duration);
    out.max = bytesOver(high + stream.audio, *duration);
    // Finished transcodes are ratios of whole files, so they multiply the source size directly.
    // With 3 of them at 0.5, a 4 GB file and a curve result of 1 GB blend to 2 * 0.5 + 1 * 0.5 =
    // 1.5 GB.
    if (history && size > 0) {
        const double w2 = double(history->count) / double(3 + history->count);
        out.mid = roundBytes(history->typical * double(size) * w2 + double(out.mid) * (1 - w2));
        out.min = roundBytes(history->low * double(size) * w2 + double(out.min) * (1 - w2));
        out.max = roundBytes(double(size) * history->high * w2 + double(out.max) * (1 - w2));
        out.basis = QStringLiteral("from %1 of your transcodes").arg(history->count);
        // Set for finished transcodes alone. Test encodes change the basis text but do not mark
        // the estimate as calibrated.
        out.historyUsed = true;
    } else if (q) {
        out.basis = QStringLiteral("from %1 files measured on this computer").arg(q->count);
    } else {
        out.basis = QStringLiteral("typical for %1 at %2%3 (%4 measured files)")
                        .arg(profile.name, tier, onGpu ? QStringLiteral(" on the graphics card") : QString())
                        .arg(k->count);
    }
    // Each figure was blended or corrected by its own factor, so they can cross. This restores min
    // <= mid <= max.
    out.min = std::min(out.min, out.mid);
    out.max = std::max(out.mid, out.max);
    return out;
}

// Writer and reader must build the same text: profile -2 at 1080p is "ratio:-2:1080p".
QString ratioCalibrationKey(qint64 profileId, const QString& tier)
{
    return QStringLiteral("ratio:%1:%2").arg(profileId).arg(tier);
}

// The encoder kind is part of the key, because processor and graphics card encodes are measured
// against different curves.
QString curveCalibrationKey(qint64 profileId, bool gpu)
{
    return QStringLiteral("curve:%1:%2").arg(profileId).arg(gpu ? QStringLiteral("gpu") : QStringLiteral("cpu"));
}

QList<std::pair<QString, CalibrationStats>> calibrationStatsByKey(const QList<std::pair<QString, double>>& pairs)
{
    QStringList order;
    QHash<QString, QList<double>> byKey;
    for (const auto& [key, ratio] : pairs) {
        // Ratios outside 0.2 to 5 are taken as outliers and dropped, as is NaN. A key left without
        // a value does not appear in the result.
        if (!(ratio >= 0.2 && ratio <= 5.0))
            continue;
        // The hash has no stable order, so keys are listed in the order they first appear.
        if (!byKey.contains(key))
            order.append(key);
        byKey[key].append(ratio);
    }
    QList<std::pair<QString, CalibrationStats>> out;
    for (const QString& key : order) {
        QList<double> values = byKey.value(key);
        std::sort(values.begin(), values.end());
        CalibrationStats s;
        s.typical = quantile(values, 0.5);
        // One or two values have no useful quartiles, so the range is set to 20 percent either
        // side: a single 0.5 gives 0.4 to 0.6. From three values on, the middle half of them is
        // the range.
        if (values.size() < 3) {
            s.low = s.typical * 0.8;
            s.high = s.typical * 1.2;
        } else {
            s.low = quantile(values, 0.25);
            s.high = quantile(values, 0.75);
        }
        s.count = int(values.size());
        out.append({key, s});
    }
    return out;
}

CalibrationMap calibrationMapOf(const QList<std::pair<QString, double>>& pairs)
{
    CalibrationMap map;
    for (const auto& [key, stats] : calibrationStatsByKey(pairs))
        map.insert(key, stats);
    return map;
}

// Keeps one ratio for each key and path, so a file converted repeatedly does not outweigh the
// others. The last triple in the list wins, so callers must pass the jobs oldest first for that to
// be the newest.
QList<std::pair<QString, double>> latestRatioPerPath(const QList<std::tuple<QString, QString, double>>& triples)
{
    QStringList keys;
    QHash<QString, QStringList> pathsOf;
    QHash<QString, double> ratioOf;  // key + '\n' + path
    for (const auto& [key, path, ratio] : triples) {
        // Paths that differ only in letter case count as the same file.
        const QString lower = path.toLower();
        if (!pathsOf.contains(key))
            keys.append(key);
        QStringList& paths = pathsOf[key];
        if (!paths.contains(lower))
            paths.append(lower);
        ratioOf.insert(key + QLatin1Char('\n') + lower, ratio);
    }
    QList<std::pair<QString, double>> out;
    for (const QString& key : keys)
        for (const QString& path : pathsOf.value(key))
            out.append({key, ratioOf.value(key + QLatin1Char('\n') + path)});
    return out;
}

// Compares each test encode with the curve that estimateFromCurve starts from, so the resulting
// factors can be multiplied onto that same curve.
CalibrationMap curveCalibrationFromSamples(const QList<TranscodeSample>& samples)
{
    QHash<qint64, QString> names;
    for (const TranscodeProfile& p : builtInTranscodeProfiles())
        names.insert(p.id, p.name);
    QList<std::pair<QString, double>> pairs;
    for (const TranscodeSample& s : samples) {
        const auto it = names.constFind(s.profile);
        // Samples of profiles that are not built in have no curve to be compared with.
        if (it == names.constEnd())
            continue;
        const bool gpu = isHardwareEncoder(s.encoder);
        const std::optional<SavingsCurve> k = builtInCurve(*it, gpu);
        if (!k)
            continue;
        const double kbps = curveKbps(*k, s.sourceVideoKbps, s.tier);
        if (!(kbps > 0))
            continue;
        // At 1080p on the processor, a sample of 1116 kbps against the curve's 930 gives the
        // factor 1.2.
        pairs.append({curveCalibrationKey(s.profile, gpu), s.videoKbps / kbps});
    }
    return calibrationMapOf(pairs);
}

// Learns how a profile's output compares with its source from finished jobs, both for their tier
// and across tiers.
CalibrationMap ratioCalibrationFromJobs(const QList<CompletedTranscode>& jobs,
                                        const QHash<qint64, TranscodeProfile>& profiles)
{
    QList<std::tuple<QString, QString, double>> triples;
    for (const CompletedTranscode& job : jobs) {
        if (!jobCounts(job, profiles) || job.sourceBitrateKbps.value_or(0) <= 0)
            continue;
        const TranscodeProfile& profile = *profiles.constFind(job.profileId);
        // Output bitrate over source bitrate: 750,000,000 bytes over 3000 seconds are 2000 kbps,
        // which against a 5000 kbps source is 0.4. The checks above make these reads and divisions
        // valid.
        const double ratio =
            (double(*job.outputSizeBytes) * 8 / 1000 / *job.durationSeconds) / double(*job.sourceBitrateKbps);
        const QString tier = tierOfJob(job, profile, QStringLiteral("any"));
        triples.append({ratioCalibrationKey(job.profileId, tier), job.inputPath, ratio});
        // Counted a second time under "any", which calibrationForTier falls back to when the
        // file's own tier has no jobs. A job whose tier is already "any" must not be added twice.
        if (tier != QLatin1String("any"))
            triples.append({ratioCalibrationKey(job.profileId, QStringLiteral("any")), job.inputPath, ratio});
    }
    return calibrationMapOf(latestRatioPerPath(triples));
}

// Learns how far the quality model is off for a codec, quality value and tier. Jobs from different
// profiles share a bucket if those three agree.
CalibrationMap crfCalibrationFromJobs(const QList<CompletedTranscode>& jobs,
                                      const QHash<qint64, TranscodeProfile>& profiles)
{
    QList<std::pair<QString, double>> pairs;
    for (const CompletedTranscode& job : jobs) {
        if (!jobCounts(job, profiles))
            continue;
        const TranscodeProfile& profile = *profiles.constFind(job.profileId);
        if (!profile.targetVideoCodec || profile.targetVideoCodec->isEmpty() || !profile.qualityValue)
            continue;
        // The job does not tell its audio rate, so copied audio is taken as 256 kbps.
        const double audio =
            profile.audioHandling == AudioHandling::copy ? 256.0 : double(profile.audioBitrateKbps.value_or(192));
        const QString tier = tierOfJob(job, profile, QStringLiteral("1080p"));
        // The model must be fed as crfModelledSize feeds it, or the factor learned here would not
        // fit the estimate it corrects.
        VideoModelInput in;
        in.codec = *profile.targetVideoCodec;
        in.crf = double(*profile.qualityValue);
        in.onGpu = profile.useGpuAcceleration;
        in.preset = profile.presetKey.value_or(QStringLiteral("medium"));
        in.tier = tier;
        in.fps = job.sourceFps.value_or(24);
        const double model = modelVideoKbps(in);
        if (!(model > 0))
            continue;
        // Audio is taken off the total because the model covers video alone: 2000 kbps less 192
        // leaves 1808, and against a model of 1600 the factor is 1.13.
        const double observed = double(*job.outputSizeBytes) * 8 / 1000 / *job.durationSeconds - audio;
        // For very small outputs the assumed audio can exceed the total, and such jobs teach
        // nothing.
        if (!(observed > 0))
            continue;
        pairs.append({crfBucketKey(*profile.targetVideoCodec, int(*profile.qualityValue), tier), observed / model});
    }
    return calibrationMapOf(pairs);
}

QString formatSavingsBytes(std::optional<double> bytes)
{
    // A dash stands for an unknown, infinite, NaN or negative size.
    if (!bytes || !std::isfinite(*bytes) || *bytes < 0)
        return QStringLiteral("—");
    const double n = *bytes;
    if (n < 1024)
        return QStringLiteral("%1 B").arg(qint64(n));
    // Units step by 1024, so 26214400 bytes read as "25.0 MB". From GB upwards there are two
    // decimals.
    if (n < 1048576)
        return QStringLiteral("%1 KB").arg(n / 1024, 0, 'f', 1);
    if (n < 1073741824)
        return QStringLiteral("%1 MB").arg(n / 1048576, 0, 'f', 1);
    if (n < 1099511627776.0)
        return QStringLiteral("%1 GB").arg(n / 1073741824, 0, 'f', 2);
    return QStringLiteral("%1 TB").arg(n / 1099511627776.0, 0, 'f', 2);
}

// Picks a target from the codec alone, before hardware is considered. The codec must be in lower
// case, as the comparisons are case-sensitive. A ratio of 1 tells estimateFileSavings that there
// is nothing to gain.
CodecRecommendation recommendTranscodeTarget(const QString& codec, const QualityAnalysisResult& facts)
{
    const auto percentOf = [](double ratio) { return roundPercent((1 - ratio) * 100); };
    // Tested first, because such a file is usually HEVC and would otherwise be sent on to AV1.
    if (facts.hdrFormat == HdrFormat::dolbyVision && facts.dolbyVisionProfile == 5)
        return {QStringLiteral("hevc"), 1.0, QStringLiteral("None"), 0,
                QStringLiteral("Dolby Vision Profile 5 — re-encoding would lose DV metadata")};
    if (containsAny(codec, {"av1", "av01"}))
        return {QStringLiteral("av1"), 1.0, QStringLiteral("None"), 0,
                QStringLiteral("Already AV1 — best compression available")};
    if (containsAny(codec, {"hevc", "h265", "hev1"})) {
        const double r = tableRatio(QStringLiteral("hevc"), QStringLiteral("av1")).value_or(0.8);
        return {QStringLiteral("av1"), r, QStringLiteral("AV1 Efficient"), -6,
                QStringLiteral("HEVC → AV1 saves ~%1%").arg(percentOf(r))};
    }
    if (containsAny(codec, {"h264", "avc"})) {
        // An oversized H.264 file has bitrate to spare, so a stronger saving is assumed: 0.4
        // instead of the table's 0.55.
        if (facts.verdict == QualityVerdict::largerThanNeeded)
            return {QStringLiteral("hevc"), 0.4, QStringLiteral("Space Saver"), -2,
                    QStringLiteral("H.264 (oversize) → HEVC saves ~60%")};
        const double r = tableRatio(QStringLiteral("h264"), QStringLiteral("hevc")).value_or(0.55);
        return {QStringLiteral("hevc"), r, QStringLiteral("Space Saver"), -2,
                QStringLiteral("H.264 → HEVC saves ~%1%").arg(percentOf(r))};
    }
    // The remaining codecs need an exact table name, such as mpeg2video at 0.25, which reads as 75
    // percent saved. Others, and an empty codec, take the flat guess of 0.6 below.
    if (const std::optional<double> r = tableRatio(codec, QStringLiteral("hevc")))
        return {QStringLiteral("hevc"), *r, QStringLiteral("Space Saver"), -2,
                QStringLiteral("%1 → HEVC saves ~%2%").arg(codec).arg(percentOf(*r))};
    return {QStringLiteral("hevc"), 0.6, QStringLiteral("Space Saver"), -2,
            QStringLiteral("%1 → HEVC (estimated ~40% savings)").arg(codec)};
}

CodecRecommendation estimateTranscodeSavings(const QString& codec, const QualityAnalysisResult& facts,
                                             const QString& target)
{
    // Checked by codec family, so different spellings of one codec do not lead to a pointless
    // re-encode.
    if (sameVideoCodecFamily(codec, target))
        return {target, 1.0, QStringLiteral("Passthrough"), 0,
                QStringLiteral("Already %1 — no transcoding savings (only remux would change container)")
                    .arg(target.toUpper())};
    double r = 1.0;
    if (const std::optional<double> t = tableRatio(normalizeVideoCodec(codec), target)) {
        // The table goes first. Without an entry, a gain is assumed only if the target ranks as
        // more efficient; otherwise the ratio stays 1, meaning no saving.
        r = *t;
    } else if (codecEfficiencyRank(codec) < codecEfficiencyRank(target)) {
        r = target == QLatin1String("av1") ? 0.5 : target == QLatin1String("hevc") ? 0.6 : 0.85;
    }
    // Oversized sources are expected to shrink 15 percent further, as in 0.45 to 0.3825, but the
    // result is not allowed below 0.25.
    if (facts.verdict == QualityVerdict::largerThanNeeded && r < 1)
        r = std::clamp(r * 0.85, 0.25, 1.0);
    const auto [name, id] = profileForTarget(target);
    const int p = roundPercent((1 - r) * 100);
    // Savings that round to less than 1 percent are worded as not worthwhile.
    const QString text =
        p < 1 ? QStringLiteral("%1 → %2 produces a larger file — not worthwhile").arg(codec.toUpper(), target.toUpper())
              : QStringLiteral("%1 → %2 saves ~%3%").arg(codec.toUpper(), target.toUpper()).arg(p);
    return {target, r, name, id, text};
}

namespace {

// The calibration of the profile at the file's resolution tier, else at any tier.
std::optional<CalibrationStats> calibrationForTier(const CalibrationMap* calibration, qint64 profileId,
                                                   const QString& tier)
{
    if (!calibration)
        return std::nullopt;
    auto it = calibration->constFind(ratioCalibrationKey(profileId, tier));
    if (it == calibration->constEnd())
        it = calibration->constFind(ratioCalibrationKey(profileId, QStringLiteral("any")));
    if (it == calibration->constEnd())
        return std::nullopt;
    return *it;
}

// The test encodes of this very file with this profile, when the encoder it
// would use now (or its software fallback) made them.
std::optional<TranscodeSample> sampleForFile(const SampleMap* samples, const QString& path, qint64 size,
                                             const TranscodeProfile& profile, const GpuCapabilities& gpu)
{
    if (!samples)
        return std::nullopt;
    const auto it = samples->constFind(path.toLower());
    // Samples are keyed by lower-case path. A changed size means the file was replaced since the
    // test, so its sample no longer applies, nor does one made with another profile.
    if (it == samples->constEnd() || it->size != size || it->profile != profile.id)
        return std::nullopt;
    const QString now = profile.encoderFor(gpu);
    if (it->encoder == now)
        return *it;
    // A software sample stands in only while the hardware encoder is unverified, when the
    // conversion may well fall back to software too. Once it is verified, that sample would
    // predict the wrong encoder.
    if (profile.canFallBackToSoftware(gpu) && !gpu.verified.contains(now) &&
        it->encoder == profile.withoutGpu().encoderFor(gpu))
        return *it;
    return std::nullopt;
}

// The size the quality model gives for the profile's CRF, scaled by the
// user's own transcodes at that CRF (or its neighbours) when there are any.
CurveEstimate crfModelledSize(const QualityAnalysisResult& facts, const TranscodeProfile& profile, EncodePlace place,
                              bool hdr, const QString& tier, const QString& targetCodec, double durationSeconds,
                              const CalibrationMap* calibration)
{
    // The model needs the tier of the output, so a profile that rescales replaces the source's
    // tier with its own.
    const bool keepsSource = !profile.targetResolution || *profile.targetResolution == QLatin1String("original");
    const QString tier2 = keepsSource ? tier : resolutionTierFromText(*profile.targetResolution);
    VideoModelInput in;
    in.codec = targetCodec;
    // Read without a check, so callers must make sure that the profile has a quality value.
    in.crf = double(*profile.qualityValue);
    in.onGpu = place == EncodePlace::gpu;
    in.preset = profile.presetKey.value_or(QStringLiteral("medium"));
    in.tier = tier2;
    in.fps = facts.frameRate.value_or(24);
    in.hdrKept = hdr && !profile.toneMap;
    const std::optional<TrackInventory> inv = TrackInventory::decode(facts.tracksJson);
    // At least one audio track is assumed, also when the inventory is missing or empty.
    const qsizetype tracks = std::max<qsizetype>(1, inv ? inv->audioTracks().size() : 0);
    const double perTrack =
        profile.audioHandling == AudioHandling::copy ? 256.0 : double(profile.audioBitrateKbps.value_or(192));
    const double m = double(sizeFromKbps(modelVideoKbps(in), perTrack * double(tracks), durationSeconds));
    std::optional<CalibrationStats> f;
    if (calibration) {
        auto it = calibration->constFind(crfBucketKey(targetCodec, int(*profile.qualityValue), tier2));
        if (it == calibration->constEnd()) {
            // Without jobs at this exact quality value, the bucket below is tried and then the one
            // above, since nearby values are likely to miss the model by a similar factor.
            const auto [below, above] = neighbourCrfBucketKeys(targetCodec, int(*profile.qualityValue), tier2);
            it = calibration->constFind(below);
            if (it == calibration->constEnd())
                it = calibration->constFind(above);
        }
        if (it != calibration->constEnd())
            f = *it;
    }
    CurveEstimate out;
    if (f) {
        // The factor scales the whole modelled size: 2 GB with a typical factor of 0.9 becomes 1.8
        // GB.
        out.mid = roundBytes(f->typical * m);
        out.min = roundBytes(f->low * m);
        out.max = roundBytes(f->high * m);
        out.basis = QStringLiteral("from %1 of your transcodes").arg(f->count);
        out.historyUsed = true;
    } else {
        out.mid = roundBytes(m);
        // With nothing learned, the range is a flat 25 percent either side of the model.
        out.min = roundBytes(0.75 * m);
        out.max = roundBytes(1.25 * m);
        out.basis = QStringLiteral("typical for %1 %2 → %3")
                        .arg(tier2, codecDisplayName(facts.videoCodec), codecDisplayName(targetCodec));
    }
    return out;
}

// Filled by position in estimateFileSavings, so the order of the fields matters.
struct SavingsVerdict {
    bool noSaving = false;
    bool tooSmall = false;
    bool mixed = false;
    bool alreadyBestForHardware = false;
};

QString savingsSentence(const CodecRecommendation& rec, const QualityAnalysisResult& facts, qint64 size, qint64 savings,
                        double percent, double bestPercent, SavingsVerdict verdict, const QString& firstTarget,
                        double r0)
{
    // The first case that holds gives the sentence. Unknown size comes first because the other
    // cases quote figures that mean nothing without it.
    QString text;
    if (size < 1)
        text = QStringLiteral("Size unknown until the file is read");
    else if (verdict.noSaving)
        text = QStringLiteral("About the same size or larger with %1 — this profile would not save space on this file")
                   .arg(rec.profileName);
    else if (verdict.tooSmall)
        text = QStringLiteral("Would save only %1 (%2%), not worth a re-encode")
                   .arg(formatSavingsBytes(double(savings)))
                   .arg(roundPercent(percent));
    else if (verdict.mixed)
        text = QStringLiteral("Could save up to %1% with %2, or much less: results on files like this one vary")
                   .arg(roundPercent(bestPercent))
                   .arg(rec.profileName);
    else if (verdict.alreadyBestForHardware)
        text = QStringLiteral(
                   "Already %1, the most compact format this PC's graphics card can write. %2 would save "
                   "about %3% on the processor, slowly.")
                   .arg(codecDisplayName(facts.videoCodec), codecDisplayName(firstTarget))
                   .arg(roundPercent((1 - r0) * 100));
    else
        text = rec.text;
    // The recommendation quotes the table's percentage, which may differ from the estimate shown
    // beside it, so "saves ~45%" is rewritten with the estimated figure. Sentences without that
    // phrase are left alone.
    if (savings > 0) {
        static const QRegularExpression saves(QStringLiteral("saves ~\\d+%"));
        text.replace(saves, QStringLiteral("saves ~%1%").arg(roundPercent(percent)));
    }
    return text;
}

}  // namespace

db::FileSavingsEstimate estimateFileSavings(const QString& path, const QualityAnalysisResult& facts,
                                            const GpuCapabilities& gpu, const EstimateInputs& inputs)
{
    db::FileSavingsEstimate e;
    const qint64 size = facts.sizeBytes.value_or(0);
    const QString codec = facts.videoCodec.value_or(QString()).toLower();
    e.filePath = path;
    // Without a slash, lastIndexOf gives -1 and the whole path is the name.
    e.fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    e.currentSizeBytes = size;
    e.currentCodec = facts.videoCodec;
    e.currentResolution = facts.resolution;
    e.isHdr = facts.hdrFormat != HdrFormat::none;
    e.hdrFormat = enumName(facts.hdrFormat);

    const QString target = inputs.targetCodec.value_or(QString()).toLower();
    CodecRecommendation rec =
        target.isEmpty() ? recommendTranscodeTarget(codec, facts) : estimateTranscodeSavings(codec, facts, target);
    // The first choice is kept from before the hardware check, because the sentence may still have
    // to tell what it would have saved.
    const double r0 = rec.ratio;
    const QString firstTarget = rec.targetCodec;
    bool moved = false;
    // A target the caller asked for is respected. Only an automatic choice moves to the best codec
    // the hardware is verified for, and its ratio is then worked out anew, possibly to 1.
    if (target.isEmpty() && r0 < 1) {
        const QString best = gpu.bestVerifiedCodec(rec.targetCodec);
        if (best.toLower() != rec.targetCodec.toLower()) {
            rec = estimateTranscodeSavings(codec, facts, best.toLower());
            e.hardwareNote = QStringLiteral("Max savings on %1 — compatible hardware not detected")
                                 .arg(codecDisplayName(firstTarget));
            moved = true;
        }
    }
    const double r = rec.ratio;

    // Starts at the present size, so if the ratio promises nothing, the saving stays 0.
    qint64 mid = size;
    std::optional<qint64> low;
    std::optional<qint64> high;
    std::optional<QString> basis;
    bool calibrated = false;
    bool historyFound = false;
    bool measured = false;
    std::optional<TranscodeSample> sample;
    // Sources are tried from the most specific to the least, and the first that has its inputs
    // sets size, range and basis together.
    if (r < 1) {
        const std::optional<TranscodeProfile> profile = builtInTranscodeProfile(rec.profileId);
        const std::optional<double> duration = durationOf(facts);
        const QString tier = resolutionTier(facts);
        const EncodePlace place = profile ? profile->encodePlace(gpu) : EncodePlace::cpu;
        const bool hdr = facts.hdrFormat != HdrFormat::none;
        const double rate = double(facts.bitrateKbps.value_or(0));
        std::optional<CalibrationStats> history;
        std::optional<SavingsRatioStats> builtIn;
        double audio = 0;
        if (profile) {
            history = calibrationForTier(inputs.calibration, profile->id, tier);
            builtIn = builtInRatioStats(*profile, hdr, place, tier);
            audio = estimateStreamKbps(facts, &*profile).audio;
            sample = sampleForFile(inputs.samples, path, size, *profile, gpu);
        }
        historyFound = history.has_value();
        const bool knownDuration = duration && *duration > 0;
        std::optional<CurveEstimate> curve;
        // The curve is skipped only if the sample can be used, which takes a duration as well. A
        // sample without one falls through to the other sources.
        if (profile && !(sample && knownDuration))
            curve = estimateFromCurve(facts, *profile, place, inputs.calibration, history);
        if (sample && knownDuration) {
            // The test encodes give the video rate, and the profile's audio is added. At 1000 kbps
            // video, 192 kbps audio and 3600 seconds the size is 536,400,000 bytes, with a range
            // of 468,900,000 to 648,900,000.
            const double v = sample->videoKbps;
            mid = bytesOver(v + audio, *duration);
            low = bytesOver(0.85 * v + audio, *duration);
            high = bytesOver(1.25 * v + audio, *duration);
            basis = QStringLiteral("measured from %1 short test encodes of this file").arg(sample->clips);
            measured = true;
        } else if (curve) {
            mid = curve->mid;
            low = curve->min;
            high = curve->max;
            basis = curve->basis;
            calibrated = curve->historyUsed;
        } else if (history && rate >= 1 && knownDuration) {
            // The same weighting as for the curve: 3 transcodes count half against the built-in
            // ratio, and 9 count three quarters. Without a built-in row the history stands alone.
            const double w = builtIn ? double(history->count) / double(3 + history->count) : 1.0;
            const auto blend = [&](double c, double h) { return c * w + h * (1 - w); };
            const double t = builtIn ? blend(history->typical, builtIn->typical) : history->typical;
            const double l = builtIn ? blend(history->low, builtIn->low) : history->low;
            const double h = builtIn ? blend(history->high, builtIn->high) : history->high;
            mid = bytesOver(t * rate, *duration);
            low = bytesOver(l * rate, *duration);
            high = bytesOver(h * rate, *duration);
            basis = QStringLiteral("from %1 of your transcodes").arg(history->count);
            calibrated = true;
        } else if (builtIn && rate >= 1 && knownDuration) {
            // The table ratio is applied to the overall bitrate, so audio is already included and
            // must not be added again.
            mid = bytesOver(builtIn->typical * rate, *duration);
            low = bytesOver(builtIn->low * rate, *duration);
            high = bytesOver(builtIn->high * rate, *duration);
            const QString s1 = place == EncodePlace::gpu ? QStringLiteral(" on the GPU")
                               : hdr                     ? QStringLiteral(", HDR")
                                                         : QString();
            basis =
                builtIn->count < 2
                    ? QStringLiteral("typical for %1 at %2%3 (one measured encode — soft)").arg(profile->name, tier, s1)
                    : QStringLiteral("typical for %1 at %2%3 (%4 measured encodes)")
                          .arg(profile->name, tier, s1)
                          .arg(builtIn->count);
        } else if (profile && profile->qualityValue && knownDuration) {
            const CurveEstimate modelled =
                crfModelledSize(facts, *profile, place, hdr, tier, rec.targetCodec, *duration, inputs.calibration);
            mid = modelled.mid;
            low = modelled.min;
            high = modelled.max;
            basis = modelled.basis;
            calibrated = modelled.historyUsed;
        } else {
            // The last resort sets no range, so low and high stay empty and the verdict below has
            // just the middle figure. If the rate table has no answer either, the size is simply
            // multiplied by the ratio.
            const std::optional<double> overall =
                facts.bitrateKbps ? std::optional<double>(double(*facts.bitrateKbps)) : std::nullopt;
            const std::optional<qint64> table =
                estimateFromRateTable(overall, r, facts.sizeBytes, hdr, facts.resolution, rec.targetCodec);
            mid = table ? *table : roundBytes(double(size) * r);
            basis = QStringLiteral("rough guess — no duration known");
        }
    }

    const qint64 savings = size - mid;
    // An unknown size gives 0 percent instead of a division by zero.
    const double percent = size >= 1 ? double(savings) / double(size) * 100 : 0;
    // Estimates without the user's own evidence are judged by their favourable end, so a wide
    // range does not rule a file out. With past transcodes or test encodes the middle figure is
    // trusted instead.
    const qint64 best = historyFound || measured || !low || *low >= mid ? mid : *low;
    const qint64 bestSavings = size - best;
    const double bestPercent = size >= 1 ? double(bestSavings) / double(size) * 100 : 0;
    // Even the judged size stays at 90 percent of the source or more.
    const bool noSaving = r < 1 && size >= 1 && double(best) >= 0.9 * double(size);
    // A saving must reach 25 MB as well as 10 percent: going from 60 MB to 40 MB saves a third,
    // but 20 MB is still too little.
    const bool tooSmall = !noSaving && bestSavings >= 1 && (bestSavings < 26214400 || bestPercent < 10);
    // The favourable end passes the limits while the middle figure does not: a 1000 MB file with a
    // middle of 950 and a low of 700 could save 30 percent, but more likely 5.
    const bool mixed =
        r < 1 && size >= 1 && bestSavings >= 1 && !noSaving && !tooSmall && (savings < 26214400 || percent < 10);
    // Mixed results still count as worthwhile, and the sentence carries the warning.
    e.notWorthwhile = noSaving || tooSmall || bestSavings < 1;
    // The priority is the expected saving in GB, taken from the middle figure: 1.5 GB saved gives
    // 1.5.
    e.priority = noSaving || savings < 1 ? 0.0 : double(savings) / 1073741824.0;

    const QString text = savingsSentence(rec, facts, size, savings, percent, bestPercent,
                                         {noSaving, tooSmall, mixed, moved && r >= 1 && r0 < 1}, firstTarget, r0);

    e.estimatedTargetSizeBytes = mid;
    e.estimatedSavingsBytes = savings;
    e.estimatedSavingsPercent = percent;
    e.recommendedProfileName = rec.profileName;
    e.recommendedProfileId = int(rec.profileId);
    e.recommendedTargetCodec = rec.targetCodec.toLower();
    e.recommendation = text;
    // The measured flag is set only in the branch that checked the sample, so reading it here is
    // valid.
    if (measured) {
        e.measuredTargetSizeBytes = mid;
        e.measuredSavingsBytes = savings;
        e.measuredSavingsPercent = percent;
        e.measuredSampleSeconds = int(std::lround(sample->seconds));
    }
    e.estimatedTargetMinBytes = low;
    e.estimatedTargetMaxBytes = high;
    e.isCalibrated = calibrated;
    if (r < 1)
        e.estimateBasis = basis;
    e.kind = QStringLiteral("movie");
    return e;
}

}  // namespace pel
