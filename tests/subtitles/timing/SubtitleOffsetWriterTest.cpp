// SPDX-License-Identifier: GPL-3.0-or-later
// The one writer of subtitle offsets: refusals touch nothing, every change
// leaves a numbered backup and a Track Record entry that undoes it.

#include "core/guard/PathAccessGuard.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "naming/track_record/SubtitleUndo.h"
#include "subtitles/timing/AudioSync.h"
#include "subtitles/timing/SubtitleCues.h"
#include "subtitles/timing/SubtitleOffsetWriter.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Runs applySubtitleOffset on real files in a temporary folder, with a test database, in-memory
// preferences and a recording audit hook, then compares the outcome with what is left in each
// place. The fixture owns that shared state; apply() builds the request and waits for it to
// finish, and bytesOf() and entries() read back the file and the rows. One test also feeds a
// recorded entry to undoSubtitleRewrite, and the last test calls the file replacement and backup
// naming helpers without the fixture. This sample has cues at 10 s and 180 s, far enough apart for
// a range to catch one and miss the other.
const QByteArray kSrt = "1\n00:00:10,000 --> 00:00:12,000\nHello\n\n2\n00:03:00,000 --> 00:03:02,000\nLater\n\n";

class OffsetWriterTest : public ::testing::Test {
protected:
    dbtest::StartupDatabase database;
    test::TempDir dir;
    MemoryPreferences prefs;
    QList<std::pair<QString, Json>> audits;
    // Records the operation name and details in call order and drops the second argument, so no
    // test here can check that one.
    SubtitleAuditHook audit = [this](QString operation, QString, Json details) -> QCoro::Task<> {
        audits.append({operation, details});
        co_return;
    };

    QString subtitle(const QString& name = QStringLiteral("Film.en.srt"), const QByteArray& bytes = kSrt)
    {
        return dir.write(name, bytes);
    }
    // A file that cannot be opened reads as empty, so a lost subtitle or backup shows up as a
    // mismatch with the expected bytes.
    QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Leaving out from and until asks for a shift of the whole file. The confidence and the counts
    // are fixed and have nothing to do with the file's content. Film.mkv is only a path here; no
    // test creates it.
    SubtitleOffsetOutcome apply(const QString& path, double offset, QString source = QStringLiteral("automatic"),
                                std::optional<double> from = std::nullopt, std::optional<double> until = std::nullopt)
    {
        SubtitleOffsetRequest r;
        r.result.subtitlePath = path;
        r.result.videoPath = dir.filePath(QStringLiteral("Film.mkv"));
        r.result.suggestedOffset = offset;
        r.result.confidence = 0.9;
        r.result.matchedPairs = 12;
        r.result.totalCues = 2;
        r.source = std::move(source);
        r.from = from;
        r.until = until;
        return test::await(applySubtitleOffset(*database, &prefs, audit, r));
    }
    // Tests take first() as the oldest change and last() as the newest, which depends on this
    // ordering by id.
    QList<db::TrackRecordEntry> entries()
    {
        return test::await(database->selectRecords<db::TrackRecordEntry>(QStringLiteral("ORDER BY id")));
    }
};

TEST_F(OffsetWriterTest, RefusalsTouchNothing)
{
    const QString srt = subtitle();
    // This cue is placed by frame numbers instead of clock times.
    const QString sub = subtitle(QStringLiteral("Film.sub"), "{10}{20}Hello\n");
    const QString empty = subtitle(QStringLiteral("Empty.srt"), "no cues here\n");
    // 0.4 s is refused here, while the next test has -0.5 s applied, so the limit lies between
    // those two magnitudes.
    EXPECT_EQ(apply(srt, 0.4), SubtitleOffsetOutcome::belowThreshold);
    EXPECT_EQ(apply(srt, 0), SubtitleOffsetOutcome::belowThreshold);
    EXPECT_EQ(apply(sub, 2), SubtitleOffsetOutcome::unsupportedFormat);
    EXPECT_EQ(apply(empty, 2), SubtitleOffsetOutcome::nothingToShift);
    EXPECT_EQ(bytesOf(srt), kSrt);
    // Folders are listed as well as files, so a backup name taken by either would fail the check.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.bak")}, QDir::Files | QDir::Dirs).isEmpty());
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(audits.isEmpty());
}

