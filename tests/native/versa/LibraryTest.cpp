// SPDX-License-Identifier: GPL-3.0-or-later
// The built libversa-cpu.so as a caller meets it: its dynamic section, its
// exported names, and the interface opened through the loader.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the built library from outside in two ways: the text printed by readelf and nm is parsed
// to verify its name, search path, dependencies, binding and exports, and the library is then
// opened with dlopen and called through its C functions. No model is loaded successfully, so the
// calls cover fixed answers, refused arguments and error messages. The expected dependencies and
// the text of a failed load depend on whether the build has the translation engine.
const std::string kLibrary = PEL_VERSA_LIBRARY;
const std::string kEngine = PEL_VERSA_ENGINE;  // "none" or "ctranslate2"

// Compared as a whole set with the exported names, so a function added to or removed from the
// library must be changed here too.
const std::set<std::string> kInterface = {
    "pel_nllb_shim_api_version", "pel_nllb_backend_name", "pel_nllb_last_error",
    "pel_nllb_free_string",      "pel_nllb_init",         "pel_nllb_destroy",
    "pel_nllb_translate_ex",     "pel_nllb_translate",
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
    // pclose gives the command's exit status, so a missing tool or an unreadable library fails the
    // test here instead of passing as empty output.
    EXPECT_EQ(pclose(pipe), 0) << command;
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

// Values of one tag of `readelf -d`, e.g. "NEEDED" -> {"libc.so.6", ...}.
std::vector<std::string> dynamicEntries(const std::string& tag)
{
    std::vector<std::string> out;
    for (const auto& line : lines(run("readelf -d --wide '" + kLibrary + "'"))) {
        // The parentheses tie the match to the tag column, so a value that merely contains the
        // word is not taken.
        if (line.find("(" + tag + ")") == std::string::npos)
            continue;
        // For "(NEEDED) Shared library: [libc.so.6]" the part between the brackets, libc.so.6, is
        // kept.
        const auto open = line.find('[');
        const auto close = line.rfind(']');
        if (open != std::string::npos && close > open)
            out.push_back(line.substr(open + 1, close - open - 1));
    }
    return out;
}

TEST(VersaLibrary, SonameAndRunPath)
{
    EXPECT_EQ(dynamicEntries("SONAME"), std::vector<std::string>{"libversa-cpu.so.4"});
    // The linker may write the search path under either tag. Joining both lists accepts either,
    // but fails if both are present or a second path is added. The loader replaces $ORIGIN with
    // the library's own folder.
    auto runpath = dynamicEntries("RUNPATH");
    const auto rpath = dynamicEntries("RPATH");
    runpath.insert(runpath.end(), rpath.begin(), rpath.end());
    EXPECT_EQ(runpath, std::vector<std::string>{"$ORIGIN"});
}

TEST(VersaLibrary, ExportsExactlyTheEightFunctions)
{
    std::set<std::string> defined;
    for (const auto& line : lines(run("nm -D --defined-only '" + kLibrary + "'"))) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        // A versioned symbol is printed as name@@VERSION; cutting at the first '@' leaves the bare
        // name, and a name without one is kept whole.
        if (!name.empty())
            defined.insert(name.substr(0, name.find('@')));
    }
    EXPECT_EQ(defined, kInterface);
}

TEST(VersaLibrary, NeedsOnlyTheTokenizerEngineAndRunTimeLibraries)
{
    const std::set<std::string> allowed = {"libc.so.6",
                                           "libm.so.6",
                                           "libstdc++.so.6",
                                           "libgcc_s.so.1",
                                           "libpthread.so.0",
                                           "ld-linux-x86-64.so.2",
                                           "libsentencepiece.so.0"};
    // The list is an upper bound: an allowed library that is not needed does not fail the test.
    for (const auto& needed : dynamicEntries("NEEDED")) {
        // Sanitizer builds add their run-time libraries to everything they link.
        const bool sanitizer = needed.rfind("libasan.", 0) == 0 || needed.rfind("libubsan.", 0) == 0;
        // rfind from position 0 tests for a prefix, so any version of the engine passes, but only
        // in a build configured with it.
        const bool engine = kEngine != "none" && needed.rfind("libctranslate2.", 0) == 0;
        EXPECT_TRUE(allowed.count(needed) || sanitizer || engine) << "unexpected dependency " << needed;
    }
}

