// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/BackgroundJobEntry.h"
#include "core/types/Failures.h"
#include "core/types/FreeSpaceCheck.h"
#include "core/types/PhotoConvertSpec.h"
#include "core/types/ValueTypes.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks small value types through their text forms, limits and JSON, and the list that holds
// background jobs. Most text checks pass pairs of actual and expected text to one helper, which
// compares them in order and reports the index of a mismatch. The later tests cover ordered parse
// facts, photo settings, trimming of finished jobs and reading a job back from JSON.
struct TextCase {
    QString actual;
    QString expected;
};

// All comparisons fail on the same line, so the running index is what tells which pair was wrong.
// It counts from 0 in the order of the list.
void expectTexts(std::initializer_list<TextCase> cases)
{
    int i = 0;
    for (const auto& c : cases) {
        // Compared as UTF-8 strings, which the test framework prints as readable text.
        EXPECT_EQ(c.actual.toStdString(), c.expected.toStdString()) << "case " << i;
        ++i;
    }
}

TEST(FailureTextTest, TextForms)
{
    // The text form joins the code, the message and, after a dash, the detail. Replacing the code
    // with withCode leaves the other two as they were.
    const DbPreflightFailure open(DbPreflightFailure::kOpenFailed,
                                  "The database could not be unlocked with the stored encryption key.",
                                  "file is not a database");
    expectTexts({
        {open.toString(),
         QString::fromUtf8("DbPreflightFailure(open-failed): The database could not be unlocked with the stored "
                           "encryption key. — file is not a database")},
        {open.withCode(DbPreflightFailure::kMigrationFailed).toString(),
         QString::fromUtf8("DbPreflightFailure(migration-failed): The database could not be unlocked with the stored "
                           "encryption key. — file is not a database")},
        {DbKeyUnavailableException(QStringLiteral("m")).toString(), "DbKeyUnavailableException: m"},
        {DbKeyUnavailableException().toString(),
         "DbKeyUnavailableException: Database encryption key could not be read from secure storage, but an encrypted "
         "database file already exists. Refusing to generate a new key (it would orphan the database)."},
    });
}

TEST(FreeSpaceCheckTest, RuleAndDescription)
{
    const qint64 mib = 1048576;
    // 500 MiB is asked for and 2 GiB is added as a reserve: 524288000 + 2147483648 = 2671771648
    // bytes needed. About 2362232013 are free, so it does not fit although the request alone
    // would.
    const auto check = FreeSpaceCheck::forRequest(500 * mib, qint64(2.2 * 1073741824.0));
    EXPECT_FALSE(check.fits);
    EXPECT_EQ(check.neededBytes, 500 * mib + 2147483648LL);
    // When the free space can't be found out the check lets the request through, and the
    // description says so. The need reads 2.0 GB because 10 bytes vanish beside the reserve.
    const auto unknown = FreeSpaceCheck::forRequest(10, std::nullopt);
    EXPECT_TRUE(unknown.fits);
    EXPECT_EQ(unknown.describe("/media"), "Needs 2.0 GB free on /media, unknown available.");
    // Bytes are shown without decimals and larger units with one: 1536/1024 = 1.5 KB.
    expectTexts({
        {FreeSpaceCheck::formatSize(1023), "1023 B"},
        {FreeSpaceCheck::formatSize(1536), "1.5 KB"},
        {FreeSpaceCheck::formatSize(1073741824), "1.0 GB"},
        {FreeSpaceCheck::formatSize(5 * mib + mib / 2), "5.5 MB"},
    });
    // Nothing requested still needs the reserve of 2147483648 bytes. Exactly that much is free, so
    // the comparison includes equality.
    EXPECT_TRUE(FreeSpaceCheck::forRequest(0, 2147483648LL).fits);
}

// Fills in just the fields that the text form shows.
AudioSyncResult syncResult(double offset, double confidence, qint64 pairs, qint64 cues)
{
    AudioSyncResult r;
    r.suggestedOffset = offset;
    r.confidence = confidence;
    r.matchedPairs = pairs;
    r.totalCues = cues;
    return r;
}