TEST_F(OffsetWriterTest, AnAppliedOffsetLeavesABackupAnEntryAndAnAudit)
{
    const QString srt = subtitle();
    // The key must be built from the same video path that apply() puts in the request. Storing a
    // value first gives the later isSet check meaning; without it the key would be unset anyway.
    const PreferenceKeyAt<QString> cacheKey = audioSyncCacheKey(dir.filePath(QStringLiteral("Film.mkv")), srt);
    prefs.values.insert(cacheKey.name(), QStringLiteral("{}"));
    EXPECT_EQ(apply(srt, -0.5), SubtitleOffsetOutcome::applied);
    EXPECT_TRUE(bytesOf(srt).contains("00:00:09,500 --> 00:00:11,500"));
    EXPECT_EQ(bytesOf(srt + QStringLiteral(".bak")), kSrt);
    EXPECT_FALSE(cacheKey.isSet(prefs));

    const QList<db::TrackRecordEntry> rows = entries();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].changeType, QStringLiteral("subtitle_offset"));
    EXPECT_EQ(rows[0].source, QStringLiteral("Subtitle Manager"));
    // The entry points from backup to subtitle, the direction in which undo has to copy, which is
    // why the original file name is the backup's.
    EXPECT_EQ(rows[0].sourcePath, srt + QStringLiteral(".bak"));
    EXPECT_EQ(rows[0].targetPath, srt);
    EXPECT_EQ(rows[0].originalFileName, QStringLiteral("Film.en.srt.bak"));
    const Json details = Json::parse(rows[0].details->toStdString());
    QStringList keys;
    for (auto it = details.begin(); it != details.end(); ++it)
        keys << QString::fromStdString(it.key());
    // List equality also compares order, so this fixes the sequence in which the details are
    // written, not just which keys exist.
    EXPECT_EQ(keys, (QStringList{"offsetSeconds", "confidence", "matchedPairs", "totalCues", "backupPath",
                                 "backupSha256", "backupSize", "source", "schemaVersion"}));
    EXPECT_EQ(details["backupSize"].get<qint64>(), kSrt.size());
    // The digest must be that of the bytes before the shift. The size cannot show this, because
    // 00:00:10,000 and 00:00:09,500 are equally long.
    EXPECT_EQ(QString::fromStdString(details["backupSha256"].get<std::string>()), sha256Hex(kSrt));
    ASSERT_EQ(audits.size(), 1);
    EXPECT_EQ(audits[0].first, QStringLiteral("subtitle_offset_applied"));
    EXPECT_EQ(audits[0].second["source"], "automatic");
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());

    // Undo puts the original bytes back.
    PathAccessGuard guard;
    // The roots source has to be set before loadAllowedRoots reads it, and both come before the
    // undo that is handed this guard.
    guard.setRootsSource(std::make_shared<test::FixedAllowedRoots>(QStringList{dir.path()}));
    syncWait(guard.loadAllowedRoots());
    EXPECT_TRUE(test::await(undoSubtitleRewrite(*database, &guard, rows[0].id)));
    EXPECT_EQ(bytesOf(srt), kSrt);
}

