// SPDX-License-Identifier: GPL-3.0-or-later
// Targets (2 cores): the offset search over a two-hour film's onsets under
// 1 s; envelope reading and onsets over 72,000 frames under 100 ms; clean-up,
// timing and SRT of 2,000 segments under 50 ms; shifting a 5 MB ASS under 200 ms;
// the batch sync estimate's own work for 1,000 subtitles under 200 ms.

#include "subtitles/generation/TranscriptCleanup.h"
#include "subtitles/timing/AudioSync.h"
#include "subtitles/timing/SpeechOnsets.h"
#include "subtitles/timing/SubtitleCues.h"
#include "subtitles/timing/SyncEstimate.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace pel;

// About 1,500 cues 2.3 s early over two hours, 4,000 onsets (most of them
// not speech starts, as an energy detector gives).
void BM_AudioSyncAnalyzeTwoHourFilm(benchmark::State& state)
{
    QRandomGenerator random(7);
    QList<double> onsets, cues;
    for (double t = 3; t < 7200; t += 2 + random.bounded(5.6)) {
        cues.append(t - 2.3 + random.bounded(0.16) - 0.08);
        if (random.bounded(1.0) > 0.1)
            onsets.append(t);
    }
    while (onsets.size() < 4000)
        onsets.append(random.bounded(7200.0));
    std::sort(onsets.begin(), onsets.end());
    for (auto _ : state) {
        const AudioSyncAnalysis a = AudioSync::analyze(onsets, cues);
        benchmark::DoNotOptimize(a.offset);
    }
    state.counters["cues"] = double(cues.size());
    state.counters["onsets"] = double(onsets.size());
}
BENCHMARK(BM_AudioSyncAnalyzeTwoHourFilm)->Unit(benchmark::kMillisecond);

// FFmpeg's astats/ametadata output for two hours of 0.1 s frames.
void BM_EnvelopeReadingAndOnsets72000Frames(benchmark::State& state)
{
    QRandomGenerator random(3);
    QString text;
    text.reserve(72000 * 150);
    text += QStringLiteral("  Duration: 02:00:00.00, start: 0.000000, bitrate: 1411 kb/s\n");
    for (int i = 0; i < 72000; ++i) {
        const double level = (i % 40 < 6) ? -20 - random.bounded(5.0) : -55 - random.bounded(6.0);
        text += QStringLiteral(
                    "[Parsed_ametadata_5 @ 0x55d5c1a2b3c0] frame:%1    pts:%2     pts_time:%3\n"
                    "[Parsed_ametadata_5 @ 0x55d5c1a2b3c0] lavfi.astats.Overall.RMS_level=%4\n")
                    .arg(i)
                    .arg(i * 800)
                    .arg(i * 0.1, 0, 'f', 1)
                    .arg(level, 0, 'f', 6);
    }
    // FFmpeg's output arrives in pipe-sized chunks cut at line ends.
    QList<QStringView> chunks;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype end = text.indexOf(u'\n', std::min(from + 16384, text.size() - 1));
        end = end < 0 ? text.size() : end + 1;
        chunks.append(QStringView(text).mid(from, end - from));
        from = end;
    }
    for (auto _ : state) {
        OnsetReaderState reader;
        for (const QStringView chunk : chunks)
            readEnvelopeLines(reader, chunk);
        const QList<double> onsets = onsetsFromEnvelope(reader.samples);
        benchmark::DoNotOptimize(onsets.size());
        state.counters["onsets"] = double(onsets.size());
    }
}
BENCHMARK(BM_EnvelopeReadingAndOnsets72000Frames)->Unit(benchmark::kMillisecond);

void BM_CleanupTimingAndSrt2000Segments(benchmark::State& state)
{
    QRandomGenerator random(5);
    const QStringList phrases = {"I'm sorry",
                                 "Where were you last night when the lights went out in the hall?",
                                 "[Music]",
                                 "Thank you.",
                                 "We should go now, before the others notice we left.",
                                 "No.",
                                 "(laughs)",
                                 "It was never about the money, and you know it, Frank."};
    QList<TranscriptSegment> segments;
    QList<Silence> silences;
    qint64 t = 0;
    for (int i = 0; i < 2000; ++i) {
        const qint64 length = 800 + random.bounded(4000);
        segments.append(TranscriptSegment{t, t + length, phrases[random.bounded(phrases.size())], 0.8, {}});
        t += length + random.bounded(-300, 1500);
        if (i % 10 == 0)
            silences.append(Silence{t, t + 2000});
    }
    for (auto _ : state) {
        const TranscriptCleanupResult cleaned = cleanTranscript(segments, silences);
        const QString srt = buildSrtText(applyCueTiming(cleaned.segments, SubtitleTimingOptions{}));
        benchmark::DoNotOptimize(srt.size());
    }
}
BENCHMARK(BM_CleanupTimingAndSrt2000Segments)->Unit(benchmark::kMillisecond);

void BM_ShiftFiveMegabyteAss(benchmark::State& state)
{
    QString ass = QStringLiteral(
        "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    for (qint64 i = 0; ass.size() < 5 * 1024 * 1024; ++i)
        ass += QStringLiteral(
                   "Dialogue: 0,%1,%2,Default,,0,0,0,,{\\pos(960,540)}Line %3 of the film, with a comma\\Nand "
                   "a second line\n")
                   .arg(formatAssTime(i * 2100), formatAssTime(i * 2100 + 1800))
                   .arg(i);
    for (auto _ : state) {
        const SubtitleShift shifted = shiftSubtitleText(ass, "ass", 2.5);
        benchmark::DoNotOptimize(shifted.second);
    }
    state.counters["bytes"] = double(ass.toUtf8().size());
}
BENCHMARK(BM_ShiftFiveMegabyteAss)->Unit(benchmark::kMillisecond);

// The batch sync estimate's own work for 1,000 subtitles beside their videos:
// reading each file with its encoding told, its span and the estimate against
// the video's length (the lengths as ffprobe gave them; its runs are the
// tool's time, not this code's). Target (2 cores): under 200 ms.
void BM_BatchSyncEstimateThousandSubtitles(benchmark::State& state)
{
    QTemporaryDir dir;
    QList<std::pair<QString, double>> items;
    for (int i = 0; i < 1000; ++i) {
        QString text;
        const int cues = 600 + (i % 7) * 20;
        for (int c = 0; c < cues; ++c) {
            const qint64 start = qint64(c) * 4000 + 1000;
            text += QString::number(c + 1) + QStringLiteral("\n") + formatSrtTime(start) + QStringLiteral(" --> ") +
                    formatSrtTime(start + 2500) + QStringLiteral("\nSomeone says line %1 of the film.\n\n").arg(c);
        }
        const QString path = dir.filePath(QStringLiteral("item%1.srt").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the subtitles");
        file.write(text.toUtf8());
        items.append({path, cues * 4.0 + (i % 3 == 0 ? 30 : 2)});
    }
    for (auto _ : state) {
        int counted = 0;
        for (const auto& [path, duration] : items) {
            const QString text = readSubtitleFile(path).first;
            const double estimate = syncEstimateFromLengths(duration, subtitleSpanSeconds(text, QStringLiteral("srt")));
            if (std::abs(estimate) > 2)
                ++counted;
        }
        benchmark::DoNotOptimize(counted);
    }
    state.counters["subtitles"] = double(items.size());
}
BENCHMARK(BM_BatchSyncEstimateThousandSubtitles)->Unit(benchmark::kMillisecond);

}  // namespace
