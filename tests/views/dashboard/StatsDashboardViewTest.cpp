// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/views/dashboard/DashboardFixture.h"

#include "core/settings/PreferenceKey.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/work/PoolRun.h"
#include "naming/engine/ComplianceCache.h"
#include "core/ui/AppNotice.h"
#include "views/dashboard/FfprobeInstallStatus.h"
#include "views/dashboard/ui/CustomCardViews.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/DashboardEditorDialog.h"
#include "views/dashboard/ui/DashboardLayoutDialogs.h"
#include "views/dashboard/ui/DashboardSections.h"
#include "core/ui/ProgressRing.h"
#include "library/storage/StorageHealth.h"
#include "tests/support/HeldWorkPool.h"

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPromise>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/explorer/ui/FileTableDialog.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::dashboard;

namespace dashview {

// The bound of each wait for a load, a reload or a text: a wait ends as soon
// as what it waits for holds, so only a failing test reaches it, and a loaded
// machine under the sanitizers takes seconds for a load the view does at once.
constexpr int kLoadWaitMs = 60000;

// Gives the text of each label under `w`, shown or not, so a check that a text is absent covers
// hidden labels too. Running the deferred deletes changes the widget tree: a plain pointer to a
// widget of a replaced page may dangle after this call, which is why tests look widgets up again
// or hold them in a QPointer.
QStringList texts(QWidget& w)
{
    // A rebuild's old cards stay, hidden, until the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (QLabel* l : w.findChildren<QLabel*>())
        out << l->text();
    return out;
}

}  // namespace dashview

using namespace dashview;

// The shown page's widgets named `pattern`, in the order they were made (a
// page replaced stays, retired, until the next turn).
QStringList shownNames(QWidget& view, const QString& pattern)
{
    QStringList names;
    for (const QWidget* w : view.findChildren<QWidget*>(QRegularExpression(pattern))) {
        bool retired = false;
        // The replaced page is known by the name of one of its ancestors, so the walk climbs until
        // it meets that name or runs out of parents. Without it a section would be listed twice
        // while both pages exist.
        for (const QObject* up = w->parent(); up && !retired; up = up->parent())
            retired = up->objectName() == QLatin1String("stats-dashboard-retired");
        if (!retired)
            names << w->objectName();
    }
    return names;
}

// A section's widget is named "section-" followed by the section's id, so this list tells both
// which sections are drawn and in what order.
QStringList sectionNames(QWidget& view)
{
    return shownNames(view, QStringLiteral("^section-"));
}

// The first page drawn on screen is made a few cards a turn: it ends with
// every section of the page drawn whole, in the same order, and a page picked
// while it is still being made is the one drawn once it is whole.
TEST(StatsDashboardView, TheFirstPageOnScreenIsMadeInTurnsAndEndsWhole)
{
    QStringList expected;
    {
        // The reference comes from a view that is never shown. It is in a scope of its own, so its
        // fixture is gone before the shown views get theirs.
        fixture::DashboardFixture fx;
        fx.addSampleLibrary();
        StatsDashboardView whole(fx.links());
        ASSERT_TRUE(QTest::qWaitFor([&] { return whole.loaded(); }, kLoadWaitMs));
        expected = sectionNames(whole);
    }
    // With one or two sections a page could be whole after its first turn, and the check for
    // making it in turns would prove nothing.
    ASSERT_GT(expected.size(), 2);

    for (const bool pickMeanwhile : {false, true}) {
        SCOPED_TRACE(pickMeanwhile ? "a page picked meanwhile" : "left alone");
        fixture::DashboardFixture fx;
        fx.addSampleLibrary();
        StatsDashboardView view(fx.links());
        view.resize(1280, 720);
        view.show();
        ASSERT_FALSE(view.loaded()) << "the figures are read after the view is on screen";
        bool madeInTurns = false;
        // `rebuilt` is looked at until one signal catches the page half made: its header is there,
        // the view does not yet call itself loaded, and fewer sections stand than the whole page
        // has. Later signals return early, so the other page is picked at most once.
        QObject::connect(&view, &StatsDashboardView::rebuilt, &view, [&] {
            const bool pageDrawn = !shownNames(view, QStringLiteral("^dashboard-customize$")).isEmpty();
            if (madeInTurns || !pageDrawn || view.loaded())
                return;
            madeInTurns = sectionNames(view).size() < expected.size();
            // Queued, so the pick runs in a later turn of the event loop and not inside the signal
            // of the build it interrupts.
            if (madeInTurns && pickMeanwhile)
                QMetaObject::invokeMethod(
                    &view, [&view] { view.selectPage(QStringLiteral("activity")); }, Qt::QueuedConnection);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, kLoadWaitMs));
        EXPECT_TRUE(madeInTurns) << "the first page on screen was made in one turn";
        if (pickMeanwhile) {
            EXPECT_EQ(view.activePageId(), "activity");
            EXPECT_TRUE(texts(view).contains("Library growth"));
            // Guards against the overview being finished after all and left standing under the
            // picked tab.
            EXPECT_NE(sectionNames(view), expected);
        } else {
            EXPECT_EQ(sectionNames(view), expected);
        }
    }
}

// `contains` on a string list compares whole strings, so "40" and "12" must each be the full text
// of a label. The two numbers are the episodes and films of the sample library.
TEST(StatsDashboardView, OpensOnOverviewWithTheLibrarysFigures)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    StatsDashboardView view(fx.links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, kLoadWaitMs));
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
    // The click stores the picked page at once; the second view below does not take it up.
    EXPECT_EQ(TextPreference("dashboard_active_page_id").stored(fx.prefs), "activity");
    EXPECT_TRUE(texts(view).contains("Library growth"));

    // The next opening starts on Overview again.
    StatsDashboardView again(fx.links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.loaded(); }, kLoadWaitMs));
    EXPECT_EQ(again.activePageId(), "overview");
}

// The notice stands above the cards and does not replace them, so both texts must be present.
TEST(StatsDashboardView, AnEmptyLibrarySaysSoAboveItsCards)
{
    fixture::DashboardFixture fx;
    StatsDashboardView view(fx.links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, kLoadWaitMs));
    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains("Your library is empty."));
    EXPECT_TRUE(shown.contains("Library stats"));
}

TEST(StatsDashboardView, AFailedSummaryShowsTheErrorAndRetry)
{
    fixture::DashboardFixture fx;
    // With the database provider taken away before the view is made, the summary cannot be read.
    // loaded() still turns true, so it tells that the load has ended, not that it succeeded.
    fx.providers.database.uninstall();
    StatsDashboardView view(fx.links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, kLoadWaitMs));
    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains("Failed to load stats"));
    EXPECT_FALSE(shown.contains("Library stats"));
    EXPECT_TRUE(view.findChild<QPushButton*>() != nullptr);
}

TEST(StatsDashboardView, TheTimelineBackfillSaysWhatItDid)
{
    fixture::DashboardFixture fx;
    // Each run takes the next answer, 3 and then 0, and the texts in the loop below follow that
    // order. The list has to hold one answer for each click, since takeFirst needs an element.
    QList<int> answers{3, 0};
    DashboardLinks links = fx.links();
    links.backfillFileDates = [&answers]() -> QCoro::Task<int> { co_return answers.takeFirst(); };
    StatsDashboardView view(links);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, kLoadWaitMs));
    view.selectPage("activity");
    // Offered only for the file dates it fills in.
    EXPECT_FALSE(view.findChild<QPushButton*>("dashboard-backfill-dates"));
    TimelineChoices created;
    created.dateSource = QStringLiteral("created");
    // Changing the date source is enough to bring up the hint and the button: the view redraws by
    // itself.
    view.setTimelineChoices(created);
    EXPECT_TRUE(
        texts(view).contains("No date created values yet — tap \"Backfill file dates\" below, or switch back "
                             "to Date indexed"));
    for (const char* expected : {"Updated 3 items with file dates", "All items already have file dates"}) {
        // Looked up again in each pass, because the reload after a backfill may have replaced the
        // button.
        auto* run = view.findChild<QPushButton*>("dashboard-backfill-dates");
        ASSERT_TRUE(run);
        run->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return view.backfillResult() == QString::fromLatin1(expected); }, kLoadWaitMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Searched from the window down, since a notice need not be a child of the view.
                for (NoticeBar* bar : view.window()->findChildren<NoticeBar*>())
                    if (bar->title() == QString::fromLatin1(expected))
                        return true;
                return false;
            },
            kLoadWaitMs));
        // The reload the backfill starts ends before the library goes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.reloading(); }, kLoadWaitMs));
    }
}

namespace dashview {

// Seven compliant files out of ten, which the dashboard shows as 70.0%, and three deviations whose
// first two names it gives as examples. The counts are set by hand, so a change to the list must
// be carried into deviatingFiles too.
ComplianceReport threeDeviations()
{
    ComplianceReport r;
    r.totalFiles = 10;
    r.compliantFiles = 7;
    r.deviatingFiles = 3;
    for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) {
        ComplianceDeviation d;
        d.filePath = QStringLiteral("/tv/Show 0/") + QString::fromLatin1(name);
        d.currentFileName = QString::fromLatin1(name);
        d.expectedFileName = QStringLiteral("Show - S01E01.mkv");
        r.deviations << d;
    }
    return r;
}

// Polls until some label has exactly this text, with the event loop running between looks. Each
// look goes through texts() and so also deletes widgets that are due. It returns false when the
// time is up and reports nothing itself, so callers must check the result.
bool waitForText(QWidget& w, const QString& text)
{
    return QTest::qWaitFor([&] { return texts(w).contains(text); }, kLoadWaitMs);
}

// Whether a chart under `w` still grows its series.
bool chartsGrowing(QWidget& w)
{
    for (QGraphicsView* chart : w.findChildren<QGraphicsView*>()) {
        if (!chart->scene())
            continue;
        // Growth is driven by animation objects that are children of a graphics object. Items
        // without a QObject side cannot have such children and are skipped.
        for (QGraphicsItem* item : chart->scene()->items())
            if (QGraphicsObject* object = item->toGraphicsObject())
                for (QAbstractAnimation* growth : object->findChildren<QAbstractAnimation*>())
                    if (growth->state() == QAbstractAnimation::Running)
                        return true;
    }
    return false;
}

// Waits until the view has nothing left to load or make, its shown page is
// up and its charts have grown, and the page has drawn the same for a while.
// A chart's growth starts a turn after its series changed, drawn at its
// start meanwhile, so two looks in a row can both see a chart not yet grown;
// the page must hold still for longer than a growth lasts.
bool waitForRest(StatsDashboardView& view)
{
    // Longer than one growth, so a chart whose growth has not started yet will have changed the
    // picture before the time is up.
    constexpr qint64 kStillForMs = 400;  // a chart grows for 150 ms
    QImage last;
    QElapsedTimer still;
    return QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (view.reloading() || view.rowValuesPending() || chartsGrowing(view)) {
                // Dropping the kept picture makes the next idle look count as a change, so time
                // spent still before the view became busy again is not counted.
                last = QImage();
                return false;
            }
            auto* scroll = view.findChild<QScrollArea*>();
            QWidget* page = scroll ? scroll->widget() : nullptr;
            if (!page || !page->isVisible())
                return false;
            QImage now = page->grab().toImage();
            // Stores the new picture and compares it with the one before. The first look after a
            // reset compares with a null image, which no drawn page equals, so the timer is
            // started before its elapsed time is read.
            if (std::exchange(last, now) != now) {
                still.start();
                return false;
            }
            return still.elapsed() >= kStillForMs;
        },
        kLoadWaitMs);
}

