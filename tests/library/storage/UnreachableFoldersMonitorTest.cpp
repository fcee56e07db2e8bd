// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor over real storage checks of temporary folders that go away
// and come back.
#include "core/notify/NotificationSink.h"
#include "library/storage/UnreachableFoldersMonitor.h"
#include "tests/library/storage/StorageTestSources.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Follows what the monitor tells its user while real temporary folders vanish and return. A check
// runs through the health, the monitor compares its result with what it has already told, and the
// news reaches this sink as an event. The sink records an event before it may throw, so a failed
// send is still counted. Fixture ties these parts together, and folders and sources must be set up
// before make(), because the monitor compares a finished check as soon as it is built.
class RecordingSink final : public NotificationSink {
public:
    QList<QVariantMap> events;
    bool fail = false;
    QCoro::Task<> notify(QString event, QVariantMap details) override
    {
        EXPECT_EQ(event, QStringLiteral("storageUnreachable"));
        events.append(details);
        if (fail)
            throw std::runtime_error("endpoint refused");
        co_return;
    }
};

// Each check a millisecond later than the one before, so no two checks share a time.
StorageHealth::Clock steppingClock()
{
    // The time is shared through the pointer, so copies of the clock advance together instead of
    // each starting over.
    auto t = std::make_shared<QDateTime>(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
    return [t] {
        *t = t->addMSecs(1);
        return *t;
    };
}

// The monitor is declared last and so destroyed first, while the health and the sink it was given
// still exist. The links capture this, so a Fixture must stay where it was created.
struct Fixture {
    test::TempDir dir;
    test::LibraryRootsOnly sources;
    StorageHealth health{{}, steppingClock()};
    RecordingSink sink;
    int withdrawn = 0;
    std::unique_ptr<UnreachableFoldersMonitor> monitor;

    QString folder(const QString& name) { return dir.filePath(name); }
    void make() { monitor = std::make_unique<UnreachableFoldersMonitor>(health, links()); }
    UnreachableFoldersMonitor::Links links()
    {
        UnreachableFoldersMonitor::Links l;
        // The check runs on the fixture's own sources; a test with other sources has to call
        // health.run() itself.
        l.recheck = [this]() -> QCoro::Task<> { co_await health.run(sources); };
        l.notifications = &sink;
        l.withdrawStickyNotices = [this] { ++withdrawn; };
        return l;
    }
    void check() { test::await(monitor->recheck()); }
};

}  // namespace

TEST(UnreachableFoldersMonitor, TellsOnceWhenFoldersGoAndOnceWhenTheyComeBack)
{
    Fixture f;
    const QString films = f.folder(QStringLiteral("Films"));
    const QString shows = f.folder(QStringLiteral("Shows"));
    const QString music = f.folder(QStringLiteral("Music"));
    for (const QString& p : {films, shows, music})
        QDir().mkpath(p);
    f.sources.roots = {films, shows, music};
    // Removed before the first check, so the monitor has not seen this folder reachable and must
    // still report it.
    QDir(films).removeRecursively();
    f.make();
    EXPECT_TRUE(f.sink.events.isEmpty()) << "no check has finished yet";

    f.check();
    ASSERT_EQ(f.sink.events.size(), 1);
    EXPECT_EQ(f.sink.events[0].value(QStringLiteral("state")).toString(), QStringLiteral("unreachable"));
    EXPECT_EQ(f.sink.events[0].value(QStringLiteral("folders")).toStringList(), QStringList{films});
    EXPECT_EQ(f.sink.events[0].value(QStringLiteral("reasons")).toStringList(),
              QStringList{QStringLiteral("Folder not found")});
    // Sticky notices are withdrawn only when folders come back, not when one goes.
    EXPECT_EQ(f.withdrawn, 0);
    EXPECT_FALSE(f.monitor->state().checking);
    EXPECT_EQ(f.monitor->state().folders.size(), 3);

    // The same folder still gone: nothing new to tell.
    f.check();
    EXPECT_EQ(f.sink.events.size(), 1);

    // A second folder goes: an event with that folder alone.
    QDir(shows).removeRecursively();
    f.check();
    ASSERT_EQ(f.sink.events.size(), 2);
    EXPECT_EQ(f.sink.events[1].value(QStringLiteral("folders")).toStringList(), QStringList{shows});

    // Both come back: one "back" event with the paths as configured, and
    // the sticky notices are withdrawn first.
    QDir().mkpath(films);
    QDir().mkpath(shows);
    f.check();
    ASSERT_EQ(f.sink.events.size(), 3);
    EXPECT_EQ(f.sink.events[2].value(QStringLiteral("state")).toString(), QStringLiteral("back"));
    QStringList back = f.sink.events[2].value(QStringLiteral("folders")).toStringList();
    // Both lists are sorted, so the test does not depend on the order in which returning folders
    // are named.
    back.sort();
    QStringList expected{films, shows};
    expected.sort();
    EXPECT_EQ(back, expected);
    // Reasons belong to folders that are gone; a "back" event has none.
    EXPECT_FALSE(f.sink.events[2].contains(QStringLiteral("reasons")));
    EXPECT_EQ(f.withdrawn, 1);

    // Everything reachable again: quiet.
    f.check();
    EXPECT_EQ(f.sink.events.size(), 3);
    EXPECT_EQ(f.withdrawn, 1);
}

