// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/SubtitleCues.h"

#include "core/text/TextSanitizer.h"
#include "core/types/PelError.h"
#include "subtitles/timing/TextScan.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace pel {

namespace {

using text_scan::isDigit;
using text_scan::isLineTerminator;
using text_scan::isSpace;

QString trimmed(QStringView s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && isSpace(s[a]))
        ++a;
    while (b > a && isSpace(s[b - 1]))
        --b;
    return s.mid(a, b - a).toString();
}

// Reads exactly `count` digits at `pos`.
bool fixedDigits(QStringView s, qsizetype pos, int count, qint64& value)
{
    if (pos + count > s.size())
        return false;
    qint64 v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[pos + i];
        if (!isDigit(c))
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    value = v;
    return true;
}

// \d+ at `pos`, greedy. Runs too long for a 64-bit count read as unparsable.
bool digitRun(QStringView s, qsizetype pos, qsizetype& end, qint64& value, bool& parsable)
{
    qsizetype i = pos;
    qint64 v = 0;
    parsable = true;
    while (i < s.size() && isDigit(s[i])) {
        if (v > (std::numeric_limits<qint64>::max() - 9) / 10)
            parsable = false;
        else
            v = v * 10 + (s[i].unicode() - u'0');
        ++i;
    }
    if (i == pos)
        return false;
    end = i;
    value = v;
    return true;
}

qsizetype skipSpaces(QStringView s, qsizetype pos)
{
    while (pos < s.size() && isSpace(s[pos]))
        ++pos;
    return pos;
}

bool hasAt(QStringView s, qsizetype pos, QStringView what)
{
    return pos + what.size() <= s.size() && s.mid(pos, what.size()) == what;
}

// Removes every match of "\{[^}]*\}".
QString withoutOverrideBlocks(const QString& text)
{
    return withoutEnclosed(text, u'{', u'}', false);
}

// Each hard break "\N" as a blank, left to right, in one pass: replacing in
// place moved the rest of the line once per break, so one line of a few
// megabytes of breaks took minutes.
QString withHardBreaksAsBlanks(const QString& text)
{
    const qsizetype n = text.size();
    QString out(n, Qt::Uninitialized);
    const QChar* in = text.constData();
    QChar* to = out.data();
    qsizetype written = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == u'\\' && i + 1 < n && in[i + 1] == u'N') {
            to[written++] = u' ';
            ++i;
        } else {
            to[written++] = in[i];
        }
    }
    out.truncate(written);
    return out;
}

// Hours this large cannot be a subtitle time; such a time is not read, and no
// time past the largest readable one is written, so that every time written
// reads back.
constexpr qint64 kMaxHours = 1'000'000'000;
constexpr qint64 kMaxTimeMs = kMaxHours * 3'600'000 + 3'599'999;

struct ClockTime {
    qsizetype end = 0;
    qint64 ms = 0;
    QChar separator;  // null for a time written without a fraction
};

// "-?\d+:\d{1,2}:\d{1,2}[sep]\d{1,3}" at `pos`; the fraction is decimal, so
// ",46" is 460 ms and ".04" 40 ms. Hours above kMaxHours are not read. With
// `fractionOptional`, "0:00:23" reads as 23 s (ASS writers that drop a zero
// fraction).
std::optional<ClockTime> clockTime(QStringView s, qsizetype pos, QStringView separators, bool fractionOptional = false)
{
    const bool negative = pos < s.size() && s[pos] == u'-';
    qsizetype p = pos + (negative ? 1 : 0);
    qsizetype hoursEnd = 0;
    qint64 hours = 0;
    bool parsable = true;
    if (!digitRun(s, p, hoursEnd, hours, parsable) || !parsable || hours > kMaxHours || !hasAt(s, hoursEnd, u":"))
        return std::nullopt;
    const auto field = [&](qsizetype at, int maxDigits, qsizetype& fieldEnd, qint64& value) {
        value = 0;
        fieldEnd = at;
        while (fieldEnd < s.size() && fieldEnd - at < maxDigits && isDigit(s[fieldEnd]))
            value = value * 10 + (s[fieldEnd++].unicode() - u'0');
        return fieldEnd > at;
    };
    qint64 minutes = 0, seconds = 0, fraction = 0;
    qsizetype e = 0;
    if (!field(hoursEnd + 1, 2, e, minutes) || !hasAt(s, e, u":") || !field(e + 1, 2, e, seconds))
        return std::nullopt;
    const bool hasSeparator = e < s.size() && separators.contains(s[e]);
    if (!hasSeparator && fractionOptional && !(e < s.size() && isDigit(s[e]))) {
        const qint64 whole = hours * 3'600'000 + minutes * 60'000 + seconds * 1000;
        return ClockTime{e, negative ? -whole : whole, QChar()};
    }
    if (!hasSeparator)
        return std::nullopt;
    const QChar separator = s[e];
    const qsizetype fractionStart = e + 1;
    if (!field(fractionStart, 3, e, fraction))
        return std::nullopt;
    for (qsizetype digits = e - fractionStart; digits < 3; ++digits)
        fraction *= 10;
    const qint64 ms = hours * 3'600'000 + minutes * 60'000 + seconds * 1000 + fraction;
    return ClockTime{e, negative ? -ms : ms, separator};
}

