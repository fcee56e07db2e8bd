// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/SpeechOnsets.h"

#include "subtitles/timing/TextScan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace pel {

namespace {

using text_scan::isDigit;
using text_scan::isSpace;

// Turns FFmpeg's log text into times in seconds where speech begins. Text arrives in chunks and is
// split into lines; the envelope reader pairs each level with the frame time seen before it and
// gathers samples in the shared OnsetReaderState, while the silence reader keeps the raw text and
// reports progress. Once reading is done, the samples are compared with a noise floor taken per 10
// s to pick rises. Chunks must come in order, because duration and frame time carry over from one
// line or chunk to later ones.
bool isDecimalChar(QChar c)
{
    return isDigit(c) || c == u'.';
}

// The number texts here are short runs of digits, dots and a sign: read
// from a stack copy, without a heap allocation per line.
std::optional<double> toReal(QStringView text)
{
    char buffer[64];
    // At most 63 characters are read; from_chars takes an explicit end, so the buffer needs no
    // terminator.
    if (text.isEmpty() || text.size() >= qsizetype(sizeof buffer))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Narrowing to char would otherwise turn a non-ASCII character into an unrelated ASCII
        // one.
        if (u > 0x7F)
            return std::nullopt;
        buffer[i] = char(u);
    }
    double value = 0;
    const char* end = buffer + text.size();
    const auto [ptr, ec] = std::from_chars(buffer, end, value);
    // The whole text must be used up, so "1.2.3", which the scanners accept as a run of digits and
    // dots, gives none.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// "label\s*(\d+):(\d+):([\d.]+)" first match in the line, as seconds.
std::optional<double> clockAfter(QStringView line, QStringView label)
{
    qsizetype from = 0;
    qsizetype at;
    while ((at = line.indexOf(label, from)) >= 0) {
        // A label without a clock behind it, as in "Duration: N/A", only moves the search on by
        // one character.
        from = at + 1;
        qsizetype p = at + label.size();
        while (p < line.size() && isSpace(line[p]))
            ++p;
        const qsizetype h0 = p;
        while (p < line.size() && isDigit(line[p]))
            ++p;
        if (p == h0 || p >= line.size() || line[p] != u':')
            continue;
        const qsizetype h1 = p++;
        const qsizetype m0 = p;
        while (p < line.size() && isDigit(line[p]))
            ++p;
        if (p == m0 || p >= line.size() || line[p] != u':')
            continue;
        const qsizetype m1 = p++;
        const qsizetype s0 = p;
        while (p < line.size() && isDecimalChar(line[p]))
            ++p;
        if (p == s0)
            continue;
        const auto h = toReal(line.mid(h0, h1 - h0));
        const auto m = toReal(line.mid(m0, m1 - m0));
        const auto s = toReal(line.mid(s0, p - s0));
        if (!h || !m || !s)
            return std::nullopt;
        // "00:01:02.50" gives 0 * 3600 + 1 * 60 + 2.5 = 62.5.
        return *h * 3600 + *m * 60 + *s;
    }
    return std::nullopt;
}

// Nothing is carried between calls, so a line cut by the end of a chunk is handled as two separate
// lines. A chunk that ends in a line feed yields one more, empty line.
template <class Line>
void forEachLine(QStringView chunk, Line handle)
{
    qsizetype from = 0;
    while (from <= chunk.size()) {
        qsizetype nl = chunk.indexOf(u'\n', from);
        if (nl < 0)
            nl = chunk.size();
        handle(chunk.mid(from, nl - from));
        from = nl + 1;
    }
}

void report(const OnsetReaderState& state, double position)
{
    // Without a positive duration there is no fraction to report; the clamp covers positions past
    // the stated end.
    if (state.progress && state.duration && *state.duration > 0)
        state.progress(std::clamp(position / *state.duration, 0.0, 1.0));
}

}  // namespace

QList<QStringView> decimalsAfter(QStringView text, QStringView label, bool spaceAllowed)
{
    // The results are views into `text`, which must outlive them.
    QList<QStringView> found;
    qsizetype from = 0;
    qsizetype at;
    while ((at = text.indexOf(label, from)) >= 0) {
        from = at + 1;
        qsizetype p = at + label.size();
        while (spaceAllowed && p < text.size() && isSpace(text[p]))
            ++p;
        const qsizetype start = p;
        while (p < text.size() && isDecimalChar(text[p]))
            ++p;
        if (p == start)
            continue;
        found.append(text.mid(start, p - start));
        // After a match the search resumes behind the number; after a failed one, just behind the
        // label's first character.
        from = p;
    }
    return found;
}

namespace {

// The first match of `label` + "([\d.]+)" in a line.
std::optional<QStringView> firstDecimalAfter(QStringView line, QStringView label)
{
    qsizetype from = 0;
    qsizetype at;
    while ((at = line.indexOf(label, from)) >= 0) {
        from = at + 1;
        qsizetype p = at + label.size();
        const qsizetype start = p;
        while (p < line.size() && isDecimalChar(line[p]))
            ++p;
        if (p > start)
            return line.mid(start, p - start);
    }
    return std::nullopt;
}

}  // namespace

QList<double> silenceEndsIn(QStringView text)
{
    QList<double> ends;
    for (const QStringView number : decimalsAfter(text, u"silence_end:"))
        if (const auto v = toReal(number))
            ends.append(*v);
    return ends;
}

