// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/CompareFacts.h"

#include "core/types/PelError.h"
#include "library/probe/VideoEfficiency.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace pel::player {

namespace {

// Shown wherever a value is missing. videoRows also compares against it, so that two missing
// values are not marked as the same.
const QString kDash = QStringLiteral("—");

// The whole text must be a base-10 integer. Empty text, "N/A" and "12.5" all give nothing, which
// lets callers fall back to another source or to parseReal.
std::optional<qint64> parseInteger(const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<double> parseReal(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Looks for each key inside the lower-cased codec name, and the first hit wins, so a key that
// contains another must stand before it in the table. An empty or unlisted codec gets 1, which is
// not the lowest rank in the video table.
int rankOf(const QString& codec, std::initializer_list<std::pair<const char*, int>> table)
{
    const QString c = codec.toLower();
    if (c.isEmpty())
        return 1;
    for (const auto& [key, rank] : table)
        if (c.contains(QLatin1String(key)))
            return rank;
    return 1;
}

// A tie favours neither side. The ranks, areas and yes/no flags that summaryRows compares all come
// through here, with a flag counting as 0 or 1.
Better higher(qint64 a, qint64 b)
{
    return a > b ? Better::a : (b > a ? Better::b : Better::none);
}

// The container's rate comes first because it covers the whole file; the video stream's own rate
// stands in when the container has none. bitrateEfficiencyOf reads the two in the opposite order.
std::optional<qint64> overallBitrate(const CompareSide& s)
{
    if (auto v = parseInteger(s.container.value(QStringLiteral("bit_rate"))))
        return v;
    return parseInteger(s.video.value(QStringLiteral("bit_rate")));
}

}  // namespace

PlayableFile PlayableFile::fromPath(QString path, QString displayName)
{
    PlayableFile f;
    f.m_path = std::move(path);
    f.m_displayName = std::move(displayName);
    return f;
}

// The item's size is taken over and marked as looked up, so fileSize() does not go to the disk for
// a file made this way.
PlayableFile PlayableFile::fromQueueItem(const db::MediaItem& item)
{
    PlayableFile f;
    f.m_path = item.originalPath;
    f.m_displayName = item.fileName;
    f.m_queueItem = item;
    f.m_size = item.fileSize;
    f.m_sizeLookedUp = true;
    return f;
}

// A file made by fromPath is measured on the first call, and the answer is kept. The flag is set
// before the lookup, so a missing file also counts as answered: it gives nothing from then on,
// even if it appears later.
std::optional<qint64> PlayableFile::fileSize()
{
    if (!m_sizeLookedUp) {
        m_sizeLookedUp = true;
        const QFileInfo info(m_path);
        m_size = info.exists() ? std::optional<qint64>(info.size()) : std::nullopt;
    }
    return m_size;
}

// Reads one key=value pair per line and splits at the first "=", so "a=b=c" gives key "a" with
// value "b=c". Trimming also takes off the carriage return of Windows line ends.
KeyValues parseProbeKeyValues(const QString& text)
{
    KeyValues out;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines without "=" (index -1), such as section markers, and lines with an empty key
        // (index 0).
        if (eq <= 0)
            continue;
        out.insert(line.left(eq), line.mid(eq + 1));
    }
    return out;
}

// Minutes, seconds and tenths. The tenths are cut off, not rounded, and minutes run on past 59:
// 61999 gives "01:01.9" and 3600000 gives "60:00.0". A negative time shows as zero.
QString formatPlayheadTime(qint64 ms)
{
    ms = std::max<qint64>(0, ms);
    const qint64 seconds = ms / 1000;
    return QString::number(seconds / 60).rightJustified(2, u'0') + u':' +
           QString::number(seconds % 60).rightJustified(2, u'0') + u'.' + QString::number((ms % 1000) / 100);
}

// Turns typed text into milliseconds; a number without a unit already counts as milliseconds.
// "250" and "250 ms" give 250, and "1.5 s" gives 1500. Anything that is not a number with an
// optional unit gives nothing.
std::optional<int> parseOffsetText(const QString& text)
{
    QString t = text.trimmed().toLower();
    // formatOffsetSeconds prints the typographic minus sign, so it is turned into a plain hyphen
    // here and a displayed offset can be read back.
    t.replace(QChar(0x2212), u'-');
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    if (t.isEmpty())
        return std::nullopt;
    double factor = 1;
    // "ms" has to be tested before "s", because it ends in "s" as well; otherwise "250ms" would be
    // cut to "250m" and rejected.
    if (t.endsWith(QLatin1String("ms"))) {
        t.chop(2);
    } else if (t.endsWith(u's')) {
        t.chop(1);
        factor = 1000;
    }
    const auto v = parseReal(t);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    const double ms = std::round(*v * factor);
    // Converting a double outside the range of int is undefined behaviour, so the size is checked
    // before the cast below.
    if (std::abs(ms) > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(ms);
}

// Takes milliseconds and shows seconds with two decimals. The sign is written separately from the
// magnitude, so -1250 gives a typographic minus and "1.25 s", while zero gets a plus.
QString formatOffsetSeconds(double ms)
{
    return (ms >= 0 ? QStringLiteral("+") : QString(QChar(0x2212))) + QString::number(std::abs(ms) / 1000.0, 'f', 2) +
           QStringLiteral(" s");
}

// The size of a nudge without its sign, which the callers add or put into words. From 1000 ms up
// it counts whole seconds and drops the rest: 500 gives "500 ms" and 5000 gives "5 s".
static QString magnitudeLabel(int ms)
{
    const int a = std::abs(ms);
    return a >= 1000 ? QString::number(a / 1000) + QStringLiteral(" s") : QString::number(a) + QStringLiteral(" ms");
}

QString nudgeLabel(int ms)
{
    return (ms < 0 ? QString(QChar(0x2212)) : QStringLiteral("+")) + magnitudeLabel(ms);
}

// Unlike nudgeLabel, this stays in milliseconds at any size and takes the minus from the number
// itself: 1000 gives "A +1000 ms" and -500 gives "A -500 ms".
QString nudgeTooltipA(int ms)
{
    return QStringLiteral("A ") + (ms >= 0 ? QStringLiteral("+") : QString()) + QString::number(ms) +
           QStringLiteral(" ms");
}

// The verb carries the direction, so the number is shown unsigned: -500 reads "Pull B 500 ms
// earlier (offset)". Zero takes the "later" wording.
QString nudgeTooltipB(int ms)
{
    return ms < 0 ? QStringLiteral("Pull B %1 earlier (offset)").arg(magnitudeLabel(ms))
                  : QStringLiteral("Push B %1 later (offset)").arg(magnitudeLabel(ms));
}

// The numbers matter only relative to each other, when summaryRows picks the better side. Two
// names for one codec share a rank, so "hevc" against "h265" is a tie.
int videoCodecRank(const QString& codec)
{
    return rankOf(
        codec,
        {{"av1", 5}, {"hevc", 4}, {"h265", 4}, {"vp9", 3}, {"h264", 2}, {"avc", 2}, {"mpeg4", 1}, {"mpeg2video", 0}});
}

// "eac3" must stay ahead of "ac3": rankOf searches for contained text, so with the order reversed
// an E-AC-3 track would match "ac3" and drop from 3 to 2.
int audioCodecRank(const QString& codec)
{
    return rankOf(
        codec,
        {{"truehd", 5}, {"dts", 4}, {"eac3", 3}, {"ac3", 2}, {"aac", 2}, {"mp3", 1}, {"vorbis", 2}, {"opus", 3}});
}

// Steps of 1024, with one decimal for KB and MB and two from GB up: 1536 gives "1.5 KB". Zero is a
// real size and shows "0 B"; missing, negative or non-finite values show the dash.
QString formatByteSizeOrDash(std::optional<double> bytes)
{
    if (!bytes || !std::isfinite(*bytes) || *bytes < 0)
        return kDash;
    const double b = *bytes;
    constexpr double k = 1024.0;
    if (b < k)
        return QString::number(qint64(b)) + QStringLiteral(" B");
    if (b < k * k)
        return QString::number(b / k, 'f', 1) + QStringLiteral(" KB");
    if (b < k * k * k)
        return QString::number(b / (k * k), 'f', 1) + QStringLiteral(" MB");
    if (b < k * k * k * k)
        return QString::number(b / (k * k * k), 'f', 2) + QStringLiteral(" GB");
    return QString::number(b / (k * k * k * k), 'f', 2) + QStringLiteral(" TB");
}

// Steps of 1000, unlike the file sizes: 128000 gives "128 kbps" and 4500000 gives "4.5 Mbps". Zero
// counts as no reading here and shows the dash.
QString formatBitrate(std::optional<double> bps)
{
    if (!bps || !std::isfinite(*bps) || *bps <= 0)
        return kDash;
    if (*bps < 1000)
        return QString::number(qint64(*bps)) + QStringLiteral(" bps");
    if (*bps >= 1e6)
        return QString::number(*bps / 1e6, 'f', 1) + QStringLiteral(" Mbps");
    return QString::number(*bps / 1000.0, 'f', 0) + QStringLiteral(" kbps");
}

// For rates still in the probe's text form. Whole numbers are tried first, then decimals; text
// that is neither ends as the dash.
QString formatBitrateText(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("N/A"))
        return kDash;
    if (const auto i = parseInteger(text))
        return formatBitrate(double(*i));
    if (const auto r = parseReal(text))
        return formatBitrate(*r);
    return kDash;
}

QString formatFrameRate(const QString& text)
{
    const QStringList parts = text.split(u'/');
    if (parts.size() == 2) {
        const auto num = parseReal(parts[0]);
        const auto den = parseReal(parts[1]);
        if (num && den && *den > 0) {
            const double q = *num / *den;
            return (q == std::floor(q) ? QString::number(q, 'f', 0) : QString::number(q, 'f', 3)) +
                   QStringLiteral(" fps");
        }
    }
    return text.isEmpty() ? kDash : text;
}

QString formatProbeDuration(const QString& seconds)
{
    const auto v = parseReal(seconds);
    // Past the range of whole seconds a count is no duration; show the text.
    if (!v || !std::isfinite(*v) || *v >= 9.0e18)
        return seconds.isEmpty() ? kDash : seconds;
    // Parts of a second are dropped and a negative duration counts as zero. "5025.6" becomes 5025,
    // that is 1 h (3600), 23 m (1380) and 45 s.
    const qint64 whole = qint64(std::floor(std::max(0.0, *v)));
    const qint64 h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    if (h == 0)
        return QStringLiteral("%1m %2s").arg(m).arg(s);
    return QStringLiteral("%1h %2m %3s").arg(h).arg(m).arg(s);
}

// Only the sample rate and bit rate get a unit; other keys, and values that do not parse, keep
// their text. Kilohertz are cut to whole numbers (44100 gives "44 kHz"), while kilobits are
// rounded (127600 gives "128 kbps").
QString formatAudioValue(const QString& key, const QString& text)
{
    if (key == QLatin1String("sample_rate") && !text.isEmpty()) {
        if (const auto v = parseInteger(text); v && *v >= 1000)
            return QString::number(*v / 1000) + QStringLiteral(" kHz");
    }
    if (key == QLatin1String("bit_rate") && !text.isEmpty()) {
        if (const auto v = parseInteger(text))
            return QString::number(std::llround(double(*v) / 1000.0)) + QStringLiteral(" kbps");
    }
    return text.isEmpty() ? kDash : text;
}

// Finds the name anywhere in the text, in either case, so "arib-std-b67" matches through "arib".
// Empty text does not match and counts as not HDR.
bool isHdrTransfer(const QString& colorTransfer)
{
    static const QRegularExpression hdr(QStringLiteral("smpte2084|arib|hlg"),
                                        QRegularExpression::CaseInsensitiveOption);
    return hdr.match(colorTransfer).hasMatch();
}

// Keeps the end of a long name, where the extension is. Up to 20 characters stay whole; longer
// names become an ellipsis plus the last 18, 19 characters in all.
QString shortDisplayName(const QString& name)
{
    if (name.size() <= 20)
        return name;
    return QString(QChar(0x2026)) + name.right(18);
}

// Judges bits spent per pixel shown: 1920 x 1080 at 25 frames is 51,840,000 pixels a second, so
// 5,184,000 bits a second come to 0.1. bitsPerPixelBand places that number for the codec. The
// video stream's own rate is preferred, since the container's rate also counts the other streams.
QualityVerdict bitrateEfficiencyOf(const KeyValues& video, const KeyValues& container)
{
    const auto width = parseInteger(video.value(QStringLiteral("width")));
    const auto height = parseInteger(video.value(QStringLiteral("height")));
    const auto rate = streamFrameRate(video);
    auto bitrate = parseInteger(video.value(QStringLiteral("bit_rate")));
    if (!bitrate)
        bitrate = parseInteger(container.value(QStringLiteral("bit_rate")));
    // A single missing input makes the verdict unknown. Writing the rate test as "not above zero"
    // also catches NaN, which a plain "<= 0" would let through.
    if (!width || !height || !rate || !(*rate > 0) || !bitrate)
        return QualityVerdict::unknown;
    const double pixels = double(*width) * double(*height) * *rate;
    // Width and height may parse as zero or negative; stopping here keeps the division below from
    // using such a count.
    if (!(pixels > 0))
        return QualityVerdict::unknown;
    const QString codec = video.value(QStringLiteral("codec_name"));
    const auto band =
        bitsPerPixelBand(codec.isEmpty() ? std::nullopt : std::optional<QString>(codec), double(*bitrate) / pixels);
    switch (band) {
        case BitsPerPixelBand::withinBand: return QualityVerdict::good;
        case BitsPerPixelBand::belowBand: return QualityVerdict::overCompressed;
        case BitsPerPixelBand::aboveBand: return QualityVerdict::largerThanNeeded;
        default: return QualityVerdict::unknown;
    }
}

QColor betterColor(bool dark)
{
    // QColor ignores the alpha bits of an RGB number, so these six-digit values give opaque
    // colours.
    return QColor(dark ? 0x66BB6A : 0x2E7D32);
}

QColor overCompressedColor(bool dark)
{
    return QColor(dark ? 0xFF8A80 : 0xB71C1C);
}

// The words come from bitrateEfficiencyOf, but the Mbps in brackets comes from overallBitrate,
// which prefers the container. The number shown can therefore differ from the one that was judged.
Verdict qualityVerdict(const KeyValues& video, const KeyValues& container, bool dark)
{
    // Only a carrier for the two maps, so that overallBitrate can be reused; its other fields are
    // not read.
    CompareSide s;
    s.video = video;
    s.container = container;
    const auto overall = overallBitrate(s);
    const QString mbps =
        overall ? QStringLiteral(" (") + QString::number(double(*overall) / 1e6, 'f', 2) + QStringLiteral(" Mbps)")
                : QString();
    Verdict v;
    v.efficiency = bitrateEfficiencyOf(video, container);
    switch (v.efficiency) {
        case QualityVerdict::good:
            v.text = QStringLiteral("Good efficiency") + mbps;
            v.color = betterColor(dark);
            break;
        case QualityVerdict::overCompressed:
            v.text = QStringLiteral("Over-compressed") + mbps;
            v.color = overCompressedColor(dark);
            break;
        case QualityVerdict::largerThanNeeded:
            v.text = QStringLiteral("Larger than needed") + mbps;
            v.color = QColor(dark ? 0xFFB74D : 0xB85B00);
            break;
        // No colour is set and no rate is added here, so callers get the colour a new Verdict
        // starts with.
        case QualityVerdict::unknown: v.text = QStringLiteral("No data"); break;
    }
    return v;
}

// The short table with a better side marked. Overall bitrate and file size name no winner, as a
// larger number there is not better in itself.
QList<ComparisonRow> summaryRows(const CompareSide& a, const CompareSide& b)
{
    QList<ComparisonRow> rows;
    // A side past any real picture is no reading, so the areas cannot overflow.
    auto side = [](const QString& text) {
        const qint64 v = parseInteger(text).value_or(0);
        return v >= 1 && v <= 1000000 ? v : qint64(0);
    };
    auto dims = [side](const CompareSide& s) {
        return std::pair<qint64, qint64>(side(s.video.value(QStringLiteral("width"))),
                                         side(s.video.value(QStringLiteral("height"))));
    };
    auto resolution = [](std::pair<qint64, qint64> d) {
        return d.first < 1 || d.second < 1 ? kDash
                                           : QString::number(d.first) + QChar(0x00D7) + QString::number(d.second);
    };
    // An unreadable side counts as 0, which makes the whole area 0: such a picture shows the dash
    // and loses to any readable one. Two unreadable pictures tie.
    const auto da = dims(a), db = dims(b);
    rows << ComparisonRow{QStringLiteral("Resolution"), resolution(da), resolution(db),
                          higher(da.first * da.second, db.first * db.second)};

    const QString ca = a.video.value(QStringLiteral("codec_name")), cb = b.video.value(QStringLiteral("codec_name"));
    rows << ComparisonRow{QStringLiteral("Video codec"), ca.toUpper(), cb.toUpper(),
                          higher(videoCodecRank(ca), videoCodecRank(cb))};

    auto rateText = [](std::optional<qint64> v) { return v ? formatBitrate(double(*v)) : kDash; };
    rows << ComparisonRow{QStringLiteral("Overall bitrate"), rateText(overallBitrate(a)), rateText(overallBitrate(b))};

    const bool ha = isHdrTransfer(a.video.value(QStringLiteral("color_transfer")));
    const bool hb = isHdrTransfer(b.video.value(QStringLiteral("color_transfer")));
    rows << ComparisonRow{QStringLiteral("HDR"), ha ? QStringLiteral("Yes") : QStringLiteral("No"),
                          hb ? QStringLiteral("Yes") : QStringLiteral("No"), higher(ha, hb)};

    auto sizeText = [](const CompareSide& s) {
        // The probed size wins over the size carried by the side itself, which is used only when
        // the container gives no whole number.
        std::optional<qint64> size = parseInteger(s.container.value(QStringLiteral("size")));
        if (!size)
            size = s.fileSize;
        return !size || *size < 1 ? kDash : formatByteSizeOrDash(double(*size));
    };
    rows << ComparisonRow{QStringLiteral("File size"), sizeText(a), sizeText(b)};

    const QString aa = a.audio.value(QStringLiteral("codec_name")), ab = b.audio.value(QStringLiteral("codec_name"));
    rows << ComparisonRow{QStringLiteral("Audio codec"), aa.isEmpty() ? kDash : aa.toUpper(),
                          ab.isEmpty() ? kDash : ab.toUpper(), higher(audioCodecRank(aa), audioCodecRank(ab))};

    const auto ra = parseInteger(a.audio.value(QStringLiteral("bit_rate")));
    const auto rb = parseInteger(b.audio.value(QStringLiteral("bit_rate")));
    // The row is left out when neither side has a rate. If only one has, the other counts as 0, so
    // the side with a positive reading is marked better.
    if (ra || rb)
        rows << ComparisonRow{QStringLiteral("Audio bitrate"), rateText(ra), rateText(rb),
                              higher(ra.value_or(0), rb.value_or(0))};
    return rows;
}

QList<ComparisonRow> videoRows(const CompareSide& a, const CompareSide& b)
{
    enum class Map { video, container };
    enum class Fmt { upper, px, frameRate, bitrate, asIs, transfer, duration, size };
    struct Field {
        Map map;
        const char* key;
        const char* label;
        Fmt fmt;
    };
    // The order here is the order of the rows on screen. "bit_rate" appears twice on purpose: the
    // map decides whether the stream's or the container's value is read.
    static const Field fields[] = {
        {Map::video, "codec_name", "Video codec", Fmt::upper},
        {Map::video, "width", "Width", Fmt::px},
        {Map::video, "height", "Height", Fmt::px},
        {Map::video, "r_frame_rate", "Frame rate", Fmt::frameRate},
        {Map::video, "bit_rate", "Video bitrate", Fmt::bitrate},
        {Map::video, "pix_fmt", "Pixel format", Fmt::asIs},
        {Map::video, "color_space", "Color space", Fmt::asIs},
        {Map::video, "color_transfer", "HDR transfer", Fmt::transfer},
        {Map::video, "profile", "Profile", Fmt::asIs},
        {Map::container, "format_long_name", "Container", Fmt::asIs},
        {Map::container, "duration", "Duration", Fmt::duration},
        {Map::container, "bit_rate", "Overall bitrate", Fmt::bitrate},
        {Map::container, "size", "File size", Fmt::size},
    };
    auto format = [](Fmt fmt, const QString& v) -> QString {
        switch (fmt) {
            case Fmt::upper: return v.toUpper();
            case Fmt::px: return v.isEmpty() ? kDash : v + QStringLiteral("px");
            case Fmt::frameRate: return formatFrameRate(v);
            case Fmt::bitrate: return formatBitrateText(v);
            case Fmt::asIs: return v.isEmpty() ? kDash : v;
            // A missing transfer is shown as SDR, not as the dash, so two files without one count
            // as the same.
            case Fmt::transfer: return v.isEmpty() ? QStringLiteral("SDR") : v;
            case Fmt::duration: return formatProbeDuration(v);
            case Fmt::size: {
                if (v.isEmpty())
                    return kDash;
                if (const auto i = parseInteger(v))
                    return formatByteSizeOrDash(double(*i));
                // A size that is not a whole number is tried as a decimal; if that fails too, the
                // empty result becomes the dash.
                return formatByteSizeOrDash(parseReal(v));
            }
        }
        return v;
    };
    QList<ComparisonRow> rows;
    for (const Field& f : fields) {
        const QString key = QString::fromLatin1(f.key);
        const QString va = format(f.fmt, (f.map == Map::video ? a.video : a.container).value(key));
        const QString vb = format(f.fmt, (f.map == Map::video ? b.video : b.container).value(key));
        ComparisonRow row{QString::fromLatin1(f.label), va, vb};
        // Compares the formatted text, so values that differ only below the displayed precision
        // count as the same. Two dashes do not, since two missing readings prove no match.
        row.same = va == vb && va != kDash;
        rows << row;
    }
    return rows;
}

QList<ComparisonRow> audioRows(const CompareSide& a, const CompareSide& b)
{
    static const std::pair<const char*, const char*> fields[] = {
        {"codec_name", "Codec"}, {"sample_rate", "Sample rate"}, {"channels", "Channels"}, {"bit_rate", "Bit rate"}};
    QList<ComparisonRow> rows;
    for (const auto& [key, label] : fields) {
        const QString k = QString::fromLatin1(key);
        ComparisonRow row{QString::fromLatin1(label), formatAudioValue(k, a.audio.value(k)),
                          formatAudioValue(k, b.audio.value(k))};
        // Here two dashes do count as the same, unlike in videoRows.
        row.same = row.a == row.b;
        rows << row;
    }
    return rows;
}

// Reads the keys that framePixelStats writes, so a key renamed there must be renamed here and in
// pixelNote. A side without statistics shows dashes.
QList<ComparisonRow> pixelRows(const CompareSide& a, const CompareSide& b)
{
    static const std::pair<const char*, const char*> fields[] = {
        {"resolution", "Resolution"}, {"avg_rgb", "Average color (RGB)"}, {"range", "Per-channel range"}};
    QList<ComparisonRow> rows;
    for (const auto& [key, label] : fields) {
        const QString k = QString::fromLatin1(key);
        ComparisonRow row{QString::fromLatin1(label), a.pixels.value(k, kDash), b.pixels.value(k, kDash)};
        row.same = row.a == row.b;
        rows << row;
    }
    return rows;
}

// Qt recognises the picture format from the bytes themselves; empty or undecodable data gives a
// null image, passed on as nothing.
std::optional<QImage> decodeScreenshot(const QByteArray& bytes)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Size, average colour and lowest-to-highest range per channel in one pass over the pixels. A null
// or empty picture throws, so the count used as divisor below is never zero.
KeyValues framePixelStats(const QImage& source)
{
    if (source.isNull() || source.width() < 1 || source.height() < 1)
        throw PelError(QStringLiteral("The picture has no pixels."));
    // The loop reads each row as QRgb, which fits only these 32-bit layouts; other formats are
    // converted first. Alpha is not taken into account.
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    quint64 sum[3] = {0, 0, 0};
    // The lows start at the maximum and the highs at the minimum, so the first pixel replaces
    // both.
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Per-row totals stay within 32 bits (255 x 65535) and keep the loop simple to vectorise.
        quint32 rs = 0, gs = 0, bs = 0;
        int rl = 255, gl = 255, bl = 255, rh = 0, gh = 0, bh = 0;
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            rs += quint32(r), gs += quint32(g), bs += quint32(b);
            rl = std::min(rl, r), gl = std::min(gl, g), bl = std::min(bl, b);
            rh = std::max(rh, r), gh = std::max(gh, g), bh = std::max(bh, b);
        }
        sum[0] += rs, sum[1] += gs, sum[2] += bs;
        lo[0] = std::min(lo[0], rl), lo[1] = std::min(lo[1], gl), lo[2] = std::min(lo[2], bl);
        hi[0] = std::max(hi[0], rh), hi[1] = std::max(hi[1], gh), hi[2] = std::max(hi[2], bh);
    }
    const quint64 count = quint64(w) * quint64(h);
    // Integer division rounded to nearest, halves up: a sum of 5 over 2 pixels gives (10 + 2) / 4
    // = 3, and 4 over 3 pixels gives (8 + 3) / 6 = 1.
    auto avg = [count](quint64 s) { return QString::number((s * 2 + count) / (count * 2)); };
    const QString dash(QChar(0x2013));
    KeyValues out;
    out.insert(QStringLiteral("resolution"), QString::number(w) + QChar(0x00D7) + QString::number(h));
    out.insert(QStringLiteral("avg_rgb"), QStringLiteral("R") + avg(sum[0]) + QStringLiteral(" G") + avg(sum[1]) +
                                              QStringLiteral(" B") + avg(sum[2]));
    // Each arg() fills every occurrence of the lowest marker left, so the single dash argument
    // serves all three ranges. The arguments must stay in the order of the marker numbers.
    out.insert(QStringLiteral("range"), QStringLiteral("R %1%2%3  G %4%2%5  B %6%2%7")
                                            .arg(lo[0])
                                            .arg(dash)
                                            .arg(hi[0])
                                            .arg(lo[1])
                                            .arg(hi[1])
                                            .arg(lo[2])
                                            .arg(hi[2]));
    return out;
}

// Joins the values of framePixelStats into one line; a missing key leaves its place empty.
QString pixelNote(const KeyValues& stats)
{
    return stats.value(QStringLiteral("resolution")) + QStringLiteral("  Avg ") +
           stats.value(QStringLiteral("avg_rgb")) + QStringLiteral("  Range ") + stats.value(QStringLiteral("range"));
}

}  // namespace pel::player
