// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "tests/support/RenderShots.h"
#include "core/theme/ThemeCatalog.h"
#include "core/theme/ThemeState.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ToggleSwitch.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "library/metadata/PosterArtService.h"
#include "library/ui/MissingEpisodesPage.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>

using namespace pel;

namespace {

// Builds one list entry. The title has three cases: left out (nullopt) it becomes "Episode 5" for
// episode 5, a given text is kept, and QString() is an engaged optional holding an empty string,
// so it passes the test for a title and gives an entry with no title. The air date is stored as
// passed, so nullopt means no known date.
MissingEpisode entryMissingEpisodesPage(qint64 id, const QString& series, int season, int episode,
                                        bool upcoming = false, std::optional<QString> title = std::nullopt,
                                        std::optional<QString> aired = QStringLiteral("2024-05-10"))
{
    MissingEpisode e;
    e.seriesId = id;
    e.seriesName = series;
    e.season = season;
    e.episode = episode;
    e.upcoming = upcoming;
    e.title = title ? title : std::optional<QString>(QStringLiteral("Episode %1").arg(episode));
    e.airDate = aired;
    return e;
}

// Builds one summary row. The counts are plain inputs and are not checked against an episode list,
// so a caller that also fills missingBySeries has to keep missingCount in step by hand. Passing
// nullopt for the id stands for a series without one.
MissingEpisodesSummary summary(const QString& name, SeriesCompareStatus status, std::optional<qint64> id = 1,
                               int local = 4, int missing = 0)
{
    MissingEpisodesSummary s;
    s.name = name;
    s.seriesId = id;
    s.status = status;
    s.localEpisodeCount = local;
    s.missingCount = missing;
    return s;
}

// Lost: 3 missing and 2 upcoming over two seasons; Heroes: 1 missing; Andor: only upcoming.
MissingEpisodeScanResult sampleResult()
{
    MissingEpisodeScanResult r;
    // The last Lost entry has an empty title and no air date on purpose. The clipboard test uses
    // it to check the text that has no title part.
    r.missingBySeries.insert(
        QStringLiteral("Lost"),
        {entryMissingEpisodesPage(10, "Lost", 1, 2), entryMissingEpisodesPage(10, "Lost", 1, 5),
         entryMissingEpisodesPage(10, "Lost", 2, 1), entryMissingEpisodesPage(10, "Lost", 3, 1, true),
         entryMissingEpisodesPage(10, "Lost", 3, 2, true, QString(), std::nullopt)});
    r.missingBySeries.insert(QStringLiteral("Heroes"), {entryMissingEpisodesPage(20, "Heroes", 1, 7)});
    r.missingBySeries.insert(QStringLiteral("Andor"), {entryMissingEpisodesPage(30, "Andor", 2, 1, true)});
    // The missing counts here include upcoming entries: Lost has 5 (3 missing and 2 upcoming) and
    // Andor 1. Firefly is complete and so has no key in the map. Lost must stay at index 2,
    // because the refresh test reads summaries.at(2).
    r.summaries = {summary("Andor", SeriesCompareStatus::hasMissing, 30, 12, 1),
                   summary("Heroes", SeriesCompareStatus::hasMissing, 20, 8, 1),
                   summary("Lost", SeriesCompareStatus::hasMissing, 10, 20, 5),
                   summary("Firefly", SeriesCompareStatus::allPresent, 40, 14, 0)};
    return r;
}

// Collects the texts of the labels below w at any depth. isVisibleTo(w) asks whether a label would
// show if w were shown, so labels in a folded part are left out even though their widgets exist.
QStringList labelTexts(QWidget* w)
{
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w) && !l->text().isEmpty())
            out << l->text();
    return out;
}

// A scan the test lets finish (or fail) when it wants.
struct HeldScan {
    // Started in the constructor so that futures taken from it count as running until finish(). A
    // scan that awaits one therefore stays suspended for as long as the test needs.
    QPromise<void> release;
    // Read only after the wait, so a test can fill it while the scan is running but must do so
    // before finish(). Left empty, it makes the scan fail.
    std::optional<MissingEpisodeScanResult> result;
    int calls = 0;
    HeldScan() { release.start(); }
    // Returns the callable to put in services.scan. It captures this, so the HeldScan must outlive
    // the scans it starts. The captures also live in the lambda object and not in the coroutine
    // frame, so the callable itself has to last until its task has ended.
    std::function<QCoro::Task<MissingEpisodeScanResult>()> fn()
    {
        QFuture<void> f = release.future();
        return [this, f]() -> QCoro::Task<MissingEpisodeScanResult> {
            // Counted before the wait. A QCoro task runs at once up to its first suspension, so
            // the count rises as soon as a scan is started and not when it ends.
            ++calls;
            co_await f;
            // An exception thrown here is kept in the task and comes out where the task is
            // awaited, which is how a test plays a failed scan.
            if (!result)
                throw std::runtime_error("database is locked");
            co_return *result;
        };
    }
    void finish() { release.finish(); }
};

// The outside world of a page: the stored scan, the clock and the services. The services point
// back into this object through &last and captured this, so it must not be copied or moved, and it
// has to outlive the pages opened from it. Tests declare it before the page, which makes the page
// go first.
struct PageWorld {
    LastMissingEpisodeScan last;
    // A fixed time, so ages and stored times can be compared exactly. A test moves time by
    // assigning to it, and services.now returns the new value on its next call.
    QDateTime clock = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    MissingEpisodesPageServices services;
    QList<qint64> refreshed;
    std::function<QList<MissingEpisode>(qint64)> refreshAnswer = [](qint64) { return QList<MissingEpisode>(); };

