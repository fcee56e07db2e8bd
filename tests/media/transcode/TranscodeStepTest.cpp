// SPDX-License-Identifier: GPL-3.0-or-later
// A pipeline transcode step's settings read as the job it queues, or as the
// refusal that ends it first; and queue states read as the step's phases.
#include "core/types/Enum.h"
#include "media/transcode/TranscodeStep.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Runs JSON step settings through the planning functions and queue states through jobUpdateOf,
// then compares the results with tables of expected values. settings() turns a literal into Json
// for the tests, and text that does not parse becomes an empty object, so a typo in a row would
// read as a step with no settings. planTranscodeStep yields either a plan or a refusal, and the
// tests look at the refusal when no plan is expected. The file on disk matters as well as the
// JSON: it has to exist, and its name decides whether it counts as a video.
Json settings(const char* text)
{
    return parseJson(QByteArray(text)).value_or(Json::object());
}

// Each row pairs one settings text with either the start of a refusal or the expected plan fields.
// The video has to be written first, because a missing source is refused for that reason, whatever
// the settings say.
TEST(TranscodeStepSettings, ChoiceModeAndPolicyOrRefusal)
{
    test::TempDir dir;
    // A single byte is enough: the rows below get a plan from this file, while a .jpg with the
    // same content is skipped, so the name decides and not the content.
    const QString video = dir.write(QStringLiteral("Film.mkv"), "x");
    // The defaults describe the plainest plan: replace the original, keep it locally, no version
    // tag. A row spells out just the fields in which it differs.
    struct Case {
        const char* settings;
        // Matched as a prefix, so the rest of a message can be reworded without touching the
        // table.
        const char* refusalStart;  // none: planned
        TranscodeOutputMode mode = TranscodeOutputMode::replaceOriginal;
        OriginalRetention retention = OriginalRetention::keepLocal;
        // A null tag means the plan must carry no tag at all, which differs from carrying an empty
        // one.
        const char* versionTag = nullptr;
    };
    // The id must be a JSON number: the string "3" is refused like a missing id, while -3 is
    // accepted. A move needs the detail that belongs to its target, so "tier" without moveTierId,
    // a folder of three spaces and the unknown target "cloud" are all refused with the same
    // opening words. A tier id written as 4.0 counts as a number.
    const Case cases[] = {
        {R"({})", "Transcode step is missing its compute profile."},
        {R"({"profileId":"3"})", "Transcode step is missing its compute profile."},
        {R"({"profileId":-3})", nullptr},
        {R"({"profileId":-3,"originalAfter":"archive"})",
         "This transcode step has an unknown \"After transcoding\" choice (\"archive\")."},
        {R"({"profileId":-3,"outputMode":"spawnVersion"})", "This transcode step keeps the original as a second"},
        {R"({"profileId":-3,"outputMode":"spawnVersion","versionTag":"1080p"})", nullptr,
         TranscodeOutputMode::spawnVersion, OriginalRetention::keepLocal, "1080p"},
        {R"({"profileId":-3,"outputMode":"sideways"})", "Unknown outputMode \"sideways\" — expected"},
        // The newer choice wins over the older mode.
        {R"({"profileId":-3,"originalAfter":"keep","outputMode":"spawnVersion"})", nullptr},
        {R"({"profileId":-3,"originalAfter":"version","versionTag":""})",
         "This transcode step keeps the original as a second"},
        {R"({"profileId":-3,"originalAfter":"trash"})", nullptr, TranscodeOutputMode::replaceOriginal,
         OriginalRetention::trash},
        {R"({"profileId":-3,"originalAfter":"move","moveTo":"tier"})", "This transcode step is set to move the"},
        {R"({"profileId":-3,"originalAfter":"move","moveTo":"tier","moveTierId":4.0})", nullptr,
         TranscodeOutputMode::replaceOriginal, OriginalRetention::moveToTier},
        {R"({"profileId":-3,"originalAfter":"move","moveTo":"source","moveSourceId":2})", nullptr,
         TranscodeOutputMode::replaceOriginal, OriginalRetention::moveToSource},
        {R"({"profileId":-3,"originalAfter":"move","moveTo":"folder","moveFolder":"   "})",
         "This transcode step is set to move the"},
        {R"({"profileId":-3,"originalAfter":"move","moveTo":"cloud"})", "This transcode step is set to move the"},
    };
    for (const Case& c : cases) {
        // Adds the row's JSON to any failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.settings);
        const TranscodeStepCheck check = planTranscodeStep(video, settings(c.settings));
        if (c.refusalStart) {
            EXPECT_FALSE(check.plan.has_value());
            // Bad settings end as "failed", unlike a file that is not a video, which ends as
            // skipped.
            EXPECT_EQ(check.refusal.status, QStringLiteral("failed"));
            // value_or turns an absent error into an empty string, so a refusal without text fails
            // the check instead of reading an empty optional.
            EXPECT_TRUE(check.refusal.error.value_or(QString()).startsWith(QString::fromUtf8(c.refusalStart)))
                << check.refusal.error.value_or(QString()).toStdString();
            continue;
        }
        // An assertion that stops the test, because the lines below dereference the plan.
        ASSERT_TRUE(check.plan.has_value()) << check.refusal.error.value_or(QString()).toStdString();
        EXPECT_EQ(check.plan->profileId, -3);
        EXPECT_EQ(check.plan->mode, c.mode);
        EXPECT_EQ(check.plan->policy.retention, c.retention);
        // Both branches become std::optional<QString>: a row with "1080p" expects that tag, and a
        // row with nullptr expects nullopt.
        EXPECT_EQ(check.plan->versionTag, c.versionTag ? std::optional(QString::fromUtf8(c.versionTag)) : std::nullopt);
    }
}

