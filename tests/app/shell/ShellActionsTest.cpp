// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ActiveSubtitleJobs.h"
#include "app/shell/ui/MovedInstallNotice.h"
#include "database/access/DatabaseFiles.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::app {
namespace shell_actions_test {

void exec(db::AppDatabase& db, const QString& sql)
{
    // Waits until the statement has finished, so rows inserted through this helper are in the
    // table before the next line of a test runs.
    test::await(db.runStatement(sql));
}

QStringList statuses(const QList<db::SubtitleGenJob>& jobs)
{
    // Flattens a job to text such as "2:paused", so one list comparison checks which jobs are
    // present, their status and their order.
    QStringList out;
    for (const db::SubtitleGenJob& j : jobs)
        out << QStringLiteral("%1:%2").arg(j.mediaItemId).arg(j.status);
    return out;
}

TEST(ActiveSubtitleJobsStream, FollowsTheTableNewestChangeFirst)
{
    dbtest::StartupDatabase db;
    // The deleter does nothing because StartupDatabase keeps ownership; a normal shared_ptr would
    // delete the database a second time. The stream is declared later and so is destroyed before
    // the database.
    const std::shared_ptr<db::AppDatabase> shared(db.database.get(), [](db::AppDatabase*) {});
    // The third column is updated_at and does not follow the ids: 300, 200, 100 gives the order 2,
    // 4, 1. The completed and cancelled rows carry the latest times, so a missing status filter
    // would put them first.
    const char* rows[][3] = {{"1", "pending", "100"},
                             {"2", "paused", "300"},
                             {"3", "completed", "400"},
                             {"4", "running", "200"},
                             {"5", "cancelled", "500"}};
    for (const auto& r : rows)
        exec(*db, QStringLiteral("INSERT INTO subtitle_gen_jobs (media_item_id, status, model_profile_id, audio_path, "
                                 "created_at, updated_at) VALUES (%1, '%2', 'm', '/a', 0, %3)")
                      .arg(QLatin1String(r[0]), QLatin1String(r[1]), QLatin1String(r[2])));
    ActiveSubtitleJobs stream(shared);
    // The spy is attached before start(), so the first emission cannot slip past it.
    QSignalSpy emitted(&stream, &ActiveSubtitleJobs::jobsChanged);
    stream.start();
    QTRY_COMPARE(emitted.count(), 1);
    EXPECT_EQ(statuses(stream.jobs()),
              (QStringList{QStringLiteral("2:paused"), QStringLiteral("4:running"), QStringLiteral("1:pending")}));
    // Unlike exec, this call names the changed table and the kind of change along with the SQL.
    // The second emission is expected to follow from it, without restarting the stream.
    test::await(db->execute(QStringLiteral("UPDATE subtitle_gen_jobs SET status = 'completed' WHERE media_item_id = 2"),
                            {}, db::TableUpdate{QStringLiteral("subtitle_gen_jobs"), db::UpdateKind::Update}));
    QTRY_COMPARE(emitted.count(), 2);
    EXPECT_EQ(statuses(stream.jobs()), (QStringList{QStringLiteral("4:running"), QStringLiteral("1:pending")}));
}

TEST(MovedInstall, TheMarkerIsReadOnceAndTheBarShowsOnlyWithANote)
{
    test::TempDir dir;
    const db::DatabaseLocations locations{dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
    QDir().mkpath(locations.appDataDir);
    const QString marker = QDir(locations.appDataDir).filePath(QStringLiteral(".pel-bundle-migration"));
    struct Case {
        std::optional<QByteArray> content;
        std::optional<QString> note;
    };
    // No file gives no note. A migrated_from line gives its path with the blanks around it
    // trimmed. A file without that line gives an empty string, which is still a note, so the bar
    // shows for it too.
    const QList<Case> cases = {
        {std::nullopt, std::nullopt},
        {QByteArray("copied: yes\nmigrated_from:  /old/place \n"), QStringLiteral("/old/place")},
        {QByteArray("nothing here\n"), QString()},
    };
    for (const Case& c : cases) {
        if (c.content) {
            // The inner scope closes the file, and so flushes it, before the marker is read.
            QFile f(marker);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.content);
        }
        // The marker is gone after the first value(), so the second equal answer can only come
        // from what the note kept; reads() staying at 1 confirms it.
        BundleMigrationNote note([&locations] { return db::DatabaseFiles(locations).readBundleMigrationMarker(); });
        EXPECT_EQ(note.value(), c.note);
        EXPECT_FALSE(QFile::exists(marker)) << "the marker is consumed";
        EXPECT_EQ(note.value(), c.note) << "later reads give the same note";
        EXPECT_EQ(note.reads(), 1);

        // The bar follows has_value() and not the text. dismiss() is also called when no bar was
        // shown and must leave it hidden.
        MovedInstallNotice view(new QLabel(QStringLiteral("content")), note.value());
        EXPECT_EQ(view.barShown(), c.note.has_value());
        view.dismiss();
        EXPECT_FALSE(view.barShown());
    }
}

}  // namespace shell_actions_test
}  // namespace pel::app