struct CueTiming {
    qsizetype start = 0, end = 0;  // the span of "start --> end"
    qint64 startMs = 0, endMs = 0;
    QChar separator1, separator2;
};

// "start --> end" of an SRT timing line at `pos`: comma or dot before the
// fraction, any blanks around the arrow.
std::optional<CueTiming> srtTimingAt(QStringView s, qsizetype pos)
{
    static const QString separators = QStringLiteral(",.");
    const auto first = clockTime(s, pos, separators);
    if (!first)
        return std::nullopt;
    qsizetype p = skipSpaces(s, first->end);
    // "->" is a common slip that the widely used readers take as the arrow.
    const qsizetype arrow = hasAt(s, p, u"-->") ? 3 : hasAt(s, p, u"->") ? 2 : 0;
    if (arrow == 0)
        return std::nullopt;
    const auto second = clockTime(s, skipSpaces(s, p + arrow), separators);
    if (!second)
        return std::nullopt;
    return CueTiming{pos, second->end, first->ms, second->ms, first->separator, second->separator};
}

// The first timing anywhere on a line (the shifter's view; the readers only
// take a line that begins with one). A time starts at a "-" or at the first
// digit of a run.
std::optional<CueTiming> firstSrtTiming(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        const bool runStart = isDigit(line[i]) && (i == 0 || (!isDigit(line[i - 1])));
        const bool sign = line[i] == u'-' && i + 1 < line.size() && isDigit(line[i + 1]);
        if (!runStart && !sign)
            continue;
        if (const auto m = srtTimingAt(line, i))
            return m;
    }
    return std::nullopt;
}

// The timing of a line that begins (after blanks) with one.
std::optional<CueTiming> srtTimingLine(QStringView line)
{
    return srtTimingAt(line, skipSpaces(line, 0));
}

struct DialogueHead {
    qsizetype timesStart = 0, timesEnd = 0;  // from the start time to after the end time's comma
    qint64 startMs = 0, endMs = 0;
    bool startFraction = true, endFraction = true;  // whether each time was written with one
};

enum class LineKind { other, dialogue, unreadableDialogue };

// "Dialogue:", the layer field (anything but a comma, also nothing), then
// "start,end," at the start of a line: the one form the cue reader, the
// start-time reader and the shifter all read.
LineKind dialogueHead(QStringView line, DialogueHead& head)
{
    const qsizetype d = skipSpaces(line, 0);
    if (!hasAt(line, d, u"Dialogue:"))
        return LineKind::other;
    qsizetype p = d + 9;
    while (p < line.size() && line[p] != u',')
        ++p;
    if (p >= line.size())
        return LineKind::unreadableDialogue;
    static const QString dot = QStringLiteral(".");
    const auto first = clockTime(line, p + 1, dot, true);
    if (!first || !hasAt(line, first->end, u","))
        return LineKind::unreadableDialogue;
    const auto second = clockTime(line, first->end + 1, dot, true);
    if (!second || !hasAt(line, second->end, u","))
        return LineKind::unreadableDialogue;
    head = DialogueHead{
        p + 1, second->end + 1, first->ms, second->ms, !first->separator.isNull(), !second->separator.isNull()};
    return LineKind::dialogue;
}

