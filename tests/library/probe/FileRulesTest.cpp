// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/FileRules.h"
#include "library/probe/ScanExclusions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace pel;

namespace {

// These tests pin the path rules used when scanning a library: which paths count as videos to
// index, which a scan passes over, how paths become comparison keys, and which subtitle file
// belongs to a video. Most are tables of input and expected answer run through one loop, with the
// input printed when a row fails. The census tests at the end put the rules together by counting
// real files in a temporary folder.
struct PathCase {
    const char* path;
    bool expected;
};

// The parent-folder rule looks at whole segments, split at either kind of slash:
// "/media/Films/../Films/a.mkv" and "C:\m\..\x.mkv" are refused, while the two dots inside
// "a..b.mkv" are harmless. An empty path or one without an extension is simply not a video.
TEST(FileRules, IndexableVideoPaths)
{
    const PathCase cases[] = {
        {"/tv/Show/ep.TS", false},  // .ts is blocked before it is a video
        {"/tv/Show/ep.M2TS", true},
        {"/m/Film.mkv.tmp.mp4", false},  // temporary transcode output
        {"/m/Film.MKV.tmp.mp4", true},   // that pattern is case-sensitive
        {"/media/Films/../Films/a.mkv", false},
        {"/media/Films/a..b.mkv", true},
        {"/m/a.mpg", false},  // video kind, but not indexable
        {"", false},
        {"/m/setup.exe", false},
        {"/m/noext", false},
        {"C:\\m\\..\\x.mkv", false},
        {"/m/clip.webm", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isIndexableVideoPath(QString::fromUtf8(c.path)), c.expected) << c.path;
}

// Folder names match as whole segments whatever their case, so "/mnt/disk/windows/" is skipped but
// a file called "Recovery.mkv" is not. The transcoding mark may be followed by a number in
// brackets: "(2)" still matches and "(x)" does not.
TEST(FileRules, ScanSkippedPaths)
{
    const PathCase cases[] = {
        {"/mnt/disk/Recovery/clip.mp4", true},
        {"/mnt/disk/windows/x.mkv", true},
        {"/mnt/disk/Recovery.mkv", false},
        {"/m/._Film.mkv", true},
        {"/m/sub/THUMBS.DB", true},
        {"/m/Film_transcoding (2).mkv", true},
        {"/m/Film_transcoding.mp4", true},
        {"/m/Film_transcoding (x).mp4", false},
        {"/m/.pel-trash/a.mkv", true},
        {"/m/_Originals/a.mkv", true},
        {"/m/$RECYCLE.BIN/a.mkv", true},
        {"/m/Program Files (x86)/a.mkv", true},
        {"\\\\nas\\share\\.git\\x", true},
        {"/m/Films/a.mkv", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isScanSkippedPath(QString::fromUtf8(c.path)), c.expected) << c.path;
}

TEST(FileRules, ExtensionsAndKinds)
{
    // The extension comes back with its dot and its original case, so the functions that take one
    // must ignore case themselves, as the ".TS" and ".EXE" checks below show.
    EXPECT_EQ(pathExtension("/a/b.MKV"), ".MKV");
    // A dot that starts the file name does not begin an extension, and neither does one in a
    // folder name, as in "/a.b/noext".
    EXPECT_EQ(pathExtension("/a/.DS_Store"), "");
    EXPECT_EQ(pathExtension(".."), "");
    EXPECT_EQ(pathExtension("/a.b/noext"), "");
    struct {
        const char* ext;
        const char* kind;
    } kinds[] = {{".TS", "video"},  {".mpeg", "video"},    {".mka", "audio"},   {".heic", "image"},
                 {".nfo", "other"}, {".json", "document"}, {".zip", "archive"}, {".sh", "executable"},
                 {"", "other"},     {".7z", "archive"}};
    // Kind and blocking are separate answers: ".TS" is of kind video here, yet the path table
    // above refuses it for indexing.
    for (const auto& k : kinds)
        EXPECT_EQ(mediaKindForExtension(k.ext), k.kind) << k.ext;
    EXPECT_TRUE(isBlockedExtension(".EXE"));
    EXPECT_TRUE(isBlockedExtension(".vhdx"));
    EXPECT_FALSE(isBlockedExtension(".mkv"));
}

TEST(FileRules, PathKeys)
{
    EXPECT_EQ(normalizedPathKey("/Media//TV/./Show/"), normalizedPathKey("/media/tv/show"));
    // The closing slash keeps a prefix test from taking "/media/tv/show2" for something inside
    // "/media/tv/show". The root already ends in one and must not become "//".
    EXPECT_EQ(folderPrefixKey("/media/tv/show"), "/media/tv/show/");
    EXPECT_EQ(folderPrefixKey("/"), "/");
    EXPECT_EQ(normalizedPathKey("/a/b/../C"), "/a/c");
    // A relative path is resolved against the working directory before it is lowered, so the
    // expected key has to be worked out at run time.
    EXPECT_EQ(normalizedPathKey("rel/x"), QDir::current().absoluteFilePath("rel/x").toLower());
    EXPECT_EQ(lastPathSegment("C:\\a\\b.mkv"), "b.mkv");
    EXPECT_EQ(lastPathSegment("/a/b/"), "");
    EXPECT_EQ(lastPathSegment("plain"), "plain");
    EXPECT_EQ(trimmedLowerCase("  AbC \t"), "abc");
}

// A path that is already clean comes back as it is without being cleaned; any
// other shape must still give what cleaning gives.
TEST(FileRules, CanonicalPathTextMatchesCleaningForEveryShape)
{
    for (const char* path : {"/",   "/a",   "/a/b.mkv",      "/a/.hidden", "/a/..x", "/a/x..",  "/a/...", "/a\\b/c.mkv",
                             "//",  "//a",  "/a//b",         "/a/",        "/a/.",   "/a/./b",  "/a/..",  "/a/../b",
                             "/..", "/./a", "/a/b/../../..", "rel",        "./rel",  "rel/../x"}) {
        const QString text = QString::fromUtf8(path);
        const QString absolute = QDir::isAbsolutePath(text) ? text : QDir::current().absoluteFilePath(text);
        // Qt's own cleaning supplies the expected value, so a new shape can be added to the list
        // without writing out its answer. Relative shapes are made absolute first because the
        // result must be absolute too.
        EXPECT_EQ(canonicalPathText(text), QDir::cleanPath(absolute)) << path;
    }
    // Both slashes separate segments here, and the one furthest right decides, so "c\d.mkv" yields
    // "d.mkv".
    EXPECT_EQ(lastPathSegment("/a\\b/c\\d.mkv"), "d.mkv");
    EXPECT_EQ(lastPathSegment("\\x"), "x");
    EXPECT_EQ(lastPathSegment(""), "");
}

TEST(FileRules, SidecarSuffixes)
{
    // Without a usable number the index is 1. In "2.en" the number is read and the language still
    // found, but "1.en" and "1000.en" give index 1 and no language at all. "sdh" standing alone is
    // taken as the language, though after "eng" it is not.
    struct {
        const char* suffix;
        int index;
        std::optional<QString> language;
    } cases[] = {
        {"en", 1, "en"},
        {"en.forced", 1, "en"},
        {"2.en", 2, "en"},
        {"eng.sdh.default", 1, "eng"},
        {"forced", 1, std::nullopt},
        {"commentary", 1, std::nullopt},
        {"1.en", 1, std::nullopt},
        {"sdh", 1, "sdh"},
        {"en.3", 3, "en"},
        {"EN", 1, "en"},
        {"1000.en", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        const SidecarSuffix s = parseSidecarSuffix(c.suffix);
        EXPECT_EQ(s.index, c.index) << c.suffix;
        EXPECT_EQ(s.language, c.language) << c.suffix;
    }
}

TEST(FileRules, SidecarChoice)
{
    // An exact stem match wins at once, wherever it stands.
    EXPECT_EQ(pickSidecarSubtitle("Film.mkv", {"Film.srt", "Film.en.srt"}), (SidecarChoice{"Film.srt", std::nullopt}));
    EXPECT_EQ(pickSidecarSubtitle("Film.mkv", {"Film.en.srt", "Film.srt"}), (SidecarChoice{"Film.srt", std::nullopt}));
    // Subtitles of a longer-named video in the same folder are not ours.
    EXPECT_EQ(pickSidecarSubtitle("Film.mkv", {"Film.Part2.mkv", "Film.Part2.en.srt"}), std::nullopt);
    // The index ranks before list order: "Show.en.forced.srt" has index 1 and beats
    // "Show.2.en.srt", which is listed first.
    EXPECT_EQ(pickSidecarSubtitle("Show.mkv", {"Show.2.en.srt", "Show.en.forced.srt", "Show.fr.srt"}),
              (SidecarChoice{"Show.en.forced.srt", QString("en")}));
    // A known language outranks a lower index: the commentary file has index 1 but no language,
    // and loses to index 2 with "en".
    EXPECT_EQ(pickSidecarSubtitle("Show.mkv", {"Show.commentary.srt", "Show.2.en.srt"}),
              (SidecarChoice{"Show.2.en.srt", QString("en")}));
    EXPECT_EQ(pickSidecarSubtitle("Show.mkv", {"Other.en.srt", "Show.en.txt"}), std::nullopt);
    // The stem and extension match whatever their case, but the file name is returned as spelled
    // on disk, and only the language is lowered.
    EXPECT_EQ(pickSidecarSubtitle("Show.mkv", {"show.EN.SRT"}), (SidecarChoice{"show.EN.SRT", QString("en")}));
}

TEST(FileRules, CensusCountsMediaButNotTsDocumentsOrSkipped)
{
    test::TempDir dir;
    dir.write("a.mkv");
    dir.write("b.ts");
    dir.write("song.mp3");
    dir.write("pic.JPG");
    dir.write("notes.txt");
    dir.write("sub/deeper/c.mp4");
    dir.write(".git/objects/x.mp4");
    dir.write("sub/Thumbs.db");
    dir.write("skip-me/d.mkv");
    dir.write(".hidden/e.mkv");
    QFile::link(dir.filePath("sub"), dir.filePath("loop"));        // never followed
    QFile::link(dir.filePath("a.mkv"), dir.filePath("link.mkv"));  // a link, not a file
    const ScanExclusions exclusions =
        ScanExclusions::fromEntries({{"skip-me", ScanExclusionKind::pattern, ScanExclusionSource::typed, 0}});
    // The five are a.mkv, song.mp3, pic.JPG, sub/deeper/c.mp4 and .hidden/e.mkv, so a hidden
    // folder alone is no reason to skip. Following either link would raise the count.
    EXPECT_EQ(countIndexableFiles(dir.path(), {}, &exclusions), 5);
    EXPECT_EQ(countIndexableFiles(dir.path() + "/", {}, &exclusions), 5);

    // The callback asks whether to stop. Answering yes from the start ends the count before any
    // file is taken.
    EXPECT_EQ(countIndexableFiles(
                  dir.path(), [] { return true; }, nullptr),
              0);
}

TEST(FileRules, CensusReportsEvery250thFile)
{
    test::TempDir dir;
    for (int i = 0; i < 520; ++i)
        dir.write(QStringLiteral("f%1.mkv").arg(i));
    QList<int> seen;
    EXPECT_EQ(countIndexableFiles(dir.path(), {}, nullptr, [&](int n) { seen << n; }), 520);
    // The last 20 files bring no report, so the final total must be taken from the return value.
    EXPECT_EQ(seen, (QList<int>{250, 500}));
}

}  // namespace
