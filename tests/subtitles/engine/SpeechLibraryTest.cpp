// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/engine/SpeechLibrary.h"

#include "tests/subtitles/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

using B = WhisperBackend;
namespace fw = fakewhisper;

// Checks how the speech engine libraries are found, ranked and bound, with folders of fake builds
// in place of a real engine. variantFolder gives the folder of one fake build, and the binding and
// death tests pass it on as the library folder; the availability test assembles its own folders
// instead. Availability yields a list of backends, the choice test runs on such lists written by
// hand, and binding turns a backend and a folder into a table of functions. The last test uses a
// real library and skips itself where that is absent.
QString variantFolder(const char* variant)
{
    return QString::fromStdString(fw::variantDir(variant));
}

TEST(SpeechLibraryTest, FileAndDisplayNames)
{
    EXPECT_EQ(speechLibraryFileName(B::cuda), QStringLiteral("libauris-cuda.so"));
    EXPECT_EQ(speechLibraryFileName(B::directML), QStringLiteral("libauris-directml.so"));
    EXPECT_EQ(speechLibraryFileName(B::cpu), QStringLiteral("libauris-cpu.so"));
    EXPECT_EQ(speechBackendName(B::directML), QStringLiteral("directML"));
    EXPECT_EQ(speechBackendDisplayName(B::vulkan), QStringLiteral("Vulkan (cross-vendor GPU)"));
    EXPECT_EQ(speechBackendFromName(QStringLiteral("directml")), std::nullopt);  // names match exactly
}

TEST(SpeechLibraryTest, AvailabilityFollowsWhichBuildsOpen)
{
    test::TempDir dir;
    // A GPU build that opens is enough for cpu to be listed as well: "cuda only" expects cuda and
    // cpu. A build that is present but fails to load counts for nothing, so the last case leaves
    // just cpu. QList comparison includes order, so the expected lists also fix cuda before vulkan
    // before cpu.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> builds;
        QList<B> expected;
    } cases[] = {
        {"all",
         {{"cuda", fw::kOk}, {"vulkan", fw::kOk}, {"cpu", fw::kOk}, {"", fw::kOk}},
         {B::cuda, B::vulkan, B::cpu}},
        {"plain only", {{"", fw::kOk}}, {B::cpu}},
        {"cuda only", {{"cuda", fw::kOk}}, {B::cuda, B::cpu}},
        {"vulkan and plain", {{"vulkan", fw::kOk}, {"", fw::kOk}}, {B::vulkan, B::cpu}},
        {"nothing", {}, {}},
        {"unloadable builds", {{"cuda", fw::kLoadFails}, {"cpu", fw::kLoadFails}, {"", fw::kLoadFails}}, {}},
        {"unloadable cuda beside cpu", {{"cuda", fw::kLoadFails}, {"cpu", fw::kOk}}, {B::cpu}},
    };
    for (const auto& c : cases) {
        // A subfolder named after the case keeps the builds of one case out of the next one's
        // search.
        const QString folder = test::makeLibraryFolder(dir.filePath(QLatin1String(c.name)), c.builds);
        EXPECT_EQ(availableSpeechBackends(folder), c.expected) << c.name;
        // The yes-or-no question must agree with the list, since callers may ask either.
        EXPECT_EQ(speechEngineLibraryAvailable(folder), !c.expected.isEmpty()) << c.name;
    }
}

TEST(SpeechLibraryTest, ChoiceByRankBlocksAndPreference)
{
    const QList<B> all{B::cuda, B::vulkan, B::cpu};
    EXPECT_EQ(resolveSpeechBackend(std::nullopt, all), B::cuda);
    EXPECT_EQ(resolveSpeechBackend(std::nullopt, all, {B::cuda}), B::vulkan);
    EXPECT_EQ(resolveSpeechBackend(std::nullopt, all, {B::cuda, B::vulkan}), B::cpu);
    // With the whole list blocked, or with nothing available at all, the answer is still cpu, so a
    // caller gets a backend in both cases.
    EXPECT_EQ(resolveSpeechBackend(std::nullopt, all, {B::cuda, B::vulkan, B::cpu}), B::cpu);
    EXPECT_EQ(resolveSpeechBackend(std::nullopt, {}), B::cpu);
    EXPECT_EQ(resolveSpeechBackend(B::cuda, all, {B::cuda}), B::cuda);  // preferred wins over a block
    EXPECT_EQ(resolveSpeechBackend(B::directML, all), B::cuda);         // not available: rank decides
    // Rank counts here, not position: vulkan is listed second and still beats cpu.
    EXPECT_EQ(resolveSpeechBackend(std::nullopt, {B::cpu, B::vulkan}), B::vulkan);
}