    PageWorld()
    {
        services.last = &last;
        services.now = [this] { return clock; };
        services.refreshSeries = [this](qint64 id) -> QCoro::Task<QList<MissingEpisode>> {
            refreshed << id;
            co_return refreshAnswer(id);
        };
    }
    // Opens a page on the services as they stand, so a test sets its fakes before calling this.
    // Several pages may be opened from one world; they share the same stored scan, which is how
    // reopening is tested.
    std::unique_ptr<MissingEpisodesPage> open(QSize size = QSize(1280, 720))
    {
        auto page = std::make_unique<MissingEpisodesPage>(services);
        page->resize(size);
        page->show();
        // Clicks and geometry checks need a window that is really on screen. EXPECT is used
        // because the ASSERT macros return without a value and so do not compile in a function
        // that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page;
    }
};

// Finds a row by the title it shows, which may be a display name such as "Heroes (2006)" and not
// the key in missingBySeries. Gives null when no row has that title. Tests look the row up again
// after a change to the list instead of keeping the pointer.
MissingSeriesRow* rowTitled(MissingEpisodesPage& page, const QString& title)
{
    for (MissingSeriesRow* r : page.seriesRows())
        if (r->titleText() == title)
            return r;
    return nullptr;
}

}  // namespace

TEST(MissingEpisodeTexts, DesignationsCountsAndReasons)
{
    // Numbers are padded to at least two digits but not cut, so episode 104 keeps all three.
    EXPECT_EQ(episodeDesignation(1, 5), "S01E05");
    EXPECT_EQ(episodeDesignation(12, 104), "S12E104");
    EXPECT_EQ(missingCountText(3, 2), QString::fromUtf8("3 missing  •  2 upcoming"));
    EXPECT_EQ(missingCountText(3, 0), "3 missing");
    EXPECT_EQ(uncheckedLineText("Lost", 1), QString::fromUtf8("Lost  ·  1 local episode"));
    EXPECT_EQ(uncheckedLineText("Lost", 2), QString::fromUtf8("Lost  ·  2 local episodes"));

    // Only some fields matter for each status. offline chooses between the two texts for a list
    // that is not cached. A failed lookup without a kind reads the same as a connection failure,
    // and the error text appears only for the unexpected kind, with "none" in its place when there
    // is no text.
    struct Case {
        SeriesCompareStatus status;
        std::optional<NetworkFailureKind> kind;
        std::optional<QString> error;
        bool offline;
        const char* reason;
    } cases[] = {
        {SeriesCompareStatus::noSeriesMatch,
         {},
         {},
         false,
         "No series match found — no TVDB id on file and no local or online match for this show name. Check the show "
         "name, or open the show in the TV library and run an enrichment."},
        {SeriesCompareStatus::episodeListNotCached,
         {},
         {},
         true,
         "Episode list not cached — connect once while online to fetch it."},
        {SeriesCompareStatus::episodeListNotCached,
         {},
         {},
         false,
         "No episode list is available for this series yet — try Scan again, or refresh the show from TVDB."},
        {SeriesCompareStatus::lookupFailed,
         {},
         {},
         false,
         "Series lookup failed — check your connection and scan again."},
        {SeriesCompareStatus::lookupFailed,
         NetworkFailureKind::connection,
         {},
         false,
         "Series lookup failed — check your connection and scan again."},
        {SeriesCompareStatus::lookupFailed,
         NetworkFailureKind::insecure,
         {},
         false,
         "Series lookup failed: a secure connection to the metadata service could not be confirmed. Contact support."},
        {SeriesCompareStatus::lookupFailed,
         NetworkFailureKind::serverError,
         {},
         false,
         "Series lookup failed: the metadata service is having trouble right now. Scan again later."},
        {SeriesCompareStatus::lookupFailed,
         NetworkFailureKind::unexpected,
         {},
         false,
         "Series lookup failed. Scan again; if it keeps happening, copy this into a support request. Details: none"},
        {SeriesCompareStatus::lookupFailed, NetworkFailureKind::unexpected, QStringLiteral("bad JSON at 4"), false,
         "Series lookup failed. Scan again; if it keeps happening, copy this into a support request. Details: bad "
         "JSON at 4"},
    };
    for (const Case& c : cases) {
        MissingEpisodesSummary s = summary("X", c.status);
        s.errorKind = c.kind;
        s.errorText = c.error;
        EXPECT_EQ(uncheckedReasonText(s, c.offline), QString::fromUtf8(c.reason));
    }
    EXPECT_EQ(copiedEpisodeText("Lost", entryMissingEpisodesPage(1, "Lost", 1, 5, false, QStringLiteral("Pilot"))),
              QString::fromUtf8("Lost S01E05 — Pilot"));
    // QString() is an empty title and not a missing argument, so the dash goes away together with
    // the title. With nullopt the helper would have filled in "Episode 5".
    EXPECT_EQ(copiedEpisodeText("Lost", entryMissingEpisodesPage(1, "Lost", 1, 5, false, QString())), "Lost S01E05");
}