void readEnvelopeLines(OnsetReaderState& state, QStringView chunk)
{
    static const QString rmsLabel = QStringLiteral("lavfi.astats.Overall.RMS_level=");
    forEachLine(chunk, [&state](QStringView line) {
        // The first duration that parses is kept for the rest of the run.
        if (!state.duration)
            state.duration = clockAfter(line, u"Duration:");
        if (const std::optional<QStringView> time = firstDecimalAfter(line, u"pts_time:")) {
            // An unreadable time clears the previous one, so the levels after it are dropped
            // rather than filed under an older frame.
            state.frameTime = toReal(*time);
            if (state.frameTime)
                report(state, *state.frameTime);
        }
        // "(-?[\d.]+|-?(?:inf|nan))" after the label.
        qsizetype from = 0;
        qsizetype at;
        while ((at = line.indexOf(rmsLabel, from)) >= 0) {
            from = at + 1;
            qsizetype p = at + rmsLabel.size();
            const qsizetype start = p;
            if (p < line.size() && line[p] == u'-')
                ++p;
            const qsizetype digits = p;
            while (p < line.size() && isDecimalChar(line[p]))
                ++p;
            // Digital silence is printed as "-inf", which has no digits; it is accepted here and
            // becomes the -91 dB floor below.
            if (p == digits) {
                if (line.mid(p, 3) == u"inf" || line.mid(p, 3) == u"nan")
                    p += 3;
                else
                    continue;
            }
            if (!state.frameTime)
                break;
            const QStringView captured = line.mid(start, p - start);
            double level = kSilenceFloorDb;
            if (!captured.contains(u"inf") && !captured.contains(u"nan"))
                level = toReal(captured).value_or(kSilenceFloorDb);
            state.samples.append(EnvelopeSample{*state.frameTime, level});
            break;
        }
    });
}

void readSilencedetectProgress(OnsetReaderState& state, QStringView chunk)
{
    // The text is appended before any line splitting, so a value cut by a chunk boundary is whole
    // again in it.
    state.text += chunk;
    forEachLine(chunk, [&state](QStringView line) {
        if (!state.duration)
            state.duration = clockAfter(line, u"Duration:");
        // Skips the clock search when no progress could be reported anyway.
        if (state.progress && state.duration && *state.duration > 0)
            if (const auto position = clockAfter(line, u"time="))
                report(state, *position);
    });
}

QList<double> onsetsFromEnvelope(QList<EnvelopeSample> samples)
{
    if (samples.size() < 3)
        return {};
    std::stable_sort(samples.begin(), samples.end(),
                     [](const EnvelopeSample& a, const EnvelopeSample& b) { return a.time < b.time; });
    const double t0 = samples.first().time;
    // Buckets count from the earliest sample, not from zero.
    const auto bucketOf = [t0](double time) { return std::floor((time - t0) / 10); };

    // Sorted by time, so each 10 s bucket is one run of samples.
    QList<double> floors(samples.size());
    for (qsizetype begin = 0; begin < samples.size();) {
        const double bucket = bucketOf(samples[begin].time);
        qsizetype end = begin + 1;
        while (end < samples.size() && bucketOf(samples[end].time) == bucket)
            ++end;
        std::vector<double> levels;
        levels.reserve(end - begin);
        for (qsizetype i = begin; i < end; ++i)
            levels.push_back(samples[i].level);
        std::sort(levels.begin(), levels.end());
        const auto n = qsizetype(levels.size());
        // The floor is the level a fifth of the way up the sorted bucket: index 20 of 100 samples,
        // index 0 of 3. Short loud stretches therefore hardly raise it.
        const qsizetype at = std::clamp<qsizetype>(qsizetype(std::floor(double(n) * 0.2)), 0, n - 1);
        for (qsizetype i = begin; i < end; ++i)
            floors[i] = levels[at];
        begin = end;
    }

    QList<double> onsets;
    // Two thresholds keep a level hovering near one of them from firing repeatedly. With a floor
    // of -50 dB, an onset needs -44 or louder, and the next must wait until the level has fallen
    // to -47 or below.
    bool armed = true;
    // Minus infinity lets the first rise pass the 0.3 s spacing test.
    double lastOnset = -std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const EnvelopeSample& s = samples[i];
        if (armed) {
            if (s.level >= floors[i] + 6) {
                if (s.time - lastOnset >= 0.3) {
                    onsets.append(std::round(s.time * 100) / 100);
                    // Spacing is measured from the unrounded time of the last kept onset; a rise
                    // dropped for being too close does not move it.
                    lastOnset = s.time;
                }
                // A dropped rise disarms too, so the same loud stretch cannot count later, once
                // 0.3 s have passed.
                armed = false;
            }
        } else if (s.level <= floors[i] + 3) {
            armed = true;
        }
    }
    return onsets;
}

QList<double> addColdOpenOnset(const QList<double>& onsets, const QList<double>& cueStarts)
{
    // With no onsets at all the list stays empty; a start at 0.0 is only added to real detections.
    if (onsets.isEmpty() || cueStarts.isEmpty())
        return onsets;
    // Neither list has to be sorted.
    const double firstCue = *std::min_element(cueStarts.begin(), cueStarts.end());
    const double firstOnset = *std::min_element(onsets.begin(), onsets.end());
    // A first cue at 4.2 and a first onset at 7.5 add 0.0; an onset at exactly 5.0 already
    // prevents it.
    if (firstCue <= 5.0 && firstOnset > 5.0) {
        QList<double> withStart;
        withStart.reserve(onsets.size() + 1);
        withStart.append(0.0);
        withStart.append(onsets);
        return withStart;
    }
    return onsets;
}

}  // namespace pel
