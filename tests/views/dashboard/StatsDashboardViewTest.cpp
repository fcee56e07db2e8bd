// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/views/dashboard/DashboardFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::dashboard;

namespace dashview {

QStringList texts(QWidget& w)
{
    QStringList out;
    for (QLabel* l : w.findChildren<QLabel*>())
        out << l->text();
    return out;
}

}  // namespace dashview

using namespace dashview;

TEST(StatsDashboardView, OpensOnOverviewWithTheLibrarysFigures)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    StatsDashboardView view(fx.links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, 5000));
    EXPECT_EQ(view.activePageId(), "overview");
    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains("Library stats"));
    EXPECT_TRUE(shown.contains("40"));  // episodes
    EXPECT_TRUE(shown.contains("12"));  // films
    EXPECT_FALSE(shown.contains("Your library is empty."));
    // Sections not drawn here are skipped, not shown as gaps.
    EXPECT_FALSE(shown.contains("next_actions"));

    auto* activity = view.findChild<QPushButton*>("dashboard-tab-activity");
    ASSERT_TRUE(activity);
    activity->click();
    EXPECT_EQ(view.activePageId(), "activity");
    EXPECT_EQ(fx.prefs.getString("dashboard_active_page_id"), "activity");
    EXPECT_TRUE(texts(view).contains("Library growth"));

    // The next opening starts on Overview again.
    StatsDashboardView again(fx.links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.loaded(); }, 5000));
    EXPECT_EQ(again.activePageId(), "overview");
}

TEST(StatsDashboardView, AnEmptyLibrarySaysSoAboveItsCards)
{
    fixture::DashboardFixture fx;
    StatsDashboardView view(fx.links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, 5000));
    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains("Your library is empty."));
    EXPECT_TRUE(shown.contains("Library stats"));
}

TEST(StatsDashboardView, AFailedSummaryShowsTheErrorAndRetry)
{
    fixture::DashboardFixture fx;
    fx.providers.database.uninstall();
    StatsDashboardView view(fx.links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, 5000));
    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains("Failed to load stats"));
    EXPECT_FALSE(shown.contains("Library stats"));
    EXPECT_TRUE(view.findChild<QPushButton*>() != nullptr);
}

TEST(StatsDashboardView, TheTimelineBackfillSaysWhatItDid)
{
    fixture::DashboardFixture fx;
    QList<int> answers{3, 0};
    DashboardLinks links = fx.links();
    links.backfillFileDates = [&answers]() -> QCoro::Task<int> { co_return answers.takeFirst(); };
    StatsDashboardView view(links);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, 5000));
    view.selectPage("activity");
    for (const char* expected : {"Updated 3 items with file dates", "All items already have file dates"}) {
        auto* run = view.findChild<QPushButton*>("dashboard-backfill-dates");
        ASSERT_TRUE(run);
        run->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.backfillResult() == QString::fromLatin1(expected); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return texts(view).contains(QString::fromLatin1(expected)); }, 5000));
    }
}
