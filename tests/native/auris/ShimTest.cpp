// SPDX-License-Identifier: GPL-3.0-or-later
// The shim's own logic, linked against the recording engine double.
#include "native/auris/ParamsBlock.h"
#include "native/auris/WhisperShim.h"

#include "ModelFiles.h"
#include "WhisperDouble.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using pel::test::DoubleSegment;
using pel::test::smallModelPath;
using pel::test::WhisperDouble;

// Drives the pel_whisper functions against one recording engine double and checks both what they
// answer and what reached the engine. The fixture resets that shared double before each test; a
// test then makes a parameter block, changes it through the setters, and reads either the block's
// `full` struct or the double's record of calls, arguments and settings. Tests that judge single
// steps reset the double or clear its call list in between, so that an earlier step's record is
// not counted. Blocks sit in a unique_ptr whose deleter gives them back through the interface's
// own destroy function.
struct BlockDeleter {
    void operator()(pel_whisper_params* p) const { pel_whisper_destroy_full_params(p); }
};
using Block = std::unique_ptr<pel_whisper_params, BlockDeleter>;

// Field by field: padding bytes of two separately made structs may differ.
bool sameParams(const whisper_full_params& a, const whisper_full_params& b)
{
    // Equal codes may sit at different addresses, so the text is compared. strcmp must not be
    // given null, so when either side is null the two match only if both are.
    const bool sameLanguage = (a.language == nullptr || b.language == nullptr)
                                  ? a.language == b.language
                                  : std::strcmp(a.language, b.language) == 0;
    // Only the fields listed here are compared, floats exactly. A field added to the setters must
    // be added here too, or the tests built on this will not notice a change in it.
    return a.strategy == b.strategy && a.n_threads == b.n_threads && a.n_max_text_ctx == b.n_max_text_ctx &&
           a.translate == b.translate && a.print_special == b.print_special && a.print_progress == b.print_progress &&
           a.print_realtime == b.print_realtime && a.print_timestamps == b.print_timestamps &&
           a.max_tokens == b.max_tokens && sameLanguage && a.temperature == b.temperature &&
           a.suppress_blank == b.suppress_blank && a.greedy.best_of == b.greedy.best_of &&
           a.beam_search.beam_size == b.beam_search.beam_size;
}

// Strategy 0 gives a block with the greedy defaults, which the setter test uses as its base line.
Block makeBlock(int32_t strategy = 0)
{
    return Block(pel_whisper_create_default_full_params(strategy));
}

class WhisperShim : public ::testing::Test {
protected:
    // The double outlives each test, so settings such as `throwFrom` and the recorded calls would
    // otherwise leak from one test into the next.
    void SetUp() override { engine().reset(); }
    static WhisperDouble& engine() { return WhisperDouble::instance(); }
    static whisper_context* ctx() { return WhisperDouble::context(); }

    // Runs once with two segments so that the readers have something to read.
    void runWithTwoSegments(pel_whisper_params* block)
    {
        // Each entry is start, end, text and token probabilities. The first segment has two
        // tokens, the second has null text and no tokens, so the readers meet both the ordinary
        // and the empty case.
        engine().nextRun = {{0, 150, " Hello there.", {0.2f, 0.4f}}, {150, 320, nullptr, {}}};
        // A failed ASSERT leaves only this helper, not the test that called it; the failure is
        // recorded, but the test goes on.
        ASSERT_EQ(pel_whisper_full(ctx(), block, samples.data(), static_cast<int32_t>(samples.size())), 0);
        // Forgets the calls of the run but keeps its segments, so a test can then show that a
        // refused argument caused no engine call at all.
        engine().calls.clear();
    }

    // One second of sound at 16 kHz. The tests look at the pointer and the count that reach the
    // engine, not at the values.
    std::vector<float> samples = std::vector<float>(16000, 0.25f);
};

TEST_F(WhisperShim, ReportsInterfaceVersionAndBackend)
{
    EXPECT_EQ(pel_whisper_shim_api_version(), 5);
    EXPECT_STREQ(pel_whisper_backend_name(), "cpu");
    // Both answers must come from the shim alone, without touching the engine.
    EXPECT_TRUE(engine().calls.empty());
}

TEST_F(WhisperShim, InitDefaultPassesEngineDefaultsUnchanged)
{
    // The path has to name a whole model file, because the shim checks the file before the engine
    // is asked to load it.
    EXPECT_EQ(pel_whisper_init_default(smallModelPath().c_str()), ctx());
    EXPECT_EQ(engine().modelPath, smallModelPath());
    const auto expected = WhisperDouble::contextDefaults();
    EXPECT_EQ(engine().contextParams.use_gpu, expected.use_gpu);
    EXPECT_EQ(engine().contextParams.flash_attn, expected.flash_attn);
    EXPECT_EQ(engine().contextParams.gpu_device, expected.gpu_device);
    EXPECT_EQ(engine().contextParams.dtw_n_top, expected.dtw_n_top);
}

