// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The cue and shift patterns run through the ECMAScript engine, as the
// reference the scanners must agree with.

#include "core/regex/EcmaRegex.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel::test {

// Computes reference results for reading cues, listing start times and shifting, by running the
// subtitle_patterns expressions through EcmaRegex and doing the time arithmetic on the captured
// groups. The two cue readers return an OracleResult and trim through this helper, whose \s
// follows the ECMAScript idea of white space rather than Qt's. The start time list and the shift
// work on the raw text by themselves. Nothing is shared between calls except the fixed trimming
// expression.
inline QString jsTrim(const QString& s)
{
    static const EcmaRegex edges(QStringLiteral(R"(^\s+|\s+$)"), QStringLiteral("g"));
    return edges.replace(s, QString(), true);
}

// When limitHit is set the cue list may be cut short, so a difference from it proves nothing by
// itself.
struct OracleResult {
    QList<SubtitleCue> cues;
    bool limitHit = false;
};

inline OracleResult oracleSrtCues(QString text)
{
    // CRLF is folded only in this reader; the ASS reader matches the text as it was given.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const EcmaRegex cue(QString::fromLatin1(subtitle_patterns::srtCue), QStringLiteral("gm"));
    const EcmaRegex tags(QStringLiteral("<[^>]+>"), QStringLiteral("g"));
    OracleResult r;
    const QList<EcmaMatch> matches = cue.matchAll(text);
    r.limitHit = cue.hitMatchLimit();
    for (const EcmaMatch& m : matches) {
        const auto n = [&](int i) { return m.captured(i).toLongLong(); };
        // Whole seconds are summed as integers and the fraction is added after one division:
        // 00:01:02,500 gives 62 + 500/1000 = 62.5.
        const double start = double(n(2) * 3600 + n(3) * 60 + n(4)) + double(n(5)) / 1000;
        const double end = double(n(6) * 3600 + n(7) * 60 + n(8)) + double(n(9)) / 1000;
        const QString body = jsTrim(m.captured(10));
        // Emptiness is tested before the tags are removed, so a body of only <i></i> still yields
        // a cue, with empty text.
        if (body.isEmpty())
            continue;
        r.cues.append(SubtitleCue{start, end, jsTrim(tags.replace(body, QString(), true))});
    }
    return r;
}

inline OracleResult oracleAssCues(const QString& text)
{
    const EcmaRegex cue(QString::fromLatin1(subtitle_patterns::assCue), QStringLiteral("gm"));
    const EcmaRegex blocks(QStringLiteral(R"(\{[^}]*\})"), QStringLiteral("g"));
    OracleResult r;
    const QList<EcmaMatch> matches = cue.matchAll(text);
    r.limitHit = cue.hitMatchLimit();
    for (const EcmaMatch& m : matches) {
        const auto n = [&](int i) { return m.captured(i).toLongLong(); };
        // ASS fractions are hundredths, hence the division by 100: 0:00:01.50 gives 1 + 50/100 =
        // 1.5.
        const double start = double(n(1) * 3600 + n(2) * 60 + n(3)) + double(n(4)) / 100;
        const double end = double(n(5) * 3600 + n(6) * 60 + n(7)) + double(n(8)) / 100;
        const QString body = jsTrim(m.captured(9));
        if (body.isEmpty())
            continue;
        QString clean = blocks.replace(body, QString(), true);
        // Only the capital \N becomes a space, and only after the brace blocks are gone:
        // {\i1}Hi\NYou ends as Hi You.
        clean.replace(QLatin1String("\\N"), QLatin1String(" "));
        r.cues.append(SubtitleCue{start, end, jsTrim(clean)});
    }
    return r;
}

