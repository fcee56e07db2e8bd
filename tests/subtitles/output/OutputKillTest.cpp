// SPDX-License-Identifier: GPL-3.0-or-later
// A child writing subtitles or running a generation is killed (SIGKILL) at
// many points: a subtitle under its final name is always whole, and a run
// taken up again transcribes each part once.

#include "database/access/AppDatabase.h"
#include "subtitles/generation/SubtitleGenJobStore.h"
#include "subtitles/timing/SubtitleCues.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/subtitles/output/OutputTestParts.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Starts the child and kills it once `lines` lines have come out (0: at once).
QStringList runChildUntil(const QStringList& args, int lines, const QString& until = {})
{
    QProcess child;
    // Error output goes straight to the test's own, so the lines read below are the child's
    // standard output alone.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(PEL_OUTPUT_CHILD), args);
    EXPECT_TRUE(child.waitForStarted(10000));
    QStringList heard;
    // With 0 lines and no `until` the loop is skipped and the child is killed right after its
    // start. With `until` set, reading goes on until that exact line has come, however many others
    // come first.
    while (heard.size() < lines || (!until.isEmpty() && !heard.contains(until))) {
        // A child that ends or stays silent for 30 seconds breaks the wait, so the result can be
        // shorter than asked; callers that need a certain line must check for it.
        if (!child.canReadLine() && !child.waitForReadyRead(30000))
            break;
        // Takes all complete lines that have arrived, so more than `lines` can be returned.
        while (child.canReadLine())
            heard << QString::fromUtf8(child.readLine()).trimmed();
        if (until.isEmpty() && heard.size() >= lines)
            break;
    }
    child.kill();  // SIGKILL
    // Waits for the process to be gone, so that the files it was writing no longer change when the
    // caller reads them.
    child.waitForFinished(10000);
    return heard;
}

// Kills twelve writers in one folder, then rebuilds the expected text of each subtitle found there
// from the number in its last line and compares the whole content.
TEST(OutputKill, ASubtitleUnderItsFinalNameIsAlwaysWhole)
{
    test::TempDir dir;
    const QString video = dir.write(QStringLiteral("Show.S01E02.mkv"), "v");
    int written = 0;
    // The remainder gives 0, 1, 2, 3 three times over, so kills fall at the start and after one to
    // three reported files, well before the 40 asked for.
    for (int killAfter = 0; killAfter < 12; ++killAfter)
        written += runChildUntil({QStringLiteral("write"), video, QStringLiteral("40")}, killAfter % 4).size();
    const QStringList subtitles = QDir(dir.path()).entryList({QStringLiteral("*.srt")}, QDir::Files);
    // At least, not exactly: the child may finish a file whose line was not read before the kill.
    // Fewer files than lines would mean that a reported write was lost or replaced by a later one.
    EXPECT_GE(subtitles.size(), written);
    // The closing entry is written last, so a cut text lacks it. Its number also tells which text
    // the file should hold.
    const QRegularExpression last(QStringLiteral("END (\\d+)\\n\\n$"));
    for (const QString& name : subtitles) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        const QRegularExpressionMatch m = last.match(text);
        ASSERT_TRUE(m.hasMatch()) << name.toStdString() << " holds " << text.size() << " characters";
        // The ending alone would not show a gap in the middle, hence the full comparison.
        EXPECT_EQ(text, outputtest::subtitleText(m.captured(1).toInt())) << name.toStdString();
    }
}

