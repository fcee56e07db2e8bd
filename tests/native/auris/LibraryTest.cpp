// SPDX-License-Identifier: GPL-3.0-or-later
// The built libauris-cpu.so as the application meets it: its dynamic section,
// its exported names, and the interface opened through the loader.
#include "ModelFiles.h"
#include "WhisperDouble.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The build supplies this path. It is placed between single quotes in shell commands below, so it
// must not contain one itself.
const std::string kLibrary = PEL_AURIS_LIBRARY;
const std::string kEngine = PEL_AURIS_ENGINE;  // "none", "static" or "shared"

// The complete interface, compared as a whole set with what the library exports. A function added
// to or removed from the library has to be changed here too.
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
    "pel_whisper_last_error",
};
// The engine's own reader names. The library itself defines them only when the engine is linked in
// statically; otherwise they are found through its dependencies.
const std::set<std::string> kEngineFallbackNames = {
    "whisper_full_n_segments",
    "whisper_full_get_segment_t0",
    "whisper_full_get_segment_t1",
    "whisper_full_get_segment_text",
    "whisper_full_n_tokens",
    "whisper_full_get_token_p",
    "whisper_free",
};

// Gives the standard output of a shell command. A non-zero exit status is recorded as a test
// failure, but the text read so far is still returned, so callers go on to their own checks.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::array<char, 4096> buf{};
    size_t n = 0;
    // The buffer is not null-terminated, so each piece is appended with the length fread reported.
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.append(buf.data(), n);
    // pclose waits for the command to end and gives its status, so it must follow the loop that
    // drains the pipe.
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return out;
}

// A newline at the end of the text adds no empty last element: "a\nb\n" gives two lines.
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
        // The brackets are part of the match, so that a tag such as FLAGS does not also pick up
        // FLAGS_1.
        if (line.find("(" + tag + ")") == std::string::npos)
            continue;
        // For a line ending in "[libc.so.6]" with the brackets at 50 and 60, the value starts at
        // 51 and has 60 - 50 - 1 = 9 characters. Tags printed without square brackets give
        // everything after the tag's closing parenthesis.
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
    // Linkers record a search path under either tag, depending on their settings. Joining both
    // lists accepts either one, yet still fails on a second entry or a build directory left
    // behind.
    auto runpath = dynamicEntries("RUNPATH");
    const auto rpath = dynamicEntries("RPATH");
    runpath.insert(runpath.end(), rpath.begin(), rpath.end());
    // The loader replaces $ORIGIN with the directory of the library itself, so dependencies beside
    // it are found wherever it is installed.
    EXPECT_EQ(runpath, std::vector<std::string>{"$ORIGIN"});
}

TEST(AurisLibrary, NeedsOnlyStandardRunTimeLibraries)
{
    std::set<std::string> allowed = {"libc.so.6",    "libm.so.6",       "libstdc++.so.6", "libgcc_s.so.1",
                                     "libgomp.so.1", "libpthread.so.0", "libdl.so.2",     "ld-linux-x86-64.so.2"};
    // With a static engine the whisper library must not be needed at all, so its name stays out of
    // the list and would be reported.
    if (kEngine != "static")
        allowed.insert(PEL_WHISPER_SONAME);
    for (const auto& needed : dynamicEntries("NEEDED")) {
        // Sanitizer builds add their run-time libraries to everything they link.
        const bool sanitizer = needed.rfind("libasan.", 0) == 0 || needed.rfind("libubsan.", 0) == 0;
        // A shared engine brings its ggml libraries, shipped beside it.
        const bool sharedEngine = kEngine == "shared" && needed.rfind("libggml", 0) == 0;
        EXPECT_TRUE(allowed.count(needed) || sanitizer || sharedEngine) << "unexpected dependency " << needed;
    }
    // The list above merely permits the engine's name. Here its presence is required.
    if (kEngine == "none") {
        const auto needed = dynamicEntries("NEEDED");
        EXPECT_TRUE(std::count(needed.begin(), needed.end(), PEL_WHISPER_SONAME))
            << "without the engine linked in, the loader must be told to bring it";
    }
}

TEST(AurisLibrary, BindsEverySymbolAtLoadTime)
{
    const auto text = run("readelf -d --wide '" + kLibrary + "'");
    // Depending on the linker, immediate binding is recorded in FLAGS, printed as BIND_NOW, or in
    // FLAGS_1, printed after "Flags:". Either one is enough.
    EXPECT_TRUE(text.find("BIND_NOW") != std::string::npos || text.find("Flags: NOW") != std::string::npos)
        << "a missing engine symbol would only show at the first call";
}

