// SPDX-License-Identifier: GPL-3.0-or-later
// The Episode verify tab over a real database file with scripted verdicts:
// order, counts, the run's notice, decisions and the corrected rename.

#include "subtitles/manager/EpisodeVerifyList.h"
#include "subtitles/manager/ui/EpisodeVerifyTab.h"
#include "subtitles/manager/ui/SubtitleManagerScreen.h"

#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Builds a row in memory with a chosen id, for list tests that need no database. The file name
// also gives the path, under /tv.
db::LibraryEpisode episodeEpisodeVerifyTab(qint64 id, const char* show, qint64 season, qint64 number, const char* file)
{
    db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/") + QString::fromUtf8(file));
    e.id = id;
    e.showName = QString::fromUtf8(show);
    e.season = season;
    e.episode = number;
    e.fileName = QString::fromUtf8(file);
    return e;
}

// A mismatch points to S01E03 "The Third"; without one the detected numbers stay empty. The method
// can be set because "no_data" results are counted differently.
VerifyResult verdict(bool mismatch, double confidence, const char* method = "phase1_keywords")
{
    VerifyResult r;
    r.method = QString::fromUtf8(method);
    r.mismatch = mismatch;
    r.confidence = confidence;
    if (mismatch) {
        r.detectedSeason = 1;
        r.detectedEpisode = 3;
        r.episodeTitle = QStringLiteral("The Third");
    }
    return r;
}

TEST(EpisodeVerifyList, FilterOrderCountsAndTexts)
{
    // Neither sorted by id nor by show, so an order that merely kept the input would fail.
    const QList<db::LibraryEpisode> rows{
        episodeEpisodeVerifyTab(1, "Zeta", 1, 1, "z1.mkv"), episodeEpisodeVerifyTab(2, "Alpha", 2, 1, "a21.mkv"),
        episodeEpisodeVerifyTab(3, "Alpha", 1, 2, "a12.mkv"), episodeEpisodeVerifyTab(4, "Alpha", 1, 1, "a11.mkv")};
    // Id 2 and 3 have no result yet, and id 9 has a result but no row.
    QHash<qint64, VerifyResult> results{
        {1, verdict(true, 0.5)}, {4, verdict(false, 0.3)}, {9, verdict(false, 0, "no_data")}};
    QList<qint64> ids;
    for (const auto& r : deriveEpisodeVerifyList(rows, {}, results))
        ids << r.id;
    // Zeta leads because of its mismatch. The Alpha rows follow as S01E01, S01E02 and S02E01, so
    // the confirmed verdict of id 4 has no effect on the order.
    EXPECT_EQ(ids, (QList<qint64>{1, 4, 3, 2})) << "mismatches first, then show, season, episode";
    ids.clear();
    for (const auto& r : deriveEpisodeVerifyList(rows, QStringLiteral("ALPHA"), results))
        ids << r.id;
    // The filter ignores case and applies to mismatches too: Zeta is dropped although it would
    // sort first.
    EXPECT_EQ(ids, (QList<qint64>{4, 3, 2}));
    EXPECT_TRUE(deriveEpisodeVerifyList(rows, QStringLiteral("a12"), results).size() == 1) << "file names match too";
    const EpisodeVerifyCounts counts = countEpisodeVerifyResults(results);
    // Verified means checked, so the mismatch of id 1 counts along with id 4. The "no_data" result
    // of id 9 adds nothing.
    EXPECT_EQ(counts.verified, 2) << "a result of a row no longer listed still counts";
    EXPECT_EQ(counts.mismatches, 1);
    EXPECT_EQ(mismatchChipText(1), QStringLiteral("1 mismatch"));
    EXPECT_EQ(mismatchChipText(0), QStringLiteral("0 mismatches"));
    EXPECT_EQ(verifyRunSummary(1, 1), QStringLiteral("Verified 1 episode — 1 mismatch detected"));
    EXPECT_EQ(verifyRunSummary(3, 0), QStringLiteral("Verified 3 episodes — 0 mismatches detected"));
}

// Real files and database rows under a tab whose verdicts are scripted, so that accepting a fix
// goes through the actual rename.
class EpisodeVerifyTabTest : public ::testing::Test {
protected:
    dbtest::StartupDatabase database;
    test::TempDir dir;
    // Verdicts by row id. An id that isn't in here gets no result, as for a row that is gone.
    QHash<qint64, VerifyResult> script;
    // The ids the tab asked to verify, in the order of the calls.
    QList<qint64> asked;

    EpisodeVerifyLinks links()
    {
        EpisodeVerifyLinks l;
        l.verifyEpisode = [this](qint64 id) -> QCoro::Task<std::optional<VerifyResult>> {
            asked << id;
            if (!script.contains(id))
                co_return std::nullopt;
            co_return script.value(id);
        };
        l.rename.database = database.database.get();
        // Leaves out the episode title, so the expected target below is "Show S01E03.mkv" though
        // the verdict carries a title.
        l.rename.buildName = [](const CorrectedNameRequest& r) {
            return r.showName + QLatin1Char(' ') + seasonEpisodeLabel(r.season, r.episode) + r.extension;
        };
        l.rename.followRename = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
        return l;
    }
    // The file has to exist on disk because the accepted fix renames it. The returned id is the
    // key for both the script and the decisions.
    qint64 add(const QString& file, qint64 season, qint64 number)
    {
        db::LibraryEpisode e = dbtest::libraryEpisode(dir.write(file, "video"));
        e.showName = QStringLiteral("Show");
        e.season = season;
        e.episode = number;
        return test::await(database->upsertLibraryEpisode(e));
    }
};

