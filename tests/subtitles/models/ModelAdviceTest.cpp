// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/ModelAdvice.h"

#include "core/net/HttpTransportError.h"
#include "core/types/Failures.h"
#include "subtitles/models/ModelFailures.h"

#include <gtest/gtest.h>

#include <system_error>

namespace pel {
namespace {

// Everything here turns facts into advice or display text: how well a model suits the machine, how
// sizes, tiers, licences and progress are worded, and which kind of failure an error belongs to.
// The functions are called directly with small values, so the tests need no shared fixture, files
// or network. The helper makes a whisper profile with no size, whose video memory needs default to
// zero; tests then set the one field that matters. Many cases come in pairs on either side of a
// limit.
ModelProfile whisper(const char* id, qint64 minVram = 0, qint64 recommendedVram = 0)
{
    ModelProfile p;
    p.profileId = QString::fromLatin1(id);
    p.displayName = p.profileId;
    p.modelFamily = QStringLiteral("whisper");
    p.minVramGb = minVram;
    p.recommendedVramGb = recommendedVram;
    p.minRamGb = 2;
    return p;
}

TEST(HardwareFitTest, TheSlotFollowsVideoMemory)
{
    // The limit is 4096: one less still gives the lower slot with two models, and 4096 itself
    // gives the higher slot with one. An unknown amount is treated like the lower slot.
    EXPECT_EQ(recommendedAsrSlot(4095).slot, AsrRecommendationSlot::good);
    EXPECT_EQ(recommendedAsrModelIds(4095),
              (QStringList{QStringLiteral("whisper-small"), QStringLiteral("whisper-large-v3-turbo-q8")}));
    EXPECT_EQ(recommendedAsrSlot(4096), (AsrRecommendation{"whisper-large-v3-turbo", AsrRecommendationSlot::better}));
    EXPECT_EQ(recommendedAsrModelIds(4096), QStringList{QStringLiteral("whisper-large-v3-turbo")});
    EXPECT_EQ(recommendedAsrSlot(std::nullopt).slot, AsrRecommendationSlot::good);
}

TEST(HardwareFitTest, VerdictsOnTheProcessorAndOnACard)
{
    // A default outlook means no graphics card, so speed is judged for the processor.
    const SpeechOutlook cpu;
    struct Case {
        const char* id;
        ModelHardwareFit fit;
    };
    // A recommended model is not marked down for its weight: turbo-q8 has large in its id and
    // still comes out recommended. Among the others, turbo is only slow while the plain large
    // models are very slow.
    for (const Case& c :
         {Case{"whisper-large-v3-turbo-q8", ModelHardwareFit::recommended},
          Case{"whisper-large-v3-turbo", ModelHardwareFit::slow}, Case{"whisper-large-v3", ModelHardwareFit::verySlow},
          Case{"Whisper-Large", ModelHardwareFit::verySlow}, Case{"whisper-medium", ModelHardwareFit::slow},
          Case{"whisper-small", ModelHardwareFit::recommended}, Case{"whisper-tiny", ModelHardwareFit::ok}}) {
        const std::optional<HardwareFitVerdict> verdict = profileHardwareFit(cpu, whisper(c.id));
        ASSERT_TRUE(verdict) << c.id;
        EXPECT_EQ(verdict->fit, c.fit) << c.id;
    }
    EXPECT_EQ(profileHardwareFit(cpu, whisper("whisper-tiny"))->message, QStringLiteral("Runs comfortably on CPU."));
    // The recommendation is compared exactly, the weight after lower-casing.
    EXPECT_EQ(profileHardwareFit(cpu, whisper("Whisper-Small"))->fit, ModelHardwareFit::ok);

    // A card is present but its memory is unknown. The large model is no longer very slow, and
    // whisper-small stays recommended because unknown memory falls into the lower slot.
    const SpeechOutlook card{true, std::nullopt};
    EXPECT_EQ(profileHardwareFit(card, whisper("whisper-large-v3"))->message, QStringLiteral("Runs on your GPU."));
    EXPECT_EQ(profileHardwareFit(card, whisper("whisper-small"))->fit, ModelHardwareFit::recommended);

    // Models outside the whisper family get no verdict at all, rather than a poor one.
    ModelProfile other = whisper("other");
    other.modelFamily = QStringLiteral("parakeet");
    EXPECT_FALSE(profileHardwareFit(cpu, other));
    EXPECT_EQ(recommendedProfileAmong({QStringLiteral("whisper-small")}, cpu), QStringLiteral("whisper-small"));
    // A model that merely runs well is not offered as the recommendation.
    EXPECT_FALSE(recommendedProfileAmong({QStringLiteral("whisper-tiny")}, cpu));
}

TEST(ModelTextsTest, SizesAndTiers)
{
    constexpr qint64 GiB = qint64(1) << 30;
    // Sizes show three significant digits, as in 5.00, 74.0 and 512, and zero is a case of its
    // own.
    EXPECT_EQ(formatModelSize(0), QStringLiteral("0 B"));
    EXPECT_EQ(formatModelSize(5), QStringLiteral("5.00 B"));
    EXPECT_EQ(formatModelSize(512), QStringLiteral("512 B"));
    EXPECT_EQ(formatModelSize(GiB * 3 / 2), QStringLiteral("1.50 GB"));
    EXPECT_EQ(formatModelSize(qint64(74) << 20), QStringLiteral("74.0 MB"));
    // TB is the largest unit, so 2^51 bytes become 2^51 / 2^40 = 2048 TB.
    EXPECT_EQ(formatModelSize(qint64(1) << 51), QStringLiteral("2048 TB"));

    // Half a GiB alone would be in the lowest tier, but the need for 8 GB of video memory lifts
    // the model to the top one.
    ModelProfile p = whisper("p", 8);
    p.sizeBytes = GiB / 2;
    EXPECT_EQ(effectiveModelTier(p), ModelTier::maximum);
    p = whisper("p");
    // A tier of maximum in the profile is kept, although 0.3 GiB would otherwise give the lowest.
    p.tier = ModelTier::maximum;
    p.sizeBytes = GiB * 3 / 10;
    EXPECT_EQ(effectiveModelTier(p), ModelTier::maximum);
    p = whisper("p");
    // 1.2 GiB is 1288490188.8 bytes, so the first whole byte count to reach it is 1288490189. One
    // byte less falls into the tier below.
    const qint64 threshold = qint64(std::ceil(1.2 * double(GiB)));
    p.sizeBytes = threshold;
    EXPECT_EQ(effectiveModelTier(p), ModelTier::recommended);
    p.sizeBytes = threshold - 1;
    EXPECT_EQ(effectiveModelTier(p), ModelTier::essentials);
    // 3.5 GiB is still one tier below the top, which 4 GiB reaches.
    p.sizeBytes = GiB * 7 / 2;
    EXPECT_EQ(effectiveModelTier(p), ModelTier::powerUser);
    p.sizeBytes = GiB * 4;
    EXPECT_EQ(effectiveModelTier(p), ModelTier::maximum);

    ModelProfile bare = whisper("bare");
    EXPECT_TRUE(modelSizeIsEstimate(bare));
    EXPECT_TRUE(modelSizeLine(bare).startsWith(QStringLiteral("0 B (estimated) · ")));
    // A file list makes the size count as known, even when the listed size is 0.
    bare.files.append(ModelFile{QStringLiteral("model.bin"), {}, {}, 0});
    EXPECT_FALSE(modelSizeIsEstimate(bare));
    EXPECT_EQ(comingLaterHeader(1), QStringLiteral("Coming later — 1 model without a verified download yet"));
    EXPECT_EQ(comingLaterHeader(2), QStringLiteral("Coming later — 2 models without a verified download yet"));
}

TEST(ModelTextsTest, HardwareNeedsAndLicences)
{
    // A minimum above zero means a card is required, while a recommended amount alone still allows
    // the processor.
    EXPECT_EQ(modelHardwareNeed(whisper("a")), QStringLiteral("runs on CPU (2 GB+ RAM)"));
    EXPECT_EQ(modelHardwareNeed(whisper("a", 6)), QStringLiteral("needs a GPU with 6 GB+ VRAM"));
    EXPECT_EQ(modelHardwareNeed(whisper("a", 0, 4)), QStringLiteral("CPU OK · best with 4 GB+ VRAM"));
    // The picker's wording is shorter: it drops the plus sign, and the memory note for
    // processor-only models.
    EXPECT_EQ(pickerHardwareNeed(whisper("a", 0, 4)), QStringLiteral("CPU OK, best with 4 GB VRAM"));
    EXPECT_EQ(pickerHardwareNeed(whisper("a")), QStringLiteral("runs on CPU"));
    EXPECT_EQ(modelHardwareText(whisper("a", 6)), QStringLiteral("6 GB+ VRAM"));

    struct Case {
        const char* license;
        const char* row;
        const char* dialog;
    };
    // The two texts differ only for Apache, which the row writes with a space. A blank licence
    // points to the model page, and other names just get a capital first letter.
    for (const Case& c :
         {Case{"mit", "MIT", "MIT"}, Case{"unknown", "Unknown", "Unknown"},
          Case{"  ", "see model page", "see model page"}, Case{"apache-2.0", "Apache 2.0", "Apache-2.0"},
          Case{"cc-by-4.0", "Cc-by-4.0", "Cc-by-4.0"}}) {
        EXPECT_EQ(modelRowLicenceText(QString::fromUtf8(c.license)), QString::fromUtf8(c.row)) << c.license;
        EXPECT_EQ(addModelLicenceText(QString::fromUtf8(c.license)), QString::fromUtf8(c.dialog)) << c.license;
    }

    ModelProfile en = whisper("en");
    en.performanceClass = ModelPerformanceClass::fast;
    // The note needs English as the sole validated language and an empty best-effort list, so
    // adding German below removes it.
    en.languageSupport.validated = {QStringLiteral("en")};
    EXPECT_EQ(modelSpeedText(en), QStringLiteral("Fast, less accurate · English only"));
    en.languageSupport.bestEffort = {QStringLiteral("de")};
    EXPECT_EQ(modelSpeedText(en), QStringLiteral("Fast, less accurate"));
}

TEST(ModelTextsTest, ProgressLines)
{
    using S = ModelDownloadStatus;
    // A total of 0 means the size is unknown; the text falls back to 0% and avoids a division by
    // zero.
    EXPECT_EQ(downloadProgressText({"m", 0, 0, S::downloading, {}}), QStringLiteral("0%"));
    EXPECT_EQ(downloadProgressText({"m", 1536, 3072, S::downloading, {}}), QStringLiteral("1.50 KB of 3.00 KB (50%)"));
    EXPECT_EQ(downloadProgressText({"m", 1, 2, S::verifying, {}}), QStringLiteral("Verifying…"));
    // With nothing received there is nothing to resume, so no text is given. An unknown total only
    // drops the "of" part.
    EXPECT_FALSE(stoppedAtText({"m", 0, 100, S::cancelled, {}}));
    EXPECT_EQ(stoppedAtText({"m", 512, 0, S::cancelled, {}}),
              QStringLiteral("Stopped at 512 B. Download carries on from there."));
    EXPECT_EQ(stoppedAtText({"m", 512, 1024, S::cancelled, {}}),
              QStringLiteral("Stopped at 512 B of 1.00 KB. Download carries on from there."));

    EXPECT_EQ(addModelProgressText(std::nullopt), (AddModelProgressText{QStringLiteral("Starting…"), std::nullopt}));
    EXPECT_EQ(addModelProgressText(ModelDownloadEvent{"m", 1536, 3072, S::downloading, {}}),
              (AddModelProgressText{QStringLiteral("50% · 1.50 KB of 3.00 KB"), 0.5}));
    // 4000 of 3072 would be about 1.3, so the fraction is capped at 1.0 to keep a progress bar in
    // range.
    EXPECT_EQ(addModelProgressText(ModelDownloadEvent{"m", 4000, 3072, S::downloading, {}}).fraction, 1.0);
    // Unlike the line above that shows 0%, an unknown total here gives no fraction at all.
    EXPECT_EQ(addModelProgressText(ModelDownloadEvent{"m", 10, 0, S::downloading, {}}),
              (AddModelProgressText{QStringLiteral("Downloading…"), std::nullopt}));
}

TEST(ModelTextsTest, FailuresAreSortedIntoSixKinds)
{
    using K = ModelDownloadFailureKind;
    EXPECT_EQ(ModelDownloadFailure::fromError(ModelChecksumMismatch("m", "a", "b")).kind, K::checksum);
    EXPECT_EQ(ModelDownloadFailure::fromError(ModelTermsRequired("Gemma", "gemma-terms")).kind, K::terms);
    // The error type alone does not decide: the same type carrying the "blocked" text below is
    // sorted as other, because no HTTP status is involved.
    EXPECT_EQ(ModelDownloadFailure::fromError(ModelHttpError("HTTP 404 for model.bin")).kind, K::network);
    EXPECT_EQ(ModelDownloadFailure::fromError(ModelDownloadTimeout("model download stalled")).kind, K::network);
    EXPECT_EQ(ModelDownloadFailure::fromError(ModelHttpError("blocked model download url")).kind, K::other);
    // Code 28 in the generic category is the system's "no space left on device".
    EXPECT_EQ(
        ModelDownloadFailure::fromError(std::system_error(std::error_code(28, std::generic_category()), "write")).kind,
        K::diskFull);
    // The spaces around the message are trimmed before it becomes the detail.
    EXPECT_EQ(ModelDownloadFailure::fromError(PelError("  Download already running for m ")),
              (ModelDownloadFailure{K::busy, QStringLiteral("Download already running for m")}));
    // Plain text, as carried by download events, is sorted by its wording because no error type is
    // left to look at.
    EXPECT_EQ(ModelDownloadFailure::fromText(QStringLiteral("No space left on device")).kind, K::diskFull);
    EXPECT_EQ(ModelDownloadFailure::fromText(QStringLiteral("this model is not ready to ship")).kind, K::other);
    EXPECT_EQ(downloadFailureHeadline(K::checksum, QStringLiteral("Tiny")),
              QStringLiteral("Tiny did not match its published checksum"));
    EXPECT_EQ(downloadFailureAdvice(K::checksum),
              QStringLiteral("PEL deleted the file rather than use it. Download it again."));
}

}  // namespace
}  // namespace pel
