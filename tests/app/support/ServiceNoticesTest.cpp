// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/support/ServiceNotices.h"
#include "app/support/ui/ServiceStatusBanner.h"

#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Checks which service notice is shown, how it is worded and how a dismissal is remembered. The
// helpers build June 2026 times, maintenance windows and status snapshots, and the tests pass
// these with an explicit now to the notice functions, so the real clock plays no part. Later tests
// cover the store of dismissed ids and the banner host, which turns a notice into a widget and
// saves its dismissal. Times are made in local time because the expected texts and day changes are
// local.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 6, day), QTime(hour, minute), Qt::LocalTime);
}

// Takes local times but stores UTC, so the texts expected below also prove the conversion back to
// local time. An empty component list is the default.
MaintenanceWindow window(const QString& id, QDateTime start, QDateTime end, QStringList components = {})
{
    MaintenanceWindow w;
    w.id = id;
    w.message = QStringLiteral("Database move");
    w.components = std::move(components);
    w.startsAt = start.toUTC();
    w.endsAt = end.toUTC();
    return w;
}

// Without a generated time the snapshot has no age. The outage checks pass one, since an outage
// report is shown only while it is fresh.
ServiceStatusSnapshot snapshotWith(OverallStatus overall, QList<MaintenanceWindow> active,
                                   QList<MaintenanceWindow> upcoming = {}, std::optional<QDateTime> generated = {})
{
    ServiceStatusSnapshot s;
    s.overall = overall;
    s.activeMaintenance = std::move(active);
    s.upcomingMaintenance = std::move(upcoming);
    s.generatedAt = generated;
    return s;
}

TEST(ServiceNotices, DayWordsAndTimeRanges)
{
    // The first argument is the start, the second is now. The same 1:00 AM start reads "tonight"
    // at 8 PM the evening before, "today" at half past midnight, and "tomorrow" at 10 AM the day
    // before.
    EXPECT_EQ(maintenanceDayWord(at(11, 1), at(10, 20)), QStringLiteral("tonight"));
    EXPECT_EQ(maintenanceDayWord(at(11, 1), at(11, 0, 30)), QStringLiteral("today"));
    EXPECT_EQ(maintenanceDayWord(at(11, 1), at(10, 10)), QStringLiteral("tomorrow"));
    // On the same day the hour of the start decides: 7 PM is "tonight", 9 AM is "today". Three
    // days ahead the date is given instead.
    EXPECT_EQ(maintenanceDayWord(at(10, 19), at(10, 10)), QStringLiteral("tonight"));
    EXPECT_EQ(maintenanceDayWord(at(10, 9), at(10, 8)), QStringLiteral("today"));
    EXPECT_EQ(maintenanceDayWord(at(13, 9), at(10, 8)), QStringLiteral("on Jun 13"));
    // AM or PM is written once when both ends share it, and at both ends when the range crosses
    // midnight or noon.
    EXPECT_EQ(maintenanceTimeRange(at(11, 1), at(11, 3)), QStringLiteral("1:00\u20133:00 AM"));
    EXPECT_EQ(maintenanceTimeRange(at(10, 23), at(11, 1)), QStringLiteral("11:00 PM\u20131:00 AM"));
    EXPECT_EQ(maintenanceTimeRange(at(10, 11), at(10, 13)), QStringLiteral("11:00 AM\u20131:00 PM"));
}

