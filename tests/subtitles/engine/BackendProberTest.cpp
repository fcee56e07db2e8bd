// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/engine/BackendProber.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "subtitles/engine/GpuFingerprint.h"
#include "tests/subtitles/engine/EngineTestSupport.h"
#include "tests/support/ChildProcessWatch.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>

namespace pel {
namespace {

using B = WhisperBackend;
namespace fw = fakewhisper;
using namespace std::chrono_literals;

class BackendProberTest : public ::testing::Test {
protected:
    QString cache() const { return dir.filePath(QStringLiteral("whisper_backend_probe.json")); }
    // The child finds its builds on the loader's path, as the program does.
    ProbeSettings settings(const QString& folder, std::chrono::milliseconds limit = 25000ms) const
    {
        ProbeSettings s;
        s.program = QStringLiteral(PEL_SPEECH_CHILD);
        s.libraryFolder = folder;
        s.environment = QProcessEnvironment::systemEnvironment();
        s.environment.insert(QStringLiteral("PEL_APPIMAGE_LD_LIBRARY_PATH"), folder);
        s.limit = limit;
        return s;
    }
    QString folder(const char* name, const std::vector<std::pair<const char*, const char*>>& builds)
    {
        return test::makeLibraryFolder(dir.filePath(QLatin1String(name)), builds);
    }
    test::TempDir dir;
};

TEST_F(BackendProberTest, ProbesGpuBuildsWithAModelAndCachesAConclusiveRun)
{
    const QString libs = folder("libs", {{"cuda", fw::kInitFails}, {"vulkan", fw::kOk}, {"cpu", fw::kOk}});
    const QString model = dir.write(QStringLiteral("ai/models/whisper-small/GGML-SMALL.BIN"), "m");
    EXPECT_EQ(findProbeModel(dir.path()), model);
    BackendProber prober(findProbeModel(dir.path()), cache(), settings(libs));
    LogCapture log;
    EXPECT_EQ(test::await(prober.verdicts(QStringLiteral("fp1"))), (QList<B>{B::cpu, B::vulkan}));
    EXPECT_TRUE(log.contains(QStringLiteral("BackendProber: cuda does NOT initialise on this machine")));
    EXPECT_TRUE(log.contains(QStringLiteral("BackendProber: vulkan initialises on this machine")));
    const std::optional<ProbeVerdicts> cached = prober.readCache();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->fingerprint, QStringLiteral("fp1"));
    EXPECT_EQ(cached->working, (QList<B>{B::cpu, B::vulkan}));

    // The same fingerprint answers from the cache, even when it lists only cpu.
    BackendProber cpuOnly(std::nullopt, cache(), settings(dir.filePath(QStringLiteral("nothing"))));
    cpuOnly.writeCache(ProbeVerdicts{{B::cpu}, QStringLiteral("fp1"), QDateTime::currentDateTime()});
    EXPECT_EQ(test::await(prober.verdicts(QStringLiteral("fp1"))), QList<B>{B::cpu});
    LogCapture changed;
    EXPECT_EQ(test::await(prober.verdicts(QStringLiteral("fp2"))), (QList<B>{B::cpu, B::vulkan}));
    EXPECT_TRUE(changed.contains(QStringLiteral("BackendProber: graphics stack changed (fp1 → fp2) — re-probing")));
}

TEST_F(BackendProberTest, NoModelLeavesGpuBuildsUnknownAndCachesNothing)
{
    const QString libs = folder("libs", {{"cuda", fw::kOk}, {"cpu", fw::kOk}});
    EXPECT_EQ(findProbeModel(dir.path()), std::nullopt);
    BackendProber prober(std::nullopt, cache(), settings(libs));
    LogCapture log;
    EXPECT_EQ(test::await(prober.verdicts(QStringLiteral("fp"))), QList<B>{B::cpu});
    EXPECT_TRUE(
        log.contains(QStringLiteral("BackendProber: cuda could not be tested — no model to load; leaving it unknown")));
    EXPECT_TRUE(log.contains(QStringLiteral("BackendProber: not caching")));
    EXPECT_FALSE(QFile::exists(cache()));
}

TEST_F(BackendProberTest, OnlyTheCpuBuildStartsNoChildAndIsCached)
{
    const QString libs = folder("libs", {{"cpu", fw::kOk}});
    BackendProber prober(std::nullopt, cache(), settings(libs));
    EXPECT_EQ(test::await(prober.verdicts(QStringLiteral("fp"))), QList<B>{B::cpu});
    ASSERT_TRUE(prober.readCache());
}

TEST_F(BackendProberTest, ChildThatHangsIsKilledAtTheLimitAndOneThatAbortsFails)
{
    const QString model = dir.write(QStringLiteral("ai/models/ggml-x.bin"), "m");
    const QString libs = folder("libs", {{"cuda", fw::kInitHangs}, {"vulkan", fw::kInitAborts}, {"cpu", fw::kOk}});
    BackendProber prober(model, cache(), settings(libs, 700ms));
    LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    test::LoopTurns turns;
    EXPECT_EQ(test::await(prober.probeBackend(B::cuda)), std::optional<bool>(false));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 700ms);
    EXPECT_TRUE(log.contains(QStringLiteral("BackendProber: cuda timed out")));
    // Killed and reaped without holding the caller's thread.
    EXPECT_TRUE(test::childrenOfThisProcess().isEmpty());
    EXPECT_LT(turns.longestGapMs(), 2000);
    // The others under the ordinary limit: a child started under a sanitizer
    // can take longer than the short one.
    BackendProber ordinary(model, cache(), settings(libs));
    EXPECT_EQ(test::await(ordinary.probeBackend(B::vulkan)), std::optional<bool>(false));
    EXPECT_EQ(test::await(ordinary.probeBackend(B::cpu)), std::optional<bool>(true));

