// SPDX-License-Identifier: GPL-3.0-or-later
// The per-file savings list and the Analysis tab's words: which estimates
// show under each filter and order, the counts and texts of the tiles, bars,
// rows and empty states, the target codecs and what the graphics card does
// with each.
#include "media/transcode/AnalysisTexts.h"
#include "media/transcode/ConversionActions.h"
#include "media/transcode/ShrinkList.h"
#include "media/transcode/TranscodeQueueService.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Builds one estimate under /lib/. The target size and percentage follow from the size and saving,
// so 8000 MB with 2000 MB saved gives 6000 MB and 25 %. A size of 0 gives 0 % instead of a
// division by zero. The worth flag is the caller's choice and is not derived from the saving,
// which lets a test pair a large saving with "not worth it".
db::FileSavingsEstimate row(const QString& name, const QString& kind, qint64 size, qint64 saving, bool worth = true)
{
    db::FileSavingsEstimate e;
    e.filePath = QStringLiteral("/lib/") + name;
    e.fileName = name;
    e.kind = kind;
    e.currentSizeBytes = size;
    e.estimatedSavingsBytes = saving;
    e.estimatedTargetSizeBytes = size - saving;
    e.estimatedSavingsPercent = size > 0 ? 100.0 * double(saving) / double(size) : 0;
    e.notWorthwhile = !worth;
    return e;
}

// visibleEstimates returns positions in the given list, in display order. Turning them into file
// names lets one comparison check both which files show and in what order.
QStringList names(const QList<db::FileSavingsEstimate>& all, const ShrinkListFilter& f)
{
    QStringList out;
    for (int i : visibleEstimates(all, f))
        out << all[i].fileName;
    return out;
}

// Binary megabytes, so 1024 of them print as "1.00 GB".
constexpr qint64 kMB = 1024 * 1024;