TEST(ServiceNotices, MaintenanceBeforeOutageBeforeUpcoming)
{
    const QDateTime now = at(10, 12);
    const MaintenanceWindow shortOne = window(QStringLiteral("m1"), at(10, 11), at(10, 13));
    const MaintenanceWindow longOne = window(QStringLiteral("m2"), at(10, 11), at(12, 2));
    // Everything competes at once: an outage reported an hour ago and two active windows.
    // Maintenance wins, and of the windows m2 does, since it ends on June 12 and m1 at 1 PM today.
    const ServiceStatusSnapshot s = snapshotWith(OverallStatus::outage, {shortOne, longOne}, {}, now.addSecs(-3600));

    std::optional<ServiceNotice> n = statusNoticeFor(s, {}, now);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id, QStringLiteral("m2")) << "the window that ends last";
    EXPECT_EQ(n->kind, ServiceNoticeKind::activeMaintenance);
    EXPECT_EQ(n->text, QStringLiteral("Online services are down for planned maintenance until Jun 12, 2:00 AM. "
                                      "Renaming and your library still work."));
    EXPECT_EQ(n->detail, QStringLiteral("Database move"));

    // With both windows dismissed the outage is next in line. Its id carries the day, so
    // dismissing it lasts for that day only.
    n = statusNoticeFor(s, {QStringLiteral("m1"), QStringLiteral("m2")}, now);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->kind, ServiceNoticeKind::outage);
    EXPECT_EQ(n->id, QStringLiteral("outage-2026-06-10"));
    EXPECT_FALSE(n->detail);

    // A stale outage report is not shown; a dismissed one comes back the next day.
    EXPECT_FALSE(statusNoticeFor(snapshotWith(OverallStatus::outage, {}, {}, now.addSecs(-3 * 3600)), {}, now));
    // The same snapshot and the same dismissed id serve both checks. At 11:50 PM the id still
    // matches; twenty minutes later the day is June 11, the id differs and the notice returns.
    const ServiceStatusSnapshot ongoing = snapshotWith(OverallStatus::outage, {}, {}, at(11, 0, 5));
    EXPECT_FALSE(statusNoticeFor(ongoing, {QStringLiteral("outage-2026-06-10")}, at(10, 23, 50)));
    EXPECT_TRUE(statusNoticeFor(ongoing, {QStringLiteral("outage-2026-06-10")}, at(11, 0, 10)));
    // Unknown status says nothing at all.
    EXPECT_FALSE(statusNoticeFor(snapshotWith(OverallStatus::unknown, {longOne}), {}, now));
}

TEST(ServiceNotices, UpcomingWithinADayAndItsClosingSentence)
{
    const QDateTime now = at(10, 20);
    const MaintenanceWindow soon = window(QStringLiteral("u1"), at(11, 1), at(11, 3));
    // Starts 25 hours from now, just past the one-day limit, and is listed first below so that
    // position alone cannot make soon win.
    const MaintenanceWindow tooFar = window(QStringLiteral("u2"), now.addSecs(25 * 3600), now.addSecs(26 * 3600));
    std::optional<ServiceNotice> n =
        statusNoticeFor(snapshotWith(OverallStatus::operational, {}, {tooFar, soon}), {}, now);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id, QStringLiteral("u1"));
    EXPECT_EQ(n->kind, ServiceNoticeKind::upcomingMaintenance);
    EXPECT_TRUE(n->text.startsWith(QStringLiteral("Planned maintenance tonight 1:00\u20133:00 AM. ")));
    EXPECT_FALSE(n->text.endsWith(QStringLiteral("Some online services will pause.")));

    // Starts 23 hours from now, still inside the limit. Naming the support component changes the
    // closing sentence, which the window without components did not get.
    const MaintenanceWindow other =
        window(QStringLiteral("u3"), now.addSecs(23 * 3600), now.addSecs(24 * 3600), {QStringLiteral("support")});
    n = statusNoticeFor(snapshotWith(OverallStatus::operational, {}, {other}), {}, now);
    ASSERT_TRUE(n);
    EXPECT_TRUE(n->text.endsWith(QStringLiteral("Some online services will pause.")));
    EXPECT_FALSE(statusNoticeFor(snapshotWith(OverallStatus::operational, {}, {tooFar}), {}, now));
}

