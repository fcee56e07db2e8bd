// SPDX-License-Identifier: GPL-3.0-or-later
// The audio balance review page over a real database: what it lists, the
// selection across filters, ignoring with its undo, and fixes that ask first
// when there are several.

#include "subtitles/balance/ui/AudioBalanceReviewPage.h"

#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <QHelpEvent>

#include <QToolTip>

namespace pel {
namespace {

// Seeds a database with three reports, shows a real review page over it, and then clicks, searches
// and filters as a user would. The fixture writes a severe, a strong and a mild report before it
// builds the page, then waits for the load to end with two rows, since the starting filter leaves
// the mild one out. The page works asynchronously, so results that depend on the database are
// polled for, while sorting, searching and selecting are checked at once. Outcomes are read back
// from the model, the notices and the queue table.
AudioBalanceMeasurement measured(AudioBalanceSeverity severity, double gap, double range)
{
    AudioBalanceMeasurement m;
    m.severity = severity;
    m.overallVolumeDb = -20;
    // The gap is how far speech lies under the whole mix, so a gap of 12 gives -20 - 12 = -32 dB.
    m.speechBandVolumeDb = -20 - gap;
    m.loudnessRange = range;
    m.measuredAt = QDateTime::currentDateTimeUtc();
    return m;
}

class AudioBalanceReviewPageTest : public ::testing::Test {
protected:
    // Declared before the page so that it is destroyed after it: the page works through a plain
    // pointer to this database.
    dbtest::StartupDatabase database;
    std::unique_ptr<AudioBalanceReviewPage> page;

    void SetUp() override
    {
        AudioBalanceReportRows rows(*database);
        test::await(rows.upsert("/tv/Show/Season 1/e1.mkv", measured(AudioBalanceSeverity::severe, 12, 25)));
        test::await(rows.upsert("/tv/Show/Season 1/e2.mkv", measured(AudioBalanceSeverity::strong, 8, 10)));
        test::await(rows.upsert("/films/quiet.mkv", measured(AudioBalanceSeverity::mild, 4, 5)));
        AudioBalanceReviewLinks links;
        // Only the database is linked. The other links keep their defaults, which is why the scan
        // button is disabled in these tests.
        links.database = database.database.get();
        page = std::make_unique<AudioBalanceReviewPage>(links);
        page->resize(900, 600);
        page->show();
        QTRY_VERIFY(page->loaded() && page->model()->rowCount() == 2);
    }

    // Collects the titles of the notices now on the page. The overlay is reached through install,
    // which hands back the one the page already posts its notices to; without an overlay the list
    // is empty.
    QStringList noticeTitles() const
    {
        QStringList out;
        if (NoticeOverlay* overlay = NoticeOverlay::install(page.get()))
            for (NoticeBar* bar : overlay->bars())
                out << bar->title();
        return out;
    }

    // Finds the first visible ContentDialog among the top-level windows, or null. The visibility
    // check matters because a closed dialog can still exist for a while, and the tests poll for
    // the null as well as for the dialog.
    static ContentDialog* openQuestion()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ContentDialog*>(w); c && c->isVisible())
                return c;
        return nullptr;
    }

    // Counts every row of the queue table, whatever its state, so the numbers hold only because a
    // test starts with an empty queue. COUNT(*) yields one row even then, so taking the front is
    // valid.
    int queuedFixes()
    {
        const db::QueryResult r =
            test::await(database->select(QStringLiteral("SELECT COUNT(*) FROM transcode_queue_items")));
        return int(r.rows.front().front().integer());
    }
};

TEST_F(AudioBalanceReviewPageTest, ListsWorthFixingFirstAndCountsEachGrade)
{
    EXPECT_EQ(page->model()->rows()[0].displayName, QStringLiteral("e1.mkv"));
    // The counts cover the whole list and not just the active filter: severe and strong make 2,
    // mild makes 1, together 3. The ignored filter carries no number.
    EXPECT_EQ(page->filterButtons()[0]->text(), QStringLiteral("Worth fixing (2)"));
    EXPECT_EQ(page->filterButtons()[1]->text(), QStringLiteral("Milder (1)"));
    EXPECT_EQ(page->filterButtons()[2]->text(), QStringLiteral("All (3)"));
    EXPECT_EQ(page->filterButtons()[3]->text(), QStringLiteral("Ignored"));
    EXPECT_FALSE(page->scanButton()->isEnabled());  // no batch in this page

    page->setSearch(QStringLiteral("nothing like it"));
    EXPECT_EQ(page->emptyText()->text(), QStringLiteral("No file here matches \"nothing like it\"."));
    // The search is cleared first so that the next empty text speaks of the filter and not of the
    // search words.
    page->setSearch({});
    page->setFilter(AudioBalanceFilter::ignored);
    QTRY_VERIFY(page->loaded());
    // Sixteen characters are exactly the first sentence; the full wording is checked with the text
    // rules.
    EXPECT_EQ(page->emptyText()->text().left(16), QStringLiteral("Nothing ignored."));
}

