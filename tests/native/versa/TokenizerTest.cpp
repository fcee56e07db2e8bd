// SPDX-License-Identifier: GPL-3.0-or-later
// The SentencePiece tokenizer of the library on a tiny model that the test
// trains itself with spm_train.
#include "native/versa/SentencePieceTokenizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using pel::versa::SentencePieceTokenizer;
using pel::versa::Tokens;

// Trains a small BPE model once for the whole suite by running spm_train on a three-sentence
// corpus, then loads it in a fresh tokenizer and round-trips text through encode and decode. The
// tests share the temporary directory and the trained flag, both static. SetUp reads them to
// decide whether a test is skipped, fails at once or runs. The remaining tests cover a missing
// model and calls made before load.
const std::string kSpmTrain = PEL_SPM_TRAIN;

class SentencePiece : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Both early returns leave dir empty and trained false, which SetUp and TearDownTestSuite
        // rely on.
        if (kSpmTrain.empty())
            return;
        std::string pattern = (fs::temp_directory_path() / "pel-versa-spm-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs the writable buffer; dir is set
        // only once the directory exists.
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        dir = pattern;
        std::ofstream corpus(fs::path(dir) / "corpus.txt");
        for (int i = 0; i < 20; ++i)
            corpus << "the quick brown fox jumps over the lazy dog\n"
                   << "good morning, how are you today?\n"
                   << "subtitles are translated one line at a time\n";
        // Closing flushes the text to disk before the child process opens it.
        corpus.close();
        // A corpus this small may not yield 60 pieces; the soft vocabulary limit lets training
        // succeed with fewer.
        const std::string command = "'" + kSpmTrain + "' --input='" + dir + "/corpus.txt' --model_prefix='" + dir +
                                    "/tiny' --vocab_size=60 --model_type=bpe --character_coverage=1.0"
                                    " --hard_vocab_limit=false --minloglevel=2 >'" +
                                    dir + "/train.log' 2>&1";
        trained = std::system(command.c_str()) == 0 && fs::exists(fs::path(dir) / "tiny.model");
    }
    static void TearDownTestSuite()
    {
        if (!dir.empty())
            fs::remove_all(dir);
        dir.clear();
    }
    void SetUp() override
    {
        if (kSpmTrain.empty())
            GTEST_SKIP() << "spm_train is not installed (Debian package sentencepiece); no model to test with";
        // A fatal failure here keeps the test body from running without a model.
        ASSERT_TRUE(trained) << "spm_train failed; see its log in " << dir;
    }
    static std::string model() { return dir + "/tiny.model"; }

    static inline std::string dir;
    static inline bool trained = false;
};

TEST_F(SentencePiece, EncodesIntoPiecesAndDecodesBack)
{
    SentencePieceTokenizer tokenizer;
    ASSERT_TRUE(tokenizer.load(model()).ok);
    for (const std::string text : {"the quick brown fox", "good morning, how are you today?", ""}) {
        Tokens pieces;
        ASSERT_TRUE(tokenizer.encode(text, pieces).ok) << text;
        if (!text.empty()) {
            EXPECT_GT(pieces.size(), 1u) << text;
            // rfind with position 0 is a prefix test; the three bytes are U+2581 in UTF-8.
            EXPECT_EQ(pieces.front().rfind("\xE2\x96\x81", 0), 0u) << "a word begins with the space mark";
        }
        std::string back;
        ASSERT_TRUE(tokenizer.decode(pieces, back).ok);
        EXPECT_EQ(back, text);
    }
}

TEST_F(SentencePiece, MissingModelGivesAStatusTextNamingIt)
{
    SentencePieceTokenizer tokenizer;
    const std::string missing = dir + "/absent.model";
    const auto status = tokenizer.load(missing);
    EXPECT_FALSE(status.ok);
    EXPECT_NE(status.text.find("absent.model"), std::string::npos) << status.text;
}

TEST_F(SentencePiece, CallsBeforeLoadingFailWithAStatus)
{
    SentencePieceTokenizer tokenizer;
    Tokens pieces;
    const auto encoded = tokenizer.encode("hello", pieces);
    EXPECT_FALSE(encoded.ok);
    EXPECT_FALSE(encoded.text.empty());
    std::string text;
    EXPECT_FALSE(tokenizer.decode({"a"}, text).ok);
}

}  // namespace
