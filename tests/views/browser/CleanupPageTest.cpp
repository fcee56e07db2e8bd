// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/UiScaleScope.h"
#include "views/browser/ui/CleanupPage.h"
#include "views/browser/ui/TmdbMappingPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

namespace pel {
namespace {

// Checks the Cleanup screen from its tab holder up to its pages. In the fixture tests a click or a
// direct set changes the shared CleanupTabState, and the page answers by marking the matching
// button and showing a page made by that tab's factory. The mapping page is tested apart from the
// tabs, with a QPromise that lets the test decide when the report arrives or fails. The signal
// counts and factory counts show that setting the same value again does nothing.
TEST(CleanupTabStateHolder, StartsAtPreservedOriginalsAndHoldsOnlyViews)
{
    CleanupTabState state;
    int notified = 0;
    // Counting signals tells a real change from a repeated value: 7 counts once, -1 lands on the
    // same view and adds nothing, then 6 and 5 bring the total to 3.
    QObject::connect(&state, &CleanupTabState::changed, [&](int) { ++notified; });
    EXPECT_EQ(state.value(), 0);
    state.set(0);
    EXPECT_EQ(notified, 0);
    // An index that names no view shows the folder names.
    state.set(7);
    EXPECT_EQ(state.value(), CleanupTabState::FolderNames);
    state.set(-1);
    EXPECT_EQ(state.value(), CleanupTabState::FolderNames);
    EXPECT_EQ(notified, 1);
    state.set(6);
    EXPECT_EQ(state.value(), 6);
    // "File names" has no tab but is a view the Dashboard opens.
    state.set(5);
    EXPECT_EQ(state.value(), 5);
    EXPECT_EQ(notified, 3);
    EXPECT_FALSE(CleanupTabState::tabs().contains(CleanupTabState::FileNames));
    EXPECT_EQ(CleanupTabState::label(CleanupTabState::FileNames), QStringLiteral("File names"));
}

// The state is declared before the window, so it is destroyed after it and outlives the page that
// holds a pointer to it.
struct CleanupFixture : ::testing::Test {
    CleanupTabState state;
    QWidget window;
    UiScaleScope* scope = new UiScaleScope(&window);
    // Factory calls per tab. A missing key starts at 0, so the first call makes it 1.
    QHash<int, int> made;
    CleanupPage* page = nullptr;

