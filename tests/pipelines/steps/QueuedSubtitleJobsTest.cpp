// SPDX-License-Identifier: GPL-3.0-or-later
// The subtitle step's jobs over the real generation queue, with scripted
// audio and a scripted speech engine over a real database file.

#include "pipelines/steps/QueuedSubtitleJobs.h"

#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "subtitles/generation/GeneratedSubtitleSaver.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/generation/SubtitleGenService.h"
#include "subtitles/models/InstalledModels.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Ten minutes of audio: two super-chunks.
class FlatAudio final : public GenerationAudio {
public:
    QCoro::Task<qint64> durationMs(QString) override { co_return 10 * 60 * 1000; }
    std::optional<QString> lastProbeError() const override { return std::nullopt; }
    bool probeAvailable() const override { return true; }
    QCoro::Task<QList<Silence>> silences(QString, QPointer<CancelSignal>) override
    {
        co_return QList<Silence>{{300000, 302000}};
    }
    QCoro::Task<QList<float>> samples(QString, SubChunk chunk) override
    {
        // Sixteen samples per millisecond, as for 16 kHz audio: a chunk from 0 to 1000 ms gives
        // 16000 floats. The length follows the chunk, so callers get audio that matches the times
        // they asked for.
        co_return QList<float>(int((chunk.endMs - chunk.startMs) * 16), 0.1f);
    }
};

// Lets a test steer an engine it has no handle on, since the service makes engines through a
// factory. The fields are read at each call, so a change between two jobs applies to the next one.
struct EngineScript {
    std::optional<QString> loadFailure;
    std::function<void()> onTranscribe;
};

// Answers each transcription with one segment and reads no samples. It borrows the script by
// pointer, so the script has to outlive the engine.
class LineEngine final : public GenerationEngine {
public:
    explicit LineEngine(EngineScript* script) : m_script(script) {}
    QCoro::Task<std::optional<LoadOutlook>> loadOutlook(ModelProfile) override { co_return std::nullopt; }
    QCoro::Task<> load(ModelProfile, QString) override
    {
        // Thrown inside the coroutine, so the failure reaches whoever awaits the load, before
        // anything has been transcribed.
        if (m_script->loadFailure)
            throw PelError(*m_script->loadFailure);
        co_return;
    }
    QCoro::Task<QList<TranscriptSegment>> transcribe(QList<float>, TranscriptionParams) override
    {
        // Runs before the segment is built, which lets a test act, for example cancel, while a
        // transcription is under way.
        if (m_script->onTranscribe)
            m_script->onTranscribe();
        TranscriptSegment s;
        s.startMs = 1000;
        s.endMs = 4000;
        s.text = QStringLiteral("Someone is speaking in line %1.").arg(++m_calls);
        s.confidence = 0.9;
        co_return QList<TranscriptSegment>{s};
    }

private:
    EngineScript* m_script;
    int m_calls = 0;
};

ModelProfile profile(const char* id, bool pinned = true, ModelTier tier = ModelTier::essentials)
{
    ModelProfile p;
    p.profileId = QString::fromUtf8(id);
    p.displayName = QStringLiteral("Speech %1").arg(p.profileId);
    p.modelFamily = QStringLiteral("whisper");
    p.role = ModelRole::asr;
    p.tier = tier;
    p.hfFile = QStringLiteral("ggml-%1.bin").arg(p.profileId);
    // An unpinned profile keeps its name and file name but has no repository, commit, address or
    // digest. StartRefusesWithoutAUsableModel expects such a profile not to count as available.
    if (pinned) {
        p.hfRepo = QStringLiteral("repo");
        p.hfCommit = QStringLiteral("commit");
        p.downloadUrl = QStringLiteral("https://example.org/model.bin");
        // The digest of the file installModel writes: a model is checked before its first use.
        p.sha256 = QStringLiteral("9372c470eeadd5ecd9c3c74c2b3cb633f8e2f2fad799250a0f70d652b6b825e4");
    }
    return p;
}

struct Heard {
    QList<SubtitleJobUpdate> updates;
    // Two levels: the outer optional is empty until the stream ends, the inner one then holds the
    // error text, or nothing if the job's stream closed without an error.
    std::optional<std::optional<QString>> end;
};

// The order of the members matters. They are built from top to bottom and destroyed in reverse, so
// the jobs and the queue go first and the database they write to goes last.
class QueuedSubtitleJobsTest : public ::testing::Test {
protected:
    dbtest::StartupDatabase database;
    MemoryPreferences preferences;
    test::TempDir appData;
    test::TempDir media;
    QString video = media.write(QStringLiteral("Film.mkv"), "video");
    InstalledModels installed{appData.path()};
    FlatAudio audio;
    EngineScript script;
    // The factory hands every engine the address of the fixture's one script, so a test can set it
    // before or after the engine exists.
    SubtitleGenService service{*database, audio, [this] { return std::make_unique<LineEngine>(&script); }};
    GeneratedSubtitleSaver saver{*database};
    // The queue and the jobs read this through lambdas, so a test may replace the catalogue after
    // both have been built.
    QList<ModelProfile> catalogue{profile("small")};
    // Calls a member function while the fixture is still being built, so everything makeQueue()
    // takes an address of has to be declared above this line.
    std::unique_ptr<SubtitleGenQueue> queue = makeQueue();
    QueuedSubtitleJobs jobs{QueuedSubtitleJobsLinks{database.database.get(), [this] { return queue.get(); },
                                                    [this] { return catalogue; }, [this] { return &installed; }}};

