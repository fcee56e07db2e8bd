// SPDX-License-Identifier: GPL-3.0-or-later
// The built libauris-cpu.so with the real engine linked in, as the program
// uses it: a tiny model of random weights made here, five seconds of espeak-ng
// speech, the inference worker, the crash guard, the probe child and one
// generation job. Of such a model only what holds for any weights is checked.
// Without an engine in the library every test here skips, saying so.
#include "core/log/Log.h"
#include "core/process/ChildProcesses.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "subtitles/engine/BackendGuard.h"
#include "subtitles/engine/BackendProber.h"
#include "subtitles/engine/InferenceWorker.h"
#include "subtitles/engine/SpeechEngine.h"
#include "subtitles/generation/AudioExtraction.h"
#include "subtitles/generation/GeneratedSubtitleSaver.h"
#include "subtitles/generation/SubtitleGenJobStore.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/generation/SubtitleGenService.h"
#include "subtitles/models/InstalledModels.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/native/auris/ModelFiles.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <chrono>

namespace pel {
namespace {

using namespace std::chrono_literals;
using Kind = SubtitleGenEvent::Kind;

#ifdef PEL_AURIS_ENGINE
const QString kEngine = QStringLiteral(PEL_AURIS_ENGINE);
#else
const QString kEngine = QStringLiteral("none");
#endif

class RealEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef PEL_AURIS_LIBRARY
        if (kEngine == QLatin1String("none"))
            GTEST_SKIP() << "no speech engine is linked into libauris-cpu.so here; configure with "
                            "-DPEL_WHISPER_PREFIX=<a whisper.cpp installation> to run these";
        QDir().mkpath(libs);
        QFile::link(QStringLiteral(PEL_AURIS_LIBRARY), QDir(libs).filePath(QStringLiteral("libauris-cpu.so")));
#else
        GTEST_SKIP() << "libauris-cpu.so is not built here (no engine headers)";
#endif
    }
    // Written once per run: the same bytes each time.
    static QString model()
    {
        static const QString path = QString::fromStdString(
            test::writeModelFile("speaking.bin", test::TinyWhisperModel(test::speakingShape()).bytes()));
        return path;
    }
    static QList<float> speech()
    {
        const std::vector<float> samples = test::spokenSamples(5);
        return QList<float>(samples.begin(), samples.end());
    }
    QString brokenModel(qint64 keep)
    {
        QFile whole(model());
        EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        return dir.write(QStringLiteral("broken.bin"), bytes.left(keep < 0 ? bytes.size() + keep : keep));
    }
    static ModelProfile profile(const QString& sha256 = {})
    {
        ModelProfile p;
        p.profileId = QStringLiteral("whisper-tiny-test");
        p.displayName = QStringLiteral("Whisper Tiny Test");
        p.modelFamily = QStringLiteral("whisper");
        p.role = ModelRole::asr;
        p.hfRepo = QStringLiteral("repo");
        p.hfCommit = QStringLiteral("commit");
        p.hfFile = QStringLiteral("ggml-tiny-test.bin");
        p.downloadUrl = QStringLiteral("https://example.org/ggml-tiny-test.bin");
        p.sha256 = sha256.isEmpty() ? QString(64, u'a') : sha256;
        return p;
    }
    SpeechRuntime runtime() const
    {
        SpeechRuntime r;
        r.appDataDir = dir.path();
        r.probes.libraryFolder = libs;
        r.probes.program = QStringLiteral(PEL_SPEECH_CHILD);
        r.graphics.lspciProgram = QStringLiteral("/nonexistent/lspci");
        r.graphics.drmFolder = dir.filePath(QStringLiteral("no-drm"));
        // Four engine threads, the fewest the worker uses: a busy machine
        // slows a run with many spinning threads far more than one with few.
        r.logicalProcessors = 4;
        return r;
    }
    WhisperEngine::Options options() const
    {
        WhisperEngine::Options o;
        o.libraryFolder = libs;
        o.guard.emplace(dir.filePath(QStringLiteral("guard.json")), QString());
        o.logicalProcessors = 4;
        return o;
    }
    GuardState guard() const
    {
        return WhisperBackendGuard(dir.filePath(QStringLiteral("guard.json"))).read();
    }

    test::TempDir dir;
    QString libs = dir.filePath(QStringLiteral("libs"));
};

