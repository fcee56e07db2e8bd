// SPDX-License-Identifier: GPL-3.0-or-later
// The titles the name picker lists and the choice a pick comes to.
#include "views/review/NameChoices.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::views;

// A code is matched without regard to outer spaces or case, so " JPN " is Japanese. A code with no
// known name is shown in capitals rather than dropped.
TEST(NameChoices, LanguageNamesAndTheLineUnderATitle)
{
    EXPECT_EQ(languageNameForCode(QStringLiteral(" JPN ")), QStringLiteral("Japanese"));
    EXPECT_EQ(languageNameForCode(QStringLiteral("deu")), QStringLiteral("German"));
    EXPECT_EQ(languageNameForCode(QStringLiteral("xyz")), QStringLiteral("XYZ"));
    // A language is added after a comma when there is one. The English title leaves it out, as its
    // label already says it, and an original title without a language reads "Original language"
    // instead of just "Original".
    struct Case {
        const char* kind;
        std::optional<QString> language;
        const char* line;
    } cases[] = {
        {"english", QStringLiteral("eng"), "English"},
        {"original", std::nullopt, "Original language"},
        {"original", QStringLiteral("kor"), "Original, Korean"},
        {"alias", std::nullopt, "Also known as"},
        {"alias", QStringLiteral("fra"), "Also known as, French"},
        {"typed", std::nullopt, "A name you typed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleOriginLabel({QStringLiteral("X"), QString::fromLatin1(c.kind), c.language}),
                  QString::fromLatin1(c.line))
            << c.kind;
}

TEST(NameChoices, TitlesOfARecordComeOnceEachInTheirOrder)
{
    // The aliases mix the forms a record may use: objects with a language, a bare string, and an
    // empty string, which is skipped. The bare "attack on titan" differs from the localized name
    // only in case and counts as a repeat, so four titles remain.
    Json record = {{"name", "Shingeki"},
                   {"primary_name", "Shingeki no Kyojin"},
                   {"localized_name", "Attack on Titan"},
                   {"originalLanguage", "JPN"},
                   {"aliases", Json::array({Json{{"name", "AoT"}, {"language", "eng"}}, "attack on titan",
                                            Json{{"name", "L'Attaque"}, {"language", "fr"}}, ""})}};
    // The service name passed in wins over the record's own "name". "Shingeki" then appears
    // neither as the service name nor among the titles.
    const auto titles = alternativeTitlesFromRecord(record, QStringLiteral("Angriff der Titanen"));
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles->serviceName, QStringLiteral("Angriff der Titanen"));
    ASSERT_EQ(titles->titles.size(), 4);
    // The localized name comes first, then the primary one, then the aliases in the record's
    // order.
    EXPECT_EQ(titles->titles[0].name, QStringLiteral("Attack on Titan"));
    EXPECT_EQ(titles->titles[0].kind, QStringLiteral("english"));
    EXPECT_EQ(titles->titles[1].name, QStringLiteral("Shingeki no Kyojin"));
    // The original title takes its language from the record's originalLanguage, turned to lower
    // case.
    EXPECT_EQ(titles->titles[1].language, QStringLiteral("jpn"));
    EXPECT_EQ(titles->titles[2].name, QStringLiteral("AoT"));
    EXPECT_EQ(titles->titles[2].language, QStringLiteral("eng"));
    EXPECT_EQ(titles->titles[3].name, QStringLiteral("L'Attaque")) << "the lower-case copy is left out";
    EXPECT_FALSE(titles->titles[3].language) << "a two-letter code is no language";

    // The same English and original name counts once, as English only for an English original.
    const Json english = {
        {"name", "Up"}, {"primary_name", "Up"}, {"localized_name", "Up"}, {"originalLanguage", "eng"}};
    // Without a service name passed in, the record's own name takes its place. The primary and
    // localized names both equal it here, so nothing is left to list.
    const auto up = alternativeTitlesFromRecord(english, std::nullopt);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->serviceName, QStringLiteral("Up"));
    EXPECT_TRUE(up->titles.isEmpty()) << "the service name itself is not listed again";

    // This record gives its name under "title" instead of "name", and that is accepted too. Its 30
    // different aliases are cut off at 20 titles.
    Json many = {{"title", "Film"}, {"aliases", Json::array()}};
    for (int i = 0; i < 30; ++i)
        many["aliases"].push_back("Alias " + std::to_string(i));
    const auto capped = alternativeTitlesFromRecord(many, std::nullopt);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->titles.size(), 20);
    // With no name in the record and none passed in, the result is empty as a whole, not a list
    // without titles.
    EXPECT_FALSE(alternativeTitlesFromRecord(Json::object(), std::nullopt));
}

