// SPDX-License-Identifier: GPL-3.0-or-later
// The built libauris-cpu.so as the application meets it: its dynamic section,
// its exported names, and the interface opened through the loader.
#include "WhisperDouble.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kLibrary = PEL_AURIS_LIBRARY;
const std::string kEngine = PEL_AURIS_ENGINE;  // "none", "static" or "shared"

const std::set<std::string> kShimNames = {
    "pel_whisper_shim_api_version",
    "pel_whisper_init_default",
    "pel_whisper_init_with_gpu",
    "pel_whisper_create_default_full_params",
    "pel_whisper_destroy_full_params",
    "pel_whisper_full",
    "pel_whisper_n_segments",
    "pel_whisper_segment_t0",
    "pel_whisper_segment_t1",
    "pel_whisper_segment_text",
    "pel_whisper_n_tokens",
    "pel_whisper_token_p",
    "pel_whisper_free",
    "pel_whisper_set_language",
    "pel_whisper_set_threads",
    "pel_whisper_set_temperature",
    "pel_whisper_set_translate",
    "pel_whisper_set_max_tokens",
    "pel_whisper_silence_progress",
    "pel_whisper_backend_name",
};
const std::set<std::string> kEngineFallbackNames = {
    "whisper_full_n_segments",
    "whisper_full_get_segment_t0",
    "whisper_full_get_segment_t1",
    "whisper_full_get_segment_text",
    "whisper_full_n_tokens",
    "whisper_full_get_token_p",
    "whisper_free",
};

std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.append(buf.data(), n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return out;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Values of one tag of `readelf -d`, e.g. "NEEDED" -> {"libc.so.6"}.
std::vector<std::string> dynamicEntries(const std::string& tag)
{
    std::vector<std::string> out;
    for (const auto& line : lines(run("readelf -d --wide '" + kLibrary + "'"))) {
        if (line.find("(" + tag + ")") == std::string::npos)
            continue;
        const auto open = line.find('[');
        const auto close = line.rfind(']');
        out.push_back(open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1)
                                                                : line.substr(line.find(')') + 1));
    }
    return out;
}

TEST(AurisLibrary, SonameAndRunPath)
{
    EXPECT_EQ(dynamicEntries("SONAME"), std::vector<std::string>{"libauris-cpu.so"});
    auto runpath = dynamicEntries("RUNPATH");
    const auto rpath = dynamicEntries("RPATH");
    runpath.insert(runpath.end(), rpath.begin(), rpath.end());
    EXPECT_EQ(runpath, std::vector<std::string>{"$ORIGIN"});
}

TEST(AurisLibrary, NeedsOnlyStandardRunTimeLibraries)
{
    std::set<std::string> allowed = {"libc.so.6",    "libm.so.6",       "libstdc++.so.6", "libgcc_s.so.1",
                                     "libgomp.so.1", "libpthread.so.0", "libdl.so.2",     "ld-linux-x86-64.so.2"};
    if (kEngine != "static")
        allowed.insert(PEL_WHISPER_SONAME);
    for (const auto& needed : dynamicEntries("NEEDED")) {
        // Sanitizer builds add their run-time libraries to everything they link.
        const bool sanitizer = needed.rfind("libasan.", 0) == 0 || needed.rfind("libubsan.", 0) == 0;
        EXPECT_TRUE(allowed.count(needed) || sanitizer) << "unexpected dependency " << needed;
    }
    if (kEngine == "none") {
        const auto needed = dynamicEntries("NEEDED");
        EXPECT_TRUE(std::count(needed.begin(), needed.end(), PEL_WHISPER_SONAME))
            << "without the engine linked in, the loader must be told to bring it";
    }
}

TEST(AurisLibrary, BindsEverySymbolAtLoadTime)
{
    const auto text = run("readelf -d --wide '" + kLibrary + "'");
    EXPECT_TRUE(text.find("BIND_NOW") != std::string::npos || text.find("Flags: NOW") != std::string::npos)
        << "a missing engine symbol would only show at the first call";
}

