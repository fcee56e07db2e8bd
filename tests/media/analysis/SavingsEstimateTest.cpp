// SPDX-License-Identifier: GPL-3.0-or-later
// One file's savings estimate and what it rests on: the built-in ratio rows
// and curves, the learnt figures and their statistics, the codec choice and
// the texts users read.
#include "media/analysis/SavingsEstimate.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks how a file's size after conversion is predicted, from the built-in figures up to the
// finished estimate with its texts. The helpers build profiles and file facts in memory, so no
// media is read. The first tests pin the figures an estimate can draw on: ratio rows, rate curves
// and statistics learnt from completed jobs. The later ones pass facts through estimateFileSavings
// and compare the basis text to see which source was used. Stored samples and learnt ratios reach
// it through pointers in EstimateInputs, so the maps must outlive the call.
TranscodeProfile builtIn(qint64 id)
{
    const std::optional<TranscodeProfile> p = builtInTranscodeProfile(id);
    // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void; the
    // fallback below keeps the caller running after a failure.
    EXPECT_TRUE(p.has_value()) << id;
    return p.value_or(TranscodeProfile());
}

TranscodeProfile named(const QString& name)
{
    for (const TranscodeProfile& p : builtInTranscodeProfiles())
        if (p.name == name)
            return p;
    // A name that is not among the built-in profiles still gives a profile, with default values
    // and just the name set.
    TranscodeProfile p;
    p.name = name;
    return p;
}

// Without seconds and kbps the facts describe a file of known size only, which leads the estimator
// to its rough guess; the default height belongs to the 1080p tier.
QualityAnalysisResult facts(const QString& codec, qint64 size, std::optional<double> seconds = std::nullopt,
                            std::optional<qint64> kbps = std::nullopt, int height = 1080)
{
    QualityAnalysisResult f = QualityAnalysisResult::bare(QStringLiteral("/lib/a.mkv"));
    f.videoCodec = codec;
    f.sizeBytes = size;
    f.durationSeconds = seconds;
    f.bitrateKbps = kbps;
    f.height = height;
    return f;
}

void expectStats(const std::optional<SavingsRatioStats>& s, double typical, double low, double high, int count)
{
    // Guards the dereferences below. ASSERT leaves only this helper, so the calling test goes on
    // with its next check.
    ASSERT_TRUE(s.has_value());
    EXPECT_NEAR(s->typical, typical, 1e-9);
    EXPECT_NEAR(s->low, low, 1e-9);
    EXPECT_NEAR(s->high, high, 1e-9);
    EXPECT_EQ(s->count, count);
}

TEST(SavingsRatios, BuiltInRowsBlendThePlaces)
{
    const TranscodeProfile space = named(QStringLiteral("Space Saver"));
    // For the same profile and tier, the uncertain place below mixes both rows: typical 0.39 and
    // low 0.32 come from the processor row, while its high of 0.91 is the typical value of the GPU
    // row.
    expectStats(builtInRatioStats(space, false, EncodePlace::gpu, QStringLiteral("1080p")), 0.91, 0.39, 1.21, 6);
    expectStats(builtInRatioStats(space, false, EncodePlace::maybeGpu, QStringLiteral("1080p")), 0.39, 0.32, 0.91, 6);
    expectStats(builtInRatioStats(space, false, EncodePlace::cpu, QStringLiteral("1080p")), 0.39, 0.32, 0.44, 6);
    // No 2160p row: the any row, scaled for HDR on the processor.
    expectStats(
        builtInRatioStats(named(QStringLiteral("Quality Preserve")), true, EncodePlace::cpu, QStringLiteral("2160p")),
        0.819, 0.4862, 1.0764, 6);
    // A GPU lookup without a GPU row takes the CPU row; no row anywhere is none.
    expectStats(
        builtInRatioStats(named(QStringLiteral("Quality Preserve")), false, EncodePlace::gpu, QStringLiteral("1080p")),
        1.08, 0.85, 1.31, 6);
    EXPECT_FALSE(
        builtInRatioStats(named(QStringLiteral("Mobile Friendly")), false, EncodePlace::cpu, QStringLiteral("1080p")));
}

