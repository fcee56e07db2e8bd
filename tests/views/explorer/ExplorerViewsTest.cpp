// SPDX-License-Identifier: GPL-3.0-or-later
// The Library Explorer's saved views (reading, writing, damaged files) and
// the groups and figures of its chart.

#include "views/explorer/ExplorerBuckets.h"
#include "views/explorer/ExplorerViews.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

// Follows saved views from raw text to disk, then checks the numbers behind the chart. The small
// helpers build views, reduce lists to names and wrap entries in the JSON envelope that the reader
// accepts. Cleaning, decoding and encoding are tested as plain functions; the store tests then run
// in a temporary folder and compare the lists the store returns with what lies in its file. The
// bucket tests need no file: they build episodes and films in memory and pass them through
// grouping, metrics and labels.
ExplorerView view(const QString& name, const QString& groupBy = QStringLiteral("resolution"))
{
    ExplorerView v;
    v.name = name;
    v.groupBy = groupBy;
    return v;
}

QStringList names(const QList<ExplorerView>& views)
{
    QStringList out;
    for (const ExplorerView& v : views)
        out << v.name;
    return out;
}

// The version goes in as raw JSON, so a caller can pass a number or a quoted text. Both values are
// filled by one arg call, which keeps a %1 inside the views from being taken for a placeholder.
QByteArray document(const QString& viewsJson, const QString& version = QStringLiteral("1"))
{
    return QStringLiteral(R"({"schema":"pel-explorer-views","version":%1,"views":[%2]})")
        .arg(version, viewsJson)
        .toUtf8();
}

