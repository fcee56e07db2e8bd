// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"
#include "tests/naming/run/RunWorld.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <unistd.h>

using namespace pel;
using namespace pel::runtest;

namespace {

const char* kRootVar = "PEL_RENAME_CRASH_ROOT";
const char* kStepVar = "PEL_RENAME_CRASH_STEP";

// One film with a subtitle, an .nfo and a picture, its library row and a
// review decision; beside it a case-twin with its own subtitle, and the
// user's own files already under the new name: one in the way of the
// picture, one with no counterpart.
qint64 layOut(RunWorld& w)
{
    w.file(QStringLiteral("film.mkv"), "the film");
    w.file(QStringLiteral("film.en.srt"), "subtitle");
    w.file(QStringLiteral("film.nfo"), "nfo");
    w.file(QStringLiteral("film.jpg"), "poster");
    w.file(QStringLiteral("FILM.mkv"), "twin");
    w.file(QStringLiteral("FILM.de.srt"), "twin subtitle");
    w.file(QStringLiteral("Film (2020).jpg"), "their poster");
    w.file(QStringLiteral("Film (2020).png"), "their picture");
    db::LibraryMovie movie;
    movie.filePath = w.library + QStringLiteral("/film.mkv");
    movie.fileName = QStringLiteral("film.mkv");
    movie.extension = QStringLiteral(".mkv");
    movie.subtitlePath = w.library + QStringLiteral("/film.en.srt");
    syncWait(w.database->upsertLibraryMovie(movie));
    DismissalMap decisions;
    decisions.insert(w.library + QStringLiteral("/film.mkv"), DismissalOutcome::ignored);
    syncWait(w.reviews->save(decisions));
    return w.addItem(QStringLiteral("film.mkv"), QStringLiteral("Film (2020).mkv"));
}

QMap<QByteArray, QString> contentsOnDiskRenameRunCrash(const RunWorld& w)
{
    QMap<QByteArray, QString> out;
    for (const QString& f : w.disk())
        out.insert(readAll(w.library + u'/' + f), f);
    return out;
}

void refuseRecordsRenameRunCrash(RunWorld& w, bool refuse)
{
    syncWait(
        w.database->execute(refuse ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON track_record_entries BEGIN "
                                                    "SELECT RAISE(ABORT, 'disk full'); END")
                                   : QStringLiteral("DROP TRIGGER refuse"),
                            {}, db::TableUpdate{QStringLiteral("track_record_entries"), db::UpdateKind::Insert}));
}

}  // namespace

// Runs only as the child of the test below: renames and dies at the step.
TEST(RenameRunCrash, Child)
{
    const QByteArray root = qgetenv(kRootVar);
    if (root.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const QString step = QString::fromUtf8(qgetenv(kStepVar));
    RunWorld w(QString::fromUtf8(root));
    w.hook = [step](const QString& at, const QString&) {
        if (at == step)
            ::kill(::getpid(), SIGKILL);
    };
    const QList<db::MediaItem> rows = syncWait(w.database->selectRecords<db::MediaItem>());
    w.run({rows.first().id});
    FAIL() << "the run went past " << step.toStdString();
}

TEST(RenameRunCrash, KilledAtEachStepTheNextStartAgreesWithTheDisk)
{
    struct Case {
        QString step;
        bool recordsFail = false;  // from the run's record write to the first start after the kill
    };
    QList<Case> cases;
    for (const char* step : {"checked", "noted", "renamed", "sidecar", "subtitles", "sidecars", "track-record", "rows",
                             "review", "row-deleted", "audited", "note-dropped"})
        cases.append({QString::fromLatin1(step)});
    cases.append({QStringLiteral("not-recorded"), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.toStdString() + (c.recordsFail ? " with records failing" : ""));
        test::TempDir dir;
        qint64 id = 0;
        QMap<QByteArray, QString> before;
        {
            RunWorld w(dir.path());
            id = layOut(w);
            before = contentsOnDiskRenameRunCrash(w);
            if (c.recordsFail)
                refuseRecordsRenameRunCrash(w, true);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootVar), dir.path());
        env.insert(QString::fromLatin1(kStepVar), c.step);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RenameRunCrash.Child")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        if (c.recordsFail) {
            RunWorld w(dir.path());
            syncWait(w.journal->recover());
            EXPECT_FALSE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());  // kept for the next start
            EXPECT_TRUE(w.entries().isEmpty());
            refuseRecordsRenameRunCrash(w, false);
        }
        // Started three times: each start comes up, and the later ones find
        // nothing left to settle.
        for (int start = 0; start < 2; ++start) {
            RunWorld w(dir.path());
            syncWait(w.journal->recover());
        }
        RunWorld w(dir.path());
        syncWait(w.journal->recover());
        const QMap<QByteArray, QString> after = contentsOnDiskRenameRunCrash(w);
        ASSERT_EQ(after.keys(), before.keys());  // every file once, none lost or doubled
        EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());

        const QString video = after.value("the film");
        const bool moved = video == QLatin1String("Film (2020).mkv");
        EXPECT_TRUE(moved || video == QLatin1String("film.mkv")) << video.toStdString();
        EXPECT_EQ(w.item(id).has_value(), !moved);
        if (!moved) {
            EXPECT_EQ(w.item(id)->status, queue_status::ready);
        }
        // The item is whole: its subtitle and .nfo follow the video; the
        // picture stays where the user's file is in the way, and the twin's
        // and the user's files stay as they were.
        QMap<QByteArray, QString> expected = before;
        if (moved) {
            expected["the film"] = QStringLiteral("Film (2020).mkv");
            expected["subtitle"] = QStringLiteral("Film (2020).en.srt");
            expected["nfo"] = QStringLiteral("Film (2020).nfo");
        }
        EXPECT_EQ(after, expected);

        // Every entry once, each describing a move the disk shows.
        const QList<TrackRecordEntry> entries = w.entries();
        QSet<QString> seen;
        for (const TrackRecordEntry& e : entries) {
            EXPECT_FALSE(seen.contains(e.sourcePath)) << e.sourcePath.toStdString();
            seen.insert(e.sourcePath);
            EXPECT_TRUE(QFileInfo::exists(e.targetPath)) << e.targetPath.toStdString();
            EXPECT_FALSE(QFileInfo::exists(e.sourcePath)) << e.sourcePath.toStdString();
        }
        // Every file away from its old name has its entry.
        for (auto it = after.begin(); it != after.end(); ++it)
            if (it.value() != before.value(it.key())) {
                EXPECT_TRUE(seen.contains(w.library + u'/' + before.value(it.key()))) << it.value().toStdString();
            }
        EXPECT_EQ(entries.size(), moved ? 3 : 0);

        const QList<db::LibraryMovie> movies = syncWait(w.database->selectRecords<db::LibraryMovie>());
        ASSERT_EQ(movies.size(), 1);
        EXPECT_EQ(movies[0].filePath, w.library + u'/' + video);
        EXPECT_EQ(movies[0].subtitlePath, w.library + u'/' + after.value("subtitle"));
        const DismissalMap decisions = syncWait(w.reviews->load());
        EXPECT_EQ(decisions.value(w.library + u'/' + video), DismissalOutcome::ignored);
    }
}
