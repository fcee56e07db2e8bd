// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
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

namespace home_media_choices_test {

// Takes every change in memory, then fails to write it, as a full disk would.
class UnwritablePreferences final : public PreferencesAccess {
public:
    std::optional<PreferenceValue> value(const QString& key) const override
    {
        return PreferencesByName::value(memory, key);
    }
    QStringList keys() const override { return memory.keys(); }
    QCoro::Task<> set(QString key, PreferenceValue value) override
    {
        ++attempts;
        memory.values.insert(key, std::move(value));
        throw std::runtime_error("disk full");
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        memory.values.remove(key);
        co_return;
    }
    MemoryPreferences memory;
    int attempts = 0;
};

}  // namespace home_media_choices_test

TEST(HomeMediaChoices, AFailedWriteIsLoggedAndTheChoiceHolds)
{
    home_media_choices_test::UnwritablePreferences prefs;
    LogCapture log;
    HomeMediaViewNotifier views(&prefs);
    test::await(views.set(QStringLiteral("Music"), true));
    EXPECT_TRUE(views.gallery(QStringLiteral("Music")));
    EXPECT_TRUE(log.contains(QStringLiteral("HomeMediaViewNotifier: persist failed: disk full")));
    HomeMediaFoldNotifier folds(&prefs);
    test::await(folds.set(QStringLiteral("Image"), QStringLiteral("day"), {QStringLiteral("2024-05-01")}));
    EXPECT_EQ(folds.folded(QStringLiteral("Image"), QStringLiteral("day")),
              QSet<QString>{QStringLiteral("2024-05-01")});
    EXPECT_TRUE(log.contains(QStringLiteral("HomeMediaFoldNotifier: persist failed: disk full")));

    // The grouping is written only when it changes; view and folds on every use.
    HomeMediaGroupNotifier groups(&prefs);
    const int before = prefs.attempts;
    test::await(groups.set(QStringLiteral("Image"), QStringLiteral("month")));
    test::await(groups.set(QStringLiteral("Image"), QStringLiteral("month")));
    EXPECT_EQ(prefs.attempts, before + 1);
    EXPECT_EQ(groups.grouping(QStringLiteral("Image")), QStringLiteral("month"));
    test::await(views.set(QStringLiteral("Music"), true));
    EXPECT_EQ(prefs.attempts, before + 2);
}
