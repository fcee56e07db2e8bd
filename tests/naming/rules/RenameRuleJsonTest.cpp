// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include "naming/rules/RenameProfile.h"

using namespace pel;

namespace {

Json parse(const char* text)
{
    return Json::parse(text);
}

QString keysOf(const Json& j)
{
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys.join(QLatin1Char(','));
}

}  // namespace

TEST(RenameRuleJson, SparseKeysInOrder)
{
    RenameRule r;
    EXPECT_EQ(keysOf(r.toJson()), QStringLiteral("type,pattern,replacement,scope,enabled"));
    EXPECT_EQ(r.toJson().dump(),
              R"({"type":"regexReplace","pattern":"","replacement":"","scope":"filenameOnly","enabled":true})");
    r.caseSensitive = false;
    r.firstMatchOnly = true;
    EXPECT_EQ(keysOf(r.toJson()),
              QStringLiteral("type,pattern,replacement,scope,enabled,caseSensitive,firstMatchOnly"));
    EXPECT_EQ(r.toJson()["caseSensitive"], false);

    RenameRule all;
    all.type = RenameRuleType::template_;
    all.fileFilter = QStringLiteral("\\.jpg$");
    all.position = -2;
    all.count = 3;
    all.destinationTemplate = QStringLiteral("Shows/{name}");
    all.condition = QStringLiteral("{ext}");
    all.conditionOperator = QStringLiteral("eq");
    all.conditionValue = QStringLiteral(".jpg");
    all.conditionNegate = true;
    all.enabled = false;
    EXPECT_EQ(keysOf(all.toJson()),
              QStringLiteral("type,pattern,replacement,scope,enabled,fileFilter,position,count,destinationTemplate,"
                             "condition,conditionOperator,conditionValue,conditionNegate"));
    EXPECT_EQ(all.toJson()["type"], "template");
    EXPECT_EQ(RenameRule::fromJson(all.toJson()), all);
}

TEST(RenameRuleJson, RoundTripOfEveryType)
{
    for (RenameRuleType type : allRenameRuleTypes()) {
        RenameRule r;
        r.type = type;
        r.pattern = QStringLiteral("^(\\d+) - (.+)$");
        r.replacement = QStringLiteral("{$2} - {$1}");
        r.scope = RenameRuleScope::fullName;
        EXPECT_EQ(RenameRule::fromJson(r.toJson()), r) << renameRuleTypeName(type).toStdString();
    }
}

