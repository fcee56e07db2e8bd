// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/types/PreferencesAccess.h"
#include "naming/organise/HomeMediaChoices.h"
#include "tests/support/TestSupport.h"

using namespace pel;

TEST(HomeMediaChoices, DefaultsStoredChoicesAndToolbarChanges)
{
    MemoryPreferences prefs;
    {
        HomeMediaViewNotifier views(&prefs);
        EXPECT_TRUE(views.gallery(QStringLiteral("Image")));
        EXPECT_FALSE(views.gallery(QStringLiteral("HomeVideo")));
        test::await(views.set(QStringLiteral("Image"), false));
        HomeMediaGroupNotifier groups(&prefs);
        test::await(groups.set(QStringLiteral("Music"), QStringLiteral("album")));
        HomeMediaFoldNotifier folds(&prefs);
        test::await(folds.set(QStringLiteral("Image"), QStringLiteral("month"),
                              groupsToCollapse({{QStringLiteral("2024-01"), 3}, {QStringLiteral("2024-02"), 0}})));
    }
    HomeMediaViewNotifier views(&prefs);
    EXPECT_FALSE(views.gallery(QStringLiteral("Image")));
    EXPECT_EQ(HomeMediaGroupNotifier(&prefs).grouping(QStringLiteral("Music")), QStringLiteral("album"));
    EXPECT_EQ(HomeMediaFoldNotifier(&prefs).folded(QStringLiteral("Image"), QStringLiteral("month")),
              QSet<QString>{QStringLiteral("2024-01")});

    HomeMediaViewState state;
    state.search = QStringLiteral("beach");
    state.focused = 4;
    state.missingOnly = true;
    const HomeMediaViewState other = state.withKind(QStringLiteral("Music"));
    EXPECT_EQ(other.search, QStringLiteral("beach"));
    EXPECT_FALSE(other.missingOnly);
    EXPECT_FALSE(other.focused);
    EXPECT_EQ(selectedInListOrder({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                   QStringLiteral("e")},
                                  {QStringLiteral("d"), QStringLiteral("b")}),
              (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
}
