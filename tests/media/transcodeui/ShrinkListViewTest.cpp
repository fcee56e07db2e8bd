// SPDX-License-Identifier: GPL-3.0-or-later
// The savings list and the Analysis tab over states made by hand: the tiles,
// filter, switch, photo bar and row buttons change what is shown and what is
// handed on; the tab picks one of its five views and its target picker and
// summary card follow the state and the graphics card.
#include "core/ui/KitControls.h"
#include "core/work/PoolRun.h"
#include "media/transcode/ui/AnalysisTab.h"
#include "media/transcode/ui/ShrinkListView.h"
#include "tests/support/HeldWorkPool.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Builds an estimate whose figures agree with each other: size 9000 with saving 4000 gives a
// target of 5000 and about 44.4 percent. The size is the divisor, so it must not be zero. The path
// is "/lib/" plus the name, and that path is what the tests use for queue entries and ticks, so
// names within one list have to differ. The recommendation text stays the same even for a row
// marked not worthwhile.
db::FileSavingsEstimate estimateRow(const QString& name, const QString& kind, qint64 size, qint64 saving,
                                    bool worth = true)
{
    db::FileSavingsEstimate e;
    e.filePath = QStringLiteral("/lib/") + name;
    e.fileName = name;
    e.kind = kind;
    e.currentSizeBytes = size;
    e.estimatedSavingsBytes = saving;
    e.estimatedTargetSizeBytes = size - saving;
    e.estimatedSavingsPercent = 100.0 * double(saving) / double(size);
    e.notWorthwhile = !worth;
    e.recommendation = QStringLiteral("Worth it");
    return e;
}