TEST(MissingEpisodeTexts, RelativeTimesAndDisplayNames)
{
    const QDateTime t0(QDate(2026, 3, 10), QTime(12, 0));
    // Ages are cut down to whole units: 90 seconds is 1m, 3599 seconds is still 59m, and one
    // second short of a full day is still 23h. A negative age, which a clock that was set back can
    // give, reads as "just now".
    struct Case {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, "just now"},       {59, "just now"}, {90, "1m ago"},
                 {3599, "59m ago"},     {3600, "1h ago"}, {23 * 3600 + 3599, "23h ago"},
                 {25 * 3600, "1d ago"}, {-30, "just now"}};
    for (const Case& c : cases)
        EXPECT_EQ(relativeTimeText(t0, t0.addSecs(c.seconds)), c.text) << c.seconds;

    // Names are looked up under "tvdb:" plus the id. The first entry has spaces around it to show
    // that names are trimmed, and the second becomes empty after trimming, so it must not replace
    // the given name.
    const QHash<QString, QString> names{{"tvdb:10", "  Lost (2004) "}, {"tvdb:20", "  "}};
    EXPECT_EQ(seriesDisplayName("lost", 10, names), "Lost (2004)");
    EXPECT_EQ(seriesDisplayName("heroes", 20, names), "heroes") << "a blank entry keeps the given name";
    EXPECT_EQ(seriesDisplayName("lost", 0, names), "lost");
    EXPECT_EQ(seriesDisplayName("lost", std::nullopt, names), "lost");
}

TEST(MissingEpisodeTexts, ARefreshReplacesTheSeriesAndItsSummaries)
{
    const MissingEpisodeScanResult before = sampleResult();
    MissingEpisodeScanResult r = before;
    // Set to a value other than the default so the test can tell that a refresh carries the flag
    // over instead of building a fresh result.
    r.offline = true;
    // A second summary with id 10 under another name. Matching by name alone would leave this one
    // with its old status after the refresh.
    r.summaries.append(summary("lost (old name)", SeriesCompareStatus::episodeListNotCached, 10, 3));
    const MissingEpisodeScanResult emptied = withRefreshedSeries(r, "Lost", 10, {});
    EXPECT_FALSE(emptied.missingBySeries.contains("Lost"));
    EXPECT_TRUE(emptied.offline);
    // Counts the summaries that were looked at. Without it, the checks inside the loop would also
    // pass if no summary with id 10 were left.
    int replaced = 0;
    for (const MissingEpisodesSummary& s : emptied.summaries)
        if (s.seriesId == 10) {
            ++replaced;
            EXPECT_EQ(s.status, SeriesCompareStatus::allPresent);
            EXPECT_EQ(s.missingCount, 0);
        }
    EXPECT_EQ(replaced, 2) << "by name and by id";
    const MissingEpisodeScanResult one =
        withRefreshedSeries(r, "Lost", 10, {entryMissingEpisodesPage(10, "Lost", 4, 1)});
    EXPECT_EQ(one.missingBySeries.value("Lost").size(), 1);
    EXPECT_EQ(one.summaries.at(2).status, SeriesCompareStatus::hasMissing);
    EXPECT_EQ(one.summaries.at(2).missingCount, 1);
    // A refresh brings only the list of missing episodes, so the status and the missing count are
    // worked out anew from its one entry, while the local count of 20 is kept.
    EXPECT_EQ(one.summaries.at(2).localEpisodeCount, 20);
}

TEST(MissingEpisodesPageStates, InvitationScanningResultAndASilentFailure)
{
    PageWorld world;
    HeldScan held;
    world.services.scan = held.fn();
    auto page = world.open();
    EXPECT_EQ(page->body(), MissingEpisodesPage::Body::Invitation);
    EXPECT_TRUE(labelTexts(page->bodyWidget()).contains("Missing episodes fill in automatically in the background."));
    EXPECT_TRUE(labelTexts(page->bodyWidget()).contains("Press Scan to check right now."));
    EXPECT_FALSE(page->bodyWidget()->findChild<QLabel*>("pelMissingFooter") == nullptr);
    EXPECT_TRUE(page->lastScanText().isEmpty());

    // The scan stops at its promise straight away, so the page stays in the scanning state and can
    // be checked without waiting.
    QTest::mouseClick(page->scanButton(), Qt::LeftButton);
    EXPECT_TRUE(page->scanning());
    EXPECT_FALSE(page->scanButton()->isEnabled());
    EXPECT_EQ(page->body(), MissingEpisodesPage::Body::Scanning);
    EXPECT_TRUE(labelTexts(page->bodyWidget()).contains(QString::fromUtf8("Scanning library against TVDB data…")));
    EXPECT_EQ(page->bodyWidget()->findChild<QLabel*>("pelMissingFooter"), nullptr) << "no footer while scanning";
    // The button is disabled by now, so this click must not start a second scan; the call count
    // stays at 1.
    QTest::mouseClick(page->scanButton(), Qt::LeftButton);
    EXPECT_EQ(held.calls, 1);

    held.result = sampleResult();
    held.finish();
    // qWaitFor runs the event loop, which is needed for the suspended scan to resume. finish()
    // alone does not mean that the page has already taken the result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->scanning(); }, 3000));
    EXPECT_EQ(page->body(), MissingEpisodesPage::Body::List);
    ASSERT_TRUE(world.last.result);
    EXPECT_EQ(world.last.storedAt, world.clock);
    EXPECT_EQ(page->lastScanText(), "Last scan: just now");

    // A failing scan leaves the shown result and ends the progress.
    HeldScan failing;
    // This scan has no result set, so it throws once released. The new page must be opened after
    // the assignment to get it.
    world.services.scan = failing.fn();
    auto second = world.open();
    EXPECT_EQ(second->body(), MissingEpisodesPage::Body::List) << "the last result shows at once";
    QTest::mouseClick(second->scanButton(), Qt::LeftButton);
    EXPECT_EQ(second->body(), MissingEpisodesPage::Body::List) << "the old result stays while scanning";
    // Ends the wait with result still empty. The page has to handle the exception itself: scanning
    // stops, the button works again and the list from the first scan is still there.
    failing.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second->scanning(); }, 3000));
    EXPECT_EQ(second->body(), MissingEpisodesPage::Body::List);
    EXPECT_TRUE(second->scanButton()->isEnabled());
}

