// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/support/ui/StorageBanners.h"

#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/work/BackgroundJobGate.h"
#include "tests/support/GTestWaits.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

using namespace pel;

namespace {

// Tests three storage banners: unreachable media servers, indexing progress and library entries
// whose files are missing. Each has functions that make its texts, tested directly, and a widget,
// tested through a links struct whose callbacks the test supplies. State goes in through a feed or
// store, the widget updates its notice bar, and button clicks come back out through the links.
// When there is nothing to tell, the widget is hidden. Objects the links refer to are declared
// before the banner, so they outlive it.
QStringList barTexts(const QWidget* banner)
{
    QStringList out;
    for (const QLabel* label : banner->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            out.append(label->text());
    return out;
}

// Fills in only the id and the name; the banner test pairs servers with saved connections by
// these.
db::ServerConnectionRow savedServer(qint64 id, const QString& name)
{
    db::ServerConnectionRow row;
    row.id = id;
    row.name = name;
    return row;
}

// The health state as a test sets it, with the banner told of each change.
struct HealthFeed {
    servers::MediaServerHealthState state;
    // Empty until a banner follows the feed. It holds a single callback, so a second follower
    // would replace the first.
    std::function<void()> changed;

    // The callbacks capture this, so the feed must stay where it is and outlive any banner that
    // uses them. The QObject passed to followHealth is ignored, which means nothing unsubscribes
    // when a banner goes away.
    ReachabilityBannerLinks links()
    {
        ReachabilityBannerLinks l;
        l.healthState = [this] { return state; };
        l.followHealth = [this](QObject*, std::function<void()> onChange) { changed = std::move(onChange); };
        return l;
    }
    void set(servers::MediaServerHealthState next)
    {
        // The state is replaced before the callback runs, because the banner reads it back through
        // healthState and would otherwise show the old one.
        state = std::move(next);
        if (changed)
            changed();
    }
};

TEST(MediaServerReachabilityBanner, TitlesTextsAndRowsCountTheServers)
{
    // One server is "your media server" without a number, and the body changes from "it comes" to
    // "they come" with the count.
    EXPECT_EQ(unreachableServersTitle(1), QStringLiteral("Can't reach your media server"));
    EXPECT_EQ(unreachableServersTitle(2), QStringLiteral("Can't reach 2 media servers"));
    EXPECT_EQ(unreachableServersText(1),
              QStringLiteral("Matching, playback, and server sync stay unavailable until it comes back online."));
    EXPECT_EQ(unreachableServersText(3),
              QStringLiteral("Matching, playback, and server sync stay unavailable until they come back online."));
    // Without a diagnosis the line falls back to "not responding."; with one, its text follows the
    // name.
    EXPECT_EQ(unreachableServerLine(QStringLiteral("Den"), std::nullopt), QStringLiteral("Den — not responding."));
    EXPECT_EQ(unreachableServerLine(QStringLiteral("Den"),
                                    ServerFailureDiagnosis{ServerFailureKind::portRefused, QStringLiteral("Closed.")}),
              QStringLiteral("Den — Closed."));
}

TEST(MediaServerReachabilityBanner, ListsOnlyUnreachableServersAndLinksThoseSaved)
{
    HealthFeed feed;
    // A copy, to which the two callbacks below are added before the banner is built from it.
    ReachabilityBannerLinks links = feed.links();
    QList<std::pair<QString, std::optional<ServerFailureDiagnosis>>> opened;
    links.checkSetup = [&](QWidget*, db::ServerConnectionRow row, std::optional<ServerFailureDiagnosis> d) {
        opened.append({row.name, d});
    };
    int rechecks = 0;
    links.recheck = [&] { ++rechecks; };
    MediaServerReachabilityBanner banner(links);
    EXPECT_TRUE(banner.isHidden());  // before the first check
    EXPECT_EQ(banner.bar(), nullptr);

    const ServerFailureDiagnosis refused{ServerFailureKind::portRefused, QStringLiteral("Nothing listens there.")};
    servers::MediaServerHealthState s;
    // Three servers, two of them down, so the title must say 2. Only Den has a diagnosis, which
    // makes Attic show the fallback text.
    s.reachable = {{QStringLiteral("Attic"), false}, {QStringLiteral("Den"), false}, {QStringLiteral("Lab"), true}};
    s.failures = {{QStringLiteral("Den"), refused}};
    feed.set(s);
    // The saved connections arrive after the health state, so the banner has to bring links it
    // already shows up to date. Den and Lab are saved, Attic is not.
    banner.setConnections({savedServer(7, QStringLiteral("Den")), savedServer(8, QStringLiteral("Lab"))});
    ASSERT_NE(banner.bar(), nullptr);
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.bar()->title(), QStringLiteral("Can't reach 2 media servers"));
    // Passes when there is no close button or when it is hidden: the bar stays for as long as a
    // server is down. isVisibleTo is used because the banner itself is not shown on screen in this
    // test.
    EXPECT_FALSE(banner.bar()->closeButton() && banner.bar()->closeButton()->isVisibleTo(banner.bar()));
    const QStringList texts = barTexts(&banner);
    EXPECT_TRUE(texts.contains(QStringLiteral("Attic — not responding.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Den — Nothing listens there.")));
    // Joined into one string so that Lab is found anywhere inside a text; contains on the list
    // would match whole entries only.
    EXPECT_FALSE(texts.join(u'\n').contains(QStringLiteral("Lab")));
    // One link for each unreachable server, in the order of the rows: Attic, then Den.
    ASSERT_EQ(banner.setupLinks().size(), 2);
    EXPECT_FALSE(banner.setupLinks()[0]->isEnabled());  // Attic has no saved connection
    EXPECT_TRUE(banner.setupLinks()[1]->isEnabled());
    banner.setupLinks()[1]->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, QStringLiteral("Den"));
    // The diagnosis goes along with the row, so the setup check can start from the known failure.
    EXPECT_EQ(opened[0].second, std::optional<ServerFailureDiagnosis>(refused));

