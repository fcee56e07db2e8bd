// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/SubtitleCues.h"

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

// Removes every match of "<[^>]+>".
QString withoutTags(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'<' && i + 1 < text.size() && text[i + 1] != u'>') {
            const qsizetype close = text.indexOf(u'>', i + 1);
            if (close < 0) {
                out += QStringView(text).mid(i);
                break;
            }
            i = close + 1;
            continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

// Removes every match of "\{[^}]*\}".
QString withoutOverrideBlocks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 1);
            if (close < 0) {
                out += QStringView(text).mid(i);
                break;
            }
            i = close + 1;
            continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

// "hh:mm:ss,mmm" with exactly these digit counts (the SRT cue and start-time
// patterns); seconds as the pattern's arithmetic gives them.
bool srtFixedTime(QStringView s, qsizetype pos, double& seconds)
{
    qint64 h, m, sec, ms;
    if (!fixedDigits(s, pos, 2, h) || !hasAt(s, pos + 2, u":") || !fixedDigits(s, pos + 3, 2, m) ||
        !hasAt(s, pos + 5, u":") || !fixedDigits(s, pos + 6, 2, sec) || !hasAt(s, pos + 8, u",") ||
        !fixedDigits(s, pos + 9, 3, ms))
        return false;
    seconds = double(h * 3600 + m * 60 + sec) + double(ms) / 1000;
    return true;
}

// "(\d+):(\d{2}):(\d{2})\.(\d{2})," of the ASS patterns; `end` lies after the comma.
bool assTime(QStringView s, qsizetype pos, qsizetype& end, qint64& h, qint64& m, qint64& sec, qint64& cs,
             bool& parsable)
{
    qsizetype p = 0;
    if (!digitRun(s, pos, p, h, parsable) || !hasAt(s, p, u":") || !fixedDigits(s, p + 1, 2, m) ||
        !hasAt(s, p + 3, u":") || !fixedDigits(s, p + 4, 2, sec) || !hasAt(s, p + 6, u".") ||
        !fixedDigits(s, p + 7, 2, cs) || !hasAt(s, p + 9, u","))
        return false;
    end = p + 10;
    return true;
}

double assSeconds(qint64 h, qint64 m, qint64 s, qint64 cs)
{
    return double(h * 3600 + m * 60 + s) + double(cs) / 100;
}

}  // namespace

// --- cue reading ---------------------------------------------------------

QList<SubtitleCue> parseSrtCues(const QString& input)
{
    // With CR LF the pattern's multi-line "$" would end every text at its first
    // line; the cue text is read with CR LF taken as LF.
    QString copy = input;
    copy.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringView t(copy);
    const qsizetype n = t.size();
    QList<SubtitleCue> cues;
    qsizetype searchFrom = 0;
    qsizetype nl = t.indexOf(u'\n', searchFrom);
    while (nl >= 0) {
        // The index line: \d+ and horizontal space, all at or after the search start.
        qsizetype q = nl;
        while (q > searchFrom && isSpace(t[q - 1]) && t[q - 1] != u'\n')
            --q;
        double start = 0, end = 0;
        const qsizetype line = nl + 1;
        bool timed = q > searchFrom && isDigit(t[q - 1]) && srtFixedTime(t, line, start);
        qsizetype textStart = 0;
        if (timed) {
            // Horizontal space only: the pattern's [^\S\n] stops at LF.
            qsizetype p = line + 12;
            while (p < n && isSpace(t[p]) && t[p] != u'\n')
                ++p;
            timed = hasAt(t, p, u"-->");
            if (timed) {
                p += 3;
                while (p < n && isSpace(t[p]) && t[p] != u'\n')
                    ++p;
                timed = srtFixedTime(t, p, end);
                if (timed) {
                    p += 12;
                    while (p < n && isSpace(t[p]) && t[p] != u'\n')
                        ++p;
                    timed = p < n && t[p] == u'\n';
                    textStart = p + 1;
                }
            }
        }
        if (!timed) {
            nl = t.indexOf(u'\n', nl + 1);
            continue;
        }
        // The lazy text group stops at the first line start that is at a line
        // terminator or at the end (the lookahead's other branches only match
        // where "$" does); a lone terminator other than LF ends it mid-line.
        qsizetype pos = textStart;
        while (pos < n && !isLineTerminator(t[pos])) {
            while (pos < n && !isLineTerminator(t[pos]))
                ++pos;
            if (pos < n && t[pos] == u'\n')
                ++pos;
        }
        const QString body = trimmed(t.mid(textStart, pos - textStart));
        if (!body.isEmpty())
            cues.append(SubtitleCue{start, end, trimmed(withoutTags(body))});
        searchFrom = pos;
        nl = t.indexOf(u'\n', searchFrom);
    }
    return cues;
}

