// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/CuratedModels.h"
#include "subtitles/models/ModelDownload.h"

#include "core/json/Json.h"
#include "core/types/PelError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Catalogue text is parsed here at three levels of strictness: a fault in the document refuses all
// of it, a fault in a required field drops one profile, and a fault in an optional field falls
// back to a default. The helpers build the smallest valid profile and wrap it in the document's
// outer object, so each test spoils a single thing. Later tests cover values derived from a parsed
// profile, the process-wide holder that loads a catalogue once, and the catalogue shipped with the
// program. The holder outlives a test, so the test that uses it resets it before and after.
Json profileCatalogue(const char* id = "p")
{
    return Json{{"profile_id", id},     {"display_name", "P"}, {"model_family", "whisper"},
                {"model_version", "1"}, {"role", "asr"},       {"tier", "essentials"}};
}

// The defaults make a valid entry with a digest of 64 hex digits, so a test passes just the
// argument it wants to spoil.
Json file(const std::string& name = "model.bin", const std::string& url = "https://h/x",
          const std::string& sha = std::string(64, 'a'))
{
    return Json{{"name", name}, {"url", url}, {"sha256", sha}, {"size_bytes", 10}};
}

// The version is taken as Json so that a string or a fraction can be passed too. An empty optional
// means the whole text was refused, which is not the same as an empty list.
std::optional<QList<ModelProfile>> parseCatalogue(const Json& profiles, const Json& version = 1)
{
    return parseModelCatalogue(
        dumpJson(Json{{"schema", "pel-model-profiles"}, {"version", version}, {"profiles", profiles}}));
}

TEST(CatalogueTest, TheAssetAsAWholeIsStrict)
{
    EXPECT_TRUE(parseCatalogue(Json::array({profileCatalogue()}), 1));
    EXPECT_TRUE(parseCatalogue(Json::array({profileCatalogue()}), 3));
    // Versions 1 to 3 are read. 0 and 4 sit just outside that range, and the other two have the
    // wrong type.
    for (const Json& bad : {Json(0), Json(4), Json("1"), Json(1.5)})
        EXPECT_FALSE(parseCatalogue(Json::array({profileCatalogue()}), bad)) << bad.dump();
    EXPECT_FALSE(parseModelCatalogue("not json"));
    EXPECT_FALSE(parseModelCatalogue(R"({"schema":"other","version":1,"profiles":[]})"));
    EXPECT_FALSE(parseModelCatalogue(R"({"schema":"pel-model-profiles","version":1,"profiles":{}})"));
    // A role of the wrong type refuses the whole catalogue, the good first profile included. An
    // unknown role that is still a string costs only its own profile, as the next test shows.
    Json numericRole = profileCatalogue();
    numericRole["role"] = 3;
    EXPECT_FALSE(parseCatalogue(Json::array({profileCatalogue(), numericRole})));
    Json listPerformance = profileCatalogue();
    listPerformance["performance_class"] = Json::array();
    EXPECT_FALSE(parseCatalogue(Json::array({listPerformance})));
}

TEST(CatalogueTest, ProfilesMissingARequiredFieldAreDroppedAlone)
{
    Json unknownRole = profileCatalogue("r");
    unknownRole["role"] = "singing";
    Json capitalTier = profileCatalogue("t");
    capitalTier["tier"] = "Power_User";
    Json blankId = profileCatalogue();
    // The id is not empty as written, but nothing is left once the spaces and the zero-width space
    // are gone, so it counts as missing.
    blankId["profile_id"] = " \u200b ";
    Json noVersion = profileCatalogue("v");
    noVersion.erase("model_version");
    Json power = profileCatalogue("power");
    power["tier"] = "power_user";
    Json oddExtras = profileCatalogue("extras");
    // Wrong types in these two optional fields do not cost the profile its place.
    oddExtras["capabilities"] = 5;
    oddExtras["description"] = Json::array({1});
    // Eight entries go in. The first four and the bare 7 are dropped, which leaves power, extras
    // and power in their original order.
    const auto out =
        parseCatalogue(Json::array({unknownRole, capitalTier, blankId, noVersion, power, 7, oddExtras, power}));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 3);
    EXPECT_EQ((*out)[0].tier, ModelTier::powerUser);
    EXPECT_EQ((*out)[1].profileId, QStringLiteral("extras"));
    EXPECT_EQ((*out)[2].profileId, QStringLiteral("power"));  // duplicates kept
}

