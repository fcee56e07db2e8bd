// SPDX-License-Identifier: GPL-3.0-or-later
// The generation settings, the job store and the saver of finished subtitles,
// over a real database file.

#include "subtitles/generation/GeneratedSubtitleSaver.h"
#include "subtitles/generation/SubtitleGenJobStore.h"
#include "subtitles/generation/SubtitleGenSettings.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Each case stores at most one key, so the fields left at their defaults show that a bad value in
// one key does not spoil the others. Names are matched exactly as written, and an unknown one
// gives the default. Numbers are limited instead of rejected: a missing count gives 2, but 0
// becomes 1 and 9 becomes 4.
TEST(GenerationSettings, ReadsStoredChoicesAndFallsBackPerKey)
{
    struct Case {
        const char* name;
        QHash<QString, PreferenceValue> stored;
        TessalyRunMode mode;
        SubtitlePace pace;
        int filesAtOnce;
    };
    const Case cases[] = {
        {"empty", {}, TessalyRunMode::parallel, SubtitlePace::standard, 2},
        {"sequential",
         {{tessalykeys::runMode.name(), QStringLiteral("sequential")}},
         TessalyRunMode::sequential,
         SubtitlePace::standard,
         2},
        {"other case",
         {{tessalykeys::runMode.name(), QStringLiteral("Sequential")}},
         TessalyRunMode::parallel,
         SubtitlePace::standard,
         2},
        {"unknown pace",
         {{tessalykeys::pace.name(), QStringLiteral("fast")}},
         TessalyRunMode::parallel,
         SubtitlePace::standard,
         2},
        {"quick",
         {{tessalykeys::pace.name(), QStringLiteral("quick")}},
         TessalyRunMode::parallel,
         SubtitlePace::quick,
         2},
        {"zero at once",
         {{tessalykeys::filesAtOnce.name(), qint64(0)}},
         TessalyRunMode::parallel,
         SubtitlePace::standard,
         1},
        {"nine at once",
         {{tessalykeys::filesAtOnce.name(), qint64(9)}},
         TessalyRunMode::parallel,
         SubtitlePace::standard,
         4},
    };
    // The case name goes into every message, because the loop carries on after a failed EXPECT and
    // the line number alone would not tell which case broke.
    for (const Case& c : cases) {
        MemoryPreferences prefs;
        prefs.values = c.stored;
        const SubtitleGenSettings s = SubtitleGenSettings::fromPrefs(prefs);
        EXPECT_EQ(s.runMode, c.mode) << c.name;
        EXPECT_EQ(s.pace, c.pace) << c.name;
        EXPECT_EQ(s.filesAtOnce, c.filesAtOnce) << c.name;
    }
    MemoryPreferences empty;
    // The key is present here but holds a default-constructed string. It has to read as no model
    // chosen, the same as a missing key, or a run would look for a profile without an id.
    empty.values.insert(tessalykeys::defaultModel.name(), QString());
    const SubtitleGenSettings s = SubtitleGenSettings::fromPrefs(empty);
    EXPECT_FALSE(s.defaultModelProfileId);
    EXPECT_FALSE(s.lastUsedModelProfileId);
    EXPECT_FALSE(s.defaultAudioLanguage);
    EXPECT_FALSE(s.translateToEnglish);
    EXPECT_TRUE(s.holdThroughSilence);
}