// Calls `onLine` with every line of the text; LF, CR LF and a lone CR end a line.
template <class OnLine>
void forEachTextLine(QStringView t, OnLine onLine)
{
    qsizetype from = 0;
    const qsizetype n = t.size();
    while (from <= n) {
        qsizetype e = from;
        while (e < n && t[e] != u'\n' && t[e] != u'\r')
            ++e;
        onLine(t.mid(from, e - from));
        if (e >= n)
            break;
        from = e + (t[e] == u'\r' && e + 1 < n && t[e + 1] == u'\n' ? 2 : 1);
        if (from == n)
            break;
    }
}

bool isBlank(QStringView line)
{
    return skipSpaces(line, 0) == line.size();
}

bool isIndexLine(QStringView line)
{
    const QString t = trimmed(line);
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return isDigit(c); });
}

}  // namespace

// --- cue reading ---------------------------------------------------------

SubtitleCueRead readSrtCues(const QString& text)
{
    // A cue starts at every timing line; an index line just before it belongs
    // to it, and its text runs to the next blank line or cue. Lines outside
    // any cue make an unreadable block.
    SubtitleCueRead read;
    std::optional<SubtitleCue> cue;
    QStringList cueLines;
    QList<QStringView> loose;  // lines of a block that has no timing (yet)
    const auto finishCue = [&] {
        if (!cue)
            return;
        const QString body = trimmed(cueLines.join(u'\n'));
        if (!body.isEmpty()) {
            cue->text = trimmed(withoutMarkupTags(body));
            read.cues.append(*cue);
        }
        cue.reset();
        cueLines.clear();
    };
    const auto finishLoose = [&] {
        if (!loose.isEmpty())
            ++read.skippedBlocks;
        loose.clear();
    };
    forEachTextLine(QStringView(text), [&](QStringView line) {
        if (isBlank(line)) {
            finishCue();
            finishLoose();
            return;
        }
        if (const auto timing = srtTimingLine(line)) {
            if (cue && !cueLines.isEmpty() && isIndexLine(cueLines.last()))
                cueLines.removeLast();
            if (!loose.isEmpty() && isIndexLine(loose.last()))
                loose.removeLast();
            finishCue();
            finishLoose();
            cue = SubtitleCue{double(timing->startMs) / 1000, double(timing->endMs) / 1000, {}};
            return;
        }
        if (cue)
            cueLines.append(line.toString());
        else
            loose.append(line);
    });
    finishCue();
    finishLoose();
    return read;
}

SubtitleCueRead readAssCues(const QString& text)
{
    SubtitleCueRead read;
    forEachTextLine(QStringView(text), [&](QStringView line) {
        DialogueHead head;
        const LineKind kind = dialogueHead(line, head);
        if (kind == LineKind::other)
            return;
        // Style, name, three margins and effect lie between the times and the text.
        qsizetype p = head.timesEnd;
        for (int i = 0; i < 6 && kind == LineKind::dialogue && p >= 0; ++i) {
            const qsizetype comma = line.indexOf(u',', p);
            p = comma < 0 ? -1 : comma + 1;
        }
        if (kind != LineKind::dialogue || p < 0) {
            ++read.skippedBlocks;
            return;
        }
        const QString body = trimmed(line.mid(p));
        if (body.isEmpty())
            return;
        const QString clean = withHardBreaksAsBlanks(withoutOverrideBlocks(body));
        read.cues.append(SubtitleCue{double(head.startMs) / 1000, double(head.endMs) / 1000, trimmed(clean)});
    });
    return read;
}

SubtitleCueRead readSubtitleCues(const QString& text, const QString& format)
{
    if (format == QLatin1String("srt"))
        return readSrtCues(text);
    if (format == QLatin1String("ass") || format == QLatin1String("ssa"))
        return readAssCues(text);
    return {};
}

QList<SubtitleCue> parseSrtCues(const QString& text)
{
    return readSrtCues(text).cues;
}