TEST_F(OffsetWriterTest, BackupsStillNamedByAnEntryAreNeverReused)
{
    const QString srt = subtitle();
    const QString first = srt + QStringLiteral(".bak");
    EXPECT_EQ(apply(srt, 2), SubtitleOffsetOutcome::applied);
    // The name is now free on disk but still held by the first entry, so the next backup must
    // become .2.bak; reusing .bak would make the first entry point at the wrong bytes.
    QFile::remove(first);
    EXPECT_EQ(apply(srt, 2), SubtitleOffsetOutcome::applied);
    EXPECT_EQ(entries().last().sourcePath, srt + QStringLiteral(".2.bak"));
    // Once the first entry is reverted its name is free again; a folder is stepped over like a file.
    test::await(
        database->execute(QStringLiteral("UPDATE track_record_entries SET reverted_at = changed_at WHERE id = ?"),
                          db::Values{db::Value(entries().first().id)}));
    EXPECT_EQ(apply(srt, 2), SubtitleOffsetOutcome::applied);
    EXPECT_EQ(entries().last().sourcePath, first);
    // By now .bak and .2.bak are taken by files and .3.bak by this folder, so the search has to
    // end at .4.bak.
    QDir().mkpath(srt + QStringLiteral(".3.bak"));
    EXPECT_EQ(apply(srt, 2), SubtitleOffsetOutcome::applied);
    EXPECT_EQ(entries().last().sourcePath, srt + QStringLiteral(".4.bak"));
}

TEST_F(OffsetWriterTest, ARangedShiftMovesOnlyItsStretchAndIsRecordedAsASegment)
{
    const QString srt = subtitle();
    // The range from 120 s to 300 s holds the cue at 180 s, which moves to 183 s, and leaves out
    // the one at 10 s.
    EXPECT_EQ(apply(srt, 3, QStringLiteral("manual"), 120.0, 300.0), SubtitleOffsetOutcome::applied);
    const QByteArray after = bytesOf(srt);
    EXPECT_TRUE(after.contains("00:00:10,000 --> 00:00:12,000"));
    EXPECT_TRUE(after.contains("00:03:03,000 --> 00:03:05,000"));
    const Json details = Json::parse(entries().front().details->toStdString());
    // The entry marks a ranged shift as a segment, while the audit keeps the source given in the
    // request.
    EXPECT_EQ(details["source"], "segment");
    EXPECT_EQ(audits.front().second["source"], "manual");
}

TEST_F(OffsetWriterTest, TheFileKeepsItsEncoding)
{
    QByteArray cp1252 = kSrt;
    // A lone 0xE9 byte is é in Windows-1252 but invalid in UTF-8, so rewriting the file as UTF-8
    // would change this byte and break the comparison below.
    cp1252.replace("Hello", "Caf\xe9");
    const QString latin = subtitle(QStringLiteral("Latin.srt"), cp1252);
    EXPECT_EQ(apply(latin, 1), SubtitleOffsetOutcome::applied);
    QByteArray expected = cp1252;
    expected.replace("00:00:10,000 --> 00:00:12,000", "00:00:11,000 --> 00:00:13,000");
    expected.replace("00:03:00,000 --> 00:03:02,000", "00:03:01,000 --> 00:03:03,000");
    EXPECT_EQ(bytesOf(latin), expected);

    const QString wide = subtitle(QStringLiteral("Wide.srt"), encodeUtf16(QString::fromUtf8(kSrt), true));
    EXPECT_EQ(apply(wide, 1), SubtitleOffsetOutcome::applied);
    // Only the little-endian byte order mark is compared here, not the shifted text.
    EXPECT_TRUE(bytesOf(wide).startsWith("\xff\xfe"));
}

TEST(ReplaceFileAtomically, WritesTheWholeContent)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("a.srt"), "old");
    replaceFileAtomicallySync(path, "new content");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new content");
    // A single file in the folder shows that the replacement left no temporary file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // The first candidate carries no number; later ones put theirs before .bak.
    EXPECT_EQ(subtitleBackupCandidate(QStringLiteral("/s/a.srt"), 1), QStringLiteral("/s/a.srt.bak"));
    EXPECT_EQ(subtitleBackupCandidate(QStringLiteral("/s/a.srt"), 9999), QStringLiteral("/s/a.srt.9999.bak"));
}

}  // namespace
}  // namespace pel
