// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/log/Log.h"
#include "jobs/watch/DriveTriggerWatcher.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace pel;

namespace drive_watcher_test {

const QDateTime kStart(QDate(2026, 3, 1), QTime(9, 0));

RemovableDrive drive(const QString& serial, int partition, const QString& mount = {})
{
    RemovableDrive d;
    d.serial = serial;
    d.partition = partition;
    d.mountPoint = mount;
    return d;
}

PipelineTrigger driveTrigger(qint64 id, const QString& serial, int partition = 0)
{
    PipelineTrigger t;
    t.id = id;
    t.templateId = 1;
    t.kind = PipelineTriggerKind::driveAttached;
    t.serial = serial;
    t.partition = partition;
    t.createdAt = kStart.addDays(-1);
    return t;
}

class FakeLister final : public DriveLister {
public:
    QList<RemovableDrive> drives;
    int calls = 0;
    QCoro::Task<QList<RemovableDrive>> listRemovableDrives() override
    {
        ++calls;
        co_return QList<RemovableDrive>(drives);
    }
};

// The by-id folder and mount table as files, a clock moved by hand, the
// triggers in memory; a fire records the trigger's run as the real one does.
struct World {
    test::TempDir dir;
    FakeLister lister;
    QList<PipelineTrigger> triggers;
    QDateTime time = kStart;
    QList<QPair<qint64, RemovableDrive>> fired;
    QString fireError;
    std::shared_ptr<QPromise<void>> holdFire;
    std::shared_ptr<QPromise<void>> holdList;
    int listCalls = 0;
    std::unique_ptr<DriveTriggerWatcher> watcher;