TEST(ValueTypesTest, TextForms)
{
    ParsedContext ctx;
    ctx.insert("type", "TV");
    ctx.insert("s", 1);
    ctx.insert("e", 4);
    ctx.insert("seasonInferred", false);
    ctx.insert("s", 2);  // replaced in place, order kept
    // No season is known, which the text shows as S? and the JSON as null.
    ContentAnalysisResult car{std::nullopt, 4, 0.5, "subtitle", std::nullopt, std::nullopt};
    // The texts round: a confidence of 0.876 becomes 88%, and an end of 120.4 s becomes 120s. For
    // exclusions the source changes the wording: typed ones start with Typed, removed ones name
    // their origin, and other adds nothing.
    expectTexts({
        {ctx.toString(), "ParsedContext({type: TV, s: 2, e: 4, seasonInferred: false})"},
        {car.toString(), "ContentAnalysisResult(S?E4 conf=0.5 src=subtitle)"},
        {ContentAnalysisResult{3, 4, 1.0, "combined (subtitle+ocr)", {}, {}}.toString(),
         "ContentAnalysisResult(S3E4 conf=1.0 src=combined (subtitle+ocr))"},
        {car.toJsonText(),
         R"({"season":null,"episode":4,"confidence":0.5,"source":"subtitle","extractedText":null,"debugLog":null})"},
        {ScanExclusionEntry{"/m/x", ScanExclusionKind::folder, ScanExclusionSource::removeAndIgnore, 5}.toString(),
         "ScanExclusionEntry(Folder from Remove and ignore: /m/x @5)"},
        {ScanExclusionEntry{"*.nfo", ScanExclusionKind::pattern, ScanExclusionSource::typed, 7}.toString(),
         "ScanExclusionEntry(Typed pattern: *.nfo @7)"},
        {ScanExclusionEntry{"a.mkv", ScanExclusionKind::file, ScanExclusionSource::other, 9}.toString(),
         "ScanExclusionEntry(File: a.mkv @9)"},
        {ServerFailureDiagnosis::authRejected().toString(),
         "ServerFailureDiagnosis(ServerFailureKind.authRejected: The server rejected the saved token / API key. Update "
         "it below.)"},
        {Silence{100, 2500}.toString(), "Silence(100..2500 ms)"},
        {syncResult(1.25, 0.876, 40, 52).toString(), "AudioSyncResult(offset=1.25s, confidence=88%, pairs=40/52)"},
        {DriftSegment{0, 120.4, -0.5, 0.9}.toString(),
         "DriftSegment(0s-120s, offset=-0.50s, confidence=90%, needsCorrection=true)"},
    });
    // The limit is half a second and includes 0.5 itself. The -0.5 segment above needs correction
    // too, so the sign does not matter.
    EXPECT_FALSE((DriftSegment{0, 1, 0.49, 1}.needsCorrection()));
    EXPECT_TRUE((DriftSegment{0, 1, 0.5, 1}.needsCorrection()));
}

// Facts written by name or by key text land in the same place; the stored form
// (keys in insertion order, null values kept) is the same either way.
TEST(ValueTypesTest, ParsedContextKeysAndTextsAgree)
{
    ParsedContext ctx;
    ctx.insert(ParsedKey::type, QString("TV"));
    ctx.insert("custom", 1);
    ctx.insert("s", 3);
    // A null value is still an entry: it takes a place in the order and prints as null.
    ctx.insert(ParsedKey::eEnd, QVariant());
    // The entry was made under the text s. Writing it by key must find that same entry and keep
    // its third place, not add a second one.
    ctx.insert(ParsedKey::s, 4);
    EXPECT_EQ(ctx.keys(), (QStringList{"type", "custom", "s", "eEnd"}));
    EXPECT_EQ(ctx.value("s"), QVariant(4));
    EXPECT_EQ(ctx.value(ParsedKey::type), QVariant(QString("TV")));
    // contains is what separates a key stored with null from a key that was never stored, since
    // neither gives a usable value.
    EXPECT_TRUE(ctx.contains(ParsedKey::eEnd));
    EXPECT_TRUE(ctx.value(ParsedKey::eEnd).isNull());
    EXPECT_FALSE(ctx.contains(ParsedKey::e));
    EXPECT_FALSE(ctx.value(ParsedKey::e).isValid());
    EXPECT_EQ(ctx.toString(), "ParsedContext({type: TV, custom: 1, s: 4, eEnd: null})");

    ctx.remove("custom");  // later keys move up; their slots follow
    // The order was type, custom, s, eEnd. With custom gone, s moves from position 2 to 1 and eEnd
    // from 3 to 2. A slot left at 2 for s would now read eEnd.
    EXPECT_EQ(ctx.value(ParsedKey::s), QVariant(4));
    EXPECT_TRUE(ctx.contains("eEnd"));
    ctx.remove("type");
    EXPECT_FALSE(ctx.contains(ParsedKey::type));
    EXPECT_EQ(ctx.keys(), (QStringList{"s", "eEnd"}));
    // Runs over all known keys, present or not, so both ways of asking must agree on the missing
    // ones as well.
    for (int i = 0; i < kParsedKeyCount; ++i)
        EXPECT_EQ(ctx.contains(ParsedKey(i)), ctx.contains(parsedKeyName(ParsedKey(i)))) << i;
}