TEST(SavingsRatios, CurveEstimateFollowsPlaceAndSourceRate)
{
    const TranscodeProfile space = builtIn(-2);
    ASSERT_EQ(space.name, QStringLiteral("Space Saver"));
    struct Case {
        EncodePlace place;
        // 8256 is 8000 kbps of video plus 256 of audio; 756 leaves 500 for the video.
        qint64 overall;  // with one 256 kbps audio track guessed off
        double typical, low, high;
    };
    // Source video 8000 kbps: the bytes over 100 s of (video + audio) kbps.
    const double seconds = 100;
    for (const Case& c :
         {Case{EncodePlace::cpu, 8256, 930, 799.8, 1199.7}, Case{EncodePlace::maybeGpu, 8256, 930, 799.8, 1690},
          Case{EncodePlace::cpu, 756, 500, 500, 500}}) {
        QualityAnalysisResult f = facts(QStringLiteral("h264"), 100'000'000, seconds, c.overall);
        // The audio share is taken from the model itself, so the table above needs to state video
        // rates only.
        const StreamKbps stream = estimateStreamKbps(f, &space);
        const std::optional<CurveEstimate> e = estimateFromCurve(f, space, c.place, nullptr, std::nullopt);
        ASSERT_TRUE(e.has_value());
        // Video and audio are added before the single rounding. With 256 kbps of audio kept, 930
        // gives 1186 * 1000 / 8 * 100 = 14,825,000 bytes.
        const auto bytes = [&](double v) { return std::llround((v + stream.audio) * 1000 / 8 * seconds); };
        EXPECT_EQ(e->mid, bytes(c.typical)) << int(c.place);
        EXPECT_EQ(e->min, bytes(c.low));
        EXPECT_EQ(e->max, bytes(c.high));
        EXPECT_EQ(e->basis, QStringLiteral("typical for Space Saver at 1080p (17 measured files)"));
        // No calibration map was passed, so the result must not claim to rest on history.
        EXPECT_FALSE(e->historyUsed);
    }
}

TEST(SavingsCalibration, StatisticsPerKeyAndLatestRatioPerPath)
{
    struct Case {
        QList<double> ratios;
        double typical, low, high;
        int count;
    };
    // Two ratios give their middle, 0.6, with a range of 20 % either way: 0.48 to 0.72. Four give
    // the median 0.7 and interpolated quartiles: 0.4 + 0.75 * 0.1 = 0.475 and 0.9 + 0.25 * 0.1 =
    // 0.925. In the last case 6.0 and 0.1 are thrown out as implausible, so one ratio remains and
    // the count is 1.
    for (const Case& c : {Case{{0.5, 0.7}, 0.6, 0.48, 0.72, 2}, Case{{0.4, 0.5, 0.9, 1.0}, 0.7, 0.475, 0.925, 4},
                          Case{{0.5, 6.0, 0.1}, 0.5, 0.4, 0.6, 1}}) {
        QList<std::pair<QString, double>> pairs;
        for (double r : c.ratios)
            pairs.append({QStringLiteral("k"), r});
        const CalibrationMap map = calibrationMapOf(pairs);
        expectStats(map.value(QStringLiteral("k")), c.typical, c.low, c.high, c.count);
    }
    // When every ratio is thrown out the key gets no entry at all, not one with a count of zero.
    EXPECT_TRUE(calibrationMapOf({{QStringLiteral("k"), 6.0}, {QStringLiteral("k"), 0.1}}).isEmpty());
    // The two paths differ only in case and count as one file; the later entry replaces the
    // earlier, so the input has to run from oldest to newest.
    const QList<std::pair<QString, double>> latest =
        latestRatioPerPath({{QStringLiteral("a"), QStringLiteral("/X/f.mkv"), 0.3},
                            {QStringLiteral("a"), QStringLiteral("/x/F.mkv"), 0.6}});
    ASSERT_EQ(latest.size(), 1);
    EXPECT_DOUBLE_EQ(latest.first().second, 0.6);
}

