// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/notify/NotificationSink.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/SubtitleCleanupSweeps.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace pel;

namespace {

// Runs the cleanup of expired originals on real files, with a test database, in-memory preferences
// and a clock set by hand. OriginalsWorld connects these to the service, and the notification sink
// here records what the service sends instead of showing it. The tests age files relative to a
// fixed moment, register some of them in the database, run the sweep, and then look at the files,
// rows, stored preferences and notices it leaves. Runs within one test build on each other through
// the stored time of the last run and the last kept count.
class SentNotices final : public NotificationSink {
public:
    QCoro::Task<> notify(QString event, QVariantMap details) override
    {
        events << event;
        sent << details;
        co_return;
    }
    QStringList events;
    QList<QVariantMap> sent;
};

// The service is built from the database and the preferences, so it must be declared after them.
struct OriginalsWorld {
    test::TempDir files;
    dbtest::StartupDatabase database;
    MemoryPreferences prefs;
    SentNotices notices;
    QDir root;
    // File ages and row dates are measured from this fixed moment; only clock moves, so shifting
    // it does not change the files on disk.
    QDateTime now = QDateTime::currentDateTime();
    QDateTime clock = now;
    LibraryCleanupService service{*database.database, prefs};

    OriginalsWorld() : root(files.filePath(QStringLiteral("lib")))
    {
        QDir().mkpath(root.path());
        db::LibraryRoot row;
        row.path = root.path();
        row.type = QStringLiteral("movies");
        test::await(database->upsertLibraryRoot(row));
        // The clock is read at the time of each call, so a test can move it between two runs. The
        // lambda holds this, so the world must stay where it was built.
        service.clock = [this] { return clock; };
        service.notifications = &notices;
    }
    void switchOn(qint64 days = 30)
    {
        test::await(BoolPreference("cleanup_originals_retention_enabled").store(prefs, true));
        test::await(IntPreference("cleanup_originals_retention_days").store(prefs, days));
    }
    QString put(const QString& relative, int ageDays)
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // The byte is flushed before the time is set. Written later, on close, it would set
            // the modification time back to the present and the file would look new.
            file.write("x");
            file.flush();
            file.setFileTime(now.addDays(-ageDays), QFileDevice::FileModificationTime);
        }
        return path;
    }
    // The date and the keep flag are independent, so a row can be past its date and still marked
    // to be kept. The returned id lets a test tell which rows survive.
    qint64 registerRow(const QString& preservedPath, std::optional<QDateTime> until, bool keep = false)
    {
        db::PreservedOriginal row;
        row.sourceFeature = QStringLiteral("transcoder");
        row.originalPath = preservedPath + QStringLiteral(".orig");
        row.preservedPath = preservedPath;
        row.createdAt = now.addDays(-40);
        row.retentionUntil = until;
        row.userMarkedKeep = keep;
        return test::await(database->upsertPreservedOriginal(row));
    }
    QList<qint64> rowIds()
    {
        QList<qint64> ids;
        for (const db::PreservedOriginal& r : test::await(database->selectRecords<db::PreservedOriginal>()))
            ids << r.id;
        return ids;
    }
};

TEST(ExpiredOriginalsCleanup, OffUnlessSwitchedOnWithAPositiveAge)
{
    OriginalsWorld w;
    const QString old = w.put(QStringLiteral("Film/_originals/Film.mkv"), 90);
    EXPECT_EQ(test::await(w.service.cleanUpExpiredOriginals()), 0) << "the switch is absent";
    w.switchOn(0);
    EXPECT_EQ(test::await(w.service.cleanUpExpiredOriginals()), 0) << "an age of 0 days switches it off";
    EXPECT_TRUE(QFileInfo::exists(old));
    // A run that is switched off leaves no time stamp, so it does not hold back the first real run
    // for a day.
    EXPECT_FALSE(TextPreference("cleanup_last_auto_run").stored(w.prefs));
    EXPECT_TRUE(w.notices.events.isEmpty());
}

TEST(ExpiredOriginalsCleanup, OldVideosInOriginalsFoldersGoUnlessTheRegistryKeepsThem)
{
    OriginalsWorld w;
    w.switchOn(30);
    // An upper-case extension still counts as a video. The next two files are just as old but
    // stay: one is not a video, the other lies a folder deeper than _originals.
    const QString unregistered = w.put(QStringLiteral("A/_originals/Old.MKV"), 40);
    const QString text = w.put(QStringLiteral("A/_originals/notes.txt"), 40);
    const QString nested = w.put(QStringLiteral("A/_originals/deeper/Old.mkv"), 40);
    const QString young = w.put(QStringLiteral("A/_originals/Young.mkv"), 10);
    // One day past the limit of 30. Its row is dated 60 days ahead, yet the file goes: a date in
    // the row does not protect it.
    const QString datedAhead = w.put(QStringLiteral("B/_originals/Dated.mp4"), 31);
    const QString kept = w.put(QStringLiteral("B/_originals/Kept.mkv"), 90);
    const QString undated = w.put(QStringLiteral("B/_originals/Undated.mkv"), 90);
    const QString otherCase = w.put(QStringLiteral("B/_originals/Case.mkv"), 90);
    const QString alone = w.put(QStringLiteral("C/Show/_originals/Alone.avi"), 60);
    const QString notOriginals = w.put(QStringLiteral("C/originals/Old.mkv"), 60);

    const qint64 datedRow = w.registerRow(datedAhead, w.now.addDays(60));
    // The date passed five days ago, but the keep mark wins. The row after it has no date at all,
    // and that also keeps its file.
    const qint64 keptRow = w.registerRow(kept, w.now.addDays(-5), true);
    const qint64 undatedRow = w.registerRow(undated, std::nullopt);
    // Matched regardless of letter case: this row keeps the file.
    const qint64 caseRow =
        w.registerRow(otherCase.toUpper().replace(w.root.path().toUpper(), w.root.path()), std::nullopt);

    // The three are Old.MKV, Dated.mp4 and Alone.avi.
    EXPECT_EQ(test::await(w.service.cleanUpExpiredOriginals()), 3);
    for (const QString& gone : {unregistered, datedAhead, alone})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    for (const QString& stays : {text, nested, young, kept, undated, otherCase, notOriginals})
        EXPECT_TRUE(QFileInfo::exists(stays)) << stays.toStdString();
    EXPECT_EQ(w.rowIds(), (QList<qint64>{keptRow, undatedRow, caseRow})) << "the row of the removed file is dropped";
    EXPECT_NE(datedRow, keptRow);
    EXPECT_FALSE(QFileInfo::exists(w.root.filePath(QStringLiteral("C/Show/_originals"))))
        << "an emptied _originals folder is removed";
    // This folder stays because the text file, the nested video and the young one are still in it.
    EXPECT_TRUE(QFileInfo::exists(w.root.filePath(QStringLiteral("A/_originals"))));
    EXPECT_TRUE(TextPreference("cleanup_last_auto_run").stored(w.prefs));
    EXPECT_TRUE(w.notices.events.isEmpty()) << "nothing was kept";
}