TEST_F(WhisperShim, InitWithGpuSetsOnlyTheGpuFlag)
{
    // Zero alone turns the GPU off; every other value listed turns it on, negative ones included,
    // so INT32_MIN gives true.
    const struct {
        int32_t useGpu;
        bool expected;
    } cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}, {INT32_MIN, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.useGpu);
        // Without a reset for each case, the path and flags read below could be those of the load
        // before.
        engine().reset();
        EXPECT_EQ(pel_whisper_init_with_gpu(smallModelPath().c_str(), c.useGpu), ctx());
        EXPECT_EQ(engine().contextParams.use_gpu, c.expected);
        EXPECT_EQ(engine().contextParams.flash_attn, WhisperDouble::contextDefaults().flash_attn);
        EXPECT_EQ(engine().contextParams.gpu_device, WhisperDouble::contextDefaults().gpu_device);
        EXPECT_EQ(engine().modelPath, smallModelPath());
    }
}

TEST_F(WhisperShim, InitReturnsNullWhenTheEngineFailsOrThePathIsNull)
{
    engine().failLoad = true;
    EXPECT_EQ(pel_whisper_init_default(smallModelPath().c_str()), nullptr);
    EXPECT_EQ(pel_whisper_init_with_gpu(smallModelPath().c_str(), 1), nullptr);
    // Two recorded loads show that the file passed its check both times, so the null answers and
    // the text below come from the engine's own failure.
    EXPECT_EQ(engine().count("whisper_init_from_file_with_params"), 2);
    EXPECT_STREQ(pel_whisper_last_error(), "the engine could not read the file");

    // An engine of loadable processor modules that found none cannot run at all.
    engine().reset();
    engine().devices = 0;
    EXPECT_EQ(pel_whisper_init_default(smallModelPath().c_str()), nullptr);
    EXPECT_STREQ(pel_whisper_last_error(),
                 "the engine has no processor module (libggml-cpu-*.so) beside libauris-cpu.so");
    // The model file is whole here, so it is the lack of devices that stops the load before it
    // starts.
    EXPECT_FALSE(engine().called("whisper_init_from_file_with_params"));

    engine().reset();
    EXPECT_EQ(pel_whisper_init_default("missing.bin"), nullptr);
    EXPECT_STREQ(pel_whisper_last_error(), "the file cannot be opened");
    EXPECT_FALSE(engine().called("whisper_init_from_file_with_params"));

    engine().reset();
    EXPECT_EQ(pel_whisper_init_default(nullptr), nullptr);
    EXPECT_EQ(pel_whisper_init_with_gpu(nullptr, 1), nullptr);
    // Stricter than the checks above: a null path may cause no engine call of any kind, not just
    // no load.
    EXPECT_TRUE(engine().calls.empty()) << "engine called for a null path";
}

// An exception of the engine never leaves the C interface: a C caller could
// not catch it and would die. It becomes the function's error value and text.
TEST_F(WhisperShim, EngineExceptionsBecomeErrorValuesWithTheirText)
{
    engine().throwFrom = "whisper_init_from_file_with_params";
    // Starts as a valid pointer, so the null seen afterwards must have come from the call.
    whisper_context* loaded = ctx();
    EXPECT_NO_THROW(loaded = pel_whisper_init_with_gpu(smallModelPath().c_str(), 0));
    EXPECT_EQ(loaded, nullptr);
    // The text is the step that failed, followed by the exception's own message.
    EXPECT_STREQ(pel_whisper_last_error(), "loading the model: map::at");

    engine().reset();
    engine().throwFrom = "whisper_full";
    Block block = makeBlock();
    // Starts at the success value, so only a real error answer can satisfy the check below.
    int32_t result = 0;
    EXPECT_NO_THROW(result = pel_whisper_full(ctx(), block.get(), samples.data(), int32_t(samples.size())));
    EXPECT_NE(result, 0);
    EXPECT_STREQ(pel_whisper_last_error(), "transcribing: map::at");

    engine().reset();
    // The block that went through the failed run is used again, which shows that the exception
    // left it usable.
    runWithTwoSegments(block.get());
    EXPECT_STREQ(pel_whisper_last_error(), "") << "a good run clears the last failure";
}