TEST(CatalogueTest, FieldsAreCleanedAndDefaulted)
{
    Json p = profileCatalogue();
    // The direction mark and the control character are removed and the ends trimmed, while the
    // space between the words stays.
    p["display_name"] = "  Whisper\u200e Small\u0007 ";
    // The fraction is cut off rather than rounded, giving 1234. The quoted number on the next line
    // is not converted and reads as 0.
    p["size_bytes"] = 1234.9;
    p["min_ram_gb"] = "4";
    p["attribution_text"] = std::string(2000, 'x');
    p["performance_class"] = "medium";
    // Inside a list only the bad items go, here the number and the blank. A bare string where a
    // list belongs gives an empty list.
    p["language_support"] = Json{{"validated", Json::array({"en", 5, " ", "de"})}, {"best_effort", "fr"}};
    p["deprecated_at"] = "2026-03-01";
    const ModelProfile m = parseCatalogue(Json::array({p}))->first();
    EXPECT_EQ(m.displayName, QStringLiteral("Whisper Small"));
    EXPECT_EQ(m.sizeBytes, 1234);
    EXPECT_EQ(m.minRamGb, 0);
    EXPECT_EQ(m.attributionText.size(), 1024);
    EXPECT_EQ(m.license, QStringLiteral("unknown"));
    EXPECT_EQ(m.performanceClass, ModelPerformanceClass::medium);
    EXPECT_EQ(m.languageSupport.validated, (QStringList{QStringLiteral("en"), QStringLiteral("de")}));
    EXPECT_TRUE(m.languageSupport.bestEffort.isEmpty());
    ASSERT_TRUE(m.deprecatedAt);
    EXPECT_EQ(m.deprecatedAt->date(), QDate(2026, 3, 1));
    // With no performance class given, the profile counts as slow.
    EXPECT_EQ(parseCatalogue(Json::array({profileCatalogue()}))->first().performanceClass, ModelPerformanceClass::slow);
}

TEST(CatalogueTest, FileListsAreAllOrNothing)
{
    // Counts the files that survive. Calling first() relies on the profile itself being kept even
    // when its file list is refused.
    const auto filesOf = [](const Json& files) {
        Json p = profileCatalogue();
        p["files"] = files;
        return parseCatalogue(Json::array({p}))->first().files.size();
    };
    EXPECT_EQ(filesOf(Json::array({file(), file("tokenizer.spm")})), 2);
    // Each entry breaks one rule: a leading dot, either kind of path separator, a double dot, a
    // scheme that is not exactly lower-case https, or a digest that is too short, too long or not
    // hex. The last digest has the right length, 63 + 1, so only its final letter is at fault.
    const Json broken[] = {
        file(".hidden"),
        file("a/b"),
        file("a\\b"),
        file("a..b"),
        file("m", "http://h/x"),
        file("m", "HTTPS://h/x"),
        file("m", "https://h/x", std::string(63, 'a')),
        file("m", "https://h/x", std::string(65, 'a')),
        file("m", "https://h/x", std::string(63, 'a') + "g"),
    };
    // A good file stands beside each bad one, so a count of 0 rather than 1 shows that one bad
    // entry discards the whole list.
    for (const Json& f : broken)
        EXPECT_EQ(filesOf(Json::array({file(), f})), 0) << f.dump();
    EXPECT_EQ(filesOf(Json::array({file(), 3})), 0);
    EXPECT_EQ(filesOf(Json::array()), 0);
    // 24 files is the limit. A 25th empties the list instead of being cut off.
    Json many = Json::array();
    for (int i = 0; i < 24; ++i)
        many.push_back(file("f" + std::to_string(i)));
    EXPECT_EQ(filesOf(many), 24);
    many.push_back(file("f24"));
    EXPECT_EQ(filesOf(many), 0);

    Json upper = profileCatalogue();
    // An upper-case digest is accepted but stored in lower case.
    upper["files"] = Json::array({file("model.bin", "https://h/x", std::string(64, 'A'))});
    EXPECT_EQ(parseCatalogue(Json::array({upper}))->first().files[0].sha256, QString(64, u'a'));
}

