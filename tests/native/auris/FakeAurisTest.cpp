// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in speech libraries that the application's tests load: each variant
// must fail in exactly the way it promises, and the working one must give the
// results its header documents.
#include "tests/support/fakewhisper/FakeWhisper.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace fw = pel::fakewhisper;

// Loads a shared library for the length of a scope. The constructor never fails loudly: callers
// test open() and read error(). has() and fn() expect a library that did open, because on glibc a
// null handle makes dlsym search the whole process instead.
class FakeLibrary {
public:
    // RTLD_NOW resolves every symbol here, so an unresolved one shows up in open() and not at a
    // later call. RTLD_LOCAL keeps the names out of reach of libraries loaded afterwards, which
    // matters because the variants export the same names.
    explicit FakeLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        // dlerror() reports the latest failure and its buffer may be reused, so the text is copied
        // at once.
        if (handle_ == nullptr)
            error_ = dlerror();
    }
    ~FakeLibrary()
    {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    // Each object owns one dlopen reference; a copy would close it a second time.
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    bool open() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    bool has(const char* name) const { return dlsym(handle_, name) != nullptr; }
    // A symbol looked up by name carries no type, so the caller must give the exact signature. A
    // missing name comes back as a null pointer, which must not be called.
    template <typename Fn>
    Fn fn(const char* name) const
    {
        return reinterpret_cast<Fn>(dlsym(handle_, name));
    }

private:
    void* handle_;
    std::string error_;
};

// A readable file stands in for a model.
class ModelFile {
public:
    ModelFile()
    {
        // mkstemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/fake-model-XXXXXX";
        const int fd = mkstemp(name);
        // The descriptor is not needed, only an empty file at that path. If creation fails, path
        // stays empty.
        if (fd >= 0) {
            ::close(fd);
            path = name;
        }
    }
    ~ModelFile() { std::remove(path.c_str()); }
    std::string path;
};

using InitFn = void* (*)(const char*);
using InitGpuFn = void* (*)(const char*, int32_t);

TEST(FakeWhisper, VariantsBindTheWayTheyPromise)
{
    const struct {
        const char* variant;
        int32_t version;
        bool full;
        bool gpuInit;
        bool plainReaders;
    } cases[] = {
        {fw::kOk, 4, true, true, false},         {fw::kOldApi, 1, true, true, false},
        {fw::kNoFull, 4, false, true, false},    {fw::kPlainNames, 4, true, true, true},
        {fw::kNoGpuInit, 4, true, false, false}, {fw::kInitFails, 4, true, true, false},
        {fw::kInitAborts, 4, true, true, false}, {fw::kInitHangs, 4, true, true, false},
    };
    // Eight variants with four backends give 32 libraries, each opened and closed within its own
    // turn.
    for (const auto& c : cases) {
        for (const char* backend : {"cpu", "cuda", "vulkan", ""}) {
            SCOPED_TRACE(std::string(c.variant) + "/" + backend);
            FakeLibrary lib(fw::libraryPath(c.variant, backend));
            // The fatal form is needed: the lines below call through pointers looked up in this
            // library.
            ASSERT_TRUE(lib.open()) << lib.error();
            EXPECT_EQ(lib.fn<int32_t (*)()>("pel_whisper_shim_api_version")(), c.version);
            EXPECT_STREQ(lib.fn<const char* (*)()>("pel_whisper_backend_name")(), *backend ? backend : "cpu");
            EXPECT_EQ(lib.has("pel_whisper_full"), c.full);
            EXPECT_EQ(lib.has("pel_whisper_init_with_gpu"), c.gpuInit);
            // The segment readers exist under one set of names or the other, never both, so the
            // two checks use opposite values of the same flag.
            EXPECT_EQ(lib.has("pel_whisper_n_segments"), !c.plainReaders);
            EXPECT_EQ(lib.has("whisper_full_n_segments"), c.plainReaders);
            EXPECT_EQ(lib.has("whisper_free"), c.plainReaders);
            EXPECT_TRUE(lib.has("pel_whisper_init_default"));
        }
    }
}

TEST(FakeWhisper, LoadFailsVariantCannotBeOpened)
{
    FakeLibrary lib(fw::libraryPath(fw::kLoadFails, "cuda"));
    EXPECT_FALSE(lib.open());
    // A wrong path would also leave the library closed, so the message has to show the intended
    // cause.
    EXPECT_NE(lib.error().find("pel-fakewhisper-missing"), std::string::npos) << lib.error();
}