QList<SubtitleCue> parseAssCues(const QString& text)
{
    return readAssCues(text).cues;
}

QList<SubtitleCue> parseSubtitleCues(const QString& text, const QString& format)
{
    return readSubtitleCues(text, format).cues;
}

QList<double> parseSubtitleCueTimes(const QString& text, const QString& format)
{
    QList<double> times;
    if (format == QLatin1String("srt")) {
        forEachTextLine(QStringView(text), [&](QStringView line) {
            if (const auto timing = srtTimingLine(line))
                times.append(double(timing->startMs) / 1000);
        });
    } else if (format == QLatin1String("ass") || format == QLatin1String("ssa")) {
        forEachTextLine(QStringView(text), [&](QStringView line) {
            DialogueHead head;
            if (dialogueHead(line, head) == LineKind::dialogue)
                times.append(double(head.startMs) / 1000);
        });
    }
    return times;
}

// --- encodings -----------------------------------------------------------

namespace {
// WHATWG windows-1252 for bytes 0x80..0x9F; the five unassigned bytes pass through.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace

namespace {

// Code units from byte `from` on; an odd last byte is dropped.
QString utf16Units(const QByteArray& bytes, qsizetype from, bool littleEndian)
{
    const qsizetype units = bytes.size() > from ? (bytes.size() - from) / 2 : 0;
    QString out(units, Qt::Uninitialized);
    QChar* dst = out.data();
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.constData()) + from;
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned b0 = src[2 * i], b1 = src[2 * i + 1];
        dst[i] = QChar(char16_t(littleEndian ? (b1 << 8 | b0) : (b0 << 8 | b1)));
    }
    return out;
}

// UTF-16 without an order mark: text of mostly Latin letters has a NUL in
// nearly every other byte, on the odd bytes when little-endian. UTF-8 and the
// 8-bit encodings hold no NUL at all.
std::optional<bool> utf16LittleEndianByNuls(const QByteArray& bytes)
{
    const qsizetype n = std::min<qsizetype>(bytes.size(), 8192) & ~qsizetype(1);
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        even += bytes[i] == '\0';
        odd += bytes[i + 1] == '\0';
    }
    const qsizetype pairs = n / 2;
    if (pairs < 8)
        return std::nullopt;
    if (odd * 4 >= pairs && even * 8 <= odd)
        return true;
    if (even * 4 >= pairs && odd * 8 <= even)
        return false;
    return std::nullopt;
}

}  // namespace

QString decodeCp1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

QString decodeUtf16(const QByteArray& bytes, bool littleEndian)
{
    return utf16Units(bytes, 2, littleEndian);
}

std::optional<QByteArray> encodeCp1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (cp <= 127 || (cp >= 160 && cp <= 255)) {
            out.append(char(cp));
            continue;
        }
        const auto* hit = std::find(kCp1252High.begin(), kCp1252High.end(), cp);
        if (hit == kCp1252High.end())
            return std::nullopt;
        out.append(char(0x80 + (hit - kCp1252High.begin())));
    }
    return out;
}

QByteArray encodeUtf16(const QString& text, bool littleEndian)
{
    QByteArray out(2 + 2 * text.size(), Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    dst[0] = littleEndian ? 0xFF : 0xFE;
    dst[1] = littleEndian ? 0xFE : 0xFF;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const unsigned char lo = u & 0xFF, hi = u >> 8;
        dst[2 + 2 * i] = littleEndian ? lo : hi;
        dst[3 + 2 * i] = littleEndian ? hi : lo;
    }
    return out;
}

QByteArray encodeSubtitleText(const QString& text, SubtitleEncoding encoding)
{
    static const QByteArray bom("\xEF\xBB\xBF", 3);
    switch (encoding) {
        case SubtitleEncoding::utf8: return text.toUtf8();
        case SubtitleEncoding::utf8Bom: return bom + text.toUtf8();
        case SubtitleEncoding::utf16le: return encodeUtf16(text, true);
        case SubtitleEncoding::utf16be: return encodeUtf16(text, false);
        case SubtitleEncoding::cp1252:
            if (auto bytes = encodeCp1252(text))
                return *bytes;
            return bom + text.toUtf8();
    }
    return text.toUtf8();
}