TEST(SavingsCalibration, CompletedJobsTeachRatiosAndCrfFactors)
{
    // Jobs carry only a profile id, so the learning functions look their profile up in this table.
    QHash<qint64, TranscodeProfile> profiles;
    for (const TranscodeProfile& p : builtInTranscodeProfiles())
        profiles.insert(p.id, p);
    const auto job = [](QString path, QString status, QString kind, std::optional<int> height) {
        CompletedTranscode j;
        j.inputPath = std::move(path);
        j.profileId = -2;
        j.status = std::move(status);
        j.kind = std::move(kind);
        // Against the source's 8000 kbps this makes a ratio of 0.5.
        j.outputSizeBytes = 50'000'000;  // 4000 kbps over 100 s
        j.durationSeconds = 100;
        j.sourceBitrateKbps = 8000;
        j.sourceHeight = height;
        return j;
    };
    // Five jobs, of which three can teach something: the track surgery and the failed job are
    // skipped. The first two differ only in the case of their path.
    const QList<CompletedTranscode> jobs = {
        job(QStringLiteral("/a.mkv"), QStringLiteral("completed"), QStringLiteral("transcode"), 2160),
        job(QStringLiteral("/A.mkv"), QStringLiteral("completed"), QStringLiteral("transcode"), 2160),
        job(QStringLiteral("/b.mkv"), QStringLiteral("completed"), QStringLiteral("trackSurgery"), 2160),
        job(QStringLiteral("/c.mkv"), QStringLiteral("failed"), QStringLiteral("transcode"), 2160),
        job(QStringLiteral("/d.mkv"), QStringLiteral("completed"), QStringLiteral("transcode"), std::nullopt),
    };
    const CalibrationMap ratios = ratioCalibrationFromJobs(jobs, profiles);
    EXPECT_EQ(ratios.value(QStringLiteral("ratio:-2:2160p")).count, 1);  // one file converted twice
    EXPECT_NEAR(ratios.value(QStringLiteral("ratio:-2:2160p")).typical, 0.5, 1e-9);
    // A job without a height cannot be put in a tier, so it counts under the any key only, while a
    // job with one counts under both.
    EXPECT_EQ(ratios.value(QStringLiteral("ratio:-2:any")).count, 2);  // /a and /d
    EXPECT_EQ(ratios.size(), 2);
    const CalibrationMap crf = crfCalibrationFromJobs(jobs, profiles);
    // The repeated file counts twice for the CRF factors; the job without a height is 1080p.
    int counted = 0;
    // Summed over all keys, because jobs of different tiers land in different buckets.
    for (auto it = crf.constBegin(); it != crf.constEnd(); ++it)
        counted += it->count;
    EXPECT_EQ(counted, 3);
    EXPECT_TRUE(std::any_of(crf.keyBegin(), crf.keyEnd(), [](const QString& k) { return k.endsWith("|1080p"); }));
    EXPECT_TRUE(ratioCalibrationFromJobs({}, profiles).isEmpty());
}

// Each row runs one codec and size through the whole estimator and checks the recommended profile,
// the start of the text and the verdict. Without durations the sizes come from the rough ratio, so
// the expected savings follow from the file size alone.
TEST(SavingsEstimate, CodecCasesAndTheirTexts)
{
    const GpuCapabilities none = GpuCapabilities::empty();
    struct Case {
        QString codec;
        // Only a filled value is handed to the estimator; otherwise targetCodec stays unset and
        // the recommendation decides.
        QString target;  // empty: recommended
        qint64 size;
        QString profile;
        QString text;  // prefix
        bool worthwhile;
    };
    const qint64 gb = 1'000'000'000;
    // The last two rows differ only in size. At 45 % saved, 10 GB gives up 4.5 GB, but 40 MiB
    // gives up just 18 MiB, which is too little to be worth a conversion although the percentage
    // is the same.
    const QList<Case> cases = {
        {QStringLiteral("av1"),
         {},
         10 * gb,
         QStringLiteral("None"),
         QStringLiteral("Already AV1 — best compression available"),
         false},
        {QStringLiteral("h264"),
         {},
         0,
         QStringLiteral("Space Saver"),
         QStringLiteral("Size unknown until the file is read"),
         false},
        {QStringLiteral("h264"), QStringLiteral("avc"), 10 * gb, QStringLiteral("Passthrough"),
         QStringLiteral("Already AVC — no transcoding savings"), false},
        {QStringLiteral("h264"),
         {},
         10 * gb,
         QStringLiteral("Space Saver"),
         QStringLiteral("H.264 → HEVC saves ~45%"),
         true},
        {QStringLiteral("h264"),
         {},
         40 * 1048576,
         QStringLiteral("Space Saver"),
         QStringLiteral("Would save only "),
         false},
    };
    for (const Case& c : cases) {
        EstimateInputs in;
        if (!c.target.isEmpty())
            in.targetCodec = c.target;
        const db::FileSavingsEstimate e =
            estimateFileSavings(QStringLiteral("/lib/x/a.mkv"), facts(c.codec, c.size), none, in);
        // The codec alone would not tell the rows apart, since four of them are h264, so the size
        // goes into the trace too.
        SCOPED_TRACE(c.codec.toStdString() + " " + std::to_string(c.size));
        EXPECT_EQ(e.recommendedProfileName, c.profile);
        EXPECT_TRUE(e.recommendation.startsWith(c.text)) << e.recommendation.toStdString();
        EXPECT_EQ(!e.notWorthwhile, c.worthwhile);
        EXPECT_EQ(e.fileName, QStringLiteral("a.mkv"));
        EXPECT_EQ(e.kind, QStringLiteral("movie"));
        // Picks the rows where the file already has the target codec. There the target size equals
        // the source size and nothing was estimated, so no basis is given. The unknown size and
        // the too small saving both keep Space Saver and are left out.
        if (!c.worthwhile && c.size > 0 && c.profile != QLatin1String("Space Saver")) {
            EXPECT_EQ(e.estimatedTargetSizeBytes, c.size);
            EXPECT_EQ(e.priority, 0);
            EXPECT_FALSE(e.estimateBasis);
        }
    }
    // A large HEVC file that is held back by its Dolby Vision profile: the savings must be 0
    // whatever its size.
    QualityAnalysisResult dv = facts(QStringLiteral("hevc"), 10 * gb);
    dv.hdrFormat = HdrFormat::dolbyVision;
    dv.dolbyVisionProfile = 5;
    const db::FileSavingsEstimate dvEstimate = estimateFileSavings(QStringLiteral("/dv.mkv"), dv, none);
    EXPECT_EQ(dvEstimate.recommendation, QStringLiteral("Dolby Vision Profile 5 — re-encoding would lose DV metadata"));
    EXPECT_EQ(dvEstimate.estimatedSavingsBytes, 0);
    EXPECT_EQ(dvEstimate.hdrFormat, QStringLiteral("dolbyVision"));
}

