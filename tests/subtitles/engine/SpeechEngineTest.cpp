// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/engine/InferenceWorker.h"
#include "subtitles/engine/SpeechEngine.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "tests/subtitles/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>

namespace pel {
namespace {

using B = WhisperBackend;
namespace fw = fakewhisper;

ModelProfile whisperProfile(const QString& id = QStringLiteral("whisper-test"))
{
    ModelProfile p;
    p.profileId = id;
    p.displayName = QStringLiteral("Whisper Test");
    p.modelFamily = QStringLiteral("whisper");
    p.role = ModelRole::asr;
    p.hfRepo = QStringLiteral("repo");
    p.hfCommit = QStringLiteral("commit");
    p.hfFile = QStringLiteral("ggml-test.bin");
    p.downloadUrl = QStringLiteral("https://example.org/ggml-test.bin");
    p.sha256 = QString(64, u'a');
    return p;
}

class SpeechEngineTest : public ::testing::Test {
protected:
    // One variant for every backend, linked into a folder of its own.
    QString folderOf(const char* variant, std::vector<std::pair<const char*, const char*>> builds = {})
    {
        if (builds.empty())
            builds = {{"cuda", variant}, {"vulkan", variant}, {"cpu", variant}};
        return test::makeLibraryFolder(dir.filePath(QLatin1String(variant) + QString::number(++m_folders)), builds);
    }
    WhisperEngine::Options options(const QString& folder, bool withGuard = true)
    {
        WhisperEngine::Options o;
        o.libraryFolder = folder;
        o.processFingerprint = QStringLiteral("fp");
        if (withGuard)
            o.guard.emplace(dir.filePath(QStringLiteral("guard.json")), QString());
        return o;
    }
    test::TempDir dir;
    QString model = dir.write(QStringLiteral("ggml-test.bin"), "model");
    int m_folders = 0;
};

TEST_F(SpeechEngineTest, LoadsOnTheBestBackendAndReadsSegments)
{
    const QString folder = folderOf(fw::kOk);
    WhisperEngine engine(options(folder));
    engine.load(model);
    EXPECT_EQ(engine.backend(), B::cuda);
    const QString lib = folder + QStringLiteral("/libauris-cuda.so");
    EXPECT_EQ(test::fakeStat(lib, "last_use_gpu"), 1);
    const GuardState guard = WhisperBackendGuard(dir.filePath(QStringLiteral("guard.json"))).read();
    EXPECT_EQ(guard.pending, std::nullopt);
    EXPECT_EQ(guard.warmedGpu, QStringLiteral("fp"));

    std::vector<float> samples(112000, 0.f);  // 7 s
    TranscriptionParams params;
    const QList<TranscriptSegment> segments = engine.transcribe(samples, params);
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[0].startMs, 0);
    EXPECT_EQ(segments[0].endMs, 3000);
    EXPECT_EQ(segments[2].endMs, 7000);
    EXPECT_EQ(segments[1].text, QStringLiteral("fake segment 1 (auto)"));  // no language: detection
    EXPECT_EQ(segments[0].confidence, std::nullopt);                       // no tokens
    ASSERT_TRUE(segments[2].confidence);
    EXPECT_NEAR(*segments[2].confidence, 0.3, 1e-6);
    EXPECT_EQ(test::fakeStat(lib, "last_strategy"), 0);
    EXPECT_EQ(test::fakeStat(lib, "last_silenced"), 1);

    params.language = QStringLiteral("de");
    params.translate = true;
    params.maxTokensPerSegment = 12;
    params.temperature = 0.4;
    params.threads = 3;
    EXPECT_EQ(engine.transcribe(samples, params)[0].text, QStringLiteral("fake segment 0 (de, translated)"));
    EXPECT_EQ(test::fakeStat(lib, "last_threads"), 3);
    EXPECT_EQ(test::fakeStat(lib, "last_max_tokens"), 12);

    const int64_t fullCalls = test::fakeStat(lib, "full_calls");
    EXPECT_TRUE(engine.transcribe({}, params).isEmpty());
    EXPECT_EQ(test::fakeStat(lib, "full_calls"), fullCalls);