QList<SubtitleCue> parseAssCues(const QString& text)
{
    const QStringView t(text);
    const QLatin1String dialogue("Dialogue:");
    QList<SubtitleCue> cues;
    qsizetype from = 0;
    qsizetype d;
    while ((d = t.indexOf(dialogue, from)) >= 0) {
        from = d + 1;
        const qsizetype layerComma = t.indexOf(u',', d + dialogue.size());
        if (layerComma < 0)
            break;  // no later start finds a comma either
        qsizetype p = layerComma + 1;
        qint64 h1, m1, s1, c1, h2, m2, s2, c2;
        bool ok1 = true, ok2 = true;
        if (!assTime(t, p, p, h1, m1, s1, c1, ok1) || !assTime(t, p, p, h2, m2, s2, c2, ok2))
            continue;
        bool fields = true;
        for (int i = 0; i < 6 && fields; ++i) {
            const qsizetype comma = t.indexOf(u',', p);
            fields = comma >= 0;
            p = comma + 1;
        }
        if (!fields)
            continue;
        qsizetype e = p;
        while (e < t.size() && !isLineTerminator(t[e]))
            ++e;
        from = e;
        if (!ok1 || !ok2)
            continue;
        const QString body = trimmed(t.mid(p, e - p));
        if (body.isEmpty())
            continue;
        QString clean = withoutOverrideBlocks(body);
        clean.replace(QLatin1String("\\N"), QLatin1String(" "));
        cues.append(SubtitleCue{assSeconds(h1, m1, s1, c1), assSeconds(h2, m2, s2, c2), trimmed(clean)});
    }
    return cues;
}

QList<SubtitleCue> parseSubtitleCues(const QString& text, const QString& format)
{
    if (format == QLatin1String("srt"))
        return parseSrtCues(text);
    if (format == QLatin1String("ass") || format == QLatin1String("ssa"))
        return parseAssCues(text);
    return {};
}

