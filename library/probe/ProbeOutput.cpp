// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/ProbeOutput.h"

#include "core/types/PelError.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pel {

namespace {

// Turns ffprobe's output into typed values and keeps a file's track list as compact JSON.
// summarizeProbeStreams flattens the first video and audio stream into text maps, from which frame
// rate and HDR format are read. TrackInventory::fromProbe builds the track list from the same
// JSON, toJson writes it for storage and decode reads it back. Probe readers mostly leave out what
// they cannot read, while decode rejects a stored text with malformed required parts, so that its
// caller can probe again.
QString qs(const Json& v)
{
    return QString::fromStdString(v.get<std::string>());
}

// Texts, numbers and booleans as text; lists, maps and null are left out.
void fillScalarMap(QMap<QString, QString>& out, const Json& object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const Json& v = it.value();
        const QString key = QString::fromStdString(it.key());
        if (v.is_string())
            out.insert(key, qs(v));
        else if (v.is_boolean())
            out.insert(key, v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (v.is_number_unsigned())
            out.insert(key, QString::number(v.get<quint64>()));
        else if (v.is_number_integer())
            out.insert(key, QString::number(v.get<qint64>()));
        else if (v.is_number_float())
            out.insert(key, QString::number(v.get<double>(), 'g', 17));
    }
}

std::optional<double> parseDecimal(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The value as text the way ffprobe's JSON gives it: texts as they are, numbers
// in their decimal form.
std::optional<QString> asText(const Json& v)
{
    if (v.is_string())
        return qs(v);
    // Unsigned first: an unsigned number also counts as an integer.
    if (v.is_number_unsigned())
        return QString::number(v.get<quint64>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    // Seventeen significant digits are enough to read the same double back from the text.
    if (v.is_number_float())
        return QString::number(v.get<double>(), 'g', 17);
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

// Returns a reference, perhaps to the fallback itself, so the fallback must outlive the result; a
// temporary would dangle.
const Json& memberOr(const Json& object, const char* key, const Json& fallback)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : *it;
}

// Set only by true, the number 1 or the text "1"; a missing key or any other value counts as not
// set.
bool dispositionFlag(const Json& disposition, const char* key)
{
    const auto it = disposition.find(key);
    if (it == disposition.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() == 1.0;
    if (it->is_string())
        return it->get<std::string>() == "1";
    return false;
}

// A number cut toward zero when it lies in [lo, hi]; nothing for one that does
// not fit or is not a number.
std::optional<qint64> truncatedNumber(const Json& v, qint64 lo, qint64 hi)
{
    if (v.is_number_unsigned()) {
        const quint64 u = v.get<quint64>();
        // Raising a negative hi to 0 keeps the cast from wrapping it to a huge limit. The lower
        // bound is not tested, as every caller here passes a negative one.
        return u <= quint64(std::max<qint64>(hi, 0)) ? std::optional<qint64>(qint64(u)) : std::nullopt;
    }
    if (v.is_number_integer()) {
        const qint64 i = v.get<qint64>();
        return i >= lo && i <= hi ? std::optional<qint64>(i) : std::nullopt;
    }
    if (!v.is_number_float())
        return std::nullopt;
    // 2.9 becomes 2 and -2.9 becomes -2. The range test below is negated so that NaN, which fails
    // every comparison, is refused as well.
    const double d = std::trunc(v.get<double>());
    // 2^63 itself is the first double past the end of qint64.
    if (!(d >= double(lo) && d <= double(hi) && d < 9223372036854775808.0))
        return std::nullopt;
    return qint64(d);
}

// Held as 64-bit values so that a number is compared in full before it is narrowed to int.
constexpr qint64 kIntMin = std::numeric_limits<int>::min();
constexpr qint64 kIntMax = std::numeric_limits<int>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();

// Takes whole numbers only: "128000" is read, while "N/A" and "128000.5" give nothing.
std::optional<qint64> parseInteger(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 v = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

}  // namespace

ProbeStreamSummary summarizeProbeStreams(const Json& probe)
{
    ProbeStreamSummary s;
    if (!probe.is_object())
        return s;
    const auto streams = probe.find("streams");
    if (streams != probe.end() && streams->is_array()) {
        for (const Json& element : *streams) {
            if (!element.is_object())
                continue;
            const auto type = element.find("codec_type");
            const bool isString = type != element.end() && type->is_string();
            // A filled map holds at least codec_type, so an empty one means that no such stream
            // was found yet. Later streams of the same type are ignored.
            if (s.video.isEmpty() && isString && type->get<std::string>() == "video")
                fillScalarMap(s.video, element);
            if (s.audio.isEmpty() && isString && type->get<std::string>() == "audio")
                fillScalarMap(s.audio, element);
            if (!s.video.isEmpty() && !s.audio.isEmpty())
                break;
        }
    }
    const auto format = probe.find("format");
    if (format != probe.end() && format->is_object())
        fillScalarMap(s.format, *format);
    return s;
}

// The average rate is tried first. "24000/1001" gives about 23.976; "0/0" fails the test for
// positive parts and leads on to r_frame_rate.
std::optional<double> frameRateFromProbe(const QMap<QString, QString>& stream)
{
    for (const char* key : {"avg_frame_rate", "r_frame_rate"}) {
        const QString value = stream.value(QString::fromLatin1(key));
        if (value.isEmpty())
            continue;
        const QStringList parts = value.split(u'/');
        if (parts.size() == 2) {
            const auto num = parseDecimal(parts[0]);
            const auto den = parseDecimal(parts[1]);
            // A rate past the double range or below zero is no rate.
            if (num && den && *num > 0 && *den > 0 && std::isfinite(*num / *den) && *num / *den > 0)
                return *num / *den;
            continue;
        }
        // Reached by a value without exactly one slash; a plain "25" is taken as it stands,
        // "1/2/3" does not parse.
        const auto whole = parseDecimal(value);
        if (whole && *whole > 0)
            return whole;
    }
    return std::nullopt;
}

QList<double> parseFrameTimes(const QString& output)
{
    QList<double> out;
    for (QString line : output.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Only the first comma-separated field counts. Lines where it is empty or not a number are
        // dropped, so the list may be shorter than the output.
        const auto v = parseDecimal(line.section(u',', 0, 0));
        if (v)
            out << *v;
    }
    return out;
}

std::optional<double> frameRateFromFrameTimes(const QList<double>& times)
{
    // Fewer than eight times are too few to give a rate.
    if (times.size() < 8)
        return std::nullopt;
    // Sorted because the span needs the earliest and the latest time, and the input order is not
    // relied on.
    QList<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double span = sorted.last() - sorted.first();
    if (!(span > 0))
        return std::nullopt;
    // Times mark the ends of intervals, so there is one interval fewer than times: 25 times spread
    // over one second give 24.
    const double rate = double(sorted.size() - 1) / span;
    // A rate outside 1 to 480 is treated as a misreading and gives nothing.
    if (rate < 1 || rate > 480)
        return std::nullopt;
    return rate;
}

// The transfer function gives a first answer, which a Dolby Vision codec tag then overrides. The
// order matters, since a file may carry both marks.
HdrReading hdrFormatFromProbe(const QMap<QString, QString>& video)
{
    HdrReading r;
    const QString t = video.value(QStringLiteral("color_transfer"));
    if (t.contains(QLatin1String("arib-std-b67")))
        r.format = HdrFormat::hlg;
    else if (t.contains(QLatin1String("smpte2084")))
        r.format = HdrFormat::hdr10;
    const QString c = video.value(QStringLiteral("codec_tag_string"));
    if (c.contains(QLatin1String("dovi")) || c.contains(QLatin1String("dvhe")) || c.contains(QLatin1String("dvav"))) {
        r.format = HdrFormat::dolbyVision;
        static const QRegularExpression digits(QStringLiteral("[0-9]+"));
        // Takes the first run of digits in the profile text, so "dvhe.08.06" gives 8. Without
        // digits the format stays Dolby Vision and the profile unset.
        const auto m = digits.match(video.value(QStringLiteral("profile")));
        if (m.hasMatch()) {
            bool ok = false;
            const int p = m.captured(0).toInt(&ok);
            if (ok)
                r.dolbyVisionProfile = p;
        }
    }
    return r;
}

// Each label covers everything from its height up to the next: 1440 gives "1080p" and 800 gives
// "720p". Below 480 the number itself is used, as in "360p".
std::optional<QString> resolutionLabel(std::optional<int> height)
{
    if (!height)
        return std::nullopt;
    const int h = *height;
    if (h >= 2160)
        return QStringLiteral("4K");
    if (h >= 1080)
        return QStringLiteral("1080p");
    if (h >= 720)
        return QStringLiteral("720p");
    if (h >= 480)
        return QStringLiteral("480p");
    return QString::number(h) + u'p';
}

// Each codec family has its own band, and both limits count as good. At 0.1 bits per pixel h264 is
// good (0.04 to 0.12), but hevc is larger than needed (0.02 to 0.08). A codec outside the three
// families stays unknown.
QualityVerdict bitrateVerdict(const std::optional<QString>& codec, std::optional<double> bitsPerPixel)
{
    if (!codec || !bitsPerPixel)
        return QualityVerdict::unknown;
    const QString c = codec->toLower();
    double low = 0, high = 0;
    if (c.contains(QLatin1String("h264")) || c.contains(QLatin1String("avc"))) {
        low = 0.04, high = 0.12;
    } else if (c.contains(QLatin1String("hevc")) || c.contains(QLatin1String("h265")) ||
               c.contains(QLatin1String("hev1"))) {
        low = 0.02, high = 0.08;
    } else if (c.contains(QLatin1String("av1")) || c.contains(QLatin1String("av01"))) {
        low = 0.015, high = 0.06;
    } else {
        return QualityVerdict::unknown;
    }
    if (*bitsPerPixel < low)
        return QualityVerdict::overCompressed;
    if (*bitsPerPixel > high)
        return QualityVerdict::largerThanNeeded;
    return QualityVerdict::good;
}

HdrFormat hdrFormatFromStored(const std::optional<QString>& text, bool isHdr)
{
    const QString t = text.value_or(QString()).toLower();
    if (t == QLatin1String("hdr10"))
        return HdrFormat::hdr10;
    if (t == QLatin1String("hdr10plus") || t == QLatin1String("hdr10+"))
        return HdrFormat::hdr10Plus;
    if (t == QLatin1String("dolbyvision") || t == QLatin1String("dolby_vision") || t == QLatin1String("dv"))
        return HdrFormat::dolbyVision;
    if (t == QLatin1String("hlg"))
        return HdrFormat::hlg;
    // A missing or unfamiliar text falls back on the flag, and an HDR file without a known format
    // is taken as HDR10.
    return isHdr ? HdrFormat::hdr10 : HdrFormat::none;
}

// Accepts the joined and the underscored spelling in any case; a missing or different text is
// unknown.
QualityVerdict qualityVerdictFromStored(const std::optional<QString>& text)
{
    const QString t = text.value_or(QString()).toLower();
    if (t == QLatin1String("good"))
        return QualityVerdict::good;
    if (t == QLatin1String("overcompressed") || t == QLatin1String("over_compressed"))
        return QualityVerdict::overCompressed;
    if (t == QLatin1String("largerthanneeded") || t == QLatin1String("larger_than_needed"))
        return QualityVerdict::largerThanNeeded;
    return QualityVerdict::unknown;
}

// Keeps audio and subtitle streams in the order of the probe. A bad index or channel count throws
// PelError and gives up the whole list; other unreadable fields are just left empty.
TrackInventory TrackInventory::fromProbe(const Json& probe)
{
    TrackInventory inv;
    if (!probe.is_object())
        return inv;
    const auto streams = probe.find("streams");
    if (streams == probe.end() || !streams->is_array())
        return inv;
    // Static because memberOr hands out references to them.
    static const Json emptyObject = Json::object();
    static const Json nullValue;
    for (const Json& element : *streams) {
        if (!element.is_object())
            continue;
        const auto type = asText(memberOr(element, "codec_type", nullValue));
        if (!type || (*type != QLatin1String("audio") && *type != QLatin1String("subtitle")))
            continue;
        const Json& tagsRaw = memberOr(element, "tags", nullValue);
        const Json& tags = tagsRaw.is_object() ? tagsRaw : emptyObject;
        const Json& dispRaw = memberOr(element, "disposition", nullValue);
        const Json& disposition = dispRaw.is_object() ? dispRaw : emptyObject;

        MediaTrack t;
        t.kind = *type;
        // The upper-case key is asked only when the lower-case one gives no text. An empty text or
        // "und" leaves the language unset.
        auto lang = asText(memberOr(tags, "language", nullValue));
        if (!lang)
            lang = asText(memberOr(tags, "LANGUAGE", nullValue));
        if (lang) {
            const QString low = lang->toLower();
            if (!low.isEmpty() && low != QLatin1String("und"))
                t.language = low;
        }
        const auto index = element.find("index");
        if (index == element.end() || index->is_null()) {
            // Without an index the track gets its position among the tracks kept so far, not among
            // all the streams of the file.
            t.index = int(inv.tracks.size());
        } else if (const auto n = truncatedNumber(*index, kIntMin, kIntMax)) {
            t.index = int(*n);
        } else {
            throw PelError(index->is_number() ? QStringLiteral("stream index is out of range")
                                              : QStringLiteral("stream index is not a number"));
        }
        t.codec = asText(memberOr(element, "codec_name", nullValue)).value_or(QString());
        t.title = asText(memberOr(tags, "title", nullValue));
        if (!t.title)
            t.title = asText(memberOr(tags, "TITLE", nullValue));
        const auto channels = element.find("channels");
        if (channels != element.end() && !channels->is_null()) {
            const auto n = truncatedNumber(*channels, kIntMin, kIntMax);
            if (!n)
                throw PelError(channels->is_number() ? QStringLiteral("channel count is out of range")
                                                     : QStringLiteral("channel count is not a number"));
            // Set only if the probe names a count, so an absent count stays distinct from 0.
            t.channels = int(*n);
        }
        t.isDefault = dispositionFlag(disposition, "default");
        t.isForced = dispositionFlag(disposition, "forced");
        t.bitrate = parseInteger(asText(memberOr(element, "bit_rate", nullValue)));
        if (!t.bitrate) {
            // Used when bit_rate is missing or not a whole number. The first of these tags that
            // has a value ends the search, even if that value does not parse.
            for (const char* key : {"BPS", "bps", "BPS-eng"}) {
                const auto tagValue = asText(memberOr(tags, key, nullValue));
                if (tagValue) {
                    t.bitrate = parseInteger(tagValue);
                    break;
                }
            }
        }
        inv.tracks << t;
    }
    return inv;
}

// Unset values and false flags are left out to keep the text short; decode reads a missing key as
// unset or false. The keys must stay in step with decode.
QString TrackInventory::toJson() const
{
    Json list = Json::array();
    for (const MediaTrack& t : tracks) {
        Json o = Json::object();
        o["i"] = t.index;
        o["k"] = t.kind.toStdString();
        o["c"] = t.codec.toStdString();
        if (t.language)
            o["l"] = t.language->toStdString();
        if (t.title)
            o["t"] = t.title->toStdString();
        if (t.channels)
            o["ch"] = *t.channels;
        if (t.isDefault)
            o["d"] = true;
        if (t.isForced)
            o["f"] = true;
        if (t.bitrate)
            o["b"] = *t.bitrate;
        list.push_back(std::move(o));
    }
    Json root = Json::object();
    // decode refuses a text without this exact schema name, or with a version above 1.
    root["schema"] = "pel-track-inventory";
    root["version"] = 1;
    root["tracks"] = std::move(list);
    return QString::fromStdString(root.dump());
}

// Gives nothing for a text it cannot rely on, and does not throw for malformed content. One object
// with a missing index or kind, or a wrongly typed text or number, voids the whole list rather
// than yielding part of it.
std::optional<TrackInventory> TrackInventory::decode(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return std::nullopt;
    try {
        const std::optional<Json> parsed = parseJson(*stored);
        if (!parsed || !parsed->is_object())
            return std::nullopt;
        const Json& root = *parsed;
        const auto schema = root.find("schema");
        const auto version = root.find("version");
        const auto list = root.find("tracks");
        if (schema == root.end() || !schema->is_string() || schema->get<std::string>() != "pel-track-inventory")
            return std::nullopt;
        // The integer test comes first because truncatedNumber alone would cut 1.5 down to 1 and
        // accept it. Version 2 lies above the limit and is refused.
        if (version == root.end() || !version->is_number_integer() || !truncatedNumber(*version, kInt64Min, 1))
            return std::nullopt;
        if (list == root.end() || !list->is_array())
            return std::nullopt;
        TrackInventory inv;
        for (const Json& e : *list) {
            // An entry that is no object is passed over, unlike an object with bad fields, which
            // ends the decoding.
            if (!e.is_object())
                continue;
            MediaTrack t;
            const auto i = e.find("i");
            const auto k = e.find("k");
            const auto index = i == e.end() ? std::nullopt : truncatedNumber(*i, kIntMin, kIntMax);
            if (!index || k == e.end() || !k->is_string())
                return std::nullopt;
            t.index = int(*index);
            t.kind = qs(*k);
            if (const auto c = e.find("c"); c != e.end()) {
                if (!c->is_string())
                    return std::nullopt;
                t.codec = qs(*c);
            }
            // Language and title share one rule: the key may be absent, but if present it must
            // hold text, so an explicit null fails too.
            for (auto [key, slot] : {std::pair{"l", &t.language}, std::pair{"t", &t.title}}) {
                const auto v = e.find(key);
                if (v == e.end())
                    continue;
                if (!v->is_string())
                    return std::nullopt;
                *slot = qs(*v);
            }
            if (const auto ch = e.find("ch"); ch != e.end()) {
                const auto n = truncatedNumber(*ch, kIntMin, kIntMax);
                if (!n)
                    return std::nullopt;
                t.channels = int(*n);
            }
            // The whole 64-bit range is allowed here, since bit rates are not held to the limits
            // of int.
            if (const auto b = e.find("b"); b != e.end()) {
                t.bitrate = truncatedNumber(*b, kInt64Min, kInt64Max);
                if (!t.bitrate)
                    return std::nullopt;
            }
            // The flags are read leniently: anything but a true boolean counts as not set and does
            // not void the list.
            if (const auto d = e.find("d"); d != e.end())
                t.isDefault = d->is_boolean() && d->get<bool>();
            if (const auto f = e.find("f"); f != e.end())
                t.isForced = f->is_boolean() && f->get<bool>();
            inv.tracks << t;
        }
        // An empty track list is still an inventory and differs from no result;
        // lookupTrackInventory accepts it and does not probe.
        return inv;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace pel