TEST(PhotoConvertSpecTest, Summaries)
{
    // The shared starting point; each case below changes only what it is about.
    PhotoConvertSpec base;
    base.id = "custom";
    base.title = "Custom";
    base.sizeRule = PhotoSizeRule::longEdge;
    base.longEdge = 2048;
    base.quality = 85;
    base.nameSuffix = "_small";
    // 512 * 1024 + 300 bytes is about 512.3 KB and is shown as 512 KB. A missing height appears as
    // a question mark. Quality is left out for PNG, and the icon formats describe only their set
    // sizes, so even the request to replace the original is not mentioned.
    expectTexts({
        {base.toString(), "PhotoConvertSpec(custom: JPEG, 2048 px long edge, quality 85, all details kept)"},
        {base.withFormat(PhotoFormat::png)
             .withSizeRule(PhotoSizeRule::original)
             .withMetadata(PhotoMetadata::none)
             .summary(),
         "PNG, same size, no details"},
        {base.withFormat(PhotoFormat::avif).withMaxBytes(512 * 1024 + 300).summary(),
         "AVIF, 2048 px long edge, quality 85, at most 512 KB, no details (AVIF cannot hold them)"},
        {base.withSizeRule(PhotoSizeRule::exact).withWidth(800).withHeight(std::nullopt).summary(),
         QString::fromUtf8("JPEG, fitted inside 800 × ? px, quality 85, all details kept")},
        {base.withSizeRule(PhotoSizeRule::exact)
             .withWidth(800)
             .withHeight(600)
             .withCropToFill(true)
             .withMetadata(PhotoMetadata::dateAndCamera)
             .withReplaceOriginal(true)
             .withMaxBytes(2 * 1048576)
             .summary(),
         QString::fromUtf8(
             "JPEG, 800 × 600 px, cropped to fill, quality 85, at most 2 MB, location removed, replaces the original")},
        {base.withMaxBytes(1572864).summary(), "JPEG, 2048 px long edge, quality 85, at most 1.5 MB, all details kept"},
        {base.withFormat(PhotoFormat::ico).withReplaceOriginal(true).summary(),
         "ICO with icons from 16 to 256 px, cropped square"},
        {base.withFormat(PhotoFormat::pngIconSet).summary(), "PNG icons from 16 to 512 px in a folder, cropped square"},
    });
    // Equality goes by content, so setting the quality to the value it already has gives an equal
    // spec.
    EXPECT_EQ(base, base.withQuality(85));
    EXPECT_NE(base, base.withQuality(80));
    EXPECT_EQ(base.withQuality(80).nameSuffix, "_small");
}

// The id is built from the number, so f39 is the entry made with 39. The finish time decides which
// finished jobs stay when there are too many.
BackgroundJobEntry finishedEntry(int n, qint64 finishedSecs)
{
    BackgroundJobEntry e;
    e.id = QString("f%1").arg(n);
    e.title = e.id;
    e.state = ProcessingState::done;
    e.finishedAt = QDateTime::fromSecsSinceEpoch(finishedSecs);
    return e;
}