TEST(ShrinkList, ShowsAndOrdersTheEstimatesOfEachFilter)
{
    // The input order matches none of the expected orders, so a missing sort shows up. The film
    // with the largest saving is marked not worthwhile, which separates ordering by worth from
    // ordering by saving.
    const QList<db::FileSavingsEstimate> all = {
        row(QStringLiteral("Big Film.mkv"), QStringLiteral("movie"), 8000 * kMB, 2000 * kMB, false),
        row(QStringLiteral("beach.jpg"), QStringLiteral("photo"), 2 * kMB, 300 * 1024),
        row(QStringLiteral("Alpha.mkv"), QStringLiteral("movie"), 4000 * kMB, 1500 * kMB),
        row(QStringLiteral("Old Photo.png"), QStringLiteral("photo"), 1 * kMB, 0, false),
        row(QStringLiteral("episode.mkv"), QStringLiteral("tv"), 1000 * kMB, 400 * kMB),
    };
    struct Case {
        const char* what;
        ShrinkListFilter filter;
        QStringList shown;
    };
    ShrinkListFilter everything;
    everything.showEverything = true;
    // showEverything stays off here, yet the photo that is not worth converting must appear:
    // choosing the photo kind shows them all.
    ShrinkListFilter photos;
    photos.kind = QStringLiteral("photo");
    ShrinkListFilter beach;
    beach.text = QStringLiteral("BEACH");
    // Both sort filters start from the one that shows everything, so their results differ in order
    // and not in content.
    ShrinkListFilter bySize = everything;
    bySize.sort = ShrinkListSort::size;
    ShrinkListFilter byName = everything;
    byName.sort = ShrinkListSort::name;
    // The counterpart to the photo filter: for films the kind alone does not reveal the file with
    // little to gain, so "Big Film.mkv" stays hidden.
    ShrinkListFilter films;
    films.kind = QStringLiteral("movie");
    // In the default order the files worth converting come first by saving (1500 MB, 400 MB, 300
    // KB), then the others by theirs (2000 MB, 0). Ordering by size or name drops this grouping,
    // so the 8000 MB film leads by size.
    const Case cases[] = {
        {"worth it only, biggest saving first", {}, {"Alpha.mkv", "episode.mkv", "beach.jpg"}},
        // A photo worth 300 KB comes before a film not worth its 2 GB.
        {"everything: worth it first",
         everything,
         {"Alpha.mkv", "episode.mkv", "beach.jpg", "Big Film.mkv", "Old Photo.png"}},
        {"the photo kind shows every photo", photos, {"beach.jpg", "Old Photo.png"}},
        {"name in any case", beach, {"beach.jpg"}},
        {"largest file first", bySize, {"Big Film.mkv", "Alpha.mkv", "episode.mkv", "beach.jpg", "Old Photo.png"}},
        {"name A-Z without regard to case",
         byName,
         {"Alpha.mkv", "beach.jpg", "Big Film.mkv", "episode.mkv", "Old Photo.png"}},
        {"one kind", films, {"Alpha.mkv"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(all, c.filter), c.shown) << c.what;

    // Counts the files marked not worthwhile, here "Big Film.mkv" and "Old Photo.png". With a kind
    // given, just the files of that kind count.
    EXPECT_EQ(littleToGainCount(all, std::nullopt), 2);
    EXPECT_EQ(littleToGainCount(all, QStringLiteral("movie")), 1);
    EXPECT_EQ(littleToGainCount(all, QStringLiteral("tv")), 0);
    EXPECT_EQ(showEverythingLabel(false, 1), QStringLiteral("Show everything (1 more with little to gain)"));
    EXPECT_EQ(showEverythingLabel(false, 0), QStringLiteral("Show everything (0 more with little to gain)"));
    // Once everything is shown there is nothing more to announce, so the count of 4 does not
    // appear.
    EXPECT_EQ(showEverythingLabel(true, 4), QStringLiteral("Showing everything"));
}

TEST(ShrinkList, TilesCountEachKind)
{
    const QList<db::FileSavingsEstimate> all = {
        row(QStringLiteral("a.mkv"), QStringLiteral("movie"), 4096 * kMB, 1024 * kMB),
        row(QStringLiteral("b.mkv"), QStringLiteral("movie"), 4096 * kMB, 1024 * kMB, false),
        row(QStringLiteral("c.jpg"), QStringLiteral("photo"), 2 * kMB, kMB),
        row(QStringLiteral("d.jpg"), QStringLiteral("photo"), 2 * kMB, 0, false),
    };
    // There is one tally for each kind in a fixed order, movies, TV, home videos and photos, even
    // when a kind has no files, as TV and home videos here. The size is asserted first because the
    // checks below use the positions.
    const QList<ShrinkKindTally> t = shrinkKindTallies(all);
    ASSERT_EQ(t.size(), 4);
    const KindTileText movie = kindTileText(t[0], false);
    EXPECT_EQ(movie.number, QStringLiteral("1"));
    EXPECT_EQ(movie.label, QStringLiteral("Movies worth converting"));
    // The saving adds up just the files worth converting: 1024 MB from a.mkv, and nothing from
    // b.mkv although its estimate also has 1024 MB.
    EXPECT_EQ(movie.sub, QStringLiteral("of 2 checked · saves 1.00 GB"));
    const KindTileText photo = kindTileText(t[3], false);
    // Unlike the other kinds, the photo tile counts every photo as its main number and puts those
    // that would shrink in the line below.
    EXPECT_EQ(photo.number, QStringLiteral("2"));
    EXPECT_EQ(photo.label, QStringLiteral("Photos"));
    EXPECT_EQ(photo.sub, QStringLiteral("2 photos · 1 would shrink by 1.0 MB"));
    // With a saving of 0 the "by …" part is left out, and a single photo takes the singular.
    EXPECT_EQ(kindTileText(ShrinkKindTally{QStringLiteral("photo"), 1, 0, 0}, false).sub,
              QStringLiteral("1 photo · 0 would shrink"));
    EXPECT_EQ(kindTileText(ShrinkKindTally{QStringLiteral("tv"), 3, 0, 0}, false).sub, QStringLiteral("of 3 checked"));
    EXPECT_EQ(kindTileText(t[1], false).label, QStringLiteral("TV worth converting"));
    EXPECT_EQ(kindTileText(t[1], false).sub, QStringLiteral("No TV episodes in your library folders."));
    EXPECT_EQ(kindTileText(t[2], false).sub,
              QStringLiteral("No home videos yet. Add a Home media folder to list them."));
    // While the library is still being checked, an empty kind must not claim that there are no
    // files, so the same tally gets a different text.
    EXPECT_EQ(kindTileText(t[2], true).sub, QStringLiteral("Still checking your library."));
}

TEST(ShrinkList, EmptyStatesAndPhotoBar)
{
    ShrinkListFilter none;
    // Nothing at all: still the nothing-here text, plural with 0.
    EXPECT_EQ(shrinkEmptyStateText({}, none, false),
              QStringLiteral("Nothing here would shrink enough to be worth converting. 0 files were checked; turn "
                             "on \"Show everything\" to see each one and why."));
    const QList<db::FileSavingsEstimate> one = {row(QStringLiteral("a.mkv"), QStringLiteral("movie"), 100, 1, false)};
    // The spaces and the semicolon in the searched text make sure that the singular stands alone
    // and is not part of a longer number or of "files were".
    EXPECT_TRUE(shrinkEmptyStateText(one, none, false).contains(QStringLiteral(" 1 file was checked; ")));
    ShrinkListFilter text;
    // A search text that matches nothing is named in the message, and during a check the wording
    // leaves open that a match may still turn up.
    text.text = QStringLiteral("zebra");
    EXPECT_EQ(shrinkEmptyStateText(one, text, false), QStringLiteral("No files match \"zebra\"."));
    EXPECT_EQ(shrinkEmptyStateText(one, text, true),
              QStringLiteral("No files match \"zebra\" yet. Still checking your library."));
    ShrinkListFilter tv;
    // The list holds one film and no episode, so the text speaks of the missing kind and not of
    // little to gain.
    tv.kind = QStringLiteral("tv");
    EXPECT_EQ(shrinkEmptyStateText(one, tv, false), QStringLiteral("No TV episodes in your library folders."));
    EXPECT_EQ(shrinkEmptyStateText(one, tv, true),
              QStringLiteral("Still checking your library. Files appear here as they are measured."));
    ShrinkListFilter films;
    // The film exists but is hidden as not worthwhile, so this falls back to the general text that
    // tells the user how to show it.
    films.kind = QStringLiteral("movie");
    EXPECT_TRUE(shrinkEmptyStateText(one, films, false).startsWith(QStringLiteral("Nothing here")));

    EXPECT_EQ(photoSelectionText(0, 3), QStringLiteral("Select photos to convert"));
    EXPECT_EQ(photoSelectionText(2, 3), QStringLiteral("2 of 3 photos selected"));
    EXPECT_EQ(convertPhotosLabel(0), QStringLiteral("Convert photos…"));
    EXPECT_EQ(convertPhotosLabel(1), QStringLiteral("Convert 1 photo…"));
    EXPECT_EQ(convertPhotosLabel(2), QStringLiteral("Convert 2 photos…"));

    const QList<db::FileSavingsEstimate> now = {row(QStringLiteral("a.jpg"), QStringLiteral("photo"), 1, 1)};
    // A selection is held by full path, and row() puts each file under /lib/. After the list
    // changes, paths that are no longer in it drop out, so no later action meets a file that is
    // gone.
    EXPECT_EQ(keptSelection({QStringLiteral("/lib/a.jpg"), QStringLiteral("/lib/gone.jpg")}, now),
              QSet<QString>{QStringLiteral("/lib/a.jpg")});
}

TEST(ShrinkList, RowTexts)
{
    db::FileSavingsEstimate film = row(QStringLiteral("Film.mkv"), QStringLiteral("movie"), 4096 * kMB, 2048 * kMB);
    film.currentCodec = QStringLiteral("h264");
    film.currentResolution = QStringLiteral("1080p");
    film.isHdr = true;
    film.hdrFormat = QStringLiteral("HDR10");
    film.recommendedProfileName = QStringLiteral("Space Saver");
    film.recommendedTargetCodec = QStringLiteral("hevc");
    film.recommendation = QStringLiteral("H.264 → HEVC saves ~50%");
    // 1800 ÷ 1024 is 1.76 and 2300 ÷ 1024 is 2.25, the two ends of the range text expected below.
    film.estimatedTargetMinBytes = 1800 * kMB;
    film.estimatedTargetMaxBytes = 2300 * kMB;
    film.estimateBasis = QStringLiteral("typical for Space Saver at 1080p");
    film.hardwareNote = QStringLiteral("Could shrink further with AV1");
    // The second argument is the reason why a picture cannot be converted. A film has none, so its
    // advice comes from the recommended profile and codec.
    ShrinkRowTexts t = shrinkRowTexts(film, std::nullopt);
    EXPECT_EQ(t.detail, QStringLiteral("Movies • H264 • 1080p • HDR10"));
    EXPECT_EQ(t.advice, QStringLiteral("Recommended: Space Saver (HEVC)"));
    EXPECT_EQ(t.currentSize, QStringLiteral("4.00 GB"));
    EXPECT_EQ(t.target, QStringLiteral("→ HEVC ~2.00 GB"));
    EXPECT_EQ(t.range, QStringLiteral("usually 1.76 GB–2.25 GB"));
    EXPECT_EQ(t.basis, QStringLiteral("typical for Space Saver at 1080p"));
    EXPECT_EQ(t.badge, QStringLiteral("-50%"));
    EXPECT_FALSE(t.badgeMeasured);
    EXPECT_EQ(t.hardwareNote, QStringLiteral("Could shrink further with AV1"));

    // A measured saving replaces the estimate: no "~", no range.
    film.measuredSavingsBytes = 3072 * kMB;
    // The estimated fields keep their values, so these checks show that measured ones win: 1024 MB
    // prints as "1.00 GB" in place of "~2.00 GB", and 75 % replaces 50 %.
    film.measuredTargetSizeBytes = 1024 * kMB;
    film.measuredSavingsPercent = 75;
    t = shrinkRowTexts(film, std::nullopt);
    EXPECT_EQ(t.target, QStringLiteral("→ HEVC 1.00 GB"));
    EXPECT_TRUE(t.range.isEmpty());
    EXPECT_EQ(t.badge, QStringLiteral("-75%"));
    EXPECT_TRUE(t.badgeMeasured);

    // This flag outranks even the measured numbers still set on the film: target, hardware note
    // and percentage all go, and the advice is the plain recommendation text.
    film.notWorthwhile = true;
    t = shrinkRowTexts(film, std::nullopt);
    EXPECT_EQ(t.advice, film.recommendation);
    EXPECT_FALSE(t.adviceAccent);
    EXPECT_TRUE(t.target.isEmpty());
    EXPECT_TRUE(t.hardwareNote.isEmpty());
    EXPECT_EQ(t.badge, QStringLiteral("—"));

    db::FileSavingsEstimate photo = row(QStringLiteral("IMG.png"), QStringLiteral("photo"), 4 * kMB, 3 * kMB);
    photo.currentCodec = QStringLiteral("png");
    photo.currentResolution = QStringLiteral("4000x3000");
    photo.recommendation = QStringLiteral("Could not read this picture");
    // The reason found for this photo replaces its advice, but the target size is still shown: 4
    // MB less 3 MB leaves 1.0 MB.
    t = shrinkRowTexts(photo, pictureNotConvertibleReason(photo));
    // A photo's line leaves out the kind that a film's line starts with, and the "x" in the
    // resolution becomes a spaced multiplication sign.
    EXPECT_EQ(t.detail, QStringLiteral("PNG • 4000 × 3000"));
    EXPECT_EQ(t.advice, QStringLiteral("This picture could not be read, so it cannot be converted"));
    EXPECT_EQ(t.target, QStringLiteral("as JPEG ~1.0 MB"));
    photo.currentCodec.reset();
    photo.currentResolution.reset();
    // With neither codec nor resolution known, the line shows a question mark instead of staying
    // empty.
    EXPECT_EQ(shrinkRowTexts(photo, std::nullopt).detail, QStringLiteral("?"));
}

// Starts from empty capabilities, so no hardware encoder is present and the result does not depend
// on the computer running the test.
GpuCapabilities withSoftware(const QStringList& encoders)
{
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.softwareEncoders = encoders;
    return caps;
}

TEST(AnalysisTexts, TargetCodecsAndWhatTheCardDoesWithThem)
{
    // The lookup accepts other names and any letter case: "AVC" finds H.264, "h265" finds HEVC and
    // "Av1" finds the key "av1". An unknown codec or no codec gives no option.
    EXPECT_EQ(targetCodecOption(QStringLiteral("AVC"))->label, QStringLiteral("H.264"));
    EXPECT_EQ(targetCodecOption(QStringLiteral("h265"))->label, QStringLiteral("HEVC / H.265"));
    EXPECT_EQ(targetCodecOption(QStringLiteral("Av1"))->key, QStringLiteral("av1"));
    EXPECT_FALSE(targetCodecOption(QStringLiteral("vp9")));
    EXPECT_FALSE(targetCodecOption(std::nullopt));
    EXPECT_EQ(resolutionTierLabel(QStringLiteral("2160p")), QStringLiteral("4K"));
    EXPECT_EQ(resolutionTierLabel(QStringLiteral("sd")), QStringLiteral("SD"));
    // Tiers without a special name are returned as they are.
    EXPECT_EQ(resolutionTierLabel(QStringLiteral("720p")), QStringLiteral("720p"));

    // Before the capabilities: every entry selectable, no suffix, no GPU sentence, no warning.
    const TargetCodecOption av1 = *targetCodecOption(QStringLiteral("av1"));
    EXPECT_EQ(targetEntryLabel(av1, std::nullopt), QStringLiteral("AV1 — Smallest files — newest devices only"));
    EXPECT_TRUE(targetEntrySelectable(QStringLiteral("av1"), std::nullopt));
    EXPECT_EQ(targetDescription(QStringLiteral("av1"), std::nullopt), av1.description);
    EXPECT_FALSE(unverifiedTargetWarning(QStringLiteral("av1"), std::nullopt));
    EXPECT_TRUE(targetDescription(std::nullopt, std::nullopt).startsWith(QStringLiteral("Auto picks")));

    const GpuCapabilities cpu = withSoftware({QStringLiteral("libx264"), QStringLiteral("libx265")});
    // cpuOnly does not promise that an AV1 encoder exists. The list above has none, and the entry
    // is refused further down for that reason.
    ASSERT_EQ(cpu.supportFor(QStringLiteral("av1")), HwCodecSupport::cpuOnly);
    EXPECT_TRUE(targetDescription(QStringLiteral("av1"), cpu)
                    .endsWith(QStringLiteral(" Your GPU can't hardware-encode AV1, so jobs run on the CPU (much "
                                             "slower, same quality).")));
    // The note starts with a space because it is appended to the description as a further
    // sentence.
    EXPECT_EQ(gpuSupportNote(QStringLiteral("hevc"), cpu),
              QLatin1Char(' ') + processorEncodingNote(QStringLiteral("hevc")));
    EXPECT_EQ(targetEntryLabel(*targetCodecOption(QStringLiteral("hevc")), cpu),
              QStringLiteral("HEVC / H.265 — Half the size of H.264 — plays on most modern devices · no hardware "
                             "encoder"));
    // No AV1 encoder at all: the entry cannot be chosen and a chosen AV1 is warned about.
    EXPECT_FALSE(targetEntrySelectable(QStringLiteral("av1"), cpu));
    // The empty fallback makes a missing warning fail the comparison instead of being
    // dereferenced.
    EXPECT_EQ(unverifiedTargetWarning(QStringLiteral("av1"), cpu).value_or(QString()).left(4), QStringLiteral("AV1 "));
    EXPECT_FALSE(unverifiedTargetWarning(QStringLiteral("hevc"), cpu));

    GpuCapabilities nvidia = cpu;
    nvidia.primaryVendor = GpuVendor::nvidia;
    // With just this flag and the vendor added to the CPU set, the sentence names the vendor until
    // a card name is known. The name then replaces it, and the "h265" alias leads to the same
    // note.
    nvidia.hevcEnc = true;
    EXPECT_EQ(gpuSupportNote(QStringLiteral("hevc"), nvidia),
              QStringLiteral(" Your GPU (NVIDIA) hardware-accelerates HEVC / H.265 encoding."));
    nvidia.gpuName = QStringLiteral("GeForce RTX 3060");
    EXPECT_EQ(gpuSupportNote(QStringLiteral("h265"), nvidia),
              QStringLiteral(" Your GPU (GeForce RTX 3060) hardware-accelerates HEVC / H.265 encoding."));
    EXPECT_TRUE(
        targetEntryLabel(*targetCodecOption(QStringLiteral("hevc")), nvidia).endsWith(QStringLiteral(" · GPU ✓")));

    // With neither a hardware nor a software encoder for H.264, the note becomes the
    // missing-encoder message, again with a leading space.
    const GpuCapabilities bare = withSoftware({});
    ASSERT_EQ(bare.supportFor(QStringLiteral("h264")), HwCodecSupport::unavailable);
    EXPECT_EQ(gpuSupportNote(QStringLiteral("h264"), bare),
              QLatin1Char(' ') + missingEncoderMessage(QStringLiteral("h264")));
}

TEST(AnalysisTexts, SummaryAndNotes)
{
    db::FileSavingsEstimate same = row(QStringLiteral("a.mkv"), QStringLiteral("movie"), 100, 0, false);
    // The profile name is what marks a file as already being in the target format.
    same.recommendedProfileName = QStringLiteral("Passthrough");
    db::FileSavingsEstimate worth = row(QStringLiteral("b.mkv"), QStringLiteral("movie"), 100, 50);
    // No target was chosen, so there is no codec that the files could be said to have already.
    EXPECT_FALSE(passthroughNote({same, worth}, std::nullopt));
    EXPECT_EQ(passthroughNote({same, worth}, QStringLiteral("hevc")),
              QStringLiteral("1 file is already HEVC — the 1 below would change."));
    // With no file left that is worth converting, the note changes from "the 1 below would change"
    // to saying that no savings are predicted.
    EXPECT_EQ(passthroughNote({same, same}, QStringLiteral("hevc")),
              QStringLiteral("No savings predicted for this target — 2 files are already HEVC and re-encoding the "
                             "rest would not shrink them."));
    EXPECT_FALSE(passthroughNote({worth}, QStringLiteral("hevc")));

    // The flag tells a repeated check from the first one and changes just the opening words.
    EXPECT_EQ(rescanBannerText(false, 1),
              QStringLiteral("Checking your library… 1 file so far. The list updates when it finishes."));
    EXPECT_EQ(rescanBannerText(true, 12),
              QStringLiteral("Checking again… 12 files so far. The list updates when it finishes."));

    TierSavings tier;
    tier.tier = QStringLiteral("2160p");
    tier.fileCount = 3;
    // The LL suffix makes the product 64-bit: 4 × 1024³ is 4294967296, which does not fit in a
    // 32-bit int.
    tier.savingsBytes = 4LL * 1024 * 1024 * 1024;
    tier.dominantSourceCodec = QStringLiteral("h264");
    tier.targetCodec = QStringLiteral("hevc");
    EXPECT_EQ(tierChipBadge(tier), QStringLiteral("4K stays 4K"));
    EXPECT_EQ(tierChipText(tier), QStringLiteral("3 files (mostly H.264) → HEVC: save ~4.00 GB"));

    worth.hardwareNote = QStringLiteral("AV1 would be smaller");
    // The line counts the files that carry a hardware note, so a list without one gives no line at
    // all.
    EXPECT_EQ(hardwareNoteLine({worth}), QStringLiteral("1 file could shrink further with AV1, but your graphics card "
                                                        "has no AV1 encoder, so HEVC is recommended instead."));
    EXPECT_FALSE(hardwareNoteLine({same}));

    TranscodeSavingsSummary sum;
    sum.totalSavingsBytes = 1024 * 1024;
    // Rounded to one decimal, 45.26 becomes 45.3.
    sum.totalSavingsPercent = 45.26;
    EXPECT_EQ(savingsPercentText(sum), QStringLiteral("1.0 MB (45.3%)"));
    // A conversion that would make the files bigger is a growth, in units.
    sum.totalSavingsBytes = -99105;
    // Both values are negative, and the text turns them round: 99105 ÷ 1024 gives 96.8 KB of
    // growth, and −6.6 is shown as +6.6 %.
    sum.totalSavingsPercent = -6.6;
    EXPECT_EQ(savingsPercentText(sum), QStringLiteral("Grows by 96.8 KB (+6.6%)"));

    // What "Measure savings" would measure.
    db::FileSavingsEstimate big = row(QStringLiteral("big.mkv"), QStringLiteral("movie"), 524'288'000, 1);
    // 524288000 bytes is exactly 500 × 1048576, and that size is included. One byte less falls
    // below the limit.
    EXPECT_TRUE(needsMeasurement(big));
    big.currentSizeBytes -= 1;
    EXPECT_FALSE(needsMeasurement(big));
    big.currentSizeBytes += 1;
    // The size is back at the limit, so the saving already measured is what rules the file out.
    big.measuredSavingsBytes = 1;
    EXPECT_FALSE(needsMeasurement(big));
    // This photo is above the size limit and has no measurement, so its kind alone excludes it.
    EXPECT_FALSE(needsMeasurement(row(QStringLiteral("p.jpg"), QStringLiteral("photo"), 600'000'000, 1)));
}

}  // namespace
}  // namespace pel
