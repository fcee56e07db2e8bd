// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/InstalledModels.h"
#include "subtitles/models/TranslationModels.h"

#include "core/json/Json.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace pel {
namespace {

// Real files in a temporary folder are checked against a small catalogue to decide which models
// count as installed, where they live, how they are removed and whether subtitles can be
// generated. The fixture loads this catalogue into the process-wide holder before each test and
// clears it afterwards. Installed answers are cached, so a test that adds files after asking must
// call invalidate() to see them. The removal tests extend the same fixture with hooks that record
// refreshes, failures and audit entries instead of showing or storing them.
QByteArray catalogue()
{
    // A null file leaves hf_file out, for profiles that carry a file list or no files at all.
    const auto asr = [](const char* id, const char* file) {
        Json p{{"profile_id", id},
               {"display_name", std::string("Model ") + id},
               {"model_family", "whisper"},
               {"model_version", "1"},
               {"role", "asr"},
               {"tier", "essentials"}};
        if (file)
            p["hf_file"] = file;
        return p;
    };
    Json multi = asr("multi", nullptr);
    multi["files"] =
        Json::array({Json{{"name", "model.bin"}, {"url", "https://h/m"}, {"sha256", std::string(64, 'a')}},
                     Json{{"name", "vocab.json"}, {"url", "https://h/v"}, {"sha256", std::string(64, 'b')}}});
    Json nllb = asr("nllb", nullptr);
    nllb["role"] = "translation";
    // This model needs both model.bin and vocab.json, which the translation test uses to tell a
    // usable folder from a complete install.
    nllb["files"] = multi["files"];
    // With neither hf_file nor files, this profile has no path to offer and serves the error case.
    Json lonely = asr("lonely", nullptr);
    lonely["role"] = "translation";
    return dumpJson(Json{{"schema", "pel-model-profiles"},
                         {"version", 1},
                         {"profiles", Json::array({asr("small", "ggml-small.bin"), asr("base", "ggml-base.bin"), multi,
                                                   nllb, lonely})}});
}

class InstalledModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset must come first, because ensureLoaded() keeps a catalogue that is already
        // loaded and would ignore this one.
        CuratedModels::resetForTests();
        test::await(CuratedModels::ensureLoaded(&catalogue));
    }
    void TearDown() override { CuratedModels::resetForTests(); }
    ModelProfile profile(const QString& id) const
    {
        for (const ModelProfile& p : CuratedModels::instance().profiles())
            if (p.profileId == id)
                return p;
        // A function that returns a value cannot use the ASSERT macros, so an unknown id is
        // reported here and an empty profile returned.
        ADD_FAILURE() << id.toStdString();
        return {};
    }
    test::TempDir dir;
    InstalledModels installed{dir.path()};
    MemoryPreferences preferences;
};

TEST_F(InstalledModelsTest, InstalledMeansTheExpectedFileExists)
{
    // This first query also fills the cache, so the files written next stay unseen until
    // invalidate().
    EXPECT_TRUE(test::await(installed.installedAsrModelIds()).isEmpty());
    // Only the file's presence counts; neither its size nor its content is compared with the
    // profile.
    dir.write(QStringLiteral("ai/models/small/ggml-small.bin"), "not even the right size");
    // Both files of this model are present, yet the result below holds small alone: this speech
    // model with a file list is not counted.
    dir.write(QStringLiteral("ai/models/multi/model.bin"), "m");
    dir.write(QStringLiteral("ai/models/multi/vocab.json"), "v");
    EXPECT_TRUE(test::await(installed.installedAsrModelIds()).isEmpty());  // kept until invalidated
    installed.invalidate();
    EXPECT_EQ(test::await(installed.installedAsrModelIds()), QSet<QString>{QStringLiteral("small")});
    const auto times = test::await(installed.installedAsrModelTimes());
    EXPECT_EQ(times.keys(), QStringList{QStringLiteral("small")});
    // An empty data folder path gives an empty result rather than an error.
    EXPECT_TRUE(test::await(InstalledModels(QString()).installedAsrModelIds()).isEmpty());

    // Asking for the path also creates the model's folder, although the model file itself is
    // absent.
    const QString path = test::await(installed.installedPathPublic(profile(QStringLiteral("base"))));
    EXPECT_EQ(path, dir.filePath(QStringLiteral("ai/models/base/ggml-base.bin")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("ai/models/base"))).isDir());
    try {
        test::await(installed.installedPathPublic(profile(QStringLiteral("lonely"))));
        ADD_FAILURE();
    } catch (const PelError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("installedPathPublic: profile lonely has no files"));
    }
}