void expectInside(const QList<TranscriptSegment>& segments, qint64 durationMs)
{
    for (const TranscriptSegment& s : segments) {
        EXPECT_GE(s.startMs, 0);
        EXPECT_LE(s.startMs, s.endMs);
        EXPECT_LE(s.endMs, durationMs);
        if (s.confidence) {
            EXPECT_GE(*s.confidence, 0.0);
            EXPECT_LE(*s.confidence, 1.0);
        }
    }
}

TEST_F(RealEngineTest, LoadsTheModelAndTranscribesSpeechInsideTheAudio)
{
    const QList<float> samples = speech();
    ASSERT_EQ(samples.size(), 5 * 16000) << "espeak-ng is needed to speak the test's sentence";
    WhisperEngine engine(options());
    engine.load(model());
    EXPECT_EQ(engine.backend(), WhisperBackend::cpu);
    EXPECT_EQ(guard().pending, std::nullopt);
    // One engine thread: the engine's threads wait by spinning, which a busy
    // machine punishes more the more of them there are.
    TranscriptionParams detect;
    detect.threads = 1;
    const QList<TranscriptSegment> detected = engine.transcribe(samples, detect);
    TranscriptionParams english = detect;
    english.language = QStringLiteral("en");
    const QList<TranscriptSegment> told = engine.transcribe(samples, english);
    expectInside(detected, 5000);
    expectInside(told, 5000);
    engine.dispose();
    EXPECT_FALSE(engine.loaded());
}

// Through the worker, as a job loads: a model cut short or damaged fails the
// load as an unreadable model, with the file's own fault named, and the crash
// guard keeps no mark of it.
TEST_F(RealEngineTest, TruncatedAndCorruptModelsAreRefusedWithAClearError)
{
    QFile whole(model());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QByteArray renamed = whole.readAll();
    renamed[renamed.indexOf("encoder.positional_embedding")] = 'X';
    const struct {
        const char* label;
        QString path;
        const char* cause;
    } cases[] = {
        {"cut to 1000 bytes", brokenModel(1000), "the file is cut short"},
        {"one byte short", brokenModel(-1), "the file is cut short"},
        {"a tensor the engine does not know", dir.write(QStringLiteral("renamed.bin"), renamed),
         "the engine could not read the file"},
    };
    InferenceClient client(runtime());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            test::await(client.loadModel(profile(), c.path));
            ADD_FAILURE() << "loaded";
        } catch (const SpeechModelUnreadable& e) {
            EXPECT_TRUE(e.cause().startsWith(QLatin1String(c.cause))) << e.cause().toStdString();
            EXPECT_TRUE(e.toString().startsWith(QStringLiteral("The speech model could not be read: ")));
            EXPECT_TRUE(e.toString().endsWith(QStringLiteral(" Download it again from Settings → AI Models.")));
        }
    }
    const GuardState g = speechGuardState(dir.path());
    EXPECT_EQ(g.pending, std::nullopt);
    EXPECT_EQ(g.crashCount, 0);
    // The worker is still good for a whole model.
    const QString key = test::await(client.loadModel(profile(), model()));
    expectInside(test::await(client.transcribe(speech(), {}, key)), 5000);
    test::await(client.dispose());
}

// A load in a process of its own, as the guard sees it: a good load leaves
// no mark and no count; a refused model is a failure, not a crash.
TEST_F(RealEngineTest, TheCrashGuardSeesRealLoads)
{
    const auto load = [&](const QString& modelPath) {
        QProcess child;
        child.start(QStringLiteral(PEL_SPEECH_CHILD), {dir.path(), libs, modelPath});
        EXPECT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        return std::make_pair(child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode(), out);
    };
    EXPECT_EQ(load(model()), std::make_pair(0, QStringLiteral("cpu")));
    GuardState g = speechGuardState(dir.path());
    EXPECT_EQ(g.pending, std::nullopt);
    EXPECT_EQ(g.crashCount, 0);

    const auto [code, out] = load(brokenModel(1000));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(out.startsWith(QStringLiteral("The speech model could not be read: the file is cut short")))
        << out.toStdString();
    g = speechGuardState(dir.path());
    EXPECT_EQ(g.pending, std::nullopt);
    EXPECT_EQ(g.crashCount, 0);
}