TEST(MissingEpisodesPageStates, AScanEndingAfterThePageClosedIsStillKept)
{
    PageWorld world;
    HeldScan held;
    world.services.scan = held.fn();
    auto page = world.open();
    page->startScan();
    // Destroys the page while its scan is suspended. What runs after the wait must therefore store
    // the result without touching the page; world and held are still alive at that point.
    page.reset();
    held.result = sampleResult();
    held.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return world.last.result.has_value(); }, 3000));
    EXPECT_EQ(world.last.storedAt, world.clock);
}

TEST(MissingEpisodesPageList, RowsCountsUpcomingSwitchAndOrder)
{
    PageWorld world;
    world.last.result = sampleResult();
    world.last.storedAt = world.clock.addSecs(-90);
    // Only id 20 has a display name, so Heroes changes its title while Lost and Andor keep the
    // names from the scan.
    world.services.displayNames = []() -> QCoro::Task<QHash<QString, QString>> {
        co_return QHash<QString, QString>{{"tvdb:20", "Heroes (2006)"}};
    };
    auto page = world.open();
    EXPECT_EQ(page->lastScanText(), "Last scan: 1m ago");
    // The names arrive through a coroutine, so the rows are checked only once the new title has
    // appeared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowTitled(*page, "Heroes (2006)") != nullptr; }, 3000));
    ASSERT_EQ(page->seriesRows().size(), 3);
    EXPECT_EQ(page->seriesRows().front()->titleText(), "Lost") << "most shown entries first";
    MissingSeriesRow* lost = rowTitled(*page, "Lost");
    // The badge counts missing episodes without the upcoming ones, so Lost shows 3 out of 5
    // entries. Andor shows 0 but still has a row while upcoming entries are included.
    EXPECT_EQ(lost->badgeText(), "3");
    EXPECT_EQ(lost->lineText(), QString::fromUtf8("3 missing  •  2 upcoming"));
    EXPECT_EQ(rowTitled(*page, "Andor")->badgeText(), "0");

    // Hiding upcoming entries leaves Lost with 3 and Heroes with 1. Andor has nothing left to
    // list, so its whole row goes.
    page->upcomingSwitch()->click();
    EXPECT_FALSE(page->includeUpcoming());
    ASSERT_EQ(page->seriesRows().size(), 2) << "Andor has only upcoming entries";
    EXPECT_EQ(rowTitled(*page, "Lost")->lineText(), "3 missing");
    EXPECT_EQ(rowTitled(*page, "Andor"), nullptr);

    // Reopened, the switch starts on again.
    auto again = world.open();
    EXPECT_TRUE(again->includeUpcoming());
}

