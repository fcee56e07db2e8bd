// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/FfmpegProgress.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pel {

namespace {

// Longer than any run (114 years); bounds every count of time read.
constexpr qint64 kMaxHours = 1'000'000;

// The position right after `key` and the blanks that follow it, or -1.
qsizetype valueStart(QStringView line, QLatin1StringView key, bool skipBlanks = true)
{
    qsizetype at = line.indexOf(key);
    if (at < 0)
        return -1;
    at += key.size();
    while (skipBlanks && at < line.size() && line[at].isSpace())
        ++at;
    return at;
}

// Digits (and with `decimal` points) from `at`; empty when none.
QStringView numberAt(QStringView line, qsizetype at, bool decimal)
{
    qsizetype end = at;
    while (end < line.size() && (line[end].isDigit() || (decimal && line[end] == u'.')))
        ++end;
    return line.mid(at, end - at);
}

// A number that is finite and not negative; anything else is not read.
std::optional<double> realOf(QStringView text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) && v >= 0 ? std::optional<double>(v) : std::nullopt;
}

std::optional<qint64> integerOf(QStringView text, qint64 max)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok && v >= 0 && v <= max ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<double> realAfter(QStringView line, QLatin1StringView key)
{
    const qsizetype at = valueStart(line, key);
    if (at < 0)
        return std::nullopt;
    return realOf(numberAt(line, at, true));
}

// The three numbers of "H:M:S.ss" at `at`, not yet bounded.
struct ClockParts {
    QStringView h;
    QStringView m;
    QStringView s;
};

std::optional<ClockParts> clockPartsAt(QStringView line, qsizetype at)
{
    const QStringView h = numberAt(line, at, false);
    const qsizetype m0 = at + h.size() + 1;
    const QStringView m = m0 <= line.size() ? numberAt(line, m0, false) : QStringView();
    const qsizetype s0 = m0 + m.size() + 1;
    const QStringView s = s0 <= line.size() ? numberAt(line, s0, true) : QStringView();
    if (h.isEmpty() || m.isEmpty() || s.isEmpty() || line[at + h.size()] != u':' || line[m0 + m.size()] != u':')
        return std::nullopt;
    return ClockParts{h, m, s};
}

// "HH:MM:SS.ss" at `at`, minutes and seconds below 60.
std::optional<std::chrono::milliseconds> clockAt(QStringView line, qsizetype at)
{
    const std::optional<ClockParts> parts = clockPartsAt(line, at);
    if (!parts)
        return std::nullopt;
    const auto hours = integerOf(parts->h, kMaxHours);
    const auto minutes = integerOf(parts->m, 59);
    const auto seconds = realOf(parts->s);
    if (!hours || !minutes || !seconds || *seconds >= 60)
        return std::nullopt;
    return std::chrono::hours(*hours) + std::chrono::minutes(*minutes) +
           std::chrono::milliseconds(std::llround(*seconds * 1000));
}

}  // namespace

// FFmpeg's own status line begins with "frame="; a line that only holds the
// keys somewhere (a title tag echoed on standard error, say) is no progress.
std::optional<FfmpegProgress> parseProgressLine(QStringView line)
{
    if (!line.startsWith(QLatin1StringView("frame=")))
        return std::nullopt;
    const qsizetype timeAt = valueStart(line, QLatin1StringView("time="), false);
    if (timeAt < 0)
        return std::nullopt;
    FfmpegProgress p;
    if (const qsizetype at = valueStart(line, QLatin1StringView("frame=")); at >= 0)
        p.frame = integerOf(numberAt(line, at, false), std::numeric_limits<qint64>::max()).value_or(0);
    p.fps = realAfter(line, QLatin1StringView("fps=")).value_or(0);
    // time=HH:MM:SS.ss, no blanks allowed after the equals sign.
    p.time = clockAt(line, timeAt).value_or(std::chrono::milliseconds(0));
    // speed=  2.01x: the number must be followed by the letter x.
    if (const qsizetype at = valueStart(line, QLatin1StringView("speed=")); at >= 0) {
        const QStringView n = numberAt(line, at, true);
        const auto v = realOf(n);
        if (v && at + n.size() < line.size() && line[at + n.size()] == u'x')
            p.speed = *v;
    }
    if (const qsizetype at = valueStart(line, QLatin1StringView("size=")); at >= 0) {
        const QStringView n = numberAt(line, at, false);
        const QStringView unit = line.mid(at + n.size(), 3);
        const auto v = integerOf(n, std::numeric_limits<qint64>::max() / 1024);
        if (v && (unit == QLatin1StringView("KiB") || unit.startsWith(QLatin1StringView("kB"))))
            p.sizeBytes = *v * 1024;
    }
    return p;
}

// "  Duration: 00:01:40.40, start: …" of the input; a tag echoed on its own
// line begins with its name, never with "Duration:".
std::optional<double> parseDurationLine(QStringView line)
{
    qsizetype at = 0;
    while (at < line.size() && line[at].isSpace())
        ++at;
    if (!line.mid(at).startsWith(QLatin1StringView("Duration:")))
        return std::nullopt;
    at += 9;
    while (at < line.size() && line[at].isSpace())
        ++at;
    const std::optional<ClockParts> parts = clockPartsAt(line, at);
    if (!parts)
        return std::nullopt;
    const auto hours = integerOf(parts->h, kMaxHours);
    const auto minutes = integerOf(parts->m, kMaxHours);
    if (!hours || !minutes)
        return std::nullopt;
    return double(*hours) * 3600 + double(*minutes) * 60 + realOf(parts->s).value_or(0);
}

FfmpegProgress withFraction(FfmpegProgress progress, std::optional<double> durationSeconds)
{
    if (durationSeconds && *durationSeconds > 0) {
        const double micros = double(std::chrono::duration_cast<std::chrono::microseconds>(progress.time).count());
        progress.fraction = std::clamp(micros / (*durationSeconds * 1000000.0), 0.0, 1.0);
    }
    return progress;
}

QStringList StderrLineSplitter::feed(const QByteArray& chunk)
{
    QStringList lines;
    if (m_failed)
        return lines;
    const QString text = m_decoder.decode(chunk);
    if (m_decoder.hasError()) {
        m_failed = true;
        return lines;
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        m_pending += QStringView(text).mid(start, i - start);
        if (!m_pending.isEmpty())
            lines << m_pending;
        m_pending.clear();
        start = i + 1;
    }
    m_pending += QStringView(text).mid(start);
    return lines;
}

void FfmpegOutputReader::handle(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (!m_duration)
            m_duration = parseDurationLine(line);
        if (!m_observer)
            continue;
        if (const auto progress = parseProgressLine(line))
            m_observer(withFraction(*progress, m_duration));
    }
}

QStringList StderrLineSplitter::finish()
{
    QStringList lines;
    if (!m_failed && !m_pending.isEmpty())
        lines << m_pending;
    m_pending.clear();
    return lines;
}

}  // namespace pel