TEST(GenerationSettings, PacesLanguagesAndWriters)
{
    // The second argument comes back as extendToNextCue, while the pace picks the numbers. The
    // quick profile is checked field by field, and the relaxed one by its longer minimum of 2000
    // ms.
    const SubtitleTimingOptions quick = cueTimingFor(SubtitlePace::quick, false);
    EXPECT_EQ(quick.minDurationMs, 1000);
    EXPECT_EQ(quick.maxDurationMs, 6000);
    EXPECT_EQ(quick.charsPerSecond, 18.0);
    EXPECT_EQ(quick.gapMs, 80);
    EXPECT_FALSE(quick.extendToNextCue);
    EXPECT_EQ(cueTimingFor(SubtitlePace::relaxed, true).minDurationMs, 2000);
    EXPECT_TRUE(cueTimingFor(SubtitlePace::relaxed, true).extendToNextCue);

    // A code without a listed name is shown in capitals, so "fi" gives "FI". The lookup respects
    // case: "EN" comes back as it is and is not turned into a language name. No code at all reads
    // the same as "auto".
    EXPECT_EQ(languageDisplayName(QStringLiteral("pt")), QStringLiteral("Portuguese"));
    EXPECT_EQ(languageDisplayName(QStringLiteral("fi")), QStringLiteral("FI"));
    EXPECT_EQ(languageDisplayName(QStringLiteral("EN")), QStringLiteral("EN"));
    EXPECT_EQ(languageDisplayName(QStringLiteral("auto")), QStringLiteral("Auto-detect"));
    EXPECT_EQ(languageDisplayName(std::nullopt), QStringLiteral("Auto-detect"));
    // Translation produces English text, so the label follows the output language and ignores the
    // German audio.
    EXPECT_EQ(requestLanguageLabel(true, QStringLiteral("de")), QStringLiteral("English"));
    EXPECT_EQ(audioLanguageChoices().size(), 12);

    MemoryPreferences prefs;
    test::await(rememberLastUsedProfile(prefs, QStringLiteral("whisper-small")));
    EXPECT_EQ(tessalykeys::lastUsedModel.stored(prefs), QStringLiteral("whisper-small"));
    // Remembering an empty id removes the key instead of storing a blank value, which is why isSet
    // is checked here and not the stored text.
    test::await(rememberLastUsedProfile(prefs, QString()));
    EXPECT_FALSE(tessalykeys::lastUsedModel.isSet(prefs));
    // The upper limit holds on writing as well as on reading: 7 is stored as 4, so the stored
    // preference is already within range.
    test::await(saveFilesAtOnce(prefs, 7));
    EXPECT_EQ(tessalykeys::filesAtOnce.stored(prefs), 4);
}

// Leave the confidence out to get a segment the engine gave no score for. That differs from a
// score of zero, and the averages below depend on the difference.
TranscriptSegment segment(qint64 start, qint64 end, QString text, std::optional<double> confidence = std::nullopt)
{
    TranscriptSegment s;
    s.startMs = start;
    s.endMs = end;
    s.text = std::move(text);
    s.confidence = confidence;
    return s;
}

// Three adjoining chunks of ten seconds cover 0 to 30000 ms without gaps, so index 2 runs from
// 20000 to 30000. Segment times in the tests count from the start of the video, not of the chunk,
// as the 20000 ms segment in the third chunk shows.
ChunkPlan threeChunks()
{
    ChunkPlan plan;
    plan.durationMs = 30000;
    for (int i = 0; i < 3; ++i) {
        SuperChunk c;
        c.index = i;
        c.startMs = i * 10000;
        c.endMs = (i + 1) * 10000;
        plan.superChunks << c;
    }
    return plan;
}

class JobStoreTest : public ::testing::Test {
protected:
    // The database must stay declared before the store. Members are built in this order and
    // destroyed in reverse, and the store is constructed from the open database.
    dbtest::StartupDatabase database;
    SubtitleGenJobStore store{*database};

    // Each call adds a new row, even for the same path and item, which the tests of open jobs rely
    // on. The defaults, item 7 and /v/a.mkv, are the values those tests later search for.
    db::SubtitleGenJob job(const QString& path = QStringLiteral("/v/a.mkv"), qint64 item = 7)
    {
        return test::await(store.createJob(path, item, QStringLiteral("whisper-small"), QStringLiteral("{}"), 0));
    }
    // Reads the rows again on each call, so a test sees the state after its latest write. It
    // returns nothing for an unknown index, and the callers dereference the result directly, so
    // the chunk rows must have been made first.
    std::optional<db::SubtitleGenChunk> chunk(qint64 jobId, int index)
    {
        for (const db::SubtitleGenChunk& c : test::await(store.chunkRows(jobId)))
            if (c.superChunkIndex == index)
                return c;
        return std::nullopt;
    }
};