TEST(MissingEpisodesPageList, AllCheckedAndNothingComparedViews)
{
    struct Case {
        const char* name;
        MissingEpisodeScanResult result;
        bool includeUpcoming;
        const char* icon;
        QString line;
        int unchecked;
    };
    // With upcoming entries hidden, Andor has nothing to show and counts as checked together with
    // Firefly, giving "Checked 2 series". Dune could not be matched, so it is left out of that
    // number and listed as the one unchecked series.
    MissingEpisodeScanResult onlyUpcoming;
    onlyUpcoming.missingBySeries.insert("Andor", {entryMissingEpisodesPage(30, "Andor", 2, 1, true)});
    onlyUpcoming.summaries = {summary("Andor", SeriesCompareStatus::hasMissing, 30, 2, 1),
                              summary("Firefly", SeriesCompareStatus::allPresent, 40),
                              summary("Dune", SeriesCompareStatus::noSeriesMatch, std::nullopt, 1)};
    // No series here was compared with an episode list, so the page must not claim that everything
    // is accounted for. It uses the same view but with the warning icon and another line.
    MissingEpisodeScanResult twoUnmatched;
    twoUnmatched.summaries = {summary("Show A", SeriesCompareStatus::noSeriesMatch, std::nullopt, 1),
                              summary("Show B", SeriesCompareStatus::noSeriesMatch, std::nullopt, 2)};
    MissingEpisodeScanResult offlineEmpty;
    offlineEmpty.offline = true;
    offlineEmpty.summaries = {summary("Firefly", SeriesCompareStatus::allPresent, 40)};
    const Case cases[] = {
        {"upcoming hidden counts as checked", onlyUpcoming, false, "pelCheckIcon",
         QString::fromUtf8("Checked 2 series — all episodes accounted for."), 1},
        {"two unmatched", twoUnmatched, true, "pelWarningIcon", "No series could be compared yet.", 2},
        {"offline, all present", offlineEmpty, true, "pelCheckIcon",
         QString::fromUtf8("Checked 1 series — all episodes accounted for."), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        world.last.result = c.result;
        auto page = world.open();
        // The switch starts on in a new page, so it is clicked only for the case that wants
        // upcoming entries hidden.
        if (!c.includeUpcoming)
            page->upcomingSwitch()->click();
        EXPECT_EQ(page->body(), MissingEpisodesPage::Body::AllChecked);
        QWidget* body = page->bodyWidget();
        EXPECT_NE(body->findChild<QLabel*>(c.icon), nullptr);
        const QStringList texts = labelTexts(body);
        EXPECT_TRUE(texts.contains(c.line)) << texts.join(" | ").toStdString();
        EXPECT_EQ(body->findChildren<QFrame*>("pelUncheckedRow").size(), c.unchecked);
        if (c.unchecked > 0) {
            EXPECT_TRUE(texts.contains(QString::number(c.unchecked) + " series could not be checked:"));
        }
        // Checks both directions: the notice must be there for an offline result and absent for
        // the others.
        EXPECT_EQ(body->findChild<QLabel*>("pelOfflineNotice") != nullptr, c.result.offline);
        EXPECT_NE(body->findChild<QLabel*>("pelMissingFooter"), nullptr);
    }
    {
        PageWorld world;
        world.last.result = twoUnmatched;
        auto page = world.open();
        const QStringList texts = labelTexts(page->bodyWidget());
        EXPECT_TRUE(texts.contains(QString::fromUtf8("Show A  ·  1 local episode")));
        EXPECT_TRUE(texts.contains(QString::fromUtf8("Show B  ·  2 local episodes")));
    }
}

TEST(MissingEpisodesPageList, UncheckedSeriesBesideAListAreFoldedAway)
{
    PageWorld world;
    MissingEpisodeScanResult r = sampleResult();
    MissingEpisodesSummary failed = summary("Dune", SeriesCompareStatus::lookupFailed, std::nullopt, 3);
    // The error text stays unset on purpose, so the reason has to end with "Details: none".
    failed.errorKind = NetworkFailureKind::unexpected;
    r.summaries.append(failed);
    world.last.result = r;
    auto page = world.open();
    auto* expander = page->bodyWidget()->findChild<QPushButton*>("pelUncheckedExpander");
    ASSERT_NE(expander, nullptr);
    EXPECT_EQ(expander->text(), "1 series could not be checked");
    // The rows are built even while folded, so findChild finds their container and the test has to
    // ask whether it is visible.
    EXPECT_FALSE(page->bodyWidget()->findChild<QWidget*>("pelUncheckedRows")->isVisible());
    QTest::mouseClick(expander, Qt::LeftButton);
    auto* reason = page->bodyWidget()->findChild<QLabel*>("pelUncheckedReason");
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->isVisible());
    EXPECT_TRUE(reason->text().endsWith("Details: none"));
    EXPECT_TRUE(reason->textInteractionFlags() & Qt::TextSelectableByMouse) << "the unexpected failure can be copied";
}

TEST(MissingEpisodesPageFolding, SeriesAndSeasonsFoldAndSeasonsStayFolded)
{
    PageWorld world;
    world.last.result = sampleResult();
    auto page = world.open();
    EXPECT_EQ(page->episodeList(), nullptr);
    QTest::mouseClick(rowTitled(*page, "Lost"), Qt::LeftButton);
    EXPECT_EQ(page->expandedSeries(), "Lost");
    QListView* list = page->episodeList();
    ASSERT_NE(list, nullptr);
    MissingEpisodeLinesModel* lines = page->episodeLines();
    // Season 01, 2 episodes, Season 02, 1, Season 03, 2.
    ASSERT_EQ(lines->rowCount(), 8);
    EXPECT_EQ(lines->index(0).data().toString(), "Season 01  2 missing");
    // Headers and episodes share one flat list. Season 1 takes rows 0 to 2 and season 2 takes rows
    // 3 and 4, so row 5 is the header of season 3. Its two entries are both upcoming, hence "0
    // missing".
    EXPECT_EQ(lines->index(5).data().toString(), QString::fromUtf8("Season 03  0 missing  •  2 upcoming"));
    EXPECT_EQ(lines->index(1).data().toString(), "S01E02");
    EXPECT_EQ(list->visualRect(lines->index(1)).height(), 26);
    EXPECT_EQ(list->visualRect(lines->index(0)).height(), 26);
    // The list is as tall as its lines: 8 lines of 26 plus 2 make 210. With season 1 folded, 6
    // lines are left and the height is 158.
    EXPECT_EQ(list->height(), 8 * 26 + 2);
    EXPECT_NE(rowTitled(*page, "Lost")->refreshButton(), nullptr);
    EXPECT_EQ(rowTitled(*page, "Heroes")->refreshButton(), nullptr) << "only the unfolded row offers a refresh";

    // Fold season 1 by clicking its header.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(lines->index(0)).center());
    // Folded seasons are kept under series name and season number together, so season 1 of another
    // series is not affected. The page holds them apart from the list, which lets them last when
    // the series itself is folded.
    EXPECT_TRUE(page->collapsedSeasons().contains("Lost|1"));
    EXPECT_EQ(lines->rowCount(), 6);
    EXPECT_EQ(list->height(), 6 * 26 + 2);

    // Another series unfolds (this one folds), then this one again: season 1 stays folded.
    QTest::mouseClick(rowTitled(*page, "Heroes"), Qt::LeftButton);
    EXPECT_EQ(page->expandedSeries(), "Heroes");
    // Asked of the page again and not read through lines, since another series is unfolded now.
    // Heroes has one header and one episode.
    EXPECT_EQ(page->episodeLines()->rowCount(), 2);
    QTest::mouseClick(rowTitled(*page, "Lost"), Qt::LeftButton);
    EXPECT_EQ(page->episodeLines()->rowCount(), 6);
    EXPECT_EQ(page->episodeLines()->index(0).data(MissingEpisodeLinesModel::FoldedRole).toBool(), true);
    QTest::mouseClick(rowTitled(*page, "Lost"), Qt::LeftButton);
    EXPECT_FALSE(page->expandedSeries());
    EXPECT_EQ(page->episodeList(), nullptr);
}

