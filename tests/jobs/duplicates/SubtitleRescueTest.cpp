// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "jobs/duplicates/SubtitleRescue.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace pel;
using namespace pel::dup;

namespace subtitle_rescue_test {

// Creates missing parent folders, writes the bytes and returns the path, so a call can stand where
// a path is needed. The default content is a single subtitle cue, and empty bytes leave an empty
// file. The QFile closes when the function returns, so callers see the full content.
QString put(const QString& path, const QByteArray& bytes = "1\n00:00:00,000 --> 00:00:01,000\nhi\n")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Builds a subtitle track by hand. A language of nullopt stands for a track without a language
// tag, which is not the same as an empty string.
MediaTrack sub(int index, std::optional<QString> language, QString codec = QStringLiteral("subrip"),
               bool forced = false)
{
    MediaTrack t;
    t.index = index;
    t.kind = QStringLiteral("subtitle");
    t.codec = std::move(codec);
    t.language = std::move(language);
    t.isForced = forced;
    return t;
}

TrackInventory inventory(QList<MediaTrack> tracks)
{
    TrackInventory inv;
    inv.tracks = std::move(tracks);
    return inv;
}

// Checks the file name rules on their own, then against files on disk, and last which codecs can
// be saved.
TEST(SubtitleRescue, NamesSidecarsAndFormats)
{
    test::TempDir dir;
    const QString film = dir.filePath(QStringLiteral("Film.mkv"));
    // The number 1 is left out of the name, while higher numbers stand before the language and the
    // forced mark after it. An empty language drops out together with its dot, as in Film.srt.
    EXPECT_EQ(subtitleSidecarName(1, false, "srt", "eng", film), "Film.eng.srt");
    EXPECT_EQ(subtitleSidecarName(3, true, "srt", "eng", film), "Film.3.eng.forced.srt");
    EXPECT_EQ(subtitleSidecarName(1, false, "srt", "", film), "Film.srt");
    put(dir.filePath(QStringLiteral("Film.eng.srt")));
    put(dir.filePath(QStringLiteral("Film.2.eng.srt")));
    // Film.eng.srt and Film.2.eng.srt are taken, so 3 is the first free number.
    EXPECT_EQ(uniqueSubtitlePath("srt", "eng", film), dir.filePath(QStringLiteral("Film.3.eng.srt")));
    // A bare hi in the name is not reported as a language, as the expected list below shows.
    put(dir.filePath(QStringLiteral("Film.hi.srt")));
    put(dir.filePath(QStringLiteral("Film.fre.sdh.srt")));
    put(dir.filePath(QStringLiteral("Film.srt")));
    put(dir.filePath(QStringLiteral("Film.ger.srt")), QByteArray());  // empty: covers nothing
    put(dir.filePath(QStringLiteral("Other.spa.srt")));
    QStringList langs = sidecarLanguagesBeside(film);
    // Sorted so that the check does not depend on the order in which the folder is listed.
    langs.sort();
    // Both eng files are reported, so duplicates stay in the list. The sdh mark does not hide fre,
    // and neither Film.srt without a language nor the sidecar of another film adds an entry.
    EXPECT_EQ(langs, (QStringList{"eng", "eng", "fre"}));

    // Picture subtitles of this codec are kept as they are in a sup file, mov_text has to be
    // converted, and dvd_subtitle has no save format, so the optional is empty.
    EXPECT_EQ(subtitleSaveFormatFor("hdmv_pgs_subtitle")->extension, "sup");
    EXPECT_FALSE(subtitleSaveFormatFor("hdmv_pgs_subtitle")->convert);
    EXPECT_TRUE(subtitleSaveFormatFor("mov_text")->convert);
    EXPECT_FALSE(subtitleSaveFormatFor("dvd_subtitle"));
    EXPECT_EQ(subtitleLanguageOrUnd(std::nullopt), "und");
}

// The arguments are the languages of sidecar files, the tracks of the copy to be removed, the
// tracks of the kept copy, and the kept path. That path need not exist here, since the languages
// are passed in.
TEST(SubtitleRescue, TracksToRescueSkipCoveredLanguagesAndPreferNotForced)
{
    const QString kept = QStringLiteral("/nowhere/Film.mkv");
    // en beside the kept copy does not cover eng.
    EXPECT_EQ(tracksToRescue(QStringList{"en"}, inventory({sub(2, "eng")}), std::nullopt, kept).size(), 1);
    EXPECT_TRUE(tracksToRescue(QStringList{"en"}, inventory({sub(2, "en")}), std::nullopt, kept).isEmpty());
    // The kept copy's "ENG " covers eng once case and spaces are ignored, so track 6 drops out.
    // For fre the plain track 3 wins over the forced track 2. For ger both tracks are forced, so
    // the first one, 4, is taken.
    const QList<MediaTrack> chosen =
        tracksToRescue(QStringList{},
                       inventory({sub(2, "fre", "subrip", true), sub(3, "fre"), sub(4, "ger", "subrip", true),
                                  sub(5, "ger", "subrip", true), sub(6, "eng")}),
                       inventory({sub(2, "ENG ")}), kept);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0].index, 3);
    EXPECT_EQ(chosen[1].index, 4);
    // With no inventory for the source copy there is nothing to choose from, and the result is
    // empty rather than an error.
    EXPECT_TRUE(tracksToRescue(QStringList{}, std::nullopt, std::nullopt, kept).isEmpty());
}