TEST(SpeechLibraryTest, BindingOverEveryVariant)
{
    struct Case {
        const char* variant;
        bool binds;
        bool gpuInit;
        int32_t version;
    };
    // A build whose initialiser fails, aborts or hangs is still expected to bind, so binding must
    // look functions up without running the initialiser. A missing GPU initialiser leaves a null
    // pointer, while kNoFull and kLoadFails make the bind throw. The version 0 of those two is not
    // read, because the loop moves on first.
    const Case cases[] = {
        {fw::kOk, true, true, 4},         {fw::kOldApi, true, true, 1},     {fw::kNoFull, false, false, 0},
        {fw::kPlainNames, true, true, 4}, {fw::kNoGpuInit, true, false, 4}, {fw::kInitFails, true, true, 4},
        {fw::kInitAborts, true, true, 4}, {fw::kInitHangs, true, true, 4},  {fw::kLoadFails, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        if (!c.binds) {
            EXPECT_THROW(bindSpeechLibrary(B::vulkan, variantFolder(c.variant)), SpeechLibraryError);
            continue;
        }
        const WhisperBindings b = bindSpeechLibrary(B::vulkan, variantFolder(c.variant));
        EXPECT_EQ(b.apiVersion(), c.version);
        EXPECT_EQ(b.initWithGpu != nullptr, c.gpuInit);
        EXPECT_STREQ(b.backendName(), "vulkan");
        EXPECT_NE(b.nSegments, nullptr);
        EXPECT_EQ(b.nSegments(nullptr), 0);
        // The table answers a second bind with the same functions.
        EXPECT_EQ(bindSpeechLibrary(B::vulkan, variantFolder(c.variant)).full, b.full);
    }
    // The error text must name the function that was not found. ADD_FAILURE is reached when the
    // bind returns normally, which would otherwise pass unnoticed.
    try {
        bindSpeechLibrary(B::cpu, variantFolder(fw::kNoFull));
        ADD_FAILURE();
    } catch (const SpeechLibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("pel_whisper_full"), std::string::npos) << e.what();
    }
}

TEST(SpeechLibraryDeathTest, BuildThatAbortsWhenOpenedTakesTheProcessDown)
{
    // The threadsafe style runs the test binary again for the child instead of continuing from a
    // bare fork, so threads already running here do not disturb it. The abort then ends that child
    // and not the test run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(availableSpeechBackends(variantFolder(fw::kLoadAborts)), "");
}

TEST(SpeechLibraryTest, NativesIdentityAndProbeEnvironment)
{
    test::TempDir dir;
    EXPECT_EQ(speechNativesVersion(dir.path()), QString());
    // The two files share a base name but differ in size, five bytes against three. The identity
    // must open with the base name and the 5 of the .dll, and hold no '|' even with both present.
    dir.write(QStringLiteral("auris-cpu.dll"), "12345");
    dir.write(QStringLiteral("auris-cpu.so"), "123");
    const QString identity = speechNativesVersion(dir.path());
    EXPECT_TRUE(identity.startsWith(QStringLiteral("auris-cpu:5:"))) << identity.toStdString();
    EXPECT_FALSE(identity.contains(u'|'));

    QProcessEnvironment env;
    EXPECT_EQ(speechProbeEnvironment(env), std::nullopt);
    // A variable that is set but empty is treated like one that is unset. A non-empty value yields
    // an environment with that value as LD_LIBRARY_PATH.
    env.insert(QStringLiteral("PEL_APPIMAGE_LD_LIBRARY_PATH"), QString());
    EXPECT_EQ(speechProbeEnvironment(env), std::nullopt);
    env.insert(QStringLiteral("PEL_APPIMAGE_LD_LIBRARY_PATH"), QStringLiteral("/opt/pel/lib"));
    const auto extra = speechProbeEnvironment(env);
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->value(QStringLiteral("LD_LIBRARY_PATH")), QStringLiteral("/opt/pel/lib"));
}

#ifdef PEL_AURIS_LIBRARY
TEST(SpeechLibraryTest, RealEngineLibraryBindsWhereInstalled)
{
    const QFileInfo real(QStringLiteral(PEL_AURIS_LIBRARY));
    if (!real.isFile())
        GTEST_SKIP() << "the real libauris-cpu.so is not built here";
    try {
        // absolutePath drops the file name, because binding takes a folder and works out the
        // library's name from the backend.
        const WhisperBindings b = bindSpeechLibrary(B::cpu, real.absolutePath());
        EXPECT_EQ(b.apiVersion(), 5);
        EXPECT_STREQ(b.backendName(), "cpu");
        EXPECT_NE(b.lastError, nullptr) << "the library names why a load or run failed";
    } catch (const SpeechLibraryError& e) {
        // The file can exist while something it needs to load does not, so a failed bind skips the
        // test instead of failing it.
        GTEST_SKIP() << "the full engine is not installed beside it: " << e.what();
    }
}
#endif

}  // namespace
}  // namespace pel