// A visible list whose actions write into the rig's own records instead of starting work. The
// lambdas capture `this`, so a rig has to stay where it was built; moving one would leave them
// pointing at the old object.
struct ListRig {
    ListRig()
    {
        ShrinkListActions a;
        // Looked up by full path, not by file name, so a test has to insert "/lib/Queued.mkv" for
        // the row named "Queued.mkv".
        a.queueStatus = [this](const QString& path) -> std::optional<QString> {
            if (queued.contains(path))
                return QStringLiteral("Queued");
            return std::nullopt;
        };
        // Blocks by suffix alone, which lets a test make a blocked picture just by naming it, as
        // "art.psd" does.
        a.blockedReason = [](const db::FileSavingsEstimate& e) -> std::optional<QString> {
            if (e.fileName.endsWith(QLatin1String(".psd")))
                return QStringLiteral("This picture format cannot be converted yet");
            return std::nullopt;
        };
        a.transcode = [this](const db::FileSavingsEstimate& e) { transcoded << e.fileName; };
        // Appends one list per call, so a test can check both how often pictures were handed on
        // and which ones went together.
        a.convertPictures = [this](const QList<db::FileSavingsEstimate>& rows) {
            QStringList n;
            for (const db::FileSavingsEstimate& e : rows)
                n << e.fileName;
            converted << n;
        };
        list = std::make_unique<ShrinkListView>(a);
        // Attached before the first estimates arrive, so it watches each later change of the rows.
        // In Fatal mode an inconsistent model signal aborts the run instead of failing a single
        // expectation.
        tester = std::make_unique<QAbstractItemModelTester>(list->rowsModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The size matters to clickRow, which works in pixels: at this width a point 400 pixels
        // from the right edge still lies on the row but clear of its button.
        list->resize(1000, 700);
        list->show();
    }
    // Reads the names from the model in row order, so comparing the result with a list checks
    // filter and sort order together.
    QStringList shown() const
    {
        QStringList out;
        for (int r = 0; r < list->rowsModel()->rowCount(); ++r)
            out << list->rowsModel()->estimateAt(r).fileName;
        return out;
    }
    // A left click on a row, `fromRight` pixels from its right edge (the
    // button) or, when negative, on the tick box.
    void clickRow(const QString& name, int fromRight)
    {
        QListView* view = list->rowsView();
        for (int r = 0; r < list->rowsModel()->rowCount(); ++r) {
            if (list->rowsModel()->estimateAt(r).fileName != name)
                continue;
            // visualRect answers in viewport coordinates, which is why the click below goes to the
            // viewport and not to the view itself.
            const QRect rect = view->visualRect(list->rowsModel()->index(r));
            // The tick box point works out at 23 pixels from the left and 21 below the top of the
            // row. It is tied to how the row is laid out: if the box moves there, these sums must
            // follow or the click lands beside it.
            const QPoint at = fromRight >= 0 ? QPoint(rect.right() - fromRight, rect.center().y())
                                             : QPoint(rect.left() + 4 + 10 + 9, rect.top() + 3 + 8 + 1 + 9);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            return;
        }
        // Without this a misspelt name would click nothing, and a test that expects no effect
        // would pass for the wrong reason.
        ADD_FAILURE() << "no row " << name.toStdString();
    }

    // Full paths, read through queueStatus whenever the list asks.
    QSet<QString> queued;
    QStringList transcoded;
    QList<QStringList> converted;
    // Declared after the records its callbacks write to, so it is destroyed before them. The
    // tester, which watches this list's model, is declared later still and goes first.
    std::unique_ptr<ShrinkListView> list;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST(ShrinkListView, TilesFilterAndSwitchChangeTheRows)
{
    ListRig rig;
    // Two rows are worthwhile and two are not, one of each per kind, so the kind filter and the
    // switch can be told apart. A list this small is settled when setEstimates returns, so the
    // checks need no waiting.
    rig.list->setEstimates({estimateRow(QStringLiteral("Small Film.mkv"), QStringLiteral("movie"), 1000, 10, false),
                            estimateRow(QStringLiteral("Big Film.mkv"), QStringLiteral("movie"), 9000, 4000),
                            estimateRow(QStringLiteral("Beach Day.jpg"), QStringLiteral("photo"), 500, 100),
                            estimateRow(QStringLiteral("scan.jpg"), QStringLiteral("photo"), 400, 0, false)});
    // By default the rows with little to gain are left out and the largest saving comes first:
    // 4000 before 100. The two left out are the "2 more" in the switch's text.
    EXPECT_EQ(rig.shown(), (QStringList{"Big Film.mkv", "Beach Day.jpg"}));
    EXPECT_EQ(rig.list->showEverythingBox()->text(), QStringLiteral("Show everything (2 more with little to gain)"));
    EXPECT_TRUE(rig.list->showEverythingBox()->isVisibleTo(rig.list.get()));
    EXPECT_FALSE(rig.list->everyKindButton()->isVisibleTo(rig.list.get()));

    // The Photos tile: every photo, no switch, a way back.
    QTest::mouseClick(rig.list->kindTile(3), Qt::LeftButton);
    EXPECT_EQ(rig.list->filter().kind, QStringLiteral("photo"));
    // "scan.jpg" appears although it is marked not worthwhile: the photo kind passes over that
    // test, so the switch would have nothing to change and is hidden.
    EXPECT_EQ(rig.shown(), (QStringList{"Beach Day.jpg", "scan.jpg"}));
    EXPECT_FALSE(rig.list->showEverythingBox()->isVisibleTo(rig.list.get()));
    EXPECT_TRUE(rig.list->everyKindButton()->isVisibleTo(rig.list.get()));
    rig.list->everyKindButton()->click();
    EXPECT_FALSE(rig.list->filter().kind);
    EXPECT_TRUE(rig.list->showEverythingBox()->isVisibleTo(rig.list.get()));
    // The same tile twice: every kind again.
    QTest::mouseClick(rig.list->kindTile(0), Qt::LeftButton);
    // Films, unlike photos, still leave out rows with little to gain. The switch now counts within
    // the chosen kind only, so "Small Film.mkv" is the 1 more.
    EXPECT_EQ(rig.shown(), QStringList{"Big Film.mkv"});
    EXPECT_EQ(rig.list->showEverythingBox()->text(), QStringLiteral("Show everything (1 more with little to gain)"));
    QTest::mouseClick(rig.list->kindTile(0), Qt::LeftButton);
    EXPECT_FALSE(rig.list->filter().kind);

    rig.list->showEverythingBox()->click();
    EXPECT_EQ(rig.list->showEverythingBox()->text(), QStringLiteral("Showing everything"));
    EXPECT_EQ(rig.shown().size(), 4);
    auto* text = rig.list->findChild<QLineEdit*>(QStringLiteral("shrink-filter"));
    ASSERT_TRUE(text);
    // Matching ignores case and the spaces around the text, so "  beach " finds "Beach Day.jpg".
    // Text of spaces alone, tried next, counts as no filter.
    text->setText(QStringLiteral("  beach "));
    EXPECT_EQ(rig.shown(), QStringList{"Beach Day.jpg"});
    text->setText(QStringLiteral("   "));
    EXPECT_EQ(rig.shown().size(), 4);
    text->setText(QStringLiteral("zebra"));
    EXPECT_TRUE(rig.shown().isEmpty());
    EXPECT_TRUE(rig.list->emptyState()->isVisibleTo(rig.list.get()));
    EXPECT_EQ(rig.list->emptyState()->text(), QStringLiteral("No files match \"zebra\"."));
    // The filter has to go before sorting is checked, or "zebra" would still hide all the rows.
    // The switch stays on, so four rows are left to order.
    text->clear();
    auto* sort = rig.list->findChild<QComboBox*>(QStringLiteral("shrink-sort"));
    sort->setCurrentIndex(2);
    // Name order ignores case: "scan.jpg" comes before "Small Film.mkv", whereas comparing by
    // character code would put the capital S first.
    EXPECT_EQ(rig.shown(), (QStringList{"Beach Day.jpg", "Big Film.mkv", "scan.jpg", "Small Film.mkv"}));
}

TEST(ShrinkListView, PhotoTicksAndTheConvertBar)
{
    ListRig rig;
    // The film is there to show that the photo bar leaves other kinds out: its text says "of 3",
    // not "of 4".
    rig.list->setEstimates({estimateRow(QStringLiteral("a.jpg"), QStringLiteral("photo"), 500, 100),
                            estimateRow(QStringLiteral("b.jpg"), QStringLiteral("photo"), 400, 100),
                            estimateRow(QStringLiteral("art.psd"), QStringLiteral("photo"), 300, 100),
                            estimateRow(QStringLiteral("Film.mkv"), QStringLiteral("movie"), 9000, 4000)});
    QCheckBox* box = rig.list->photoBox();
    KitButton* convert = rig.list->convertButton();
    EXPECT_TRUE(box->isVisibleTo(rig.list.get()));
    EXPECT_EQ(box->text(), QStringLiteral("Select photos to convert"));
    EXPECT_FALSE(convert->isEnabled());
    EXPECT_EQ(convert->text(), QStringLiteral("Convert photos…"));

    // A row's own tick box; a blocked picture's does nothing.
    rig.clickRow(QStringLiteral("a.jpg"), -1);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(box->text(), QStringLiteral("1 of 3 photos selected"));
    EXPECT_EQ(convert->text(), QStringLiteral("Convert 1 photo…"));
    // The selection stays at the one photo ticked before, so the click on the blocked picture
    // neither adds it nor clears the other.
    rig.clickRow(QStringLiteral("art.psd"), -1);
    EXPECT_EQ(rig.list->selection().size(), 1);

    // The bar's box ticks every shown photo, blocked ones included, then clears them.
    box->click();
    // The click came while the box was partially checked; from there it ticks the rest instead of
    // clearing. The 3 includes "art.psd", which its own tick box refused.
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(rig.list->selection().size(), 3);
    box->click();
    EXPECT_TRUE(rig.list->selection().isEmpty());
    // Ticks all three again, so that the filter step below starts with "b.jpg" ticked and then
    // hides it.
    box->click();

    // A name filter hides a ticked photo: neither counted nor converted, still ticked.
    rig.list->findChild<QLineEdit*>(QStringLiteral("shrink-filter"))->setText(QStringLiteral("a"));
    // The letter "a" is in "a.jpg" and "art.psd" but not in "b.jpg", so both numbers drop to 2.
    EXPECT_EQ(box->text(), QStringLiteral("2 of 2 photos selected"));
    convert->click();
    // Stops the test here if nothing was handed on, since the next line reads the first entry.
    ASSERT_EQ(rig.converted.size(), 1);
    // The blocked "art.psd" is in the batch: the bar hands on what is ticked and shown without
    // leaving blocked pictures out.
    EXPECT_EQ(rig.converted[0], (QStringList{"a.jpg", "art.psd"}));
    rig.list->findChild<QLineEdit*>(QStringLiteral("shrink-filter"))->clear();
    EXPECT_EQ(box->text(), QStringLiteral("3 of 3 photos selected"));

    // New estimates keep only the ticks still among them.
    rig.list->setEstimates({estimateRow(QStringLiteral("a.jpg"), QStringLiteral("photo"), 500, 90)});
    // The saving went from 100 to 90 and the tick survived, so ticks follow the path and not the
    // figures.
    EXPECT_EQ(rig.list->selection(), QSet<QString>{QStringLiteral("/lib/a.jpg")});

    // A row's own Convert button hands just that picture.
    rig.clickRow(QStringLiteral("a.jpg"), 30);
    ASSERT_EQ(rig.converted.size(), 2);
    EXPECT_EQ(rig.converted[1], QStringList{"a.jpg"});
}

TEST(ShrinkListView, RowButtonsTranscodeOrShowTheQueue)
{
    ListRig rig;
    // Queued before the estimates are set, so the row has its status from the start.
    rig.queued.insert(QStringLiteral("/lib/Queued.mkv"));
    rig.list->setEstimates({estimateRow(QStringLiteral("Worth.mkv"), QStringLiteral("movie"), 9000, 4000),
                            estimateRow(QStringLiteral("Queued.mkv"), QStringLiteral("movie"), 8000, 3000)});
    // The same 30 pixel offset starts a transcode on the other row below, which shows that this
    // click does reach the button's place and is ignored because of the queue.
    rig.clickRow(QStringLiteral("Queued.mkv"), 30);
    EXPECT_TRUE(rig.transcoded.isEmpty());
    rig.clickRow(QStringLiteral("Worth.mkv"), 30);
    EXPECT_EQ(rig.transcoded, QStringList{"Worth.mkv"});
    // A click beside the button starts nothing.
    rig.clickRow(QStringLiteral("Worth.mkv"), 400);
    EXPECT_EQ(rig.transcoded.size(), 1);
}

// Over a large library the list is worked out off the interface thread; what
// it shows in the end is what was asked for last, even when an earlier, longer
// walk ends after a later one.
TEST(ShrinkListView, ALargeListShowsTheLastRequestWhateverWalkEndsLast)
{
    ListRig rig;
    // Far more rows than the second set, so that the first walk is likely to be still running when
    // the later requests come in.
    QList<db::FileSavingsEstimate> films;
    for (int i = 0; i < 40000; ++i)
        films << estimateRow(QStringLiteral("Film %1.mkv").arg(i), QStringLiteral("movie"), 9000, 4000 + i);
    QList<db::FileSavingsEstimate> mixed;
    for (int i = 0; i < 2000; ++i)
        mixed << estimateRow(QStringLiteral("Clip %1.mkv").arg(i), QStringLiteral("home"), 9000, 100 + i);
    // Savings rise with the number, from 100 for "Photo 0" to 1099 for "Photo 999", which makes
    // the expected order easy to work out.
    for (int i = 0; i < 1000; ++i)
        mixed << estimateRow(QStringLiteral("Photo %1.jpg").arg(i), QStringLiteral("photo"), 500, 100 + i);

    rig.list->setEstimates(films);
    // Shows that the work really left this thread; if the list were settled already, the test
    // would not exercise overlapping walks.
    EXPECT_FALSE(rig.list->isSettled());
    // Set between the two sets of estimates, so the final rows have to combine this filter with
    // the later set.
    rig.list->setFilterText(QStringLiteral(" photo 1 "));
    rig.list->setEstimates(mixed);
    QTRY_VERIFY_WITH_TIMEOUT(rig.list->isSettled(), 20000);
    // Being settled does not mean the first walk has ended. Waiting for the pool and then
    // delivering the events it posted gives an outdated result its chance to overwrite the rows
    // before they are checked.
    workPool()->waitForDone();
    QCoreApplication::processEvents();
    // "Photo 1", "Photo 10" to "Photo 19", "Photo 100" to "Photo 199", the largest saving first.
    const QStringList shown = rig.shown();
    // 1 + 10 + 100 names contain "photo 1". "Photo 199" saves 299 and "Photo 1" saves 101, hence
    // the first and last rows.
    ASSERT_EQ(shown.size(), 111);
    EXPECT_EQ(shown.first(), QStringLiteral("Photo 199.jpg"));
    EXPECT_EQ(shown.last(), QStringLiteral("Photo 1.jpg"));
    // The film tile shows 0 because the second set has no films; a count left over from the first
    // set would show here.
    EXPECT_EQ(rig.list->kindTile(0)->findChildren<QLabel*>().first()->text(), QStringLiteral("0"));
    EXPECT_EQ(rig.list->photoBox()->text(), QStringLiteral("Select photos to convert"));

    // Every shown photo ticked, one unticked and the filter cleared, all before
    // any of it is worked out: the ticks are those of the rows shown at the click.
    // A short walk could land before the test looks on a loaded machine.
    test::HeldWorkPool held;
    // If the pool is not held, the walks could finish between the calls below and the order under
    // test would not arise, so the test stops.
    ASSERT_TRUE(held.held());
    rig.list->toggleShownPhotos();
    // The filter still shows 111 photos at this point, so ticking them all and taking this one
    // back leaves 110.
    rig.list->toggleTick(QStringLiteral("/lib/Photo 1.jpg"));
    // Brings all 1000 photos into view while the ticking is still pending. Were the ticks worked
    // out from the rows shown at the end, the selection would be 999 instead of 110.
    rig.list->setFilterText(QString());
    EXPECT_FALSE(rig.list->isSettled());
    // Has to come before the wait below, since the pending requests need the pool to finish.
    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(rig.list->isSettled(), 20000);
    EXPECT_EQ(rig.list->selection().size(), 110);
    EXPECT_FALSE(rig.list->selection().contains(QStringLiteral("/lib/Photo 1.jpg")));
    EXPECT_TRUE(rig.list->selection().contains(QStringLiteral("/lib/Photo 10.jpg")));
    EXPECT_EQ(rig.shown().size(), 3000);
    // The 2000 clips are shown as well but are not photos, so the total is 1000 and not 3000.
    EXPECT_EQ(rig.list->photoBox()->text(), QStringLiteral("110 of 1000 photos selected"));
    EXPECT_EQ(rig.list->photoBox()->checkState(), Qt::PartiallyChecked);

    // New estimates without the ticked photos keep none of their ticks.
    rig.list->setEstimates(mixed.mid(0, 2000) + films.mid(0, 1000));
    // The first 2000 rows of `mixed` are all clips, so the new set again has 3000 rows, but no
    // photo among them.
    QTRY_VERIFY_WITH_TIMEOUT(rig.list->isSettled(), 20000);
    EXPECT_TRUE(rig.list->selection().isEmpty());
    EXPECT_FALSE(rig.list->photoBox()->isVisibleTo(rig.list.get()));
}

// A visible tab that reads its state and graphics card details through links to the rig. A test
// edits `state` or `caps` and then calls refresh() to have the tab take up the change. As with
// ListRig, the lambdas capture `this`, so the rig must not be moved.
struct TabRig {
    TabRig()
    {
        AnalysisTabLinks links;
        links.state = [this] { return state; };
        // A request without a target is recorded as "auto", so one list of strings holds both
        // plain and forced analyses.
        links.analyze = [this](std::optional<QString> target) { analyses << target.value_or(QStringLiteral("auto")); };
        links.measure = [this] { ++measures; };
        links.capabilities = [this] { return caps; };
        tab = std::make_unique<AnalysisTab>(links);
        tab->resize(1000, 700);
        tab->show();
    }
    TranscodeAnalysisSnapshot state;
    // Empty until a test fills it, which stands for a computer whose encoders are not known yet.
    std::optional<GpuCapabilities> caps;
    QStringList analyses;
    int measures = 0;
    // Declared last so that it is destroyed first, while the state its links read still exists.
    std::unique_ptr<AnalysisTab> tab;
};

// The state is built up and not reset between steps, so each step also shows which condition wins
// over those already set. Reordering the steps changes what they prove.
TEST(AnalysisTab, ShowsOneOfFiveViews)
{
    TabRig rig;
    EXPECT_EQ(rig.tab->view(), AnalysisTab::View::notAnalysed);
    auto* scan = rig.tab->findChild<KitButton*>(QStringLiteral("analysis-scan"));
    scan->click();
    EXPECT_EQ(rig.analyses, QStringList{"auto"});

    rig.state.isAnalyzing = true;
    rig.state.filesScanned = 7;
    rig.tab->refresh();
    EXPECT_EQ(rig.tab->view(), AnalysisTab::View::analysing);
    EXPECT_EQ(rig.tab->progressText()->text(), QStringLiteral("Analyzing library… 7 files scanned"));

    rig.state.estimates = {estimateRow(QStringLiteral("a.mkv"), QStringLiteral("movie"), 9000, 4000)};
    rig.tab->refresh();
    // Estimates without a lastScanAt do not count as a result, and their presence ends the
    // progress view even though isAnalyzing is still true. That running analysis is why the scan
    // button is disabled.
    EXPECT_EQ(rig.tab->view(), AnalysisTab::View::notAnalysed);
    EXPECT_FALSE(scan->isEnabled());

    rig.state.blockedNotice = QStringLiteral("The library folders are missing.");
    rig.tab->refresh();
    // The notice wins over the missing scan time. Its rescan button is disabled too, as the
    // analysis still runs.
    EXPECT_EQ(rig.tab->view(), AnalysisTab::View::incomplete);
    EXPECT_FALSE(rig.tab->findChild<KitButton*>(QStringLiteral("analysis-rescan-incomplete"))->isEnabled());

    rig.state.error = QStringLiteral("disk I/O error");
    rig.tab->refresh();
    // The notice is still set, so this shows that an error takes precedence over it.
    EXPECT_EQ(rig.tab->view(), AnalysisTab::View::error);
    EXPECT_EQ(rig.tab->findChild<QLabel*>(QStringLiteral("analysis-error"))->text(), QStringLiteral("disk I/O error"));
    rig.tab->findChild<KitButton*>(QStringLiteral("analysis-try-again"))->click();
    EXPECT_EQ(rig.analyses.size(), 2);

    // A rescan over an earlier result: the results with the banner.
    rig.state.error.reset();
    // Both have to be cleared, because either one would keep the results from showing. The
    // estimates stay as they were; the scan time set next is what makes them a result.
    rig.state.blockedNotice.reset();
    rig.state.lastScanAt = QDateTime::currentDateTime();
    rig.tab->refresh();
    EXPECT_EQ(rig.tab->view(), AnalysisTab::View::results);
    // The 7 is filesScanned from the second step, still in the state.
    EXPECT_EQ(rig.tab->bannerText()->text(),
              QStringLiteral("Checking again… 7 files so far. The list updates when it finishes."));
    EXPECT_FALSE(rig.tab->targetPicker()->isEnabled());
    EXPECT_FALSE(rig.tab->summaryCard()->isVisibleTo(rig.tab.get()));
}

TEST(AnalysisTab, PickerAndSummaryFollowTheStateAndTheCard)
{
    TabRig rig;
    rig.state.lastScanAt = QDateTime::currentDateTime();
    db::FileSavingsEstimate big =
        estimateRow(QStringLiteral("big.mkv"), QStringLiteral("movie"), 600'000'000, 300'000'000);
    db::FileSavingsEstimate same = estimateRow(QStringLiteral("same.mkv"), QStringLiteral("movie"), 100, 0, false);
    // This profile name marks a file that already has the target format; the count of such files
    // further down rests on it.
    same.recommendedProfileName = QStringLiteral("Passthrough");
    rig.state.estimates = {big, same};
    TranscodeSavingsSummary sum;
    // The totals are the sums of the two rows: 600'000'000 + 100 now and 300'000'000 + 100
    // afterwards. They are set by hand, so changing a row means changing them too.
    sum.totalCurrentBytes = 600'000'100;
    sum.totalEstimatedBytes = 300'000'100;
    sum.totalSavingsBytes = 300'000'000;
    sum.totalSavingsPercent = 50;
    sum.fileCount = 2;
    sum.worthwhileCount = 1;
    rig.state.summary = sum;
    rig.tab->refresh();
    ComboBox* picker = rig.tab->targetPicker();
    ASSERT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->currentData().toString(), QStringLiteral("auto"));
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Auto (best per file)"));
    EXPECT_TRUE(rig.tab->targetDescription()->text().startsWith(QStringLiteral("Auto picks")));
    // One file is marked Passthrough, yet the line stays hidden while the target is auto; it
    // appears below once a codec is set.
    EXPECT_FALSE(rig.tab->passthroughLabel()->isVisibleTo(rig.tab.get()));
    EXPECT_TRUE(rig.tab->summaryCard()->isVisibleTo(rig.tab.get()));
    EXPECT_FALSE(rig.tab->tierChips()->isVisibleTo(rig.tab.get()));
    // The big film has no measured saving yet, which gives the button something to do.
    EXPECT_TRUE(rig.tab->measureButton()->isEnabled());
    rig.tab->measureButton()->click();
    EXPECT_EQ(rig.measures, 1);
    EXPECT_EQ(rig.tab->findChild<QLabel*>(QStringLiteral("summary-figure-3"))->text(), QStringLiteral("1 / 2"));
    // A saving in the success colour; a growth never.
    QLabel* saving = rig.tab->findChild<QLabel*>(QStringLiteral("summary-figure-2"));
    // Taken from the label while it shows a real saving, so the later comparisons hold whatever
    // colour the theme uses.
    const QColor success = saving->palette().color(QPalette::WindowText);
    // 99105 / 1024 is about 96.8, the KB figure expected below. The minus sign turns into the
    // words "Grows by" and a plus before the percentage.
    sum.totalSavingsBytes = -99105;
    sum.totalSavingsPercent = -6.6;
    rig.state.summary = sum;
    rig.tab->refresh();
    EXPECT_EQ(saving->text(), QStringLiteral("Grows by 96.8 KB (+6.6%)"));
    // Makes sure the label's styling has been applied before its palette is read.
    saving->ensurePolished();
    EXPECT_NE(saving->palette().color(QPalette::WindowText), success);
    // Back to the first figures: the colour has to return as well, not only go away.
    sum.totalSavingsBytes = 300'000'000;
    sum.totalSavingsPercent = 50;
    rig.state.summary = sum;
    rig.tab->refresh();
    EXPECT_EQ(saving->palette().color(QPalette::WindowText), success);

    // Chosen from the drop-down: a forced analysis with that target.
    picker->activated(2);
    // The signal is emitted by hand in place of a user's pick. A single entry also shows that none
    // of the refreshes above started an analysis when they set the picker.
    EXPECT_EQ(rig.analyses, QStringList{"av1"});

    // The computer cannot encode AV1: disabled entry, warning when it is the target.
    GpuCapabilities caps = GpuCapabilities::empty();
    // libx265 encodes HEVC in software, so that entry stays selectable with a note, while AV1 has
    // no encoder at all and is disabled.
    caps.softwareEncoders = {QStringLiteral("libx265")};
    rig.caps = caps;
    rig.state.targetCodec = QStringLiteral("av1");
    big.measuredSavingsBytes = 1;
    // The list holds copies, so the change to `big` reaches the state only by assigning the rows
    // again.
    rig.state.estimates = {big, same};
    rig.tab->refresh();
    auto* items = qobject_cast<QStandardItemModel*>(picker->model());
    EXPECT_FALSE(items->item(2)->isEnabled());
    EXPECT_TRUE(items->item(1)->isEnabled());
    EXPECT_TRUE(picker->itemText(1).endsWith(QStringLiteral(" · no hardware encoder")));
    // The picker still shows the state's target although that entry is disabled; the warning
    // explains the mismatch.
    EXPECT_EQ(picker->currentData().toString(), QStringLiteral("av1"));
    EXPECT_TRUE(rig.tab->targetWarning()->isVisibleTo(rig.tab.get()));
    EXPECT_TRUE(rig.tab->targetDescription()->text().endsWith(QStringLiteral("(much slower, same quality).")));
    // Of the two files, "same.mkv" is the one already in the target format, which leaves 2 - 1 = 1
    // to change.
    EXPECT_EQ(rig.tab->passthroughLabel()->text(), QStringLiteral("1 file is already AV1 — the 1 below would change."));
    // Every large file measured: nothing for the button to do.
    EXPECT_FALSE(rig.tab->measureButton()->isEnabled());

    TierSavings tier;
    tier.tier = QStringLiteral("2160p");
    tier.fileCount = 1;
    // Writes into the summary stored in the state, which exists because `sum` was assigned above;
    // the local `sum` stays unchanged.
    rig.state.summary->resolutionBreakdown = {tier};
    rig.tab->refresh();
    EXPECT_TRUE(rig.tab->tierChips()->isVisibleTo(rig.tab.get()));
    EXPECT_EQ(rig.tab->tierChips()->findChild<QLabel*>(QStringLiteral("tier-badge"))->text(),
              QStringLiteral("4K stays 4K"));
}

// The summary's counted lines over a large library follow the last state,
// not the one whose count was still running when it came.
TEST(AnalysisTab, CountedLinesOfALargeLibraryFollowTheLastState)
{
    TabRig rig;
    rig.state.lastScanAt = QDateTime::currentDateTime();
    rig.state.targetCodec = QStringLiteral("hevc");
    // Left at its defaults, so the 7 and 2993 expected below have to come from counting the
    // estimates.
    rig.state.summary = TranscodeSavingsSummary();
    // The first `passthrough` rows are marked Passthrough and not worthwhile, the rest worthwhile.
    // library(3000, 7, false) makes rows 0 to 6 passthrough and leaves 2993 others. `measurable`
    // chooses between 600'000'000 and 1000 bytes, a size large enough to measure or one too small.
    const auto library = [](int files, int passthrough, bool measurable) {
        QList<db::FileSavingsEstimate> out;
        for (int i = 0; i < files; ++i) {
            db::FileSavingsEstimate e = estimateRow(QStringLiteral("Film %1.mkv").arg(i), QStringLiteral("movie"),
                                                    measurable ? 600'000'000 : 1000, 100, i >= passthrough);
            if (i < passthrough)
                e.recommendedProfileName = QStringLiteral("Passthrough");
            out << e;
        }
        return out;
    };
    // Each of the 40000 files is passthrough, so a count left over from this state would give a
    // plainly different line.
    rig.state.estimates = library(40000, 40000, true);
    rig.tab->refresh();
    // Confirms that the first count is still open when the second state arrives.
    EXPECT_FALSE(rig.tab->isSettled());
    rig.state.estimates = library(3000, 7, false);
    rig.tab->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(rig.tab->isSettled(), 20000);
    // Lets the older count finish and deliver its result before the text is read, as in the large
    // list test above.
    workPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.tab->passthroughLabel()->text(),
              QStringLiteral("7 files are already HEVC — the 2993 below would change."));
    EXPECT_FALSE(rig.tab->measureButton()->isEnabled());
    // The 7 passthrough files are not worthwhile, so the list leaves them out by default and its
    // row count agrees with the number in the line above.
    EXPECT_EQ(rig.tab->list()->rowsModel()->rowCount(), 2993);
}

}  // namespace
}  // namespace pel
