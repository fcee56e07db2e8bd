// SPDX-License-Identifier: GPL-3.0-or-later
// The drive watcher over a fake mount source: drives attached, moved,
// detached and attached again, and the fingerprint it reads from the system.
#include <gtest/gtest.h>

#include "pipelines/triggers/DriveWatcher.h"
#include "pipelines/triggers/RemovableDrives.h"

#include <QFile>
#include <QTemporaryDir>

using namespace pel;

namespace {

// Every clock value in these tests is counted from this fixed moment, so no result depends on when
// the suite runs.
const QDateTime kStart(QDate(2026, 5, 1), QTime(9, 0));

// Built a day before kStart and never fired, so no drive in these tests was attached before its
// trigger existed. Serial and partition together say which drive it waits for.
PipelineTrigger driveTrigger(qint64 id, const QString& serial, int partition, bool enabled = true)
{
    PipelineTrigger t;
    t.id = id;
    t.templateId = 1;
    t.kind = PipelineTriggerKind::driveAttached;
    t.enabled = enabled;
    t.serial = serial;
    t.partition = partition;
    t.createdAt = kStart.addDays(-1);
    return t;
}

// The braces fill RemovableDrive by position: serial, model, mount point, size, partition, label.
// Model, size and label stay empty because the watcher tests don't look at them.
RemovableDrive drive(const QString& serial, int partition, const QString& mountPoint)
{
    return RemovableDrive{serial, QString(), mountPoint, std::nullopt, partition, QString()};
}

// What the system would say, set by the test; firing records the time as the
// store does. The answers are copies: `co_return member;` would move them out.
struct FakeSystem {
    QDateTime now = kStart;
    QList<PipelineTrigger> triggers;
    QString fingerprint;
    bool fingerprintFails = false;
    QList<RemovableDrive> attached;
    // Counts the attempts, failed ones included, which lets a test prove that a poll stopped
    // before reading anything.
    int fingerprints = 0;
    int listings = 0;
    QStringList fired;  // "<id> <mount point>"

    // The lambdas keep a pointer to this object, so it must stay where it is and outlive the
    // watcher; the test declares it first for that reason. None of them awaits anything and QCoro
    // tasks start running when called, so each answer is ready on return and a test can check
    // results right after poll().
    DriveWatcher::Sources sources()
    {
        DriveWatcher::Sources s;
        s.triggers = [this]() -> QCoro::Task<QList<PipelineTrigger>> { co_return QList<PipelineTrigger>(triggers); };
        s.fingerprint = [this]() -> QCoro::Task<QString> {
            ++fingerprints;
            // Thrown inside a coroutine, the exception is kept in the task and comes out where the
            // task is awaited, not at the call.
            if (fingerprintFails)
                throw std::runtime_error("no /proc");
            co_return QString(fingerprint);
        };
        s.drives = [this]() -> QCoro::Task<QList<RemovableDrive>> {
            ++listings;
            co_return QList<RemovableDrive>(attached);
        };
        s.fire = [this](PipelineTrigger t, QString mountPoint) -> QCoro::Task<> {
            fired << QString::number(t.id) + u' ' + mountPoint;
            // The trigger arrives as a copy, so the time has to be written to the stored one with
            // the same id for the next poll to see it.
            for (PipelineTrigger& mine : triggers)
                if (mine.id == t.id)
                    mine.lastFiredAt = now;
            co_return;
        };
        s.clock = [this] { return now; };
        return s;
    }
    // Ten seconds is also the polling interval the drive editor's text promises.
    void later() { now = now.addSecs(10); }
};

}  // namespace