// The probe child loads the model on the build it tests and is stopped at
// its limit when it takes longer.
TEST_F(RealEngineTest, TheProbeChildLoadsTheModelAndIsStoppedAtItsLimit)
{
    const auto settings = [&](std::chrono::milliseconds limit) {
        ProbeSettings s;
        s.program = QStringLiteral(PEL_SPEECH_CHILD);
        s.libraryFolder = libs;
        s.environment = QProcessEnvironment::systemEnvironment();
        s.environment.insert(QStringLiteral("PEL_APPIMAGE_LD_LIBRARY_PATH"), libs);
        s.limit = limit;
        return s;
    };
    const QString cache = dir.filePath(QStringLiteral("whisper_backend_probe.json"));
    BackendProber prober(model(), cache, settings(60000ms));
    EXPECT_EQ(test::await(prober.probeBackend(WhisperBackend::cpu)), std::optional<bool>(true));

    LogCapture log;
    BackendProber hurried(model(), cache, settings(1ms));
    EXPECT_EQ(test::await(hurried.probeBackend(WhisperBackend::cpu)), std::optional<bool>(false));
    EXPECT_TRUE(log.contains(QStringLiteral("BackendProber: cpu timed out")));
}

ToolResolver fixedTool(const QString& path)
{
    return [path]() -> std::optional<QString> { return path; };
}

// A five-second video whose sound is the spoken sentence.
QString makeVideo(test::TempDir& media)
{
    const QString wav = media.filePath(QStringLiteral("speech.wav"));
    const QString video = media.filePath(QStringLiteral("Film.mkv"));
    QProcess speak;
    speak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav,
                                              QStringLiteral("The river was quiet this morning, and the boats stayed "
                                                             "in the harbour until the fog had lifted.")});
    if (!speak.waitForFinished(30000) || speak.exitCode() != 0)
        return {};
    QProcess ffmpeg;
    ffmpeg.start(test::ffmpegPath(),
                 {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=black:s=32x32:r=5:d=5"),
                  QStringLiteral("-i"), wav, QStringLiteral("-af"), QStringLiteral("apad"), QStringLiteral("-t"),
                  QStringLiteral("5"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"),
                  QStringLiteral("pcm_s16le"), video});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return video;
}

// Calls through to the worker's engine; may cancel the job while a
// transcription is under way.
class CountingEngine final : public GenerationEngine {
public:
    CountingEngine(SpeechEngineService* service, std::function<void()> duringFirst)
        : m_inner(service), m_duringFirst(std::move(duringFirst))
    {}
    QCoro::Task<std::optional<LoadOutlook>> loadOutlook(ModelProfile p) override { return m_inner.loadOutlook(p); }
    QCoro::Task<> load(ModelProfile p, QString path) override { return m_inner.load(p, path); }
    QCoro::Task<QList<TranscriptSegment>> transcribe(QList<float> samples, TranscriptionParams params) override
    {
        ++calls;
        if (calls == 1 && m_duringFirst)
            m_duringFirst();
        return m_inner.transcribe(std::move(samples), std::move(params));
    }
    static inline int calls = 0;

private:
    WorkerGenerationEngine m_inner;
    std::function<void()> m_duringFirst;
};

class RealGenerationTest : public RealEngineTest {
protected:
    void SetUp() override
    {
        RealEngineTest::SetUp();
        if (IsSkipped())
            return;
        video = makeVideo(media);
        ASSERT_FALSE(video.isEmpty()) << "espeak-ng and ffmpeg are needed to make the test's video";
        CountingEngine::calls = 0;
    }
    dbtest::StartupDatabase database;
    test::TempDir media;
    QString video;
    ChildProcesses children;
    AudioExtraction extraction{&children, fixedTool(test::ffprobePath()), fixedTool(test::ffmpegPath())};
    ExtractionAudio audio{&extraction, fixedTool(test::ffprobePath())};
    InferenceClient client{runtime()};
    SpeechEngineService speech{&client};
    std::function<void()> duringFirst;
    SubtitleGenService service{*database, audio,
                               [this] { return std::make_unique<CountingEngine>(&speech, duringFirst); }};
};