// Calls the two readers directly, without a file, to see values that the plan table does not
// compare.
TEST(TranscodeStepSettings, PolicyDetailsOfAMoveAndTheRelation)
{
    const std::optional<OriginalsPolicy> folder = originalsPolicyFromStep(
        settings(R"({"originalAfter":"move","moveTo":"folder","moveFolder":" /keep ","keepFolders":false})"));
    ASSERT_TRUE(folder.has_value());
    // The blanks around " /keep " are trimmed, which is also why a folder made of blanks alone
    // counts as missing.
    EXPECT_EQ(folder->customFolder, QStringLiteral("/keep"));
    EXPECT_FALSE(folder->keepFolderStructure);
    const std::optional<OriginalsPolicy> tier =
        originalsPolicyFromStep(settings(R"({"originalAfter":"move","moveTo":"tier","moveTierId":7.9})"));
    ASSERT_TRUE(tier.has_value());
    // A fractional tier id is cut, not rounded: 7.9 gives 7.
    EXPECT_EQ(tier->storageTierId, 7);
    // Without a keepFolders key the folder structure is kept; it takes an explicit false, as
    // above, to turn that off.
    EXPECT_TRUE(tier->keepFolderStructure);

    // An empty resolution and a profile id that is not a number both count as absent, and with
    // nothing left there are no details at all.
    EXPECT_FALSE(relationDetailsFromStep(settings(R"({"resolution":"","profileId":"x"})")).has_value());
    const std::optional<Json> details =
        relationDetailsFromStep(settings(R"({"resolution":"720p","codec":"hevc","profileId":-2})"));
    ASSERT_TRUE(details.has_value());
    // Comparing the compact text also fixes the key order: resolution, codec, profileId, which is
    // not alphabetical.
    EXPECT_EQ(dumpJson(*details, -1), QByteArray(R"({"resolution":"720p","codec":"hevc","profileId":-2})"));
}