TEST(AurisLibrary, ExportsExactlyTheInterface)
{
    std::set<std::string> defined;
    for (const auto& line : lines(run("nm -D --defined-only '" + kLibrary + "'"))) {
        // Each line of nm holds an address, a type letter and a name, separated by spaces. A line
        // with fewer fields leaves the name empty and is passed over.
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        // A versioned symbol is printed as name@@VERSION, and only the part before the first @ is
        // compared. Without an @, find returns npos and substr keeps the whole name.
        if (!name.empty())
            defined.insert(name.substr(0, name.find('@')));
    }
    std::set<std::string> expected = kShimNames;
    if (kEngine == "static")
        expected.insert(kEngineFallbackNames.begin(), kEngineFallbackNames.end());
    // Comparing for equality catches a stray export as well as a missing one.
    EXPECT_EQ(defined, expected);
}

// Loaded once and never unloaded, as the program does: the engine's OpenMP
// threads outlive a transcription, and unloading under them can crash.
class AurisLoaded : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A function-local static is initialised once per process, so the first test loads the
        // library and later ones share its handle. Nothing calls dlclose on it.
        static void* const loaded = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        handle = loaded;
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    // A missing name is recorded as a failure without ending the test, and the null pointer is
    // returned all the same. As with any dlsym result, the type given must match the exported
    // function.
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
    // dlsym on a handle also searches the library's dependencies, so these names have to resolve
    // for every kind of engine, even where the library does not export them itself.
    for (const auto& name : kEngineFallbackNames)
        EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
    EXPECT_EQ(bind<int32_t (*)()>("pel_whisper_shim_api_version")(), 5);
    EXPECT_STREQ(bind<const char* (*)()>("pel_whisper_backend_name")(), "cpu");
}

// The library's interface as the application binds it, by name.
struct Interface {
    // SetUp in AurisInterface fills these members by position, so their order must match the list
    // there. Two members of the same type, such as t0 and t1, could be swapped without a compile
    // error.
    void* (*init)(const char*, int32_t);
    const char* (*lastError)();
    void* (*create)(int32_t);
    void (*setLanguage)(void*, const char*);
    void (*setThreads)(void*, int32_t);
    void (*silence)(void*);
    int32_t (*full)(void*, void*, const float*, int32_t);
    int32_t (*count)(void*);
    int64_t (*t0)(void*, int32_t);
    int64_t (*t1)(void*, int32_t);
    const char* (*text)(void*, int32_t);
    int32_t (*tokens)(void*, int32_t);
    float (*tokenP)(void*, int32_t, int32_t);
    void (*destroy)(void*);
    void (*release)(void*);
};

class AurisInterface : public AurisLoaded {
protected:
    void SetUp() override
    {
        // The base class sets the handle that every bind below reads, so it has to run first.
        AurisLoaded::SetUp();
        api = {bind<void* (*)(const char*, int32_t)>("pel_whisper_init_with_gpu"),
               bind<const char* (*)()>("pel_whisper_last_error"),
               bind<void* (*)(int32_t)>("pel_whisper_create_default_full_params"),
               bind<void (*)(void*, const char*)>("pel_whisper_set_language"),
               bind<void (*)(void*, int32_t)>("pel_whisper_set_threads"),
               bind<void (*)(void*)>("pel_whisper_silence_progress"),
               bind<int32_t (*)(void*, void*, const float*, int32_t)>("pel_whisper_full"),
               bind<int32_t (*)(void*)>("pel_whisper_n_segments"),
               bind<int64_t (*)(void*, int32_t)>("pel_whisper_segment_t0"),
               bind<int64_t (*)(void*, int32_t)>("pel_whisper_segment_t1"),
               bind<const char* (*)(void*, int32_t)>("pel_whisper_segment_text"),
               bind<int32_t (*)(void*, int32_t)>("pel_whisper_n_tokens"),
               bind<float (*)(void*, int32_t, int32_t)>("pel_whisper_token_p"),
               bind<void (*)(void*)>("pel_whisper_destroy_full_params"),
               bind<void (*)(void*)>("pel_whisper_free")};
    }
    // A model of random weights in the engine's format, made once per run.
    static const std::string& speakingModel()
    {
        // Both tests read this one file, so it must stay as written; damaged copies are stored
        // under another name.
        static const std::string path =
            pel::test::writeModelFile("speaking.bin", pel::test::TinyWhisperModel(pel::test::speakingShape()).bytes());
        return path;
    }
    Interface api{};
};