TEST(MissingEpisodesPageFolding, LongListsScrollWithinTheirCap)
{
    PageWorld world;
    MissingEpisodeScanResult r;
    QList<MissingEpisode> many;
    // 40 episodes and one header need 41 times 26, or 1066, which is well above the cap of 360.
    // The list must stop there and keep only its extra 2.
    for (int e = 1; e <= 40; ++e)
        many << entryMissingEpisodesPage(5, "Long", 1, e);
    r.missingBySeries.insert("Long", many);
    r.summaries = {summary("Long", SeriesCompareStatus::hasMissing, 5, 1, 40)};
    world.last.result = r;
    auto page = world.open();
    page->toggleSeries("Long");
    EXPECT_EQ(page->episodeList()->height(), 360 + 2);
}

TEST(MissingEpisodesPageCopy, CopyEpisodePutsTheDesignationOnTheClipboard)
{
    PageWorld world;
    world.last.result = sampleResult();
    world.services.displayNames = []() -> QCoro::Task<QHash<QString, QString>> {
        co_return QHash<QString, QString>{{"tvdb:10", "Lost (2004)"}};
    };
    auto host = std::make_unique<QWidget>();
    auto* l = new QVBoxLayout(host.get());
    auto* page = new MissingEpisodesPage(world.services);
    l->addWidget(page);
    // The notice about the copy appears in an overlay on the surrounding window, so the page is
    // placed in a host that has one.
    NoticeOverlay* overlay = NoticeOverlay::install(host.get());
    host->resize(1280, 720);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowTitled(*page, "Lost (2004)") != nullptr; }, 3000));
    // Series are toggled by their name in the scan result, even though the row now shows the
    // display name.
    page->toggleSeries("Lost");
    QListView* list = page->episodeList();
    auto* delegate = qobject_cast<MissingEpisodeLineDelegate*>(list->itemDelegate());
    struct Case {
        int row;
        const char* text;
    } cases[] = {{1, "Lost (2004) S01E02 — Episode 2"}, {7, "Lost (2004) S03E02"}};
    for (const Case& c : cases) {
        const QRect line = list->visualRect(page->episodeLines()->index(c.row));
        // The delegate gives the place of the copy button within a line, so the test does not
        // depend on fixed pixel positions.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, delegate->copyRect(line).center());
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.text));
    }
    ASSERT_FALSE(overlay->bars().isEmpty());
    EXPECT_EQ(overlay->bars().back()->title(), "Copied episode");
}

TEST(MissingEpisodesPageRefresh, ARefreshThatFindsNothingEndsInTheAllCheckedView)
{
    PageWorld world;
    MissingEpisodeScanResult r;
    r.missingBySeries.insert("Lost", {entryMissingEpisodesPage(10, "Lost", 1, 2)});
    r.summaries = {summary("Lost", SeriesCompareStatus::hasMissing, 10, 20, 1)};
    world.last.result = r;
    const QDateTime stored = world.clock.addSecs(-3600);
    world.last.storedAt = stored;
    QPromise<void> gate;
    gate.start();
    QFuture<void> f = gate.future();
    // Replaces the default fake with one that waits on the gate, so the page can be checked while
    // the refresh is running. It still records the id.
    world.services.refreshSeries = [&world, f](qint64 id) -> QCoro::Task<QList<MissingEpisode>> {
        world.refreshed << id;
        co_await f;
        co_return QList<MissingEpisode>();
    };
    auto page = world.open();
    page->toggleSeries("Lost");
    // The refresh button exists only on the unfolded row, which is why the series is toggled
    // first.
    QTest::mouseClick(rowTitled(*page, "Lost")->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(page->refreshingSeries(), "Lost");
    EXPECT_EQ(world.refreshed, QList<qint64>{10});
    EXPECT_NE(rowTitled(*page, "Lost")->refreshRing(), nullptr);
    gate.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->refreshingSeries(); }, 3000));
    EXPECT_EQ(page->body(), MissingEpisodesPage::Body::AllChecked);
    EXPECT_TRUE(
        labelTexts(page->bodyWidget()).contains(QString::fromUtf8("Checked 1 series — all episodes accounted for.")));
    ASSERT_TRUE(world.last.result);
    EXPECT_TRUE(world.last.result->missingBySeries.isEmpty());
    // A refresh covers one series only, so it updates the stored result but must not make the
    // whole scan look newer.
    EXPECT_EQ(world.last.storedAt, stored) << "the scan's time stays";
}

TEST(MissingEpisodesPageRefresh, AFailedOrOrphanedRefreshChangesNothing)
{
    PageWorld world;
    world.last.result = sampleResult();
    world.services.refreshSeries = [](qint64) -> QCoro::Task<QList<MissingEpisode>> {
        // The co_return below is not reached, but it makes the lambda a coroutine. The exception
        // is therefore kept in the task and met when the page awaits it, not thrown out of the
        // call.
        throw std::runtime_error("offline");
        co_return QList<MissingEpisode>();
    };
    auto page = world.open();
    page->refreshSeries("Lost", 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->refreshingSeries(); }, 3000));
    EXPECT_EQ(page->result()->missingBySeries.value("Lost").size(), 5);

    QPromise<void> gate;
    gate.start();
    QFuture<void> f = gate.future();
    world.services.refreshSeries = [f](qint64) -> QCoro::Task<QList<MissingEpisode>> {
        co_await f;
        co_return QList<MissingEpisode>();
    };
    auto closing = world.open();
    closing->refreshSeries("Lost", 10);
    closing.reset();
    gate.finish();
    // A dropped refresh gives no change to wait for, so the pending work is run first and the
    // stored result checked afterwards. Unlike a scan, a refresh that outlives its page must leave
    // all 5 Lost entries in place.
    test::drainPendingWork();
    EXPECT_EQ(world.last.result->missingBySeries.value("Lost").size(), 5) << "dropped with the page";
}