// Waits until the section `name` is drawn anew, in place of `before`, and draws as `expected`.
bool waitForSectionDrawnAs(StatsDashboardView& view, const QString& name, const QPointer<QWidget>& before,
                           const QImage& expected)
{
    return QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QWidget* section = view.findChild<QWidget*>(name);
            // `before` is null once the old section is deleted, and until then it keeps that
            // section from passing as the new one. The charts are asked about before the grab,
            // because a picture taken during growth would differ from `expected` in its pixels.
            return section && section != before.data() && section->isVisible() && !chartsGrowing(view) &&
                   section->grab().toImage() == expected;
        },
        kLoadWaitMs);
}

// Gives the notices of the whole window, including those left by earlier actions. A test that acts
// more than once has to choose by title or position.
QList<NoticeBar*> notices(QWidget& w)
{
    return w.window()->findChildren<NoticeBar*>();
}

}  // namespace dashview

TEST(StatsDashboardView, TheIssuesSectionShowsTheReportAndTheIntegrityFigures)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    ComplianceReportState held;
    // The view follows this state through the pointer in the links, so it is declared before the
    // view and destroyed after it.
    held.set(threeDeviations());
    DashboardLinks links = fx.links();
    links.complianceReport = &held;
    links.integrityScan = [](std::function<void(int, int)>, SkippedRootsTally*) -> QCoro::Task<int> { co_return 0; };
    links.sendToSortbay = [](QStringList) -> QCoro::Task<int> { co_return 0; };
    QStringList opened;
    links.showTab = [&opened](const QString& tab) { opened << tab; };
    links.setCleanupSection = [&opened](int section) { opened << QStringLiteral("section %1").arg(section); };
    StatsDashboardView view(links);
    ASSERT_TRUE(waitForText(view, "Issues & compliance"));
    // 6 of the 40 episodes changed since their last check; the films were never checked.
    ASSERT_TRUE(waitForText(view, "34 healthy · 6 issues"));
    const QStringList shown = texts(view);
    // 34 of the 40 checked episodes are healthy, which makes 85%. The 12 films without a check
    // count in the 52 total but not in the rate. 7 of 10 compliant files make 70.0%.
    for (const char* expected :
         {"70.0%", "Warning — 3 deviations out of 10 files", "85%", "Verified", "52 total", "85% pass rate",
          "6 changed · 0 damaged · 0 missing", "Flagged files",
          "6 files failed their last readability check. Cleanup lists each one with the reason and the way out.",
          "3 files deviate — e.g. \"a.mkv\", \"b.mkv\". The Naming compliance card below opens the full list."})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected;
    // Next steps name the naming issues and the integrity issues.
    EXPECT_TRUE(shown.contains("Fix 3 naming issues"));
    EXPECT_TRUE(shown.contains("Resolve 6 integrity issues"));

    // The naming count opens Cleanup on its "File names" view.
    DashboardStatusCard* naming = nullptr;
    // The cards have no names of their own here, so the naming card is found by a label inside it
    // and by reacting to clicks.
    for (DashboardStatusCard* card : view.findChildren<DashboardStatusCard*>())
        if (texts(*card).contains(QStringLiteral("Naming compliance")) && card->clickable())
            naming = card;
    ASSERT_NE(naming, nullptr);
    ASSERT_TRUE(opened.isEmpty());
    QTest::mouseClick(naming, Qt::LeftButton);
    // The order matters: Cleanup is told its section first and shown second, so it opens on the
    // right one.
    EXPECT_EQ(opened, (QStringList{"section 5", "Cleanup"}));

    // A changed report is drawn at once.
    ComplianceReport clean;
    clean.totalFiles = 4;
    clean.compliantFiles = 4;
    // Setting the state is all that happens here. The view is neither reloaded nor told, so the
    // new text proves that it follows the state.
    held.set(clean);
    EXPECT_TRUE(waitForText(view, "Healthy — 0 deviations out of 4 files"));
    EXPECT_FALSE(texts(view).contains("Fix 3 naming issues"));
}

TEST(StatsDashboardView, AComplianceCheckStampsItsRunAndLocksItsButtonsUntilTheLibraryChanges)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    ComplianceReportState held;
    int checks = 0;
    QDateTime clock = QDateTime::currentDateTime();
    DashboardLinks links = fx.links();
    // The view reads the time through this link, so the test steps through the cool-down by
    // changing `clock`, without waiting.
    links.now = [&clock] { return clock; };
    links.complianceReport = &held;
    // Does what a real check does for the view: it puts the report in the shared state and also
    // returns it. `checks` counts how often the view started one.
    links.runComplianceCheck = [&]() -> QCoro::Task<ComplianceReport> {
        ++checks;
        held.set(threeDeviations());
        co_return threeDeviations();
    };
    StatsDashboardView view(links);
    ASSERT_TRUE(waitForText(view, "Issues & compliance"));
    // The file count is stored along with the time of the check, so it has to be known before the
    // check starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.libraryFileCount() == 52; }, kLoadWaitMs));
    EXPECT_TRUE(view.canRunComplianceCheck());

    clock = clock.addSecs(5);
    syncWait(view.runComplianceCheck());
    EXPECT_EQ(checks, 1);
    // The stamp is the moved clock, five seconds after the view was made, which shows that the
    // time comes from the link and not from the system.
    EXPECT_EQ(IntPreference("vtb_last_compliance_scan_ms").stored(fx.prefs), clock.toMSecsSinceEpoch());
    EXPECT_EQ(IntPreference("vtb_last_compliance_scan_file_count").stored(fx.prefs), 52);
    EXPECT_FALSE(view.canRunComplianceCheck());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the cards before the check
    auto* locked = view.findChild<QPushButton*>("scan-run-button");
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->isEnabled());
    EXPECT_TRUE(locked->text() == "Re-check");
    // Right after the check the whole cool-down remains, so the hint names its full ten minutes.
    EXPECT_TRUE(locked->toolTip().endsWith("or in 10m.")) << locked->toolTip().toStdString();

    // A second start inside the cool-down does nothing.
    syncWait(view.runComplianceCheck());
    EXPECT_EQ(checks, 1);
    // 600 seconds after the stamp the check is allowed again, so the limit itself is already free.
    clock = clock.addSecs(600);
    EXPECT_TRUE(view.canRunComplianceCheck());

    // A check stamped before this view was made never locks it.
    StatsDashboardView reopened(links);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopened.libraryFileCount() == 52; }, kLoadWaitMs));
    // 600 - 590 leaves the clock 10 seconds after the stamp, well inside the cool-down. The
    // reopened view may check all the same, because it did not run that check itself.
    clock = clock.addSecs(-590);
    EXPECT_TRUE(reopened.canRunComplianceCheck());
}

TEST(StatsDashboardView, AFoldedSectionStaysFoldedWhenTheDashboardOpensAgain)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    DashboardPage details;
    details.id = QStringLiteral("page_1");
    details.name = QStringLiteral("Naming");
    details.cards << sectionCard(QStringLiteral("compliance_detail"));
    QList<DashboardPage> pages = builtInDashboardPages();
    pages << details;
    DashboardPagesService service(fx.prefs);
    // Stored before a view exists, since both views below take their pages from the preferences.
    syncWait(service.savePages(pages));
    ComplianceReportState held;
    held.set(threeDeviations());
    DashboardLinks links = fx.links();
    links.complianceReport = &held;
    {
        // The first view is destroyed at the end of this scope, so the second can learn of the
        // fold from the preferences alone.
        StatsDashboardView view(links);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, kLoadWaitMs));
        view.selectPage("page_1");
        ASSERT_TRUE(waitForText(view, "Deviations — current name vs expected"));
        auto* fold = view.findChild<QToolButton*>("section-fold");
        ASSERT_TRUE(fold);
        EXPECT_EQ(fold->toolTip(), "Collapse this section");
        fold->click();
        EXPECT_TRUE(view.isSectionCollapsed("compliance_detail"));
        EXPECT_FALSE(texts(view).contains("Deviations — current name vs expected"));
        // Folding takes the content away and leaves the section's title, so there is still
        // something to unfold.
        EXPECT_TRUE(texts(view).contains("Naming compliance"));
    }
    EXPECT_EQ(TextListPreference("dashboard_collapsed_sections").stored(fx.prefs), QStringList{"compliance_detail"});
    StatsDashboardView again(links);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.loaded(); }, kLoadWaitMs));
    again.selectPage("page_1");
    EXPECT_TRUE(again.isSectionCollapsed("compliance_detail"));
    EXPECT_FALSE(texts(again).contains("Deviations — current name vs expected"));
    again.toggleSection("compliance_detail");
    EXPECT_TRUE(waitForText(again, "Deviations — current name vs expected"));
    // Unfolding takes the id out of the stored list again and leaves an empty list.
    EXPECT_EQ(TextListPreference("dashboard_collapsed_sections").stored(fx.prefs), QStringList{});
}

TEST(StatsDashboardView, TheMissingFilesStripRunsTheSmartPurgeAndTellsWhatItFound)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    db::LibraryEpisode gone = dbtest::libraryEpisode(QStringLiteral("/tv/Gone/S01E01.mkv"));
    // The row itself carries the missing mark, and the strip counts it from there.
    gone.isMissing = true;
    syncWait(fx.database->upsertLibraryEpisode(gone));
    int purges = 0;
    DashboardLinks links = fx.links();
    links.smartPurge = [&purges]() -> QCoro::Task<SmartPurgeResult> {
        ++purges;
        SmartPurgeResult r;
        // Two findings pointed to a new place and one still waiting. With this result the notice
        // must come as a warning, although the purge itself completed.
        r.repointed = {SmartPurgeFinding{}, SmartPurgeFinding{}};
        r.pendingReconcile = {SmartPurgeFinding{}};
        co_return r;
    };
    StatsDashboardView view(links);
    view.show();
    ASSERT_TRUE(waitForText(view, "1 library file missing on disk"));
    auto* run = view.findChild<QPushButton*>("run-smart-purge");
    ASSERT_TRUE(run);
    run->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices(view).isEmpty(); }, kLoadWaitMs));
    EXPECT_EQ(purges, 1);
    NoticeBar* bar = notices(view).first();
    EXPECT_EQ(bar->title(), "Smart Purge complete");
    EXPECT_EQ(bar->severity(), NoticeSeverity::Warning);
    // By the time the notice shows, the running flag is cleared, so the purge can be started
    // again.
    EXPECT_FALSE(view.state().smartPurgeRunning);
}

TEST(StatsDashboardView, NextStepsOpenTheTabTheyNameAndSayAllClearWhenNothingIsDue)
{
    {
        // An empty library has no step due, and that is said in words rather than by an empty
        // card.
        fixture::DashboardFixture fx;
        StatsDashboardView view(fx.links());
        EXPECT_TRUE(waitForText(view, "All clear — your library is in good shape"));
    }
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    QStringList opened;
    DashboardLinks links = fx.links();
    // "Add subtitles" leaves its request for the manager before it switches there.
    std::optional<QString> intentOnArrival;
    // Reads the pending request at the moment the tab is switched. A request left after the switch
    // would be missing here, and the subtitle manager would open without it.
    links.showTab = [&opened, &intentOnArrival, &fx](const QString& tab) {
        opened << tab;
        if (tab == QLatin1String("Subtitles"))
            intentOnArrival = fx.providers.pendingSubtitlesIntent;
    };
    links.setCleanupSection = [&opened](int section) { opened << QStringLiteral("section %1").arg(section); };
    StatsDashboardView view(links);
    // 14 of the 40 episodes have subtitles and none of the 12 films has, so 26 + 12 = 38 files are
    // without.
    ASSERT_TRUE(waitForText(view, "Add subtitles to 38 files"));
    for (QPushButton* b : view.findChildren<QPushButton*>("next-step-button"))
        b->click();
    EXPECT_TRUE(opened.contains("Subtitles"));
    EXPECT_EQ(intentOnArrival, std::optional<QString>(QStringLiteral("generate")));
    // The integrity step opens Cleanup on its "Unreadable files" section.
    const qsizetype cleanup = opened.indexOf(QStringLiteral("Cleanup"));
    // At least 1, because the entry just before "Cleanup" is read next and must exist.
    ASSERT_GE(cleanup, 1);
    EXPECT_EQ(opened[cleanup - 1], QStringLiteral("section 3"));
}

