// SPDX-License-Identifier: GPL-3.0-or-later
// The built libversa-cpu.so with the real translation engine linked in, opened
// through the loader: every function of the interface against a tiny model
// written here in the engine's format, with a SentencePiece model trained here
// by spm_train. Without the engine these tests skip and say so.
#include "TinyCt2Model.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kLibrary = PEL_VERSA_LIBRARY;
const std::string kEngine = PEL_VERSA_ENGINE;  // "none" or "ctranslate2"
const std::string kSpmTrain = PEL_SPM_TRAIN;

struct Api {
    int (*version)();
    const char* (*backend)();
    const char* (*lastError)();
    void (*freeString)(char*);
    void* (*init)(const char*, const char*, const char*, int);
    void (*destroy)(void*);
    char* (*translateEx)(void*, const char*, const char*, const char*, int, int, float, int);
    char* (*translate)(void*, const char*, const char*, const char*, int);
};

template <typename Fn>
void bind(void* library, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(dlsym(library, name));
}

// The interface as a caller binds it; null when the library does not load.
const Api* api()
{
    static const std::optional<Api> bound = []() -> std::optional<Api> {
        void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return std::nullopt;
        Api a{};
        bind(library, "pel_nllb_shim_api_version", a.version);
        bind(library, "pel_nllb_backend_name", a.backend);
        bind(library, "pel_nllb_last_error", a.lastError);
        bind(library, "pel_nllb_free_string", a.freeString);
        bind(library, "pel_nllb_init", a.init);
        bind(library, "pel_nllb_destroy", a.destroy);
        bind(library, "pel_nllb_translate_ex", a.translateEx);
        bind(library, "pel_nllb_translate", a.translate);
        return a;
    }();
    return bound ? &*bound : nullptr;
}

// What standard error received while fn ran.
template <typename Fn>
std::string standardErrorOf(Fn fn)
{
    std::fflush(stderr);
    const std::string path = (fs::temp_directory_path() / ("pel-versa-stderr-" + std::to_string(getpid()))).string();
    const int file = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    const int saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    fn();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(path);
    return text.str();
}

class VersaEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (kEngine == "none" || kSpmTrain.empty())
            return;
        std::string pattern = (fs::temp_directory_path() / "pel-versa-engine-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        dir = pattern;
        {
            std::ofstream corpus(fs::path(dir) / "corpus.txt");
            for (int i = 0; i < 20; ++i)
                corpus << "alpha beta gamma delta\n"
                       << "the quick brown fox jumps over the lazy dog\n"
                       << "good morning how are you today\n";
        }
        // Whole words as pieces, and the language codes as pieces of their own,
        // as in the models this library is made for.
        const std::string command = "'" + kSpmTrain + "' --input='" + dir + "/corpus.txt' --model_prefix='" + dir +
                                    "/spm' --vocab_size=40 --model_type=word --hard_vocab_limit=false"
                                    " --user_defined_symbols=eng_Latn,spa_Latn,fra_Latn --minloglevel=2 >'" +
                                    dir + "/train.log' 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        pel::test::TinyCt2Model model;
        std::ifstream pieces(fs::path(dir) / "spm.vocab");
        for (std::string line; std::getline(pieces, line);)
            model.vocabulary.push_back(line.substr(0, line.find('\t')));
        // Words begin with SentencePiece's word mark. With no target prefix
        // the decoder starts after "</s>".
        const std::string word = "\xE2\x96\x81";
        model.successor = {{"</s>", word + "alpha"},     {word + "alpha", word + "beta"}, {word + "beta", "spa_Latn"},
                           {"spa_Latn", word + "gamma"}, {"fra_Latn", word + "delta"},    {word + "delta", "fra_Latn"}};
        // Where a rule of the decoding rules the successor out, the end.
        model.second = {{"fra_Latn", "</s>"}, {word + "delta", "</s>"}};
        fs::create_directory(fs::path(dir) / "model");
        trained = pel::test::writeTinyCt2Model(dir + "/model", model);
    }
    static void TearDownTestSuite()
    {
        if (!dir.empty())
            fs::remove_all(dir);
        dir.clear();
    }
    void SetUp() override
    {
        if (kEngine == "none")
            GTEST_SKIP() << "libversa-cpu.so is built without the translation engine; configure with "
                            "PEL_CT2_PREFIX=<CTranslate2 installation> to run these tests";
        if (kSpmTrain.empty())
            GTEST_SKIP() << "spm_train is not installed (Debian package sentencepiece); no tokenizer model";
        ASSERT_NE(api(), nullptr) << dlerror();
        ASSERT_TRUE(trained) << "the test model could not be made; see " << dir;
        a = api();
    }

    static std::string modelDir() { return dir + "/model"; }
    static std::string spm() { return dir + "/spm.model"; }

    // A handle on the test model, or the failure's text.
    void* load(const char* device = "cpu", int index = 0)
    {
        void* handle = a->init(modelDir().c_str(), spm().c_str(), device, index);
        EXPECT_NE(handle, nullptr) << a->lastError();
        return handle;
    }
    std::optional<std::string> take(char* text)
    {
        if (text == nullptr)
            return std::nullopt;
        std::string copy = text;
        a->freeString(text);
        return copy;
    }

    const Api* a = nullptr;
    static inline std::string dir;
    static inline bool trained = false;
};