    // While a check runs only the button changes; then every server answers.
    s.refreshing = true;
    feed.set(s);
    ASSERT_NE(banner.recheckButton(), nullptr);
    EXPECT_EQ(banner.recheckButton()->text(), QStringLiteral("Checking…"));
    EXPECT_FALSE(banner.recheckButton()->isEnabled());
    // The old result stays readable during the check: reachable has not changed, so the count is
    // still 2.
    EXPECT_EQ(banner.bar()->title(), QStringLiteral("Can't reach 2 media servers"));
    s.refreshing = false;
    feed.set(s);
    EXPECT_EQ(banner.recheckButton()->text(), QStringLiteral("Recheck"));
    banner.recheckButton()->click();
    EXPECT_EQ(rechecks, 1);
    // With no unreachable server left the bar is removed, not merely hidden, so bar() is null
    // again as it was before the first check.
    s.reachable = {{QStringLiteral("Attic"), true}, {QStringLiteral("Den"), true}};
    s.failures.clear();
    feed.set(s);
    EXPECT_TRUE(banner.isHidden());
    EXPECT_EQ(banner.bar(), nullptr);
}

db::LibraryRoot libraryRoot(qint64 id, const QString& path)
{
    db::LibraryRoot root;
    root.id = id;
    root.path = path;
    return root;
}