// Follows the chunk rows of one job from planning through storing, reading back and failing. A
// resumed job depends on this: its rows must survive a second planning, and the transcripts must
// come back exactly as saved.
TEST_F(JobStoreTest, ChunkRowsAreMadeOnceAndKeepTheirTranscripts)
{
    const qint64 id = job().id;
    test::await(store.ensureChunkRows(id, threeChunks()));
    // The second plan is shorter on purpose. Three rows afterwards show that the first plan
    // stands: nothing is added, and the row missing from the new plan is not deleted.
    ChunkPlan other = threeChunks();
    other.superChunks.removeLast();
    test::await(store.ensureChunkRows(id, other));
    EXPECT_EQ(test::await(store.chunkRows(id)).size(), 3);

    // The chunk's confidence is the mean of the scored segments: (0.5 + 1.0) / 2 = 0.75. Counting
    // the unscored third segment as zero would give 0.5 instead. The other saved chunk has no
    // score at all, so its confidence stays empty.
    SuperChunkResult first{threeChunks().superChunks[0],
                           {segment(0, 900, "a", 0.5), segment(1000, 1900, "b", 1.0), segment(2000, 2900, "c")}};
    test::await(store.saveChunkResult(id, first, 0));
    SuperChunkResult third{threeChunks().superChunks[2], {segment(20000, 20900, "z")}};
    test::await(store.saveChunkResult(id, third, 2));
    // Chunk 1 is started but gets no result. It must therefore be missing from the completed set
    // and load as nothing, so that a resume transcribes it again.
    test::await(store.markChunkRunning(id, 1));

    EXPECT_EQ(test::await(store.completedChunkIndices(id)), (QSet<int>{0, 2}));
    EXPECT_FALSE(test::await(store.loadChunkResult(id, 1)));
    EXPECT_EQ(chunk(id, 0)->confidence, 0.75);
    EXPECT_FALSE(chunk(id, 2)->confidence);
    EXPECT_EQ(chunk(id, 1)->status, QStringLiteral("running"));

    const std::optional<SuperChunkResult> back = test::await(store.loadChunkResult(id, 0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->segments, first.segments);
    EXPECT_EQ(back->superChunk.endMs, 10000);

    // Pairs of confidence and start time, in chunk order and then segment order. Entries 0 to 2
    // come from the first chunk and entry 3 from the third, hence its start of 20000.
    const auto confidences = test::await(store.segmentConfidences(id));
    ASSERT_EQ(confidences.size(), 4);
    EXPECT_EQ(confidences[1], std::make_pair(std::optional<double>(1.0), qint64(1000)));
    EXPECT_EQ(confidences[3].second, 20000);
    // The segments are found through the media item of the job, and item 7 is the default of
    // job(). An item without a job gives an empty list, not an error.
    EXPECT_EQ(test::await(store.segmentsForMediaItem(7)).size(), 4);
    EXPECT_TRUE(test::await(store.segmentsForMediaItem(8)).isEmpty());

    test::await(store.markChunkFailed(id, 1, QStringLiteral("boom")));
    EXPECT_EQ(chunk(id, 1)->lastError, QStringLiteral("boom"));
}

TEST_F(JobStoreTest, StoredTranscriptsThatAreNotListsReadAsNone)
{
    const qint64 id = job().id;
    test::await(store.ensureChunkRows(id, threeChunks()));
    // Writes the column directly, since saveChunkResult takes real segments and could not produce
    // these texts. The status column is left untouched, so the results below depend on the stored
    // text and not on the chunk being marked completed.
    const auto setText = [&](int index, const char* text) {
        test::await(database->execute(
            QStringLiteral("UPDATE subtitle_gen_chunks SET srt_json = ? WHERE job_id = ? AND super_chunk_index = ?"),
            db::Values{db::Value(text), db::Value(id), db::Value(index)}));
    };
    // Three kinds of damage: valid JSON that is not a list, a list with one element that is not an
    // object, and text that is no JSON at all.
    setText(0, "{}");
    setText(1, R"([5, {"start_ms": 10, "end_ms": 20, "text": "one"}])");
    setText(2, "not json");
    EXPECT_FALSE(test::await(store.loadChunkResult(id, 0)));
    // The stray number 5 is skipped and the object after it is kept, so one bad element does not
    // cost the whole chunk.
    const std::optional<SuperChunkResult> one = test::await(store.loadChunkResult(id, 1));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->segments.size(), 1);
    // Text that does not parse throws here, unlike the object above, which reads as no result. A
    // caller loading a single chunk has to be ready for both outcomes.
    EXPECT_ANY_THROW(test::await(store.loadChunkResult(id, 2)));
    // The reader of every segment skips what does not decode.
    EXPECT_EQ(test::await(store.segmentConfidences(id)).size(), 1);
}