    EXPECT_THROW(engine.load(model), PelError);
    const int64_t live = test::fakeStat(lib, "live_contexts");
    engine.dispose();
    EXPECT_EQ(test::fakeStat(lib, "live_contexts"), live - 1);
    EXPECT_THROW(engine.transcribe(samples, params), PelError);
}

TEST_F(SpeechEngineTest, ThreadsAndTimesAreKeptInRange)
{
    EXPECT_EQ(speechThreadsFor(0, 8), 4);
    EXPECT_EQ(speechThreadsFor(0, 64), 16);
    EXPECT_EQ(speechThreadsFor(0, 1), 4);
    EXPECT_EQ(speechThreadsFor(6, 64), 6);
}

TEST_F(SpeechEngineTest, FailuresOfALoadClearTheMarkAndNameTheCause)
{
    const struct {
        const char* variant;
        const char* message;
    } cases[] = {
        {fw::kOldApi,
         "WhisperEngine: shim API too old — binary reports v1 but this build needs at least v2. Update the "
         "bundled auris-* libraries."},
        {fw::kInitFails,
         "The speech model could not be read: the engine could not read the file. Download it again "
         "from Settings → AI Models."},
        {fw::kNoFull, "undefined symbol: pel_whisper_full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        WhisperEngine engine(options(folderOf(c.variant)));
        try {
            engine.load(model);
            ADD_FAILURE();
        } catch (const std::exception& e) {
            EXPECT_TRUE(errorText(e).contains(QString::fromUtf8(c.message))) << e.what();
        }
        const GuardState g = WhisperBackendGuard(dir.filePath(QStringLiteral("guard.json"))).read();
        EXPECT_EQ(g.pending, std::nullopt);
        EXPECT_EQ(g.crashCount, 0);
    }
}

TEST_F(SpeechEngineTest, ChoiceLeavesOutBlockedAndUnconfirmedBackends)
{
    const QString folder = folderOf(fw::kOk);
    WhisperBackendGuard(dir.filePath(QStringLiteral("guard.json"))).write(GuardState{{B::cuda}, {}, {}, {}, 0, {}});
    WhisperEngine blocked(options(folder));
    blocked.load(model);
    EXPECT_EQ(blocked.backend(), B::vulkan);

    auto o = options(folder);
    o.confirmed = {B::cpu};
    WhisperEngine unconfirmed(o);
    unconfirmed.load(model);
    EXPECT_EQ(unconfirmed.backend(), B::cpu);
    EXPECT_EQ(test::fakeStat(folder + QStringLiteral("/libauris-cpu.so"), "last_use_gpu"), 0);

    // Without the GPU-aware initialiser the default one runs.
    WhisperEngine plain(options(folderOf(fw::kNoGpuInit, {{"cpu", fw::kNoGpuInit}}), false));
    plain.load(model);
    EXPECT_EQ(test::fakeStat(QString::fromStdString(fw::libraryPath(fw::kNoGpuInit, "cpu")), "last_use_gpu"), -1);
}

TEST_F(SpeechEngineTest, TwoCrashesDisableTranscription)
{
    const QString guardPath = dir.filePath(QStringLiteral("guard.json"));
    WhisperBackendGuard(guardPath).write(GuardState{{B::vulkan}, {}, {}, B::vulkan, 2, {}});
    WhisperEngine engine(options(folderOf(fw::kOk)));
    try {
        engine.load(model);
        ADD_FAILURE();
    } catch (const PelError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Transcription is disabled on this machine: loading the speech model "
                                               "has crashed PEL 2 times, most recently "
                                               "on the Vulkan (cross-vendor GPU) backend. This is usually a "
                                               "graphics-driver fault. Update your graphics "
                                               "drivers, then re-enable hardware acceleration to try again."));
    }
    EXPECT_TRUE(
        transcriptionDisabledMessage(GuardState{{}, {}, {}, {}, 2, {}}).contains(QStringLiteral("on the GPU backend")));
}