    World()
    {
        QDir().mkpath(byId());
        writeMounts({QStringLiteral("sysfs /sys sysfs rw 0 0"), QStringLiteral("/dev/sda1 / ext4 rw 0 0")});
        DriveTriggerWatcherOptions o;
        o.lister = &lister;
        o.byIdFolder = byId();
        o.mountsFile = mounts();
        o.clock = [this] { return time; };
        o.listTriggers = [this]() -> QCoro::Task<QList<PipelineTrigger>> {
            ++listCalls;
            if (holdList) {
                QFuture<void> f = holdList->future();
                co_await f;
            }
            co_return QList<PipelineTrigger>(triggers);
        };
        o.fire = [this](PipelineTrigger t, RemovableDrive d) -> QCoro::Task<> {
            fired.append({t.id, d});
            if (holdFire) {
                QFuture<void> f = holdFire->future();
                co_await f;
            }
            if (!fireError.isEmpty())
                throw std::runtime_error(fireError.toStdString());
            for (PipelineTrigger& stored : triggers)
                if (stored.id == t.id)
                    stored.lastFiredAt = time;
        };
        watcher = std::make_unique<DriveTriggerWatcher>(std::move(o));
    }
    QString byId() const { return dir.filePath(QStringLiteral("by-id")); }
    QString mounts() const { return dir.filePath(QStringLiteral("mounts")); }
    void writeMounts(const QStringList& lines) const
    {
        QFile f(mounts());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    // Plugs a drive in: its by-id entry, its mount line and its listing.
    void plug(const RemovableDrive& d)
    {
        QFile f(byId() + QStringLiteral("/usb-Maker_") + d.serial.trimmed() + QStringLiteral("-0:0-part") +
                QString::number(d.partition));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        lister.drives.append(d);
    }
    void unplugAll()
    {
        QDir(byId()).removeRecursively();
        QDir().mkpath(byId());
        lister.drives.clear();
    }
    // One poll, a minute after the last.
    void poll()
    {
        time = time.addSecs(60);
        test::await(watcher->pollDrives());
        QTest::qWait(0);
    }
    QList<qint64> firedIds() const
    {
        QList<qint64> ids;
        for (const auto& f : fired)
            ids.append(f.first);
        return ids;
    }
};

TEST(DriveTriggerWatcherTest, FingerprintReadsDeviceNamesAndMountedDevices)
{
    test::TempDir dir;
    const QString byId = dir.filePath(QStringLiteral("by-id"));
    for (const char* name : {"usb-B_2-0:0", "ata-Disk_1", "mmc-SD_3", "usb-A_1-0:0-part1", "wwn-0x5"})
        dir.write(QStringLiteral("by-id/") + QString::fromLatin1(name));
    const QString mounts = dir.write(QStringLiteral("mounts"),
                                     "proc /proc proc rw 0 0\n/dev/sdb1 /media/usb vfat rw 0 0\n"
                                     "tmpfs /run tmpfs rw 0 0\n/dev/sda2 / ext4 rw 0 0\n");
    EXPECT_EQ(readDrivesFingerprint(byId, mounts),
              QStringLiteral("mmc-SD_3|usb-A_1-0:0-part1|usb-B_2-0:0#/dev/sdb1 /media/usb vfat rw 0 0|"
                             "/dev/sda2 / ext4 rw 0 0"));
    // No by-id folder: its part is empty.
    EXPECT_EQ(readDrivesFingerprint(dir.filePath(QStringLiteral("none")), mounts),
              QStringLiteral("#/dev/sdb1 /media/usb vfat rw 0 0|/dev/sda2 / ext4 rw 0 0"));
    EXPECT_THROW(readDrivesFingerprint(byId, dir.filePath(QStringLiteral("no-mounts"))), std::runtime_error);
    EXPECT_EQ(driveKey(QStringLiteral("  ABC123 "), 1), QStringLiteral("abc123#1"));
}

TEST(DriveTriggerWatcherTest, NothingIsReadWithoutAnEnabledDriveTrigger)
{
    LogCapture log;
    World w;
    QFile::remove(w.mounts());
    PipelineTrigger off = driveTrigger(1, QStringLiteral("ABC"));
    off.enabled = false;
    PipelineTrigger schedule = driveTrigger(2, QStringLiteral("ABC"));
    schedule.kind = PipelineTriggerKind::schedule;
    w.triggers = {off, schedule};
    w.plug(drive(QStringLiteral("ABC"), 1));
    w.poll();
    EXPECT_EQ(w.lister.calls, 0);
    EXPECT_FALSE(log.contains(QStringLiteral("fingerprint")));
    EXPECT_TRUE(w.fired.isEmpty());
    EXPECT_TRUE(w.watcher->currentDrives().isEmpty());
}

TEST(DriveTriggerWatcherTest, ADriveFiresOncePerAppearance)
{
    World w;
    w.triggers = {driveTrigger(1, QStringLiteral("ABC123"))};
    w.poll();
    EXPECT_EQ(w.lister.calls, 1);  // the first poll lists
    EXPECT_TRUE(w.fired.isEmpty());

    w.plug(drive(QStringLiteral("ABC123"), 1, QStringLiteral("/media/a")));
    w.poll();
    ASSERT_EQ(w.firedIds(), QList<qint64>{1});
    EXPECT_EQ(w.fired.first().second.mountPoint, QStringLiteral("/media/a"));
    EXPECT_EQ(w.watcher->currentDrives().size(), 1);

    // Still attached, nothing changed: no listing, no second fire.
    w.poll();
    w.poll();
    EXPECT_EQ(w.lister.calls, 2);
    EXPECT_EQ(w.fired.size(), 1);

    // Unplugged and plugged back: a new appearance.
    w.unplugAll();
    w.poll();
    EXPECT_TRUE(w.watcher->currentDrives().isEmpty());
    w.plug(drive(QStringLiteral("ABC123"), 1));
    w.poll();
    EXPECT_EQ(w.firedIds(), (QList<qint64>{1, 1}));
    EXPECT_EQ(w.watcher->firesInFlight(), 0);
}

TEST(DriveTriggerWatcherTest, ADriveAttachedAtStartFiresTriggersThatRanBefore)
{
    World w;
    w.plug(drive(QStringLiteral("OLD"), 1));
    w.plug(drive(QStringLiteral("NEW"), 1));
    PipelineTrigger ranBefore = driveTrigger(1, QStringLiteral("OLD"));
    ranBefore.lastFiredAt = kStart.addSecs(-3600);
    PipelineTrigger ranSince = driveTrigger(2, QStringLiteral("NEW"));
    ranSince.lastFiredAt = kStart.addSecs(30);  // after the watcher was made
    w.triggers = {ranBefore, ranSince};
    w.poll();
    EXPECT_EQ(w.firedIds(), QList<qint64>{1});
}

TEST(DriveTriggerWatcherTest, SerialsAndPartitionsMatchAsTheTriggerSays)
{
    World w;
    w.poll();  // nothing attached yet
    w.triggers = {driveTrigger(1, QStringLiteral(" abc123 "), 0), driveTrigger(2, QStringLiteral("ABC123"), 2),
                  driveTrigger(3, QStringLiteral("ABC123"), 3), driveTrigger(4, QStringLiteral("abc12"), 0)};
    w.plug(drive(QStringLiteral("Abc123"), 1, QStringLiteral("/media/one")));
    w.plug(drive(QStringLiteral("ABC123 "), 2, QStringLiteral("/media/two")));
    w.poll();
    ASSERT_EQ(w.firedIds(), (QList<qint64>{1, 2}));
    // Partition 0: the first listed partition.
    EXPECT_EQ(w.fired[0].second.mountPoint, QStringLiteral("/media/one"));
    EXPECT_EQ(w.fired[1].second.mountPoint, QStringLiteral("/media/two"));
}

TEST(DriveTriggerWatcherTest, OverlapsFailuresAndFiresInFlight)
{
    LogCapture log;
    World w;
    w.triggers = {driveTrigger(1, QStringLiteral("ABC"))};
    w.poll();

    // A poll started while one runs does nothing.
    w.holdList = std::make_shared<QPromise<void>>();
    w.holdList->start();
    QCoro::Task<> first = w.watcher->pollDrives();
    test::await(w.watcher->pollDrives());
    EXPECT_EQ(w.listCalls, 2);
    w.holdList->finish();
    w.holdList.reset();
    test::await(std::move(first));

    // A fire still running is not started again.
    w.plug(drive(QStringLiteral("ABC"), 1));
    w.holdFire = std::make_shared<QPromise<void>>();
    w.holdFire->start();
    w.poll();
    w.poll();
    EXPECT_EQ(w.fired.size(), 1);
    EXPECT_EQ(w.watcher->firesInFlight(), 1);

    // A failing fire is logged, and fires again at a later poll.
    w.fireError = QStringLiteral("store locked");
    w.holdFire->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.watcher->firesInFlight() == 0; }, 5000));
    EXPECT_TRUE(log.contains(QStringLiteral("drive trigger 1: fire failed: store locked")));
    w.holdFire.reset();
    w.fireError.clear();
    w.poll();
    EXPECT_EQ(w.fired.size(), 2);
    w.poll();
    EXPECT_EQ(w.fired.size(), 2);

    // The mount table unreadable: logged, the poll goes on with "".
    QFile::remove(w.mounts());
    w.poll();
    EXPECT_TRUE(log.contains(QStringLiteral("removable drives: fingerprint failed: cannot read ")));
}

TEST(DriveTriggerWatcherTest, AFailedPollIsLoggedAndTheNextStartsAfresh)
{
    LogCapture log;
    World w;
    bool failing = true;
    DriveTriggerWatcherOptions o;
    o.lister = &w.lister;
    o.byIdFolder = w.byId();
    o.mountsFile = w.mounts();
    o.listTriggers = [&failing, &w]() -> QCoro::Task<QList<PipelineTrigger>> {
        if (failing)
            throw std::runtime_error("triggers table locked");
        co_return QList<PipelineTrigger>(w.triggers);
    };
    DriveTriggerWatcher watcher(std::move(o));
    w.triggers = {driveTrigger(1, QStringLiteral("ABC"))};
    test::await(watcher.pollDrives());
    EXPECT_TRUE(log.contains(QStringLiteral("drive trigger: poll failed: triggers table locked")));
    failing = false;
    test::await(watcher.pollDrives());
    EXPECT_EQ(w.lister.calls, 1);
    EXPECT_FALSE(watcher.isStarted());
}

}  // namespace drive_watcher_test