// Against the engine double when no engine is linked in; through the real
// engine, a tiny model and five seconds of espeak-ng speech when one is. Of a
// model of random weights only what holds for any weights is checked.
TEST_F(AurisInterface, OneTranscriptionThroughTheLoadedLibrary)
{
    if (kEngine == "none") {
        auto& engine = pel::test::WhisperDouble::instance();
        // The double is one object shared by the whole process. It is reset before the next run is
        // scripted, so that calls counted earlier do not add to the whisper_free count below.
        engine.reset();
        // The script for the next run. Its end time 250, its text and its token probability 0.5
        // are expected back unchanged through the library's readers.
        engine.nextRun = {{10, 250, " Bonjour.", {0.5f}}};
        void* ctx = api.init(pel::test::smallModelPath().c_str(), 0);
        ASSERT_NE(ctx, nullptr);
        EXPECT_FALSE(engine.contextParams.use_gpu);
        void* block = api.create(0);
        ASSERT_NE(block, nullptr);
        api.setLanguage(block, "french");
        api.silence(block);
        // At 16000 samples a second this is only 0.2 s of sound. The segment still ends at 250
        // because the double answers from its script and not from the audio.
        const std::vector<float> pcm(3200, 0.1f);
        EXPECT_EQ(api.full(ctx, block, pcm.data(), static_cast<int32_t>(pcm.size())), 0);
        // The name reaches the engine as given, not shortened to a code.
        EXPECT_EQ(engine.language, "french");
        EXPECT_FALSE(engine.fullParams.print_realtime);
        EXPECT_EQ(api.count(ctx), 1);
        EXPECT_EQ(api.t1(ctx, 0), 250);
        EXPECT_STREQ(api.text(ctx, 0), " Bonjour.");
        EXPECT_FLOAT_EQ(api.tokenP(ctx, 0, 0), 0.5f);
        api.destroy(block);
        api.release(ctx);
        EXPECT_EQ(engine.count("whisper_free"), 1);
        return;
    }
    const std::vector<float> speech = pel::test::spokenSamples(5);
    // Five seconds at 16000 samples a second are 80000 samples. Any other size stops the test
    // here, before a model is loaded.
    ASSERT_EQ(speech.size(), 5u * 16000) << "espeak-ng is needed to speak the test's sentence";
    void* ctx = api.init(speakingModel().c_str(), 0);
    ASSERT_NE(ctx, nullptr) << api.lastError();
    void* block = api.create(0);
    ASSERT_NE(block, nullptr);
    api.setLanguage(block, "en");
    api.setThreads(block, 2);
    api.silence(block);
    ASSERT_EQ(api.full(ctx, block, speech.data(), static_cast<int32_t>(speech.size())), 0) << api.lastError();
    const int32_t n = api.count(ctx);
    // Random weights may yield no segment at all, in which case the loop below has nothing to
    // check.
    EXPECT_GE(n, 0);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_GE(api.t0(ctx, i), 0) << i;
        // Equal times are accepted, so a segment of no length passes.
        EXPECT_LE(api.t0(ctx, i), api.t1(ctx, i)) << i;
        EXPECT_NE(api.text(ctx, i), nullptr) << i;
        for (int32_t j = 0; j < api.tokens(ctx, i); ++j) {
            EXPECT_GE(api.tokenP(ctx, i, j), 0.0f);
            EXPECT_LE(api.tokenP(ctx, i, j), 1.0f);
        }
    }
    api.destroy(block);
    api.release(ctx);
}

// A model cut short or damaged is refused with a reason, by the file check or
// by the engine itself, and the library stays usable.
TEST_F(AurisInterface, TruncatedAndCorruptModelsAreRefusedWithAClearError)
{
    if (kEngine == "none")
        GTEST_SKIP() << "no speech engine is linked into libauris-cpu.so here (configure with "
                        "-DPEL_WHISPER_PREFIX=<a whisper.cpp installation>); the double's cases are in ModelFile";
    std::ifstream in(speakingModel(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string renamed = whole;
    // The first tensor's name, whose record follows the words: unknown to the engine.
    const size_t name = renamed.find("encoder.positional_embedding");
    // Without the name, the position would be npos and the write and the cut below would use a
    // meaningless offset.
    ASSERT_NE(name, std::string::npos);
    // One byte changes and the length stays the same, so the file is not short and the refusal has
    // to come from the engine.
    renamed[name] = 'X';
    const struct {
        const char* label;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"cut to 1000 bytes", whole.substr(0, 1000), "the file is cut short"},
        {"cut before its weights", whole.substr(0, name - 20), "the file ends before its weights are complete"},
        {"one byte short", whole.substr(0, whole.size() - 1), "the file is cut short"},
        {"a tensor the engine does not know", renamed, "the engine could not read the file"},
    };
    for (const auto& c : cases) {
        void* ctx = api.init(pel::test::writeModelFile("broken.bin", c.bytes).c_str(), 0);
        EXPECT_EQ(ctx, nullptr) << c.label;
        // The reason only has to begin the message, so further detail may follow it. It is read
        // straight after the failed init, before another call could replace it.
        EXPECT_EQ(std::string(api.lastError()).rfind(c.reason, 0), 0u) << c.label << ": " << api.lastError();
        // Reached with a context only when the check above has already failed; releasing it keeps
        // the remaining cases independent.
        if (ctx != nullptr)
            api.release(ctx);
    }
    void* ctx = api.init(speakingModel().c_str(), 0);
    EXPECT_NE(ctx, nullptr) << api.lastError();
    api.release(ctx);
}

}  // namespace