TEST_F(SpeechEngineTest, MockEngineGivesPlaceholderCues)
{
    MockSpeechEngine mock(whisperProfile(QStringLiteral("m")), 0);
    const std::vector<float> samples(112000);
    const QList<TranscriptSegment> cues = mock.transcribe(samples, {});
    ASSERT_EQ(cues.size(), 3);
    EXPECT_EQ(cues[2].startMs, 6000);
    EXPECT_EQ(cues[2].endMs, 7000);
    EXPECT_EQ(cues[2].text, QStringLiteral("[mock:m] cue 2 (auto)"));
    EXPECT_EQ(cues[0].confidence, 0.5);
    EXPECT_TRUE(mock.transcribe(std::vector<float>(10), {}).isEmpty());
}

class InferenceClientTest : public SpeechEngineTest {
protected:
    SpeechRuntime runtime(const QString& folder)
    {
        SpeechRuntime r;
        r.appDataDir = dir.path();
        r.probes.libraryFolder = folder;
        r.probes.program = QStringLiteral(PEL_SPEECH_CHILD);
        r.graphics.lspciProgram = QStringLiteral("/nonexistent/lspci");
        r.graphics.drmFolder = dir.filePath(QStringLiteral("no-drm"));
        r.mockDelayMs = 0;
        return r;
    }
};

TEST_F(InferenceClientTest, RepliesReuseAndKeys)
{
    const QString folder = folderOf(fw::kOk, {{"cpu", fw::kOk}});
    const QString lib = folder + QStringLiteral("/libauris-cpu.so");
    InferenceClient client(runtime(folder));
    EXPECT_FALSE(client.workerRunning());
    try {
        test::await(client.transcribe(QList<float>(100), {}));
        ADD_FAILURE();
    } catch (const PelError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("No model loaded. Call loadModel first."));
    }

    const QString key = test::await(client.loadModel(whisperProfile(), model));
    EXPECT_TRUE(client.workerRunning());
    EXPECT_TRUE(key.startsWith(model + QStringLiteral("|whisper-test|unknown|"))) << key.toStdString();
    const int64_t inits = test::fakeStat(lib, "init_calls");
    EXPECT_EQ(test::await(client.loadModel(whisperProfile(), model)), key);  // reused
    EXPECT_EQ(test::fakeStat(lib, "init_calls"), inits);

    const QList<TranscriptSegment> segments = test::await(client.transcribe(QList<float>(96000), {}, key));
    EXPECT_EQ(segments.size(), 2);

    // Another job loads another model: the first job's transcription is refused.
    const QString other = dir.write(QStringLiteral("ggml-other.bin"), "other");
    test::await(client.loadModel(whisperProfile(QStringLiteral("other")), other));
    EXPECT_THROW(test::await(client.transcribe(QList<float>(100), {}, key)), PelError);

    // A failed load loses the engine; the worker says so.
    EXPECT_THROW(test::await(client.loadModel(whisperProfile(), dir.filePath(QStringLiteral("missing.bin")))),
                 PelError);
    try {
        test::await(client.transcribe(QList<float>(100), {}));
        ADD_FAILURE();
    } catch (const PelError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("no model loaded"));
    }
    test::await(client.dispose());
    EXPECT_FALSE(client.workerRunning());
}

// A model file replaced while the program runs (a new download, a file put
// there by hand) is loaded again rather than the old one reused.
TEST_F(InferenceClientTest, AModelFileReplacedOnDiskIsLoadedAgain)
{
    const QString folder = folderOf(fw::kOk, {{"cpu", fw::kOk}});
    const QString lib = folder + QStringLiteral("/libauris-cpu.so");
    InferenceClient client(runtime(folder));
    const QString key = test::await(client.loadModel(whisperProfile(), model));
    const int64_t inits = test::fakeStat(lib, "init_calls");
    EXPECT_EQ(test::await(client.loadModel(whisperProfile(), model)), key);
    EXPECT_EQ(test::fakeStat(lib, "init_calls"), inits) << "the same file is reused";

    dir.write(QStringLiteral("ggml-test.bin"), "a model of another size");
    EXPECT_EQ(test::await(client.loadModel(whisperProfile(), model)), key);
    EXPECT_EQ(test::fakeStat(lib, "init_calls"), inits + 1);
    EXPECT_EQ(test::await(client.transcribe(QList<float>(96000), {}, key)).size(), 2);
    test::await(client.dispose());
}

