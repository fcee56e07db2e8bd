// SPDX-License-Identifier: GPL-3.0-or-later
// The whole C contract of the translation library, case by case, against the
// engine double: arguments, defaults, bounds, results, error texts, ownership.
#include "native/versa/NllbShim.h"
#include "native/versa/ResultAllocator.h"

#include "EngineDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using pel::test::EngineDouble;
using pel::test::Tokens;
using pel::versa::ComputeType;
using pel::versa::Device;
using pel::versa::Status;
using pel::versa::TranslationResult;

// Runs a table of cases against the C interface of a translation library that has an engine double
// behind it. One parameterised test takes a Case, resets the double, loads a handle if asked, lets
// the case arrange the double, and runs act on a thread of its own while standard error is
// captured. It then compares result, last error and captured text with the case, destroys the
// handle and lets check inspect what the double recorded. Helpers wrap the C calls so that handles
// and strings are released. The double is one shared instance, so cases must run one after
// another.
const char kWarning[] = "pel_nllb_init: unsupported device '%s', falling back to cpu\n";

// Fills the format string the way printf would, so that captured output can be compared exactly,
// newline included. For "gpu" the middle reads "unsupported device 'gpu', falling back to cpu".
std::string warningFor(const std::string& device)
{
    std::string text = kWarning;
    // The 2 is the length of "%s". An empty device leaves just the two quotes.
    return text.replace(text.find("%s"), 2, device);
}

// What a call gave back: nullopt for NULL, else the result text (a handle
// reads "handle"). Results are released through the interface, as a caller must.
using Outcome = std::optional<std::string>;

// Destroys the handle before returning, so a case that uses this sees the double after both load
// and release. Cases that need a handle to stay alive get one from the test body instead.
Outcome init(const char* modelDir, const char* spmPath, const char* device = nullptr, int index = 0)
{
    NllbHandle* h = pel_nllb_init(modelDir, spmPath, device, index);
    if (h == nullptr)
        return std::nullopt;
    pel_nllb_destroy(h);
    return "handle";
}

// Copies the text before releasing it, since the pointer is dead afterwards. NULL becomes nullopt
// and an empty string stays an empty string, so a failure and an empty translation remain
// distinct.
Outcome take(char* text)
{
    if (text == nullptr)
        return std::nullopt;
    std::string copy = text;
    pel_nllb_free_string(text);
    return copy;
}

// Fields that a case leaves out still count as expectations: no result means NULL is expected, no
// error means an empty error buffer, and no stderrText means nothing was printed. Designated
// initializers must follow the order of declaration, so moving a field here means reordering the
// table entries too.
struct Case {
    std::string name{};
    bool withHandle = false;                       // act gets a loaded handle
    std::function<void(EngineDouble&)> arrange{};  // after the handle is made
    std::function<Outcome(NllbHandle*)> act{};
    Outcome result{};          // expected
    std::string error{};       // expected pel_nllb_last_error after act
    std::string stderrText{};  // expected standard error of act
    // Runs after the handle is destroyed, so it sees the final live counts. It may be left empty.
    std::function<void(const EngineDouble&)> check{};
};

// Joins tokens with a bar and puts none before the first, so {"uno", "dos"} gives "uno|dos".
std::string toString(const Tokens& tokens)
{
    std::string out;
    for (const auto& t : tokens)
        out += (out.empty() ? "" : "|") + t;
    return out;
}

// Expects a batch of exactly one. Another size gives a text such as "batch of 2", which fails the
// comparison readably and avoids calling front() on an empty batch.
std::string sourceOf(const EngineDouble& e)
{
    return e.source.size() == 1 ? toString(e.source.front()) : "batch of " + std::to_string(e.source.size());
}

// Options as "beam/penalty/no-repeat/max-decoding/max-input".
std::string optionsOf(const EngineDouble& e)
{
    char buf[96];
    // %g drops trailing zeros, so a penalty of 1.0f prints as "1" and 9.5f as "9.5". That is why
    // the expected strings in the table have no decimals for whole numbers.
    std::snprintf(buf, sizeof buf, "%zu/%g/%zu/%zu/%zu", e.options.beamSize, double(e.options.repetitionPenalty),
                  e.options.noRepeatNgramSize, e.options.maxDecodingLength, e.options.maxInputLength);
    return buf;
}

