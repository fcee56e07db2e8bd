// SPDX-License-Identifier: GPL-3.0-or-later
// The Audio sync tab over a real database file with scripted analyses and a
// scripted offset writer: rows and groups, analysing one row, the group
// shift dialog, and what a written file does to the row.

#include "subtitles/manager/ui/AudioSyncTab.h"

#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

class AudioSyncTabTest : public ::testing::Test {
protected:
    dbtest::StartupDatabase database;
    test::TempDir dir;
    QHash<QString, AudioSyncResult> script;  // by row key
    QList<SubtitleOffsetRequest> written;

    AudioSyncLinks links()
    {
        AudioSyncLinks l;
        l.analyze = [this](QString kind, qint64 id) -> QCoro::Task<std::optional<AudioSyncResult>> {
            const QString key = indexedKey(kind, id);
            if (!script.contains(key))
                co_return std::nullopt;
            co_return script.value(key);
        };
        l.apply = [this](SubtitleOffsetRequest r) -> QCoro::Task<SubtitleOffsetOutcome> {
            written << r;
            co_return SubtitleOffsetOutcome::applied;
        };
        return l;
    }
    qint64 add(const QString& show, qint64 season, qint64 number)
    {
        const QString name = show + QStringLiteral(" S0%1E0%2").arg(season).arg(number);
        db::LibraryEpisode e = dbtest::libraryEpisode(dir.write(name + QStringLiteral(".mkv"), "video"));
        e.showName = show;
        e.season = season;
        e.episode = number;
        e.hasSubtitle = true;
        e.subtitlePath = dir.write(name + QStringLiteral(".en.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
        return test::await(database->upsertLibraryEpisode(e));
    }
    AudioSyncResult verdict(const AudioSyncTab& tab, qint64 id, double offset, double confidence)
    {
        AudioSyncResult r;
        for (const SyncCheckItem& row : tab.items())
            if (row.id == id) {
                r.subtitlePath = row.subtitlePath;
                r.videoPath = row.videoPath;
            }
        r.suggestedOffset = offset;
        r.confidence = confidence;
        r.matchedPairs = 20;
        return r;
    }
    static QStringList labels(const AudioSyncTab& tab)
    {
        QStringList out;
        for (const SyncListEntry& e : tab.model()->entries())
            out << (e.header ? QStringLiteral("# ") + e.group.label : e.row.title);
        return out;
    }
};

TEST_F(AudioSyncTabTest, AnalysingARowHidesItOnceSettledAndTheCheckBoxBringsItBack)
{
    const qint64 a = add(QStringLiteral("Harbour"), 1, 1);
    const qint64 b = add(QStringLiteral("Harbour"), 1, 2);
    add(QStringLiteral("Alpine"), 2, 1);
    AudioSyncTab tab(*database, links());
    QAbstractItemModelTester tester(tab.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    tab.setReady(true);
    tab.resize(900, 600);
    tab.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.items().size() == 3; }, 5000));
    EXPECT_EQ(labels(tab), (QStringList{QStringLiteral("# Alpine · Season 02"), QStringLiteral("Alpine S02E01"),
                                        QStringLiteral("# Harbour · Season 01"), QStringLiteral("Harbour S01E01"),
                                        QStringLiteral("Harbour S01E02")}));
    script.insert(indexedKey(QStringLiteral("episode"), a), verdict(tab, a, 0.1, 0.9));
    script.insert(indexedKey(QStringLiteral("episode"), b), verdict(tab, b, 2.0, 0.8));
    test::await(tab.analyzeSyncRow(tab.items()[0]));
    test::await(tab.analyzeSyncRow(tab.items()[1]));
    EXPECT_EQ(labels(tab), (QStringList{QStringLiteral("# Alpine · Season 02"), QStringLiteral("Alpine S02E01"),
                                        QStringLiteral("# Harbour · Season 01"), QStringLiteral("Harbour S01E02")}))
        << "the settled row is hidden";
    EXPECT_TRUE(tab.showSettledBox()->isVisible());
    EXPECT_EQ(tab.showSettledBox()->text(), QStringLiteral("Show 1 already in sync"));
    tab.showSettledBox()->setChecked(true);
    EXPECT_EQ(labels(tab).size(), 5);

    // Folding the group hides its rows.
    tab.toggleFold(QStringLiteral("Harbour|1"));
    EXPECT_EQ(labels(tab).size(), 3);
    tab.toggleFold(QStringLiteral("Harbour|1"));