TEST(CatalogueTest, DerivedProperties)
{
    ModelProfile p = parseCatalogue(Json::array({profileCatalogue()}))->first();
    EXPECT_EQ(p.primaryFileName(), std::nullopt);
    EXPECT_FALSE(p.hasVerifiedDownload());
    p.hfFile = QStringLiteral("ggml.bin");
    p.downloadUrl = QStringLiteral("https://h/ggml.bin");
    p.sha256 = QString(64, u'b');
    p.hfRepo = QStringLiteral("r");
    EXPECT_FALSE(p.hasVerifiedDownload());  // no pinned commit
    p.hfCommit = QStringLiteral("c");
    EXPECT_TRUE(p.hasVerifiedDownload());
    EXPECT_EQ(p.primaryFileName(), QStringLiteral("ggml.bin"));
    // The estimate counts only while the exact size is unset: 7 at first, then 9 once sizeBytes is
    // given.
    p.sizeEstimateBytes = 7;
    EXPECT_EQ(modelDisplaySize(p), 7);
    p.sizeBytes = 9;
    EXPECT_EQ(modelDisplaySize(p), 9);
    // With a file list present, the size is the sum 5 + 6 = 11 and sizeBytes no longer matters.
    // The primary name is model.bin, neither the first file in the list nor the hfFile set
    // earlier.
    p.files = {ModelFile{QStringLiteral("tok.spm"), QStringLiteral("https://h/t"), QString(64, u'c'), 5},
               ModelFile{QStringLiteral("model.bin"), QStringLiteral("https://h/m"), QString(64, u'd'), 6}};
    EXPECT_EQ(p.primaryFileName(), QStringLiteral("model.bin"));
    EXPECT_EQ(modelDisplaySize(p), 11);
}

QByteArray catalogueWithTwoFamilies()
{
    Json other = profileCatalogue("parakeet");
    other["model_family"] = "parakeet";
    Json translation = profileCatalogue("nllb");
    translation["role"] = "translation";
    return dumpJson(Json{{"schema", "pel-model-profiles"},
                         {"version", 2},
                         {"profiles", Json::array({profileCatalogue("whisper"), other, translation})}});
}

TEST(CatalogueTest, LoadingOnceAndTheStateBeforeIt)
{
    CuratedModels::resetForTests();
    try {
        // Reading the holder before a load throws, and the failure line is reached only if it does
        // not. asrProfiles() is more lenient and answers with an empty list.
        CuratedModels::instance();
        ADD_FAILURE();
    } catch (const PelError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("CuratedModels.instance accessed before load(). Call "
                                               "CuratedModels.ensureLoaded() during app init."));
    }
    EXPECT_TRUE(CuratedModels::asrProfiles().isEmpty());
    CuratedModels* loaded = test::await(CuratedModels::ensureLoaded(&catalogueWithTwoFamilies));
    EXPECT_EQ(loaded->byRole(ModelRole::asr).size(), 2);
    // Two profiles have the speech role, but the parakeet one is left out here, so this list is
    // narrower than byRole().
    EXPECT_EQ(CuratedModels::asrProfiles().size(), 1);
    // The same pointer comes back, so a second load does not replace the catalogue or invalidate
    // pointers already handed out.
    EXPECT_EQ(test::await(CuratedModels::ensureLoaded([] { return QByteArray("[]"); })), loaded);  // kept

    CuratedModels::resetForTests();
    // Text that is not a valid catalogue still ends in a loaded holder, only with no profiles.
    EXPECT_TRUE(test::await(CuratedModels::ensureLoaded([] { return QByteArray("{}"); }))->profiles().isEmpty());
    CuratedModels::resetForTests();
}

TEST(CatalogueTest, TheShippedCatalogueReads)
{
    const std::optional<QList<ModelProfile>> shipped = parseModelCatalogue(CuratedModels::shippedAssetText());
    ASSERT_TRUE(shipped);
    QStringList ids;
    for (const ModelProfile& p : *shipped) {
        // Adds the profile id to any failure message from this pass of the loop.
        SCOPED_TRACE(p.profileId.toStdString());
        ids.append(p.profileId);
        // Each shipped digest was taken at the pinned commit, so the address
        // must fetch that commit's file, never a branch that moves on.
        ASSERT_TRUE(p.hasVerifiedDownload());
        EXPECT_EQ(*p.downloadUrl,
                  QStringLiteral("https://huggingface.co/%1/resolve/%2/%3").arg(*p.hfRepo, *p.hfCommit, *p.hfFile));
        EXPECT_FALSE(isModelDownloadUrlBlocked(p.downloadUrl));
        EXPECT_EQ(p.sha256->size(), 64);
        EXPECT_EQ(*p.sha256, p.sha256->toLower());
        EXPECT_GT(modelDisplaySize(p), 0);
    }
    // The hardware recommendation names these same three ids, so losing one here would leave it
    // pointing at a profile that does not exist.
    EXPECT_TRUE(ids.contains(QStringLiteral("whisper-small")));
    EXPECT_TRUE(ids.contains(QStringLiteral("whisper-large-v3-turbo")));
    EXPECT_TRUE(ids.contains(QStringLiteral("whisper-large-v3-turbo-q8")));
}

}  // namespace
}  // namespace pel