TEST(FakeWhisper, AbortingAndHangingVariantsStopTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style re-runs this body in a child that dies before any
    // destructor, so a temporary model file would be left behind there.
    const struct {
        // On Linux this names the running test program, a readable file that needs no clean-up.
        std::string path = "/proc/self/exe";
    } model;
    // The abort comes from dlopen inside the constructor. EXPECT_EXIT runs the statement in a
    // child process, so the test itself goes on.
    EXPECT_EXIT(FakeLibrary(fw::libraryPath(fw::kLoadAborts, "vulkan")), testing::KilledBySignal(SIGABRT), "");
    EXPECT_EXIT(
        {
            FakeLibrary lib(fw::libraryPath(fw::kInitAborts, "cuda"));
            lib.fn<InitGpuFn>("pel_whisper_init_with_gpu")(model.path.c_str(), 1);
        },
        testing::KilledBySignal(SIGABRT), "");
    EXPECT_EXIT(
        {
            FakeLibrary lib(fw::libraryPath(fw::kInitHangs, "cuda"));
            alarm(1);
            lib.fn<InitFn>("pel_whisper_init_default")(model.path.c_str());
        },
        testing::KilledBySignal(SIGALRM), "");
}

TEST(FakeWhisper, ModelLoadNeedsAReadableFile)
{
    const ModelFile model;
    FakeLibrary ok(fw::libraryPath(fw::kOk, "cpu"));
    auto init = ok.fn<InitGpuFn>("pel_whisper_init_with_gpu");
    auto release = ok.fn<void (*)(void*)>("pel_whisper_free");
    auto stat = ok.fn<int64_t (*)(const char*)>("fakewhisper_stat");
    EXPECT_EQ(init("/nonexistent/ggml-x.bin", 1), nullptr);
    EXPECT_EQ(init(nullptr, 1), nullptr);
    void* ctx = init(model.path.c_str(), 1);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(stat("last_use_gpu"), 1);
    // A count of exactly one also shows that the two refused loads above left no context behind.
    EXPECT_EQ(stat("live_contexts"), 1);
    release(ctx);
    EXPECT_EQ(stat("live_contexts"), 0);

    FakeLibrary failing(fw::libraryPath(fw::kInitFails, "cuda"));
    // The file is the one that loaded above, so the null result comes from the variant and not
    // from the path.
    EXPECT_EQ(failing.fn<InitFn>("pel_whisper_init_default")(model.path.c_str()), nullptr);
}

TEST(FakeWhisper, RunGivesTheDocumentedSegments)
{
    const ModelFile model;
    FakeLibrary lib(fw::libraryPath(fw::kOk, "cuda"));
    void* ctx = lib.fn<InitFn>("pel_whisper_init_default")(model.path.c_str());
    ASSERT_NE(ctx, nullptr);
    void* block = lib.fn<void* (*)(int32_t)>("pel_whisper_create_default_full_params")(0);
    lib.fn<void (*)(void*, const char*)>("pel_whisper_set_language")(block, "de");
    lib.fn<void (*)(void*, int32_t)>("pel_whisper_set_translate")(block, 1);
    lib.fn<void (*)(void*, int32_t)>("pel_whisper_set_threads")(block, 3);
    const std::vector<float> pcm(100000, 0.0f);  // 6.25 s
    auto full = lib.fn<int32_t (*)(void*, void*, const float*, int32_t)>("pel_whisper_full");
    ASSERT_EQ(full(ctx, block, pcm.data(), static_cast<int32_t>(pcm.size())), 0);
    // A run without samples is refused. The segments read below must still be those of the
    // successful run before it.
    EXPECT_EQ(full(ctx, block, pcm.data(), 0), -1);

    const int n = lib.fn<int32_t (*)(void*)>("pel_whisper_n_segments")(ctx);
    ASSERT_EQ(n, fw::segmentCount(100000));
    // The fixed number pins the helper as well; otherwise the library and segmentCount could be
    // wrong together.
    ASSERT_EQ(n, 3);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lib.fn<int64_t (*)(void*, int32_t)>("pel_whisper_segment_t0")(ctx, i), fw::segmentStart(i));
        EXPECT_EQ(lib.fn<int64_t (*)(void*, int32_t)>("pel_whisper_segment_t1")(ctx, i), fw::segmentEnd(i, 100000));
        EXPECT_EQ(lib.fn<const char* (*)(void*, int32_t)>("pel_whisper_segment_text")(ctx, i),
                  fw::segmentText(i, "de", true));
        const int tokens = lib.fn<int32_t (*)(void*, int32_t)>("pel_whisper_n_tokens")(ctx, i);
        ASSERT_EQ(tokens, fw::tokenCount(i));
        for (int j = 0; j < tokens; ++j)
            EXPECT_FLOAT_EQ(lib.fn<float (*)(void*, int32_t, int32_t)>("pel_whisper_token_p")(ctx, i, j),
                            fw::tokenProbability(j));
    }
    // Times are in hundredths of a second: 100000 samples at 16000 per second are 6.25 s, so the
    // last segment ends at 625.
    EXPECT_EQ(fw::segmentEnd(2, 100000), 625);
    // The values set on the block before the run must have reached it: three threads and "de".
    EXPECT_EQ(lib.fn<int64_t (*)(const char*)>("fakewhisper_stat")("last_threads"), 3);
    EXPECT_STREQ(lib.fn<const char* (*)()>("fakewhisper_last_language")(), "de");
    lib.fn<void (*)(void*)>("pel_whisper_destroy_full_params")(block);
    lib.fn<void (*)(void*)>("pel_whisper_free")(ctx);
}

}  // namespace