TEST_F(AudioBalanceReviewPageTest, SelectionSurvivesSortAndSearchButNotAFilterChange)
{
    page->toggleSelected(QStringLiteral("/tv/Show/Season 1/e1.mkv"));
    EXPECT_TRUE(page->selectionBar()->isVisibleTo(page.get()));
    page->setSort(AudioBalanceSort::name);
    page->setSearch(QStringLiteral("e2"));
    // The search for e2 hides the selected e1, yet e1 stays selected: the selection is kept by
    // path and does not depend on what is shown.
    EXPECT_EQ(page->selection().size(), 1);
    EXPECT_EQ(page->selectAllButton()->text(), QStringLiteral("Select all 1 shown"));
    page->selectAllShown();
    // Selecting all shown replaces the selection instead of adding to it, so the hidden e1 drops
    // out.
    EXPECT_EQ(page->selection(), (QSet<QString>{"/tv/Show/Season 1/e2.mkv"}));
    page->setFilter(AudioBalanceFilter::mild);
    EXPECT_TRUE(page->selection().isEmpty());
    EXPECT_FALSE(page->selectionBar()->isVisibleTo(page.get()));
}

TEST_F(AudioBalanceReviewPageTest, ClicksOnARowsBoxAndButtonsReachTheirActions)
{
    QListView* list = page->list();
    const QRect row = list->visualRect(page->model()->index(1));
    // The hit areas come from the delegate's own layout function, given the row's rectangle and
    // the list's font metrics, so the clicks follow the layout instead of fixed coordinates.
    const QList<AudioBalanceRowDelegate::Part> parts =
        AudioBalanceRowDelegate::parts(row, false, false, list->fontMetrics());
    ASSERT_EQ(parts.size(), 4);  // the box and three buttons
    // Taken before the clicks, because ignoring removes this row from the model and index 1 no
    // longer exists afterwards.
    const QString path = page->model()->rows()[1].row.audioPath;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, parts[0].rect.center());
    EXPECT_EQ(page->selection(), (QSet<QString>{path}));
    for (const AudioBalanceRowDelegate::Part& p : parts)
        if (p.action == AudioBalanceRowAction::ignore)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p.rect.center());
    QTRY_COMPARE(page->model()->rowCount(), 1);
    EXPECT_NE(page->model()->rows()[0].row.audioPath, path);
}

TEST_F(AudioBalanceReviewPageTest, EachRowButtonExplainsItselfUnderThePointer)
{
    page->show();
    QListView* list = page->list();
    const QRect row = list->visualRect(page->model()->index(0));
    const QHash<AudioBalanceRowAction, QString> hints{
        {AudioBalanceRowAction::ignore, QStringLiteral("Stop reporting this file")},
        {AudioBalanceRowAction::tune, QStringLiteral("Hear this file, set how far dialogue comes up and how far the "
                                                     "rest goes down, then queue that.")},
        {AudioBalanceRowAction::fix, QStringLiteral("Queue a copy with dialogue lifted and the loudness evened out. "
                                                    "The original is kept.")},
    };
    int shown = 0;
    for (const AudioBalanceRowDelegate::Part& p :
         AudioBalanceRowDelegate::parts(row, false, false, list->fontMetrics())) {
        if (!hints.contains(p.action))
            continue;
        // A tooltip event is built by hand instead of waiting for the pointer to rest. It is
        // delivered synchronously, so the tooltip text can be read on the next line.
        QHelpEvent help(QEvent::ToolTip, p.rect.center(), list->viewport()->mapToGlobal(p.rect.center()));
        QApplication::sendEvent(list->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), hints.value(p.action));
        ++shown;
    }
    // Guards against a loop that passes because it matched nothing: the box is skipped, and the
    // three buttons must all have been checked.
    EXPECT_EQ(shown, 3);
    // The tooltip is shared by the whole application, so it is taken down before another test
    // runs.
    QToolTip::hideText();
}

TEST_F(AudioBalanceReviewPageTest, IgnoringMovesTheRowAwayAndUndoBringsItBack)
{
    test::await(page->ignore({QStringLiteral("/tv/Show/Season 1/e2.mkv")}, true));
    QTRY_COMPARE(page->model()->rowCount(), 1);
    ASSERT_TRUE(noticeTitles().contains(QStringLiteral("Ignored 1 file")));
    NoticeBar* bar = nullptr;
    for (NoticeBar* b : NoticeOverlay::install(page.get())->bars())
        if (b->title() == QStringLiteral("Ignored 1 file"))
            bar = b;
    ASSERT_TRUE(bar && bar->action());
    static_cast<QAbstractButton*>(bar->action())->click();
    // Undo finishes later than the click, so both its notice and the returning row are waited for.
    QTRY_VERIFY(noticeTitles().contains(QStringLiteral("Back in the list")));
    QTRY_COMPARE(page->model()->rowCount(), 2);
}

TEST_F(AudioBalanceReviewPageTest, FixingSeveralAsksFirstAndOneGoesAtOnce)
{
    page->selectAllShown();
    EXPECT_EQ(page->fixSelectedButton()->text(), QStringLiteral("Fix 2"));
    page->fixSelectedButton()->click();
    QTRY_VERIFY(openQuestion() != nullptr);
    EXPECT_EQ(openQuestion()->title(), QStringLiteral("Fix 2 files?"));
    openQuestion()->closeButton()->click();
    QTRY_VERIFY(openQuestion() == nullptr);
    // Turning the question down leaves the selection as it was and queues nothing.
    EXPECT_EQ(page->selection().size(), 2);
    EXPECT_EQ(queuedFixes(), 0);

    // A fix for a single row goes straight to the queue without a question, even while two files
    // are selected.
    page->runRowAction(0, AudioBalanceRowAction::fix);
    QTRY_VERIFY(noticeTitles().contains(QStringLiteral("Queued 1 for a fix")));
    EXPECT_EQ(queuedFixes(), 1);
    EXPECT_TRUE(page->busyPaths().isEmpty());
    EXPECT_EQ(page->selection().size(), 1);  // the fixed file left the selection
}

}  // namespace
}  // namespace pel