TEST_F(WhisperShim, StrategyOutsideZeroAndOneFallsToGreedy)
{
    const struct {
        int32_t asked;
        whisper_sampling_strategy used;
    } cases[] = {
        {0, WHISPER_SAMPLING_GREEDY},         {1, WHISPER_SAMPLING_BEAM_SEARCH}, {2, WHISPER_SAMPLING_GREEDY},
        {7, WHISPER_SAMPLING_GREEDY},         {-1, WHISPER_SAMPLING_GREEDY},     {INT32_MIN, WHISPER_SAMPLING_GREEDY},
        {INT32_MAX, WHISPER_SAMPLING_GREEDY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        engine().reset();
        Block block = makeBlock(c.asked);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(engine().strategy, c.used);
        // The whole block is compared with the defaults of the strategy used, not the one asked
        // for: 7 must give exactly the greedy defaults.
        EXPECT_TRUE(sameParams(block->full, WhisperDouble::defaultsFor(c.used)));
    }
}

TEST_F(WhisperShim, SettersChangeOnlyTheirFieldAndIgnoreBadValues)
{
    // The cases pair a setter call with what must hold afterwards. Thread and token counts of zero
    // or less leave the default in place, while a temperature is stored as given, even -2.5.
    const auto defaults = WhisperDouble::defaultsFor(WHISPER_SAMPLING_GREEDY);
    const struct {
        const char* what;
        std::function<void(pel_whisper_params*)> set;
        std::function<bool(const whisper_full_params&)> holds;
    } cases[] = {
        {"threads 8", [](auto* b) { pel_whisper_set_threads(b, 8); }, [](auto& p) { return p.n_threads == 8; }},
        {"threads 0", [](auto* b) { pel_whisper_set_threads(b, 0); },
         [&](auto& p) { return p.n_threads == defaults.n_threads; }},
        {"threads -3", [](auto* b) { pel_whisper_set_threads(b, -3); },
         [&](auto& p) { return p.n_threads == defaults.n_threads; }},
        {"temperature 0.4", [](auto* b) { pel_whisper_set_temperature(b, 0.4f); },
         [](auto& p) { return p.temperature == 0.4f; }},
        {"temperature -2.5 kept as given", [](auto* b) { pel_whisper_set_temperature(b, -2.5f); },
         [](auto& p) { return p.temperature == -2.5f; }},
        {"translate 2", [](auto* b) { pel_whisper_set_translate(b, 2); }, [](auto& p) { return p.translate; }},
        {"translate -1", [](auto* b) { pel_whisper_set_translate(b, -1); }, [](auto& p) { return p.translate; }},
        {"translate on then 0",
         [](auto* b) {
             // Switched on first, so that 0 is seen to switch the flag off and not merely to leave
             // a default alone.
             pel_whisper_set_translate(b, 1);
             pel_whisper_set_translate(b, 0);
         },
         [](auto& p) { return !p.translate; }},
        {"max tokens 32", [](auto* b) { pel_whisper_set_max_tokens(b, 32); },
         [](auto& p) { return p.max_tokens == 32; }},
        {"max tokens 0", [](auto* b) { pel_whisper_set_max_tokens(b, 0); },
         [&](auto& p) { return p.max_tokens == defaults.max_tokens; }},
        {"max tokens -5", [](auto* b) { pel_whisper_set_max_tokens(b, -5); },
         [&](auto& p) { return p.max_tokens == defaults.max_tokens; }},
        {"silence progress", [](auto* b) { pel_whisper_silence_progress(b); },
         [](auto& p) { return !p.print_special && !p.print_progress && !p.print_realtime && !p.print_timestamps; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Block block = makeBlock();
        ASSERT_NE(block, nullptr);
        c.set(block.get());
        EXPECT_TRUE(c.holds(block->full));
        // Every other field keeps the engine's default.
        whisper_full_params rest = block->full;
        // Puts back the fields that the setters under test may change, so that the comparison
        // covers the remaining ones.
        rest.n_threads = defaults.n_threads;
        rest.temperature = defaults.temperature;
        rest.translate = defaults.translate;
        rest.max_tokens = defaults.max_tokens;
        // This can equal the defaults only while the double's defaults have all four print flags
        // on, which is also what gives the silencing case something to switch off.
        rest.print_special = rest.print_progress = rest.print_realtime = rest.print_timestamps = true;
        EXPECT_TRUE(sameParams(rest, defaults));
    }
}

TEST_F(WhisperShim, NullBlockAndNullContextAreHarmless)
{
    pel_whisper_set_language(nullptr, "en");
    pel_whisper_set_threads(nullptr, 4);
    pel_whisper_set_temperature(nullptr, 0.5f);
    pel_whisper_set_translate(nullptr, 1);
    pel_whisper_set_max_tokens(nullptr, 10);
    pel_whisper_silence_progress(nullptr);
    pel_whisper_destroy_full_params(nullptr);
    pel_whisper_free(nullptr);
    // Freeing a null context must not reach the engine either.
    EXPECT_TRUE(engine().calls.empty());
}

TEST_F(WhisperShim, LanguageKeepsAtMostSevenBytes)
{
    // The limit counts bytes, not characters: "englishx" has eight and loses its last, while the
    // accented word has three letters in five bytes and is kept whole.
    const struct {
        const char* code;
        const char* stored;
    } cases[] = {{"en", "en"},
                 {"english", "english"},
                 {"englishx", "english"},
                 {"a-very-long-language-tag", "a-very-"},
                 {"", ""},
                 {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Block block = makeBlock();
        pel_whisper_set_language(block.get(), c.code);
        ASSERT_NE(block->full.language, nullptr);
        EXPECT_STREQ(block->full.language, c.stored);
        // On char pointers EXPECT_NE compares addresses, so this holds even though the two texts
        // may be equal.
        EXPECT_NE(block->full.language, c.code) << "the block must hold a copy, not the caller's text";
    }
}

TEST_F(WhisperShim, NullLanguageLeavesTheBlockAlone)
{
    Block block = makeBlock();
    // A language is set first, so that ignoring null can be told from clearing the field.
    pel_whisper_set_language(block.get(), "de");
    pel_whisper_set_language(block.get(), nullptr);
    EXPECT_STREQ(block->full.language, "de");
}

TEST_F(WhisperShim, EachBlockOwnsItsLanguage)
{
    Block first = makeBlock();
    Block second = makeBlock();
    pel_whisper_set_language(first.get(), "fr");
    pel_whisper_set_language(second.get(), "ja");
    EXPECT_STREQ(first->full.language, "fr");
    EXPECT_STREQ(second->full.language, "ja");
    // Destroying one block must not free or overwrite the text that the other still points to.
    second.reset();
    EXPECT_STREQ(first->full.language, "fr");
}

TEST_F(WhisperShim, LanguageSetOnAThreadThatEndedStaysValid)
{
    Block block = makeBlock();
    // Joined at once, so the setting thread has ended before the text is read. Storage tied to
    // that thread would be gone by then, and the second thread's "sv" could show up in its place.
    std::thread([&] { pel_whisper_set_language(block.get(), "nl"); }).join();
    std::thread([] {
        Block other = makeBlock();
        pel_whisper_set_language(other.get(), "sv");
    }).join();
    EXPECT_STREQ(block->full.language, "nl");

    const int32_t n = static_cast<int32_t>(samples.size());
    ASSERT_EQ(pel_whisper_full(ctx(), block.get(), samples.data(), n), 0);
    EXPECT_FALSE(engine().languageNull);
    EXPECT_EQ(engine().language, "nl");
}

TEST_F(WhisperShim, FullHandsTheEngineACopyOfTheBlock)
{
    Block block = makeBlock(1);
    pel_whisper_set_language(block.get(), "it");
    pel_whisper_set_threads(block.get(), 6);
    pel_whisper_set_translate(block.get(), 1);
    pel_whisper_silence_progress(block.get());
    pel_whisper_params before;
    // A byte copy is fair here, padding included, because it is later compared with the very same
    // block and not with one made separately.
    std::memcpy(&before, block.get(), sizeof before);

    engine().fullResult = 0;
    const int32_t n = static_cast<int32_t>(samples.size());
    EXPECT_EQ(pel_whisper_full(ctx(), block.get(), samples.data(), n), 0);
    // The samples are handed on by pointer, without a copy.
    EXPECT_EQ(engine().samples, samples.data());
    EXPECT_EQ(engine().sampleCount, n);
    EXPECT_EQ(engine().fullParams.strategy, WHISPER_SAMPLING_BEAM_SEARCH);
    EXPECT_EQ(engine().fullParams.n_threads, 6);
    EXPECT_TRUE(engine().fullParams.translate);
    EXPECT_FALSE(engine().fullParams.print_progress);
    EXPECT_EQ(engine().language, "it");
    EXPECT_EQ(std::memcmp(&before, block.get(), sizeof before), 0) << "the run changed the caller's block";

    // The same block serves a second run, and the engine's own code comes back.
    engine().fullResult = 7;
    // A non-zero code from the engine passes through unchanged, unlike the shim's own refusals,
    // which give -1.
    EXPECT_EQ(pel_whisper_full(ctx(), block.get(), samples.data(), n), 7);
    EXPECT_EQ(engine().language, "it");
    EXPECT_EQ(engine().count("whisper_full"), 2);
}

TEST_F(WhisperShim, FullRefusesBadArgumentsWithoutCallingTheEngine)
{
    Block block = makeBlock();
    // A good run comes first, so that there are results which a refused call could spoil; the
    // helper also clears the call list.
    runWithTwoSegments(block.get());
    const struct {
        const char* what;
        whisper_context* context;
        const pel_whisper_params* params;
        const float* pcm;
        int32_t n;
    } cases[] = {
        {"null context", nullptr, block.get(), samples.data(), 100},
        {"null block", ctx(), nullptr, samples.data(), 100},
        {"null samples", ctx(), block.get(), nullptr, 100},
        {"zero samples", ctx(), block.get(), samples.data(), 0},
        {"negative count", ctx(), block.get(), samples.data(), -16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pel_whisper_full(c.context, c.params, c.pcm, c.n), -1);
    }
    EXPECT_FALSE(engine().called("whisper_full"));
    // The previous run's results stay readable.
    EXPECT_EQ(pel_whisper_n_segments(ctx()), 2);
    EXPECT_STREQ(pel_whisper_segment_text(ctx(), 0), " Hello there.");
}

TEST_F(WhisperShim, ReadersForwardToTheEngine)
{
    Block block = makeBlock();
    runWithTwoSegments(block.get());
    EXPECT_EQ(pel_whisper_n_segments(ctx()), 2);
    EXPECT_EQ(pel_whisper_segment_t0(ctx(), 1), 150);
    EXPECT_EQ(pel_whisper_segment_t1(ctx(), 1), 320);
    // Holds the arguments of the latest reader call only: {1} after asking for segment 1, and {0,
    // 1} after asking for token 1 of segment 0.
    EXPECT_EQ(engine().readerArgs, std::vector<int>{1});
    EXPECT_STREQ(pel_whisper_segment_text(ctx(), 0), " Hello there.");
    EXPECT_EQ(pel_whisper_n_tokens(ctx(), 0), 2);
    EXPECT_EQ(pel_whisper_n_tokens(ctx(), 1), 0);
    EXPECT_FLOAT_EQ(pel_whisper_token_p(ctx(), 0, 1), 0.4f);
    EXPECT_EQ(engine().readerArgs, (std::vector<int>{0, 1}));
}

TEST_F(WhisperShim, SegmentTextIsNeverNull)
{
    Block block = makeBlock();
    runWithTwoSegments(block.get());
    const char* engineNull = pel_whisper_segment_text(ctx(), 1);
    ASSERT_NE(engineNull, nullptr);
    EXPECT_STREQ(engineNull, "");
    // The engine was asked, so the empty text stands in for its null answer and does not come from
    // a refused argument.
    EXPECT_TRUE(engine().called("whisper_full_get_segment_text"));
}

TEST_F(WhisperShim, ReadersAnswerNeutrallyWithoutCallingTheEngine)
{
    Block block = makeBlock();
    runWithTwoSegments(block.get());
    const struct {
        const char* what;
        whisper_context* context;
        int32_t i;
        int32_t j;
    } cases[] = {
        {"null context", nullptr, 0, 0},
        {"segment -1", ctx(), -1, 0},
        {"segment INT32_MIN", ctx(), INT32_MIN, 0},
        {"token -1", ctx(), 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(pel_whisper_token_p(c.context, c.i, c.j), 0.0f);
        // In this case the context and segment 0 are valid, so the segment readers would rightly
        // call the engine and return real values.
        if (c.j < 0)
            continue;  // the segment readers take no token index
        EXPECT_EQ(pel_whisper_segment_t0(c.context, c.i), 0);
        EXPECT_EQ(pel_whisper_segment_t1(c.context, c.i), 0);
        EXPECT_EQ(pel_whisper_n_tokens(c.context, c.i), 0);
        const char* text = pel_whisper_segment_text(c.context, c.i);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(pel_whisper_n_segments(nullptr), 0);
    // The message is built only when the check fails, so front() is not reached on an empty list.
    EXPECT_TRUE(engine().calls.empty()) << "engine called with " << engine().calls.front();
}

TEST_F(WhisperShim, FreeReleasesTheContext)
{
    pel_whisper_free(ctx());
    // Comparing the whole list shows that the engine's free was called exactly once, with no other
    // recorded call around it.
    EXPECT_EQ(engine().calls, std::vector<std::string>{"whisper_free"});
}

}  // namespace