TEST(StatsDashboardView, ExportLibraryWritesTheListWhereTheUserChose)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    QStringList suggested;
    const QString target = fx.dir.path() + "/list.csv";
    DashboardLinks links = fx.links();
    // Takes the place of the save dialog: it notes the title and the suggested name and answers
    // with a path in the fixture's folder.
    links.chooseSaveFile = [&](QWidget*, QString title, QString name) -> QCoro::Task<std::optional<QString>> {
        suggested << title + " | " + name;
        co_return target;
    };
    StatsDashboardView view(links);
    view.show();
    // The list is written from the rows held by the view, so all 52 must have arrived; loaded()
    // alone does not promise that.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.loaded() && view.episodes().size() == 40 && view.movies().size() == 12; }, kLoadWaitMs));
    ASSERT_TRUE(view.findChild<QPushButton*>("dashboard-export"));
    syncWait(view.saveLibraryList(false));
    ASSERT_EQ(suggested.size(), 1);
    EXPECT_TRUE(suggested[0].startsWith("Save the library list | pel-library-list-"));
    EXPECT_TRUE(suggested[0].endsWith(".csv"));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFtype,fileName,"));
    // The header and 52 rows, each ended by CR LF, make 53. The three bytes checked above are the
    // byte order mark in UTF-8.
    EXPECT_EQ(bytes.count("\r\n"), 53);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices(view).isEmpty(); }, kLoadWaitMs));
    EXPECT_EQ(notices(view).first()->title(), "Library list exported");

    // Without a backup folder the last-backup view only warns.
    syncWait(view.viewLastBackup());
    // The export's notice may still be up, so all of them are searched for the warning.
    bool warned = false;
    for (NoticeBar* bar : notices(view))
        warned |= bar->title() == "No backup folder configured — set it in Vestibra settings";
    EXPECT_TRUE(warned);
}

TEST(StatsDashboardView, CustomizeKeepsTheEditedPagesOnlyWhenSaved)
{
    fixture::DashboardFixture fx;
    StatsDashboardView view(fx.links());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, kLoadWaitMs));
    ASSERT_TRUE(view.findChild<QPushButton*>("dashboard-customize"));

    // One round through the editor: add a page with one section, then leave by the save button or
    // the close button. It waits until the dialog is gone, so the next round's findChild cannot
    // pick up the old one. An ASSERT failing in here ends the lambda, not the test.
    const auto edit = [&](bool save) {
        view.customize();
        auto* dialog = view.findChild<DashboardEditorDialog*>();
        ASSERT_TRUE(dialog);
        dialog->findChild<QPushButton*>("editor-add-page")->click();
        dialog->addChosenSection();  // the first section not on the new page: Next steps
        (save ? dialog->primaryButton() : dialog->closeButton())->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.findChild<DashboardEditorDialog*>(); }, kLoadWaitMs));
    };
    edit(false);
    // Still the five built-in pages: closing the editor drops the page that was added in it.
    EXPECT_EQ(view.pages().size(), 5);
    edit(true);
    ASSERT_EQ(view.pages().size(), 6);
    // After saving, the view goes to the page that was being edited.
    EXPECT_EQ(view.activePageId(), "page_1");
    EXPECT_TRUE(texts(view).contains("All clear — your library is in good shape"));

    StatsDashboardView again(fx.links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.loaded(); }, kLoadWaitMs));
    ASSERT_EQ(again.pages().size(), 6);
    // The name counts all pages, so the sixth is "New page 6", while its id is "page_1".
    EXPECT_EQ(again.pages().last().name, "New page 6");
    EXPECT_EQ(again.pages().last().sectionIds(), QStringList{"next_actions"});
}

TEST(StatsDashboardView, AnIntegrityScanRedrawsItsProgressAtMostFourTimesASecondAndEndsWithItsNotice)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    QDateTime clock = QDateTime::currentDateTime();
    DashboardLinks links = fx.links();
    links.now = [&clock] { return clock; };
    // Starts at -1, so a scan that never ran fails the lower bound below instead of passing as
    // zero redraws.
    int redrawsDuringScan = -1;
    StatsDashboardView* shown = nullptr;
    int redraws = 0;
    links.integrityScan = [&](std::function<void(int, int)> progress, SkippedRootsTally*) -> QCoro::Task<int> {
        redraws = 0;
        for (int done = 1; done <= 1000; ++done) {
            // Moves the clock at reports 400 and 800, each time by 300 ms, which is more than the
            // quarter second between two redraws. All the other reports come with the clock
            // standing still.
            if (done % 400 == 0)
                clock = clock.addMSecs(300);
            progress(done, 1000);
        }
        redrawsDuringScan = redraws;
        // The state must have the last count even though most reports caused no redraw.
        EXPECT_EQ(shown->state().integrityDone, 1000);
        co_return 0;
    };
    StatsDashboardView view(links);
    shown = &view;
    view.show();
    // The scan stub sets the counter back to 0 when it starts, so redraws from loading the view do
    // not count.
    QObject::connect(&view, &StatsDashboardView::rebuilt, [&redraws] { ++redraws; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, kLoadWaitMs));
    syncWait(view.runIntegrityScan());
    // The first report, two after the clock moved on, and the last one.
    EXPECT_LE(redrawsDuringScan, 4);
    EXPECT_GE(redrawsDuringScan, 2);
    EXPECT_FALSE(view.state().integrityRunning);
    // The stored time is the clock after both steps, so the stamp is set when the scan ends, not
    // when it starts.
    EXPECT_EQ(IntPreference("vtb_last_integrity_scan_ms").stored(fx.prefs), clock.toMSecsSinceEpoch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices(view).isEmpty(); }, kLoadWaitMs));
    EXPECT_EQ(notices(view).last()->title(), "Integrity scan complete — 0 issues found");
    EXPECT_EQ(notices(view).last()->severity(), NoticeSeverity::Success);
    // The scan marked the figures stale; their reload ends before the library does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.reloading(); }, kLoadWaitMs));
}

TEST(StatsDashboardView, ABurstOfRowChangesRedrawsAtMostOnceAnIntervalAndEndsOnTheNewestRows)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    qint64 pending = 0;
    int counts = 0;
    DashboardLinks links = fx.links();
    // Counts how often the view asks for the number of unread files. That query has to be held
    // back during a burst just like the redraws.
    links.fileDataPending = [&pending, &counts]() -> QCoro::Task<qint64> {
        ++counts;
        co_return pending;
    };
    StatsDashboardView view(links);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && view.episodes().size() == 40; }, kLoadWaitMs));
    QCoreApplication::processEvents();
    int redraws = 0;
    bool drewAll = false;
    QObject::connect(&view, &StatsDashboardView::rebuilt, [&] {
        ++redraws;
        // Assigned anew at each redraw, so it tells whether the latest one was made with all 50
        // rows, not whether the rows arrived at some time.
        drewAll = view.episodes().size() == 50;
    });
    const int countsBefore = counts;
    QElapsedTimer burst;
    burst.start();
    // An indexing run: every new row is handed to the view on its own.
    for (int i = 0; i < 10; ++i) {
        // Raised before the row is stored, so an answer prompted by that row already sees the new
        // count.
        pending = i + 1;
        db::LibraryEpisode added = dbtest::libraryEpisode(QStringLiteral("/tv/New/S02E%1.mkv").arg(i));
        syncWait(fx.database->upsertLibraryEpisode(added));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.episodes().size() == 41 + i; }, kLoadWaitMs));
    }
    // Whole intervals only, by integer division. A burst shorter than one interval gives 0, and
    // then at most two redraws are allowed for ten changes. A slow machine gives a longer burst
    // and a higher bound, so the test does not depend on speed.
    const qint64 intervals = burst.elapsed() / StatsDashboardView::kFollowUpIntervalMs;
    // One answer at once and one at the end of each interval the burst spanned.
    EXPECT_LE(redraws, 2 + intervals);
    EXPECT_LE(counts - countsBefore, 2 + intervals);
    // The last answer draws the newest rows and count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drewAll && view.state().fileDataPending == 10; }, kLoadWaitMs));
}

TEST(StatsDashboardView, WhatIsCountedFromTheRowsFollowsNewRowsOnEveryPage)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    db::LibraryEpisode gone = dbtest::libraryEpisode(QStringLiteral("/tv/Gone/S01E01.mkv"));
    gone.isMissing = true;
    syncWait(fx.database->upsertLibraryEpisode(gone));
    StatsDashboardView view(fx.links());
    view.resize(1000, 2400);
    view.show();
    ASSERT_TRUE(waitForText(view, "1 library file missing on disk"));
    view.selectPage(QStringLiteral("quality"));
    ASSERT_TRUE(waitForText(view, "Storage by resolution"));
    EXPECT_FALSE(texts(view).contains("1 files over 10 GB — could save space with AV1/HEVC"));

    // A second missing file that is large too: both pages count it.
    db::LibraryMovie huge = dbtest::libraryMovie(QStringLiteral("/films/Huge.mkv"));
    // 12 shifted by 30 bits is 12 GiB, above the limit of 10.
    huge.fileSize = qint64(12) << 30;
    huge.isMissing = true;
    syncWait(fx.database->upsertLibraryMovie(huge));
    EXPECT_TRUE(waitForText(view, "1 files over 10 GB — could save space with AV1/HEVC"));
    EXPECT_EQ(view.findChildren<QWidget*>("transcode-candidate").size(), 1);
    view.selectPage(QStringLiteral("overview"));
    // The film was counted on this page too while another one was shown. The page must not come
    // back with its old figure of one.
    EXPECT_TRUE(waitForText(view, "2 library files missing on disk"));
    EXPECT_FALSE(view.rowValuesPending());
}

namespace dashview {

using HeldPool = test::HeldWorkPool;

// Compares the beginning only, for labels that go on with figures or a plural a test does not want
// to fix.
bool hasTextStarting(QWidget& w, const QString& prefix)
{
    const QStringList shown = texts(w);
    return std::any_of(shown.cbegin(), shown.cend(), [&](const QString& t) { return t.startsWith(prefix); });
}

}  // namespace dashview