// A step needs a lane just when it would queue work, so both a file it skips and settings it
// refuses must answer no.
TEST(TranscodeStepSettings, FilesTheStepLeavesAloneTakeNoLaneAndMissingOnesFail)
{
    test::TempDir dir;
    const QString picture = dir.write(QStringLiteral("Photo.jpg"), "x");
    EXPECT_FALSE(transcodeStepNeedsLane(picture, settings(R"({"profileId":-3})")));
    // With skipIfNotVideo off, the same picture goes ahead as if it were a video.
    EXPECT_TRUE(transcodeStepNeedsLane(picture, settings(R"({"profileId":-3,"skipIfNotVideo":false})")));
    // a.mkv is never written, so the lane question does not depend on the file existing. The
    // answer is no because 1.5 is not a whole number; the next line gets yes with 1.
    EXPECT_FALSE(transcodeStepNeedsLane(dir.filePath(QStringLiteral("a.mkv")), settings(R"({"profileId":1.5})")));
    EXPECT_TRUE(transcodeStepNeedsLane(dir.filePath(QStringLiteral("a.mkv")), settings(R"({"profileId":1})")));

    // The whole outcome is compared, so a skip reported as a failure would be caught even with the
    // same text.
    const TranscodeStepCheck skipped = planTranscodeStep(picture, settings(R"({"profileId":-3})"));
    EXPECT_EQ(skipped.refusal,
              TranscodeStepOutcome::skipped(QStringLiteral("Not a video file — transcode skipped per §9.2")));
    const QString gone = dir.filePath(QStringLiteral("Gone.mkv"));
    EXPECT_EQ(planTranscodeStep(gone, settings(R"({"profileId":-3})")).refusal,
              TranscodeStepOutcome::failed(QStringLiteral("Source file no longer exists: ") + gone));
}

// jobUpdateOf folds the queue's states into fewer phases: queued, pending, analyzing and paused
// all read as queued.
TEST(TranscodeStepSettings, QueueStatesAsPhases)
{
    struct Case {
        TranscodeStatus status;
        std::optional<QString> message;
        TranscodeRunPhase phase;
        const char* error;
        // Whether the update may name an output file; of these rows, just the completed one does.
        bool output;
    };
    // A failed job with no message and one with an empty message both get the general "Transcode
    // failed", while "Disk full." passes through unchanged.
    const Case cases[] = {
        {TranscodeStatus::queued, std::nullopt, TranscodeRunPhase::queued, "", false},
        {TranscodeStatus::pending, std::nullopt, TranscodeRunPhase::queued, "", false},
        {TranscodeStatus::analyzing, std::nullopt, TranscodeRunPhase::queued, "", false},
        {TranscodeStatus::paused, std::nullopt, TranscodeRunPhase::queued, "", false},
        {TranscodeStatus::running, std::nullopt, TranscodeRunPhase::running, "", false},
        {TranscodeStatus::completed, std::nullopt, TranscodeRunPhase::completed, "", true},
        {TranscodeStatus::failed, std::nullopt, TranscodeRunPhase::failed, "Transcode failed", false},
        {TranscodeStatus::failed, QStringLiteral(""), TranscodeRunPhase::failed, "Transcode failed", false},
        {TranscodeStatus::failed, QStringLiteral("Disk full."), TranscodeRunPhase::failed, "Disk full.", false},
        {TranscodeStatus::cancelled, std::nullopt, TranscodeRunPhase::cancelled, "", false},
    };
    for (const Case& c : cases) {
        TranscodeJob job;
        job.status = c.status;
        job.errorMessage = c.message;
        // Set on every job, finished or not, so an empty path in the update shows that jobUpdateOf
        // withheld it.
        job.outputPath = QStringLiteral("/m/out.mkv");
        const TranscodeJobUpdate update = jobUpdateOf(job);
        EXPECT_EQ(update.phase, c.phase) << enumName(c.status).toStdString();
        EXPECT_EQ(update.error, QString::fromUtf8(c.error));
        EXPECT_EQ(update.outputPath.isEmpty(), !c.output);
    }
}

}  // namespace
}  // namespace pel
