// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/FfmpegProgress.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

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

std::optional<double> realAfter(QStringView line, QLatin1StringView key)
{
    const qsizetype at = valueStart(line, key);
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const double v = numberAt(line, at, true).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

std::optional<FfmpegProgress> parseProgressLine(QStringView line)
{
    if (!line.contains(QLatin1StringView("frame=")) || !line.contains(QLatin1StringView("time=")))
        return std::nullopt;
    FfmpegProgress p;
    if (const qsizetype at = valueStart(line, QLatin1StringView("frame=")); at >= 0) {
        bool ok = false;
        const qint64 frame = numberAt(line, at, false).toLongLong(&ok);
        p.frame = ok ? frame : 0;
    }
    p.fps = realAfter(line, QLatin1StringView("fps=")).value_or(0);
    // time=HH:MM:SS.ss, no blanks allowed after the equals sign.
    if (qsizetype at = valueStart(line, QLatin1StringView("time="), false); at >= 0) {
        const QStringView h = numberAt(line, at, false);
        const qsizetype m0 = at + h.size() + 1;
        const QStringView m = m0 <= line.size() ? numberAt(line, m0, false) : QStringView();
        const qsizetype s0 = m0 + m.size() + 1;
        const QStringView s = s0 <= line.size() ? numberAt(line, s0, true) : QStringView();
        const bool shaped =
            !h.isEmpty() && !m.isEmpty() && !s.isEmpty() && line[at + h.size()] == u':' && line[m0 + m.size()] == u':';
        if (shaped) {
            const qint64 hours = h.toLongLong();
            const qint64 minutes = m.toLongLong();
            const double seconds = s.toDouble();
            const double whole = std::floor(seconds);
            p.time = std::chrono::hours(hours) + std::chrono::minutes(minutes) + std::chrono::seconds(qint64(whole)) +
                     std::chrono::milliseconds(std::llround((seconds - whole) * 1000));
        }
    }
    // speed=  2.01x: the number must be followed by the letter x.
    if (const qsizetype at = valueStart(line, QLatin1StringView("speed=")); at >= 0) {
        const QStringView n = numberAt(line, at, true);
        bool ok = false;
        const double v = n.toDouble(&ok);
        if (ok && at + n.size() < line.size() && line[at + n.size()] == u'x')
            p.speed = v;
    }
    if (const qsizetype at = valueStart(line, QLatin1StringView("size=")); at >= 0) {
        const QStringView n = numberAt(line, at, false);
        const QStringView unit = line.mid(at + n.size(), 3);
        bool ok = false;
        const qint64 v = n.toLongLong(&ok);
        if (ok && (unit == QLatin1StringView("KiB") || unit.startsWith(QLatin1StringView("kB"))))
            p.sizeBytes = v * 1024;
    }
    return p;
}

std::optional<double> parseDurationLine(QStringView line)
{
    if (!line.contains(QLatin1StringView("Duration:")))
        return std::nullopt;
    static const QRegularExpression re(QStringLiteral("Duration:\\s*(\\d+):(\\d+):([\\d.]+)"));
    const auto m = re.match(line.toString());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    double seconds = m.captured(3).toDouble(&ok);
    if (!ok)
        seconds = 0;
    return m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + seconds;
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