// Lets a child stop partway through a four-part job, then takes the same job up in this process
// with another speaker name, so the finished text shows which process transcribed each line.
TEST(OutputKill, ARunTakenUpAfterAKillTranscribesEachPartOnce)
{
    for (int killedAfter = 0; killedAfter < 3; ++killedAfter) {
        dbtest::StartupDatabase database;
        // The first query opens the database here before the child does, and the keyring entries
        // handed on below are read after it. The close leaves the files to the child.
        test::await(database->select(QStringLiteral("SELECT 1")));
        database->close();
        const QString video = database.dir.write(QStringLiteral("Film.mkv"), "v");
        QStringList args{QStringLiteral("run"), database.dir.path(), video};
        // The child has a keyring of its own in memory, so it needs these entries to open the same
        // database.
        for (auto it = database.store.entries().cbegin(); it != database.store.entries().cend(); ++it)
            args << it.key() + QLatin1Char('=') + it.value();
        const QStringList heard = runChildUntil(args, 0, QStringLiteral("done %1").arg(killedAfter));
        ASSERT_TRUE(heard.contains(QStringLiteral("done %1").arg(killedAfter))) << heard.join(' ').toStdString();
        // A completed job would no longer be open, and there would be nothing to take up.
        ASSERT_FALSE(heard.contains(QStringLiteral("completed")));

        database.reopen();
        SubtitleGenJobStore store(*database);
        const QList<db::SubtitleGenJob> open = test::await(store.listOpenJobs());
        ASSERT_EQ(open.size(), 1);
        const QSet<int> done = test::await(store.completedChunkIndices(open.front().id));
        // Parts up to the reported one must be stored: for killedAfter = 1 these are 0 and 1. More
        // may be there, since the child works on until the signal lands.
        for (int i = 0; i <= killedAfter; ++i)
            EXPECT_TRUE(done.contains(i)) << i;

        outputtest::MadeUpAudio audio;
        int calls = 0;
        SubtitleGenService service(*database, audio, [&calls] {
            return std::make_unique<outputtest::CountingEngine>(&calls, QStringLiteral("Parent"));
        });
        QList<int> started;
        QString srt;
        const SubtitleGenEventSink sink = [&](const SubtitleGenEvent& e) {
            if (e.kind == SubtitleGenEvent::Kind::chunkStarted)
                started << e.number;
            if (e.kind == SubtitleGenEvent::Kind::jobCompleted)
                srt = e.text;
            return true;
        };
        // Model path, profile and settings match the child's; the job id is what makes this a
        // continuation.
        test::await(service.run(video, 3, QStringLiteral("/m/model.bin"), outputtest::runProfile(),
                                outputtest::runSettings(), open.front().id, sink));
        for (const int index : std::as_const(started))
            EXPECT_FALSE(done.contains(index)) << "part " << index << " transcribed again";
        // The made-up audio has four parts. With 0 and 1 stored, 2 and 3 are started: 2 + 2 = 4.
        // As `started` is a list, a part begun twice would raise the sum.
        EXPECT_EQ(started.size() + done.size(), 4);
        ASSERT_FALSE(srt.isEmpty());
        // Every spoken line is in the subtitle once.
        const QRegularExpression line(QStringLiteral("^(Child|Parent) says line number \\d+\\.$"),
                                      QRegularExpression::MultilineOption);
        QStringList lines;
        for (auto it = line.globalMatch(srt); it.hasNext();)
            lines << it.next().captured(0);
        // Each process numbers its lines from 0, but the speaker name keeps "Child" 0 and "Parent"
        // 0 apart, so an equal pair means a repeated line.
        EXPECT_EQ(lines.size(), QSet<QString>(lines.begin(), lines.end()).size());
        // Both runs' parts are in it (stitching drops what an overlap heard twice).
        EXPECT_FALSE(lines.filter(QStringLiteral("Child")).isEmpty());
        EXPECT_FALSE(lines.filter(QStringLiteral("Parent")).isEmpty());
        EXPECT_GT(calls, 0);
        EXPECT_EQ(test::await(store.getJob(open.front().id))->status, QStringLiteral("completed"));
    }
}

// Shifts one file over eight killed runs without restoring it in between, so each round starts
// from whatever the last kill left.
TEST(OutputKill, ASubtitleBeingShiftedIsOldOrNewAndItsEntriesKeepTheirBackups)
{
    dbtest::StartupDatabase database;
    test::await(database->select(QStringLiteral("SELECT 1")));
    database->close();
    QString original;
    // Cue i starts at 10 + i seconds and lasts half a second: the first at 11.0 s, the last at
    // 3010.0 s.
    for (int i = 1; i <= 3000; ++i)
        original += QStringLiteral("%1\n%2 --> %3\nLine %1\n\n")
                        .arg(i)
                        .arg(formatSrtTime(10000 + i * 1000))
                        .arg(formatSrtTime(10500 + i * 1000));
    const QString subtitle = database.dir.write(QStringLiteral("media/Film.en.srt"), original.toUtf8());
    QStringList keys;
    for (auto it = database.store.entries().cbegin(); it != database.store.entries().cend(); ++it)
        keys << it.key() + QLatin1Char('=') + it.value();
    for (int killAfter = 0; killAfter < 8; ++killAfter) {
        runChildUntil(QStringList{QStringLiteral("shift"), database.dir.path(), subtitle, QStringLiteral("30")} + keys,
                      killAfter % 4);
        const auto [text, encoding] = readSubtitleFile(subtitle);
        Q_UNUSED(encoding);
        const QList<SubtitleCue> cues = parseSrtCues(text);
        ASSERT_EQ(cues.size(), 3000) << "after kill " << killAfter;
        // Every cue moved by the same whole number of seconds: one complete shift or another.
        const double moved = cues.front().start - 11.0;
        EXPECT_LT(qAbs(moved - std::round(moved)), 0.01) << moved;
        // With moved = 1, cue 0 must start at 12.0 s and cue 1 at 13.0 s. A file mixing old and
        // new times fails at the first cue that differs.
        for (int i = 0; i < cues.size(); ++i)
            ASSERT_LT(qAbs(cues[i].start - (11.0 + i + moved)), 0.01) << "cue " << i << " after kill " << killAfter;
        EXPECT_TRUE(text.endsWith(QStringLiteral("Line 3000\n\n")));
    }
    database.reopen();
    const QList<db::TrackRecordEntry> rows = test::await(database->selectRecords<db::TrackRecordEntry>());
    // Six of the eight rounds wait for at least one reported shift, so an empty table would mean
    // that shifts left no record.
    EXPECT_FALSE(rows.isEmpty());
    for (const db::TrackRecordEntry& row : rows) {
        // The details hold the backup's size as JSON; comparing it with the file on disk reveals a
        // backup cut short by a kill.
        const Json details = Json::parse(row.details->toStdString());
        QFile backup(row.sourcePath);
        ASSERT_TRUE(backup.exists()) << row.sourcePath.toStdString();
        EXPECT_EQ(backup.size(), details["backupSize"].get<qint64>());
    }
}

}  // namespace
}  // namespace pel
