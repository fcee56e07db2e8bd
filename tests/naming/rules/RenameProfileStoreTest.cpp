// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include <QCoro/QCoroTask>

#include "naming/rules/BuiltInProfiles.h"
#include "naming/rules/RenameProfileStore.h"

using namespace pel;

namespace {

const QString kNotExport = QStringLiteral("This file is not a Pelorin rename profile export.");
const QString kNewer =
    QStringLiteral("This file was made by a newer version of Pelorin. Update the app, then import it again.");

QString single(const char* name, const char* rules = "[]", const char* extra = "")
{
    return QStringLiteral(R"({"schema":"pel-rename-profile","version":1,"name":")") + QString::fromUtf8(name) +
           QStringLiteral(R"(","rules":)") + QString::fromUtf8(rules) + QString::fromUtf8(extra) + QLatin1Char('}');
}

QString collection(const QStringList& profiles)
{
    return QStringLiteral(R"({"schema":"pel-rename-profiles","version":1,"profiles":[)") +
           profiles.join(QLatin1Char(',')) + QStringLiteral("]}");
}

// The import's error, caught inside a coroutine so that it reaches the test.
QCoro::Task<QString> importFailure(RenameProfileStore& store, QString text)
{
    try {
        co_await store.importProfilesJson(text);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

}  // namespace

// Outside the anonymous namespace: the generated test classes derive from it.
class StoreTest : public ::testing::Test {
protected:
    InMemoryRenameProfileRepository repo;
    RenameProfileStore store{repo};

    ProfileImportResult import(const QString& text) { return QCoro::waitFor(store.importProfilesJson(text)); }
    QStringList names() const
    {
        QStringList out;
        for (const RenameProfile& p : repo.rows)
            out << p.name;
        return out;
    }
};

TEST(ProfileExportParse, Messages)
{
    struct Case {
        QString text;
        QString message;
    };
    QStringList many;
    for (int i = 0; i < 101; ++i)
        many << single("p");
    const Case cases[] = {
        {QStringLiteral("[]"), kNotExport},
        {QStringLiteral(R"({"schema":"pel-rename-recipe"})"), kNotExport},
        {QStringLiteral("{"), kNotExport},
        {QStringLiteral(R"({"schema":"pel-rename-profiles","version":0,"profiles":[]})"), kNotExport},
        {QStringLiteral(R"({"schema":"pel-rename-profiles","version":"1","profiles":[]})"), kNotExport},
        {QStringLiteral(R"({"schema":"pel-rename-profiles","version":2,"profiles":[]})"), kNewer},
        {QStringLiteral(R"({"schema":"pel-rename-profiles","profiles":{}})"), kNotExport},
        {collection(many), QStringLiteral("This file holds 101 profiles. Up to 100 can be imported at once, so nothing "
                                          "was imported. Split the file and import each part.")},
        {collection({single("a"), single("b"), QStringLiteral(R"({"schema":"pel-rename-profile","version":3})")}),
         kNewer},
        {collection({}), QStringLiteral("This file holds no rename profiles.")},
        {collection({QStringLiteral("1"), single("  ")}),
         QStringLiteral("None of the profiles in this file could be read.")},
        {single("  "), QStringLiteral("The profile in this file could not be read.")},
        {QString(524289, QLatin1Char(' ')), QStringLiteral("This file is too large to be a rename profile export.")},
        // Nested to the stack's end inside a rule field: unreadable, not a crash.
        {QStringLiteral(R"({"schema":"pel-rename-profile","name":"n","rules":[{"pattern":)") +
             QString(100'000, QLatin1Char('[')) + QString(100'000, QLatin1Char(']')) + QStringLiteral("}]}"),
         kNotExport},
    };
    for (const auto& c : cases) {
        const ProfileExportParse parsed = parseRenameProfileExport(c.text);
        ASSERT_TRUE(parsed.message) << c.text.left(80).toStdString();
        EXPECT_EQ(*parsed.message, c.message) << c.text.left(80).toStdString();
        EXPECT_TRUE(parsed.profiles.isEmpty());
    }
    const ProfileExportParse ok = parseRenameProfileExport(collection({single("a"), QStringLiteral("5"), single("b")}));
    EXPECT_FALSE(ok.message);
    ASSERT_EQ(ok.profiles.size(), 2);
    EXPECT_EQ(ok.profiles[1].name, QStringLiteral("b"));
}

TEST_F(StoreTest, SeedingIsOnceAndByBuiltInName)
{
    RenameProfile user;
    user.name = QStringLiteral("Remove Spaces");
    QCoro::waitFor(store.saveProfile(user));
    QCoro::waitFor(store.seedBuiltIns());
    ASSERT_EQ(repo.rows.size(), 22);
    EXPECT_EQ(repo.rows[1].name, QStringLiteral("Remove Spaces"));
    EXPECT_TRUE(repo.rows[1].isBuiltIn);
    EXPECT_EQ(repo.rows[1].id, 2);
    EXPECT_EQ(repo.rows[21].id, 22);
    QCoro::waitFor(store.seedBuiltIns());
    EXPECT_EQ(repo.rows.size(), 22);
}

TEST_F(StoreTest, SaveDeleteAndExport)
{
    QCoro::waitFor(store.seedBuiltIns());
    EXPECT_FALSE(QCoro::waitFor(store.hasUserProfiles()));
    RenameProfile p;
    p.name = QStringLiteral("Mine");
    const qint64 id = QCoro::waitFor(store.saveProfile(p));
    EXPECT_EQ(id, 22);
    const auto saved = QCoro::waitFor(repo.selectById(id));
    ASSERT_TRUE(saved && saved->createdAt && saved->updatedAt);
    EXPECT_TRUE(QCoro::waitFor(store.hasUserProfiles()));

    const QString all = QCoro::waitFor(store.exportUserProfilesJson());
    const Json j = Json::parse(all.toStdString());
    ASSERT_EQ(j["profiles"].size(), 1u);
    EXPECT_EQ(j["profiles"][0]["name"], "Mine");

    EXPECT_FALSE(QCoro::waitFor(store.exportProfileJson(999)));
    QCoro::waitFor(store.deleteProfile(1));  // built-in: kept
    QCoro::waitFor(store.deleteProfile(id));
    EXPECT_EQ(repo.rows.size(), 21);
    EXPECT_EQ(repo.rows[0].id, 1);

    // A built-in exported alone comes back as a user profile with a suffix.
    const auto exported = QCoro::waitFor(store.exportProfileJson(1));
    ASSERT_TRUE(exported);
    EXPECT_EQ(Json::parse(exported->toStdString())["schema"], "pel-rename-profiles");
    const ProfileImportResult r = import(*exported);
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(repo.rows.last().name, QStringLiteral("Remove Spaces (imported)"));
    EXPECT_FALSE(repo.rows.last().isBuiltIn);
    EXPECT_EQ(repo.rows.last().rules(), repo.rows.first().rules());
}

TEST_F(StoreTest, ImportNamesAndRejections)
{
    QCoro::waitFor(store.seedBuiltIns());
    EXPECT_EQ(import(single("REMOVE SPACES")).imported, 1);
    EXPECT_EQ(names().last(), QStringLiteral("REMOVE SPACES (imported)"));

    for (int i = 0; i < 3; ++i)
        import(single("Fresh"));
    EXPECT_EQ(names().mid(22), (QStringList{QStringLiteral("Fresh"), QStringLiteral("Fresh (imported)"),
                                            QStringLiteral("Fresh (imported)")}));

    EXPECT_EQ(import(collection({single("Twin"), single("Twin")})).imported, 2);
    EXPECT_EQ(names().mid(25), (QStringList{QStringLiteral("Twin"), QStringLiteral("Twin")}));

    // A faulty destination template rejects the profile; the others are stored.
    const ProfileImportResult r =
        import(collection({single("Bad", R"([{"type":"template","destinationTemplate":"../up"}])"), single("Good")}));
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.rejected, 1);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.messages, QStringList{QStringLiteral(
                              "[ERROR] \"Bad\" rule #1 (destinationTemplate): destination template contains parent "
                              "traversal (..)")});
    EXPECT_EQ(importNoticeText(r), QStringLiteral("Imported 1 profile (1 rejected — see warnings)"));

    // An invalid pattern is emptied on reading and the profile imported.
    EXPECT_EQ(import(single("Emptied", R"([{"type":"regexReplace","pattern":"(ab","replacement":"x"}])")).imported, 1);
    EXPECT_EQ(repo.rows.last().rules().first().pattern, QString());
    EXPECT_EQ(import(single("Rearr", R"([{"type":"rearrange","pattern":"(a+)+"}])")).imported, 1);
    EXPECT_EQ(repo.rows.last().rules().first().pattern, QString());

    const ProfileImportResult bad = import(QStringLiteral("[]"));
    EXPECT_EQ(bad.error, kNotExport);
    EXPECT_EQ(bad.messages, QStringList{kNotExport});
    EXPECT_EQ(bad.imported + bad.rejected, 0);

    EXPECT_EQ(QCoro::waitFor(importFailure(store, single("Typed", R"([{"enabled":"yes"}])"))),
              QStringLiteral("The rule field \"enabled\" must be true or false."));
}

TEST_F(StoreTest, StorageFailureKeepsEarlierProfiles)
{
    repo.failUpsertAfter = 1;
    EXPECT_EQ(QCoro::waitFor(importFailure(store, collection({single("One"), single("Two")}))),
              QStringLiteral("disk full"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("One")});
}

TEST(ProfileFileNames, Suggestions)
{
    EXPECT_EQ(suggestedProfileExportFileName(QStringLiteral("Films: 4K/HDR")), QStringLiteral("Films_ 4K_HDR.json"));
    EXPECT_EQ(suggestedAllProfilesExportFileName(QDateTime(QDate(2026, 3, 20), QTime(14, 30, 52, 5))),
              QStringLiteral("pel-profiles-2026-03-20T14-30-52.005.json"));
    ProfileImportResult r;
    r.imported = 0;
    r.rejected = 1;
    EXPECT_EQ(importNoticeText(r), QStringLiteral("Imported 0 profiles (1 rejected — see warnings)"));
    r.imported = 3;
    r.rejected = 0;
    EXPECT_EQ(importNoticeText(r), QStringLiteral("Imported 3 profiles"));
}