std::pair<QString, SubtitleEncoding> decodeSubtitleBytes(const QByteArray& bytes)
{
    // A second order mark after the first one is text and is kept.
    const auto flags = QStringConverter::Flag::ConvertInitialBom;
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringConverter::Utf8, flags);
        return {utf8(bytes.mid(3)), SubtitleEncoding::utf8Bom};
    }
    // UTF-32 has no encoding of its own to be written back in: such a file is
    // written as UTF-8 with an order mark, which every reader takes.
    const bool utf32le = bytes.startsWith(QByteArray("\xFF\xFE\0\0", 4));
    if (utf32le || bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4))) {
        QStringDecoder utf32(utf32le ? QStringConverter::Utf32LE : QStringConverter::Utf32BE, flags);
        return {utf32(bytes.mid(4)), SubtitleEncoding::utf8Bom};
    }
    if (bytes.size() >= 2 && bytes.startsWith("\xFF\xFE"))
        return {decodeUtf16(bytes, true), SubtitleEncoding::utf16le};
    if (bytes.size() >= 2 && bytes.startsWith("\xFE\xFF"))
        return {decodeUtf16(bytes, false), SubtitleEncoding::utf16be};
    if (const auto littleEndian = utf16LittleEndianByNuls(bytes))
        return {utf16Units(bytes, 0, *littleEndian),
                *littleEndian ? SubtitleEncoding::utf16le : SubtitleEncoding::utf16be};
    QStringDecoder strict(QStringConverter::Utf8, flags);
    QString text = strict(bytes);
    if (!strict.hasError())
        return {text, SubtitleEncoding::utf8};
    return {decodeCp1252(bytes), SubtitleEncoding::cp1252};
}

std::pair<QString, SubtitleEncoding> readSubtitleFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PelError(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PelError(file.errorString());
    return decodeSubtitleBytes(bytes);
}

// --- time texts ----------------------------------------------------------