TEST(MissingEpisodesPageTimer, TheHeaderFollowsTheClock)
{
    PageWorld world;
    world.last.result = sampleResult();
    world.last.storedAt = world.clock;
    world.services.redrawInterval = std::chrono::milliseconds(20);
    auto page = world.open();
    EXPECT_EQ(page->lastScanText(), "Last scan: just now");
    // Nothing tells the page that the clock moved, so the new text can come only from the short
    // redraw interval set above.
    world.clock = world.clock.addSecs(90);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->lastScanText() == "Last scan: 1m ago"; }, 2000));
    // Added to the 90 seconds before, this makes the scan a little over 25 hours old, which is cut
    // down to one day.
    world.clock = world.clock.addSecs(25 * 3600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->lastScanText() == "Last scan: 1d ago"; }, 2000));
}

// "Missing episodes fill in automatically": a scan stored in the background
// (after indexing, or the scheduled one) shows without pressing Scan, on the
// next redraw or when the page is shown again.
TEST(MissingEpisodesPageTimer, AScanStoredInTheBackgroundFillsThePage)
{
    PageWorld world;
    world.services.redrawInterval = std::chrono::milliseconds(20);
    auto page = world.open();
    EXPECT_EQ(page->body(), MissingEpisodesPage::Body::Invitation);
    // Written straight into the shared scan without a signal to the page, as a background scan
    // would leave it. The page has to notice it on its own.
    world.last.result = sampleResult();
    world.last.storedAt = world.clock;
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->body() == MissingEpisodesPage::Body::List; }, 2000));
    EXPECT_EQ(page->lastScanText(), "Last scan: just now");

    // Hidden while the next one is stored: shown again, the page has it.
    world.services.redrawInterval = std::chrono::hours(1);
    page = world.open();
    page->hide();
    MissingEpisodeScanResult none;
    none.summaries = {summary("Firefly", SeriesCompareStatus::allPresent, 40, 14, 0)};
    world.clock = world.clock.addSecs(60);
    world.last.result = none;
    world.last.storedAt = world.clock;
    page->show();
    // Checked without waiting: the page must have taken the stored result by the time show()
    // returns.
    EXPECT_EQ(page->body(), MissingEpisodesPage::Body::AllChecked);
}