    BackendProber missing(model, cache(), settings(libs));
    ProbeSettings bad = settings(libs);
    bad.program = dir.filePath(QStringLiteral("no-such-program"));
    BackendProber unlaunchable(model, cache(), bad);
    EXPECT_EQ(test::await(unlaunchable.probeBackend(B::cuda)), std::optional<bool>(false));
    EXPECT_TRUE(log.contains(
        QStringLiteral("BackendProber: could not launch a probe for cuda — execve: No such file or directory")));
}

TEST_F(BackendProberTest, CacheReadingRules)
{
    BackendProber prober(std::nullopt, cache());
    const struct {
        const char* text;
        bool reads;
    } cases[] = {
        {R"({"schema":"pel-whisper-backend-probe","version":1,"fingerprint":"f","probed_at":"2026-01-01T10:00:00.000","working":["cpu","vulkan","metal"]})",
         true},
        {R"({"schema":"pel-whisper-backend-probe","version":2,"fingerprint":"f","probed_at":"2026-01-01T10:00:00.000","working":["cpu"]})",
         false},
        {R"({"schema":"other","version":1,"fingerprint":"f","probed_at":"2026-01-01T10:00:00.000"})", false},
        {R"({"schema":"pel-whisper-backend-probe","version":1,"fingerprint":"f","probed_at":"yesterday"})", false},
        {R"({"schema":"pel-whisper-backend-probe","version":1,"fingerprint":"f","probed_at":"2026-01-01T10:00:00.000","working":"cpu"})",
         false},
        {R"({"schema":"pel-whisper-backend-probe","version":1,"fingerprint":"f","probed_at":"2026-01-01T10:00:00.000"})",
         true},
        {"not json", false},
    };
    for (const auto& c : cases) {
        dir.write(QStringLiteral("whisper_backend_probe.json"), c.text);
        EXPECT_EQ(prober.readCache().has_value(), c.reads) << c.text;
    }
    dir.write(QStringLiteral("whisper_backend_probe.json"), cases[0].text);
    EXPECT_EQ(prober.readCache()->working, (QList<B>{B::cpu, B::vulkan}));
}

TEST_F(BackendProberTest, GraphicsFingerprintSources)
{
    test::TempDir drm;
    drm.write(QStringLiteral("card0/dev"));
    drm.write(QStringLiteral("card0-HDMI-A-1/status"));
    drm.write(QStringLiteral("renderD128/dev"));
    GraphicsProbes probes;
    probes.lspciProgram = dir.filePath(QStringLiteral("missing-lspci"));
    probes.drmFolder = drm.path();
    EXPECT_EQ(test::await(GpuFingerprint::readGraphicsStack(probes)), QStringList{QStringLiteral("card0")});

    const QString lspci =
        dir.write(QStringLiteral("lspci"),
                  "#!/bin/sh\necho '00:02.0 \"VGA compatible controller\" \"Intel\"'\n"
                  "echo '00:1f.3 \"Audio device\" \"Intel\"'\necho '01:00.0 \"3D controller\" \"NVIDIA\"'\n");
    QFile::setPermissions(lspci, QFile::ReadOwner | QFile::ExeOwner);
    probes.lspciProgram = lspci;
    const GpuFingerprint fp = test::await(GpuFingerprint::read(probes));
    EXPECT_EQ(fp.lines.size(), 2);
    EXPECT_EQ(fp.fingerprint.size(), 16);
    QStringList reversed = fp.lines;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(GpuFingerprint::fromLines(reversed).fingerprint, fp.fingerprint);
    EXPECT_EQ(GpuFingerprint::fromLines({}).fingerprint, QStringLiteral("unknown"));
    EXPECT_EQ(withNativesSuffix(fp, {}).fingerprint, fp.fingerprint);
    EXPECT_TRUE(withNativesSuffix(fp, QStringLiteral("auris-cpu:1:2")).fingerprint.startsWith(fp.fingerprint + u'+'));
}