TEST(StatsDashboardView, AValueFirstAskedForIsCountedOnThePoolAndThePageRedrawsOnceWithIt)
{
    // A large, missing, unsure film: every section below counts it from the rows.
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    db::LibraryMovie huge = dbtest::libraryMovie(QStringLiteral("/films/Huge.mkv"));
    huge.fileSize = qint64(12) << 30;
    huge.isMissing = true;
    huge.matchStatus = QStringLiteral("Matched");
    huge.matchConfidence = 40;
    syncWait(fx.database->upsertLibraryMovie(huge));
    struct Case {
        QString page;
        DashboardCard card;
        QString whenMade;  // the start of a text shown once the value is made
    };
    // Each page has a single card, so selecting it asks for that card's value and no other. A text
    // shown by another section could otherwise be taken for this one.
    const QList<Case> cases{
        {"quality", sectionCard("media_quality"), "1 files over 10 GB"},
        {"steps", sectionCard("next_actions"), "Review 1 unsure match"},
        {"health", sectionCard("library_health"), "1 library file missing on disk"},
        {"timeline", sectionCard("content_timeline"), "Content distribution by Date created"},
        {"top", newCustomCard("topN", Json{{"title", ""}, {"source", "largestFiles"}, {"n", 1}}), "Huge.mkv"},
    };
    // The page the view opens on counts nothing from the rows.
    DashboardPage first;
    first.id = QStringLiteral("overview");
    first.name = QStringLiteral("Overview");
    first.cards << sectionCard("library_stats");
    QList<DashboardPage> pages{first};
    for (const Case& c : cases) {
        DashboardPage p;
        p.id = p.name = c.page;
        p.cards << c.card;
        pages << p;
    }
    syncWait(DashboardPagesService(fx.prefs).savePages(pages));
    StatsDashboardView view(fx.links());
    view.resize(1000, 2400);
    view.show();
    // The timeline counts by creation date from the start, since its case expects "Date created"
    // in the caption.
    TimelineChoices created;
    created.dateSource = QStringLiteral("created");
    view.setTimelineChoices(created);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && view.movies().size() == 13; }, kLoadWaitMs));
    // Everything asked for so far must be counted, so that rowValuesPending() below speaks of the
    // newly selected page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.rowValuesPending(); }, kLoadWaitMs));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        // Holds the pool's threads until release(), so the count cannot finish between selecting
        // the page and looking at it. A new one is made for each case, after the view is idle.
        HeldPool pool;
        ASSERT_TRUE(pool.held());
        int redraws = 0;
        view.selectPage(c.page);
        // Drawn at once without the value: nothing walked the rows here.
        EXPECT_TRUE(view.rowValuesPending());
        EXPECT_FALSE(hasTextStarting(view, c.whenMade));
        // Connected after the page was selected and drawn, so the one redraw counted is the one
        // that brings the value.
        const QMetaObject::Connection counting =
            QObject::connect(&view, &StatsDashboardView::rebuilt, [&redraws] { ++redraws; });
        pool.release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return hasTextStarting(view, c.whenMade); }, kLoadWaitMs));
        EXPECT_FALSE(view.rowValuesPending());
        // Lets one more turn of the event loop pass, in which a second redraw already posted would
        // be counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(redraws, 1);
        QObject::disconnect(counting);
    }
}

TEST(StatsDashboardView, AShownSectionKeepsWhatItShowsUntilTheValueForItsNewChoicesLands)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    StatsDashboardView view(fx.links());
    view.resize(1000, 2400);
    view.show();
    TimelineChoices choices;
    choices.dateSource = QStringLiteral("created");
    view.setTimelineChoices(choices);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && view.episodes().size() == 40; }, kLoadWaitMs));
    view.selectPage(QStringLiteral("activity"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.rowValuesPending(); }, kLoadWaitMs));
    // The caption ends in the unit it is grouped by, "months" here and "years" later, which tells
    // the two timelines apart without fixing how many there are.
    const QStringList before = texts(view).filter(QRegularExpression("^Content distribution by .* months$"));
    ASSERT_EQ(before.size(), 1);
    const QString byMonth = before.first();
    const QWidget* shown = view.findChild<QWidget*>(QStringLiteral("section-content_timeline"));
    choices.grouping = QStringLiteral("year");
    // Taken before the choice is changed, so the count for the new grouping has to wait.
    HeldPool pool;
    ASSERT_TRUE(pool.held());
    view.setTimelineChoices(choices);
    // The timeline by year is not counted yet: the one by month stands, not a placeholder.
    EXPECT_TRUE(view.rowValuesPending());
    // The same widget as before, not merely one with the same name: the section was left alone and
    // not drawn again with the old figures.
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("section-content_timeline")), shown);
    EXPECT_TRUE(texts(view).contains(byMonth));
    EXPECT_FALSE(hasTextStarting(view, "No indexed dates"));
    pool.release();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !texts(view).filter(QRegularExpression("^Content distribution by .* years$")).isEmpty(); },
        kLoadWaitMs));
    // When the new value lands it takes the place of the old one, and the two captions never stand
    // side by side.
    EXPECT_FALSE(texts(view).contains(byMonth));
}

TEST(StatsDashboardView, APageBuiltAnewWhileShownIsShownWholeAtTheScrollPositionItReplaced)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    StatsDashboardView view(fx.links());
    // Low enough for the page to be much longer than the window; the scroll position below needs a
    // range of more than 300.
    view.resize(1000, 500);
    view.show();
    // Gives null while the page is still hidden, so waiting for a result means waiting for a page
    // that is on screen.
    const auto shownScroll = [&view]() -> QScrollArea* {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* scroll = view.findChild<QScrollArea*>();
        return scroll && scroll->isVisibleTo(&view) ? scroll : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.loaded() && !view.rowValuesPending() && shownScroll() && view.episodes().size() == 40; },
        kLoadWaitMs));
    QScrollArea* before = shownScroll();
    ASSERT_GT(before->verticalScrollBar()->maximum(), 300);
    before->verticalScrollBar()->setValue(300);
    // Another page in the tabs: the page's frame changed, so it is built anew.
    QList<DashboardPage> pages = view.pages();
    DashboardPage added;
    added.id = QStringLiteral("page_9");
    added.name = QStringLiteral("Later");
    pages << added;
    view.applyEditorResult(pages, QStringLiteral("overview"));
    // The old page has no tab of this name, so finding the button finds the new page, even while
    // the old one is still shown.
    auto* fresh = view.findChild<QWidget*>(QStringLiteral("dashboard-tab-page_9"));
    ASSERT_TRUE(fresh);
    // Built at once, shown once styled, scrolled where the old page was.
    EXPECT_FALSE(fresh->isVisibleTo(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh->isVisibleTo(&view); }, kLoadWaitMs));
    QScrollArea* after = shownScroll();
    ASSERT_TRUE(after);
    // A different scroll area with the same position: the page was replaced and the place carried
    // over, not simply kept.
    EXPECT_NE(after, before);
    EXPECT_EQ(after->verticalScrollBar()->value(), 300);
}

TEST(StatsDashboardView, ADashboardTheUserLeftRedrawsOnceWhenShownAgain)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    QWidget window;
    // A child of a window that stays shown, so hide() below hides the dashboard alone, as happens
    // when the user changes pages.
    auto* view = new StatsDashboardView(fx.links(), &window);
    window.resize(1000, 1600);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->loaded() && view->episodes().size() == 40; }, kLoadWaitMs));
    ASSERT_TRUE(waitForText(*view, "Issues & compliance"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->rowValuesPending(); }, kLoadWaitMs));
    int redraws = 0;
    QObject::connect(view, &StatsDashboardView::rebuilt, [&redraws] { ++redraws; });
    view->hide();  // the library browser shows another of its pages
    for (int i = 0; i < 3; ++i) {
        db::LibraryEpisode gone = dbtest::libraryEpisode(QStringLiteral("/tv/Gone/S01E%1.mkv").arg(i));
        gone.isMissing = true;
        syncWait(fx.database->upsertLibraryEpisode(gone));
        // The rows still reach the hidden view one by one; what is put off is the drawing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->episodes().size() == 41 + i; }, kLoadWaitMs));
    }
    // Has the figures counted again as well, so a hidden view gets both kinds of news that would
    // make a shown one redraw.
    syncWait(fx.stats.refreshStatsCache());
    // Watches for longer than one follow-up interval, so a redraw that was merely delayed would be
    // caught.
    EXPECT_STAYS_TRUE_FOR(redraws == 0, StatsDashboardView::kFollowUpIntervalMs + 300);

    view->show();
    EXPECT_TRUE(waitForText(*view, "3 library files missing on disk"));
    // Three new rows and new figures came in meanwhile, yet showing the view again draws them all
    // in one go. The watch after this makes sure that no second redraw follows.
    QTRY_COMPARE_WITH_TIMEOUT(redraws, 1, kLoadWaitMs);
    EXPECT_STAYS_TRUE_FOR(redraws == 1, StatsDashboardView::kFollowUpIntervalMs + 300);
    EXPECT_FALSE(view->rowValuesPending());
}