TEST(AurisLibrary, ExportsExactlyTheInterface)
{
    std::set<std::string> defined;
    for (const auto& line : lines(run("nm -D --defined-only '" + kLibrary + "'"))) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty())
            defined.insert(name.substr(0, name.find('@')));
    }
    std::set<std::string> expected = kShimNames;
    if (kEngine == "static")
        expected.insert(kEngineFallbackNames.begin(), kEngineFallbackNames.end());
    EXPECT_EQ(defined, expected);
}

// Loaded once and never unloaded, as the program does: the engine's OpenMP
// threads outlive a transcription, and unloading under them can crash.
class AurisLoaded : public ::testing::Test {
protected:
    void SetUp() override
    {
        static void* const loaded = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        handle = loaded;
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    template <typename Fn>
    Fn bind(const char* name)
    {
        void* sym = dlsym(handle, name);
        EXPECT_NE(sym, nullptr) << name;
        return reinterpret_cast<Fn>(sym);
    }
    void* handle = nullptr;
};

TEST_F(AurisLoaded, EveryInterfaceNameResolves)
{
    for (const auto& name : kShimNames)
        EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
    for (const auto& name : kEngineFallbackNames)
        EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
    EXPECT_EQ(bind<int32_t (*)()>("pel_whisper_shim_api_version")(), 4);
    EXPECT_STREQ(bind<const char* (*)()>("pel_whisper_backend_name")(), "cpu");
}

TEST_F(AurisLoaded, OneTranscriptionThroughTheLoadedLibrary)
{
    if (kEngine != "none")
        GTEST_SKIP() << "the real engine is linked in; it needs a model file";
    auto& engine = pel::test::WhisperDouble::instance();
    engine.reset();
    engine.nextRun = {{10, 250, " Bonjour.", {0.5f}}};

    auto init = bind<void* (*)(const char*, int32_t)>("pel_whisper_init_with_gpu");
    auto create = bind<void* (*)(int32_t)>("pel_whisper_create_default_full_params");
    auto setLanguage = bind<void (*)(void*, const char*)>("pel_whisper_set_language");
    auto silence = bind<void (*)(void*)>("pel_whisper_silence_progress");
    auto full = bind<int32_t (*)(void*, void*, const float*, int32_t)>("pel_whisper_full");
    auto count = bind<int32_t (*)(void*)>("pel_whisper_n_segments");
    auto t1 = bind<int64_t (*)(void*, int32_t)>("pel_whisper_segment_t1");
    auto text = bind<const char* (*)(void*, int32_t)>("pel_whisper_segment_text");
    auto tokenP = bind<float (*)(void*, int32_t, int32_t)>("pel_whisper_token_p");
    auto destroy = bind<void (*)(void*)>("pel_whisper_destroy_full_params");
    auto release = bind<void (*)(void*)>("pel_whisper_free");

    void* ctx = init("model.bin", 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_FALSE(engine.contextParams.use_gpu);
    void* block = create(0);
    ASSERT_NE(block, nullptr);
    setLanguage(block, "french");
    silence(block);
    const std::vector<float> pcm(3200, 0.1f);
    EXPECT_EQ(full(ctx, block, pcm.data(), static_cast<int32_t>(pcm.size())), 0);
    EXPECT_EQ(engine.language, "french");
    EXPECT_FALSE(engine.fullParams.print_realtime);
    EXPECT_EQ(count(ctx), 1);
    EXPECT_EQ(t1(ctx, 0), 250);
    EXPECT_STREQ(text(ctx, 0), " Bonjour.");
    EXPECT_FLOAT_EQ(tokenP(ctx, 0, 0), 0.5f);
    destroy(block);
    release(ctx);
    EXPECT_EQ(engine.count("whisper_free"), 1);
}

}  // namespace