// Takes the no-repeat size before the penalty, while optionsOf prints the penalty first. So the
// arguments 64, 100, 9.5f, 100000 read back as "64/9.5/100/100000/512".
Outcome ex(NllbHandle* h, const char* text, const char* src, const char* tgt, int beam = 1, int noRepeat = 0,
           float penalty = 1.0f, int maxLen = 512)
{
    return take(pel_nllb_translate_ex(h, text, src, tgt, beam, noRepeat, penalty, maxLen));
}

// Passes on the beam size alone; the other options are then the library's own choice, which
// TranslateUsesItsDefaults pins down.
Outcome plain(NllbHandle* h, const char* text, const char* src, const char* tgt, int beam = 1)
{
    return take(pel_nllb_translate(h, text, src, tgt, beam));
}

// Wraps all the hypotheses in a single result, matching the single source sentence of a call.
// Several token lists are therefore alternatives for one sentence, not several sentences.
std::vector<TranslationResult> hypotheses(std::vector<Tokens> h)
{
    return {TranslationResult{std::move(h)}};
}

// Gives the double's hooks an exception that carries a text. Cases that need one without a text
// throw an int instead.
void throwRuntime(const char* message)
{
    throw std::runtime_error(message);
}

// Has the signature of malloc, so it can take its place in resultAllocator and make the copy of
// the result fail.
void* failingAllocator(size_t)
{
    return nullptr;
}

// Long enough to overflow the error text with either prefix: 15 + 2000 characters for init and 20
// + 2000 for translate, against the 1023 that are kept.
const std::string kLong(2000, 'x');