TEST_F(InstalledModelsTest, TranslationFoldersAndProfiles)
{
    const QString folder = dir.filePath(QStringLiteral("ai/models/nllb"));
    dir.write(QStringLiteral("ai/models/nllb/model.bin"), "m");
    // model.bin alone is not enough; a tokenizer file must be beside it. The next write shows that
    // the .spm ending is matched without regard to case.
    EXPECT_FALSE(isTranslationModelFolder(folder));
    dir.write(QStringLiteral("ai/models/nllb/WORDS.SPM"), "t");
    EXPECT_TRUE(isTranslationModelFolder(folder));
    dir.write(QStringLiteral("ai/models/nllb/tokenizer.spm"), "t");
    dir.write(QStringLiteral("ai/models/nllb/sentencepiece.bpe.model"), "t");
    // Three tokenizer candidates are now present, and sentencepiece.bpe.model wins over both .spm
    // files.
    EXPECT_EQ(findTokenizerFile(folder), folder + QStringLiteral("/sentencepiece.bpe.model"));
    EXPECT_EQ(findTranslationModelFolder(dir.path()), folder);
    EXPECT_TRUE(test::await(installed.installedTranslationModelIds()).isEmpty());  // vocab.json missing
    dir.write(QStringLiteral("ai/models/nllb/vocab.json"), "v");
    // The empty answer from just above was cached, so without this call the completed model would
    // still be missing.
    installed.invalidate();
    EXPECT_EQ(test::await(installed.installedTranslationModelIds()), QSet<QString>{QStringLiteral("nllb")});

    // The renamed folder still holds every file, but the .removing ending hides it, so a model on
    // its way out is not picked up.
    QDir(dir.path()).rename(QStringLiteral("ai/models/nllb"), QStringLiteral("ai/models/nllb.removing"));
    EXPECT_EQ(findTranslationModelFolder(dir.path()), std::nullopt);
    // The folder name matches no profile in the catalogue; the search goes by the files it finds.
    dir.write(QStringLiteral("ai/models/translation/model.bin"), "m");
    dir.write(QStringLiteral("ai/models/translation/spiece.model"), "t");
    EXPECT_EQ(findTranslationModelFolder(dir.path()), dir.filePath(QStringLiteral("ai/models/translation")));
}

class RemovalTest : public InstalledModelsTest {
protected:
    // The hooks answer at once and write into the fixture's fields. The audit hook is a coroutine
    // and takes its arguments by value, so its frame owns them for as long as it runs.
    ModelRemovalHooks hooks(bool confirm = true)
    {
        ModelRemovalHooks h;
        h.confirm = [confirm](const ModelProfile&) -> QCoro::Task<bool> { co_return confirm; };
        h.pageShown = [] { return true; };
        h.refreshInstalledModels = [this] { ++refreshes; };
        h.showFailure = [this](const QString& title, const QString& text, const QString& next) {
            // The three texts are joined with bars, so a test can check the title by its start and
            // the advice by its end.
            failures.append(title + u'|' + text + u'|' + next);
        };
        h.audit = [this](QString op, QString target, Json details) -> QCoro::Task<> {
            audits.append(op + u'|' + target + u'|' + QString::fromUtf8(dumpJson(details, -1)));
            co_return;
        };
        h.translationWorker = &worker;
        h.defaultModel = &defaults;
        return h;
    }
    TranslationWorkerService worker;
    // Base class members are built first, so the preferences exist by the time their address is
    // taken here.
    DefaultAsrModel defaults{&preferences};
    int refreshes = 0;
    QStringList failures, audits;
};