// Completed, failed and cancelled jobs are not open. Of several open jobs for the same item and
// path the latest wins, and cancelling it brings the earlier one forward.
TEST_F(JobStoreTest, OpenJobsAndStatuses)
{
    const qint64 done = job().id;
    test::await(store.markCompleted(done));
    const qint64 failed = job().id;
    test::await(store.markFailed(failed, QStringLiteral("load_model: no")));
    const qint64 older = job().id;
    const qint64 newer = job().id;
    job(QStringLiteral("/v/other.mkv"));
    const std::optional<db::SubtitleGenJob> open = test::await(store.findOpenJob(7, QStringLiteral("/v/a.mkv")));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->id, newer);
    test::await(store.markCancelled(newer));
    EXPECT_EQ(test::await(store.findOpenJob(7, QStringLiteral("/v/a.mkv")))->id, older);
    // Both the item and the path must match: the same path under item 8 finds nothing.
    EXPECT_FALSE(test::await(store.findOpenJob(8, QStringLiteral("/v/a.mkv"))));
    // The listing covers all videos, so the two are the older job of /v/a.mkv and the job of
    // /v/other.mkv.
    EXPECT_EQ(test::await(store.listOpenJobs()).size(), 2);

    // Completing a job that failed earlier changes its status but keeps the old error text. A
    // filled lastError therefore does not prove that a job failed; the status has to be read.
    test::await(store.markCompleted(failed));
    const std::optional<db::SubtitleGenJob> kept = test::await(store.getJob(failed));
    EXPECT_EQ(kept->status, QStringLiteral("completed"));
    EXPECT_EQ(kept->lastError, QStringLiteral("load_model: no"));
    EXPECT_FALSE(test::await(store.getJob(999)));
}