TEST(StatsDashboardView, NewFiguresAreDrawnIntoTheShownWidgetsAndNewEntriesGrowTheShownSection)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    DashboardLinks links = fx.links();
    // A QPointer turns null if the panel is deleted, so later checks can tell a panel that was
    // kept from one that was lost with its section.
    QPointer<QWidget> panel;
    links.makeFileDataPanel = [&panel](QWidget* parent) {
        panel = new QLabel(QStringLiteral("file data panel"), parent);
        return panel.data();
    };
    StatsDashboardView view(links);
    view.resize(900, 1600);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && view.episodes().size() == 40; }, kLoadWaitMs));
    view.selectPage(QStringLiteral("quality"));
    // Compares the key together with the colon, so a key that merely begins the same does not
    // match. Hidden chips are passed over, because a section keeps chips it does not need at the
    // moment.
    const auto chipFor = [&view](const QString& key) -> BreakdownChip* {
        for (BreakdownChip* c : view.findChildren<BreakdownChip*>())
            if (c->isVisibleTo(&view) && c->text().startsWith(key + QStringLiteral(": ")))
                return c;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return chipFor(QStringLiteral("480p")); }, kLoadWaitMs));
    // The section and the chip are followed through every change below: the same pointer
    // afterwards means updated in place, and null or another widget means built anew.
    QPointer<QWidget> section = view.findChild<QWidget*>(QStringLiteral("section-media_quality"));
    QPointer<BreakdownChip> chip = chipFor(QStringLiteral("480p"));
    ASSERT_TRUE(section && panel && section->isAncestorOf(panel));

    // Every 480p file becomes 576p: the same chips, one of them with another key.
    QList<db::LibraryEpisode> episodes = view.episodes();
    // All files of the key change, in episodes and films alike. One remaining 480p file would keep
    // the old chip and add another beside it.
    for (db::LibraryEpisode& e : episodes)
        if (e.resolution == QStringLiteral("480p"))
            e.resolution = QStringLiteral("576p");
    QList<db::LibraryMovie> movies = view.movies();
    for (db::LibraryMovie& m : movies)
        if (m.resolution == QStringLiteral("480p"))
            m.resolution = QStringLiteral("576p");
    syncWait(fx.database->saveLibraryEpisodes(episodes));
    syncWait(fx.database->saveLibraryMovies(movies));
    // As a scan ends: the figures are counted again.
    syncWait(fx.stats.refreshStatsCache());
    // Asks the chip held from before and does not look for a new one, so a replaced chip would
    // never satisfy the wait.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !view.reloading() && chip && chip->text().startsWith(QStringLiteral("576p: ")); }, kLoadWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("section-media_quality")), section.data());
    EXPECT_FALSE(chipFor(QStringLiteral("480p")));
    // The panel must still be in the section and visible, since a refresh could leave it alive but
    // placed elsewhere.
    EXPECT_TRUE(panel && section->isAncestorOf(panel) && panel->isVisibleTo(section));
    // The kept chip opens the files of the key it shows now.
    QTest::mouseClick(chip, Qt::LeftButton);
    auto* list = view.findChild<views::FileTableDialog*>("dashboard-file-list");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->windowTitle().startsWith("Resolution: 576p ("));
    // Deleted at once, so the next search by this name finds the new dialog and not this one.
    delete list;
    // Drawn as the section drawn anew draws it.
    ASSERT_TRUE(waitForRest(view));
    const QImage refreshed = section->grab().toImage();
    // Selecting the page already shown builds it anew. That gives a fresh drawing of the same
    // figures to compare the updated section with, pixel by pixel.
    view.selectPage(QStringLiteral("quality"));
    EXPECT_TRUE(waitForSectionDrawnAs(view, QStringLiteral("section-media_quality"), section, refreshed));
    section = view.findChild<QWidget*>(QStringLiteral("section-media_quality"));
    ASSERT_TRUE(section);

    // A codec not seen before adds a chip to the shown section, and the chip
    // goes with the last file of it.
    const auto codecChip = [&view](const QString& codec) {
        for (BreakdownChip* c : view.findChildren<BreakdownChip*>())
            if (c->isVisibleTo(&view) && c->text().startsWith(codec + QStringLiteral(": ")))
                return c;
        // The cast gives both returns the same type. A lambda without a declared return type
        // cannot deduce one from a pointer and a plain nullptr.
        return static_cast<BreakdownChip*>(nullptr);
    };
    db::LibraryEpisode added = dbtest::libraryEpisode(QStringLiteral("/tv/New/S01E01.mkv"));
    added.resolution = QStringLiteral("1080p");
    // The only file with this codec, so changing it further below takes the last one away and the
    // chip has to go.
    added.videoCodec = QStringLiteral("vp9");
    syncWait(fx.database->upsertLibraryEpisode(added));
    syncWait(fx.stats.refreshStatsCache());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.reloading() && codecChip(QStringLiteral("vp9")); }, kLoadWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(section);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("section-media_quality")), section.data());
    QTest::mouseClick(codecChip(QStringLiteral("vp9")), Qt::LeftButton);
    list = view.findChild<views::FileTableDialog*>("dashboard-file-list");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->windowTitle().startsWith("Codec: vp9 ("));
    delete list;
    ASSERT_TRUE(waitForRest(view));
    // Taken with the added chip in place, then compared with the page built anew, so a chip put in
    // the wrong spot or wrongly styled would show.
    const QImage grown = section->grab().toImage();
    view.selectPage(QStringLiteral("quality"));
    EXPECT_TRUE(waitForSectionDrawnAs(view, QStringLiteral("section-media_quality"), section, grown));
    section = view.findChild<QWidget*>(QStringLiteral("section-media_quality"));
    ASSERT_TRUE(section);
    added.videoCodec = QStringLiteral("hevc");
    syncWait(fx.database->upsertLibraryEpisode(added));
    syncWait(fx.stats.refreshStatsCache());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.reloading() && !codecChip(QStringLiteral("vp9")); }, kLoadWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("section-media_quality")), section.data());

    // A resolution not seen before adds a chip and a storage row to the shown
    // section; when its last file goes both are hidden, and kept for the next one.
    const auto storageShares = [&section] {
        // Counts the visible shares only, because the row of a resolution that went away stays in
        // the section hidden.
        int n = 0;
        for (QLabel* l : section->findChildren<QLabel*>(QStringLiteral("storage-share")))
            n += l->isVisibleTo(section) ? 1 : 0;
        return n;
    };
    // Later counts are compared with this number, so the test does not depend on how many
    // resolutions the sample library has.
    const int sharesBefore = storageShares();
    added.resolution = QStringLiteral("4320p");
    syncWait(fx.database->upsertLibraryEpisode(added));
    syncWait(fx.stats.refreshStatsCache());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.reloading() && chipFor(QStringLiteral("4320p")); }, kLoadWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(section);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("section-media_quality")), section.data());
    EXPECT_EQ(storageShares(), sharesBefore + 1);
    EXPECT_TRUE(panel && section->isAncestorOf(panel) && panel->isVisibleTo(section));
    QPointer<BreakdownChip> rare = chipFor(QStringLiteral("4320p"));
    ASSERT_TRUE(waitForRest(view));
    const QImage withRow = section->grab().toImage();
    view.selectPage(QStringLiteral("quality"));
    EXPECT_TRUE(waitForSectionDrawnAs(view, QStringLiteral("section-media_quality"), section, withRow));
    section = view.findChild<QWidget*>(QStringLiteral("section-media_quality"));
    ASSERT_TRUE(section);

    // Looked up again because the page was built anew since; the earlier pointer belongs to the
    // section that was replaced.
    rare = chipFor(QStringLiteral("4320p"));
    added.resolution = QStringLiteral("1080p");
    syncWait(fx.database->upsertLibraryEpisode(added));
    syncWait(fx.stats.refreshStatsCache());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.reloading() && !chipFor(QStringLiteral("4320p")); }, kLoadWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("section-media_quality")), section.data());
    EXPECT_EQ(storageShares(), sharesBefore);
    added.resolution = QStringLiteral("4320p");
    syncWait(fx.database->upsertLibraryEpisode(added));
    syncWait(fx.stats.refreshStatsCache());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.reloading() && chipFor(QStringLiteral("4320p")); }, kLoadWaitMs));
    // The same chip object as before its last file went, so it was hidden and used again, not
    // deleted and made anew.
    EXPECT_EQ(chipFor(QStringLiteral("4320p")), rare.data());
    EXPECT_EQ(storageShares(), sharesBefore + 1);
}

TEST(StatsDashboardView, AMatchStatusSeenForTheFirstTimeAddsItsChipToTheShownSection)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    StatsDashboardView view(fx.links());
    view.resize(900, 1600);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && view.episodes().size() == 40; }, kLoadWaitMs));
    view.selectPage(QStringLiteral("servers"));
    const auto chipFor = [&view](const QString& key) -> BreakdownChip* {
        for (BreakdownChip* c : view.findChildren<BreakdownChip*>())
            if (c->isVisibleTo(&view) && c->text().startsWith(key + QStringLiteral(": ")))
                return c;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return chipFor(QStringLiteral("Unknown")); }, kLoadWaitMs));
    // The status must be absent at first. Otherwise its chip would already exist and the section
    // would have nothing to add.
    ASSERT_FALSE(chipFor(QStringLiteral("Mismatch")));
    QPointer<QWidget> section = view.findChild<QWidget*>(QStringLiteral("section-metadata_servers"));
    ASSERT_TRUE(section);

    db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/Odd/S01E01.mkv"));
    e.matchStatus = QStringLiteral("Mismatch");
    syncWait(fx.database->upsertLibraryEpisode(e));
    syncWait(fx.stats.refreshStatsCache());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.reloading() && chipFor(QStringLiteral("Mismatch")); }, kLoadWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("section-metadata_servers")), section.data());
    // A chip added later must open its files just like the ones the section was made with.
    QTest::mouseClick(chipFor(QStringLiteral("Mismatch")), Qt::LeftButton);
    auto* list = view.findChild<views::FileTableDialog*>("dashboard-file-list");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->windowTitle().startsWith("Match: Mismatch ("));
    delete list;
    // Drawn as the section drawn anew draws it, in the status's own colour.
    ASSERT_TRUE(waitForRest(view));
    const QImage grown = section->grab().toImage();
    view.selectPage(QStringLiteral("servers"));
    EXPECT_TRUE(waitForSectionDrawnAs(view, QStringLiteral("section-metadata_servers"), section, grown));
    section = view.findChild<QWidget*>(QStringLiteral("section-metadata_servers"));
    ASSERT_TRUE(section);
}

TEST(StatsDashboardView, APageRedrawnInPlaceLooksAsTheSamePageBuiltAnew)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    StatsDashboardView view(fx.links());
    view.resize(1000, 2400);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && view.episodes().size() == 40; }, kLoadWaitMs));
    // Gives the widget inside the scroll area, which holds the sections. It is looked up after the
    // old pages are deleted, so it belongs to the page now shown.
    const auto column = [&view]() -> QWidget* {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* scroll = view.findChild<QScrollArea*>();
        return scroll ? scroll->widget() : nullptr;
    };
    // Goes up by one for each page, which gives every added file its own path and the counts
    // waited for below: 53 files on the first page, 56 on the last.
    int added = 0;
    for (const char* page : {"overview", "quality", "activity", "servers"}) {
        SCOPED_TRACE(page);
        view.selectPage(QString::fromLatin1(page));
        ASSERT_TRUE(waitForRest(view));
        QPointer<QWidget> shown = column();
        ASSERT_TRUE(shown);
        // Takes the direct children only, so what is compared is the list of top-level widgets of
        // the page and not what changes inside them.
        const auto sections = [&shown] {
            QList<QWidget*> out;
            for (QWidget* w : shown->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (w->isVisibleTo(shown))
                    out << w;
            return out;
        };
        // Taken before the new row is stored. Equal lists afterwards mean the same widgets in the
        // same order, so nothing was rebuilt or moved.
        const QList<QWidget*> before = sections();
        db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/Show 1/S03E%1.mkv").arg(++added));
        e.resolution = QStringLiteral("1080p");
        e.videoCodec = QStringLiteral("hevc");
        e.integrityStatus = QStringLiteral("HashMismatch");
        e.fileCreatedAt = QDateTime(QDate(2025, 3, 3), QTime(12, 0));
        syncWait(fx.database->upsertLibraryEpisode(e));
        syncWait(fx.stats.refreshStatsCache());
        // Figures and rows come by separate ways, so both must show the new file before the page
        // is compared.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !view.reloading() && view.libraryFileCount() == 52 + added &&
                       view.episodes().size() == 40 + added;
            },
            kLoadWaitMs));
        // The files' months are read after the figures and drawn up to a follow-up interval later.
        if (view.findChild<QWidget*>(QStringLiteral("section-library_growth"))) {
            ASSERT_TRUE(waitForText(view, QStringLiteral("By file date — %1 files").arg(view.libraryFileCount())));
        }
        ASSERT_TRUE(waitForRest(view));
        ASSERT_EQ(column(), shown.data());
        // Only figures changed: every section is the one shown before.
        EXPECT_EQ(sections(), before);
        // The page as updated in place. Selecting it again builds a second one from the same
        // figures, and the two pictures must be equal.
        const QImage inPlace = shown->grab().toImage();
        view.selectPage(QString::fromLatin1(page));
        // Drawn anew and shown, with its charts grown.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QWidget* anew = column();
                // The plain comparison with the old widget keeps the page updated in place from
                // being compared with itself.
                return anew && anew != shown.data() && anew->isVisible() && !chartsGrowing(view) &&
                       anew->grab().toImage() == inPlace;
            },
            kLoadWaitMs));
    }
}

TEST(StatsDashboardView, TheCachedComplianceReportIsHeldWhenNothingIsYet)
{
    fixture::DashboardFixture fx;
    // Written before the view is made, into the folder that the links name as the program's data
    // folder.
    syncWait(ComplianceCacheService::write(fx.dir.path(), threeDeviations()));
    ComplianceReportState held;
    DashboardLinks links = fx.links();
    links.complianceReport = &held;
    links.appDataFolder = fx.dir.path();
    StatsDashboardView view(links);
    // Nothing sets the state in this test up to here, so a value can only come from the view
    // reading the cache.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.value().has_value(); }, kLoadWaitMs));
    EXPECT_EQ(held.value()->deviatingFiles, 3);
    EXPECT_TRUE(waitForText(view, "Warning — 3 deviations out of 10 files"));

    // A report already held is not replaced by the cache.
    ComplianceReport newer;
    newer.totalFiles = 2;
    newer.compliantFiles = 2;
    held.set(newer);
    StatsDashboardView again(links);
    EXPECT_TRUE(waitForText(again, "Healthy — 0 deviations out of 2 files"));
    // The cache still holds the report on ten files; the held one on two must stand.
    EXPECT_EQ(held.value()->totalFiles, 2);
}