TEST(IndexingProgressBanner, TextsFollowTheScanAndPlayback)
{
    // The name comes from the last part of the path. The first root ends in a slash and must still
    // give Films; the second uses backslashes and must give TV on any platform.
    const QList<db::LibraryRoot> roots = {libraryRoot(1, QStringLiteral("/media/Films/")),
                                          libraryRoot(2, QStringLiteral("D:\\Shows\\TV"))};
    // Builds a scan state from root id, items processed and current path. A root goes into both
    // scanningRoots and progress, as the texts need the one for names and the other for counts.
    const auto scanning = [](QList<std::tuple<qint64, int, QString>> entries) {
        ScanState s;
        for (const auto& [id, processed, path] : entries) {
            s.scanningRoots.insert(id);
            RootScanProgress p;
            p.processed = processed;
            p.currentPath = path;
            s.progress.insert(id, p);
        }
        return s;
    };
    struct Case {
        ScanState scan;
        // Playback holds on the gate. Any number above zero means paused.
        int holds;
        bool shown;
        QString title;
        QString text;
    };
    // Used while the count is still 0, where "0 items found" would look like a result.
    const QString reading = QStringLiteral("Reading your folders — this can take a moment on large libraries.");
    // With one known root its name is given; with two, their number. Counts add up over the roots,
    // 3 + 4 = 7 in the third case, and the file shown is the last part of the current path. Paused
    // texts leave out folder and file and keep the count only when it is above zero.
    const QList<Case> cases = {
        {ScanState(), 0, false, QString(), QString()},
        {scanning({{1, 0, QString()}}), 0, true, QStringLiteral("Indexing library…"),
         QStringLiteral("Scanning Films · ") + reading},
        {scanning({{1, 3, QStringLiteral("/media/Films/Heat (1995)/Heat.mkv")}, {2, 4, QString()}}), 0, true,
         QStringLiteral("Indexing library…"), QStringLiteral("Scanning 2 folders · 7 items found so far · Heat.mkv")},
        {scanning({{2, 1, QString()}}), 0, true, QStringLiteral("Indexing library…"),
         QStringLiteral("Scanning TV · 1 item found so far")},
        // A root no longer in the list gives no name, but its files count.
        {scanning({{9, 0, QString()}}), 0, true, QStringLiteral("Indexing library…"), reading},
        {scanning({{9, 5, QString()}}), 0, true, QStringLiteral("Indexing library…"),
         QStringLiteral("5 items found so far")},
        {scanning({{1, 1, QStringLiteral("/x")}}), 1, true, QStringLiteral("Indexing paused while a video is playing"),
         QStringLiteral("1 item found so far. Indexing carries on from here when you stop the video.")},
        {scanning({{1, 0, QString()}}), 2, true, QStringLiteral("Indexing paused while a video is playing"),
         QStringLiteral("Indexing carries on from where it stopped when you stop the video.")},
    };
    for (const Case& c : cases) {
        const IndexingBannerTexts t = indexingBannerTexts(c.scan, roots, c.holds);
        EXPECT_EQ(t.shown, c.shown) << c.text.toStdString();
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.text, c.text);
        // Waiting needs a hold and a scan together; a hold with nothing being scanned does not
        // count as paused indexing.
        EXPECT_EQ(t.waiting, c.holds > 0 && c.shown);
    }
}

TEST(IndexingProgressBanner, ShowsWhileRootsScanAndNotesPlayback)
{
    // Shared with the banner, which follows it: the expectations below come right after the calls
    // on the store, without an event loop in between.
    auto store = std::make_shared<ScanStateStore>();
    BackgroundJobGate gate;
    IndexingBannerLinks links;
    links.scanState = store;
    links.gate = &gate;
    IndexingProgressBanner banner(links);
    // Gives the banner the name for root 4. Without it the text would start with the count, as for
    // the unlisted root in the cases above.
    banner.setRoots({libraryRoot(4, QStringLiteral("/srv/Films"))});
    EXPECT_TRUE(banner.isHidden());
    store->markRootScanning(4);
    // The last argument, 2, is the number of items found so far, and it returns in the text below.
    store->reportProgress(4, 0, QStringLiteral("/srv/Films/a.mkv"), 2);
    ASSERT_NE(banner.bar(), nullptr);
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.bar()->title(), QStringLiteral("Indexing library…"));
    EXPECT_TRUE(barTexts(&banner).contains(QStringLiteral("Scanning Films · 2 items found so far · a.mkv")));
    EXPECT_NE(banner.bar()->action(), nullptr);  // the progress ring
    // Progress reported with each file updates the shown bar, not a new one.
    const QPointer<NoticeBar> shown = banner.bar();
    store->reportProgress(4, 0, QStringLiteral("/srv/Films/b.mkv"), 3);
    // A QPointer becomes null when its object is deleted, so this holds only if the same bar is
    // still there, not a new one at the same address.
    EXPECT_EQ(banner.bar(), shown.data());
    EXPECT_TRUE(barTexts(&banner).contains(QStringLiteral("Scanning Films · 3 items found so far · b.mkv")));
    gate.holdForPlayback();
    EXPECT_EQ(banner.bar()->title(), QStringLiteral("Indexing paused while a video is playing"));
    // The ring goes away during playback because no progress is being made; the bar itself stays.
    EXPECT_EQ(banner.bar()->action(), nullptr);
    gate.releasePlaybackHold();
    // The hold is released first, so the banner hides because the last root finished and not
    // because of the gate.
    store->markRootFinished(4);
    EXPECT_TRUE(banner.isHidden());
}