TEST_F(EpisodeVerifyTabTest, VerifyAllSortsMismatchesFirstAndAcceptingTheFixRenamesTheFile)
{
    const qint64 first = add(QStringLiteral("Show S01E01.mkv"), 1, 1);
    const qint64 second = add(QStringLiteral("Show S01E02.mkv"), 1, 2);
    script.insert(first, verdict(false, 0.4));
    script.insert(second, verdict(true, 0.45));
    EpisodeVerifyTab tab(*database, links());
    // Checks the model's signals and indexes while rows are sorted and filtered. In Warning mode a
    // breach is logged and doesn't fail the test.
    QAbstractItemModelTester tester(tab.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    tab.resize(900, 600);
    // Needed for the checks on buttons: isVisible is false for a child as long as its window isn't
    // shown.
    tab.show();
    // The rows arrive from the database through the event loop, so the tab is still empty right
    // after it is built.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.model()->rowCount() == 2; }, 5000));
    test::await(tab.verifyEpisodes(tab.model()->rows()));
    // The run follows the list's order at its start, which was S01E01 and then S01E02.
    EXPECT_EQ(asked, (QList<qint64>{first, second}));
    EXPECT_EQ(tab.model()->rows().front().id, second) << "the mismatch sorts to the top";
    QStringList texts;
    for (const QLabel* l : tab.findChildren<QLabel*>())
        texts << l->text();
    // Both episodes were checked, so the mismatch is part of the 2.
    EXPECT_TRUE(texts.contains(QStringLiteral("✓ 2 verified")));
    EXPECT_TRUE(texts.contains(QStringLiteral("⚠ 1 mismatch")));

    // Decisions only change the chip and the actions.
    tab.list()->setCurrentIndex(tab.model()->index(1));
    EXPECT_FALSE(tab.actionButton(QStringLiteral("Accept fix"))->isVisible()) << "no fix for a confirmed identity";
    QTest::mouseClick(static_cast<QPushButton*>(tab.actionButton(QStringLiteral("Confirmed correct"))), Qt::LeftButton);
    EXPECT_EQ(tab.decisions().value(first), QStringLiteral("confirmed"));
    EXPECT_TRUE(tab.actionButton(QStringLiteral("Undo"))->isVisible());
    QTest::mouseClick(static_cast<QPushButton*>(tab.actionButton(QStringLiteral("Undo"))), Qt::LeftButton);
    // Undo removes the entry instead of storing another state, so the row counts as undecided
    // again.
    EXPECT_FALSE(tab.decisions().contains(first));

    tab.list()->setCurrentIndex(tab.model()->index(0));
    QTest::mouseClick(static_cast<QPushButton*>(tab.actionButton(QStringLiteral("Ignore"))), Qt::LeftButton);
    EXPECT_TRUE(tab.actionButton(QStringLiteral("Accept fix"))->isVisible()) << "an ignored finding keeps its actions";
    QTest::mouseClick(static_cast<QPushButton*>(tab.actionButton(QStringLiteral("Accept fix"))), Qt::LeftButton);
    ContentDialog* confirm = nullptr;
    // The dialog opens through the event loop. The condition also stores the pointer, so confirm
    // is set once the wait succeeds.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (confirm = tab.findChild<ContentDialog*>()) && confirm->isVisible(); }, 5000));
    EXPECT_EQ(confirm->title(), QStringLiteral("Rename to correct episode"));
    confirm->primaryButton()->click();
    // The click merely starts the rename. Waiting for the "accepted" decision makes sure the file
    // has moved before the disk is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.decisions().value(second) == QStringLiteral("accepted"); }, 5000));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Show S01E03.mkv"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Show S01E02.mkv"))));
    // Lets work that is still queued finish while the tab, its links and the database exist; the
    // tab is destroyed at the end of this scope.
    test::drainPendingWork();
}

// Goes through the whole screen rather than the bare tab, so it also shows that the screen hands
// its links on to the tab.
TEST_F(EpisodeVerifyTabTest, AFilterThatHidesEveryRowSaysSoAndDisablesTheRuns)
{
    add(QStringLiteral("Show S01E01.mkv"), 1, 1);
    SubtitleManagerLinks managerLinks;
    managerLinks.database = database.database.get();
    managerLinks.episodeVerify = links();
    SubtitleManagerScreen screen(managerLinks);
    screen.show();
    // The title is as heavy as the other screens' titles.
    auto* title = screen.findChild<QWidget*>(QStringLiteral("screenTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->findChild<QLabel*>()->font().bold());
    // The episode tab is the last one. It has to be the current tab, or the visibility check on
    // its label would fail.
    screen.tabButtons().last()->click();
    EpisodeVerifyTab* tab = screen.episodeVerifyTab();
    ASSERT_NE(tab, nullptr);
    // Waiting for the row first makes sure the list becomes empty through the filter and not
    // because loading isn't done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->model()->rowCount() == 1; }, 5000));
    tab->filterBox()->setText(QStringLiteral("nothing like it"));
    // Read without a wait: the filter works at once on the rows already loaded.
    EXPECT_EQ(tab->model()->rowCount(), 0);
    // Text and visibility are checked together, because a label with the right text that stays
    // hidden would tell the user nothing.
    bool emptyShown = false;
    for (const QLabel* l : tab->findChildren<QLabel*>())
        emptyShown = emptyShown || (l->text() == QStringLiteral("No TV episodes found.") && l->isVisible());
    EXPECT_TRUE(emptyShown);
    for (const KitButton* b : tab->findChildren<KitButton*>())
        if (b->text() == QStringLiteral("Verify all") || b->text() == QStringLiteral("Deep check all")) {
            // With no row listed there is nothing to run on, so both buttons have to be off
            // although the database still holds an episode.
            EXPECT_FALSE(b->isEnabled());
        }
}

}  // namespace
}  // namespace pel
