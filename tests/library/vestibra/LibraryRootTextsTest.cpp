// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/vestibra/LibraryRootTexts.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Pins the exact wording, and the small decisions behind it, for library roots: how an added
// folder overlaps a stored one, which kind a folder name suggests, and what a scan reports while
// running and afterwards. The functions take plain values, so each test passes inputs and compares
// the whole returned string; a changed comma or plural fails it. ScanRunSummary is the one type
// here that gathers state: a test records each root's result first and then reads title, details,
// severity and display time. The current time is passed in too, so no result depends on the real
// clock.
TEST(LibraryRootTextsTest, OverlapWithAnExistingRoot)
{
    const QStringList existing{QStringLiteral("/media/tv")};
    struct Case {
        QString added;
        std::optional<RootOverlap> overlap;
    };
    // The first five spellings all reduce to the same folder once spaces, a trailing or doubled
    // slash and ".." are resolved. "/media/tv2" begins with the text "/media/tv" but is a sibling
    // folder, so a bare prefix comparison would wrongly report insideExisting. "/media/TV" shows
    // that letter case counts.
    const Case cases[] = {
        {QStringLiteral("/media/tv"), RootOverlap::same},
        {QStringLiteral("/media/tv/"), RootOverlap::same},
        {QStringLiteral("  /media/tv  "), RootOverlap::same},
        {QStringLiteral("/media//tv"), RootOverlap::same},
        {QStringLiteral("/media/x/../tv"), RootOverlap::same},
        {QStringLiteral("/media/tv/Show"), RootOverlap::insideExisting},
        {QStringLiteral("/media"), RootOverlap::containsExisting},
        {QStringLiteral("/media/tv2"), std::nullopt},
        {QStringLiteral("/media/TV"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added.toStdString());
        const std::optional<RootOverlapHit> hit = findRootOverlap(c.added, existing);
        // ASSERT rather than EXPECT: when only the hit had a value, the block below would read an
        // empty c.overlap, which is undefined. The price is that the first mismatch ends the whole
        // test.
        ASSERT_EQ(hit.has_value(), c.overlap.has_value());
        if (hit) {
            EXPECT_EQ(hit->overlap, *c.overlap);
        }
    }
    // "/" covers every absolute folder; messages name the root as stored.
    EXPECT_EQ(findRootOverlap(QStringLiteral("/home/u/films"), {QStringLiteral("/")})->overlap,
              RootOverlap::insideExisting);
    // The stored root ends in a slash. It must still match "/media/tv/a", and the message below
    // repeats it with that slash.
    const auto stored = findRootOverlap(QStringLiteral("/media/tv/a"), {QStringLiteral("/media/tv/")});
    EXPECT_EQ(rootOverlapMessage(*stored),
              QStringLiteral("That folder is already covered by the library root \"/media/tv/\". Adding it would "
                             "index everything inside it twice."));
    // The text for an identical folder does not name the root, so "/a" appears nowhere in it.
    EXPECT_EQ(rootOverlapMessage({RootOverlap::same, QStringLiteral("/a")}),
              QStringLiteral("That folder is already a library root."));
}

TEST(LibraryRootTextsTest, KindGuessFromFolderNames)
{
    struct Case {
        const char* path;
        const char* guess;
    };
    // Some rows hold words that point two ways or none. "Home Movies" gives Home although it also
    // says movies. "Stuff" says nothing, so its parent folder decides: Movies, Downloads and Phone
    // give three different answers. "hdtv" shows that the TV word may sit inside a longer one, and
    // a bare date counts as home footage.
    const Case cases[] = {
        {"/m/Family Videos", "Home"},
        {"/m/DCIM", "Home"},
        {"/m/Camera Uploads", "Home"},
        {"/m/2019-05-21", "Home"},
        {"/m/Home Movies", "Home"},
        {"/m/Photos", "Home"},
        {"/m/Kids Films", "Movie"},
        {"/m/TV Shows", "TV"},
        {"/m/Anime", "TV"},
        {"/m/Music", "Media"},
        {"/m/Movies/Stuff", "Movie"},
        {"/m/Downloads/Stuff", "All"},
        {"/m/hdtv", "TV"},
        {"/m/Phone/Stuff", "Home"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guessLibraryRootKind(QString::fromUtf8(c.path)), QString::fromUtf8(c.guess)) << c.path;
    // The guess for this path is "All" in the table above; the default turns that undecided answer
    // into "Media".
    EXPECT_EQ(defaultLibraryRootKind(QStringLiteral("/m/Downloads/Stuff")), QStringLiteral("Media"));
    EXPECT_EQ(libraryRootKindLabel(QStringLiteral("All")), QStringLiteral("Mixed"));
    EXPECT_EQ(libraryRootKindLabel(QStringLiteral("TV")), QStringLiteral("TV shows"));
    // A kind without a label of its own comes back unchanged.
    EXPECT_EQ(libraryRootKindLabel(QStringLiteral("Odd")), QStringLiteral("Odd"));
}

// Builds a result with only the given fields set; skippedPaths keeps its default, and tests that
// need it fill it in afterwards. The counts come in the order the text prints them: new, missing,
// back.
RootScanResult resultLibraryRootTexts(RootScanStatus status, int n = 0, int missing = 0, int back = 0,
                                      std::optional<QString> title = std::nullopt,
                                      std::optional<QString> message = std::nullopt)
{
    RootScanResult r;
    r.status = status;
    r.newFiles = n;
    r.nowMissing = missing;
    r.back = back;
    r.title = title;
    r.message = message;
    return r;
}

TEST(LibraryRootTextsTest, OneRootsResult)
{
    const QString movies = QStringLiteral("Movies");
    // Three different counts, so that swapped fields would show. The 1 also checks the singular
    // "item"; scanCountsText with 2 checks the plural below.
    EXPECT_EQ(rootScanResultText(resultLibraryRootTexts(RootScanStatus::ran, 1, 2, 3), movies),
              QStringLiteral("Movies: 1 new item found, 2 now missing, 3 back."));
    EXPECT_EQ(rootScanResultText(resultLibraryRootTexts(RootScanStatus::ran), movies),
              QStringLiteral("Movies: nothing new found."));
    // No message is passed for the refused and the stopped result, so both texts end with their
    // built-in reason.
    EXPECT_EQ(rootScanResultText(resultLibraryRootTexts(RootScanStatus::refused), movies),
              QStringLiteral("Movies was not scanned. It could not be read."));
    EXPECT_EQ(rootScanResultText(resultLibraryRootTexts(RootScanStatus::stopped), movies),
              QStringLiteral("Movies: the scan stopped. It was interrupted."));
    EXPECT_EQ(rootScanResultText(resultLibraryRootTexts(RootScanStatus::alreadyRunning), movies),
              QStringLiteral("Movies is already being scanned. Its count shows on its row when it finishes."));
    EXPECT_EQ(scanCountsText(2, 0, 0), QStringLiteral("2 new items found"));
    // The status is still ran, yet a single skipped file is enough to raise the severity to
    // Warning.
    RootScanResult skipped = resultLibraryRootTexts(RootScanStatus::ran, 1);
    skipped.skippedPaths = {QStringLiteral("/m/Caf\uFFFD.mkv")};
    EXPECT_EQ(rootScanResultText(skipped, movies),
              QStringLiteral("Movies: 1 new item found. 1 file was skipped because its name is not valid UTF-8 text: "
                             "/m/Caf\uFFFD.mkv. Rename it and scan again."));
    EXPECT_EQ(rootScanResultSeverity(skipped), NoticeSeverity::Warning);
    // Seven names against a list that shows five: /m/0 to /m/4 are printed and the other 7 - 5 = 2
    // become "and 2 more".
    QStringList many;
    for (int i = 0; i < 7; ++i)
        many << QStringLiteral("/m/%1").arg(i);
    EXPECT_EQ(undecodableNamesText(many), QStringLiteral("7 files were skipped because their names are not valid UTF-8 "
                                                         "text: /m/0, /m/1, /m/2, /m/3, /m/4 and 2 more. Rename them "
                                                         "and scan again."));
    EXPECT_EQ(undecodableNamesText({}), QString());
}

TEST(LibraryRootTextsTest, RunOverAllRoots)
{
    // Two roots ran with 2 and 3 new items, so the title adds them to 5. The refused root only
    // shows in the details, with its title in lower case inside the brackets. A run that partly
    // worked is Info and stays for 10 seconds, twice as long as the clean run below.
    ScanRunSummary mixed;
    mixed.record(QStringLiteral("TV"), resultLibraryRootTexts(RootScanStatus::ran, 2));
    mixed.record(QStringLiteral("Anime"), resultLibraryRootTexts(RootScanStatus::ran, 3));
    mixed.record(QStringLiteral("Movies"),
                 resultLibraryRootTexts(RootScanStatus::refused, 0, 0, 0, QStringLiteral("Folder not found")));
    EXPECT_EQ(mixed.title(), QStringLiteral("Scan complete: 5 new items found"));
    EXPECT_EQ(mixed.details(), QStringLiteral("Not scanned: Movies (folder not found)."));
    EXPECT_EQ(mixed.severity(), NoticeSeverity::Info);
    EXPECT_EQ(mixed.shownFor(), std::chrono::seconds(10));

    ScanRunSummary clean;
    clean.record(QStringLiteral("TV"), resultLibraryRootTexts(RootScanStatus::ran));
    EXPECT_EQ(clean.title(), QStringLiteral("Scan complete: nothing new found"));
    EXPECT_FALSE(clean.details());
    EXPECT_EQ(clean.severity(), NoticeSeverity::Success);
    EXPECT_EQ(clean.shownFor(), std::chrono::seconds(5));

    // No root ran, but the only reason is a scan already under way, so the title says that instead
    // of "No library root was scanned", which the stopped run below gets.
    ScanRunSummary busy;
    busy.record(QStringLiteral("TV"), resultLibraryRootTexts(RootScanStatus::alreadyRunning));
    EXPECT_EQ(busy.title(), QStringLiteral("That library root is already being scanned"));
    EXPECT_EQ(busy.details(),
              QStringLiteral("Already being scanned: TV. Their counts show on their rows when they finish."));
    EXPECT_EQ(busy.severity(), NoticeSeverity::Warning);

    ScanRunSummary stopped;
    stopped.record(QStringLiteral("A"), resultLibraryRootTexts(RootScanStatus::stopped, 4));
    stopped.record(QStringLiteral("B"), resultLibraryRootTexts(RootScanStatus::stopped, 1));
    EXPECT_EQ(stopped.title(), QStringLiteral("No library root was scanned"));
    EXPECT_EQ(stopped.details(), QStringLiteral("Stopped part-way: A, B."));
    // Finds made before a stop still count: 4 + 1 = 5, even though the title says no root was
    // scanned.
    EXPECT_EQ(stopped.newFiles, 5);
}

TEST(LibraryRootTextsTest, ProgressAndTimeLeft)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    RootScanProgress p;
    p.startedAt = start;
    p.newFiles = 7;
    p.total = 100;
    p.totalFinal = true;
    // At 9 of 100 the text has no time left yet. With one more file it does: 20 s for 10 files is
    // 2 s each, and 90 files remain, so 180 s, shown as about 3 minutes.
    p.processed = 9;
    EXPECT_EQ(scanProgressText(p, start.addSecs(20)), QStringLiteral("7 found · 9 of 100"));
    p.processed = 10;
    EXPECT_EQ(remainingScanTime(p, start.addSecs(20)), std::chrono::milliseconds(180000));
    EXPECT_EQ(scanProgressText(p, start.addSecs(20)), QStringLiteral("7 found · 10 of 100 · ~3 min left"));
    // While the total may still grow, both "of 100" and the time left are dropped, as each is
    // worked out from it.
    p.totalFinal = false;
    EXPECT_EQ(scanProgressText(p, start.addSecs(20)), QStringLiteral("7 found"));

    struct Case {
        qint64 seconds;
        const char* text;
    };
    // Values at the edges: 3599 s rounds down to 59 min, 3600 s drops the zero minutes, and 7500 s
    // is 2 h plus 300 s, written as "5 min" without padding.
    const Case durations[] = {{59, "under a minute"}, {60, "1 min"},        {3599, "59 min"},
                              {3600, "1 h"},          {5400, "1 h 30 min"}, {7500, "2 h 5 min"}};
    for (const Case& c : durations)
        EXPECT_EQ(formatScanDuration(std::chrono::seconds(c.seconds)), QString::fromUtf8(c.text));
    EXPECT_EQ(formatIsoDate(QDateTime(QDate(2024, 3, 7), QTime(12, 0))), QStringLiteral("2024-03-07"));
}

TEST(LibraryRootTextsTest, MovedCounts)
{
    // The episode count is the first argument but the film count comes first in the text. A zero
    // side is left out together with the "and".
    EXPECT_EQ(describeMovedCounts(1, 2), QStringLiteral("2 films and 1 episode"));
    EXPECT_EQ(describeMovedCounts(3, 0), QStringLiteral("3 episodes"));
    EXPECT_EQ(describeMovedCounts(0, 1), QStringLiteral("1 film"));
    EXPECT_EQ(describeMovedCounts(0, 0), QString());
}

}  // namespace
}  // namespace pel