TEST(MissingEpisodesPageFooter, TheLinkOpensTheTvdbSite)
{
    PageWorld world;
    QList<QUrl> opened;
    // Records the address instead of starting a browser. The signal is emitted directly below, so
    // the test does not have to find the link inside the label's text.
    world.services.openUrl = [&opened](const QUrl& u) { opened << u; };
    auto page = world.open();
    auto* footer = page->bodyWidget()->findChild<QLabel*>("pelMissingFooter");
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(footer->text().contains(">TheTVDB</a>"));
    emit footer->linkActivated(QStringLiteral("https://thetvdb.com/"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://thetvdb.com/")});
}

// Renders the page to PNG for a person to look at (PEL_SHOTS_DIR); compares nothing.
TEST(RenderShots, MissingEpisodesPage)
{
    const QString dir = qEnvironmentVariable("PEL_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set PEL_SHOTS_DIR to render the screens";
    QDir().mkpath(dir);
    MissingEpisodeScanResult withUnchecked = sampleResult();
    MissingEpisodesSummary failed = summary("Dune", SeriesCompareStatus::lookupFailed, std::nullopt, 3);
    failed.errorKind = NetworkFailureKind::unexpected;
    withUnchecked.summaries.append(failed);
    MissingEpisodeScanResult unmatched;
    unmatched.offline = true;
    unmatched.summaries = {summary("Show A", SeriesCompareStatus::noSeriesMatch, std::nullopt, 1),
                           summary("Show B", SeriesCompareStatus::episodeListNotCached, 7, 2)};
    for (Brightness mode : {Brightness::Light, Brightness::Dark}) {
        ThemeChoice choice;
        choice.mode = mode;
        // The theme is shared by all widgets, so it is applied before the windows of this pass are
        // created.
        KitTheme::current().apply(buildAppPalette(choice, mode), effectiveAccentSwatch(choice));
        const QString theme = mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (QSize size : {QSize(1280, 720), QSize(800, 500)}) {
            // Each picture gets its own name from shot, theme and size, for example
            // missing_list_dark_800x500.png, so no pass overwrites another.
            const QString suffix = QStringLiteral("%1_%2x%3.png").arg(theme).arg(size.width()).arg(size.height());
            struct Shot {
                const char* name;
                std::optional<MissingEpisodeScanResult> result;
                bool expand;
            } shots[] = {{"missing_invitation_", std::nullopt, false},
                         {"missing_list_", withUnchecked, true},
                         {"missing_unchecked_", unmatched, false}};
            for (const Shot& shot : shots) {
                PageWorld world;
                world.last.result = shot.result;
                if (shot.result)
                    world.last.storedAt = world.clock.addSecs(-300);
                auto* window = new QWidget;
                window->setAutoFillBackground(true);
                auto* l = new QVBoxLayout(window);
                l->setContentsMargins(0, 0, 0, 0);
                auto* page = new MissingEpisodesPage(world.services);
                l->addWidget(page);
                window->resize(size);
                window->show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
                if (shot.expand) {
                    page->toggleSeries("Lost");
                    // Folds season 3, so the picture shows folded and unfolded seasons together.
                    page->toggleSeason(3);
                }
                test::settleForShot(window);
                EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/") + QString::fromLatin1(shot.name) + suffix));
                // Deletes the page along with its window before world goes out of scope at the end
                // of the pass, as the page uses the scan and clock held there.
                delete window;
            }
        }
    }
}

// The page over the real service, gate and a real SQLCipher library, offline.
TEST(MissingEpisodesPageServiceWiring, ScanAndRefreshThroughTheRealService)
{
    dbtest::StartupDatabase database;
    auto prefs = std::make_shared<MemoryPreferences>();
    // Must be stored before the scan starts. The service then works from the cached rows below,
    // and the result is expected to be marked offline.
    test::await(BoolPreference("use_online_mode").store(*prefs, false));
    db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/Lost/Lost.S01E01.mkv"));
    e.showName = QStringLiteral("Lost");
    e.seriesTvdbId = 73739;
    e.season = 1;
    e.episode = 1;
    test::await(database->upsertLibraryEpisode(e));
    db::CachedSeriesRow series;
    series.tvdbId = 73739;
    series.name = QStringLiteral("Lost");
    test::await(database->upsertCachedSeries(series));
    QList<db::CachedEpisode> listed;
    // The cached list has three episodes and the library only the first, so 2 and 3 are missing.
    // Their air dates lie well before the fixed time used below, so they do not count as upcoming.
    for (int n : {1, 2, 3}) {
        db::CachedEpisode c;
        c.seriesTvdbId = 73739;
        c.season = 1;
        c.episode = n;
        c.firstAired = QStringLiteral("2004-09-2%1").arg(n);
        listed << c;
    }
    test::await(database->replaceCachedEpisodes(73739, listed));
    MissingEpisodeService::Setup setup;
    // Shares a pointer without owning it: the empty first argument means nothing is deleted when
    // the last copy goes. The database is declared first and so outlives the service and its
    // copies.
    setup.database = std::shared_ptr<db::AppDatabase>(std::shared_ptr<void>(), &*database);
    setup.preferences = prefs;
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    setup.now = [now] { return now; };
    MissingEpisodeService service(std::move(setup));
    BackgroundJobGate gate;
    // The series' poster, offline: the copy the poster cache already holds.
    test::TempDir data;
    PosterArtService::Setup art;
    art.database = std::shared_ptr<db::AppDatabase>(std::shared_ptr<void>(), &*database);
    art.preferences = prefs;
    art.appDataDirectory = data.path();
    PosterArtService posters(std::move(art),
                             [](const ServerConnectionSpec&) { return std::unique_ptr<MediaServerSource>(); });
    db::IndexedSeriesRow indexed;
    indexed.tmdbId = 4607;
    indexed.name = QStringLiteral("Lost");
    indexed.folderPath = QStringLiteral("/tv/Lost");
    indexed.tvdbId = 73739;
    indexed.posterUrl = QStringLiteral("https://img.test/lost.jpg");
    test::await(database->upsertIndexedSeries(indexed));
    QImage picture(20, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Puts the picture where the poster cache will look for it, under the name worked out from the
    // poster address. The .jpg ending belongs to that name; the content is written as PNG.
    ASSERT_TRUE(picture.save(
        QDir(posters.cacheDirectory()).filePath(posterCacheFileName(*indexed.posterUrl) + QStringLiteral(".jpg")),
        "PNG"));
    MissingEpisodesPageServices services = missingEpisodesPageServices(service, nullptr, gate, &posters);
    MissingEpisodesPage page(services);
    page.resize(1280, 720);
    page.show();
    page.startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.scanning(); }, 10000));
    EXPECT_EQ(page.body(), MissingEpisodesPage::Body::List);
    ASSERT_TRUE(service.last().result);
    EXPECT_EQ(service.last().storedAt, now);
    EXPECT_TRUE(service.last().result->offline);
    ASSERT_EQ(page.seriesRows().size(), 1);
    EXPECT_EQ(page.seriesRows().front()->lineText(), "2 missing");
    // The poster is loaded separately from the scan, so it may arrive after the row is already
    // shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.seriesRows().front()->hasPoster(); }, 5000));

    // The second file arrives; a refresh of the series sees it.
    db::LibraryEpisode more = e;
    more.id = 0;
    // The row names only episode 2, while the file name covers E02 to E03. The page can end with
    // nothing missing only if the refresh takes episode 3 from that range.
    more.filePath = QStringLiteral("/tv/Lost/Lost.S01E02-E03.mkv");
    more.fileName = QStringLiteral("Lost.S01E02-E03.mkv");
    more.episode = 2;
    test::await(database->upsertLibraryEpisode(more));
    page.refreshSeries(QStringLiteral("Lost"), 73739);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.refreshingSeries(); }, 10000));
    EXPECT_EQ(page.body(), MissingEpisodesPage::Body::AllChecked);
    EXPECT_TRUE(service.last().result->missingBySeries.isEmpty());
}