TEST(VersaLibrary, BindsEverySymbolAtLoadTime)
{
    const auto text = run("readelf -d --wide '" + kLibrary + "'");
    // readelf shows immediate binding as BIND_NOW or, in the second flags entry, as NOW; either
    // one is enough.
    EXPECT_TRUE(text.find("BIND_NOW") != std::string::npos || text.find("Flags: NOW") != std::string::npos);
}

class VersaLoaded : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the library is opened once for all tests of this fixture and stays open,
        // which keeps the bound function pointers valid.
        static void* const loaded = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        handle = loaded;
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    // dlsym knows no types, so Fn must match the C signature exactly; neither compiler nor loader
    // would notice a difference.
    template <typename Fn>
    Fn bind(const char* name)
    {
        void* sym = dlsym(handle, name);
        EXPECT_NE(sym, nullptr) << name;
        return reinterpret_cast<Fn>(sym);
    }
    void* handle = nullptr;
};

TEST_F(VersaLoaded, AnswersThroughTheLoader)
{
    for (const auto& name : kInterface)
        EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
    EXPECT_EQ(bind<int (*)()>("pel_nllb_shim_api_version")(), 2);
    EXPECT_STREQ(bind<const char* (*)()>("pel_nllb_backend_name")(), "cpu");

    auto init = bind<void* (*)(const char*, const char*, const char*, int)>("pel_nllb_init");
    auto lastError = bind<const char* (*)()>("pel_nllb_last_error");
    auto translate = bind<char* (*)(void*, const char*, const char*, const char*, int)>("pel_nllb_translate");
    auto freeString = bind<void (*)(char*)>("pel_nllb_free_string");
    auto destroy = bind<void (*)(void*)>("pel_nllb_destroy");

    EXPECT_EQ(init(nullptr, "spm.model", nullptr, 0), nullptr);
    EXPECT_STREQ(lastError(), "pel_nllb_init: model_dir and spm_path must be non-NULL");
    // The error text belongs to a thread: a new one must read an empty string although this thread
    // has just failed. Starting from "unset" proves that the thread really wrote its answer.
    std::string other = "unset";
    std::thread([&] { other = lastError(); }).join();
    EXPECT_EQ(other, "");
    EXPECT_EQ(translate(nullptr, "hi", "eng_Latn", "spa_Latn", 1), nullptr);
    EXPECT_STREQ(lastError(), "pel_nllb_translate: null handle");
    freeString(nullptr);
    destroy(nullptr);
}

TEST_F(VersaLoaded, AModelThatIsNotThereSaysWhy)
{
    auto init = bind<void* (*)(const char*, const char*, const char*, int)>("pel_nllb_init");
    auto lastError = bind<const char* (*)()>("pel_nllb_last_error");
    EXPECT_EQ(init("/nonexistent/model", "/nonexistent/spm.model", "cpu", 0), nullptr);
    if (kEngine == "none") {
        // Without the engine every model load fails the same way.
        EXPECT_STREQ(lastError(), "pel_nllb_init: this library was built without the translation engine");
    } else {
        const std::string error = lastError();
        // The rest of the wording is the engine's own, so only the shim's prefix and the path are
        // checked. Both files are missing, yet it is the model folder that must be named.
        EXPECT_EQ(error.rfind("pel_nllb_init: ", 0), 0u) << error;
        EXPECT_NE(error.find("/nonexistent/model"), std::string::npos) << error;
    }
}

}  // namespace
