// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a model file against its own header, over files made here in
// the engine's format: whole, cut at several places, grown and damaged.
#include "native/auris/ModelFileCheck.h"
#include "native/auris/WhisperShim.h"

#include "ModelFiles.h"
#include "WhisperDouble.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pel::auris::modelFileProblem;
using pel::test::smallShape;
using pel::test::TinyWhisperModel;
using pel::test::TinyWhisperShape;
using pel::test::WhisperDouble;
using pel::test::writeModelFile;

class ModelFile : public ::testing::Test {
protected:
    void SetUp() override { whole = TinyWhisperModel(smallShape()).bytes(); }
    static std::string write(const std::string& name, const std::string& bytes) { return writeModelFile(name, bytes); }
    // Where the tensor records begin: after the header, the filters and the words.
    size_t weightsStart() const
    {
        const TinyWhisperShape s = smallShape();
        size_t at = 4 + 11 * 4 + 8 + size_t(s.mels) * s.ffts * 4 + 4;
        for (int32_t i = 0; i < s.fileWords; ++i)
            at += 4 + TinyWhisperModel::word(i).size();
        return at;
    }
    std::string whole;
};

TEST_F(ModelFile, AWholeFileIsAcceptedAndEveryCutOrGrowthIsNamed)
{
    EXPECT_EQ(modelFileProblem(write("whole.bin", whole).c_str()), "");
    std::string badMagic = whole;
    badMagic[0] = 'x';
    std::string badShape = whole;
    badShape[weightsStart()] = char(9);  // nine dimensions
    const struct {
        const char* name;
        std::string bytes;
        const char* problem;  // the start of the answer
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"cut to 1000 bytes", whole.substr(0, 1000), "the file is cut short"},
        {"cut inside the header", whole.substr(0, 20), "the file is cut short"},
        {"cut before the weights", whole.substr(0, weightsStart()),
         "the file ends before its weights are complete (0 of"},
        {"one byte short", whole.substr(0, whole.size() - 1), "the file is cut short"},
        {"one byte more", whole + "x", "the file holds 1 bytes more than its header declares"},
        {"not a model", badMagic, "the file is not a speech model of this engine"},
        {"damaged tensor record", badShape, "its tensor 1 is damaged"},
    };
    for (const auto& c : cases) {
        const std::string answer = modelFileProblem(write("case.bin", c.bytes).c_str());
        EXPECT_EQ(answer.rfind(c.problem, 0), 0u) << c.name << ": " << answer;
    }
    EXPECT_EQ(modelFileProblem((pel::test::modelFolder() / "missing.bin").string().c_str()),
              "the file cannot be opened");
    EXPECT_EQ(modelFileProblem(nullptr), "the file cannot be opened");
}

// The engine takes a file cut before its weights for an empty model, and one
// cut inside its last weights for a whole one: the interface refuses both
// before the engine sees them, and says why.
TEST_F(ModelFile, TheInterfaceRefusesABrokenFileBeforeTheEngineSeesIt)
{
    auto& engine = WhisperDouble::instance();
    const std::string cuts[] = {whole.substr(0, weightsStart()), whole.substr(0, whole.size() - 1),
                                whole.substr(0, 1000)};
    for (const std::string& cut : cuts) {
        engine.reset();
        EXPECT_EQ(pel_whisper_init_with_gpu(write("cut.bin", cut).c_str(), 0), nullptr);
        EXPECT_FALSE(engine.called("whisper_init_from_file_with_params"));
        EXPECT_NE(std::string(pel_whisper_last_error()).find("the file"), std::string::npos)
            << pel_whisper_last_error();
    }
    engine.reset();
    EXPECT_NE(pel_whisper_init_default(write("whole.bin", whole).c_str()), nullptr);
    EXPECT_STREQ(pel_whisper_last_error(), "");
}

}  // namespace