TEST_F(VersaEngine, ReportsItsVersionAndBackend)
{
    EXPECT_EQ(a->version(), 2);
    EXPECT_STREQ(a->backend(), "cpu");
}

TEST_F(VersaEngine, LoadsTheModelOnTheProcessor)
{
    struct Case {
        const char* device;
        int index;
        std::string warning;
    };
    const Case cases[] = {
        {nullptr, 0, ""},
        {"cpu", 0, ""},
        // The engine refuses any processor index but 0.
        {"cpu", -3, ""},
        {"gpu", 0, "pel_nllb_init: unsupported device 'gpu', falling back to cpu\n"},
    };
    for (const Case& c : cases) {
        void* handle = nullptr;
        const std::string warning = standardErrorOf([&] { handle = load(c.device, c.index); });
        EXPECT_NE(handle, nullptr) << (c.device ? c.device : "NULL") << " " << c.index;
        // This engine build has no int8 kernels for the processor: the model
        // loads with the automatic compute type, and the buffer stays empty.
        EXPECT_STREQ(a->lastError(), "");
        EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
        if (c.warning.empty()) {
            EXPECT_EQ(warning.find("pel_nllb_init"), std::string::npos) << warning;
        }
        a->destroy(handle);
    }
}

TEST_F(VersaEngine, RefusedModelsSayWhy)
{
    const std::string empty = dir + "/no-model";
    fs::create_directories(empty);
    const std::string newer = dir + "/newer-model";
    fs::create_directories(newer);
    pel::test::TinyCt2Model future;
    future.vocabulary = {"<unk>", "<s>", "</s>"};
    future.binaryVersion = 99;
    ASSERT_TRUE(pel::test::writeTinyCt2Model(newer, future));

    struct Case {
        std::string model;
        std::string spm;
        const char* device;
        std::string prefix;
        std::string mentions;
    };
    const Case cases[] = {
        // Neither compute type loads it: the first attempt's message is kept.
        {empty, spm(), "cpu", "pel_nllb_init: ", "model.bin"},
        {newer, spm(), "cpu", "pel_nllb_init: ", "binary version"},
        {modelDir(), spm(), "cuda", "pel_nllb_init: ", "CUDA"},
        {modelDir(), dir + "/missing.model", "cpu", "pel_nllb_init: SentencePiece load failed: ", "missing.model"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a->init(c.model.c_str(), c.spm.c_str(), c.device, 0), nullptr) << c.model;
        const std::string error = a->lastError();
        EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
    EXPECT_EQ(a->init(nullptr, spm().c_str(), nullptr, 0), nullptr);
    EXPECT_STREQ(a->lastError(), "pel_nllb_init: model_dir and spm_path must be non-NULL");
    EXPECT_EQ(a->init(modelDir().c_str(), nullptr, nullptr, 0), nullptr);
    EXPECT_STREQ(a->lastError(), "pel_nllb_init: model_dir and spm_path must be non-NULL");
}

TEST_F(VersaEngine, AnErrorLongerThanTheBufferIsCut)
{
    // The engine names the folder it could not read; a deep one makes the
    // message longer than the buffer.
    std::string deep = dir;
    while (deep.size() < 1400)
        deep += "/" + std::string(200, 'd');
    EXPECT_EQ(a->init(deep.c_str(), spm().c_str(), "cpu", 0), nullptr);
    const std::string error = a->lastError();
    EXPECT_EQ(error.size(), 1023u);
    EXPECT_EQ(error.rfind("pel_nllb_init: ", 0), 0u);
}

TEST_F(VersaEngine, TranslatesWithTheTargetLanguageTokenDropped)
{
    void* handle = load();
    ASSERT_NE(handle, nullptr);
    struct Case {
        const char* source;
        const char* from;
        const char* to;
        std::string expected;
    };
    const Case cases[] = {
        // The prefix [spa_Latn] is forced; its successor follows; the token
        // that comes back first is dropped.
        {"good morning", "eng_Latn", "spa_Latn", "gamma"},
        // An empty text is still translated.
        {"", "eng_Latn", "spa_Latn", "gamma"},
        // The same token later in the text stays (a language code carries no
        // word mark, so it joins the word before it); the ban on repeated
        // 4-grams ends the loop of delta and fra_Latn.
        {"alpha", "eng_Latn", "fra_Latn", "deltafra_Latn deltafra_Latn"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(take(a->translate(handle, c.source, c.from, c.to, 1)), c.expected) << a->lastError();
        EXPECT_STREQ(a->lastError(), "");
    }
    // No target language: no prefix, the decoder starts from the end token.
    EXPECT_EQ(take(a->translateEx(handle, "good morning", "", "", 1, 0, 1.0f, 512)), "alpha betaspa_Latn gamma");
    EXPECT_EQ(take(a->translateEx(handle, "good morning", nullptr, nullptr, 1, 0, 1.0f, 512)),
              "alpha betaspa_Latn gamma");
    a->destroy(handle);
}

TEST_F(VersaEngine, OutOfRangeOptionsTakeTheirDefaults)
{
    void* handle = load();
    ASSERT_NE(handle, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto run = [&](int beam, int noRepeat, float penalty, int maxLength) {
        return take(a->translateEx(handle, "good morning", "eng_Latn", "fra_Latn", beam, noRepeat, penalty, maxLength));
    };
    // Nothing ends the loop of delta and fra_Latn but the length: 512 tokens
    // with the target prefix, 511 once it is dropped.
    const std::optional<std::string> plain = run(1, 0, 1.0f, 512);
    ASSERT_TRUE(plain) << a->lastError();
    auto count = [](const std::string& text, const std::string& word) {
        size_t n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(*plain, "delta"), 256u);
    EXPECT_EQ(count(*plain, "fra_Latn"), 255u);
    struct Case {
        int beam;
        int noRepeat;
        float penalty;
        int maxLength;
    };
    for (const Case& c : {Case{0, 0, 1.0f, 512}, Case{-4, 0, 1.0f, 512}, Case{1, -1, 1.0f, 512}, Case{1, 0, 0.0f, 512},
                          Case{1, 0, -2.0f, 512}, Case{1, 0, nan, 512}, Case{1, 0, 1.0f, 0}, Case{1, 0, 1.0f, -1}}) {
        EXPECT_EQ(run(c.beam, c.noRepeat, c.penalty, c.maxLength), plain)
            << c.beam << " " << c.noRepeat << " " << c.penalty << " " << c.maxLength << ": " << a->lastError();
    }
    // The options in range reach the engine: a shorter decoding, a ban on
    // repeated pairs, a wider beam.
    EXPECT_EQ(run(1, 0, 1.0f, 3), "deltafra_Latn");
    EXPECT_EQ(run(1, 2, 1.0f, 512), "deltafra_Latn");
    EXPECT_EQ(run(4, 0, 1.0f, 512), "deltafra_Latn deltafra_Latn");
    a->destroy(handle);
}

TEST_F(VersaEngine, TranslateChecksItsLanguagesFirst)
{
    void* handle = load();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(a->translate(nullptr, nullptr, nullptr, "spa_Latn", 1), nullptr);
    EXPECT_STREQ(a->lastError(), "pel_nllb_translate: src_lang_flores and tgt_lang_flores must be non-NULL");
    EXPECT_EQ(a->translate(handle, "hi", "eng_Latn", nullptr, 1), nullptr);
    EXPECT_STREQ(a->lastError(), "pel_nllb_translate: src_lang_flores and tgt_lang_flores must be non-NULL");
    EXPECT_EQ(a->translate(nullptr, "hi", "eng_Latn", "spa_Latn", 1), nullptr);
    EXPECT_STREQ(a->lastError(), "pel_nllb_translate: null handle");
    EXPECT_EQ(a->translateEx(nullptr, "hi", "eng_Latn", "spa_Latn", 1, 0, 1.0f, 512), nullptr);
    EXPECT_STREQ(a->lastError(), "pel_nllb_translate: null handle");
    EXPECT_EQ(a->translate(handle, nullptr, "eng_Latn", "spa_Latn", 1), nullptr);
    EXPECT_STREQ(a->lastError(), "pel_nllb_translate: src_text must be non-NULL");
    // A failed call leaves the handle usable; the next success empties the buffer.
    EXPECT_EQ(take(a->translate(handle, "good morning", "eng_Latn", "spa_Latn", 1)), "gamma");
    EXPECT_STREQ(a->lastError(), "");
    a->freeString(nullptr);
    a->destroy(nullptr);
    a->destroy(handle);
}

TEST_F(VersaEngine, EachThreadKeepsItsOwnErrorAndTranslates)
{
    void* handle = load();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(a->translate(nullptr, "hi", "eng_Latn", "spa_Latn", 1), nullptr);
    std::vector<std::optional<std::string>> results(4);
    std::vector<std::string> errors(results.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            errors[i] = a->lastError();
            results[i] = take(a->translate(handle, "good morning", "eng_Latn", "spa_Latn", 2));
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(errors[i], "") << "another thread's failure showed in thread " << i;
        EXPECT_EQ(results[i], "gamma");
    }
    EXPECT_STREQ(a->lastError(), "pel_nllb_translate: null handle");
    a->destroy(handle);
}

}  // namespace
