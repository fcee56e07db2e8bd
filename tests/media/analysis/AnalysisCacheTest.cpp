// SPDX-License-Identifier: GPL-3.0-or-later
// The stored savings analysis: estimates and summary written and read back,
// and every file that must be dropped as a whole (another model version, a
// missing scan time, an estimate of the wrong shape).
#include "core/types/PelError.h"
#include "media/analysis/AnalysisCache.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace pel {
namespace {

db::FileSavingsEstimate fullEstimate()
{
    db::FileSavingsEstimate e;
    e.filePath = QStringLiteral("/lib/Film/Film.mkv");
    e.fileName = QStringLiteral("Film.mkv");
    e.currentSizeBytes = 8'000'000'000;
    e.currentCodec = QStringLiteral("H264");
    e.currentResolution = QStringLiteral("1080p");
    e.isHdr = true;
    e.hdrFormat = QStringLiteral("hdr10");
    e.estimatedTargetSizeBytes = 3'000'000'000;
    e.estimatedSavingsBytes = 5'000'000'000;
    e.estimatedSavingsPercent = 62.5;
    e.recommendedProfileName = QStringLiteral("Space Saver");
    e.recommendedProfileId = -2;
    e.recommendedTargetCodec = QStringLiteral("hevc");
    e.recommendation = QStringLiteral("Convert to HEVC");
    e.hardwareNote = QStringLiteral("Your graphics card encodes HEVC");
    e.priority = 4.66;
    e.measuredTargetSizeBytes = 2'900'000'000;
    e.measuredSavingsBytes = 5'100'000'000;
    e.measuredSavingsPercent = 63.75;
    e.measuredSampleSeconds = 30;
    e.estimatedTargetMinBytes = 2'500'000'000;
    e.estimatedTargetMaxBytes = 3'500'000'000;
    e.isCalibrated = true;
    e.estimateBasis = QStringLiteral("Measured on this file");
    e.kind = QStringLiteral("tv");
    return e;
}

db::FileSavingsEstimate bareEstimate()
{
    db::FileSavingsEstimate e;
    e.filePath = QStringLiteral("/lib/Home/clip.mov");
    e.fileName = QStringLiteral("clip.mov");
    e.recommendedProfileName = QStringLiteral("None");
    e.recommendation = QStringLiteral("Size unknown until the file is read");
    e.notWorthwhile = true;
    return e;
}

TEST(AnalysisCacheJson, EstimatesKeepEveryFieldAndWriteOnlyWhatIsThere)
{
    for (const db::FileSavingsEstimate& e : {fullEstimate(), bareEstimate()})
        EXPECT_EQ(estimateFromJson(estimateToJson(e)), e) << e.fileName.toStdString();
    EXPECT_EQ(dumpJson(estimateToJson(bareEstimate()), -1),
              QByteArray(R"({"filePath":"/lib/Home/clip.mov","fileName":"clip.mov","currentSizeBytes":0,"isHdr":false,)"
                         R"("estimatedTargetSizeBytes":0,"estimatedSavingsBytes":0,"estimatedSavingsPercent":0.0,)"
                         R"("recommendedProfileName":"None","recommendedProfileId":0,)"
                         R"("recommendation":"Size unknown until the file is read","priority":0.0,)"
                         R"("notWorthwhile":true,"kind":"movie"})"));

    Json series = estimateToJson(bareEstimate());
    series["kind"] = "series";
    EXPECT_EQ(estimateFromJson(series).kind, QStringLiteral("movie"));
    series.erase("priority");
    series["estimatedSavingsPercent"] = 3;
    EXPECT_EQ(estimateFromJson(series).priority, 0);
    for (const char* broken : {"filePath", "recommendedProfileId", "estimatedSavingsPercent"}) {
        Json missing = estimateToJson(fullEstimate());
        missing.erase(broken);
        EXPECT_THROW(estimateFromJson(missing), PelError) << broken;
    }
    Json wrong = estimateToJson(fullEstimate());
    wrong["isCalibrated"] = "yes";
    EXPECT_THROW(estimateFromJson(wrong), PelError);
    wrong = estimateToJson(fullEstimate());
    wrong["currentSizeBytes"] = 1.5;
    EXPECT_THROW(estimateFromJson(wrong), PelError);
}

TEST(AnalysisCacheJson, SummaryReadsBackWithDefaultsAndRefusesWrongKinds)
{
    const TranscodeSavingsSummary built = summarizeTranscodeAnalysis({fullEstimate(), bareEstimate()});
    EXPECT_EQ(TranscodeSavingsSummary::fromJson(built.toJson()), built);
    const TranscodeSavingsSummary empty = TranscodeSavingsSummary::fromJson(Json::object());
    EXPECT_EQ(empty.fileCount, 0);
    const TierSavings tier = TierSavings::fromJson(Json::object());
    EXPECT_EQ(tier.tier, QStringLiteral("1080p"));
    EXPECT_EQ(tier.dominantSourceCodec, QStringLiteral("unknown"));
    EXPECT_EQ(tier.targetCodec, QStringLiteral("hevc"));
    for (const char* text : {R"({"codecDistribution":{"h264":"2"}})", R"({"resolutionBreakdown":[1]})",
                             R"({"fileCount":"3"})", R"({"totalSavingsPercent":"9"})"})
        EXPECT_THROW(TranscodeSavingsSummary::fromJson(*parseJson(QByteArray(text))), PelError) << text;
}

TEST(AnalysisCacheFile, WritesReadsAndDropsWhatItCannotTrust)
{
    test::TempDir dir;
    TranscodeAnalysisCacheService cache(dir.path());
    EXPECT_FALSE(test::await(cache.read()).has_value());

    const QList<db::FileSavingsEstimate> estimates{fullEstimate(), bareEstimate()};
    const QDateTime scanned = QDateTime::fromMSecsSinceEpoch(1'766'000'000'123);
    const TranscodeSavingsSummary summary = summarizeTranscodeAnalysis(estimates);
    test::await(cache.write(estimates, scanned, summary, QStringLiteral("hevc")));
    const std::optional<CachedTranscodeAnalysis> back = test::await(cache.read());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->estimates, estimates);
    EXPECT_EQ(back->summary, summary);
    EXPECT_EQ(back->lastScanAt, scanned);
    EXPECT_EQ(back->targetCodec, QStringLiteral("hevc"));

