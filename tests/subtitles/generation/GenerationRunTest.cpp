// SPDX-License-Identifier: GPL-3.0-or-later
// One generation run and the queue around it, with scripted audio and a
// scripted speech engine over a real database file.

#include "core/settings/PreferencesAccess.h"
#include "subtitles/engine/SpeechEngine.h"
#include "subtitles/generation/GeneratedSubtitleSaver.h"
#include "subtitles/generation/SubtitleGenJobStore.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/generation/SubtitleGenService.h"
#include "subtitles/generation/SubtitleGenSettings.h"
#include "subtitles/models/InstalledModels.h"
#include "subtitles/models/ModelDownload.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pel {
namespace {

using Kind = SubtitleGenEvent::Kind;

// 25 minutes of audio with a silence near every planned cut: four super-chunks.
class ScriptedAudio final : public GenerationAudio {
public:
    // 1,500,000 ms. The tests change this field to get a short clip, or set it to 0 for a file
    // whose length cannot be read.
    qint64 duration = 25 * 60 * 1000;
    std::optional<QString> probeError;
    bool probe = true;
    // Three pauses, about seven minutes apart, give the four super-chunks that the tests count. A
    // test that shortens the audio must clear them, since they would lie beyond its end.
    QList<Silence> gaps{{410000, 412000}, {830000, 832000}, {1250000, 1252000}};
    int silenceRuns = 0;
    bool cancelledDuringSilences = false;
    // Runs in the middle of silence detection, before the cancel signal is read, so a test can
    // cancel at that moment and see whether the signal arrives.
    std::function<void()> duringSilences;

    QCoro::Task<qint64> durationMs(QString) override { co_return duration; }
    std::optional<QString> lastProbeError() const override { return probeError; }
    bool probeAvailable() const override { return probe; }
    // The gaps are returned even after a cancel. Stopping is thus left to the service, which is
    // what the cancel test wants to see.
    QCoro::Task<QList<Silence>> silences(QString, QPointer<CancelSignal> cancel) override
    {
        ++silenceRuns;
        if (duringSilences)
            duringSilences();
        cancelledDuringSilences = cancel && cancel->isCancelled();
        co_return gaps;
    }
    // The failure is cleared at the start of each call, so lastSampleFailure speaks of the latest
    // extraction and not of an earlier one. A failed extraction returns an empty list and leaves
    // its reason in that field instead of throwing.
    QCoro::Task<QList<float>> samples(QString, SubChunk chunk) override
    {
        failure.reset();
        if (sampleFailure && (!failsOnlyFrom || chunk.startMs >= *failsOnlyFrom)) {
            failure = sampleFailure;
            co_return QList<float>{};
        }
        // Sixteen samples per millisecond, which is 16 kHz: a piece of 1000 ms gives 16000
        // samples. The parentheses matter, because braces would make a list of two values instead
        // of a count and a fill value.
        co_return QList<float>(int((chunk.endMs - chunk.startMs) * 16), 0.1f);
    }
    std::optional<QString> lastSampleFailure() const override { return failure; }
    // FFmpeg's reason for every extraction (empty: FFmpeg missing), from
    // `failsOnlyFrom` on when set.
    std::optional<QString> sampleFailure;
    std::optional<qint64> failsOnlyFrom;

private:
    std::optional<QString> failure;
};

// One segment per call at the start of the samples; fails or cancels where told.
struct EngineScript {
    // The counters live in the script and not in the engine, because the service builds its
    // engines through a factory. They run on across several runs within one test.
    int loads = 0;
    int calls = 0;
    // Checked after unreadableOnLoad, so when both are set the unreadable model wins. This one is
    // thrown as a plain PelError.
    std::optional<QString> loadFailure;
    std::optional<QString> unreadableOnLoad;  // the cause of a SpeechModelUnreadable
    std::function<void(int call)> onCall;     // may throw
    // The one segment of each call, in the samples' time.
    qint64 startMs = 1000;
    qint64 endMs = 4000;
};

// Holds a bare pointer to the script, which the fixture owns and which must outlive every engine
// the service makes.
class ScriptedEngine final : public GenerationEngine {
public:
    explicit ScriptedEngine(EngineScript* script) : m_script(script) {}
    QCoro::Task<std::optional<LoadOutlook>> loadOutlook(ModelProfile) override { co_return std::nullopt; }
    QCoro::Task<> load(ModelProfile, QString) override
    {
        // Counted before anything is thrown, so a count of 0 means that the engine was not asked
        // at all, not that the load failed.
        ++m_script->loads;
        if (m_script->unreadableOnLoad)
            throw SpeechModelUnreadable(*m_script->unreadableOnLoad);
        if (m_script->loadFailure)
            throw PelError(*m_script->loadFailure);
        co_return;
    }
    QCoro::Task<QList<TranscriptSegment>> transcribe(QList<float> samples, TranscriptionParams) override
    {
        // The number is taken before onCall runs, so a call that throws is counted too. If call 1
        // throws, the counter ends at 2.
        const int call = m_script->calls++;
        if (m_script->onCall)
            m_script->onCall(call);
        TranscriptSegment s;
        s.startMs = m_script->startMs;
        // Keeps the segment inside the audio it was given: with 80000 samples the limit is 80000 /
        // 16 = 5000 ms, so an end of 4800 stays as it is.
        s.endMs = std::min<qint64>(m_script->endMs, samples.size() / 16);
        // The call number in the text makes each line traceable to the call that produced it,
        // which is how the tests notice lost or repeated chunks.
        s.text = QStringLiteral("Line number %1 is spoken here.").arg(call);
        s.confidence = 0.9;
        co_return QList<TranscriptSegment>{s};
    }

private:
    EngineScript* m_script;
};

// With verified set to false the profile has neither a download source nor a digest. The display
// name and file name are the same for every id, so messages name "Whisper Test" whichever profile
// is used.
ModelProfile speechProfile(const QString& id = QStringLiteral("whisper-test"), bool verified = true)
{
    ModelProfile p;
    p.profileId = id;
    p.displayName = QStringLiteral("Whisper Test");
    p.modelFamily = QStringLiteral("whisper");
    p.role = ModelRole::asr;
    p.hfFile = QStringLiteral("ggml-test.bin");
    if (verified) {
        p.hfRepo = QStringLiteral("repo");
        p.hfCommit = QStringLiteral("commit");
        p.downloadUrl = QStringLiteral("https://example.org/ggml-test.bin");
        // The digest of the model file the queue tests put in the models folder.
        p.sha256 = QString::fromLatin1(QCryptographicHash::hash("model", QCryptographicHash::Sha256).toHex());
    }
    return p;
}

class GenerationRunTest : public ::testing::Test {
protected:
    dbtest::StartupDatabase database;
    SubtitleGenJobStore store{*database};
    ScriptedAudio audio;
    EngineScript script;
    // Declared after the database, the audio and the script, because it refers to all three. The
    // factory captures the fixture and gives each new engine the same script.
    SubtitleGenService service{*database, audio, [this] { return std::make_unique<ScriptedEngine>(&script); }};
    test::TempDir media;
    QString video = media.write(QStringLiteral("Film.mkv"), "video");