// One job as the program runs it: the queue checks the model file in the
// models folder against its digest, extracts the audio with FFmpeg,
// transcribes it with the real engine and writes the subtitle beside the
// video. Random weights may hear words or nothing: either way the job ends
// with a subtitle inside the video's five seconds, or with the no-speech
// sentence, and never with a raw error.
TEST_F(RealGenerationTest, OneJobEndToEndWritesTheSubtitleBesideTheVideo)
{
    QFile file(model());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    test::TempDir appData;
    InstalledModels installed{appData.path()};
    const QString placed = installed.installedPathSync(profile(digest));
    QDir().mkpath(QFileInfo(placed).path());
    ASSERT_TRUE(QFile::copy(model(), placed));
    MemoryPreferences prefs;
    GeneratedSubtitleSaver saver{*database};
    SubtitleGenQueueLinks links;
    links.database = &*database;
    links.preferences = &prefs;
    SubtitleGenService* s = &service;
    links.service = [s]() -> QCoro::Task<SubtitleGenService*> { co_return s; };
    links.asrProfiles = [digest] { return QList<ModelProfile>{profile(digest)}; };
    links.installed = &installed;
    links.saver = &saver;
    SubtitleGenQueue queue(links);
    SubtitleGenRequest request;
    request.itemId = 3;
    request.path = video;
    request.label = QStringLiteral("Film.mkv");
    request.languageCode = QStringLiteral("en");
    request.languageLabel = QStringLiteral("English");
    QSignalSpy idle(&queue, &SubtitleGenQueue::becameIdle);
    test::await(queue.enqueue({request}, true));
    if (!queue.idle()) {
        ASSERT_TRUE(idle.wait(120000));
    }
    ASSERT_EQ(queue.state().size(), 1);
    const SubtitleGenQueueEntry e = queue.state().front();
    EXPECT_GE(CountingEngine::calls, 1);
    if (e.status == SubtitleGenRunStatus::failed) {
        EXPECT_EQ(e.message, QStringLiteral("No speech was heard in this video, so no subtitle was saved."));
        return;
    }
    ASSERT_EQ(e.status, SubtitleGenRunStatus::completed) << e.message.value_or(QString()).toStdString();
    const QString srtPath = media.filePath(QStringLiteral("Film.en.srt"));
    ASSERT_TRUE(QFile::exists(srtPath));
    QFile srt(srtPath);
    ASSERT_TRUE(srt.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(srt.readAll());
    const QRegularExpression cue(
        QStringLiteral("(\\d\\d):(\\d\\d):(\\d\\d),(\\d\\d\\d) --> (\\d\\d):(\\d\\d):(\\d\\d),(\\d\\d\\d)"));
    int cues = 0;
    for (auto it = cue.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto ms = [&m](int at) {
            return ((m.captured(at).toLongLong() * 60 + m.captured(at + 1).toLongLong()) * 60 +
                    m.captured(at + 2).toLongLong()) *
                       1000 +
                   m.captured(at + 3).toLongLong();
        };
        EXPECT_LE(ms(1), ms(5));
        EXPECT_LE(ms(5), 5000) << m.captured(0).toStdString();
        ++cues;
    }
    EXPECT_GE(cues, 1) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("[unintelligible]")));
    EXPECT_EQ(test::await(SubtitleGenJobStore(*database).pendingReviewItems()).size(), 1);
}

// Cancelled while the engine transcribes its first sub-chunk: that one
// finishes, no other starts, and the job ends cancelled within its bound.
TEST_F(RealGenerationTest, CancelMidRunStopsAtTheNextSubChunk)
{
    std::optional<qint64> jobId;
    QElapsedTimer sinceCancel;
    duringFirst = [&] {
        sinceCancel.start();
        service.cancel(*jobId);
    };
    SubtitleGenJobSettings settings;
    settings.modelProfileId = profile().profileId;
    settings.chunkPlan.subChunkMs = 1000;
    settings.transcribe.threads = 1;
    QList<SubtitleGenEvent> events;
    const SubtitleGenEventSink sink = [&](const SubtitleGenEvent& e) {
        jobId = e.jobId;
        events << e;
        return true;
    };
    ModelProfile unchecked = profile();
    test::await(service.run(video, 3, model(), unchecked, settings, std::nullopt, sink));
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.back().kind, Kind::jobCancelled);
    EXPECT_EQ(CountingEngine::calls, 1);
    // The bound is the one sub-chunk in flight: about a second on an idle
    // machine, far more when the machine is shared.
    EXPECT_LT(sinceCancel.elapsed(), 120000);
    EXPECT_EQ(test::await(SubtitleGenJobStore(*database).getJob(*jobId))->status, QStringLiteral("cancelled"));
}

}  // namespace
}  // namespace pel