// The id holds the bare file name, without its folder, and the SHA-256 of the subtitle text. Two
// saves under the same name but with different text thus get different ids.
TEST(ReviewProviderFileId, NamesTheFileAndTheTextDigest)
{
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("abc", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(reviewProviderFileId(QStringLiteral("/v/Ep1.en.srt"), QStringLiteral("abc")),
              QStringLiteral("tessaly:Ep1.en.srt|sha256=") + digest);
}

TEST_F(JobStoreTest, PendingReviewRowsAreWatched)
{
    const std::shared_ptr<SubtitleGenJobStore::PendingReviewWatch> watch = store.watchPendingReviewItems();
    // A second store over the same database must hand out the very same watch object, so the watch
    // belongs to the database and not to the store that was asked first.
    EXPECT_EQ(SubtitleGenJobStore(*database).watchPendingReviewItems(), watch);
    // Wait for the first load before looking at the value. A watch that has not loaded yet could
    // also appear empty, and the next check would then prove nothing.
    QTRY_VERIFY(watch->watch().loadCount() >= 1);
    EXPECT_TRUE(watch->value().isEmpty());

    db::SubtitleReviewItemsCompanion row;
    row.videoPath = QStringLiteral("/v/a.mkv");
    row.videoFileName = QStringLiteral("a.mkv");
    row.subtitleContent = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    row.format = QStringLiteral("srt");
    row.language = QStringLiteral("en");
    row.providerFileId = QStringLiteral("tessaly:a.en.srt");
    row.status = QStringLiteral("Pending");
    row.downloadedAt = QDateTime::currentDateTime();
    const qint64 pending = test::await(database->insertCompanion(row, db::InsertMode::Plain));
    // The same companion is inserted again with another status, so the two rows differ in nothing
    // else that was set here. The watch must show one of them, which ties the filter to the
    // status.
    row.status = QStringLiteral("Approved");
    test::await(database->insertCompanion(row, db::InsertMode::Plain));
    QTRY_COMPARE(watch->value().size(), 1);
    EXPECT_EQ(watch->value().front().status, QStringLiteral("Pending"));

    // The companion sets the status alone, so the update leaves the other columns as they are. The
    // row drops out of the watched list without the test asking for a reload.
    db::SubtitleReviewItemsCompanion approve;
    approve.status = QStringLiteral("Approved");
    test::await(database->updateCompanionById(approve, pending));
    QTRY_VERIFY(watch->value().isEmpty());
}

class SaverTest : public JobStoreTest {
protected:
    // The folder must be declared before the video, whose initialiser writes a file into it. The
    // saver puts its subtitles beside that file.
    test::TempDir media;
    QString video = media.write(QStringLiteral("Show.S01E02.mkv"), "video");
    const QString srt = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nHello there\n\n");

    // A language of std::nullopt stands for audio whose language was not chosen; the saver then
    // leaves the language out of the file name.
    SubtitleGenJobSettings settings(std::optional<QString> language, bool translate = false)
    {
        SubtitleGenJobSettings s;
        s.modelProfileId = QStringLiteral("whisper-small");
        s.transcribe.language = language;
        s.transcribe.translate = translate;
        return s;
    }
    // Reads every review row whatever its status, unlike pendingReviewItems of the store.
    QList<db::SubtitleReviewItem> reviews() { return test::await(database->selectRecords<db::SubtitleReviewItem>()); }
    void addRule(const char* conditions, const char* actions, const char* scope = R"({"type":"global"})")
    {
        db::WorkflowRulesCompanion rule;
        rule.name = QStringLiteral("rule");
        rule.trigger = QStringLiteral("subtitle.generation.completed");
        rule.conditionsJson = QString::fromUtf8(conditions);
        rule.actionsJson = QString::fromUtf8(actions);
        rule.scopeJson = QString::fromUtf8(scope);
        rule.createdAt = QDateTime::currentDateTime();
        rule.updatedAt = QDateTime::currentDateTime();
        test::await(database->insertCompanion(rule, db::InsertMode::Plain));
    }
};

TEST_F(SaverTest, RefusesPlaceholderAndSilentOutput)
{
    GeneratedSubtitleSaver saver(*database);
    // Handlers are tried in order, so the more specific type comes first: a SubtitleGenUserError
    // fails the test there, and the PelError handler sees just the other errors. ADD_FAILURE after
    // the save catches the case where nothing is thrown.
    try {
        test::await(saver.save({1, srt + QStringLiteral("[mock: x]")}, settings(QStringLiteral("en")), video));
        ADD_FAILURE();
    } catch (const SubtitleGenUserError&) {
        ADD_FAILURE() << "a state error, not a user error";
    } catch (const PelError& e) {
        EXPECT_TRUE(e.toString().startsWith(QStringLiteral("Refusing to save placeholder")));
    }
    try {
        test::await(saver.save({1, QStringLiteral(" \n ")}, settings(QStringLiteral("en")), video));
        ADD_FAILURE();
    } catch (const SubtitleGenUserError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("No speech was heard in this video, so no subtitle was saved."));
    }
    // The one file is the video itself, so neither refusal left a subtitle behind.
    EXPECT_EQ(QDir(media.path()).entryList(QDir::Files).size(), 1);
}