    SubtitleGenJobSettings settings()
    {
        SubtitleGenJobSettings s;
        s.modelProfileId = QStringLiteral("whisper-test");
        s.transcribe.language = QStringLiteral("en");
        return s;
    }
    // Collects the events of a whole run and returns once it has ended. A listener that returns
    // false tells the service to stop; without a listener every event is answered with true.
    // Errors thrown by the run pass through to the test, and the events collected so far are then
    // lost.
    QList<SubtitleGenEvent> run(std::optional<qint64> resume = std::nullopt,
                                std::function<bool(const SubtitleGenEvent&)> listener = {})
    {
        QList<SubtitleGenEvent> events;
        // The sink refers to the local list. That holds because await does not return before the
        // run is over, so no event arrives after the list is gone.
        const SubtitleGenEventSink sink = [&events, listener](const SubtitleGenEvent& e) {
            events << e;
            return listener ? listener(e) : true;
        };
        test::await(service.run(video, 3, QStringLiteral("/m/model.bin"), speechProfile(), settings(), resume, sink));
        return events;
    }
    static QList<Kind> kinds(const QList<SubtitleGenEvent>& events)
    {
        QList<Kind> out;
        for (const SubtitleGenEvent& e : events)
            out << e.kind;
        return out;
    }
    // What the number means depends on the kind: for chunk events it is the index of the chunk,
    // for jobStarted the total number of chunks.
    static QList<int> numbersOf(const QList<SubtitleGenEvent>& events, Kind kind)
    {
        QList<int> out;
        for (const SubtitleGenEvent& e : events)
            if (e.kind == kind)
                out << e.number;
        return out;
    }
};

TEST_F(GenerationRunTest, RunsEveryChunkAndBuildsTheSubtitle)
{
    const QList<SubtitleGenEvent> events = run();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.front().kind, Kind::stageText);
    EXPECT_EQ(events.front().text, QStringLiteral("Listening for the gaps between lines…"));
    // One event with the number 4, the size of the plan, while the chunk events below count from
    // 0.
    EXPECT_EQ(numbersOf(events, Kind::jobStarted), QList<int>{4});
    EXPECT_EQ(numbersOf(events, Kind::chunkStarted), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(numbersOf(events, Kind::chunkDone), (QList<int>{0, 1, 2, 3}));
    ASSERT_EQ(events.back().kind, Kind::jobCompleted);
    EXPECT_TRUE(events.back().text.contains(QStringLiteral("Line number 0 is spoken here.")));
    // One load serves all four chunks. Loading again for each chunk would give the same subtitle
    // but cost the user the load time every time.
    EXPECT_EQ(script.loads, 1);

    const db::SubtitleGenJob job = *test::await(store.getJob(events.back().jobId));
    EXPECT_EQ(job.status, QStringLiteral("completed"));
    EXPECT_EQ(job.totalSuperChunks, 4);
    EXPECT_EQ(job.totalDurationMs, audio.duration);
    EXPECT_EQ(test::await(store.completedChunkIndices(job.id)), (QSet<int>{0, 1, 2, 3}));
}

TEST_F(GenerationRunTest, AResumedJobTranscribesOnlyWhatIsNotDone)
{
    // The first run stops (as a quit would) after its second chunk is stored.
    const QList<SubtitleGenEvent> first =
        run(std::nullopt, [](const SubtitleGenEvent& e) { return !(e.kind == Kind::chunkDone && e.number == 1); });
    const qint64 jobId = first.back().jobId;
    // The stopped run leaves its row as running instead of cancelled or failed. That is what keeps
    // the job open for the resume below.
    EXPECT_EQ(test::await(store.getJob(jobId))->status, QStringLiteral("running"));
    const int callsBefore = script.calls;

    const QList<SubtitleGenEvent> second = run(jobId);
    // The total is still 4 although two chunks remain, so progress is measured against the whole
    // video and does not start over at a plan of two.
    EXPECT_EQ(numbersOf(second, Kind::jobStarted), QList<int>{4});
    EXPECT_EQ(numbersOf(second, Kind::chunkStarted), (QList<int>{2, 3}));
    ASSERT_EQ(second.back().kind, Kind::jobCompleted);
    EXPECT_EQ(second.back().jobId, jobId);
    // Each stored chunk appears once: no line is repeated.
    const QString srt = second.back().text;
    for (int call = 0; call < script.calls; ++call)
        EXPECT_LE(srt.count(QStringLiteral("Line number %1 is").arg(call)), 1) << call;
    EXPECT_EQ(srt.count(QStringLiteral("Line number 0 is spoken")), 1);
    // The second run did call the engine. Without this check, a resume that built the subtitle
    // from stored chunks alone could go unnoticed.
    EXPECT_GT(script.calls, callsBefore);
    EXPECT_EQ(test::await(store.chunkRows(jobId)).size(), 4);
}

TEST_F(GenerationRunTest, WhatAResumeFindsOfTheJob)
{
    const db::SubtitleGenJob cancelled = test::await(store.createJob(video, 3, "whisper-test", "{}", 0));
    test::await(store.markCancelled(cancelled.id));
    // A cancelled job is not revived: the resume answers with one event and does not even look for
    // silences.
    EXPECT_EQ(kinds(run(cancelled.id)), QList<Kind>{Kind::jobCancelled});
    EXPECT_EQ(audio.silenceRuns, 0);

    const db::SubtitleGenJob done = test::await(store.createJob(video, 3, "whisper-test", "{}", 0));
    test::await(store.markCompleted(done.id));
    // A completed job is not reopened either, but here the run starts over under a new job id and
    // finishes as usual.
    const QList<SubtitleGenEvent> fresh = run(done.id);
    EXPECT_NE(fresh.back().jobId, done.id);
    EXPECT_EQ(fresh.back().kind, Kind::jobCompleted);
}

TEST_F(GenerationRunTest, ALoadFailureEndsTheJobBeforeAnyChunk)
{
    script.loadFailure = QStringLiteral("bad model");
    const QList<SubtitleGenEvent> events = run();
    ASSERT_EQ(events.back().kind, Kind::jobFailed);
    // The prefix names the step that failed, and the event and the job row carry the same text.
    EXPECT_EQ(events.back().text, QStringLiteral("load_model: bad model"));
    const qint64 id = events.back().jobId;
    EXPECT_EQ(test::await(store.getJob(id))->lastError, QStringLiteral("load_model: bad model"));
    // The plan is stored before the model is loaded, so the chunk rows already exist. They stay
    // pending because no chunk was tried.
    for (const db::SubtitleGenChunk& c : test::await(store.chunkRows(id)))
        EXPECT_EQ(c.status, QStringLiteral("pending"));
}

// A model the engine cannot read fails the job with its own sentence, at the
// load and in a run alike: never a stretch of "[unintelligible]" that the
// clean-up then drops as a sound, ending in "No speech was heard".
TEST_F(GenerationRunTest, AnUnreadableModelFailsTheJobWithItsCause)
{
    const QString sentence = QStringLiteral(
        "The speech model could not be read: the file is cut short. Download it again from Settings → AI Models.");
    script.unreadableOnLoad = QStringLiteral("the file is cut short");
    QList<SubtitleGenEvent> events = run();
    ASSERT_EQ(events.back().kind, Kind::jobFailed);
    EXPECT_EQ(events.back().text, sentence);
    EXPECT_EQ(test::await(store.getJob(events.back().jobId))->lastError, sentence);

    script.unreadableOnLoad.reset();
    // The run above failed while loading and made no calls, so numbering starts at 0 here and call
    // 1 is the second transcription. The first one succeeds, which puts the failure in the middle
    // of a run.
    script.onCall = [](int call) {
        if (call == 1)
            throw SpeechModelUnreadable(QStringLiteral("the file is cut short"));
    };
    events = run();
    ASSERT_EQ(events.back().kind, Kind::jobFailed);
    EXPECT_EQ(events.back().text, sentence);
    EXPECT_EQ(script.calls, 2) << "no retry of a file that fails the same way, and no later chunk";
    EXPECT_EQ(test::await(store.getJob(events.back().jobId))->status, QStringLiteral("failed"));
}

// Audio that FFmpeg cannot read is told with FFmpeg's reason, never as a
// video in which nobody spoke; audio lost in part still gives a subtitle.
TEST_F(GenerationRunTest, AudioThatCannotBeReadFailsTheJobWithFfmpegsReason)
{
    struct Case {
        const char* name;
        std::optional<QString> failure;
        std::optional<qint64> from;
        std::optional<QString> told;  // none: the job completes
    };
    const QString reason = QStringLiteral("Invalid data found when processing input");
    // The case that completes must stay last. The engine's counter is not reset between cases, and
    // the two failing ones check that it is still 0.
    const Case cases[] = {
        {"FFmpeg fails", reason, std::nullopt,
         QStringLiteral("Couldn't read the audio of ") + video +
             QStringLiteral(", so no subtitle was made. FFmpeg said: ") + reason},
        {"FFmpeg missing", QString(), std::nullopt,
         QStringLiteral("FFmpeg not available — subtitle generation needs FFmpeg/ffprobe to read the audio. Install "
                        "FFmpeg or bundle it (desktop: see README.md \"Bundling FFmpeg\", then rebuild).")},
        {"the end unreadable", reason, 840000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fields are set on every pass, so a limit from one case cannot carry over to the
        // next.
        audio.sampleFailure = c.failure;
        audio.failsOnlyFrom = c.from;
        const QList<SubtitleGenEvent> events = run();
        ASSERT_FALSE(events.isEmpty());
        const db::SubtitleGenJob job = *test::await(store.getJob(events.back().jobId));
        // The last case loses the audio from 840000 ms on. What was heard before that point is
        // enough for a subtitle, so the job completes and the first line must be in it.
        if (!c.told) {
            ASSERT_EQ(events.back().kind, Kind::jobCompleted);
            EXPECT_TRUE(events.back().text.contains(QStringLiteral("Line number 0 is spoken here.")));
            continue;
        }
        ASSERT_EQ(events.back().kind, Kind::jobFailed);
        EXPECT_EQ(events.back().text, *c.told);
        EXPECT_EQ(job.status, QStringLiteral("failed"));
        EXPECT_EQ(job.lastError, *c.told);
        EXPECT_EQ(script.calls, 0) << "nothing was heard because nothing was read";
    }
}

// Timing may lengthen a short last line; it still ends with the audio.
TEST_F(GenerationRunTest, NoCueOutlastsTheAudio)
{
    // One segment from 4500 to 4800 ms in a clip of 5000 ms. The cue is lengthened by 200 ms and
    // then stops at the end of the clip, even if its reading time would call for more.
    audio.duration = 5000;
    audio.gaps.clear();
    script.startMs = 4500;
    script.endMs = 4800;
    const QList<SubtitleGenEvent> events = run();
    ASSERT_EQ(events.back().kind, Kind::jobCompleted);
    EXPECT_TRUE(events.back().text.contains(QStringLiteral("00:00:04,500 --> 00:00:05,000")))
        << events.back().text.toStdString();
}

TEST_F(GenerationRunTest, AChunkWhoseResultCannotBeStoredIsReportedAndTheRunGoesOn)
{
    // A store that refuses the result makes a chunk error.
    test::await(database->runStatement(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE OF srt_json ON subtitle_gen_chunks WHEN NEW.super_chunk_index = 0 "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    // The trigger fires for updates that name srt_json, so the service can still mark chunk 0 as
    // running and then as failed. A trigger on every update would block the failure report as
    // well.
    const QList<SubtitleGenEvent> second = run();
    EXPECT_EQ(kinds(second).count(Kind::chunkError), 1);
    EXPECT_EQ(numbersOf(second, Kind::chunkDone), (QList<int>{1, 2, 3}));
    // The job completes although a chunk is missing, so a completed status does not mean that
    // every chunk row has a result.
    ASSERT_EQ(second.back().kind, Kind::jobCompleted);
    const qint64 id = second.back().jobId;
    const QList<db::SubtitleGenChunk> rows = test::await(store.chunkRows(id));
    EXPECT_EQ(rows[0].status, QStringLiteral("failed"));
    EXPECT_TRUE(rows[0].lastError->contains(QStringLiteral("disk full")));
}

TEST_F(GenerationRunTest, CancellingStopsAtTheNextCheck)
{
    // The database is new for each test, so the first job gets the id 1 and can be named before
    // the run has reported it. The cancel comes while the silences are being sought.
    audio.duringSilences = [this] { service.cancel(1); };
    const QList<SubtitleGenEvent> events = run();
    EXPECT_TRUE(audio.cancelledDuringSilences);
    EXPECT_EQ(events.back().kind, Kind::jobCancelled);
    EXPECT_EQ(events.back().jobId, 1);
    // The plan was stored all the same.
    EXPECT_EQ(test::await(store.getJob(1))->totalSuperChunks, 4);
    EXPECT_EQ(test::await(store.getJob(1))->status, QStringLiteral("cancelled"));
    // The cancel is noticed before the model is loaded, which spares the user the slowest part of
    // the start.
    EXPECT_EQ(script.loads, 0);
}

TEST_F(GenerationRunTest, AnUnreadableDurationSaysWhy)
{
    // A duration of 0 stands for a file that could not be measured. The run then throws a PelError
    // instead of sending a jobFailed event, so callers have to handle both ways of failing.
    audio.duration = 0;
    audio.probeError = QStringLiteral("moov atom not found");
    try {
        run();
        ADD_FAILURE();
    } catch (const PelError& e) {
        EXPECT_TRUE(e.toString().contains(QStringLiteral(". ffprobe said: moov atom not found The file may")));
    }
    // The probe error is still set but holds no text. It must be told as ffprobe returning
    // nothing, not quoted as an empty reason.
    audio.probeError = QString();
    try {
        run();
        ADD_FAILURE();
    } catch (const PelError& e) {
        EXPECT_TRUE(e.toString().contains(QStringLiteral(" ffprobe returned nothing. ")));
    }
    // The probe error is left in place, so this also shows that missing tools are reported ahead
    // of whatever the probe said.
    audio.probe = false;
    try {
        run();
        ADD_FAILURE();
    } catch (const PelError& e) {
        EXPECT_TRUE(e.toString().startsWith(QStringLiteral("FFmpeg not available")));
    }
    // None of the three attempts leaves an open job, or the next start would try to resume a video
    // that cannot be measured.
    EXPECT_TRUE(test::await(store.listOpenJobs()).isEmpty());
}

class GenerationQueueTest : public GenerationRunTest {
protected:
    MemoryPreferences prefs;
    // The queue reads the catalogue through a callback, so a test can replace this list after
    // SetUp and the next entry sees the new one.
    QList<ModelProfile> catalogue{speechProfile()};
    test::TempDir appData;
    InstalledModels installed{appData.path()};
    GeneratedSubtitleSaver saver{*database};
    // Declared last so that it is destroyed first. The queue holds plain pointers to the members
    // above and to the service of the base fixture, and these must still exist while it shuts
    // down.
    std::unique_ptr<SubtitleGenQueue> queue;

    void SetUp() override
    {
        // The model is on disk, so nothing is downloaded.
        const QString model = installed.installedPathSync(speechProfile());
        QDir().mkpath(QFileInfo(model).path());
        QFile f(model);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These bytes are the ones the digest in speechProfile is computed from. Change one
        // without the other and every queue test fails at the check of the model file.
        f.write("model");
        f.close();
        // The downloads link is left unset, because these tests find the model on disk. The test
        // that does download builds its own links.
        SubtitleGenQueueLinks links;
        links.database = &*database;
        links.preferences = &prefs;
        SubtitleGenService* s = &service;
        links.service = [s]() -> QCoro::Task<SubtitleGenService*> { co_return s; };
        links.asrProfiles = [this] { return catalogue; };
        links.installed = &installed;
        links.saver = &saver;
        queue = std::make_unique<SubtitleGenQueue>(links);
    }
    // The item id is fixed at 3, so rows a test makes beforehand need the same id and path to
    // count as jobs of this request. The translate flag is part of the comparison too.
    SubtitleGenRequest request(const QString& path, bool translate = false)
    {
        SubtitleGenRequest r;
        r.itemId = 3;
        r.path = path;
        r.label = QFileInfo(path).fileName();
        r.languageCode = QStringLiteral("en");
        r.languageLabel = QStringLiteral("English");
        r.translateToEnglish = translate;
        return r;
    }
    void waitIdle()
    {
        // The spy is set up before the queue is asked, so a signal sent in between is recorded. A
        // queue that is already idle sends no further signal, and waiting for one would run into
        // the 20 second limit.
        QSignalSpy idle(queue.get(), &SubtitleGenQueue::becameIdle);
        if (!queue->idle()) {
            ASSERT_TRUE(idle.wait(20000));
        }
    }
    QList<SubtitleGenRunStatus> statuses() const
    {
        QList<SubtitleGenRunStatus> out;
        for (const SubtitleGenQueueEntry& e : queue->state())
            out << e.status;
        return out;
    }
};

TEST_F(GenerationQueueTest, AQueuedVideoEndsAsASubtitleBesideIt)
{
    // The result is the number of requests taken in. The second argument allows several files at
    // once; with false they run one after the other.
    EXPECT_EQ(test::await(queue->enqueue({request(video)}, true)), 1);
    waitIdle();
    ASSERT_EQ(statuses(), QList<SubtitleGenRunStatus>{SubtitleGenRunStatus::completed});
    const SubtitleGenQueueEntry e = queue->state().front();
    EXPECT_EQ(e.key, QStringLiteral("r0"));
    EXPECT_EQ(e.totalChunks, 4);
    EXPECT_EQ(e.chunksDone, 4);
    // The stage text belongs to a running entry and must be gone at the end, or the finished row
    // would still claim to be listening.
    EXPECT_FALSE(e.stageText);
    EXPECT_TRUE(QFile::exists(media.filePath(QStringLiteral("Film.en.srt"))));
    EXPECT_EQ(test::await(store.getJob(*e.jobId))->status, QStringLiteral("completed"));
    EXPECT_EQ(test::await(store.pendingReviewItems()).size(), 1);
}

TEST_F(GenerationQueueTest, JobRowsAreReusedOnlyWhenTheyFit)
{
    // An unfinished job of the same video and choices is taken up again...
    const SubtitleGenJobSettings fits = jobSettingsFor(request(video), "whisper-test", {});
    const qint64 open = test::await(store.createJob(video, 3, "whisper-test", fits.toJsonText(), 0)).id;
    // ...one with another translate flag is not.
    test::await(queue->enqueue({request(video), request(video), request(video, true)}, false));
    const SubtitleGenQueueState state = queue->state();
    ASSERT_EQ(state.size(), 3);
    EXPECT_EQ(state[0].jobId, open);
    // The second request is identical to the first, but the first already holds the open row.
    // Sharing it would let two entries write the chunks of one job.
    EXPECT_NE(state[1].jobId, open);
    EXPECT_NE(state[2].jobId, open);
    EXPECT_NE(state[1].jobId, state[2].jobId);
    // Cancelled while queued: at once, and so is its row.
    queue->cancel(state[2].key);
    // Checked without going back to the event loop, so the entry itself must change within the
    // cancel call. Running one file at a time keeps the third entry queued until then.
    EXPECT_EQ(queue->state()[2].status, SubtitleGenRunStatus::cancelled);
    waitIdle();
    EXPECT_EQ(test::await(store.getJob(*state[2].jobId))->status, QStringLiteral("cancelled"));
    EXPECT_EQ(statuses()[0], SubtitleGenRunStatus::completed);
    // Clears cancelled entries as well as completed ones, so nothing is left of the three.
    queue->clearFinished();
    EXPECT_TRUE(queue->state().isEmpty());
}

TEST_F(GenerationQueueTest, WorkersFollowTheFilesAtOnceSetting)
{
    // Five files against a limit of 3, so there is more work than workers and the limit is what
    // holds the number down.
    prefs.values.insert(tessalykeys::filesAtOnce.name(), qint64(3));
    QList<SubtitleGenRequest> five;
    for (int i = 0; i < 5; ++i)
        five << request(media.write(QStringLiteral("v%1.mkv").arg(i), "v"));
    int most = 0;
    // Counts the entries that are neither queued nor finished at each change and keeps the highest
    // number. Looking once at the end would find nothing busy.
    QObject::connect(queue.get(), &SubtitleGenQueue::stateChanged, [&] {
        int busy = 0;
        for (const SubtitleGenQueueEntry& e : queue->state())
            busy += (e.status != SubtitleGenRunStatus::queued && !e.terminal()) ? 1 : 0;
        most = std::max(most, busy);
    });
    test::await(queue->enqueue(five, true));
    waitIdle();
    EXPECT_EQ(most, 3);
    EXPECT_EQ(statuses().count(SubtitleGenRunStatus::completed), 5);

    most = 0;
    queue->clearFinished();
    // The setting is still 3, yet with false no more than one file runs at a time. The argument
    // therefore overrides the preference.
    test::await(queue->enqueue(five, false));
    waitIdle();
    EXPECT_EQ(most, 1);
}

TEST_F(GenerationQueueTest, AMissingModelOrCatalogueFailsTheEntry)
{
    // SetUp installed the model of another profile, so the only one on offer is not on disk. With
    // online mode off, the entry must fail with advice instead of starting a download.
    catalogue = {speechProfile(QStringLiteral("whisper-other"))};
    prefs.values.insert(QStringLiteral("use_online_mode"), false);
    test::await(queue->enqueue({request(video)}, true));
    waitIdle();
    const QString text = QStringLiteral(
        "Whisper Test needs to download first, which requires online mode. Enable "
        "Online Mode (or download it from Settings → AI Models) and try again.");
    EXPECT_EQ(queue->state()[0].status, SubtitleGenRunStatus::failed);
    EXPECT_EQ(queue->state()[0].message, text);
    EXPECT_EQ(test::await(store.getJob(*queue->state()[0].jobId))->lastError, text);

    // Online mode is still off, but the message speaks of the missing source. That problem is
    // reported first, because going online would not solve it.
    catalogue = {speechProfile(QStringLiteral("local"), false)};
    test::await(queue->enqueue({request(video)}, true));
    waitIdle();
    EXPECT_TRUE(
        queue->state()[1].message->endsWith(QStringLiteral("has no download source configured yet. Set one "
                                                           "up in Settings → AI Models, then start "
                                                           "generation.")));

    catalogue.clear();
    test::await(queue->enqueue({request(video)}, true));
    waitIdle();
    // The entries of the earlier attempts were not cleared, so each new one is found at the next
    // index.
    EXPECT_EQ(queue->state()[2].message, QStringLiteral("No ASR profile available in the catalog."));
}

// A download that cannot reach its server tells the user what is missing and
// what to do; the transport's words stay in the log.
TEST_F(GenerationQueueTest, AModelThatCannotBeDownloadedSaysWhatToDo)
{
    // The address leads to a port on the local machine where no server is expected, so the
    // download fails without any outside network. The other id keeps the profile apart from the
    // model that SetUp installed.
    ModelProfile unreachable = speechProfile(QStringLiteral("whisper-far"));
    unreachable.downloadUrl = QStringLiteral("https://127.0.0.1:9/ggml-far.bin");
    catalogue = {unreachable};
    ModelTransferOptions options;
    // Limits the wait to two seconds where the system lets the connection hang instead of refusing
    // it.
    options.connectTimeout = std::chrono::milliseconds(2000);
    ModelDownloadService downloads(appData.path(), &prefs, {}, nullptr, options);
    SubtitleGenQueueLinks links;
    links.database = &*database;
    links.preferences = &prefs;
    SubtitleGenService* s = &service;
    links.service = [s]() -> QCoro::Task<SubtitleGenService*> { co_return s; };
    links.asrProfiles = [this] { return catalogue; };
    links.installed = &installed;
    links.downloads = &downloads;
    links.saver = &saver;
    // Replaces the queue from SetUp, whose links had no download service.
    queue = std::make_unique<SubtitleGenQueue>(links);
    test::await(queue->enqueue({request(video)}, true));
    waitIdle();
    EXPECT_EQ(queue->state()[0].status, SubtitleGenRunStatus::failed);
    EXPECT_EQ(queue->state()[0].message, kModelNotInstalledText);
    EXPECT_EQ(kModelNotInstalledText, QStringLiteral("The speech model is not installed. Download it from Settings → "
                                                     "AI Models, or work offline with a model file you add."));
    // The queue belongs to the fixture and would outlive the download service, which is local to
    // this test. It has to go first, or it would be left with a dangling pointer.
    queue.reset();
}

// A file put in the models folder by hand is checked as a download is: one
// whose digest differs from the catalogue's is not used.
TEST_F(GenerationQueueTest, AModelFileAddedByHandIsCheckedAgainstItsDigest)
{
    const QString model = installed.installedPathSync(speechProfile());
    QFile f(model);
    // Overwrites the model that SetUp wrote, so the file sits at the expected path under the
    // expected name and just its contents are wrong.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("something else");
    f.close();
    test::await(queue->enqueue({request(video)}, true));
    waitIdle();
    EXPECT_EQ(queue->state()[0].status, SubtitleGenRunStatus::failed);
    EXPECT_EQ(queue->state()[0].message,
              QStringLiteral("The speech model could not be read: its contents are not those of the published Whisper "
                             "Test model. Download it again from Settings → AI Models."));
    // The digest is compared before the engine sees the file, so a wrong model is not even opened
    // for loading.
    EXPECT_EQ(script.loads, 0);
}

TEST_F(GenerationQueueTest, CancellingARunningEntryWaitsForTheRun)
{
    SubtitleGenQueue* q = queue.get();
    // The cancel comes from inside the first transcription, so the run is certainly under way. It
    // captures a plain pointer, because the queue stays alive until the entry has ended.
    script.onCall = [q](int call) {
        if (call == 0)
            q->cancelAll();
    };
    test::await(queue->enqueue({request(video)}, true));
    waitIdle();
    const SubtitleGenQueueEntry e = queue->state().front();
    EXPECT_EQ(e.status, SubtitleGenRunStatus::cancelled);
    EXPECT_EQ(test::await(store.getJob(*e.jobId))->status, QStringLiteral("cancelled"));
    // The chunk that was being transcribed may still finish, but no subtitle is saved from a
    // cancelled run.
    EXPECT_FALSE(QFile::exists(media.filePath(QStringLiteral("Film.en.srt"))));
}

TEST_F(GenerationQueueTest, ResumeQueuesUnfinishedRowsOldestFirst)
{
    const QString second = media.write(QStringLiteral("Second.mkv"), "v");
    // The row meant to be newer is created first and so has the lower id. Setting the other row's
    // creation time back by 3600 makes the two orders disagree, which shows that time decides and
    // not the id.
    const qint64 newer = test::await(store.createJob(second, 4, "whisper-test", "{}", 0)).id;
    const qint64 older = test::await(store.createJob(video, 3, "whisper-test", "{}", 0)).id;
    test::await(database->execute(QStringLiteral("UPDATE subtitle_gen_jobs SET created_at = created_at - 3600 "
                                                 "WHERE id = ?"),
                                  db::Values{db::Value(older)}));
    // This file is never written to disk. Its row is not queued, which is why the count is 2, and
    // it gets the reason as its error instead of being passed over in silence.
    const qint64 gone = test::await(store.createJob(media.filePath("Gone.mkv"), 5, "whisper-test", "{}", 0)).id;

    EXPECT_EQ(test::await(queue->resumePersisted()), 2);
    const SubtitleGenQueueState state = queue->state();
    ASSERT_EQ(state.size(), 2);
    EXPECT_EQ(state[0].jobId, older);
    EXPECT_EQ(state[1].jobId, newer);
    // The stored settings are an empty object, so the request is rebuilt from defaults: no
    // language gives "Auto" and translation is off. The model comes from its own column of the
    // row.
    EXPECT_EQ(state[0].request.languageLabel, QStringLiteral("Auto"));
    EXPECT_EQ(state[0].request.modelProfileId, QStringLiteral("whisper-test"));
    EXPECT_FALSE(state[0].request.translateToEnglish);
    EXPECT_EQ(test::await(store.getJob(gone))->lastError,
              QStringLiteral("The file is no longer at ") + media.filePath("Gone.mkv"));
    // Rows already running in the queue are passed over.
    EXPECT_EQ(test::await(queue->resumePersisted(test::await(store.listOpenJobs()))), 0);
    waitIdle();
    EXPECT_EQ(statuses(),
              (QList<SubtitleGenRunStatus>{SubtitleGenRunStatus::completed, SubtitleGenRunStatus::completed}));
}

}  // namespace
}  // namespace pel