TEST_F(BackendProberTest, GpuFactsFromNvidiaSmiOrTheEncoderService)
{
    EXPECT_EQ(parseNvidiaMemory(QStringLiteral("\n 8192 \n4096\n")), 8192);
    EXPECT_EQ(parseNvidiaMemory(QStringLiteral("N/A")), std::nullopt);
    GraphicsProbes probes;
    probes.nvidiaSmiProgram = dir.filePath(QStringLiteral("missing-nvidia-smi"));
    resetNvidiaMemoryForTests();
    const GpuPresenceQuery intel = []() -> QCoro::Task<bool> { co_return true; };
    EXPECT_EQ(test::await(speechGpuFacts(probes, intel)), (SpeechGpuFacts{std::nullopt, true}));
    const GpuPresenceQuery failing = []() -> QCoro::Task<bool> {
        throw PelError(QStringLiteral("GPU detection is not available"));
        co_return true;
    };
    EXPECT_EQ(test::await(speechGpuFacts(probes, failing)), (SpeechGpuFacts{std::nullopt, false}));

    const SpeechGpuFacts gpu{8192, true};
    EXPECT_EQ(checkSpeechGpuFacts(gpu, QList<B>{B::cpu}, {}), (SpeechGpuFacts{std::nullopt, false}));
    EXPECT_EQ(checkSpeechGpuFacts(gpu, QList<B>{B::cpu, B::cuda}, {}), gpu);
    EXPECT_EQ(checkSpeechGpuFacts(gpu, QList<B>{B::cpu, B::cuda}, GuardState{{B::cuda}, {}, {}, {}, 0, {}}),
              (SpeechGpuFacts{std::nullopt, false}));
    EXPECT_EQ(checkSpeechGpuFacts(gpu, std::nullopt, {}), gpu);
}

// Real processes that die loading on a GPU build: the guard blocks the build
// in the next process, and a second crash stops transcription until reset.
TEST_F(BackendProberTest, CrashingLoadsAreNoticedByTheNextProcess)
{
    const QString model = dir.write(QStringLiteral("ggml-m.bin"), "m");
    const auto load = [&](const QString& libs) {
        QProcess child;
        child.start(QStringLiteral(PEL_SPEECH_CHILD), {dir.path(), libs, model});
        child.waitForFinished(30000);
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        return std::make_pair(child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode(), out);
    };
    const QString oneGpu = folder("one", {{"cuda", fw::kInitAborts}, {"cpu", fw::kOk}});
    EXPECT_EQ(load(oneGpu).first, -1);
    EXPECT_EQ(load(oneGpu), std::make_pair(0, QStringLiteral("cpu")));
    const GuardState afterCpu = speechGuardState(dir.path());
    EXPECT_EQ(afterCpu.blocked, QList<B>{B::cuda});
    EXPECT_EQ(afterCpu.crashCount, 0);  // a good load clears the count

    WhisperBackendGuard(dir.filePath(QStringLiteral("whisper_backend_guard.json"))).reset();
    const QString twoGpus = folder("two", {{"cuda", fw::kInitAborts}, {"vulkan", fw::kInitAborts}, {"cpu", fw::kOk}});
    EXPECT_EQ(load(twoGpus).first, -1);  // cuda
    EXPECT_EQ(load(twoGpus).first, -1);  // vulkan, after cuda was blocked
    const auto [code, message] = load(twoGpus);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(message.startsWith(QStringLiteral(
        "Transcription is disabled on this machine: loading the speech model has crashed PEL 2 times, most recently "
        "on the Vulkan (cross-vendor GPU) backend.")))
        << message.toStdString();

    WhisperBackendGuard(dir.filePath(QStringLiteral("whisper_backend_guard.json"))).reset();
    EXPECT_EQ(load(folder("cpu", {{"cpu", fw::kOk}})), std::make_pair(0, QStringLiteral("cpu")));
}

}  // namespace
}  // namespace pel