// Four saves of the same text beside one video check how names are chosen and what each review row
// records.
TEST_F(SaverTest, WritesFreeSidecarNamesAndReviewRows)
{
    GeneratedSubtitleSaver saver(*database);
    const qint64 id = job(video).id;
    test::await(store.ensureChunkRows(id, threeChunks()));
    // The saver reads the confidences from the stored chunks of the job, not from the subtitle
    // text. Without this result the first review row would have no score to carry.
    test::await(store.saveChunkResult(id, {threeChunks().superChunks[0], {segment(1000, 2000, "Hello", 0.8)}}, 0));

    const QString first = test::await(saver.save({id, srt}, settings(QStringLiteral("en")), video));
    EXPECT_EQ(first, media.filePath(QStringLiteral("Show.S01E02.en.srt")));
    // A folder takes the second name. The saver has to treat any existing entry as taken, not just
    // files, so the next save moves on to number 3.
    QDir().mkpath(media.filePath(QStringLiteral("Show.S01E02.2.en.srt")));
    EXPECT_EQ(test::await(saver.save({id, srt}, settings(QStringLiteral("en")), video)),
              media.filePath(QStringLiteral("Show.S01E02.3.en.srt")));
    // Without a language the name is plain .srt, and no number is needed because that name is
    // still free.
    EXPECT_EQ(test::await(saver.save({id, srt}, settings(std::nullopt), video)),
              media.filePath(QStringLiteral("Show.S01E02.srt")));
    // Translated output counts as English although the audio is German, so it competes for the .en
    // names. The plain name, 2 and 3 are taken, which leaves 4.
    EXPECT_EQ(test::await(saver.save({id, srt}, settings(QStringLiteral("de"), true), video)),
              media.filePath(QStringLiteral("Show.S01E02.4.en.srt")));
    QFile saved(first);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), srt.toUtf8());
    // No temporary file is left behind.
    EXPECT_TRUE(QDir(media.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());

    const QList<db::SubtitleReviewItem> rows = reviews();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].status, QStringLiteral("Pending"));
    EXPECT_EQ(rows[0].language, QStringLiteral("en"));
    EXPECT_EQ(rows[0].format, QStringLiteral("srt"));
    EXPECT_EQ(rows[0].videoFileName, QStringLiteral("Show.S01E02.mkv"));
    EXPECT_EQ(rows[0].providerFileId, reviewProviderFileId(first, srt));
    EXPECT_EQ(rows[0].segmentConfidenceJson, QStringLiteral(R"([{"start_ms":1000,"confidence":0.8}])"));
    // Row 2 belongs to the save without a language, which is stored as "unknown" and not left
    // blank. Row 3 is the translated one and carries the language of its text, not of the audio.
    EXPECT_EQ(rows[2].language, QStringLiteral("unknown"));
    EXPECT_EQ(rows[3].language, QStringLiteral("en"));
    EXPECT_EQ(test::await(store.pendingReviewItems()).size(), 4);
}

TEST_F(SaverTest, AFailedReviewRowLeavesNoFile)
{
    GeneratedSubtitleSaver saver(*database);
    // Dropping the table makes the insert of the review row fail while the folder stays writable.
    // The save must then leave no subtitle, or the user would find a file beside the video that
    // the review queue knows nothing about.
    test::await(database->runStatement(QStringLiteral("DROP TABLE subtitle_review_items")));
    try {
        test::await(saver.save({1, srt}, settings(QStringLiteral("en")), video));
        ADD_FAILURE();
    } catch (const SubtitleGenUserError& e) {
        EXPECT_TRUE(
            e.toString().startsWith(QStringLiteral("The subtitle was made but could not be added to the "
                                                   "review queue (")));
    }
    EXPECT_FALSE(QFile::exists(media.filePath(QStringLiteral("Show.S01E02.en.srt"))));
}

TEST_F(SaverTest, AnUnwritableFolderIsSaidInTheUsersWords)
{
    GeneratedSubtitleSaver saver(*database);
    try {
        // The parent folder does not exist, so the subtitle cannot be written. The checks cover
        // the start and the end of the message; the reason in the brackets between them may vary
        // with the system.
        test::await(saver.save({1, srt}, settings(QStringLiteral("en")), QStringLiteral("/nonexistent/dir/a.mkv")));
        ADD_FAILURE();
    } catch (const SubtitleGenUserError& e) {
        EXPECT_TRUE(
            e.toString().startsWith(QStringLiteral("The subtitle was made but could not be saved beside the "
                                                   "video (")));
        EXPECT_TRUE(e.toString().endsWith(QStringLiteral("then generate it again.")));
    }
}