namespace {

// Built by hand: a shift writes two times per cue, and the formatting is most
// of its cost.
QString clockText(qint64 ms, bool padHours, QChar separator, int fractionDigits)
{
    const qint64 t = std::clamp<qint64>(ms, 0, kMaxTimeMs);
    QString out = QString::number(t / 3'600'000);
    if (padHours && out.size() < 2)
        out.prepend(u'0');
    const auto digits = [&out](qint64 value, int count) {
        for (qint64 unit = count == 3 ? 100 : 10; unit > 0; unit /= 10)
            out += QChar(char16_t(u'0' + (value / unit) % 10));
    };
    out += u':';
    digits((t % 3'600'000) / 60'000, 2);
    out += u':';
    digits((t % 60'000) / 1000, 2);
    out += separator;
    digits(fractionDigits == 3 ? t % 1000 : (t % 1000) / 10, fractionDigits);
    return out;
}

}  // namespace

QString formatSrtTime(qint64 ms, QChar separator)
{
    return clockText(ms, true, separator, 3);
}

QString formatVttTime(qint64 ms)
{
    return formatSrtTime(ms, u'.');
}

QString formatAssTime(qint64 ms)
{
    return clockText(ms, false, u'.', 2);
}

namespace {

// A time the file wrote without a fraction stays so while it lands on a whole
// second; a shift by a part of a second writes the fraction rather than lose it.
QString assTimeLike(qint64 ms, bool withFraction)
{
    if (withFraction || std::clamp<qint64>(ms, 0, kMaxTimeMs) % 1000 != 0)
        return formatAssTime(ms);
    QString out = formatAssTime(ms);
    out.chop(3);
    return out;
}

}  // namespace

bool isShiftableSubtitleExtension(const QString& format)
{
    const QString f = format.toLower();
    return f == QLatin1String("srt") || f == QLatin1String("ass") || f == QLatin1String("ssa") ||
           f == QLatin1String("vtt");
}

// --- shifting ------------------------------------------------------------

namespace {

struct VttTime {
    qsizetype end = 0;
    qint64 ms = 0;
};
using VttTimes = std::array<VttTime, 2>;

// "(?:(\d+):)?(\d{2}):(\d{2})\.(\d{3})" at pos: the forms with and without
// hours, in the order the pattern tries them.
int vttTimes(QStringView s, qsizetype pos, VttTimes& found, bool withHours = true)
{
    int count = 0;
    const auto minutesOn = [&](qsizetype p, qint64 hours) {
        // The two separators first: this runs at every digit of every line,
        // and nearly every position fails on them.
        if (p + 9 > s.size() || s[p + 2] != u':' || s[p + 5] != u'.')
            return;
        qint64 m, sec, ms;
        if (fixedDigits(s, p, 2, m) && fixedDigits(s, p + 3, 2, sec) && fixedDigits(s, p + 6, 3, ms) &&
            hours <= kMaxHours)
            found[count++] = {p + 9, hours * 3600000 + m * 60000 + sec * 1000 + ms};
    };
    qsizetype hoursEnd = 0;
    qint64 hours = 0;
    bool parsable = true;
    if (withHours && digitRun(s, pos, hoursEnd, hours, parsable) && hasAt(s, hoursEnd, u":") && parsable)
        minutesOn(hoursEnd + 1, hours);
    minutesOn(pos, 0);
    return count;
}

struct VttLineMatch {
    qsizetype start, end;
    qint64 startMs, endMs;
};

std::optional<VttLineMatch> matchVttLine(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (!isDigit(line[i]))
            continue;
        // The form with hours can only first match at the start of a run of
        // digits; testing it only there keeps a line of digits linear.
        VttTimes starts{};
        const int startCount = vttTimes(line, i, starts, i == 0 || !isDigit(line[i - 1]));
        for (int a = 0; a < startCount; ++a) {
            qsizetype p = skipSpaces(line, starts[a].end);
            if (!hasAt(line, p, u"-->"))
                continue;
            p = skipSpaces(line, p + 3);
            VttTimes ends{};
            if (vttTimes(line, p, ends) > 0)
                return VttLineMatch{i, ends[0].end, starts[a].ms, ends[0].ms};
        }
    }
    return std::nullopt;
}

// The cue text's karaoke timestamps "<00:17.500>" move with their cue.
QString shiftVttTimestamps(QStringView line, qint64 offset)
{
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = line.indexOf(u'<'); i >= 0; i = line.indexOf(u'<', i + 1)) {
        VttTimes found{};
        const int count = vttTimes(line, i + 1, found);
        for (int k = 0; k < count; ++k) {
            if (!hasAt(line, found[k].end, u">"))
                continue;
            out += line.mid(copied, i + 1 - copied);
            out += formatVttTime(found[k].ms + offset);
            copied = found[k].end;
            break;
        }
    }
    if (copied == 0)
        return line.toString();
    out += line.mid(copied);
    return out;
}

bool inRange(qint64 startMs, std::optional<double> rangeStart, std::optional<double> rangeEnd)
{
    const double start = double(startMs) / 1000;
    return (!rangeStart || *rangeStart <= start) && (!rangeEnd || start < *rangeEnd);
}

// One pass over the LF-separated lines; a CR before an LF stays on its line.
template <class Rewrite>
SubtitleShift shiftLines(const QString& text, Rewrite rewrite)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    int changed = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype nl = text.indexOf(u'\n', from);
        const QStringView line = QStringView(text).mid(from, (nl < 0 ? text.size() : nl) - from);
        const std::optional<QString> replaced = rewrite(line);
        if (replaced && *replaced != line) {
            out += *replaced;
            ++changed;
        } else {
            out += line;
        }
        if (nl < 0)
            break;
        out += u'\n';
        from = nl + 1;
    }
    return {out, changed};
}

// Whole milliseconds; an offset beyond every time is bounded so that time plus
// offset cannot overflow.
qint64 offsetMillis(double offsetSeconds)
{
    return std::llround(std::clamp(offsetSeconds * 1000, -2.0 * double(kMaxTimeMs), 2.0 * double(kMaxTimeMs)));
}

}  // namespace