    // Tests may set the state before calling this, since the page is only created here. The ASSERT
    // at the end leaves this helper alone; the calling test would carry on after a failure.
    void build(QSize size)
    {
        CleanupPageFactories f;
        // Tab 4 gets no factory on purpose, so that a test can reach the empty state.
        for (int tab : {0, 1, 2, 3, 5}) {
            // The tab number is captured by value because the factory runs after the loop has
            // ended.
            f.insert(tab, [this, tab] {
                ++made[tab];
                auto* l = new QLabel(QStringLiteral("page %1").arg(tab));
                // The object name is how the tests tell which page is showing.
                l->setObjectName(QStringLiteral("page%1").arg(tab));
                return l;
            });
        }
        page = new CleanupPage(&state, f);
        scope->setContent(page);
        auto* wl = new QVBoxLayout(&window);
        wl->setContentsMargins(0, 0, 0, 0);
        wl->addWidget(scope);
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Reads the selection from the buttons' properties rather than from the state, so the two can
    // be compared. Gives -1 when no button is selected.
    int selectedTab() const
    {
        int found = -1;
        for (KitButton* b : page->tabButtons())
            if (b->property("pelSelected").toString() == QLatin1String("true")) {
                // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that
                // returns a value.
                EXPECT_EQ(found, -1) << "two buttons selected";
                found = b->property("pelTab").toInt();
            }
        return found;
    }
};

TEST_F(CleanupFixture, SixTabsFirstSelectedAndItsPageShown)
{
    build({1280, 720});
    QStringList labels;
    for (KitButton* b : page->tabButtons()) {
        labels << b->text();
        EXPECT_TRUE(b->isEnabled());
    }
    // The list is compared whole, so both the order of the strip and the absence of "File names"
    // are checked.
    EXPECT_EQ(labels, QStringList({"Preserved originals", "Missing files", "Trash", "Unreadable files", "Folder names",
                                   "TMDB mapping"}));
    EXPECT_EQ(selectedTab(), 0);
    EXPECT_EQ(page->currentPage()->objectName(), QStringLiteral("page0"));
}

TEST_F(CleanupFixture, PressingATabSetsTheHolderAndRebuildsItsPage)
{
    build({1280, 720});
    QTest::mouseClick(page->tabButtons()[2], Qt::LeftButton);
    EXPECT_EQ(state.value(), 2);
    EXPECT_EQ(selectedTab(), 2);
    EXPECT_EQ(page->currentPage()->objectName(), QStringLiteral("page2"));
    QTest::mouseClick(page->tabButtons()[2], Qt::LeftButton);  // already selected: nothing new
    EXPECT_EQ(made[2], 1);
    // The holder must change for a page to be made again, so the test goes by way of tab 0: the
    // count for tab 2 moves from 1 to 2.
    QTest::mouseClick(page->tabButtons()[0], Qt::LeftButton);
    QTest::mouseClick(page->tabButtons()[2], Qt::LeftButton);
    EXPECT_EQ(made[2], 2);  // a page starts afresh on each visit
}

TEST_F(CleanupFixture, ReopeningKeepsTheTabAndDashboardCanPickOne)
{
    // Set before the page exists, so no change signal can reach it: the page has to read the
    // holder when it is created.
    state.set(2);
    build({1280, 720});
    EXPECT_EQ(selectedTab(), 2);
    state.set(3);  // "Open File integrity"
    EXPECT_EQ(selectedTab(), 3);
    EXPECT_EQ(page->currentPage()->objectName(), QStringLiteral("page3"));
}

// The file-names view has no tab: choosing it shows its page with no tab
// selected, and a tab brings the strip back into play.
TEST_F(CleanupFixture, TheFileNamesViewShowsItsPageWithoutATab)
{
    build({1280, 720});
    state.set(CleanupTabState::FileNames);
    EXPECT_EQ(page->currentPage()->objectName(), QStringLiteral("page5"));
    EXPECT_EQ(selectedTab(), -1);
    // The strip still has its six buttons; the view does not add one for itself.
    EXPECT_EQ(page->tabButtons().size(), 6);
    QTest::mouseClick(page->tabButtons()[1], Qt::LeftButton);
    EXPECT_EQ(state.value(), 1);
    EXPECT_EQ(page->currentPage()->objectName(), QStringLiteral("page1"));
}

TEST_F(CleanupFixture, TabsWithoutAnOwnerShowTheEmptyState)
{
    build({1280, 720});
    state.set(4);
    EXPECT_EQ(page->currentPage()->objectName(), QStringLiteral("pelCleanupEmptyState"));
}

// Both window sizes are checked against the same design values: 16, 12 and 8 at the larger size
// become 10, 7.5 and 5 at the smaller one, a factor of 0.625.
TEST_F(CleanupFixture, InsetsFollowTheScale)
{
    build({800, 500});
    // Lets pending resize and layout events run before anything is measured.
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(page->stripInsets().left, 10);
    EXPECT_DOUBLE_EQ(page->stripInsets().right, 10);
    EXPECT_DOUBLE_EQ(page->stripInsets().top, 7.5);
    EXPECT_DOUBLE_EQ(page->stripInsets().bottom, 0);
    EXPECT_DOUBLE_EQ(page->gapAboveDivider(), 5);
    // The expected size comes from the page's own scale, with a small tolerance for fractional
    // point sizes.
    EXPECT_NEAR(page->tabButtons()[0]->font().pointSizeF(), uiScaleOf(page).fontSize(11), 0.01);
    window.resize(1600, 900);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(page->stripInsets().left, 16);
    EXPECT_DOUBLE_EQ(page->stripInsets().top, 12);
    EXPECT_DOUBLE_EQ(page->gapAboveDivider(), 8);
    // The divider is one pixel high here, while the insets around it scale.
    EXPECT_EQ(page->divider()->height(), 1);
    EXPECT_DOUBLE_EQ(page->tabButtons()[0]->font().pointSizeF(), 11);
}

TEST_F(CleanupFixture, StripWrapsOnANarrowPage)
{
    build({1280, 720});
    QApplication::processEvents();
    // Taken before the window shrinks. The last button shares this y while the strip fits on one
    // row and gets a larger one once it wraps.
    const int oneRow = page->tabButtons()[0]->y();
    EXPECT_EQ(page->tabButtons()[5]->y(), oneRow);
    window.resize(420, 600);
    QApplication::processEvents();
    EXPECT_GT(page->tabButtons()[5]->y(), oneRow);
}

TEST(TmdbMappingPageStates, RingThenReportOrFailureSentence)
{
    // A QPromise can be moved but not copied, so the callback and the test share one through a
    // pointer. The test keeps its end to finish the work later.
    auto promise = std::make_shared<QPromise<QVariant>>();
    PageTextStyle seenStyle;
    TmdbReportSource source{[promise] {
                                // Started inside the callback, so the future is already running
                                // when the page receives it.
                                promise->start();
                                return promise->future();
                            },
                            [&](const QVariant& report, const PageTextStyle& style) {
                                // Kept so the test can check which text style the page handed to
                                // the report builder.
                                seenStyle = style;
                                return new QLabel(report.toString());
                            }};
    {
        TmdbMappingPage page(source);
        EXPECT_EQ(page.state(), TmdbMappingPage::State::Computing);
        // The ring must be there before the result is added, while the page is still waiting.
        EXPECT_NE(page.body()->findChild<ProgressRing*>(), nullptr);
        promise->addResult(QVariant(QStringLiteral("3 shows unmapped")));
        promise->finish();
        // QTRY_COMPARE runs the event loop while it waits, which gives the finished future a
        // chance to reach the page.
        QTRY_COMPARE(page.state(), TmdbMappingPage::State::Shown);
        EXPECT_EQ(qobject_cast<QLabel*>(page.body())->text(), QStringLiteral("3 shows unmapped"));
        EXPECT_DOUBLE_EQ(seenStyle.pointSize, uiScaleOf(&page).fontSize(12));
    }
    auto failing = std::make_shared<QPromise<QVariant>>();
    // Only the computation is replaced; the report builder stays as it was.
    source.compute = [failing] {
        failing->start();
        return failing->future();
    };
    TmdbMappingPage page(source);
    // The exception is stored first, then finish() completes the future.
    failing->setException(std::make_exception_ptr(std::runtime_error("db closed")));
    failing->finish();
    QTRY_COMPARE(page.state(), TmdbMappingPage::State::Failed);
    // The reader gets a fixed sentence; the exception's own text, "db closed", is not shown.
    EXPECT_EQ(qobject_cast<QLabel*>(page.body())->text(),
              QStringLiteral("Could not read the library just now. Open this page again."));
}

TEST(TmdbMappingPageStates, WithoutAnOwnerShowsTheEmptyState)
{
    // An empty source has no computation to run, so the page goes to Unavailable instead of
    // waiting in Computing.
    TmdbMappingPage page({});
    EXPECT_EQ(page.state(), TmdbMappingPage::State::Unavailable);
}

}  // namespace
}  // namespace pel