TEST(StatsDashboardView, CustomCardsAndImportedPagesAreDrawnAndKeptAcrossARestart)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    StatsDashboardView view(fx.links());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && !view.pages().isEmpty(); }, kLoadWaitMs));

    view.customize();
    auto* editor = view.findChild<DashboardEditorDialog*>();
    ASSERT_TRUE(editor);
    editor->findChild<QPushButton*>("editor-add-page")->click();
    // Kept to tell later that importing does not change the page being edited, and that saving
    // opens this one.
    const QString pageId = editor->state().current().id;

    // A top-N card through the Add card dialog.
    editor->addCustomCard();
    auto* add = qobject_cast<AddCardDialog*>(editor->openDialog());
    ASSERT_TRUE(add);
    EXPECT_EQ(add->chosenType(), "stat");
    EXPECT_EQ(add->chosenKey(), "totalFiles");
    // The number of rows means something for a top list only, so its box stays hidden for a stat
    // card.
    EXPECT_FALSE(add->rowsBox()->isVisibleTo(add));
    add->findChild<QPushButton*>("card-type-topN")->click();
    // Choosing the type also chooses a source for it, since the stat card's key would not fit a
    // top list.
    EXPECT_EQ(add->chosenKey(), "largestFiles");
    EXPECT_TRUE(add->rowsBox()->isVisibleTo(add));
    add->rowsBox()->setText(QStringLiteral("3"));
    add->primaryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->state().current().cards.size() == 1; }, kLoadWaitMs));
    // A stat card and a section; then the section is moved first and the stat card removed.
    editor->addCustomCard();
    add = qobject_cast<AddCardDialog*>(editor->openDialog());
    ASSERT_TRUE(add);
    add->chooseKey(QStringLiteral("totalMovies"));
    // The blanks around the title are taken off, as the list item ending in "Films" shows.
    add->titleBox()->setText(QStringLiteral("  Films  "));
    add->primaryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->state().current().cards.size() == 2; }, kLoadWaitMs));
    EXPECT_EQ(editor->cardList()->item(1)->text().endsWith("Films"), true);
    editor->state().addSection(QStringLiteral("media_quality"));
    // The cards are top list, stat, section. Moving index 2 to 0 gives section, top list, stat,
    // and removing the last leaves section and top list.
    editor->state().moveCard(2, 0);
    editor->state().removeCard(editor->state().current().cards.last().id);
    // The edits above went straight to the state, so the dialog is asked to show them.
    editor->refresh();
    ASSERT_EQ(editor->state().current().cards.size(), 2);
    EXPECT_EQ(editor->state().current().cards[0].cardType, "sectionWidget");
    EXPECT_EQ(editor->state().current().cards[1].cardType, "topN");

    // The export preview follows the scope; importing it appends copies under new ids.
    editor->exportLayout();
    auto* exported = qobject_cast<LayoutExportDialog*>(editor->openDialog());
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->scope(), "active");
    EXPECT_TRUE(exported->previewText().contains("\"scope\": \"active\""));
    exported->setScope(QStringLiteral("all"));
    EXPECT_TRUE(exported->previewText().contains("\"scope\": \"all\""));
    // Back to the active page, so the text taken below holds one page and importing it adds one
    // page, not six.
    exported->setScope(QStringLiteral("active"));
    const QString layout = exported->previewText();
    exported->closeButton()->click();

    editor->importLayout();
    auto* imported = qobject_cast<LayoutImportDialog*>(editor->openDialog());
    ASSERT_TRUE(imported);
    // Tried with an empty box first, then with valid JSON that is not an object. Each failure has
    // its own message, and the dialog stays open for the next try.
    imported->tryImport();
    EXPECT_EQ(imported->errorText(), "Paste a JSON payload first.");
    imported->textBox()->setPlainText(QStringLiteral("[1]"));
    imported->tryImport();
    EXPECT_EQ(imported->errorText(), "Expected a JSON object at the root.");
    imported->textBox()->setPlainText(layout);
    imported->tryImport();
    // Five built-in pages, the one added here and its imported copy make seven.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->state().pages().size() == 7; }, kLoadWaitMs));
    EXPECT_EQ(editor->state().pages().last().id, "page_2");
    EXPECT_EQ(editor->state().pages().last().cards.size(), 2);
    // The page being edited stays selected after an import.
    EXPECT_EQ(editor->state().current().id, pageId);

    editor->primaryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.findChild<DashboardEditorDialog*>(); }, kLoadWaitMs));
    EXPECT_EQ(view.activePageId(), pageId);
    auto* frame = view.findChild<DashboardCardFrame*>();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(texts(*frame).contains("Top 3 · Largest files"));
    // The rows are counted on the pool and drawn when they land.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up on every try, because the frame may be replaced when the rows land.
            auto* shown = view.findChild<DashboardCardFrame*>();
            return shown && texts(*shown).count() >= 3 + 2 * 3 - 1;
        },
        kLoadWaitMs));

    StatsDashboardView again(fx.links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.loaded() && again.pages().size() == 7; }, kLoadWaitMs));
    // Index 5 is the page added after the five built-in ones; the imported copy comes after it.
    const DashboardPage kept = again.pages()[5];
    EXPECT_EQ(kept.id, pageId);
    ASSERT_EQ(kept.cards.size(), 2);
    // The row count typed as text is stored as a number, and the empty title is kept, as is the
    // order of the keys.
    EXPECT_EQ(kept.cards[1].config.dump(), R"({"title":"","source":"largestFiles","n":3})");
}

TEST(StatsDashboardView, AnUnknownCardTypeDrawsItsPlaceholderAndStaysOnThePage)
{
    fixture::DashboardFixture fx;
    StatsDashboardView view(fx.links());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && !view.pages().isEmpty(); }, kLoadWaitMs));
    QList<DashboardPage> pages = view.pages();
    DashboardCard heatmap;
    heatmap.id = QStringLiteral("heatmap_1");
    heatmap.cardType = QStringLiteral("heatmap");
    // Takes the place of all cards on the first page with one whose type this program does not
    // draw.
    pages[0].cards = {heatmap};
    // Waits for the save, so the second view reads the changed pages. The card is kept although it
    // cannot be drawn.
    syncWait(view.applyEditorResult(pages, pages[0].id));
    EXPECT_TRUE(texts(view).contains("Unsupported card type \"heatmap\""));
    StatsDashboardView again(fx.links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.loaded() && !again.pages().isEmpty(); }, kLoadWaitMs));
    const QList<DashboardCard> kept = again.pages()[0].cards;  // pages() is a copy
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const DashboardCard& c) { return c.id == "heatmap_1"; }));
}

TEST(StatsDashboardView, MediaQualityChipsOpenTheirFilesAndAnOversizedFileCanBeIgnored)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    db::LibraryMovie huge = dbtest::libraryMovie(QStringLiteral("/films/Huge.mkv"));
    huge.resolution = QStringLiteral("2160p");
    huge.fileSize = qint64(12) << 30;
    syncWait(fx.database->upsertLibraryMovie(huge));
    db::LibraryMovie edge = dbtest::libraryMovie(QStringLiteral("/films/Edge.mkv"));
    // 10 x 1024 x 1024 x 1024 = 10737418240. The limit is exceeded only by a larger file, so this
    // film marks the edge.
    edge.fileSize = 10737418240LL;  // exactly 10 GiB: not a candidate
    syncWait(fx.database->upsertLibraryMovie(edge));
    // Drops any summary counted earlier, so the view's figures include the two films added here.
    fx.providers.statsSummary().invalidate();

    StatsDashboardView view(fx.links());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && !view.pages().isEmpty(); }, kLoadWaitMs));
    view.selectPage(QStringLiteral("quality"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The 12 sample films and the two added make 14. The text names one file over the
            // limit, the 12 GiB one.
            return !view.reloading() && view.movies().size() == 14 &&
                   texts(view).contains("1 files over 10 GB — could save space with AV1/HEVC");
        },
        kLoadWaitMs));
    EXPECT_TRUE(texts(view).contains("Storage by resolution"));
    EXPECT_EQ(view.findChildren<QWidget*>("transcode-candidate").size(), 1);

    BreakdownChip* chip = nullptr;
    for (BreakdownChip* c : view.findChildren<BreakdownChip*>())
        if (c->text().startsWith("1080p: "))
            chip = c;
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton);
    auto* list = view.findChild<views::FileTableDialog*>("dashboard-file-list");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->windowTitle().startsWith("Resolution: 1080p ("));
    // The browser's file list, with the 1080p files only.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->tableModel()->isLoaded(); }, kLoadWaitMs));
    // The count in the title must be the number of files in the list, not a figure taken over from
    // the chip.
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Resolution: 1080p (%1 files)").arg(list->tableModel()->fileCount()));
    ASSERT_GT(list->tableModel()->rowCount(), 0);
    // Goes through every row, since a list that was not filtered could still have a fitting first
    // row.
    for (int row = 0; row < list->tableModel()->rowCount(); ++row)
        EXPECT_EQ(list->tableModel()->entryAt(row).resolution, QStringLiteral("1080p"));
    EXPECT_TRUE(list->searchBox());
    list->close();

    view.findChild<QPushButton*>("transcode-ignore")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The click starts the write and returns, so the table is read again on each try until
            // the row is there with its path and reason.
            const QList<db::IgnoredFile> rows = syncWait(fx.database->selectRecords<db::IgnoredFile>());
            return rows.size() == 1 && rows[0].filePath == "/films/Huge.mkv" && rows[0].reason == "oversized";
        },
        kLoadWaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (NoticeBar* bar : view.window()->findChildren<NoticeBar*>())
                if (bar->title() == "Ignored: Huge.mkv")
                    return true;
            return false;
        },
        kLoadWaitMs));
}

TEST(StatsDashboardView, TheContentTimelineDrawsItsChartsAndFollowsItsChoices)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    StatsDashboardView view(fx.links());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && !view.pages().isEmpty(); }, kLoadWaitMs));
    view.selectPage("activity");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.episodes().size() == 40; }, kLoadWaitMs));
    // Both choices are set in one step, so the view counts once for creation date by year.
    TimelineChoices c;
    c.dateSource = QStringLiteral("created");
    c.grouping = QStringLiteral("year");
    view.setTimelineChoices(c);
    // Counted on the pool for the new choices, then drawn.
    EXPECT_TRUE(waitForText(view, "Content distribution by Date created — 1 years"));
    EXPECT_TRUE(view.findChild<QWidget*>("timeline-files-chart"));
    EXPECT_TRUE(view.findChild<QWidget*>("timeline-storage-chart"));
    EXPECT_TRUE(texts(view).contains("52 files"));  // the peak year holds every file
    c.content = QStringLiteral("tv");
    view.setTimelineChoices(c);
    // With TV alone chosen, the films' storage entry has to go while the one for TV stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !texts(view).contains("Movie storage"); }, kLoadWaitMs));
    EXPECT_TRUE(texts(view).contains("TV storage"));
}

TEST(StatsDashboardView, LibraryGrowthDrawsItsLineChartsOnceTwoSnapshotsExist)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    StatsDashboardView view(fx.links());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && !view.pages().isEmpty(); }, kLoadWaitMs));
    view.selectPage("activity");
    QList<DashboardPage> pages = view.pages();
    // The first page is given this single section, so the texts searched for cannot come from
    // another card.
    pages[0].cards = {sectionCard(QStringLiteral("library_growth"))};
    syncWait(view.applyEditorResult(pages, pages[0].id));
    // The snapshots come with the sample library. At least two are needed for a line, and the
    // caption names how many were used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts(view).contains("File count and storage over time (8 snapshots)"); },
                                kLoadWaitMs));
    EXPECT_TRUE(view.findChild<QWidget*>("growth-file-count"));
    EXPECT_TRUE(view.findChild<QWidget*>("growth-storage"));
    EXPECT_TRUE(view.findChild<QWidget*>("growth-release-years"));
    // The file months are read after the rest of the page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return texts(view).contains("By file date — 52 files"); }, kLoadWaitMs));
}