TEST(ExplorerViews, NamesAndKeysAreCleaned)
{
    // A tab turns into a space and runs of spaces shrink to one, while control characters,
    // invisible marks and emoji are dropped. The cut at 60 characters comes before the last trim:
    // 59 letters plus " tail" are cut just after the space, which then goes too, leaving 59.
    struct Case {
        QString raw, clean;
    } cases[] = {
        {"  Two\twords  ", "Two words"},
        {"A\u200Bb\u202Ec\uFEFF", "Abc"},
        {"Codecs \u2600\uFE0F\U0001F600", "Codecs"},
        {"\U0001F600 \u00A0 ", ""},
        {"x\x01y\x7Fz", "xyz"},
        {QString(80, QLatin1Char('n')), QString(60, QLatin1Char('n'))},
        {QString(59, QLatin1Char('n')) + QStringLiteral(" tail"), QString(59, QLatin1Char('n'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanExplorerViewName(c.raw), c.clean) << c.raw.toStdString();

    // Keys are trimmed but otherwise taken whole or refused. A name that is too long is cut, yet a
    // key of 41 characters gives none, because a shortened key would be a different key.
    struct KeyCase {
        QString raw;
        std::optional<QString> key;
    } keys[] = {
        {" videoCodec ", QStringLiteral("videoCodec")},
        {"video codec", std::nullopt},
        {"avg-size", std::nullopt},
        {"", std::nullopt},
        {QString(40, QLatin1Char('k')), QString(40, QLatin1Char('k'))},
        {QString(41, QLatin1Char('k')), std::nullopt},
        {"é", std::nullopt},
    };
    for (const KeyCase& c : keys)
        EXPECT_EQ(explorerKeyOrNone(c.raw), c.key) << c.raw.toStdString();
}

TEST(ExplorerViews, TheReaderTakesWhatItCanCheck)
{
    // Text that does not parse gives none, while valid JSON with the wrong schema, version or
    // shape gives an empty list. The store tests below rely on this difference for logging. Inside
    // a good document a bad entry costs only itself, and the number 7 as a name is read as the
    // text "7".
    struct Case {
        const char* what;
        QByteArray text;
        std::optional<QStringList> names;  // none: not JSON
    } cases[] = {
        {"not JSON", "{views:", std::nullopt},
        {"another schema", R"({"schema":"other","version":1,"views":[{"name":"A","groupBy":"x"}]})", QStringList{}},
        {"newer version", document(R"({"name":"A","groupBy":"x"})", "2"), QStringList{}},
        {"version as text", document(R"({"name":"A","groupBy":"x"})", "\"1\""), QStringList{}},
        {"views not a list", R"({"schema":"pel-explorer-views","version":1,"views":{}})", QStringList{}},
        {"bad entries skipped",
         document(
             R"({"name":"A","groupBy":"has space"},{"name":"B","groupBy":"resolution"},3,)"
             R"({"name":"","groupBy":"x"},{"groupBy":"x"},{"name":"C","groupBy":"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"},)"
             R"({"name":7,"groupBy":"x"})"),
         QStringList{"B", "7"}},
    };
    for (const Case& c : cases) {
        const auto read = decodeExplorerViews(c.text);
        // This has to stop the test on a mismatch, since the names are dereferenced below whenever
        // something was read.
        ASSERT_EQ(read.has_value(), c.names.has_value()) << c.what;
        if (read) {
            EXPECT_EQ(names(*read), *c.names) << c.what;
        }
    }

    // Optional keys fall back one by one; the query is cleaned and capped.
    const auto read = decodeExplorerViews(document(
        QStringLiteral(R"({"name":"A","groupBy":"showName","metric":"avg-size","chartType":"pie","searchQuery":"%1"})")
            .arg(QString(300, QLatin1Char('q')))));
    ASSERT_TRUE(read && read->size() == 1);
    const ExplorerView& v = read->first();
    EXPECT_EQ(v.groupBy, QStringLiteral("showName"));
    // The hyphen makes "avg-size" an invalid key, so the metric falls back to count, while the
    // valid "pie" beside it is kept. The content filter is absent and gets its default, and the
    // query of 300 letters is cut to 200.
    EXPECT_EQ(v.metric, QStringLiteral("count"));
    EXPECT_EQ(v.chartType, QStringLiteral("pie"));
    EXPECT_EQ(v.contentFilter, QStringLiteral("all"));
    EXPECT_EQ(v.searchQuery, QString(200, QLatin1Char('q')));

    // 150 valid entries: the first 100.
    QStringList many;
    for (int i = 0; i < 150; ++i)
        many << QStringLiteral(R"({"name":"V%1","groupBy":"x"})").arg(i);
    const auto first100 = decodeExplorerViews(document(many.join(QLatin1Char(','))));
    ASSERT_TRUE(first100);
    EXPECT_EQ(first100->size(), 100);
    // Names start at V0, so the hundredth is V99; this shows that the tail is dropped and not the
    // head.
    EXPECT_EQ(first100->last().name, QStringLiteral("V99"));
}

TEST(ExplorerViews, TheWriterKeepsItsKeyOrderAndReadsBack)
{
    ExplorerView v = view("Codecs", "videoCodec");
    v.searchQuery = QStringLiteral("the \"best\"");
    // A fixed UTC time with milliseconds makes the output exact, so the whole text can be compared
    // byte for byte, key order included.
    const QByteArray text = encodeExplorerViews({v}, QDateTime(QDate(2026, 3, 5), QTime(10, 0, 1, 250), Qt::UTC));
    EXPECT_EQ(text, QByteArray(R"({"schema":"pel-explorer-views","version":1,"exportedAt":"2026-03-05T10:00:01.250Z",)"
                               R"("views":[{"schema":"pel-explorer-view","name":"Codecs","groupBy":"videoCodec",)"
                               R"("metric":"count","chartType":"bar","contentFilter":"all",)"
                               R"("searchQuery":"the \"best\""}]})"));
    // Fields that the test never set are written with their defaults, and the export time is no
    // part of a view, so the view read back equals the one written.
    EXPECT_EQ(decodeExplorerViews(text), (QList<ExplorerView>{v}));
}

// GoogleTest builds a new fixture for each test, so every store test starts with its own folder
// and no views file.
struct StoreFixture : ::testing::Test {
    test::TempDir dir;
    QByteArray fileText() const
    {
        QFile f(dir.filePath(QStringLiteral("explorer_views.json")));
        // A file that can't be opened reads as empty, the same as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(StoreFixture, SaveRenameAndDeleteRewriteTheFile)
{
    ExplorerViewsStore store(dir.path());
    EXPECT_TRUE(test::await(store.load()).isEmpty()) << "no file: no views";
    test::await(store.save(view("codecs")));
    test::await(store.save(view("Audio")));
    test::await(store.save(view("Video")));

    // The same name in other letters replaces in place with the new spelling.
    ExplorerView codecs = view("Codecs", "videoCodec");
    EXPECT_EQ(names(test::await(store.save(codecs))), (QStringList{"Codecs", "Audio", "Video"}));
    // The names alone would also match if only the spelling had changed; the group shows that the
    // whole view was replaced.
    EXPECT_EQ(test::await(store.load()).first().groupBy, QStringLiteral("videoCodec"));

    // Renaming cleans the new name and drops a view it now collides with.
    EXPECT_EQ(names(test::await(store.rename("Audio", " \U0001F600 "))), (QStringList{"Codecs", "Audio", "Video"}));
    // "  video\t" is cleaned to "video", which equals "Video" when case is ignored. The renamed
    // view stays and the old Video goes, so three views become two. The emoji name before it
    // cleaned to nothing and changed nothing.
    EXPECT_EQ(names(test::await(store.rename("Audio", "  video\t"))), (QStringList{"Codecs", "video"}));
    EXPECT_EQ(names(test::await(store.rename("Nothing", "X"))), (QStringList{"Codecs", "video"}));

    // Deleting is exact.
    EXPECT_EQ(names(test::await(store.remove("codecs"))), (QStringList{"Codecs", "video"}));
    // Removal compares case, unlike saving and renaming: "codecs" above left the view in place,
    // and only the exact spelling deletes it.
    EXPECT_EQ(names(test::await(store.remove("Codecs"))), QStringList{"video"});

    // A new store reads what the first wrote.
    ExplorerViewsStore again(dir.path());
    // A second store has no list in memory from the first, so this result must come from the file.
    EXPECT_EQ(names(test::await(again.load())), QStringList{"video"});
}

TEST_F(StoreFixture, AHundredViewsRefuseANewName)
{
    ExplorerViewsStore store(dir.path());
    QList<ExplorerView> full;
    for (int i = 0; i < 100; ++i)
        full << view(QStringLiteral("V%1").arg(i));
    // Fills the store to its limit in one write.
    test::await(store.writeAll(full));
    const QByteArray before = fileText();
    // A refused save returns the current list, not an error, so a caller must look at the list to
    // learn that the view is missing.
    EXPECT_EQ(test::await(store.save(view("New"))).size(), 100);
    EXPECT_EQ(fileText(), before) << "nothing written";
    // Matching ignores case, so "v5" replaces V5 at index 5. The count stays at 100, which is why
    // a full store still accepts it.
    const QList<ExplorerView> replaced = test::await(store.save(view("v5", "extension")));
    EXPECT_EQ(replaced[5], view("v5", "extension"));
}

TEST_F(StoreFixture, ADamagedFileGivesNoViewsAndIsReplacedByTheNextWrite)
{
    // Only text that fails to parse is logged. A newer version parses, gives an empty list and
    // leaves no log line, though the next save overwrites that file as well.
    struct Case {
        const char* what;
        QByteArray content;
        bool logged;
    } cases[] = {
        {"not JSON", "{\"schema\": ", true},
        {"newer version", document(R"({"name":"A","groupBy":"x"})", "2"), false},
    };
    for (const Case& c : cases) {
        dir.write(QStringLiteral("explorer_views.json"), c.content);
        QStringList lines;
        // The listener must be in place before the load, and it holds a reference to lines, so it
        // is removed before that list goes out of scope at the end of the pass.
        const int listener = addLogListener([&lines](const QString& line) { lines << line; });
        ExplorerViewsStore store(dir.path());
        EXPECT_TRUE(test::await(store.load()).isEmpty()) << c.what;
        removeLogListener(listener);
        EXPECT_EQ(lines.filter(QStringLiteral("ExplorerViewsStore: unreadable — ")).size(), c.logged ? 1 : 0) << c.what;
        test::await(store.save(view("Fresh")));
        // Reads the file directly, since the store could answer from memory.
        const auto reread = decodeExplorerViews(fileText());
        ASSERT_TRUE(reread) << c.what;
        EXPECT_EQ(names(*reread), QStringList{"Fresh"}) << c.what;
    }
}

TEST_F(StoreFixture, AFailedWriteKeepsTheNewListForTheStoresLife)
{
    // The data folder is a file: nothing can be written under it.
    const QString blocked = dir.write(QStringLiteral("blocked"));
    ExplorerViewsStore store(blocked);
    QStringList lines;
    const int listener = addLogListener([&lines](const QString& line) { lines << line; });
    // The save returns the new list although the write failed; the failure shows only in the log.
    EXPECT_EQ(names(test::await(store.save(view("Kept")))), QStringList{"Kept"});
    removeLogListener(listener);
    EXPECT_EQ(lines.filter(QStringLiteral("ExplorerViewsStore: write failed — ")).size(), 1);
    // Nothing could reach the disk, so this load is answered from what the store holds. A new
    // store would not know the view.
    EXPECT_EQ(names(test::await(store.load())), QStringList{"Kept"});
}

// The show name goes into the file name, while the folder is the same for each episode. That lets
// a search for "folder" prove that the directory part is not searched. Size and bitrate may be
// absent, to test files with unknown figures.
db::LibraryEpisode episode(const QString& show, std::optional<qint64> size, std::optional<qint64> kbps = std::nullopt)
{
    db::LibraryEpisode e;
    e.showName = show;
    e.fileName = show + QStringLiteral(".S01E01.mkv");
    e.filePath = QStringLiteral("/tv/Folder Name/") + e.fileName;
    e.extension = QStringLiteral("mkv");
    e.fileSize = size;
    e.bitrateKbps = kbps;
    e.integrityStatus = QStringLiteral("Unknown");
    e.qualityVerdict = QStringLiteral("unknown");
    return e;
}

// The mp4 extension keeps films apart from the mkv episodes when grouping by extension.
db::LibraryMovie film(const QString& title, std::optional<qint64> size)
{
    db::LibraryMovie f;
    f.title = title;
    f.fileName = title + QStringLiteral(".mp4");
    f.filePath = QStringLiteral("/movies/") + f.fileName;
    f.extension = QStringLiteral("mp4");
    f.fileSize = size;
    f.integrityStatus = QStringLiteral("Unknown");
    f.qualityVerdict = QStringLiteral("unknown");
    return f;
}

TEST(ExplorerBuckets, GroupKeysOfEachDimension)
{
    db::LibraryEpisode e = episode("Lost", 1);
    e.resolution = QStringLiteral("1080p");
    e.audioChannels = 6;
    e.isHdr = true;
    e.hasSubtitle = true;
    e.addedAt = QDateTime(QDate(2024, 3, 9), QTime(12, 0));
    db::LibraryMovie f = film("Heat", 1);
    f.resolution = QString();
    f.isHdr = false;
    // The film leaves most fields unset, so its column shows the fallbacks: "Unknown" for a
    // missing value or dimension, but "No" for subtitles. Grouping by show uses a film's title.
    // The lowercase "unknown" verdict is the stored text, not the fallback.
    struct Case {
        QString by, episodeKey, filmKey;
    } cases[] = {
        {"resolution", "1080p", "Unknown"},
        {"audioChannels", "6", "Unknown"},
        {"hdrFormat", "HDR", "SDR"},
        {"showName", "Lost", "Heat"},
        {"hasSubtitle", "Yes", "No"},
        {"extension", "mkv", "mp4"},
        {"yearAdded", "2024", "Unknown"},
        {"monthAdded", "2024-03", "Unknown"},
        {"qualityVerdict", "unknown", "unknown"},
        {"nonsense", "Unknown", "Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(explorerGroupKey(e, c.by), c.episodeKey) << c.by.toStdString();
        EXPECT_EQ(explorerGroupKey(f, c.by), c.filmKey) << c.by.toStdString();
    }
    // While the format was unset, the HDR flag alone gave "HDR"; a named format takes its place.
    e.hdrFormat = QStringLiteral("HDR10");
    EXPECT_EQ(explorerGroupKey(e, "hdrFormat"), QStringLiteral("HDR10"));
}

TEST(ExplorerBuckets, FiguresFiltersAndTheOtherGroup)
{
    const qint64 gib = 1073741824;
    // Lost has files of 1 GiB and 0.25 GiB: 1.25 in total, and (1024 + 256) / 2 = 640 on average.
    // Its second bitrate is 0 and counts as unknown, so the average stays 4000 and does not fall
    // to 2000. Dark has no size and drops out of both size metrics, yet is still counted.
    const QList<db::LibraryEpisode> episodes = {episode("Lost", gib, 4000), episode("Lost", gib / 4, 0),
                                                episode("Dark", std::nullopt)};
    // The integer division drops a fraction of a byte, so the expected values below repeat it
    // before they convert to double.
    const QList<db::LibraryMovie> films = {film("Heat", gib / 100)};
    using B = QList<ExplorerBucket>;
    struct Case {
        const char* what;
        ExplorerQuery query;
        B buckets;
    } cases[] = {
        {"count, all", {"showName", "count", "all", ""}, B{{"Lost", 2}, {"Dark", 1}, {"Heat", 1}}},
        {"size-less files leave total size",
         {"showName", "totalSize", "all", ""},
         B{{"Lost", 1.25}, {"Heat", double(gib / 100) / gib}}},
        {"average size", {"showName", "avgSize", "all", ""}, B{{"Lost", 640}, {"Heat", gib / 100 / 1048576.0}}},
        {"known bitrates only", {"showName", "avgBitrate", "all", ""}, B{{"Lost", 4000}}},
        {"films only", {"showName", "count", "movies", ""}, B{{"Heat", 1}}},
        {"TV only", {"showName", "count", "tv", ""}, B{{"Lost", 2}, {"Dark", 1}}},
        {"search ignores case", {"extension", "count", "all", "LOS"}, B{{"mkv", 2}}},
        {"search never the folder", {"extension", "count", "all", "folder"}, B{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(explorerBuckets(episodes, films, c.query), c.buckets) << c.what;

    // 21 groups: the 19 largest and "Other (2)"; 20 stay as they are.
    QList<db::LibraryEpisode> many;
    // Show n gets n + 1 files, from one for S00 to 21 for S20, so no two groups tie and their
    // order is certain.
    for (int show = 0; show < 21; ++show)
        for (int i = 0; i <= show; ++i)
            many << episode(QStringLiteral("S%1").arg(show, 2, 10, QLatin1Char('0')), 1);
    const B folded = explorerBuckets(many, {}, {"showName", "count", "all", ""});
    ASSERT_EQ(folded.size(), 20);
    EXPECT_EQ(folded.first(), (ExplorerBucket{"S20", 21}));
    // S00 with one file and S01 with two are folded together: 1 + 2 = 3.
    EXPECT_EQ(folded.last(), (ExplorerBucket{"Other (2)", 3}));
    many.removeIf([](const db::LibraryEpisode& e) { return e.showName == QStringLiteral("S00"); });
    // Without S00 there are exactly 20 groups, so S01 keeps its own name and its count of 2.
    EXPECT_EQ(explorerBuckets(many, {}, {"showName", "count", "all", ""}).last(), (ExplorerBucket{"S01", 2}));
}

TEST(ExplorerBuckets, LegendTotalsAndSlices)
{
    // Counts are shortened from 1000 on, with one decimal. Total sizes also show one decimal,
    // while average sizes and bitrates are rounded to whole numbers, so 4500.6 reads 4501.
    struct Case {
        QString metric;
        double value;
        QString text;
    } cases[] = {
        {"count", 999, "999"},
        {"count", 1000, "1.0k"},
        {"count", 1500, "1.5k"},
        {"count", 2.5, "2.5"},
        {"totalSize", 1.26, "1.3 GB"},
        {"avgSize", 700.4, "700 MB"},
        {"avgBitrate", 4500.6, "4501 kbps"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(explorerValueText(c.metric, c.value), c.text) << c.metric.toStdString() << " " << c.value;
    // Each value loses its fraction before adding: 1 + 2 = 3, where rounding the sum of 4.16 would
    // give 4.
    EXPECT_EQ(explorerTotal({{"a", 1.26}, {"b", 2.9}}), 3);
    EXPECT_EQ(explorerTotal({}), 0);
    EXPECT_FALSE(explorerSliceLabel(4.9, 100));
    EXPECT_EQ(explorerSliceLabel(5, 100).value_or(QString()), QStringLiteral("5%"));
    // An empty chart has no share to compute, so a total of zero gives no label.
    EXPECT_FALSE(explorerSliceLabel(0, 0));
}

}  // namespace
}  // namespace pel::views