SubtitleShift shiftSrtText(const QString& text, double offsetSeconds, std::optional<double> rangeStart,
                           std::optional<double> rangeEnd)
{
    if (!std::isfinite(offsetSeconds))
        return {text, 0};
    const qint64 offset = offsetMillis(offsetSeconds);
    return shiftLines(text, [&](QStringView line) -> std::optional<QString> {
        const auto m = firstSrtTiming(line);
        if (!m || !inRange(m->startMs, rangeStart, rangeEnd))
            return std::nullopt;
        return line.left(m->start).toString() + formatSrtTime(m->startMs + offset, m->separator1) +
               QLatin1String(" --> ") + formatSrtTime(m->endMs + offset, m->separator2) + line.mid(m->end).toString();
    });
}

SubtitleShift shiftAssText(const QString& text, double offsetSeconds, std::optional<double> rangeStart,
                           std::optional<double> rangeEnd)
{
    if (!std::isfinite(offsetSeconds))
        return {text, 0};
    const qint64 offset = offsetMillis(offsetSeconds);
    return shiftLines(text, [&](QStringView line) -> std::optional<QString> {
        DialogueHead m;
        if (dialogueHead(line, m) != LineKind::dialogue || !inRange(m.startMs, rangeStart, rangeEnd))
            return std::nullopt;
        return line.left(m.timesStart).toString() + assTimeLike(m.startMs + offset, m.startFraction) +
               QLatin1Char(',') + assTimeLike(m.endMs + offset, m.endFraction) + QLatin1Char(',') +
               line.mid(m.timesEnd).toString();
    });
}

SubtitleShift shiftVttText(const QString& text, double offsetSeconds, std::optional<double> rangeStart,
                           std::optional<double> rangeEnd)
{
    if (!std::isfinite(offsetSeconds))
        return {text, 0};
    const qint64 offset = offsetMillis(offsetSeconds);
    // Whether the lines after a timing line, up to the next blank one, are the
    // text of a cue that moves.
    bool inMovedCue = false;
    return shiftLines(text, [&](QStringView line) -> std::optional<QString> {
        if (const auto m = matchVttLine(line)) {
            inMovedCue = inRange(m->startMs, rangeStart, rangeEnd);
            if (!inMovedCue)
                return std::nullopt;
            // The hours are written also where the file left them out.
            return line.left(m->start).toString() + formatVttTime(m->startMs + offset) + QLatin1String(" --> ") +
                   formatVttTime(m->endMs + offset) + line.mid(m->end).toString();
        }
        if (isBlank(line))
            inMovedCue = false;
        if (!inMovedCue)
            return std::nullopt;
        return shiftVttTimestamps(line, offset);
    });
}

SubtitleShift shiftSubtitleText(const QString& text, const QString& format, double offsetSeconds,
                                std::optional<double> rangeStart, std::optional<double> rangeEnd)
{
    if (!std::isfinite(offsetSeconds) || offsetSeconds == 0 || std::abs(offsetSeconds) < 0.5)
        return {text, 0};
    const QString f = format.toLower();
    if (f == QLatin1String("srt"))
        return shiftSrtText(text, offsetSeconds, rangeStart, rangeEnd);
    if (f == QLatin1String("ass") || f == QLatin1String("ssa"))
        return shiftAssText(text, offsetSeconds, rangeStart, rangeEnd);
    if (f == QLatin1String("vtt"))
        return shiftVttText(text, offsetSeconds, rangeStart, rangeEnd);
    return {text, 0};
}

QByteArray shiftSubtitleBytes(const QByteArray& bytes, const QString& format, double offsetSeconds)
{
    const auto [text, encoding] = decodeSubtitleBytes(bytes);
    const QString f = format.toLower();
    SubtitleShift shifted{text, 0};
    if (f == QLatin1String("srt"))
        shifted = shiftSrtText(text, offsetSeconds);
    else if (f == QLatin1String("ass") || f == QLatin1String("ssa"))
        shifted = shiftAssText(text, offsetSeconds);
    else if (f == QLatin1String("vtt"))
        shifted = shiftVttText(text, offsetSeconds);
    return shifted.second == 0 ? bytes : encodeSubtitleText(shifted.first, encoding);
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace pel