// Walks one watcher through a whole sequence by calling poll() by hand. The steps build on each
// other: the listing and firing counts are running totals, so a step put in between shifts all the
// later expectations.
TEST(DriveWatcher, EachAttachmentFiresItsTriggersOnce)
{
    FakeSystem sys;
    sys.triggers = {driveTrigger(1, QStringLiteral("STICK42"), 0), driveTrigger(2, QStringLiteral("stick42"), 2),
                    driveTrigger(3, QStringLiteral("STICK42"), 0, false), driveTrigger(4, QStringLiteral("OTHER"), 0)};
    // Attached before the program started.
    sys.fingerprint = QStringLiteral("usb-stick#/dev/sdb1 /media/a");
    // Padding and mixed case are deliberate: the serial still has to match the STICK42 of trigger
    // 1.
    sys.attached = {drive(QStringLiteral(" Stick42 "), 1, QStringLiteral("/media/a"))};
    DriveWatcher watcher(sys.sources());
    EXPECT_FALSE(watcher.started()) << "nothing polls until started";

    sys.later();
    watcher.poll();
    EXPECT_EQ(sys.fired, QStringList{QStringLiteral("1 /media/a")})
        << "partition 0 matches any partition; 2 only the second; a switched-off trigger never";
    EXPECT_EQ(watcher.firing(), 0);
    EXPECT_FALSE(watcher.busy());

    sys.later();
    watcher.poll();
    // The counter stays at 1 because the second poll compares fingerprints before it asks for the
    // drives, and they are equal.
    EXPECT_EQ(sys.listings, 1) << "an unchanged fingerprint lists nothing";
    EXPECT_EQ(sys.fired.size(), 1) << "once per attachment";

    // Mounted elsewhere: listed again, the same drive, nothing fires.
    sys.fingerprint = QStringLiteral("usb-stick#/dev/sdb1 /media/b");
    // Both the mount point and the spelling of the serial differ from the first listing. Neither
    // makes it a new attachment, or trigger 1 would fire a second time here.
    sys.attached = {drive(QStringLiteral("STICK42"), 1, QStringLiteral("/media/b"))};
    sys.later();
    watcher.poll();
    EXPECT_EQ(sys.listings, 2);
    EXPECT_EQ(sys.fired.size(), 1);

    // Taken out, then its second partition attached.
    sys.fingerprint = QStringLiteral("#");
    sys.attached = {};
    sys.later();
    // This poll has to see the empty listing. It is how the watcher learns that the drive is gone
    // before it comes back.
    watcher.poll();
    sys.fingerprint = QStringLiteral("usb-stick#/dev/sdb2 /media/c");
    sys.attached = {drive(QStringLiteral("STICK42"), 2, QStringLiteral("/media/c"))};
    sys.later();
    watcher.poll();
    // Trigger 1 takes whichever partition appears and so fires again, while trigger 2 gets its
    // first match. Both fire in one poll, in the order of the trigger list.
    EXPECT_EQ(sys.fired,
              (QStringList{QStringLiteral("1 /media/a"), QStringLiteral("1 /media/c"), QStringLiteral("2 /media/c")}));

    // A fingerprint that cannot be read counts as empty: the drives are listed again.
    sys.fingerprintFails = true;
    sys.later();
    watcher.poll();
    // One listing each for the first poll, the move, the removal, the second partition and the
    // failed read makes five. The quiet second poll added none.
    EXPECT_EQ(sys.listings, 5);
    // The drive was still attached in the fresh listing, so a failed read must not look like a new
    // attachment.
    EXPECT_EQ(sys.fired.size(), 3);
    EXPECT_FALSE(watcher.busy());

    // Without drive triggers nothing is read at all.
    const int fingerprints = sys.fingerprints;
    // The only trigger left is switched off, which counts as having none.
    sys.triggers = {driveTrigger(3, QStringLiteral("STICK42"), 0, false)};
    watcher.poll();
    EXPECT_EQ(sys.fingerprints, fingerprints);

    watcher.start();
    // A second start() is allowed and leaves the watcher started.
    watcher.start();
    EXPECT_TRUE(watcher.started());
}

// Serials are compared whole, without regard to case or outer spaces. Zero is a wildcard only on
// the trigger's side: a trigger for partition 1 does not take a drive reported as partition 0, and
// ABC12 does not match ABC123 although it is a prefix of it.
TEST(DriveWatcher, MatchesBySerialAndPartition)
{
    struct Case {
        const char* triggerSerial;
        int triggerPartition;
        const char* driveSerial;
        int drivePartition;
        bool matches;
    } cases[] = {
        {"ABC123", 0, "abc123", 3, true},  {" abc123", 2, "ABC123 ", 2, true}, {"ABC123", 2, "ABC123", 1, false},
        {"ABC123", 1, "ABC123", 0, false}, {"ABC12", 0, "ABC123", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driveMatches(driveTrigger(1, QString::fromLatin1(c.triggerSerial), c.triggerPartition),
                               drive(QString::fromLatin1(c.driveSerial), c.drivePartition, QStringLiteral("/m"))),
                  c.matches)
            << c.triggerSerial << "#" << c.triggerPartition << " vs " << c.driveSerial << "#" << c.drivePartition;
}

// The fingerprint is two lists joined by a hash sign: the names of USB and memory card links, then
// the mount lines whose source is under /dev. Plain files in a temporary folder stand in for the
// system's own.
TEST(DriveWatcher, FingerprintOfDevicesAndMounts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString byId = dir.filePath(QStringLiteral("by-id"));
    ASSERT_TRUE(QDir().mkpath(byId));
    // Links to devices that are not there: listed by name, never followed.
    for (const char* name : {"usb-B_0-0:0", "mmc-CARD_0x1", "ata-DISK", "usb-A_0-0:0"})
        ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/device"), byId + u'/' + QLatin1String(name)));
    const QString mounts = dir.filePath(QStringLiteral("mounts"));
    QFile f(mounts);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("/dev/sdb1 /media/x vfat rw 0 0\nproc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n");
    // Closing flushes the text to disk; the function opens the file by its path and would
    // otherwise miss it.
    f.close();
    // The links were made in the order B, mmc, ata, A and come back sorted, so the order in which
    // a folder is read cannot change the fingerprint. The ata link and the proc line are left out.
    // Mount lines keep the file's order, sdb1 before sda1.
    EXPECT_EQ(
        attachedDriveFingerprint(byId, mounts),
        QStringLiteral("mmc-CARD_0x1|usb-A_0-0:0|usb-B_0-0:0#/dev/sdb1 /media/x vfat rw 0 0|/dev/sda1 / ext4 rw 0 0"));
    // A missing link folder is no error: the part before the hash sign is just empty.
    EXPECT_EQ(attachedDriveFingerprint(dir.filePath(QStringLiteral("none")), mounts),
              QStringLiteral("#/dev/sdb1 /media/x vfat rw 0 0|/dev/sda1 / ext4 rw 0 0"));
    // An unreadable mount table does throw. This is the failure that fingerprintFails plays in the
    // watcher test.
    EXPECT_ANY_THROW(attachedDriveFingerprint(byId, dir.filePath(QStringLiteral("no-mounts"))));
}