TEST(ServiceNotices, AnnouncementNeedsPlexAndEnds)
{
    const QList<Announcement> built = builtInAnnouncements(QUrl(QStringLiteral("https://pelorin.app")));
    ASSERT_EQ(built.size(), 1);
    // The third argument says whether Plex is connected. Without it the announcement is withheld
    // even though its time has not run out.
    EXPECT_FALSE(announcementNotice(built, {}, false, at(10, 12)));
    const std::optional<ServiceNotice> n = announcementNotice(built, {}, true, at(10, 12));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id, QStringLiteral("plex-tvdb-to-tmdb-2026"));
    EXPECT_EQ(n->linkAddress, QStringLiteral("https://pelorin.app/plex-tvdb-to-tmdb"));
    // The end is exclusive: at midnight on March 1, 2027 the announcement is gone, one second
    // earlier it still shows.
    const QDateTime end(QDate(2027, 3, 1), QTime(0, 0), Qt::LocalTime);
    EXPECT_FALSE(announcementNotice(built, {}, true, end));
    EXPECT_TRUE(announcementNotice(built, {}, true, end.addSecs(-1)));
    EXPECT_FALSE(announcementNotice(built, {QStringLiteral("plex-tvdb-to-tmdb-2026")}, true, at(10, 12)));
}

TEST(ServiceNotices, DismissalStoreKeepsTheNewestTwenty)
{
    MemoryPreferences prefs;
    QStringList stored;
    for (int i = 0; i < 25; ++i)
        stored << QStringLiteral("id%1").arg(i);
    // One id of 81 characters, too long to be accepted, placed among the first twenty.
    stored[3] = QString(81, u'x');
    kDismissedStatusNoticesKey.storeLater(prefs, stored);
    DismissedIdStore store(&prefs, kDismissedStatusNoticesKey);
    // The cut to twenty comes before the length check: id0 to id19 are taken and the long one at
    // index 3 dropped, which leaves 19. The place is not refilled, so id20 stays out.
    EXPECT_EQ(store.ids().size(), 19) << "the first 20 stored, less the one too long";
    EXPECT_FALSE(store.contains(QStringLiteral("id20")));
    // 19 and one make 20; the second add would make 21, so id0 goes from the front.
    store.add(QStringLiteral("new1"));
    store.add(QStringLiteral("new2"));
    EXPECT_EQ(store.ids().size(), 20);
    EXPECT_FALSE(store.contains(QStringLiteral("id0"))) << "the oldest is forgotten";
    EXPECT_TRUE(store.contains(QStringLiteral("new2")));
    EXPECT_EQ(kDismissedStatusNoticesKey.stored(prefs)->size(), 20);
    // A second store on the same preferences shows that add writes through and does not just
    // change memory.
    DismissedIdStore again(&prefs, kDismissedStatusNoticesKey);
    EXPECT_TRUE(again.contains(QStringLiteral("new1")));
}

TEST(ServiceStatusBannerHost, DismissingShowsTheNextNoticeOrNone)
{
    MemoryPreferences prefs;
    QList<QUrl> opened;
    ServiceStatusBannerHost::Deps deps;
    deps.preferences = &prefs;
    deps.site = QUrl(QStringLiteral("https://pelorin.app"));
    deps.statusPage = QUrl(QStringLiteral("https://status.pelorin.app"));
    // Completes without suspending, so the banner is already there when the constructor returns
    // and the test needs no event loop.
    deps.hasPlexConnection = []() -> QCoro::Task<bool> { co_return true; };
    deps.openUrl = [&opened](const QUrl& u) { opened << u; };
    // A fixed day before the announcement ends; with the real clock the test would start to fail
    // in March 2027.
    deps.now = [] { return QDateTime(QDate(2026, 6, 10), QTime(12, 0), Qt::LocalTime); };
    auto* content = new QWidget;
    ServiceStatusBannerHost host(content, deps);
    ASSERT_TRUE(host.banner());
    EXPECT_EQ(host.banner()->notice().kind, ServiceNoticeKind::announcement);
    ASSERT_TRUE(host.banner()->linkButton());
    EXPECT_EQ(host.banner()->linkButton()->text(), QStringLiteral("How to switch"));
    host.banner()->linkButton()->click();
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://pelorin.app/plex-tvdb-to-tmdb"))}));

    host.banner()->dismissButton()->click();
    // No other notice is waiting, so the banner goes away altogether. The id is saved under the
    // announcements key, apart from the status notices, and the content widget stays in place.
    EXPECT_FALSE(host.banner());
    EXPECT_EQ(kDismissedAnnouncementsKey.stored(prefs), QStringList({"plex-tvdb-to-tmdb-2026"}));
    EXPECT_EQ(host.content(), content);
}

}  // namespace