    const auto stored = [&cache](const QByteArray& text) {
        QFile f(cache.path());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        f.close();
        return test::await(cache.read());
    };
    const struct {
        const char* text;
        bool kept;
    } cases[] = {
        {"", false},
        {R"({"lastScanAtMs":1,"estimates":[]})", false},
        {R"({"v":4,"lastScanAtMs":1,"estimates":[]})", false},
        {R"({"v":5,"estimates":[]})", false},
        {R"({"v":5,"lastScanAtMs":1.5})", false},
        {R"({"v":5,"lastScanAtMs":1,"estimates":[{"filePath":"/a"}]})", false},
        {R"({"v":5,"lastScanAtMs":1,"targetCodec":7})", false},
        {R"([1])", false},
        {"{", false},
        {R"({"v":5,"lastScanAtMs":1})", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stored(QByteArray(c.text)).has_value(), c.kept) << c.text;
    const std::optional<CachedTranscodeAnalysis> bare = stored(QByteArray(R"({"v":5,"lastScanAtMs":1})"));
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->summary.has_value());
    EXPECT_TRUE(bare->estimates.isEmpty());
    EXPECT_FALSE(bare->targetCodec.has_value());
}

// The file reader takes the estimates list apart without a document; it must
// keep and refuse exactly what the document reader does.
TEST(AnalysisCacheFile, TheListReaderAgreesWithTheDocumentReader)
{
    test::TempDir dir;
    TranscodeAnalysisCacheService cache(dir.path());
    const auto stored = [&cache](const QByteArray& text) {
        QFile f(cache.path());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        f.close();
        return test::await(cache.read());
    };
    const auto fileWith = [](const QByteArray& list) {
        return QByteArray(R"({"v":5,"lastScanAtMs":1,"estimates":)") + list + "}";
    };
    const QByteArray full = dumpJson(estimateToJson(fullEstimate()), -1);
    const auto changed = [](const char* key, const Json& value) {
        Json j = estimateToJson(fullEstimate());
        j[key] = value;
        return dumpJson(j, -1);
    };
    const auto without = [](const char* key) {
        Json j = estimateToJson(fullEstimate());
        j.erase(key);
        return dumpJson(j, -1);
    };
    // The full estimate with a key and value put first.
    const auto withFirst = [&full](const char* member) { return "{" + QByteArray(member) + full.mid(1); };
    const QByteArray cases[] = {
        full,
        dumpJson(estimateToJson(bareEstimate()), -1),
        changed("filePath", "/lib/say \"hi\" \\"),
        changed("fileName", "ends in a slash \\\\"),
        changed("kind", 3),
        changed("kind", "series"),
        changed("priority", nullptr),
        changed("hardwareNote", nullptr),
        changed("estimatedSavingsPercent", 12),
        changed("extra", Json::parse(R"({"nested":[1,{"filePath":2}]})")),
        changed("currentSizeBytes", 1.5),
        changed("currentSizeBytes", Json(std::uint64_t(1) << 63)),
        changed("recommendedProfileId", 3'000'000'000LL),
        changed("measuredSampleSeconds", -3'000'000'000LL),
        changed("isCalibrated", "yes"),
        changed("isHdr", nullptr),
        changed("filePath", Json::array()),
        changed("currentCodec", Json::object()),
        without("recommendation"),
        without("fileName"),
        "7",
        "[]",
        R"({"filePath":"/a","fileName":"a"} x)",
        // Numbers, texts and spacing as the quick reader meets them.
        changed("estimatedSavingsPercent", 1e-7),
        changed("estimatedSavingsPercent", -0.0),
        changed("estimatedSavingsBytes", -5),
        changed("estimatedSavingsBytes", Json(std::numeric_limits<qint64>::min())),
        changed("fileName", "Amélie ✓"),
        changed("recommendation", "tab\there"),
        changed("kind", "photo"),
        withFirst(R"("priority":1E+2,)"),
        withFirst(R"("priority":012,)"),
        withFirst(R"("priority":1.,)"),
        withFirst(R"("priority":-,)"),
        withFirst(R"("priority":.5,)"),
        withFirst(R"("isHdr":tru,)"),
        withFirst(R"("fileName":"first",)"),
        withFirst(" \"priority\" :\t2 ,\n "),
        withFirst(R"("filePath":"/no/end)"),
        QByteArray(" \n") + full + "\t",
        // Well-formed and malformed UTF-8 inside a text.
        withFirst("\"fileName\":\"clap \xF0\x9F\x8E\xAC \xE2\x86\x92 \xC3\xA9\","),
        withFirst("\"fileName\":\"\xC3\x28\","),
        withFirst("\"fileName\":\"\xC0\xAF\","),
        withFirst("\"fileName\":\"\xED\xA0\x80\","),
        withFirst("\"fileName\":\"\xF4\x90\x80\x80\","),
        withFirst("\"fileName\":\"\xE2\x86\","),
    };
    for (const QByteArray& estimate : cases) {
        std::optional<db::FileSavingsEstimate> expected;
        try {
            expected = estimateFromJson(Json::parse(estimate.toStdString()));
        } catch (const std::exception&) {
            expected.reset();
        }
        const std::optional<CachedTranscodeAnalysis> back = stored(fileWith("[ " + full + " ,\n" + estimate + " ]"));
        ASSERT_EQ(back.has_value(), expected.has_value()) << estimate.toStdString();
        if (expected) {
            ASSERT_EQ(back->estimates.size(), 2);
            EXPECT_EQ(back->estimates[1], *expected) << estimate.toStdString();
        }
    }
    const struct {
        const char* list;
        bool kept;
    } lists[] = {{"[]", true}, {" [ ] ", true}, {"[,]", false}, {"[1,]", false}, {"[{}}]", false}, {"[{}", false}};
    for (const auto& c : lists)
        EXPECT_EQ(stored(fileWith(c.list)).has_value(), c.kept) << c.list;
    // Two lists under one key: the later one counts, as in any JSON object.
    const std::optional<CachedTranscodeAnalysis> twice =
        stored(QByteArray(R"({"v":5,"lastScanAtMs":1,"estimates":[7],"estimates":[)") + full + "]}");
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->estimates, QList<db::FileSavingsEstimate>{fullEstimate()});

    // Enough estimates to be read in several parts, in their order.
    QList<db::FileSavingsEstimate> many;
    for (int i = 0; i < 5000; ++i) {
        db::FileSavingsEstimate e = i % 2 ? fullEstimate() : bareEstimate();
        e.filePath = QStringLiteral("/lib/%1/é %1.mkv").arg(i);
        many << e;
    }
    test::await(cache.write(many, QDateTime::fromMSecsSinceEpoch(5), summarizeTranscodeAnalysis(many), std::nullopt));
    const std::optional<CachedTranscodeAnalysis> back = test::await(cache.read());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->estimates, many);
    QFile f(cache.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    EXPECT_TRUE(stored(text).has_value());
    text.replace(QByteArray(R"({"filePath":"/lib/4321/)"), QByteArray(R"({"filePatx":"/lib/4321/)"));
    EXPECT_FALSE(stored(text).has_value());
}

}  // namespace
}  // namespace pel