// Uses a fake runner in place of FFmpeg, so that the failure of the combined run and the output of
// each single run are under the test's control.
TEST(SubtitleRescue, ACombinedRunThatFailsIsRetriedTrackByTrack)
{
    test::TempDir dir;
    dbtest::StartupDatabase database;
    const QString kept = put(dir.filePath(QStringLiteral("keep/Film.mkv")), "video");
    QList<QStringList> runs;
    int combinedExit = 1;
    ToolRunner runner = [&](ToolRun run) -> QCoro::Task<ToolRunResult> {
        runs << run.arguments;
        ToolRunResult r;
        // A run with more than one -map saves several tracks at once. Such runs exit with 1 here
        // and single-track runs with 0, which forces the retry.
        const bool combined = run.arguments.count(QStringLiteral("-map")) > 1;
        r.exitCode = combined ? combinedExit : 0;
        // Plays FFmpeg's part by writing each output named in the arguments. The kept film matches
        // the same prefix and is left out, so it is not overwritten. Outputs ending in .sup are
        // left empty to act out a run that reports success but saves nothing.
        for (const QString& a : run.arguments)
            if (a.startsWith(dir.path() + QStringLiteral("/keep/Film.")) && a != kept)
                put(a, a.endsWith(QStringLiteral(".sup")) ? QByteArray() : QByteArray("data"));
        r.errorOutput = "bad\nlast line\n";
        co_return r;
    };
    const ToolResolver ffmpeg = [] { return std::optional<QString>(QStringLiteral("/bin/ffmpeg")); };
    SubtitleRescueService service(&*database, ffmpeg, runner);
    // Each track takes a different way: plain text, converted text without a language, a codec
    // with no save format, and a picture track whose output is empty.
    const QList<SubtitleRescueOutcome> out =
        test::await(service.saveTracks(QStringLiteral("/src/Copy.mkv"), kept,
                                       {sub(2, "fre"), sub(3, std::nullopt, "mov_text"), sub(4, "ger", "dvd_subtitle"),
                                        sub(5, "spa", "hdmv_pgs_subtitle")}));
    ASSERT_EQ(out.size(), 4);
    // The dvd_subtitle track is refused before any run, so three tracks remain: one combined run
    // plus three single ones makes four.
    ASSERT_EQ(runs.size(), 4);  // one combined, three alone
    EXPECT_TRUE(runs[0].contains(QStringLiteral("-c:s")));
    // The name carries no number, so files written by the failed combined run do not push the
    // retry on to Film.2.fre.srt.
    EXPECT_EQ(out[0].savedPath, std::optional<QString>(dir.filePath(QStringLiteral("keep/Film.fre.srt"))));
    EXPECT_EQ(out[1].savedPath, std::optional<QString>(dir.filePath(QStringLiteral("keep/Film.und.srt"))));
    EXPECT_EQ(out[2].reason, std::optional<QString>("DVD picture subtitles cannot be saved as a separate file yet, so "
                                                    "this one was not saved"));
    // An exit code of 0 is not enough for success: the file must also have content, and the empty
    // one is gone afterwards.
    EXPECT_EQ(out[3].reason, std::optional<QString>("the saved subtitle file came out empty"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("keep/Film.spa.sup"))));
    const QList<TrackRecordEntry> entries = test::await(database->selectRecords<TrackRecordEntry>());
    // Only the two saved tracks get a record; the refused one and the empty one leave none.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].changeType, "subtitle_rescue");
    // The record keeps the missing language as null, although the file name uses und for it.
    EXPECT_EQ(entries[1].details,
              std::optional<QString>(
                  R"({"schemaVersion":1,"streamIndex":3,"codec":"mov_text","language":null,"forced":false})"));

    // Without the program's FFmpeg nothing is tried.
    const std::optional<QString> none = test::await(rescueSubtitles(&*database, QStringLiteral("/src/Copy.mkv"), kept,
                                                                    {sub(2, "ita")}, [] { return std::nullopt; }));
    // Failures come back as text, with the language before the reason.
    EXPECT_EQ(none, std::optional<QString>("ita: FFmpeg is not available"));
}

// Runs the whole rescue with a real FFmpeg, and is skipped on machines without one.
TEST(SubtitleRescue, SavesARealTrackBesideTheKeptCopy)
{
    if (test::ffmpegPath().isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    test::TempDir dir;
    dbtest::StartupDatabase database;
    const QString srt = put(dir.filePath(QStringLiteral("fre.srt")), "1\n00:00:00,000 --> 00:00:01,000\nBonjour\n");
    const QString copy = dir.filePath(QStringLiteral("copy/Film.mkv"));
    QDir().mkpath(dir.filePath(QStringLiteral("copy")));
    // Makes a one-second black film with one subtitle track tagged fre. The video is mapped first,
    // so the subtitle is stream 1, the index passed to rescueSubtitles below.
    QProcess make;
    make.start(test::ffmpegPath(), {"-hide_banner",
                                    "-nostdin",
                                    "-y",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "color=black:s=64x48:d=1",
                                    "-i",
                                    srt,
                                    "-map",
                                    "0:v",
                                    "-map",
                                    "1:s",
                                    "-c:v",
                                    "libx264",
                                    "-c:s",
                                    "srt",
                                    "-metadata:s:s:0",
                                    "language=fre",
                                    copy});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    const QString kept = put(dir.filePath(QStringLiteral("keep/Film.mkv")), "video");
    const ToolResolver ffmpeg = [] { return std::optional<QString>(test::ffmpegPath()); };
    const std::optional<QString> failure =
        test::await(rescueSubtitles(&*database, copy, kept, {sub(1, "fre")}, ffmpeg));
    // An empty optional means that no track failed.
    EXPECT_EQ(failure, std::nullopt);
    QFile saved(dir.filePath(QStringLiteral("keep/Film.fre.srt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Looks only for the spoken text, since FFmpeg writes the subtitle file anew and its bytes may
    // differ from the source.
    EXPECT_TRUE(saved.readAll().contains("Bonjour"));
}

}  // namespace subtitle_rescue_test