    // The filter that hides everything says so.
    tab.filterBox()->setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(tab.model()->rowCount(), 0);
    EXPECT_EQ(tab.emptyText(), QStringLiteral("No subtitles match the filter."));
    tab.filterBox()->clear();
    test::drainPendingWork();
}

TEST_F(AudioSyncTabTest, GroupShiftAsksForTheOffsetAndDropsTheWrittenRowsResults)
{
    const qint64 a = add(QStringLiteral("Harbour"), 1, 1);
    add(QStringLiteral("Harbour"), 1, 2);
    AudioSyncTab tab(*database, links());
    tab.setReady(true);
    tab.resize(900, 600);
    tab.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.items().size() == 2; }, 5000));
    tab.results().insert(indexedKey(QStringLiteral("episode"), a), verdict(tab, a, 3, 0.9));
    tab.list()->setCurrentIndex(tab.model()->index(0));  // the group header
    auto* shift = static_cast<QPushButton*>(tab.actionButton(QStringLiteral("Shift all by…")));
    ASSERT_TRUE(shift->isVisible());
    shift->click();
    ContentDialog* dialog = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (dialog = tab.findChild<ContentDialog*>()) && dialog->isVisible(); }, 5000));
    EXPECT_EQ(dialog->title(), QStringLiteral("Shift Harbour · Season 01"));
    auto* box = dialog->findChild<TextBox*>(QStringLiteral("group-shift-offset"));
    ASSERT_NE(box, nullptr);
    box->setText(QStringLiteral("-0,8"));
    dialog->primaryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.size() == 2; }, 5000));
    EXPECT_EQ(written[0].source, QStringLiteral("manual-group"));
    EXPECT_DOUBLE_EQ(written[0].result.suggestedOffset, -0.8);
    EXPECT_FALSE(tab.results().contains(indexedKey(QStringLiteral("episode"), a)));
    test::drainPendingWork();
}

// Each group header has its own "Apply m fixes": pressing one applies that
// group's fixes only.
TEST_F(AudioSyncTabTest, EachGroupHeaderAppliesItsOwnFixes)
{
    const qint64 a = add(QStringLiteral("Harbour"), 1, 1);
    const qint64 b = add(QStringLiteral("Harbour"), 1, 2);
    const qint64 c = add(QStringLiteral("Lighthouse"), 1, 1);
    AudioSyncLinks l = links();
    l.newBatchId = [] { return QStringLiteral("one-batch"); };
    AudioSyncTab tab(*database, l);
    tab.setReady(true);
    tab.resize(900, 600);
    tab.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.items().size() == 3; }, 5000));
    for (const qint64 id : {a, b, c})
        tab.results().insert(indexedKey(QStringLiteral("episode"), id), verdict(tab, id, 3, 0.9));
    tab.toggleFold(QStringLiteral("Harbour|1"));  // twice: the list is built again with the results
    tab.toggleFold(QStringLiteral("Harbour|1"));
    EXPECT_EQ(tab.actionButton(QStringLiteral("Apply group fixes")), nullptr) << "no shared group button";
    int header = -1;
    for (int row = 0; row < tab.model()->rowCount(); ++row) {
        const SyncListEntry& e = tab.model()->entries()[row];
        if (e.header) {
            EXPECT_EQ(syncGroupApplyLabel(tab.results(), e.group), e.group.label.startsWith(u"Harbour")
                                                                       ? QStringLiteral("Apply 2 fixes")
                                                                       : QStringLiteral("Apply 1 fix"));
        }
        if (e.header && e.group.label.startsWith(u"Harbour"))
            header = row;
    }
    ASSERT_GE(header, 0);
    const SyncListEntry& harbour = tab.model()->entries()[header];
    const QRect button =
        AudioSyncDelegate::groupApplyRect(tab.list()->visualRect(tab.model()->index(header)), tab.list()->fontMetrics(),
                                          syncGroupApplyLabel(tab.results(), harbour.group));
    QTest::mouseMove(tab.list()->viewport(), button.center());
    QTest::mouseClick(tab.list()->viewport(), Qt::LeftButton, {}, button.center());
    ContentDialog* dialog = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (dialog = tab.findChild<ContentDialog*>()) && dialog->isVisible(); }, 5000));
    EXPECT_EQ(dialog->title(), QStringLiteral("Apply all sync fixes?"));
    dialog->primaryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.size() == 2; }, 5000));
    test::drainPendingWork();
    for (const SubtitleOffsetRequest& r : written)
        EXPECT_TRUE(r.result.subtitlePath.contains(u"Harbour")) << r.result.subtitlePath.toStdString();
}

}  // namespace
}  // namespace pel
