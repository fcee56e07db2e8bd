// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/ChunkPlan.h"

#include "core/json/Json.h"
#include "subtitles/timing/SpeechOnsets.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace pel {

// Reads tool output into numbers and cuts a video into chunks by them. The duration and silences
// parsed here are the input of planSuperChunks, which walks from 0 to the end, picks a cut near
// each target length and lets buildSuperChunk split the span into sub-chunks; samplesFromBytes
// decodes raw audio bytes. The super-chunks join without gaps, and only their audio may reach back
// into the one before.
qint64 parseFfprobeDurationMs(const QString& ffprobeJson)
{
    const std::optional<Json> parsed = parseJson(ffprobeJson);
    if (!parsed || !parsed->is_object())
        return 0;
    const auto format = parsed->find("format");
    if (format == parsed->end() || !format->is_object())
        return 0;
    const auto duration = format->find("duration");
    if (duration == format->end())
        return 0;
    double seconds = 0;
    if (duration->is_number()) {
        seconds = duration->get<double>();
    } else if (duration->is_string()) {
        bool ok = false;
        seconds = fromJson(*duration).trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        return 0;
    }
    // The upper bound keeps the product far inside qint64: 9e12 s makes 9e15 ms.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 9e12)
        return 0;
    return std::llround(seconds * 1000);
}

QList<Silence> parseSilencedetectOutput(const QString& text)
{
    const auto millis = [](QStringView number) {
        bool ok = false;
        const double v = number.toDouble(&ok);
        return ok ? v * 1000 : 0.0;
    };
    QList<double> starts, ends;
    for (const QStringView n : decimalsAfter(text, u"silence_start:"))
        starts.append(millis(n));
    for (const QStringView n : decimalsAfter(text, u"silence_end:"))
        ends.append(millis(n));
    QList<Silence> silences;
    qsizetype e = 0;
    for (const double start : starts) {
        // Ends that lie before the start belong to no silence and are passed over. With starts
        // 5000 and 9000 and ends 2000 and 6000, the first start pairs with 6000 and the second,
        // left without an end, is dropped.
        while (e < ends.size() && ends[e] < start)
            ++e;
        if (e >= ends.size())
            break;
        silences.append(Silence{std::llround(start), std::llround(ends[e])});
        ++e;
    }
    return silences;
}

SuperChunk buildSuperChunk(int index, qint64 startMs, qint64 endMs, const SuperChunkPlanOptions& options)
{
    SuperChunk chunk;
    chunk.index = index;
    chunk.startMs = startMs;
    chunk.endMs = endMs;
    chunk.audioStartMs = index == 0 ? startMs : std::max<qint64>(startMs - options.overlapMs, 0);
    for (qint64 p = chunk.audioStartMs; p < endMs;) {
        // A span from 0 to 70000 with sub-chunks of 30000 gives 0-30000, 30000-60000 and
        // 60000-70000. The p + 1 makes the loop advance even when subChunkMs is 0 or negative.
        const qint64 end = std::max(std::min(p + options.subChunkMs, endMs), p + 1);
        chunk.subChunks.append(SubChunk{p, end});
        p = end;
    }
    return chunk;
}

namespace {

// Nothing when a cut would not lie after the current position.
std::optional<ChunkPlan> tryPlan(const SuperChunkPlanOptions& o, const QList<Silence>& silences, qint64 duration)
{
    QList<Silence> usable;
    for (const Silence& s : silences)
        if (s.endMs - s.startMs >= o.minSilenceDurationMs)
            usable.append(s);
    ChunkPlan plan;
    plan.durationMs = duration;
    qint64 e = 0;
    int j = 0;
    while (e < duration) {
        if (o.minSuperChunkMs >= duration - e) {
            plan.superChunks.append(buildSuperChunk(j, e, duration, o));
            break;
        }
        const qint64 ideal = e + o.targetSuperChunkMs;
        qint64 cut = ideal;
        // Starts one above the slack, so a silence whose middle is exactly slackMs away can still
        // win. With an ideal cut at 420000 and a slack of 30000, a silence from 400000 to 410000
        // has its middle 15000 away and moves the cut to 405000. With no silence in reach the cut
        // stays at the ideal.
        qint64 bestDistance = o.slackMs + 1;
        for (const Silence& s : usable) {
            if (s.endMs <= ideal - o.slackMs)
                continue;
            // Relies on silences in time order: none after this one can reach the window.
            if (s.startMs >= ideal + o.slackMs)
                break;
            const qint64 mid = s.startMs + (s.endMs - s.startMs) / 2;
            const qint64 distance = std::abs(mid - ideal);
            if (distance < bestDistance) {
                cut = mid;
                bestDistance = distance;
            }
        }
        cut = std::min(cut, duration);
        if (cut <= e)
            return std::nullopt;
        plan.superChunks.append(buildSuperChunk(j, e, cut, o));
        ++j;
        e = cut;
    }
    return plan;
}

}  // namespace

ChunkPlan planSuperChunks(const SuperChunkPlanOptions& options, const QList<Silence>& silences, qint64 durationMs)
{
    if (durationMs < 1)
        return ChunkPlan{};
    // Stored options are read unchecked; ones that cannot advance would loop.
    if (auto plan = tryPlan(options, silences, durationMs))
        return *plan;
    // Dereferenced unchecked, so the default options must give a cut after the current position
    // for every duration.
    return *tryPlan(SuperChunkPlanOptions{}, silences, durationMs);
}

QList<float> samplesFromBytes(const QByteArray& bytes)
{
    const qsizetype n = bytes.size() / 4;
    QList<float> samples(n);
    for (qsizetype i = 0; i < n; ++i) {
        // The bits are read in a fixed byte order and then copied into the float, which gives the
        // same value on a host of either byte order.
        const quint32 bits = qFromLittleEndian<quint32>(bytes.constData() + 4 * i);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        samples[i] = v;
    }
    return samples;
}

}  // namespace pel