TEST(NameChoices, APickComesToAChoiceNothingOrAProblem)
{
    const AlternativeTitles titles{
        QStringLiteral("Service"),
        {{QStringLiteral("English Name"), QStringLiteral("english"), QStringLiteral("eng")}}};
    const std::optional<QString> none;
    const std::optional<QString> current = QStringLiteral("English Name");

    // The current name decides what the service's line means. With no chosen name the service's
    // name is already in use, so there is nothing to change; with one, the same pick becomes a
    // choice that clears it.
    EXPECT_TRUE(
        std::holds_alternative<NothingToChange>(computeTitleChoice(QStringLiteral("service"), titles, {}, none)));
    const NamePick back = computeTitleChoice(QStringLiteral("service"), titles, {}, current);
    ASSERT_TRUE(std::holds_alternative<TitleChoice>(back));
    EXPECT_TRUE(std::get<TitleChoice>(back).backToService);

    // The number after "choice:" is an index into the titles, starting at 0. The choice takes over
    // the kind of that title, here "english".
    const NamePick picked = computeTitleChoice(QStringLiteral("choice:0"), titles, {}, none);
    ASSERT_TRUE(std::holds_alternative<TitleChoice>(picked));
    EXPECT_EQ(std::get<TitleChoice>(picked).sourceKind, QStringLiteral("english"));
    // Picking the title that is already the current name is not a change, so nothing would be
    // saved.
    EXPECT_TRUE(
        std::holds_alternative<NothingToChange>(computeTitleChoice(QStringLiteral("choice:0"), titles, {}, current)));

    const NamePick typed = computeTitleChoice(QStringLiteral("typed"), titles, QStringLiteral("  My   Name "), none);
    ASSERT_TRUE(std::holds_alternative<TitleChoice>(typed));
    // Outer spaces are cut and each inner run becomes one space, so "  My   Name " is saved as "My
    // Name".
    EXPECT_EQ(std::get<TitleChoice>(typed).name, QStringLiteral("My Name"));
    EXPECT_EQ(std::get<TitleChoice>(typed).sourceKind, QStringLiteral("typed"));

    const NamePick empty = computeTitleChoice(QStringLiteral("typed"), titles, QString(), none);
    ASSERT_TRUE(std::holds_alternative<NameProblem>(empty));
    EXPECT_EQ(std::get<NameProblem>(empty).message, QStringLiteral("Type a name, or pick one from the list."));
    // The same empty input, but with no titles loaded: the message has to differ, since there is
    // no list to pick from.
    const NamePick emptyUnloaded = computeTitleChoice(QStringLiteral("typed"), std::nullopt, QString(), none);
    ASSERT_TRUE(std::holds_alternative<NameProblem>(emptyUnloaded));
    EXPECT_NE(std::get<NameProblem>(emptyUnloaded).message, QStringLiteral("Type a name, or pick one from the list."));
    // An index out of range is read as the typed box.
    const NamePick outOfRange = computeTitleChoice(QStringLiteral("choice:5"), titles, QStringLiteral("Typed"), none);
    ASSERT_TRUE(std::holds_alternative<TitleChoice>(outOfRange));
    EXPECT_EQ(std::get<TitleChoice>(outOfRange).name, QStringLiteral("Typed"));
}