// Estimates the same film again and again while changing what is known about it. The curve result
// is kept as the reference: the stale sample has to fall back to it, and the calibrated size is
// computed from it.
TEST(SavingsEstimate, SourcesInTheirOrder)
{
    const GpuCapabilities none = GpuCapabilities::empty();
    const qint64 size = 1'250'000'000;  // 10000 kbps over 1000 s
    const QString path = QStringLiteral("/lib/Film.mkv");
    // Duration known: the processor curve of Space Saver.
    const db::FileSavingsEstimate curve =
        estimateFileSavings(path, facts(QStringLiteral("h264"), size, 1000, 10000), none);
    EXPECT_EQ(curve.estimateBasis, QStringLiteral("typical for Space Saver at 1080p (17 measured files)"));
    ASSERT_TRUE(curve.estimatedTargetMinBytes && curve.estimatedTargetMaxBytes);
    // The range must enclose the estimate itself; the exact bounds are pinned in the curve test.
    EXPECT_LE(*curve.estimatedTargetMinBytes, curve.estimatedTargetSizeBytes);
    EXPECT_GE(*curve.estimatedTargetMaxBytes, curve.estimatedTargetSizeBytes);
    EXPECT_FALSE(curve.isCalibrated);
    EXPECT_FALSE(curve.notWorthwhile);
    // The text shows the same percentage as the field, rounded to a whole number.
    EXPECT_TRUE(
        curve.recommendation.contains(QStringLiteral("saves ~%1%").arg(std::lround(curve.estimatedSavingsPercent))))
        << curve.recommendation.toStdString();

    // Neither duration nor rate: the rough guess, size times the ratio.
    const db::FileSavingsEstimate rough = estimateFileSavings(path, facts(QStringLiteral("h264"), size), none);
    EXPECT_EQ(rough.estimateBasis, QStringLiteral("rough guess — no duration known"));
    // 1,250,000,000 * 0.55 = 687,500,000 bytes.
    EXPECT_EQ(rough.estimatedTargetSizeBytes, std::llround(size * 0.55));
    // A rough guess has no range, unlike the curve.
    EXPECT_FALSE(rough.estimatedTargetMinBytes);

    // A stored sample of this very file wins, and is not a calibration.
    const TranscodeProfile space = builtIn(-2);
    TranscodeSample sample;
    sample.size = size;
    sample.profile = -2;
    // Taken from the profile for the same GPU capabilities as the estimate below, so the sample
    // describes the encoder that estimate would use.
    sample.encoder = space.encoderFor(none);
    sample.videoKbps = 2000;
    // 10000 kbps overall less the 256 guessed for audio.
    sample.sourceVideoKbps = 9744;
    sample.tier = QStringLiteral("1080p");
    sample.seconds = 89.6;
    sample.clips = 6;
    // Samples are looked up by the path in lower case, so the key has to be lowered here too.
    SampleMap samples{{path.toLower(), sample}};
    EstimateInputs in;
    in.samples = &samples;
    const db::FileSavingsEstimate measured =
        estimateFileSavings(path, facts(QStringLiteral("h264"), size, 1000, 10000), none, in);
    EXPECT_EQ(measured.estimateBasis, QStringLiteral("measured from 6 short test encodes of this file"));
    EXPECT_EQ(measured.measuredTargetSizeBytes, measured.estimatedTargetSizeBytes);
    // 89.6 seconds, rounded to whole seconds.
    EXPECT_EQ(measured.measuredSampleSeconds, 90);
    EXPECT_FALSE(measured.isCalibrated);

    // The same sample of a file that has changed size since is ignored.
    samples[path.toLower()].size = size + 1;
    EXPECT_EQ(estimateFileSavings(path, facts(QStringLiteral("h264"), size, 1000, 10000), none, in).estimateBasis,
              curve.estimateBasis);

    // What this computer's conversions taught moves the next estimate toward them.
    const CalibrationMap history{
        {ratioCalibrationKey(-2, QStringLiteral("1080p")), SavingsRatioStats{0.2, 0.18, 0.22, 9}}};
    // Fresh inputs without samples, so that only the learnt ratio can move the result.
    EstimateInputs taught;
    taught.calibration = &history;
    const db::FileSavingsEstimate calibrated =
        estimateFileSavings(path, facts(QStringLiteral("h264"), size, 1000, 10000), none, taught);
    EXPECT_TRUE(calibrated.isCalibrated);
    EXPECT_EQ(calibrated.estimateBasis, QStringLiteral("from 9 of your transcodes"));
    // Weighted 9 : 3 toward the learnt ratio of the size.
    EXPECT_EQ(calibrated.estimatedTargetSizeBytes,
              std::llround(0.2 * double(size) * 0.75 + double(curve.estimatedTargetSizeBytes) * 0.25));
}