TEST_F(RemovalTest, SingleFileModelGoesWithItsPartialAndTheDefault)
{
    dir.write(QStringLiteral("ai/models/small/ggml-small.bin"), "m");
    dir.write(QStringLiteral("ai/models/small/ggml-small.bin.partial"), "p");
    test::await(defaults.set(QStringLiteral("small")));
    EXPECT_TRUE(test::await(removeModel(hooks(), dir.path(), profile(QStringLiteral("small")))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ai/models/small/ggml-small.bin"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ai/models/small/ggml-small.bin.partial"))));
    // Only the model file and its partial are deleted for a single-file model; the folder stays.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("ai/models/small"))).isDir());
    // Nothing stands between the two bars because the audit target is empty.
    EXPECT_EQ(audits,
              QStringList{QStringLiteral(R"(ai_model_uninstall||{"profileId":"small","displayName":"Model small"})")});
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(defaults.value(), std::nullopt);
    // The key itself is removed, not merely set to a blank value.
    EXPECT_FALSE(DefaultAsrModel::kKey.isSet(preferences));

    // Already gone: still a success, still audited; another default stays.
    test::await(defaults.set(QStringLiteral("base")));
    EXPECT_TRUE(test::await(removeModel(hooks(), dir.path(), profile(QStringLiteral("small")))));
    EXPECT_EQ(audits.size(), 2);
    EXPECT_EQ(defaults.value(), QStringLiteral("base"));
}

TEST_F(RemovalTest, MultiFileModelIsRenamedAsideFirst)
{
    dir.write(QStringLiteral("ai/models/multi/model.bin"), "m");
    // A leftover from an earlier removal already occupies the name the folder is moved to. Both
    // must be gone afterwards. vocab.json was never written, so an incomplete model can be removed
    // as well.
    dir.write(QStringLiteral("ai/models/multi.removing/old.bin"), "o");
    EXPECT_TRUE(test::await(removeModel(hooks(), dir.path(), profile(QStringLiteral("multi")))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ai/models/multi"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ai/models/multi.removing"))));
}

TEST_F(RemovalTest, CancelOrFailureLeavesEverything)
{
    dir.write(QStringLiteral("ai/models/small/ggml-small.bin"), "m");
    // Declining the confirmation returns false, with the file kept and nothing audited.
    EXPECT_FALSE(test::await(removeModel(hooks(false), dir.path(), profile(QStringLiteral("small")))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ai/models/small/ggml-small.bin"))));
    EXPECT_TRUE(audits.isEmpty());

    // A name that cannot be unlinked (a folder in place of the file).
    dir.write(QStringLiteral("ai/models/small/ggml-small.bin.partial/inside"), "x");
    test::await(defaults.set(QStringLiteral("small")));
    // The folder in the partial's place makes the deletion fail. The user then gets one message,
    // and neither the audit nor the default is touched, since both belong to a completed removal.
    const bool removed = test::await(removeModel(hooks(), dir.path(), profile(QStringLiteral("small"))));
    EXPECT_FALSE(removed);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Could not remove Model small|")));
    EXPECT_TRUE(
        failures[0].endsWith(QStringLiteral("|Another program is using the model files. Close it, or restart "
                                            "PEL, then try Remove again. The model is still installed.")));
    EXPECT_TRUE(audits.isEmpty());
    EXPECT_EQ(defaults.value(), QStringLiteral("small"));
}

TEST_F(InstalledModelsTest, ReadinessNeedsToolsAndAModelOrOnlineMode)
{
    // A resolver returns the path of a tool, or nothing when the tool is not found.
    const ToolResolver present = [] { return std::optional<QString>(QStringLiteral("/x")); };
    const ToolResolver missing = [] { return std::optional<QString>(); };
    GenerationReadiness r = test::await(generationReadiness(&installed, &preferences, present, present));
    // No model is installed, but online mode counts as on while its preference is unset, so
    // generating is possible.
    EXPECT_EQ(r, (GenerationReadiness{true, false, true}));
    EXPECT_TRUE(r.canGenerate());
    // The first speech profile was judged, and its folder made.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("ai/models/small"))).isDir());
    preferences.values.insert(QStringLiteral("use_online_mode"), false);
    r = test::await(generationReadiness(&installed, &preferences, present, present));
    EXPECT_FALSE(r.canGenerate());
    // base is the second speech profile, so it is judged only because the preference on the next
    // line names it.
    dir.write(QStringLiteral("ai/models/base/ggml-base.bin"), "m");
    preferences.values.insert(DefaultAsrModel::kKey.name(), QStringLiteral("base"));
    r = test::await(generationReadiness(&installed, &preferences, present, missing));
    // One missing tool is enough to make the first field false.
    EXPECT_EQ(r, (GenerationReadiness{false, true, false}));
    // The default names a model the catalogue does not have, and the installed base does not stand
    // in for it.
    preferences.values.insert(DefaultAsrModel::kKey.name(), QStringLiteral("gone"));
    EXPECT_FALSE(test::await(generationReadiness(&installed, &preferences, present, present)).modelInstalled);
}

}  // namespace
}  // namespace pel