TEST(MissingEntriesBanner, CountsAndTextsFollowTheUnscheduledEntries)
{
    const QDateTime soon = QDateTime(QDate(2027, 1, 10), QTime(9, 0));
    const QDateTime later = soon.addDays(3);
    // The first list has one entry without a removal date and one with: that is the one
    // unscheduled entry. The dated entry and the two dates of the second list make 3 scheduled,
    // and soon is the earliest of those three dates.
    const MissingEntryCounts counts = missingEntryCounts({std::nullopt, later}, {soon, later});
    EXPECT_EQ(counts.unscheduledCount, 1);
    EXPECT_EQ(counts.scheduledCount, 3);
    EXPECT_EQ(counts.earliestRemovalDueAt, std::optional<QDateTime>(soon));
    EXPECT_EQ(missingEntryCounts({}, {}), MissingEntryCounts());

    EXPECT_EQ(missingEntriesTitle(1), QStringLiteral("1 library item points at a missing file"));
    EXPECT_EQ(missingEntriesTitle(4), QStringLiteral("4 library items point at missing files"));
    // The singular keeps its pieces as they are: "the file" and " come back.".
    EXPECT_EQ(missingEntriesText(1, 3),
              QStringLiteral("The file can't be found on disk. If you moved it or a drive is disconnected, investigate "
                             "first — Smart Purge repoints moved files, and reconnected drives recover on their own. "
                             "If it's gone for good you can remove the entry: it's kept for 15 days first and "
                             "restored automatically if the file come back. (3 more already scheduled for "
                             "removal.)"));
    // The second argument is the number already scheduled, not days. At 0 the closing remark in
    // brackets is left out.
    EXPECT_TRUE(missingEntriesText(2, 0).endsWith(QStringLiteral("if the files come back.")));
    EXPECT_EQ(missingRemovalQuestionTitle(1), QStringLiteral("Remove 1 missing library entry?"));
    EXPECT_EQ(missingRemovalQuestionTitle(5), QStringLiteral("Remove 5 missing library entries?"));
    // Here the days are passed in, and the singular changes noun and verb together: "The entry
    // stays".
    EXPECT_EQ(missingRemovalQuestionText(2, 15),
              QStringLiteral("The entries stay in the library for 15 more days and are deleted only if the files "
                             "still haven't returned by then. If a file comes back sooner, its entry is restored "
                             "automatically — nothing is lost."));
    EXPECT_TRUE(missingRemovalQuestionText(1, 15).startsWith(QStringLiteral("The entry stays")));
    // "all" appears only when there is more than one entry.
    EXPECT_EQ(missingRemovalButtonText(1, 15), QStringLiteral("Remove in 15 days"));
    EXPECT_EQ(missingRemovalButtonText(2, 15), QStringLiteral("Remove all in 15 days"));
    EXPECT_EQ(missingRemovalNoticeTitle(4, 15), QStringLiteral("4 entries scheduled for removal in 15 days"));
    EXPECT_EQ(missingRemovalNoticeTitle(1, 15), QStringLiteral("1 entry scheduled for removal in 15 days"));
}