const std::vector<Case>& cases()
{
    // Built once, on the first call. The expected texts are computed at that moment from kWarning
    // and kLong, which are defined above.
    static const std::vector<Case> table = {
        // --- Fixed answers, and calls that leave the error buffer alone.
        {.name = "ApiVersionIsTwo",
         .act = [](NllbHandle*) { return Outcome(std::to_string(pel_nllb_shim_api_version())); },
         .result = "2"},
        {.name = "BackendNameIsCpu",
         .act = [](NllbHandle*) { return Outcome(pel_nllb_backend_name()); },
         .result = "cpu"},
        {.name = "ErrorBufferStartsEmptyOnANewThread",
         .act =
             [](NllbHandle*) {
                 std::string seen = "unset";
                 // The text is copied inside the new thread, because the buffer belongs to that
                 // thread. "unset" would remain if the thread never wrote to seen, so an empty
                 // result is a real answer.
                 std::thread([&] { seen = pel_nllb_last_error(); }).join();
                 return Outcome(seen);
             },
         .result = ""},
        {.name = "InfallibleFunctionsKeepTheLastError",
         .act =
             [](NllbHandle*) {
                 // Leaves an error on purpose. None of the four calls after it may change that
                 // text, so the case expects it both as the result and as the error read after
                 // act.
                 init(nullptr, "spm");
                 pel_nllb_shim_api_version();
                 pel_nllb_backend_name();
                 pel_nllb_free_string(nullptr);
                 pel_nllb_destroy(nullptr);
                 return Outcome(pel_nllb_last_error());
             },
         .result = "pel_nllb_init: model_dir and spm_path must be non-NULL",
         .error = "pel_nllb_init: model_dir and spm_path must be non-NULL"},
        {.name = "FreeStringAcceptsNull",
         .act =
             [](NllbHandle*) {
                 // The expected error is empty as well, so the call must neither crash nor report
                 // a failure.
                 pel_nllb_free_string(nullptr);
                 return Outcome("");
             },
         .result = ""},
        {.name = "DestroyIgnoresNull",
         .act =
             [](NllbHandle*) {
                 pel_nllb_destroy(nullptr);
                 return Outcome("");
             },
         .result = ""},

        // --- pel_nllb_init: arguments.
        {.name = "InitNullModelDir",
         .act = [](NllbHandle*) { return init(nullptr, "spm.model"); },
         .error = "pel_nllb_init: model_dir and spm_path must be non-NULL",
         .check = [](const EngineDouble& e) { EXPECT_TRUE(e.configs.empty()); }},
        {.name = "InitNullSpmPath",
         .act = [](NllbHandle*) { return init("model", nullptr); },
         .error = "pel_nllb_init: model_dir and spm_path must be non-NULL",
         .check = [](const EngineDouble& e) { EXPECT_TRUE(e.configs.empty()); }},
        {.name = "InitNullDeviceLoadsOnCpu",
         .act = [](NllbHandle*) { return init("model", "spm.model", nullptr, 0); },
         .result = "handle",
         .check =
             [](const EngineDouble& e) {
                 // Stops this check before the indexing below would read a missing entry. One
                 // entry means that the first compute type loaded and no second attempt was made.
                 ASSERT_EQ(e.configs.size(), 1u);
                 EXPECT_EQ(e.configs[0].modelDir, "model");
                 EXPECT_EQ(e.configs[0].device, Device::Cpu);
                 EXPECT_EQ(e.configs[0].deviceIndex, 0);
                 // Int8 is the type tried first; Auto follows only when that attempt throws.
                 EXPECT_EQ(e.configs[0].computeType, ComputeType::Int8);
                 EXPECT_EQ(e.loadPath, "spm.model");
             }},
        {.name = "InitCpuDevice",
         .act = [](NllbHandle*) { return init("model", "spm.model", "cpu", 1); },
         .result = "handle",
         .check =
             [](const EngineDouble& e) {
                 ASSERT_EQ(e.configs.size(), 1u);
                 EXPECT_EQ(e.configs[0].device, Device::Cpu);
                 // The index is handed on for the cpu too, not only for cuda.
                 EXPECT_EQ(e.configs[0].deviceIndex, 1);
             }},
        {.name = "InitCudaDevice",
         .act = [](NllbHandle*) { return init("model", "spm.model", "cuda", 2); },
         .result = "handle",
         .check =
             [](const EngineDouble& e) {
                 ASSERT_EQ(e.configs.size(), 1u);
                 EXPECT_EQ(e.configs[0].device, Device::Cuda);
                 EXPECT_EQ(e.configs[0].deviceIndex, 2);
             }},
        {.name = "InitUnknownDeviceWarnsAndLoadsOnCpu",
         .act = [](NllbHandle*) { return init("model", "spm.model", "gpu", 0); },
         .result = "handle",
         .stderrText = warningFor("gpu"),
         .check =
             [](const EngineDouble& e) {
                 // An unknown device is replaced before the engine is created, so there is one
                 // attempt and not a failed one followed by another.
                 ASSERT_EQ(e.configs.size(), 1u);
                 EXPECT_EQ(e.configs[0].device, Device::Cpu);
             }},
        {.name = "InitDeviceNameIsCaseSensitive",
         .act = [](NllbHandle*) { return init("model", "spm.model", "CUDA", 0); },
         .result = "handle",
         .stderrText = warningFor("CUDA"),
         .check = [](const EngineDouble& e) { EXPECT_EQ(e.configs.at(0).device, Device::Cpu); }},
        {.name = "InitEmptyDeviceWarns",
         .act = [](NllbHandle*) { return init("model", "spm.model", "", 0); },
         .result = "handle",
         .stderrText = warningFor("")},
        {.name = "InitNegativeDeviceIndexIsZero",
         .act = [](NllbHandle*) { return init("model", "spm.model", nullptr, -3); },
         .result = "handle",
         .check = [](const EngineDouble& e) { EXPECT_EQ(e.configs.at(0).deviceIndex, 0); }},

        // --- pel_nllb_init: compute types and failures.
        {.name = "InitFallsBackToAutomaticComputeType",
         .arrange =
             [](EngineDouble& e) {
                 // Rejects only the first attempt. The second asks for Auto and goes through, so
                 // init still gives a handle.
                 e.onCreate = [](const pel::versa::TranslatorConfig& c) {
                     if (c.computeType == ComputeType::Int8)
                         throwRuntime("int8 not supported");
                 };
             },
         .act =
             [](NllbHandle*) {
                 init(nullptr, nullptr);  // a stale error that init must empty
                 return init("model", "spm.model");
             },
         .result = "handle",
         .check =
             [](const EngineDouble& e) {
                 // Two attempts, although act calls init twice: the call with null arguments fails
                 // before any engine is created and records nothing.
                 ASSERT_EQ(e.configs.size(), 2u);
                 EXPECT_EQ(e.configs[1].computeType, ComputeType::Auto);
             }},
        {.name = "InitBothComputeTypesFailGivesTheFirstMessage",
         .arrange =
             [](EngineDouble& e) {
                 e.onCreate = [](const pel::versa::TranslatorConfig& c) {
                     // Each attempt throws its own text, so the expected error shows which one was
                     // kept: the Int8 one, as the first.
                     throwRuntime(c.computeType == ComputeType::Int8 ? "int8 failed" : "auto failed");
                 };
             },
         .act = [](NllbHandle*) { return init("model", "spm.model"); },
         .error = "pel_nllb_init: int8 failed",
         .check =
             [](const EngineDouble& e) {
                 // Both attempts must have been made, and neither may leave an engine object
                 // behind.
                 EXPECT_EQ(e.configs.size(), 2u);
                 EXPECT_EQ(e.liveTranslators, 0);
                 EXPECT_EQ(e.liveTokenizers, 0);
             }},
        {.name = "InitRemembersTheFirstMessageThatExists",
         .arrange =
             [](EngineDouble& e) {
                 e.onCreate = [](const pel::versa::TranslatorConfig& c) {
                     // An int carries no message, so there is nothing to remember from the first
                     // attempt and the text of the second is reported.
                     if (c.computeType == ComputeType::Int8)
                         throw 42;
                     throwRuntime("auto failed");
                 };
             },
         .act = [](NllbHandle*) { return init("model", "spm.model"); },
         .error = "pel_nllb_init: auto failed"},
        {.name = "InitWithoutAnyMessageSaysModelLoadFailed",
         .arrange = [](EngineDouble& e) { e.onCreate = [](const pel::versa::TranslatorConfig&) { throw 42; }; },
         .act = [](NllbHandle*) { return init("model", "spm.model"); },
         .error = "pel_nllb_init: model load failed"},
        {.name = "InitTokenizerLoadFailureLeavesNothing",
         .arrange =
             [](EngineDouble& e) {
                 // The tokenizer reports failure through a status, not an exception. By then the
                 // translator exists, so init has to release it, which the live counts in check
                 // confirm.
                 e.loadStatus = Status{false, "NOT_FOUND: missing.model"};
             },
         .act = [](NllbHandle*) { return init("model", "missing.model"); },
         .error = "pel_nllb_init: SentencePiece load failed: NOT_FOUND: missing.model",
         .check =
             [](const EngineDouble& e) {
                 EXPECT_EQ(e.configs.size(), 1u) << "no other compute type is tried";
                 EXPECT_EQ(e.liveTranslators, 0);
                 EXPECT_EQ(e.liveTokenizers, 0);
             }},
        {.name = "InitErrorLongerThanTheBufferIsCut",
         .arrange =
             [](EngineDouble& e) {
                 // The prefix takes 15 characters, so 1008 of the 2000 x's fit into the 1023 that
                 // are kept.
                 e.onCreate = [](const pel::versa::TranslatorConfig&) { throwRuntime(kLong.c_str()); };
             },
         .act = [](NllbHandle*) { return init("model", "spm.model"); },
         .error = ("pel_nllb_init: " + kLong).substr(0, 1023)},
        {.name = "DestroyReleasesTokenizerThenTranslator",
         .act = [](NllbHandle*) { return init("model", "spm.model"); },
         .result = "handle",
         .check =
             [](const EngineDouble& e) {
                 // The init helper has already destroyed the handle here. The double lists
                 // releases in the order they happen, so the tokenizer must go first.
                 EXPECT_EQ(e.destroyed, (std::vector<std::string>{"tokenizer", "translator"}));
                 EXPECT_EQ(e.liveTranslators, 0);
                 EXPECT_EQ(e.liveTokenizers, 0);
             }},

        // --- pel_nllb_translate: argument checks, in their order.
        {.name = "TranslateNullLanguagesComeBeforeTheHandle",
         .act = [](NllbHandle*) { return plain(nullptr, nullptr, nullptr, nullptr); },
         .error = "pel_nllb_translate: src_lang_flores and tgt_lang_flores must be non-NULL"},
        {.name = "TranslateNullSourceLanguage",
         .withHandle = true,
         .act = [](NllbHandle* h) { return plain(h, "hi", nullptr, "spa_Latn"); },
         .error = "pel_nllb_translate: src_lang_flores and tgt_lang_flores must be non-NULL",
         .check = [](const EngineDouble& e) { EXPECT_EQ(e.translateCalls, 0); }},
        {.name = "TranslateNullTargetLanguage",
         .withHandle = true,
         .act = [](NllbHandle* h) { return plain(h, "hi", "eng_Latn", nullptr); },
         .error = "pel_nllb_translate: src_lang_flores and tgt_lang_flores must be non-NULL"},
        {.name = "TranslateNullHandle",
         .act = [](NllbHandle*) { return plain(nullptr, nullptr, "eng_Latn", "spa_Latn"); },
         .error = "pel_nllb_translate: null handle"},
        {.name = "TranslateExNullHandle",
         .act = [](NllbHandle*) { return ex(nullptr, "hi", nullptr, nullptr); },
         .error = "pel_nllb_translate: null handle"},
        {.name = "TranslateExNullText",
         .withHandle = true,
         .act = [](NllbHandle* h) { return ex(h, nullptr, "eng_Latn", "spa_Latn"); },
         .error = "pel_nllb_translate: src_text must be non-NULL",
         .check = [](const EngineDouble& e) { EXPECT_EQ(e.translateCalls, 0); }},

        // --- Bounds and defaults, as "beam/penalty/no-repeat/max-decoding/max-input".
        {.name = "TranslateUsesItsDefaults",
         .withHandle = true,
         .act = [](NllbHandle* h) { return plain(h, "hi", "eng_Latn", "spa_Latn", 5); },
         .result = "hola mundo",
         .check = [](const EngineDouble& e) { EXPECT_EQ(optionsOf(e), "5/1/4/512/512"); }},
        {.name = "BoundsZeroAndNegativeTakeTheirDefaults",
         .withHandle = true,
         .act = [](NllbHandle* h) { return ex(h, "hi", "eng_Latn", "spa_Latn", 0, -1, 0.0f, -1); },
         .result = "hola mundo",
         .check = [](const EngineDouble& e) { EXPECT_EQ(optionsOf(e), "1/1/0/512/512"); }},
        {.name = "BoundsNegativeBeamAndPenalty",
         .withHandle = true,
         .act = [](NllbHandle* h) { return ex(h, "hi", "eng_Latn", "spa_Latn", -4, 0, -2.5f, 0); },
         .result = "hola mundo",
         .check = [](const EngineDouble& e) { EXPECT_EQ(optionsOf(e), "1/1/0/512/512"); }},
        {.name = "BoundsNanPenaltyIsOne",
         .withHandle = true,
         .act =
             [](NllbHandle* h) {
                 // Every ordered comparison with NaN is false, so a test such as "penalty <= 0"
                 // alone would let it through. The beam of 2, the no-repeat size of 3 and the
                 // length of 7 must arrive unchanged beside the corrected penalty.
                 return ex(h, "hi", "eng_Latn", "spa_Latn", 2, 3, std::numeric_limits<float>::quiet_NaN(), 7);
             },
         .result = "hola mundo",
         .check = [](const EngineDouble& e) { EXPECT_EQ(optionsOf(e), "2/1/3/7/512"); }},
        {.name = "BoundsHaveNoUpperLimit",
         .withHandle = true,
         .act = [](NllbHandle* h) { return ex(h, "hi", "eng_Latn", "spa_Latn", 64, 100, 9.5f, 100000); },
         .result = "hola mundo",
         .check = [](const EngineDouble& e) { EXPECT_EQ(optionsOf(e), "64/9.5/100/100000/512"); }},

        // --- Source tokens and target prefix.
        {.name = "SourceIsLanguagePiecesAndEndToken",
         .withHandle = true,
         .act = [](NllbHandle* h) { return plain(h, "good morning", "eng_Latn", "spa_Latn"); },
         .result = "hola mundo",
         .check =
             [](const EngineDouble& e) {
                 // The tokenizer gets the bare text. The language tag and the end token are added
                 // around its pieces afterwards, as the next line shows.
                 EXPECT_EQ(e.encoded, "good morning");
                 EXPECT_EQ(sourceOf(e), "eng_Latn|good|morning|</s>");
                 // One prefix for the one sentence, made of the target tag alone.
                 ASSERT_EQ(e.targetPrefix.size(), 1u);
                 EXPECT_EQ(toString(e.targetPrefix[0]), "spa_Latn");
             }},
        {.name = "EmptyTextIsTranslated",
         .withHandle = true,
         .act = [](NllbHandle* h) { return plain(h, "", "eng_Latn", "spa_Latn"); },
         .result = "hola mundo",
         .check = [](const EngineDouble& e) { EXPECT_EQ(sourceOf(e), "eng_Latn|</s>"); }},
        {.name = "EmptyLanguagesGiveNoLanguageTokenAndNoPrefix",
         .withHandle = true,
         .act = [](NllbHandle* h) { return ex(h, "good morning", "", ""); },
         .result = "hola mundo",
         .check =
             [](const EngineDouble& e) {
                 EXPECT_EQ(sourceOf(e), "good|morning|</s>");
                 // With no target language the whole prefix batch is empty, not a batch holding
                 // one empty prefix.
                 EXPECT_TRUE(e.targetPrefix.empty());
             }},
        {.name = "NullLanguagesOfTheExtendedCallAreLeftOut",
         .withHandle = true,
         .act = [](NllbHandle* h) { return ex(h, "good morning", nullptr, nullptr); },
         .result = "hola mundo",
         .check =
             [](const EngineDouble& e) {
                 // Null counts as empty here, whereas pel_nllb_translate refuses null languages
                 // before it looks at anything else.
                 EXPECT_EQ(sourceOf(e), "good|morning|</s>");
                 EXPECT_TRUE(e.targetPrefix.empty());
             }},

        // --- Results.
        {.name = "FirstTargetTokenIsDroppedOnlyAtTheStart",
         .withHandle = true,
         .arrange =
             [](EngineDouble& e) {
                 // The first hypothesis starts and ends with the target tag: only the leading one
                 // goes, leaving "uno spa_Latn". The second hypothesis must not appear at all.
                 e.results = [] { return hypotheses({Tokens{"spa_Latn", "uno", "spa_Latn"}, Tokens{"otra"}}); };
             },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .result = "uno spa_Latn",
         .check = [](const EngineDouble& e) { EXPECT_EQ(toString(e.decoded), "uno|spa_Latn"); }},
        {.name = "FirstTokenStaysWhenItDiffers",
         .withHandle = true,
         .arrange = [](EngineDouble& e) { e.results = [] {
                                              // Differs from the requested tag only in the case of
                                              // one letter, so it counts as ordinary text and is
                                              // kept.
                                              return hypotheses({Tokens{"spa_latn", "uno"}});
                                          }; },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .result = "spa_latn uno"},
        {.name = "FirstTokenStaysWithoutATargetLanguage",
         .withHandle = true,
         .arrange = [](EngineDouble& e) { e.results = [] {
                                              // The same tag as in other cases, but the call names
                                              // no target, so there is nothing to match it with
                                              // and it stays in the text.
                                              return hypotheses({Tokens{"spa_Latn", "uno"}});
                                          }; },
         .act = [](NllbHandle* h) { return ex(h, "one", "eng_Latn", ""); },
         .result = "spa_Latn uno"},
        {.name = "EmptyHypothesisGivesEmptyText",
         .withHandle = true,
         .arrange = [](EngineDouble& e) { e.results = [] { return hypotheses({Tokens{"spa_Latn"}}); }; },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .result = ""},

        // --- pel_nllb_translate_ex: failures after the arguments, in their order.
        {.name = "EncodeFailure",
         .withHandle = true,
         .arrange =
             [](EngineDouble& e) {
                 // Encoding comes before translation, so the engine must not be called at all,
                 // which check verifies.
                 e.encodeStatus = Status{false, "INTERNAL: bad input"};
             },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .error = "pel_nllb_translate: SentencePiece encode failed: INTERNAL: bad input",
         .check = [](const EngineDouble& e) { EXPECT_EQ(e.translateCalls, 0); }},
        {.name = "NoResult",
         .withHandle = true,
         .arrange = [](EngineDouble& e) { e.results = [] { return std::vector<TranslationResult>{}; }; },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .error = "pel_nllb_translate: empty result from CTranslate2"},
        {.name = "ResultWithoutHypothesis",
         .withHandle = true,
         .arrange = [](EngineDouble& e) { e.results = [] { return std::vector<TranslationResult>(1); }; },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .error = "pel_nllb_translate: empty result from CTranslate2"},
        {.name = "DecodeFailure",
         .withHandle = true,
         .arrange =
             [](EngineDouble& e) {
                 // Translation has already succeeded at this point. Only turning the tokens back
                 // into text fails, and the status message is passed on.
                 e.decodeStatus = Status{false, "OUT_OF_RANGE: piece"};
             },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .error = "pel_nllb_translate: SentencePiece decode failed: OUT_OF_RANGE: piece"},
        {.name = "ResultAllocationFailure",
         .withHandle = true,
         .act =
             [](NllbHandle* h) {
                 // Replaced for this one call only. The real malloc must be put back before act
                 // returns, or later cases could not get a result string.
                 pel::versa::resultAllocator = &failingAllocator;
                 Outcome out = plain(h, "one", "eng_Latn", "spa_Latn");
                 pel::versa::resultAllocator = &std::malloc;
                 return out;
             },
         .error = "pel_nllb_translate: out-of-memory allocating result string"},
        {.name = "EngineException",
         .withHandle = true,
         .arrange =
             [](EngineDouble& e) {
                 // The return type has to be spelled out: "return {}" gives the compiler nothing
                 // to deduce it from, and the call before it is an ordinary function that does not
                 // count as a return.
                 e.results = []() -> std::vector<TranslationResult> {
                     throwRuntime("decoding exploded");
                     return {};
                 };
             },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .error = "pel_nllb_translate: decoding exploded"},
        {.name = "TokenizerExceptionWhileEncoding",
         .withHandle = true,
         .arrange = [](EngineDouble& e) { e.onEncode = [] { throwRuntime("encoder threw"); }; },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .error = "pel_nllb_translate: encoder threw"},
        {.name = "TokenizerExceptionWhileDecoding",
         .withHandle = true,
         .arrange = [](EngineDouble& e) { e.onDecode = [] { throwRuntime("decoder threw"); }; },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .error = "pel_nllb_translate: decoder threw"},
        {.name = "ExceptionWithoutATextReadsUnknownError",
         .withHandle = true,
         .arrange = [](EngineDouble& e) { e.onEncode = [] { throw 7; }; },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .error = "(unknown error)"},
        {.name = "TranslateErrorLongerThanTheBufferIsCut",
         .withHandle = true,
         .arrange = [](EngineDouble& e) { e.onEncode = [] { throwRuntime(kLong.c_str()); }; },
         .act = [](NllbHandle* h) { return plain(h, "one", "eng_Latn", "spa_Latn"); },
         .error = ("pel_nllb_translate: " + kLong).substr(0, 1023)},

        // --- The error buffer across calls and threads.
        {.name = "FailedTranslateLeavesTheHandleUsableAndSuccessEmptiesTheError",
         .withHandle = true,
         .act =
             [](NllbHandle* h) {
                 // act receives only the handle, so a case that changes the double between two
                 // calls fetches the instance itself.
                 auto& e = EngineDouble::instance();
                 e.encodeStatus = Status{false, "broken"};
                 // An Outcome is true when it holds any text, even an empty one, so this demands
                 // NULL.
                 EXPECT_FALSE(plain(h, "one", "eng_Latn", "spa_Latn"));
                 EXPECT_STRNE(pel_nllb_last_error(), "");
                 // Lifts the failure, so the next call on the same handle must succeed. The case
                 // expects no error at the end, which means that success has to clear the old
                 // text.
                 e.encodeStatus = Status{};
                 return plain(h, "one", "eng_Latn", "spa_Latn");
             },
         .result = "hola mundo"},
        {.name = "AFailureOnOneThreadDoesNotShowInAnother",
         .act =
             [](NllbHandle*) {
                 // Fails first on the case's own thread. The inner thread then fails with a
                 // different text, and each thread must still read its own.
                 init(nullptr, nullptr);
                 std::string other = "unset";
                 std::thread([&] {
                     plain(nullptr, "x", "eng_Latn", "spa_Latn");
                     // Read on the thread that failed; after join its buffer can no longer be
                     // asked for.
                     other = pel_nllb_last_error();
                 }).join();
                 EXPECT_EQ(other, "pel_nllb_translate: null handle");
                 return Outcome(pel_nllb_last_error());
             },
         .result = "pel_nllb_init: model_dir and spm_path must be non-NULL",
         .error = "pel_nllb_init: model_dir and spm_path must be non-NULL"},
    };
    return table;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state of its own; it only ties the parameter type to the test below.
class NllbContract : public ::testing::TestWithParam<Case> {};

TEST_P(NllbContract, Case)
{
    const Case& c = GetParam();
    auto& engine = EngineDouble::instance();
    // Must come before the handle is made: hooks, failing statuses and records from the previous
    // case would otherwise affect the load.
    engine.reset();
    NllbHandle* handle = nullptr;
    if (c.withHandle) {
        // Called directly, because the init helper would destroy the handle at once.
        handle = pel_nllb_init("model", "spm.model", nullptr, 0);
        ASSERT_NE(handle, nullptr) << pel_nllb_last_error();
        // The load above was recorded as well. Dropping it leaves only the engines that the case
        // itself creates.
        engine.configs.clear();
    }
    // Runs after the load, so a failing hook or status set here cannot break the making of the
    // handle.
    if (c.arrange)
        c.arrange(engine);

    // A thread of its own gives the case an error buffer no earlier case wrote.
    Outcome result;
    std::string error;
    // Starts after the setup, so only output from act is compared. Each capture must be ended by
    // the matching Get call before another one begins.
    testing::internal::CaptureStderr();
    std::thread([&] {
        // An exception that escapes act would end the whole test program, because nothing on this
        // thread catches it.
        result = c.act(handle);
        // Has to be read on the same thread as act, since another thread sees its own buffer. The
        // string keeps the text after the thread ends.
        error = pel_nllb_last_error();
    }).join();
    const std::string stderrText = testing::internal::GetCapturedStderr();

    // nullopt and an empty string compare as different, so a case that expects "" fails if the
    // call gave NULL.
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(error, c.error);
    // Holds for each case, not just for the two that overflow the text on purpose.
    EXPECT_LE(error.size(), 1023u);
    EXPECT_EQ(stderrText, c.stderrText);
    // Comes before check, so that check sees the state after release. In cases without a handle
    // this passes null, which the library accepts.
    pel_nllb_destroy(handle);
    if (c.check)
        c.check(engine);
    // Applied to each case: whatever failed along the way, no translator or tokenizer may be left
    // once the handle is gone.
    EXPECT_EQ(engine.liveTranslators, 0);
    EXPECT_EQ(engine.liveTokenizers, 0);
}

// The case name becomes the end of the test name, as in "Table/NllbContract.Case/NoResult".
// GoogleTest therefore needs names that are unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, NllbContract, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