// Finished jobs are limited to 40, while running ones don't count towards that. The loop gives f0
// the time 10000 and f44 the time 9956, so f40 to f44 are already too old when the running jobs
// arrive.
TEST(ProcessingCenterTest, KeepsActiveAndFortyNewestFinished)
{
    ProcessingCenter center;
    // 45 finished, put in with falling finish times, so the first ones are newest.
    for (int i = 0; i < 45; ++i)
        center.upsert(finishedEntry(i, 10000 - i));
    BackgroundJobEntry running;
    running.id = "r1";
    running.state = ProcessingState::running;
    center.upsert(running);
    center.upsert(running.withTitle("second").withDone(3));  // same id: replaced, moved to the end
    running.id = "r2";
    center.upsert(running);
    // Time 20000 makes f45 the newest of all, which pushes out f39 with 9961 and leaves f38 with
    // 9962 as the oldest one kept.
    center.upsert(finishedEntry(45, 20000));

    const auto& list = center.entries();
    // 40 finished and 2 running.
    ASSERT_EQ(list.size(), 42);
    EXPECT_TRUE(center.findById("r1").has_value());
    EXPECT_EQ(center.findById("r1")->done, 3);
    EXPECT_TRUE(center.findById("f45").has_value());
    EXPECT_TRUE(center.findById("f38").has_value());
    EXPECT_FALSE(center.findById("f39").has_value());  // 41st newest
    EXPECT_FALSE(center.findById("f44").has_value());
    EXPECT_EQ(list.last().id, "f45");
    // The second upsert of r1 came before r2 and f45, so the list ends with r1, r2, f45.
    EXPECT_EQ(list[list.size() - 3].id, "r1");
    EXPECT_EQ(center.findById("nope"), std::nullopt);
}

// An id is listed once. The second upsert of f1 replaces the first entry and puts the new one
// behind f2.
TEST(ProcessingCenterTest, UpsertOfListedIdMovesItToTheEnd)
{
    ProcessingCenter center;
    center.upsert(finishedEntry(1, 1));
    center.upsert(finishedEntry(2, 2));
    center.upsert(finishedEntry(1, 3));
    ASSERT_EQ(center.entries().size(), 2);
    EXPECT_EQ(center.entries()[0].id, "f2");
    EXPECT_EQ(center.entries()[1].id, "f1");
}

TEST(BackgroundJobEntryTest, JsonRoundTrip)
{
    BackgroundJobEntry e;
    e.id = "scan-1";
    e.title = "Scanning";
    e.done = 3;
    e.state = ProcessingState::running;
    // Fields that are not set (total, startedAt, error) are left out, while an empty step is still
    // written. The comparison is on text, so the order of the fields counts too.
    EXPECT_EQ(e.toJson().dump(), R"({"id":"scan-1","title":"Scanning","step":"","done":3,"state":"running"})");
    e.total = 10;
    // The 120 milliseconds must survive the trip through text, or the comparison with startedAt
    // below fails.
    e.startedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 15, 2, 120));
    e.error = "boom";
    EXPECT_EQ(e.toJson().dump(), R"({"id":"scan-1","title":"Scanning","step":"","done":3,"state":"running","total":10,)"
                                 R"("startedAt":"2025-03-01T09:15:02.120","error":"boom"})");
    const auto back = BackgroundJobEntry::fromJson(e.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->startedAt, e.startedAt);
    EXPECT_EQ(back->total, 10);
    EXPECT_EQ(back->error, QString("boom"));

    // step is the one field missing here, and it reads as empty instead of making the entry
    // invalid.
    const auto noStep = BackgroundJobEntry::fromJson(Json::parse(R"({"id":"a","title":"t","done":0,"state":"done"})"));
    ASSERT_TRUE(noStep);
    EXPECT_EQ(noStep->step, "");
    // In turn: no id, an unknown state, a count given as text, and an array instead of an object.
    // Each gives no entry at all, not one that is partly filled.
    for (const char* bad :
         {R"({"title":"t","done":0,"state":"done"})", R"({"id":"a","title":"t","done":0,"state":"gone"})",
          R"({"id":"a","title":"t","done":"0","state":"done"})", "[]"})
        EXPECT_FALSE(BackgroundJobEntry::fromJson(Json::parse(bad))) << bad;
}

}  // namespace
}  // namespace pel