    // A cancel leaves the queue writing its job row for a moment after the
    // job has ended; the database must not close under that write.
    void TearDown() override
    {
        // The wait keeps the event loop turning, which the queue's remaining work needs to finish.
        // It gives up and fails after ten seconds.
        EXPECT_TRUE(QTest::qWaitFor([this] { return queue->idle(); }, 10000));
    }

    std::unique_ptr<SubtitleGenQueue> makeQueue()
    {
        SubtitleGenQueueLinks links;
        links.database = database.database.get();
        links.preferences = &preferences;
        links.service = [this]() -> QCoro::Task<SubtitleGenService*> { co_return &service; };
        links.asrProfiles = [this] { return catalogue; };
        links.installed = &installed;
        links.saver = &saver;
        return std::make_unique<SubtitleGenQueue>(std::move(links));
    }
    void installModel(const ModelProfile& p)
    {
        // The file is closed when this function returns, so the bytes are on disk before a test
        // starts a job. A failed ASSERT leaves only this helper, not the test that called it.
        QFile f(test::await(installed.installedPathPublic(p)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("model");
    }
    // Follows the job to its end.
    Heard follow(qint64 jobId)
    {
        // Shared with both callbacks, which hold their own references, so the record stays valid
        // for as long as either callback exists.
        auto heard = std::make_shared<Heard>();
        // The subscription is kept in a named variable so that it lasts through the wait below; it
        // is released when follow() returns.
        const PipelineSubtitleJobs::Subscription held = jobs.watch(
            jobId, [heard](const SubtitleJobUpdate& u) { heard->updates << u; },
            [heard](std::optional<QString> error) { heard->end = error; });
        const bool ended = QTest::qWaitFor([&] { return heard->end.has_value(); }, 10000);
        EXPECT_TRUE(ended);
        return *heard;
    }
};

TEST_F(QueuedSubtitleJobsTest, AFinishedJobReportsTheSubtitleWrittenBesideTheVideo)
{
    // The model has to be in place before the start, because start() refuses a model that is not
    // on disk.
    installModel(catalogue.front());
    // No model is asked for by id, so the choice falls to the catalogue, whose one profile is
    // "small".
    const qint64 jobId = test::await(jobs.start(video, QStringLiteral("en"), std::nullopt));
    ASSERT_EQ(queue->state().size(), 1);
    // A copy: the queue publishes a new list while the checks below wait.
    const SubtitleGenQueueEntry entry = queue->state().front();
    EXPECT_EQ(entry.jobId, jobId);
    EXPECT_EQ(entry.request.languageCode, QStringLiteral("en"));
    EXPECT_EQ(entry.request.modelProfileId, QStringLiteral("small"));
    EXPECT_FALSE(entry.request.translateToEnglish);
    // The video got a queue row to hang the job on.
    EXPECT_EQ(entry.request.itemId, test::await(database->latestMediaItemForPath(video))->id);

    const Heard heard = follow(jobId);
    ASSERT_FALSE(heard.updates.isEmpty());
    const SubtitleJobUpdate last = heard.updates.back();
    ASSERT_EQ(last.phase, SubtitleGenPhase::completed) << last.error.toStdString();
    // Checked first because the next line looks inside: there the inner optional must be empty,
    // which means an end without an error.
    ASSERT_TRUE(heard.end);
    EXPECT_FALSE(*heard.end) << "the stream closes without an error";
    EXPECT_TRUE(QFileInfo(last.sidecarPath).isFile()) << last.sidecarPath.toStdString();
    EXPECT_EQ(QFileInfo(last.sidecarPath).path(), QFileInfo(video).path());
    QFile written(last.sidecarPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Only the fixed part of the engine's text is looked for, as the line number in it depends on
    // how many calls were made.
    EXPECT_TRUE(written.readAll().contains("Someone is speaking"));
    // Updates after the end are not heard; a later watch still answers from the queue.
    EXPECT_EQ(follow(jobId).updates.back().phase, SubtitleGenPhase::completed);
}

TEST_F(QueuedSubtitleJobsTest, FailedAndCancelledJobsEndWithTheirOwnWords)
{
    installModel(catalogue.front());
    script.loadFailure = QStringLiteral("The model file is damaged");
    const qint64 failed = test::await(jobs.start(video, QStringLiteral("en"), std::nullopt));
    const Heard failure = follow(failed);
    ASSERT_EQ(failure.updates.back().phase, SubtitleGenPhase::failed);
    EXPECT_TRUE(failure.updates.back().error.contains(QStringLiteral("The model file is damaged")))
        << failure.updates.back().error.toStdString();
    EXPECT_TRUE(failure.updates.back().sidecarPath.isEmpty());

    // Both jobs share the script, so the failure must be cleared before the second start, or that
    // job would end at loading as well.
    script.loadFailure.reset();
    const QString other = media.write(QStringLiteral("Other.mkv"), "video");
    // The hook can be called once per transcribed piece; this flag keeps it to one cancel request.
    bool cancelAsked = false;
    qint64 cancelled = 0;
    // The run may reach the engine before start() has answered with the id,
    // so the id is taken from the queue's entry when it is not known yet.
    script.onTranscribe = [&] {
        if (cancelAsked)
            return;
        qint64 id = cancelled;
        // Matching on the path passes over the failed job's entry, which is for the first video. A
        // known id is left alone, since the condition starts with !id.
        for (const SubtitleGenQueueEntry& e : queue->state())
            if (!id && e.request.path == other && e.jobId)
                id = *e.jobId;
        // With no id yet the flag stays false, so the next transcription tries again.
        if (!id)
            return;
        // Set before the await, so that a call arriving while the cancel is pending returns at the
        // check above.
        cancelAsked = true;
        test::await(jobs.cancel(id));
    };
    cancelled = test::await(jobs.start(other, QStringLiteral("de"), std::nullopt));
    EXPECT_NE(cancelled, failed);
    const Heard stop = follow(cancelled);
    // Shows that the hook really asked for the cancel, so the phase checked next has the expected
    // cause.
    EXPECT_TRUE(cancelAsked);
    EXPECT_EQ(stop.updates.back().phase, SubtitleGenPhase::cancelled);
    EXPECT_FALSE(QFileInfo::exists(media.filePath(QStringLiteral("Other.de.srt"))));
}

TEST_F(QueuedSubtitleJobsTest, StartRefusesWithoutAUsableModel)
{
    struct Case {
        const char* name;
        QList<ModelProfile> catalogue;
        std::optional<QString> asked;
        bool install;
        const char* error;  // the start's failure contains it; none: starts with `used`
        const char* used;
    };
    const Case cases[] = {
        {"empty catalogue", {}, std::nullopt, false, "No ASR model profile available", nullptr},
        {"no pinned download",
         {profile("small", false)},
         std::nullopt,
         true,
         "No ASR model profile available",
         nullptr},
        {"not on disk",
         {profile("small")},
         std::nullopt,
         false,
         "ASR model \"Speech small\" is not installed on disk",
         nullptr},
        {"unknown id: the recommended one",
         {profile("small"), profile("best", true, ModelTier::recommended)},
         QStringLiteral("gone"),
         true,
         nullptr,
         "best"},
        {"the asked one",
         {profile("small"), profile("best", true, ModelTier::recommended)},
         QStringLiteral("small"),
         true,
         nullptr,
         "small"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catalogue = c.catalogue;
        // Chosen here with the same inputs the start gets, so that the file installed is the one
        // for the profile expected to be used. With an empty catalogue there is nothing to
        // install.
        const std::optional<ModelProfile> pick = pipelineSpeechProfile(c.catalogue, c.asked);
        if (c.install && pick)
            installModel(*pick);
        QString error;
        // A refusal arrives as an exception from the awaited start. An error text that stays empty
        // therefore means the job was started.
        try {
            test::await(jobs.start(video, QStringLiteral("en"), c.asked));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (c.error) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        } else {
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(queue->state().back().request.modelProfileId, QString::fromUtf8(c.used));
            // The job is followed to its end before its model file is removed below and before the
            // next case replaces the catalogue.
            follow(*queue->state().back().jobId);
        }
        // Each case must begin without model files: "not on disk" would prove nothing if an
        // earlier case had left the file for "small" behind.
        if (pick)
            QFile::remove(installed.installedPathSync(*pick));
    }
}

TEST_F(QueuedSubtitleJobsTest, AnUnknownJobHearsOneFailure)
{
    // This test starts no job at all, so the id is unknown to the queue. follow() still has to see
    // an end, not just the failed update.
    const Heard heard = follow(4711);
    ASSERT_EQ(heard.updates.size(), 1);
    EXPECT_EQ(heard.updates[0].phase, SubtitleGenPhase::failed);
    EXPECT_EQ(heard.updates[0].error,
              QStringLiteral("Subtitle job stream is no longer available (already completed?)"));
    // Cancelling an unknown job must be harmless: an exception from the await would fail the test.
    test::await(jobs.cancel(4711));
}

}  // namespace
}  // namespace pel