TEST(MissingEntriesBanner, AsksThenSchedulesWithTheGraceDaysAndSaysHowMany)
{
    MissingEntriesBannerLinks links;
    // Receives the banner's callback while the banner is being built. Calling it before that would
    // throw, as an empty std::function does.
    std::function<void(MissingEntryCounts)> feed;
    links.followCounts = [&feed](QObject*, std::function<void(MissingEntryCounts)> onCounts) {
        feed = std::move(onCounts);
    };
    int investigated = 0;
    links.investigate = [&](QWidget*) { ++investigated; };
    QList<std::pair<int, int>> asked;
    bool answer = false;
    // Reads answer when the question is asked, so one banner can be told no first and yes later.
    // The count and days are recorded to show what the user would have been asked.
    links.confirm = [&](QWidget*, int count, int days) -> QCoro::Task<bool> {
        asked.append({count, days});
        co_return answer;
    };
    QList<int> scheduled;
    // Returns how many entries were scheduled, the number the notice afterwards reports.
    links.scheduleRemoval = [&](int days) -> QCoro::Task<int> {
        scheduled.append(days);
        co_return 4;
    };
    QWidget window;
    // The overlay must be on the window before the removal succeeds, since the success notice is
    // shown there and not in the banner.
    NoticeOverlay::install(&window);
    auto* banner = new MissingEntriesBanner(links, &window);
    window.show();
    EXPECT_TRUE(banner->isHidden());
    MissingEntryCounts onlyScheduled;
    onlyScheduled.scheduledCount = 2;
    // Two scheduled entries and none unscheduled.
    feed(onlyScheduled);
    EXPECT_TRUE(banner->isHidden());  // nothing left to decide

    MissingEntryCounts four;
    four.unscheduledCount = 4;
    feed(four);
    ASSERT_NE(banner->bar(), nullptr);
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->bar()->title(), QStringLiteral("4 library items point at missing files"));
    EXPECT_EQ(banner->removeButton()->text(), QStringLiteral("Remove entries…"));
    banner->investigateButton()->click();
    EXPECT_EQ(investigated, 1);

    banner->removeButton()->click();  // answered no
    // The question runs as a coroutine behind the click, so the test waits for it. 4 is the count
    // fed above and 15 the days of grace.
    QTRY_VERIFY_WITH_TIMEOUT(asked.size() == 1, 5000);
    EXPECT_EQ(asked[0], std::make_pair(4, 15));
    // After a no, the removal must not have been started.
    EXPECT_TRUE(scheduled.isEmpty());

    // The second click asks again; the earlier no is not remembered.
    answer = true;
    banner->removeButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() == 1, 5000);
    EXPECT_EQ(scheduled[0], 15);
    NoticeOverlay* overlay = NoticeOverlay::of(banner);
    ASSERT_NE(overlay, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!overlay->bars().isEmpty(), 5000);
    EXPECT_EQ(overlay->bars().first()->title(), QStringLiteral("4 entries scheduled for removal in 15 days"));
    NoticeBar* notice = overlay->bars().first();
    EXPECT_EQ(notice->severity(), NoticeSeverity::Success);
    // Read through the text property, so the test does not depend on the class of the content
    // widget. With no content the comparison fails on an empty string instead of crashing.
    EXPECT_EQ(notice->content() ? notice->content()->property("text").toString() : QString(),
              QStringLiteral("Entries restore automatically if their files come back before then."));
    // "Dismiss" closes the notice at once.
    auto* dismiss = qobject_cast<QAbstractButton*>(notice->action());
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->toolTip(), QStringLiteral("Dismiss"));
    dismiss->click();
    QTRY_VERIFY_WITH_TIMEOUT(overlay->bars().isEmpty(), 5000);

    MissingEntryCounts one;
    one.unscheduledCount = 1;
    // The banner is already showing the count of 4, so this also checks that an update changes the
    // button from plural to singular.
    feed(one);
    EXPECT_EQ(banner->removeButton()->text(), QStringLiteral("Remove entry…"));
}

}  // namespace