TEST(SavingsEstimate, SamplesReadBackOnlyWhenInRange)
{
    TranscodeSample s;
    s.size = 10;
    s.profile = -2;
    s.encoder = QStringLiteral("libx265");
    s.videoKbps = 900;
    s.sourceVideoKbps = 5000;
    s.tier = QStringLiteral("1080p");
    s.seconds = 15;
    s.clips = 1;
    s.at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
    // The path is passed in separately, as the sample does not carry it.
    const Json good = s.toJson(QStringLiteral("/a.mkv"));
    EXPECT_EQ(TranscodeSample::fromJson(good), s);
    // Each round spoils one field of a good record, so a rejection can only come from that field:
    // a tier outside the known names, an encoder name of 41 characters, or a zero where a positive
    // number is needed.
    for (const auto& [key, value] : std::vector<std::pair<const char*, Json>>{
             {"tier", "4k"}, {"encoder", std::string(41, 'x')}, {"videoKbps", 0}, {"size", 0}, {"clips", 0}}) {
        Json bad = good;
        bad[key] = value;
        EXPECT_FALSE(TranscodeSample::fromJson(bad)) << key;
    }
}

// Units step at 1024, not at 1000: 1023 is still bytes and 20971520 is 20 * 1024 * 1024. Bytes
// have no decimals, KB and MB one, TB two; a negative size gives a dash.
TEST(SavingsEstimate, ByteTexts)
{
    EXPECT_EQ(formatSavingsBytes(1023.0), QStringLiteral("1023 B"));
    EXPECT_EQ(formatSavingsBytes(1024.0), QStringLiteral("1.0 KB"));
    EXPECT_EQ(formatSavingsBytes(20971520.0), QStringLiteral("20.0 MB"));
    EXPECT_EQ(formatSavingsBytes(-1.0), QStringLiteral("—"));
    EXPECT_EQ(formatSavingsBytes(1099511627776.0), QStringLiteral("1.00 TB"));
}

}  // namespace
}  // namespace pel