TEST(StatsDashboardView, LibraryGrowthSaysTheFileDatesAreBeingReadUntilTheyAre)
{
    fixture::DashboardFixture fx;
    StatsDashboardView view(fx.links());
    // Its own reads end before the fixture does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, kLoadWaitMs));
    // Work still queued could rebuild the view while the sections below are tested on their own.
    test::drainPendingWork();
    // Held here, away from the view's own rebuilds.
    const std::unique_ptr<QWidget> reading(libraryGrowthSection(view, {}, std::nullopt, {}));
    // Made as a child of the view. Without a parent it belongs to the unique_ptr alone and is not
    // deleted a second time with the view.
    reading->setParent(nullptr);
    EXPECT_TRUE(texts(*reading).contains("Reading file dates…"));
    EXPECT_FALSE(texts(*reading).contains("No file dates yet — they are filled in as the library is indexed."));
    // An empty map means the dates were read and there are none, while the nullopt above means
    // they were not read yet. The two must not show the same text.
    const std::unique_ptr<QWidget> none(libraryGrowthSection(view, {}, QMap<QString, qint64>(), {}));
    none->setParent(nullptr);
    EXPECT_TRUE(texts(*none).contains("No file dates yet — they are filled in as the library is indexed."));
}

TEST(StatsDashboardView, ANarrowWindowPutsTheHeaderCommandsInOneMenu)
{
    fixture::DashboardFixture fx;
    StatsDashboardView view(fx.links());
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && !view.pages().isEmpty(); }, kLoadWaitMs));
    ASSERT_TRUE(view.overflowButton());
    auto* exportButton = view.findChild<QPushButton*>("dashboard-export");
    // The layout shows the new header a moment after the rebuild.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exportButton->isVisible(); }, kLoadWaitMs));
    EXPECT_FALSE(view.overflowButton()->isVisible());
    view.resize(500, 700);
    // Makes sure the resize took effect. A minimum width that kept the window wide would otherwise
    // look like a fault of the header.
    ASSERT_LT(view.width(), 640);
    EXPECT_TRUE(view.overflowButton()->isVisible());
    EXPECT_FALSE(exportButton->isVisible());
    auto* button = qobject_cast<QToolButton*>(view.overflowButton());
    // The menu is read from the button without opening it, as an open menu would wait for the
    // user.
    ASSERT_TRUE(button && button->menu());
    QStringList actions;
    for (QAction* a : button->menu()->actions())
        actions << a->text();
    EXPECT_EQ(actions, (QStringList{"Customize", "View last backup", "Export library"}));
}

TEST(StatsDashboardView, FileActivityListsTheNewestChangesAndOpensThemAll)
{
    fixture::DashboardFixture fx;
    // Eleven records, one more than the section shows, each five days older than the one before.
    // Record 0 is the newest and has to be listed.
    for (int i = 0; i < 11; ++i) {
        db::TrackRecordEntry e;
        e.sourcePath = QStringLiteral("/tv/a%1.mkv").arg(i);
        e.targetPath = QStringLiteral("/tv/b%1.mkv").arg(i);
        e.originalFileName = QStringLiteral("a%1.mkv").arg(i);
        e.newFileName = QStringLiteral("b%1.mkv").arg(i);
        e.sourceDirectory = QStringLiteral("/tv");
        e.changedAt = QDateTime::currentDateTime().addDays(-i * 5);
        e.source = QStringLiteral("sortbay");
        e.changeType = QStringLiteral("rename");
        syncWait(fx.database->upsertTrackRecordEntry(e));
    }
    StatsDashboardView view(fx.links());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && !view.pages().isEmpty(); }, kLoadWaitMs));
    QList<DashboardPage> pages = view.pages();
    pages[0].cards = {sectionCard(QStringLiteral("file_activity"))};
    syncWait(view.applyEditorResult(pages, pages[0].id));
    EXPECT_TRUE(texts(view).contains("11 total"));
    EXPECT_EQ(view.findChildren<QWidget*>("activity-row").size(), 10);
    EXPECT_TRUE(texts(view).contains("a0.mkv → b0.mkv"));
    auto* all = view.findChild<QPushButton*>("activity-view-all");
    ASSERT_TRUE(all);
    // The button counts all records and not only the one left out of the section.
    EXPECT_EQ(all->text(), "View all (11)");
    all->click();
    auto* dialog = view.findChild<ContentDialog*>("file-activity-dialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), "File activity — 11 records");
    dialog->close();
}

TEST(StatsDashboardView, InstallingFfprobeTellsEachStepAndAFailureWithItsError)
{
    fixture::DashboardFixture fx;
    DashboardLinks links = fx.links();
    // 1 stands for an installation that worked and 0 for one that failed; each run takes the next
    // answer.
    QList<int> answers{1, 0};
    links.installFfprobe = [&answers]() -> QCoro::Task<int> {
        const int answer = answers.takeFirst();
        FfprobeInstallState done;
        if (answer == 0)
            done.error = QStringLiteral("The package signature did not verify.");
        else
            done.phase = QStringLiteral("installed");
        // The phase or the error is put into the shared status before the coroutine returns, so
        // the view can read the reason as soon as it has the answer.
        ffprobeInstallStatus().set(done);
        co_return answer;
    };
    links.backfillCodecData = []() -> QCoro::Task<int> { co_return 1; };
    StatsDashboardView view(links);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, kLoadWaitMs));
    // Waits until a notice with this title is in the window. The steps are checked one after
    // another, so each notice must appear within the limit.
    const auto shown = [&](const QString& title) {
        return QTest::qWaitFor(
            [&] {
                for (NoticeBar* bar : view.window()->findChildren<NoticeBar*>())
                    if (bar->title() == title)
                        return true;
                return false;
            },
            kLoadWaitMs);
    };
    view.installFfprobe();
    EXPECT_TRUE(shown("Installing FFprobe…"));
    EXPECT_TRUE(shown("FFprobe installed — running codec analysis"));
    EXPECT_TRUE(shown("Codec data populated for 1 file"));
    // The reload started by the first installation ends before the second begins, which keeps the
    // two runs apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.reloading(); }, kLoadWaitMs));
    view.installFfprobe();
    EXPECT_TRUE(shown("FFprobe install failed"));
    bool errorShown = false;
    // The error stands in a widget of its own inside the notice, from which it can be copied, so
    // the title does not contain it.
    for (CopyableErrorText* e : view.window()->findChildren<CopyableErrorText*>())
        errorShown = errorShown || e->text().contains("did not verify");
    EXPECT_TRUE(errorShown);
    EXPECT_EQ(codecDataNoticeTitle(2), "Codec data populated for 2 files");
    // The status is shared by the whole program, so it is cleared for the tests that run after
    // this one.
    ffprobeInstallStatus().set({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.reloading(); }, kLoadWaitMs));
}

TEST(StatsDashboardView, LibraryStatsGiveSizesAndSubtitleCoverageAndListTheirFiles)
{
    {
        // The empty library comes first: nothing is divided by zero files, and the tiles say so in
        // words.
        fixture::DashboardFixture fx;
        StatsDashboardView view(fx.links());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded(); }, kLoadWaitMs));
        const QStringList shown = texts(view);
        EXPECT_TRUE(shown.contains("0 KB across 0 files"));
        EXPECT_TRUE(shown.contains("No episodes"));
        EXPECT_TRUE(shown.contains("No movies"));
    }
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    StatsDashboardView view(fx.links());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && view.episodes().size() == 40; }, kLoadWaitMs));
    const QStringList shown = texts(view);
    // Every third episode has subtitles: 14 of 40.
    EXPECT_TRUE(shown.contains("14 / 40"));
    EXPECT_TRUE(shown.contains("35% coverage"));
    // No sample film has subtitles, and a coverage of none is still shown as a count over the
    // total.
    EXPECT_TRUE(shown.contains("0 / 12"));
    EXPECT_TRUE(shown.contains("52 files"));

    DashboardMetricTile* subs = nullptr;
    // The tiles are told apart by their label, as several of the same type stand in the section.
    for (DashboardMetricTile* t : view.findChildren<DashboardMetricTile*>())
        if (texts(*t).contains("TV with subs"))
            subs = t;
    ASSERT_TRUE(subs);
    ASSERT_TRUE(subs->clickable());
    QTest::mouseClick(subs, Qt::LeftButton);
    auto* list = view.findChild<views::FileTableDialog*>("dashboard-file-list");
    ASSERT_TRUE(list);
    // The list has the 14 files that the tile counted, so the figure and its drill-down agree.
    EXPECT_EQ(list->windowTitle(), QStringLiteral("TV with Subtitles (14 files)"));
}

TEST(StatsDashboardView, TheServersPanelShowsEachConnectionWithItsPlaysAndReachability)
{
    fixture::DashboardFixture fx;
    const QDateTime now = QDateTime::currentDateTime();
    // Stores one play, dated back from a single `now`, so the ages do not shift while the events
    // are being written.
    const auto play = [&](const QString& source, qint64 secondsAgo) {
        db::WatchEvent w;
        w.mediaType = QStringLiteral("episode");
        w.watchedAt = now.addSecs(-secondsAgo);
        w.serverSource = source;
        syncWait(fx.database->upsertWatchEvent(w));
    };
    play("Den", 3 * 3600);
    play("Den", 5 * 86400);
    play("Den", 40 * 86400);  // outside the 30 days
    // A play without a source belongs to none of the servers, so it must not raise any server's
    // count.
    play("", 60);

    const auto connection = [](const QString& name, bool local) {
        db::ServerConnectionRow c;
        c.serverType = QStringLiteral("jellyfin");
        c.name = name;
        c.url = QStringLiteral("http://") + name.toLower() + QStringLiteral(".test:8096");
        c.isLocal = local;
        c.useServerMetadata = false;
        return c;
    };
    // Holds an empty list, which means that the connections were read and there are none; an empty
    // optional would mean something else.
    std::optional<QList<db::ServerConnectionRow>> rows = QList<db::ServerConnectionRow>{};
    std::function<void(const std::optional<QList<db::ServerConnectionRow>>&)> changed;
    ServerHealthView health;
    int checks = 0;
    DashboardLinks links = fx.links();
    // Keeps the view's callback, so the test can send new rows later, and answers once at once.
    // `rows` and `changed` are declared before the view and outlive it.
    links.followServers = [&](QObject*, std::function<void(const std::optional<QList<db::ServerConnectionRow>>&)> c) {
        changed = c;
        changed(rows);
    };
    links.serverHealth = [&] { return health; };
    links.checkServers = [&] { ++checks; };
    StatsDashboardView view(links);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && !view.pages().isEmpty(); }, kLoadWaitMs));
    view.selectPage(QStringLiteral("servers"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts(view).contains("No media servers connected"); }, kLoadWaitMs));
    EXPECT_TRUE(texts(view).contains("Media servers this library is connected to"));
    EXPECT_FALSE(view.findChild<QPushButton*>("servers-check"));

    db::ServerConnectionRow den = connection("Den", false);
    // Blanks only, which count as no mapping; the pill for that is expected on this card.
    den.mediaPathPrefix = QStringLiteral("  ");
    den.allowSelfSignedCert = true;
    db::ServerConnectionRow attic = connection("Attic", false);
    attic.mediaPathPrefix = QStringLiteral("/srv/media");
    attic.pendingCertSha256 = QStringLiteral("ab12");
    rows = QList<db::ServerConnectionRow>{den, attic, connection("Shelf", true)};
    // Den is not in this map, so it reads "Not checked", while Attic is known to be unreachable
    // and shows its error.
    health.reachable = {{"Attic", false}};
    health.errors = {{"Attic", "The server did not answer."}};
    health.lastChecked = now.addSecs(-5 * 60);
    changed(rows);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChildren<QWidget*>("server-card").size() == 3; }, kLoadWaitMs));
    const QStringList shown = texts(view);
    // Den has plays 3 hours and 5 days ago; the one from 40 days ago is too old, hence "2 plays /
    // 30d". Its last play is the one 3 hours back.
    for (const char* t : {"Checked 5 min ago", "Not checked", "Unreachable", "Local folder",
                          "The server did not answer.", "2 plays / 30d", "Last play 3 h ago", "No path mapping",
                          "Self-signed cert trusted", "Certificate changed", "No watch history"})
        EXPECT_TRUE(shown.contains(t)) << t;
    // The local folder gets neither of the remote-only pills.
    EXPECT_EQ(shown.count("No watch history"), 1);
    // Den is the one without a mapping. Attic has a prefix but no plays, so the pill for watch
    // history is its own.
    EXPECT_EQ(shown.count("No path mapping"), 1);

    auto* check = view.findChild<QPushButton*>("servers-check");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->text(), "Check now");
    check->click();
    EXPECT_EQ(checks, 1);
    health.checking = true;
    // The health is read when the view draws, so the changed flag shows only after the view has
    // been told.
    changed(rows);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* b = view.findChild<QPushButton*>("servers-check");
            return b && b->text() == "Checking..." && !b->isEnabled();
        },
        kLoadWaitMs));
}