TEST(ExpiredOriginalsCleanup, RunsAtMostOnceInTwentyFourHours)
{
    OriginalsWorld w;
    w.switchOn(30);
    w.put(QStringLiteral("A/_originals/First.mkv"), 40);
    EXPECT_EQ(test::await(w.service.cleanUpExpiredOriginals()), 1);
    const QString second = w.put(QStringLiteral("A/_originals/Second.mkv"), 40);
    // One minute short of a day, so the run is skipped. At exactly 24 hours, below, it is due
    // again.
    w.clock = w.now.addSecs(23 * 3600 + 59 * 60);
    EXPECT_EQ(test::await(w.service.cleanUpExpiredOriginals()), 0);
    EXPECT_TRUE(QFileInfo::exists(second));
    w.clock = w.now.addSecs(24 * 3600);
    EXPECT_EQ(test::await(w.service.cleanUpExpiredOriginals()), 1);
    EXPECT_FALSE(QFileInfo::exists(second));

    // The clock has not moved since the last run, so a readable stamp would block this one.
    test::await(TextPreference("cleanup_last_auto_run").store(w.prefs, QStringLiteral("not a time")));
    const QString third = w.put(QStringLiteral("A/_originals/Third.mkv"), 40);
    EXPECT_EQ(test::await(w.service.cleanUpExpiredOriginals()), 1) << "an unreadable stamp counts as absent";
    EXPECT_FALSE(QFileInfo::exists(third));
}

TEST(ExpiredOriginalsCleanup, OriginalsTheTrashRefusesAreReportedOncePerChange)
{
    OriginalsWorld w;
    w.switchOn(30);
    const QString a = w.put(QStringLiteral("A/_originals/One.mkv"), 40);
    const QString b = w.put(QStringLiteral("A/_originals/Two.mkv"), 40);
    // A plain file where the trash folder would go: every move fails.
    QFile blocker(w.root.filePath(QStringLiteral(".pel-trash")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_EQ(test::await(w.service.cleanUpExpiredOriginals()), 0);
    EXPECT_TRUE(QFileInfo::exists(a) && QFileInfo::exists(b));
    // Two refused files give one notice with the count in its text, not one notice each.
    ASSERT_EQ(w.notices.events, QStringList{QStringLiteral("backgroundJobFinished")});
    EXPECT_EQ(w.notices.sent[0].value(QStringLiteral("title")).toString(), QStringLiteral("Expired originals kept"));
    EXPECT_EQ(w.notices.sent[0].value(QStringLiteral("error")).toString(),
              QStringLiteral("2 expired originals could not be moved to the trash, so they were kept. They are listed "
                             "under Cleanup → Preserved originals, and PEL tries again each day."));

    // The sweep is due again and fails on the same two files. The count matches the one remembered
    // from the last run, so no second notice is sent.
    w.clock = w.now.addDays(1);
    EXPECT_EQ(test::await(w.service.cleanUpExpiredOriginals()), 0);
    EXPECT_EQ(w.notices.events.size(), 1) << "the same trouble is told once";

    ASSERT_TRUE(QFile::remove(w.root.filePath(QStringLiteral(".pel-trash"))));
    w.clock = w.now.addDays(2);
    EXPECT_EQ(test::await(w.service.cleanUpExpiredOriginals()), 2);
    EXPECT_EQ(w.notices.events.size(), 1);
    // The successful run sets the remembered count back to 0, so the next refusal is a change and
    // is reported again.
    EXPECT_EQ(IntPreference("cleanup_originals_last_kept_count").stored(w.prefs), 0);

    // Reported directly, without a sweep: going from 0 to 1 is a change, so a second notice is
    // sent, this time in the singular.
    KeptOriginals one;
    one.messages << QStringLiteral("One.mkv: refused");
    test::await(w.service.reportKeptOriginals(one));
    ASSERT_EQ(w.notices.sent.size(), 2);
    EXPECT_TRUE(w.notices.sent[1]
                    .value(QStringLiteral("error"))
                    .toString()
                    .startsWith(QStringLiteral("1 expired original could not be moved to the trash, so it was kept.")));
}

}  // namespace
