// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/encoding/TranscodeArgs.h"
#include "media/transcode/FfmpegProgress.h"

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

// Times two pieces of text work around FFmpeg without starting it: building its argument lists and
// reading its progress output. Two helpers make the fixed capabilities and track list that the
// first case passes in with each profile; the second case makes its own output text once and feeds
// it to a new reader every round. Inputs are built before the timed loops, and each loop adds its
// results into a total that the compiler must keep.
GpuCapabilities benchCapabilities()
{
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.primaryVendor = GpuVendor::nvidia;
    for (const HwCodecEntry& e : knownHardwareEncoders())
        if (e.vendor == GpuVendor::nvidia)
            caps.encoders << e;
    // Every known NVIDIA encoder is listed above, but only this one is marked as verified.
    caps.verified = {QStringLiteral("hevc_nvenc")};
    caps.hevcEnc = true;
    caps.softwareEncoders = {QStringLiteral("libx264"), QStringLiteral("libx265"), QStringLiteral("libsvtav1")};
    caps.svtAv1 = true;
    return caps;
}

// Six tracks numbered from 1: 1 and 2 are aac audio, 3 and 5 subrip subtitles, 4 and 6
// hdmv_pgs_subtitle.
TrackInventory benchInventory()
{
    TrackInventory inv;
    for (int i = 1; i <= 6; ++i) {
        MediaTrack t;
        t.index = i;
        t.kind = i <= 2 ? QStringLiteral("audio") : QStringLiteral("subtitle");
        t.codec =
            i <= 2 ? QStringLiteral("aac") : (i % 2 ? QStringLiteral("subrip") : QStringLiteral("hdmv_pgs_subtitle"));
        inv.tracks << t;
    }
    return inv;
}

// 100,000 argument lists: every built-in in turn, with a source inventory,
// HDR and SDR sources and, for one in seven, user extra options to check.
void BM_BuildTranscodeArgs(benchmark::State& state)
{
    const GpuCapabilities caps = benchCapabilities();
    const std::optional<TrackInventory> inventory = benchInventory();
    QList<TranscodeProfile> profiles = builtInTranscodeProfiles();
    // A copy, so the built-in profile stays in the list unchanged beside the tuned one.
    TranscodeProfile tuned = profiles.at(1);
    tuned.isBuiltIn = false;
    tuned.extraArgs = QStringLiteral("-threads 4 -tune film -metadata title=Film -g 48");
    profiles << tuned;
    const QString input = QStringLiteral("/media/Films/Some Film (2020)/Some Film (2020).mkv");
    const QString output = QStringLiteral("/media/Films/Some Film (2020)/Some Film (2020)_transcoding.mkv");
    const std::optional<QString> hdr = QStringLiteral("hdr10");
    const std::optional<QString> sdr;
    for (auto _ : state) {
        qsizetype total = 0;
        for (int i = 0; i < 100000; ++i) {
            // Every third list is HDR, starting with the first. With seven profiles the two cycles
            // share no factor, so within 21 lists each profile meets both HDR and SDR.
            const QStringList args =
                buildTranscodeArgs(profiles.at(i % profiles.size()), input, output, caps, inventory, i % 3 ? sdr : hdr);
            total += args.size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BuildTranscodeArgs)->Unit(benchmark::kMillisecond);

// 100,000 lines of a run's standard error as FFmpeg 5.1 writes them: a header
// with the duration, then progress lines ended by carriage returns, read in
// 4 KiB chunks.
void BM_ProgressParsing(benchmark::State& state)
{
    QByteArray text = "Input #0, matroska,webm, from 'in.mkv':\n  Duration: 01:30:00.00, start: 0.000000\n";
    for (int i = 0; i < 100000; ++i)
        text += QByteArrayLiteral("frame=") + QByteArray::number(i) +
                " fps= 48 q=28.0 size=   " + QByteArray::number(i * 7) +
                "KiB time=00:" + QByteArray::number(10 + i % 50) + ":" + QByteArray::number(10 + i % 49) +
                ".04 bitrate=2835.6kbits/s speed=2.01x    \r";
    for (auto _ : state) {
        // 64 bits are needed: the frame numbers 0 to 99,999 add up to 4,999,950,000, too much for
        // a 32-bit int.
        qint64 frames = 0;
        FfmpegOutputReader reader([&frames](const FfmpegProgress& p) { frames += p.frame; });
        // The cuts fall anywhere, also in the middle of a line, so the reader has to join a line
        // from two chunks. The last chunk is simply shorter.
        for (qsizetype at = 0; at < text.size(); at += 4096)
            reader.feed(text.mid(at, 4096));
        // Called before the total is used, so any progress reported here is still counted.
        reader.finish();
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(BM_ProgressParsing)->Unit(benchmark::kMillisecond);

}  // namespace