// Any format other than srt is read with the ASS pattern. Times come back in the order they occur,
// unsorted, and without the empty body check of the cue readers.
inline QList<double> oracleCueTimes(const QString& text, const QString& format)
{
    QList<double> times;
    if (format == QLatin1String("srt")) {
        const EcmaRegex re(QString::fromLatin1(subtitle_patterns::srtStart), QStringLiteral("g"));
        for (const EcmaMatch& m : re.matchAll(text))
            times.append(double(m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 +
                                m.captured(3).toLongLong()) +
                         double(m.captured(4).toLongLong()) / 1000);
    } else {
        const EcmaRegex re(QString::fromLatin1(subtitle_patterns::assStart), QStringLiteral("g"));
        for (const EcmaMatch& m : re.matchAll(text))
            times.append(double(m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 +
                                m.captured(3).toLongLong()) +
                         double(m.captured(4).toLongLong()) / 100);
    }
    return times;
}

// The shift as the Part states it: per LF line, first match, replaced span.
inline SubtitleShift oracleShift(const QString& text, const QString& format, double offsetSeconds,
                                 std::optional<double> rangeStart = std::nullopt,
                                 std::optional<double> rangeEnd = std::nullopt)
{
    // Rounding once to whole milliseconds moves every line by the same amount; -0.5 becomes -500.
    const qint64 offset = std::llround(offsetSeconds * 1000);
    const char* pattern = format == QLatin1String("srt")   ? subtitle_patterns::srtShift
                          : format == QLatin1String("vtt") ? subtitle_patterns::vttShift
                                                           : subtitle_patterns::assShift;
    const EcmaRegex re(QString::fromLatin1(pattern));
    // Splitting on LF alone leaves a CR at the end of its line, where it survives unless the match
    // covers it.
    QStringList lines = text.split(u'\n');
    int changed = 0;
    for (QString& line : lines) {
        const EcmaMatch m = re.match(line);
        if (!m.matched)
            continue;
        const auto n = [&](int i) { return m.captured(i).toLongLong(); };
        qint64 startMs = 0, endMs = 0;
        QString replacement;
        if (format == QLatin1String("srt")) {
            startMs = n(1) * 3600000 + n(2) * 60000 + n(3) * 1000 + n(5);
            endMs = n(6) * 3600000 + n(7) * 60000 + n(8) * 1000 + n(10);
            // Each time gets back the separator found in front of its own milliseconds, so a line
            // keeps its comma or dot.
            replacement = formatSrtTime(startMs + offset, m.captured(4)[0]) + QStringLiteral(" --> ") +
                          formatSrtTime(endMs + offset, m.captured(9)[0]);
        } else if (format == QLatin1String("vtt")) {
            startMs = n(1) * 3600000 + n(2) * 60000 + n(3) * 1000 + n(4);
            endMs = n(5) * 3600000 + n(6) * 60000 + n(7) * 1000 + n(8);
            replacement = formatVttTime(startMs + offset) + QStringLiteral(" --> ") + formatVttTime(endMs + offset);
        } else {
            // Group 1 is the text before the times and is written back unchanged, so the numbers
            // start at group 2. Hundredths count ten milliseconds each: 0:00:01.50 is 1000 + 50 *
            // 10 = 1500.
            startMs = n(2) * 3600000 + n(3) * 60000 + n(4) * 1000 + n(5) * 10;
            endMs = n(6) * 3600000 + n(7) * 60000 + n(8) * 1000 + n(9) * 10;
            replacement = m.captured(1) + formatAssTime(startMs + offset) + u',' + formatAssTime(endMs + offset) + u',';
        }
        const double start = double(startMs) / 1000;
        // The range is tested on the start before shifting and excludes its end: with 120 to 300,
        // a cue at 120 s moves and one at 300 s stays. A missing bound leaves that side open.
        if ((rangeStart && start < *rangeStart) || (rangeEnd && start >= *rangeEnd))
            continue;
        const QString shifted = line.left(m.start) + replacement + line.mid(m.end);
        // A line counts as changed only if its text differs, so a zero offset on a line already in
        // the formatter's style adds nothing.
        if (shifted != line) {
            line = shifted;
            ++changed;
        }
    }
    return {lines.join(u'\n'), changed};
}

}  // namespace pel::test