// A model the engine cannot read reaches the caller as such, with the
// sentence the job shows, across the worker thread.
TEST_F(InferenceClientTest, AnUnreadableModelKeepsItsKindAcrossTheWorker)
{
    InferenceClient client(runtime(folderOf(fw::kInitFails, {{"cpu", fw::kInitFails}})));
    try {
        test::await(client.loadModel(whisperProfile(), model));
        ADD_FAILURE();
    } catch (const SpeechModelUnreadable& e) {
        EXPECT_EQ(e.cause(), QStringLiteral("the engine could not read the file"));
    }
    test::await(client.dispose());
}

TEST_F(InferenceClientTest, ProfilesThatCannotLoadAreRefusedUpFront)
{
    InferenceClient client(runtime(folderOf(fw::kOk, {{"cpu", fw::kOk}})));
    SpeechEngineService service(&client);
    ModelProfile unverified = whisperProfile();
    unverified.sha256.reset();
    try {
        test::await(service.load(unverified, model));
        ADD_FAILURE();
    } catch (const PelError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("The speech model Whisper Test has no checked download, so it cannot be "
                                               "used. Pick another model in Settings → AI Models."));
    }
    ModelProfile other = whisperProfile();
    other.modelFamily = QStringLiteral("parakeet");
    EXPECT_EQ(speechModelReadinessProblem(other),
              QStringLiteral("The \"Whisper Test\" model has no transcription engine yet — only Whisper models are "
                             "supported. Pick a Whisper model in Settings → AI Models."));
    EXPECT_EQ(speechModelReadinessProblem(whisperProfile(), dir.filePath(QStringLiteral("empty"))),
              kSpeechEngineMissingText);
    EXPECT_EQ(test::await(service.loadOutlook(other)), std::nullopt);

    // Without the readiness check, a family without an engine gets the mock.
    test::await(client.loadModel(other, model));
    const QList<TranscriptSegment> cues = test::await(client.transcribe(QList<float>(16000), {}));
    ASSERT_EQ(cues.size(), 1);
    EXPECT_EQ(cues[0].text, QStringLiteral("[mock:whisper-test] cue 0 (auto)"));
    ModelProfile translation = whisperProfile(QStringLiteral("nllb"));
    translation.role = ModelRole::translation;
    EXPECT_THROW(test::await(client.loadModel(translation, model)), PelError);
    test::await(client.dispose());
}

TEST_F(InferenceClientTest, OutlookAnnouncesAFirstGpuWarmUp)
{
    const QString folder = folderOf(fw::kOk, {{"vulkan", fw::kOk}, {"cpu", fw::kOk}});
    InferenceClient client(runtime(folder));
    // Vulkan confirmed for this machine's fingerprint (none here: "unknown").
    dir.write(
        QStringLiteral("whisper_backend_probe.json"),
        R"({"schema":"pel-whisper-backend-probe","version":1,"fingerprint":"unknown","probed_at":"2026-01-01T10:00:00.000","working":["cpu","vulkan"]})");
    std::optional<LoadOutlook> outlook = test::await(client.loadOutlook(whisperProfile()));
    ASSERT_TRUE(outlook);
    EXPECT_EQ(*outlook, (LoadOutlook{true, true}));
    EXPECT_EQ(
        LoadOutlook::waitingText(outlook),
        QStringLiteral("Preparing the GPU for this graphics card. This happens once and can take up to a minute."));
    WhisperBackendGuard(dir.filePath(QStringLiteral("whisper_backend_guard.json")))
        .write(GuardState{{}, {}, {}, {}, 0, QStringLiteral("unknown")});
    outlook = test::await(client.loadOutlook(whisperProfile()));
    EXPECT_EQ(outlook, (LoadOutlook{true, false}));
    EXPECT_EQ(LoadOutlook::waitingText(outlook), QStringLiteral("Loading the speech model…"));
    EXPECT_EQ(LoadOutlook::waitingText(std::nullopt), QStringLiteral("Loading the speech model…"));
    test::await(client.dispose());
}

}  // namespace
}  // namespace pel