TEST(RenameRuleJson, ReadingGate)
{
    struct Case {
        const char* json;
        const char* pattern;
        const char* fileFilter;
        const char* conditionValue;
    };
    const Case cases[] = {
        {R"({"type":"Counter","pattern":"a"})", "a", "", ""},
        {R"({"type":"regexReplace","pattern":"(a+)+"})", "", "", ""},
        // Rearrange patterns pass the same gate as regexReplace ones.
        {R"({"type":"rearrange","pattern":"(a+)+"})", "", "", ""},
        {R"({"type":"rearrange","pattern":"(a"})", "", "", ""},
        {R"({"type":"template","pattern":"(a+)+"})", "(a+)+", "", ""},
        {R"({"fileFilter":"["})", "", "", ""},
        {R"({"conditionValue":"["})", "", "", "["},
        {R"({"conditionValue":"[","conditionOperator":"matches"})", "", "", ""},
        {R"({"conditionValue":"(x|x)+","conditionOperator":"matches"})", "", "", ""},
        {R"({"pattern":"\u200bab\u0007c"})", "abc", "", ""},
    };
    for (const auto& c : cases) {
        const RenameRule r = RenameRule::fromJson(parse(c.json));
        EXPECT_EQ(r.pattern, QString::fromUtf8(c.pattern)) << c.json;
        EXPECT_EQ(r.fileFilter, QString::fromUtf8(c.fileFilter)) << c.json;
        EXPECT_EQ(r.conditionValue, QString::fromUtf8(c.conditionValue)) << c.json;
    }
    const RenameRule counter = RenameRule::fromJson(parse(R"({"type":"Counter","scope":"whole"})"));
    EXPECT_EQ(counter.type, RenameRuleType::regexReplace);
    EXPECT_EQ(counter.scope, RenameRuleScope::filenameOnly);

    Json longPattern = Json::object();
    longPattern["pattern"] = std::string(1200, 'a');
    EXPECT_EQ(RenameRule::fromJson(longPattern).pattern, QString(1000, QLatin1Char('a')));

    const RenameRule nums = RenameRule::fromJson(parse(R"({"pattern":5,"replacement":true,"position":null})"));
    EXPECT_EQ(nums.pattern, QStringLiteral("5"));
    EXPECT_EQ(nums.replacement, QStringLiteral("true"));
}

TEST(RenameRuleJson, WrongTypesFail)
{
    for (const char* json : {R"({"enabled":"yes"})", R"({"caseSensitive":1})", R"({"position":1.5})",
                             R"({"count":"3"})", R"({"conditionNegate":0})"})
        EXPECT_THROW(RenameRule::fromJson(parse(json)), RenameRuleFormatError) << json;

    EXPECT_TRUE(
        RenameProfile::rulesFromJson(QStringLiteral(R"([{"type":"counter"},{"type":"counter","enabled":"true"}])"))
            .isEmpty());
    EXPECT_TRUE(RenameProfile::rulesFromJson(QStringLiteral(R"([{"type":"counter"}, 3])")).isEmpty());
    EXPECT_TRUE(RenameProfile::rulesFromJson(QStringLiteral("{}")).isEmpty());
    EXPECT_TRUE(RenameProfile::rulesFromJson(QStringLiteral("not json")).isEmpty());
    EXPECT_EQ(RenameProfile::rulesFromJson(QStringLiteral(R"([{"type":"counter"}])")).size(), 1);
}

TEST(RenameRuleJson, SuggestionDefaults)
{
    const RenameRule c = RenameRule::fromSuggestionJson(parse(R"({"type":"caseTransform"})"));
    EXPECT_EQ(c.type, RenameRuleType::caseTransform);
    EXPECT_EQ(c.scope, RenameRuleScope::fullName);
    EXPECT_EQ(c.replacement, QStringLiteral("{name}{ext}"));
    const RenameRule r = RenameRule::fromSuggestionJson(parse(R"({"type":"regexReplace"})"));
    EXPECT_EQ(r.scope, RenameRuleScope::filenameOnly);
    const RenameRule t = RenameRule::fromSuggestionJson(parse(R"({"type":"bogus","scope":"bogus"})"));
    EXPECT_EQ(t.type, RenameRuleType::template_);
    EXPECT_EQ(t.scope, RenameRuleScope::fullName);
}

TEST(RenameProfileJson, ExtensionFilters)
{
    RenameProfile p;
    EXPECT_EQ(p.extensionFilterList(), QStringList{QStringLiteral("*")});
    p.extensionFilters = QStringLiteral("[1,2]");
    EXPECT_EQ(p.extensionFilterList(), QStringList{QStringLiteral("*")});
    p.extensionFilters = QStringLiteral("nope");
    EXPECT_EQ(p.extensionFilterList(), QStringList{QStringLiteral("*")});
    p.setExtensionFilters({QStringLiteral(".JPG"), QStringLiteral(".png")});
    EXPECT_EQ(p.extensionFilters, QStringLiteral(R"([".JPG",".png"])"));
    for (const char* ok : {"*", ".jpg", ".tar.gz"})
        EXPECT_TRUE(isValidExtensionFilter(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"jpg", "../x", ".a/b", ".a:b", ""})
        EXPECT_FALSE(isValidExtensionFilter(QString::fromLatin1(bad))) << bad;
}

TEST(RenameProfileJson, ExportFormExactly)
{
    RenameProfile p;
    p.id = 9;
    p.name = QStringLiteral("Web");
    p.description = QStringLiteral("Lower");
    p.isBuiltIn = true;
    RenameRule lower;
    lower.type = RenameRuleType::caseTransform;
    lower.replacement = QStringLiteral("lower");
    p.setRules({lower});
    const QDateTime at(QDate(2026, 3, 20), QTime(14, 30, 52, 123), Qt::UTC);
    const QString text = encodeRenameProfilesExport({p}, at);
    EXPECT_EQ(text, QStringLiteral(R"({
  "schema": "pel-rename-profiles",
  "version": 1,
  "profiles": [
    {
      "schema": "pel-rename-profile",
      "version": 1,
      "name": "Web",
      "description": "Lower",
      "extensions": [
        "*"
      ],
      "autoApply": false,
      "rules": [
        {
          "type": "caseTransform",
          "pattern": "",
          "replacement": "lower",
          "scope": "filenameOnly",
          "enabled": true
        }
      ],
      "exportedAt": "2026-03-20T14:30:52.123Z"
    }
  ],
  "exportedAt": "2026-03-20T14:30:52.123Z"
})"));
}

TEST(RenameProfileJson, ReadingSingleProfileObjects)
{
    auto read = [](const char* json) { return RenameProfile::fromExportJson(Json::parse(json)); };
    EXPECT_FALSE(read(R"({"schema":"pel-rename-profile","version":2,"name":"a","rules":[]})"));
    EXPECT_FALSE(read(R"({"schema":"pel-rename-profile","version":"1","name":"a","rules":[]})"));
    EXPECT_FALSE(read(R"({"schema":"pel-rename-profile","name":"  ","rules":[]})"));
    EXPECT_FALSE(read(R"({"schema":"pel-rename-profile","name":"a","rules":{}})"));
    EXPECT_FALSE(read(R"({"schema":"pel-rename-profiles","name":"a","rules":[]})"));

    const auto p = read(
        R"({"schema":"pel-rename-profile","name":" Mine\u200b ","description":5,"autoApply":"true",
            "extensions":[".mkv","mp4","*","../x"],"rules":[{"type":"counter"},7,{"type":"insert"}]})");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, QStringLiteral("Mine"));
    EXPECT_EQ(p->description, QString());
    EXPECT_FALSE(p->autoApply);
    EXPECT_EQ(p->extensionFilterList(), (QStringList{QStringLiteral(".mkv"), QStringLiteral("*")}));
    EXPECT_EQ(p->rules().size(), 2);
    EXPECT_EQ(p->id, 0);
    EXPECT_FALSE(p->isBuiltIn);
    ASSERT_TRUE(p->createdAt);

    Json many = Json::parse(R"({"schema":"pel-rename-profile","name":"n","rules":[]})");
    for (int i = 0; i < 60; ++i)
        many["rules"].push_back(Json::parse(R"({"type":"counter"})"));
    EXPECT_EQ(RenameProfile::fromExportJson(many)->rules().size(), 50);

    const auto noExts = read(R"({"schema":"pel-rename-profile","name":"n","rules":[],"extensions":["jpg"]})");
    EXPECT_EQ(noExts->extensionFilterList(), QStringList{QStringLiteral("*")});

    EXPECT_THROW(read(R"({"schema":"pel-rename-profile","name":"n","rules":[{"enabled":"no"}]})"),
                 RenameRuleFormatError);
}