// The rules see the event's facts and their answer decides the status.
TEST_F(SaverTest, RulesDecideTheReviewStatus)
{
    // Without a rules callback the status is Pending, so a subtitle is approved without a person
    // looking at it just when a callback says so.
    GeneratedSubtitleSaver none(*database);
    EXPECT_EQ(test::await(none.reviewStatusFor(QStringLiteral("en"), video)), QStringLiteral("Pending"));
    QString event;
    Json facts;
    bool approve = false;
    // The callback captures the locals by reference, so they are declared before the saver that
    // holds it. That also lets the test change the answer later through approve without building
    // another saver.
    GeneratedSubtitleSaver saver(*database, [&](QString e, Json f) -> QCoro::Task<bool> {
        event = e;
        facts = f;
        co_return approve;
    });
    EXPECT_EQ(test::await(saver.reviewStatusFor(QStringLiteral("en"), video)), QStringLiteral("Pending"));
    EXPECT_EQ(event, QStringLiteral("subtitle.generation.completed"));
    // The facts are one flat object whose keys contain dots. Nesting them under "track" would not
    // compare equal, and rules that look up the full key would miss them.
    EXPECT_EQ(
        facts,
        (Json{{"track.language", "en"}, {"track.source", "ai_generated"}, {"track.video_path", video.toStdString()}}));
    approve = true;
    EXPECT_EQ(test::await(saver.reviewStatusFor(QStringLiteral("en"), video)), QStringLiteral("Approved"));
}

TEST_F(SaverTest, DialogueOfAnotherEpisodeMarksTheRow)
{
    // The library files this video as season 1, episode 2. That claim is what the dialogue is
    // checked against.
    db::LibraryEpisode row = dbtest::libraryEpisode(video);
    row.showName = QStringLiteral("Show");
    row.season = 1;
    row.episode = 2;
    test::await(database->saveRecord(row, db::InsertMode::Plain));
    // The two synopses share no telling words, and the dialogue below repeats the title and
    // overview of episode 7. The match is therefore complete, which is where the 100% in the note
    // comes from.
    const QList<Json> synopses{
        Json{{"episode_number", 2}, {"name", "The Lighthouse"}, {"overview", "Keepers argue about lamps."}},
        Json{{"episode_number", 7}, {"name", "Dragon Festival"}, {"overview", "Marina dances with lanterns."}},
    };
    int asked = 0;
    const EpisodeSynopsisLoader loader = [&](QString, int) -> QCoro::Task<QList<Json>> {
        ++asked;
        co_return synopses;
    };
    GeneratedSubtitleSaver saver(*database, nullptr, loader);
    const QString festival =
        QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nThe dragon festival! Marina dances with lanterns.\n\n");
    test::await(saver.save({1, festival}, settings(QStringLiteral("en")), video));
    const db::LibraryEpisode after = test::await(database->allLibraryEpisodes()).front();
    EXPECT_EQ(after.matchStatus, QStringLiteral("Mismatch"));
    EXPECT_EQ(
        after.matchNotes,
        QStringLiteral("Subtitle content matches S01E07 (100%), not the episode it is filed as. Verify the file."));

    // A video without an episode row is not checked.
    const QString film = media.write(QStringLiteral("Film.mkv"), "film");
    // The same dialogue is saved for a film without a library row. The loader's count stays at 1,
    // so the synopses are not even requested for it.
    test::await(saver.save({1, festival}, settings(QStringLiteral("en")), film));
    EXPECT_EQ(asked, 1);

    // The note takes the season from the claimed episode and the number from the suspected one.
    // Both are padded to two digits, and 0.634 is shown as 63%.
    EpisodeVerification outcome;
    outcome.claimedSeason = 1;
    outcome.suspectedEpisode = 7;
    outcome.confidence = 0.634;
    EXPECT_EQ(
        episodeMismatchNote(outcome),
        QStringLiteral("Subtitle content matches S01E07 (63%), not the episode it is filed as. Verify the file."));
}

}  // namespace
}  // namespace pel
