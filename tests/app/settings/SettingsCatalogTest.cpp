// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SettingsCatalog.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

using C = SettingsCategory;

// Exercises the settings catalogue as plain functions, without building a widget. The catalogue's
// rows are checked first, then the search that turns a text into listed categories, then the rule
// that picks a selection from that list. The last tests tie each category to its page kind and fix
// the wording for an empty list. Most checks run over tables of cases, so a new category or
// keyword usually means changing a table here too.
TEST(SettingsCatalog, ListsEveryMemberInOrderWithThreeReserved)
{
    const QList<SettingsCategoryInfo>& all = settingsCategoryCatalogue();
    ASSERT_EQ(all.size(), enumCount<SettingsCategory>());
    QList<C> reserved;
    for (int i = 0; i < all.size(); ++i) {
        // A row's position must equal its enum index, so a row inserted out of enum order fails
        // here.
        EXPECT_EQ(enumIndex(all[i].category), i);
        EXPECT_FALSE(all[i].title.isEmpty());
        EXPECT_FALSE(all[i].description.isEmpty()) << all[i].title.toStdString();
        if (all[i].reserved) {
            reserved.append(all[i].category);
            EXPECT_FALSE(all[i].reservedNote.isEmpty());
        }
    }
    // QList compares element by element, so the reserved categories must also come in catalogue
    // order.
    EXPECT_EQ(reserved, (QList<C>{C::audioQuality, C::computeProfiles, C::backgroundMode}));
    EXPECT_EQ(settingsCategoryInfo(C::privacyTelemetry).title, QStringLiteral("Security & Privacy"));
}

struct SearchCase {
    const char* search;
    QList<C> expected;  // empty list with `all` false: nothing listed
    bool all = false;   // every listed category
};

TEST(SettingsCatalog, VisibleCategoriesForSearchTexts)
{
    const QList<C> everyListed = visibleSettingsCategories(QString());
    // The catalogue has 17 categories and three are reserved, which leaves 14.
    ASSERT_EQ(everyListed.size(), 14);
    EXPECT_FALSE(everyListed.contains(C::audioQuality));

    const SearchCase cases[] = {
        {"", {}, true},
        // Inside a keyword: "audio balance" of Library.
        {"bal", {C::library}},
        {"LUFS", {C::library}},
        // Keywords of a reserved category never list it.
        {"dynaudnorm", {}},
        // Naming's keyword and Server Integrations' description.
        {"plex", {C::naming, C::serverIntegrations}},
        // The description counts too.
        {"tautulli", {C::serverIntegrations}},
        {"zzzz", {}},
        // Not trimmed: the trailing blank is part of what must match.
        {"theme ", {}},
    };
    for (const SearchCase& c : cases) {
        const QList<C> got = visibleSettingsCategories(QString::fromUtf8(c.search));
        // The order of the result counts as well: "plex" must give naming before
        // serverIntegrations.
        EXPECT_EQ(got, c.all ? everyListed : c.expected) << "search: '" << c.search << "'";
    }
}

// Matching ignores case and does not look at the reserved flag: audioQuality matches "dynaudnorm"
// here, while the visible list for the same text stays empty.
TEST(SettingsCatalog, MatchingLooksAtTitleDescriptionAndKeywords)
{
    EXPECT_TRUE(settingsCategoryMatches(C::general, QStringLiteral("GEN")));
    EXPECT_TRUE(settingsCategoryMatches(C::general, QStringLiteral("reset")));
    EXPECT_TRUE(settingsCategoryMatches(C::audioQuality, QStringLiteral("dynaudnorm")));
    EXPECT_TRUE(settingsCategoryMatches(C::about, QString()));
    EXPECT_FALSE(settingsCategoryMatches(C::general, QStringLiteral("lufs")));
}

struct SelectionCase {
    C selected;
    const char* search;
    C expected;
};

// Chains the two steps a search change needs: the text gives the visible list, and the list
// decides the selection. From general, "plex" lists naming and serverIntegrations, so the first of
// them, naming, is taken.
TEST(SettingsCatalog, SelectionAfterASearchChange)
{
    const SelectionCase cases[] = {
        {C::general, "LUFS", C::library},
        {C::naming, "plex", C::naming},
        {C::general, "plex", C::naming},
        // Nothing listed: the selection stays.
        {C::about, "zzzz", C::about},
        // Cleared: the selection stays.
        {C::library, "", C::library},
        // A reserved selection moves to the first match.
        {C::audioQuality, "roots", C::library},
    };
    for (const SelectionCase& c : cases)
        EXPECT_EQ(selectionAfterSearch(c.selected, visibleSettingsCategories(QString::fromUtf8(c.search))), c.expected)
            << enumName(c.selected).toStdString() << " / " << c.search;
}

TEST(SettingsCatalog, PageForEachCategory)
{
    using K = SettingsPageKind;
    const std::pair<C, K> cases[] = {
        {C::general, K::general},
        {C::library, K::library},
        {C::naming, K::naming},
        {C::rulesProfiles, K::rulesProfiles},
        {C::workflow, K::workflow},
        {C::serverIntegrations, K::serverIntegrations},
        {C::aiModels, K::aiModels},
        {C::patternAssist, K::patternAssist},
        {C::tessaly, K::tessaly},
        {C::audioQuality, K::comingSoon},
        {C::computeProfiles, K::comingSoon},
        {C::reportsNotifications, K::reportsNotifications},
        {C::backgroundMode, K::comingSoon},
        {C::storageBackups, K::storageBackups},
        {C::privacyTelemetry, K::securityPrivacy},
        {C::documentation, K::documentation},
        {C::about, K::about},
    };
    // The table must have as many rows as the enum has members, so a new category without a row
    // stops the test here.
    ASSERT_EQ(std::size(cases), size_t(enumCount<SettingsCategory>()));
    for (const auto& [category, kind] : cases)
        EXPECT_EQ(settingsPageFor(category), kind) << enumName(category).toStdString();
}

TEST(SettingsCatalog, EmptyListTexts)
{
    EXPECT_EQ(noSettingsMatchText(QStringLiteral("zzzz")), QStringLiteral("No settings match \"zzzz\"."));
    EXPECT_EQ(noSettingsCategoriesText(), QStringLiteral("No settings categories available."));
}

}  // namespace
}  // namespace pel