QList<double> parseSubtitleCueTimes(const QString& text, const QString& format)
{
    const QStringView t(text);
    QList<double> times;
    if (format == QLatin1String("srt")) {
        qsizetype i = 0;
        while (i + 12 <= t.size()) {
            double start = 0;
            if (isDigit(t[i]) && srtFixedTime(t, i, start)) {
                const qsizetype p = skipSpaces(t, i + 12);
                if (hasAt(t, p, u"-->")) {
                    times.append(start);
                    i = p + 3;
                    continue;
                }
            }
            ++i;
        }
        return times;
    }
    if (format == QLatin1String("ass") || format == QLatin1String("ssa")) {
        const QLatin1String dialogue("Dialogue:");
        qsizetype from = 0;
        qsizetype d;
        while ((d = t.indexOf(dialogue, from)) >= 0) {
            from = d + 1;
            // ".*?" stays on the line.
            const qsizetype first = d + dialogue.size();
            for (qsizetype k = first; k < t.size() && !isLineTerminator(t[k]); ++k) {
                // Inside a run of digits "\d+" ends where it ended from the
                // run's start, which already failed: only run starts are tried.
                if (!isDigit(t[k]) || (k > first && isDigit(t[k - 1])))
                    continue;
                qsizetype end = 0;
                qint64 h, m, s, cs;
                bool parsable = true;
                if (assTime(t, k, end, h, m, s, cs, parsable)) {
                    if (parsable)
                        times.append(assSeconds(h, m, s, cs));
                    from = end;
                    break;
                }
            }
        }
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
    const qsizetype units = bytes.size() >= 2 ? (bytes.size() - 2) / 2 : 0;
    QString out(units, Qt::Uninitialized);
    QChar* dst = out.data();
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned b0 = src[2 + 2 * i], b1 = src[3 + 2 * i];
        dst[i] = QChar(char16_t(littleEndian ? (b1 << 8 | b0) : (b0 << 8 | b1)));
    }
    return out;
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
    if (bytes.size() >= 2 && bytes.startsWith("\xFF\xFE"))
        return {decodeUtf16(bytes, true), SubtitleEncoding::utf16le};
    if (bytes.size() >= 2 && bytes.startsWith("\xFE\xFF"))
        return {decodeUtf16(bytes, false), SubtitleEncoding::utf16be};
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

QString formatSrtTime(qint64 ms, QChar separator)
{
    const qint64 t = std::max<qint64>(ms, 0);
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(t / 3600000, 2, 10, QLatin1Char('0'))
        .arg((t % 3600000) / 60000, 2, 10, QLatin1Char('0'))
        .arg((t % 60000) / 1000, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(t % 1000, 3, 10, QLatin1Char('0'));
}

QString formatVttTime(qint64 ms)
{
    return formatSrtTime(ms, u'.');
}

QString formatAssTime(qint64 ms)
{
    const qint64 t = std::max<qint64>(ms, 0);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(t / 3600000)
        .arg((t % 3600000) / 60000, 2, 10, QLatin1Char('0'))
        .arg((t % 60000) / 1000, 2, 10, QLatin1Char('0'))
        .arg((t % 1000) / 10, 2, 10, QLatin1Char('0'));
}

bool isShiftableSubtitleExtension(const QString& format)
{
    const QString f = format.toLower();
    return f == QLatin1String("srt") || f == QLatin1String("ass") || f == QLatin1String("ssa") ||
           f == QLatin1String("vtt");
}

// --- shifting ------------------------------------------------------------

namespace {

// Hours this large cannot be a subtitle time; such a line is left alone rather
// than overflowing the millisecond count.
constexpr qint64 kMaxHours = 1'000'000'000;

struct TimingMatch {
    qsizetype start = 0, end = 0;  // the span replaced
    qint64 startMs = 0, endMs = 0;
    QString replacement;  // without the times; built by the format
};

// "(\d{1,2}):(\d{2}):(\d{2})([,.])(\d{3})" at pos.
bool srtShiftTime(QStringView s, qsizetype pos, qsizetype& end, qint64& ms, QChar& sep)
{
    for (const int hourDigits : {2, 1}) {
        qint64 h, m, sec, milli;
        const qsizetype p = pos + hourDigits;
        if (!fixedDigits(s, pos, hourDigits, h) || !hasAt(s, p, u":") || !fixedDigits(s, p + 1, 2, m) ||
            !hasAt(s, p + 3, u":") || !fixedDigits(s, p + 4, 2, sec) || p + 6 >= s.size() ||
            (s[p + 6] != u',' && s[p + 6] != u'.') || !fixedDigits(s, p + 7, 3, milli))
            continue;
        sep = s[p + 6];
        ms = h * 3600000 + m * 60000 + sec * 1000 + milli;
        end = p + 10;
        return true;
    }
    return false;
}

struct SrtLineMatch {
    qsizetype start, end;
    qint64 startMs, endMs;
    QChar sep1, sep2;
};

std::optional<SrtLineMatch> matchSrtLine(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (!isDigit(line[i]) || (i > 0 && isDigit(line[i - 1])))
            continue;
        SrtLineMatch m{i, 0, 0, 0, {}, {}};
        qsizetype p = 0;
        if (!srtShiftTime(line, i, p, m.startMs, m.sep1))
            continue;
        p = skipSpaces(line, p);
        if (!hasAt(line, p, u"-->"))
            continue;
        p = skipSpaces(line, p + 3);
        if (!srtShiftTime(line, p, m.end, m.endMs, m.sep2))
            continue;
        return m;
    }
    return std::nullopt;
}

struct AssLineMatch {
    qsizetype start, prefixEnd, end;
    qint64 startMs, endMs;
};

std::optional<AssLineMatch> matchAssLine(QStringView line)
{
    const QLatin1String dialogue("Dialogue:");
    qsizetype d = -1;
    while ((d = line.indexOf(dialogue, d + 1)) >= 0) {
        qsizetype p = skipSpaces(line, d + dialogue.size());
        if (hasAt(line, p, u"Marked="))
            p += 7;
        qsizetype digitsEnd = 0;
        qint64 layer;
        bool parsable;
        if (!digitRun(line, p, digitsEnd, layer, parsable) || !hasAt(line, digitsEnd, u","))
            continue;
        const qsizetype prefixEnd = digitsEnd + 1;
        qint64 h1, m1, s1, c1, h2, m2, s2, c2;
        bool ok1, ok2;
        qsizetype e1 = 0, e2 = 0;
        if (!assTime(line, prefixEnd, e1, h1, m1, s1, c1, ok1) || !assTime(line, e1, e2, h2, m2, s2, c2, ok2))
            continue;
        if (!ok1 || !ok2 || h1 > kMaxHours || h2 > kMaxHours)
            return std::nullopt;
        return AssLineMatch{d, prefixEnd, e2, h1 * 3600000 + m1 * 60000 + s1 * 1000 + c1 * 10,
                            h2 * 3600000 + m2 * 60000 + s2 * 1000 + c2 * 10};
    }
    return std::nullopt;
}

// "(?:(\d+):)?(\d{2}):(\d{2})\.(\d{3})" at pos: the forms with and without
// hours, in the order the pattern tries them.
int vttTimes(QStringView s, qsizetype pos, std::array<std::pair<qsizetype, qint64>, 2>& found, bool withHours = true)
{
    int count = 0;
    const auto minutesOn = [&](qsizetype p, qint64 hours) {
        qint64 m, sec, ms;
        if (fixedDigits(s, p, 2, m) && hasAt(s, p + 2, u":") && fixedDigits(s, p + 3, 2, sec) &&
            hasAt(s, p + 5, u".") && fixedDigits(s, p + 6, 3, ms) && hours <= kMaxHours)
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
        // digits (see parseSubtitleCueTimes); testing it only there keeps a
        // line of digits linear.
        std::array<std::pair<qsizetype, qint64>, 2> starts{};
        const int startCount = vttTimes(line, i, starts, i == 0 || !isDigit(line[i - 1]));
        for (int a = 0; a < startCount; ++a) {
            qsizetype p = skipSpaces(line, starts[a].first);
            if (!hasAt(line, p, u"-->"))
                continue;
            p = skipSpaces(line, p + 3);
            std::array<std::pair<qsizetype, qint64>, 2> ends{};
            if (vttTimes(line, p, ends) > 0)
                return VttLineMatch{i, ends[0].first, starts[a].second, ends[0].second};
        }
    }
    return std::nullopt;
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

qint64 offsetMillis(double offsetSeconds)
{
    return std::llround(offsetSeconds * 1000);
}

}  // namespace

SubtitleShift shiftSrtText(const QString& text, double offsetSeconds, std::optional<double> rangeStart,
                           std::optional<double> rangeEnd)
{
    if (!std::isfinite(offsetSeconds))
        return {text, 0};
    const qint64 offset = offsetMillis(offsetSeconds);
    return shiftLines(text, [&](QStringView line) -> std::optional<QString> {
        const auto m = matchSrtLine(line);
        if (!m || !inRange(m->startMs, rangeStart, rangeEnd))
            return std::nullopt;
        return line.left(m->start).toString() + formatSrtTime(m->startMs + offset, m->sep1) + QLatin1String(" --> ") +
               formatSrtTime(m->endMs + offset, m->sep2) + line.mid(m->end).toString();
    });
}

SubtitleShift shiftAssText(const QString& text, double offsetSeconds, std::optional<double> rangeStart,
                           std::optional<double> rangeEnd)
{
    if (!std::isfinite(offsetSeconds))
        return {text, 0};
    const qint64 offset = offsetMillis(offsetSeconds);
    return shiftLines(text, [&](QStringView line) -> std::optional<QString> {
        const auto m = matchAssLine(line);
        if (!m || !inRange(m->startMs, rangeStart, rangeEnd))
            return std::nullopt;
        return line.left(m->prefixEnd).toString() + formatAssTime(m->startMs + offset) + QLatin1Char(',') +
               formatAssTime(m->endMs + offset) + QLatin1Char(',') + line.mid(m->end).toString();
    });
}

SubtitleShift shiftVttText(const QString& text, double offsetSeconds, std::optional<double> rangeStart,
                           std::optional<double> rangeEnd)
{
    if (!std::isfinite(offsetSeconds))
        return {text, 0};
    const qint64 offset = offsetMillis(offsetSeconds);
    return shiftLines(text, [&](QStringView line) -> std::optional<QString> {
        const auto m = matchVttLine(line);
        if (!m || !inRange(m->startMs, rangeStart, rangeEnd))
            return std::nullopt;
        return line.left(m->start).toString() + formatVttTime(m->startMs + offset) + QLatin1String(" --> ") +
               formatVttTime(m->endMs + offset) + line.mid(m->end).toString();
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

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace pel