TEST(StatsDashboardView, MediaQualityHoldsTheFileDataPanelAcrossRebuilds)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    DashboardLinks links = fx.links();
    // The panel must be made once and moved from then on; a second one would start without the
    // counts of the first.
    int made = 0;
    links.makeFileDataPanel = [&made](QWidget* parent) -> QWidget* {
        ++made;
        auto* panel = new QLabel(QStringLiteral("File data"), parent);
        panel->setObjectName(QStringLiteral("file-data-stand"));
        return panel;
    };
    StatsDashboardView view(links);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loaded() && !view.pages().isEmpty(); }, kLoadWaitMs));
    view.selectPage(QStringLiteral("quality"));
    ASSERT_TRUE(waitForText(view, "Codecs"));
    QWidget* panel = view.findChild<QWidget*>("file-data-stand");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, kLoadWaitMs));
    QWidget* section = view.findChild<QWidget*>("section-media_quality");
    ASSERT_TRUE(section);
    // A direct child of the section, since the position below is asked of the section's own
    // layout.
    EXPECT_EQ(panel->parentWidget(), section);
    // Right under the header, before the resolution chips.
    auto* column = qobject_cast<QVBoxLayout*>(section->layout());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->indexOf(panel), 2);  // header, gap of 14, panel

    // A rebuild keeps the same panel, with its counts and progress.
    view.selectPage(QStringLiteral("quality"));
    view.toggleSection(QStringLiteral("media_quality"));
    EXPECT_TRUE(panel->isHidden());  // a folded section does not place it
    // Folding gives the panel back to the view. Left under the section, it would be deleted
    // together with the section's old widgets.
    EXPECT_EQ(panel->parentWidget(), &view);
    view.toggleSection(QStringLiteral("media_quality"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the folded section's cards
    EXPECT_EQ(panel->parentWidget(), view.findChild<QWidget*>("section-media_quality"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, kLoadWaitMs));
    EXPECT_EQ(made, 1);
}

TEST(StatsDashboardView, NextStepsReadUnreadFilesAndFollowTheInstallerOfFfprobe)
{
    fixture::DashboardFixture fx;
    {
        DashboardLinks links = fx.links();
        links.ffprobePresent = []() -> QCoro::Task<bool> { co_return true; };
        // The link reads this variable by reference, so a new value is what the next question
        // gets.
        qint64 pending = 3;
        links.fileDataPending = [&pending]() -> QCoro::Task<qint64> { co_return pending; };
        std::function<void()> fileDataChanged;
        // Keeps the view's callback, with which the test later says that the file data has
        // changed.
        links.followFileData = [&fileDataChanged](QObject*, std::function<void()> changed) {
            fileDataChanged = std::move(changed);
        };
        int reads = 0;
        links.readMissingFileData = [&reads] { ++reads; };
        StatsDashboardView view(links);
        ASSERT_TRUE(waitForText(view, "Analyze 3 files that have not been read yet"));
        KitButton* read = nullptr;
        // All steps use the same button name, so this one is picked by its text.
        for (KitButton* b : view.findChildren<KitButton*>("next-step-button"))
            if (b->text() == "Read them now")
                read = b;
        ASSERT_TRUE(read);
        read->click();
        EXPECT_EQ(reads, 1);
        pending = 1;
        ASSERT_TRUE(fileDataChanged);
        // Changing the number alone does nothing. The view asks again when it is told, and the
        // text follows from 3 to 1 to no step at all.
        fileDataChanged();
        EXPECT_TRUE(waitForText(view, "Analyze 1 file that have not been read yet"));
        pending = 0;
        fileDataChanged();
        EXPECT_TRUE(waitForText(view, "All clear — your library is in good shape"));
    }
    DashboardLinks links = fx.links();
    links.ffprobePresent = []() -> QCoro::Task<bool> { co_return false; };
    links.installFfprobe = []() -> QCoro::Task<int> { co_return 0; };
    std::function<void(const FfprobeInstallState&)> installer;
    // Reports an idle installer as soon as the view follows it, and keeps the callback for the
    // changes below.
    links.followFfprobeInstall = [&installer](QObject*, std::function<void(const FfprobeInstallState&)> changed) {
        installer = std::move(changed);
        installer({});
    };
    StatsDashboardView view(links);
    ASSERT_TRUE(waitForText(view, "Install FFprobe for codec analysis"));
    ASSERT_TRUE(installer);
    // An installation started anywhere in the program shows here as it runs.
    installer({true, QStringLiteral("downloading and verifying…"), std::nullopt});
    // The view passes what it hears on to the shared status, where other parts of the program can
    // read it.
    EXPECT_TRUE(ffprobeInstallStatus().state().busy);
    EXPECT_TRUE(waitForText(view, "Installing FFprobe — downloading and verifying…"));
    // While an installation runs, no step may offer to start another.
    for (KitButton* b : view.findChildren<KitButton*>("next-step-button"))
        EXPECT_NE(b->text(), "Install now");
    installer({false, QString(), QStringLiteral("Could not reinstall FFmpeg.")});
    // After a failure the step is offered again, so the user can retry, and the error stays in the
    // shared status.
    EXPECT_TRUE(waitForText(view, "Install FFprobe for codec analysis"));
    EXPECT_EQ(ffprobeInstallStatus().state().error, QStringLiteral("Could not reinstall FFmpeg."));
    // Cleared because the status outlives this test.
    ffprobeInstallStatus().set({});
}

TEST(StatsDashboardView, TheMaintenanceCardSaysWhileTheJobRecordsAreRead)
{
    // Both cases give the card empty lists. The flag alone decides between "still reading" and
    // "nothing there", so an empty list must not be taken for an answer too early.
    const struct {
        bool pending;
        QStringList shown;
        QStringList absent;
    } cases[] = {
        {true, {"Reading the job records…"}, {"Nothing has run yet", "No scheduled jobs are registered on this build"}},
        {false,
         {"No scheduled jobs are registered on this build", "Nothing has run yet",
          "All 0 jobs, what each last did, and Run now"},
         {"Reading the job records…"}},
    };
    for (const auto& c : cases) {
        // Built on its own from plain values, so no dashboard and no database take part.
        MaintenanceCard card(nullptr, c.pending, {}, {}, true, {});
        auto* loading = card.findChild<JobRecordsLoadingRow*>();
        EXPECT_EQ(loading != nullptr, c.pending);
        if (loading) {
            auto* ring = loading->findChild<ProgressRing*>();
            ASSERT_TRUE(ring);
            EXPECT_EQ(ring->size(), QSize(14, 14));
        }
        const QStringList shown = texts(card);
        for (const QString& t : c.shown)
            EXPECT_TRUE(shown.contains(t)) << t.toStdString();
        // The texts of the other state must be gone, not merely joined by the right ones.
        for (const QString& t : c.absent)
            EXPECT_FALSE(shown.contains(t)) << t.toStdString();
        // No summary line while the records are read or when there are no jobs.
        EXPECT_FALSE(card.findChild<QLabel*>("maintenance-summary"));
    }
}

TEST(StatsDashboardView, AnAmpersandInAPageNameOrAStepsButtonIsShownNotTakenAsAShortcut)
{
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    db::LibraryMovie huge = dbtest::libraryMovie(QStringLiteral("/films/Huge.mkv"));
    // 12 GiB, large enough for the step that offers to transcode it, whose button has an ampersand
    // in its text.
    huge.fileSize = qint64(12) << 30;
    syncWait(fx.database->upsertLibraryMovie(huge));
    DashboardPage films;
    films.id = QStringLiteral("page_1");
    films.name = QStringLiteral("Films & TV");
    films.cards << sectionCard(QStringLiteral("next_actions"));
    QList<DashboardPage> pages = builtInDashboardPages();
    pages << films;
    DashboardPagesService service(fx.prefs);
    syncWait(service.savePages(pages));
    StatsDashboardView view(fx.links());
    ASSERT_TRUE(waitForText(view, "Review 1 large file for transcoding"));
    auto* tab = view.findChild<QPushButton*>("dashboard-tab-page_1");
    ASSERT_TRUE(tab);
    // Qt takes a single & in a button's text as the mark of a shortcut and draws a doubled one as
    // a plain &. The stored name keeps one, and only the button's text has two.
    EXPECT_EQ(tab->text(), "Films && TV");
    bool shrink = false;
    for (KitButton* b : view.findChildren<KitButton*>("next-step-button"))
        shrink = shrink || b->text() == "Open Shrink && Convert";
    EXPECT_TRUE(shrink);
}

TEST(StatsDashboardView, AnInstallationEndingWhileTheDashboardIsHiddenTellsNothingButFindsFfprobe)
{
    fixture::DashboardFixture fx;
    DashboardLinks links = fx.links();
    // Read by reference at each question, so the view finds FFprobe once the installation has set
    // it.
    bool present = false;
    links.ffprobePresent = [&present]() -> QCoro::Task<bool> { co_return present; };
    // Lets the test decide when the installation ends. The coroutine waits on this future until
    // finish() is called, by which time the view is hidden.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    links.installFfprobe = [gate, &present]() -> QCoro::Task<int> {
        co_await gate->future();
        present = true;
        co_return 1;
    };
    int backfills = 0;
    links.backfillCodecData = [&backfills]() -> QCoro::Task<int> {
        ++backfills;
        co_return 2;
    };
    QWidget window;
    auto* view = new StatsDashboardView(links, &window);
    // The window stays shown throughout; only the dashboard in it is hidden later.
    window.show();
    ASSERT_TRUE(waitForText(*view, "Install FFprobe for codec analysis"));
    view->installFfprobe();
    view->hide();  // the user went to another page of the library browser
    gate->finish();
    // A hidden view still asks again whether FFprobe is there, so it is up to date when the user
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().ffprobePresent == true; }, kLoadWaitMs));
    // The codec analysis that follows an installation on a shown dashboard is not started for a
    // hidden one.
    EXPECT_EQ(backfills, 0);
    QStringList titles;
    for (NoticeBar* bar : window.findChildren<NoticeBar*>())
        titles << bar->title();
    // The list has just the notice from the start. The one for success would otherwise appear over
    // whichever page the user is on now.
    EXPECT_EQ(titles, QStringList{"Installing FFprobe…"});
}