TEST(UnreachableFoldersMonitor, AMonitorMadeAfterACheckComparesItOnceAndAFailedSendIsNotRepeated)
{
    Fixture f;
    const QString films = f.folder(QStringLiteral("Films"));
    f.sources.roots = {films};
    // The folder was not created, so this check already ends with a problem before there is a
    // monitor to hear of it.
    test::await(f.health.run(f.sources));
    // Has to be set before make(), because the first event is sent while the monitor is being
    // built.
    f.sink.fail = true;
    f.make();
    ASSERT_EQ(f.sink.events.size(), 1) << "the finished check is compared when the monitor is made";
    // A change that is not a new check (the health tells its listeners
    // again) compares nothing, and the failed send is not repeated.
    emit f.health.changed();
    EXPECT_EQ(f.sink.events.size(), 1);
    f.check();
    // Even a new check does not send again: the folder counts as told once the attempt was made.
    EXPECT_EQ(f.sink.events.size(), 1);
}

TEST(UnreachableFoldersMonitor, AnAcceptedEmptyFolderIsToldAgainWhenItGoesForAnotherReason)
{
    Fixture f;
    const QString shows = f.folder(QStringLiteral("Shows"));
    QDir().mkpath(shows);
    class Indexed : public test::LibraryRootsOnly {
    public:
        // Claims 4 indexed files for any folder, which turns an existing but empty one into
        // emptyButIndexed.
        QCoro::Task<qint64> indexedFilesInPathRange(const QString&, const QString&) override { co_return 4; }
    } sources;
    sources.roots = {shows};
    f.make();
    // Run directly, because check() would use the fixture's own sources, which have no folders
    // here.
    test::await(f.health.run(sources));
    ASSERT_EQ(f.sink.events.size(), 1);
    EXPECT_EQ(f.sink.events[0].value(QStringLiteral("reasons")).toStringList(),
              QStringList{QStringLiteral("Empty, but files are indexed there")});

    // Accepting covers emptiness alone. Once the folder itself is gone the reason is a different
    // one, so a second event follows below.
    f.monitor->acceptEmptyFolder(shows);
    EXPECT_FALSE(f.health.entries().value(0).problem.has_value()) << "the row goes at once";
    test::await(f.health.run(sources));
    EXPECT_EQ(f.sink.events.size(), 1) << "an accepted empty folder is not reported again, nor as back";

    QDir(shows).removeRecursively();
    test::await(f.health.run(sources));
    ASSERT_EQ(f.sink.events.size(), 2);
    EXPECT_EQ(f.sink.events[1].value(QStringLiteral("state")).toString(), QStringLiteral("unreachable"));
    EXPECT_EQ(f.sink.events[1].value(QStringLiteral("reasons")).toStringList(),
              QStringList{QStringLiteral("Folder not found")});
}
