// SPDX-License-Identifier: GPL-3.0-or-later
// The issue store and its live lists, the rules on which issues may be sent
// to a server, the film id cache's file and the path mapping's inference.

#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "servers/matchcheck/AuditSnapshot.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/MovieTmdbIdCache.h"
#include "servers/matchcheck/PathMapping.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace pel::matchcheck {
namespace {

ServerMatchIssue openIssue(const char* path)
{
    ServerMatchIssue i;
    i.filePath = QString::fromUtf8(path);
    i.serverType = QStringLiteral("plex");
    i.serverName = QStringLiteral("Living room");
    i.issueType = QStringLiteral("id_mismatch");
    i.status = QStringLiteral("open");
    return i;
}

// Runs the event loop until `done` holds, at most 5 s.
bool settle(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(IssueStore, SavesAndChangesStatusesThatTheLiveListsFollow)
{
    dbtest::StartupDatabase db;
    ServerMatchChecker store(*db.database);
    ServerMatchIssue a = openIssue("/tv/a.mkv");
    const qint64 given = test::await(store.saveIssue(a));
    EXPECT_GT(given, 0);
    EXPECT_EQ(a.id, given);
    ServerMatchIssue b = openIssue("/tv/b.mkv");
    test::await(store.saveIssue(b));
    b.notes = QStringLiteral("changed");
    const qint64 same = b.id;
    EXPECT_EQ(test::await(store.saveIssue(b)), same);

    const std::unique_ptr<IssueList> open = openComparisonIssues(*db.database);
    const std::unique_ptr<IssueList> ignored = ignoredComparisonIssues(*db.database);
    open->start();
    ignored->start();
    ASSERT_TRUE(settle([&] { return open->value().size() == 2; }));
    EXPECT_TRUE(ignored->value().isEmpty());

    test::await(store.setIssueStatus(a.id, QStringLiteral("ignored")));
    ASSERT_TRUE(settle([&] { return open->value().size() == 1 && ignored->value().size() == 1; }));
    EXPECT_EQ(open->value().front().notes, QStringLiteral("changed"));
    EXPECT_EQ(ignored->value().front().filePath, QStringLiteral("/tv/a.mkv"));

    // A row that is gone changes nothing.
    EXPECT_NO_THROW(test::await(store.setIssueStatus(9999, QStringLiteral("open"))));
}

TEST(IssueStore, TheWriteRecordCarriesTheIdOnlyWhenItIsAboveZero)
{
    for (const qint64 id : {qint64(-1), qint64(0), qint64(12)}) {
        ServerMatchIssue issue = openIssue("/tv/a.mkv");
        issue.id = id;
        const db::ServerMatchIssuesCompanion row = issueToCompanion(issue);
        EXPECT_EQ(row.id.hasValue(), id > 0) << id;
        if (id > 0) {
            EXPECT_EQ(row.id.value(), id);
        }
        EXPECT_EQ(row.filePath.value(), QStringLiteral("/tv/a.mkv"));
    }
}

TEST(AuditSnapshotText, MapsAreWrittenSortedAndReadBack)
{
    AuditSnapshot snapshot;
    snapshot.audited = {{QStringLiteral("b2"), QStringLiteral("|7|||Heat")}, {QStringLiteral("a1"), QString()}};
    snapshot.machineIds = {{QStringLiteral("Den"), QStringLiteral("m-1")}};
    const QString text = encodeAuditSnapshotText(snapshot);
    EXPECT_TRUE(text.contains(u"\"audited\":{\"a1\":\"\",\"b2\":\"|7|||Heat\"}")) << text.toStdString();
    const AuditSnapshot back = decodeAuditSnapshotText(text);
    EXPECT_EQ(back.audited, snapshot.audited);
    EXPECT_EQ(back.machineIds, snapshot.machineIds);
}

std::string issueText(const ServerMatchIssue& issue)
{
    return dumpJson(issueToJson(issue), -1).toStdString();
}

TEST(AuditSnapshotText, IssuesWithAwkwardTextComeBackAsTheyWent)
{
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("quote \" and back\\slash / slash"),
        QStringLiteral("tab\tnew\nline\rreturn\b\f"),
        QString(QChar(0x01)) + QStringLiteral("control") + QChar(0x1f),
        QStringLiteral("Amélie — 東京 ") + QString::fromUcs4(U"\U0001F600"),
        QString(),
    };
    AuditSnapshot snapshot;
    for (const QString& text : texts) {
        ServerMatchIssue i = openIssue("/tv/x.mkv");
        i.filePath = QStringLiteral("/tv/") + text + QStringLiteral(".mkv");
        i.serverTitle = text;
        i.notes = text;
        i.serverGuid = text;
        i.serverSeason = -1;
        i.localTvdbId = std::numeric_limits<qint64>::max();
        i.localTmdbId = std::numeric_limits<qint64>::min();
        i.detectedAt = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00.250Z"), Qt::ISODateWithMs);
        snapshot.issues << i;
    }
    snapshot.issues << openIssue("/tv/nothing-set.mkv");
    snapshot.machineIds = {{texts[1], texts[4]}};
    snapshot.onlineChecksSkipped = true;
    const QString text = encodeAuditSnapshotText(snapshot);

    // The text is the document the record's own JSON form makes, key for key.
    const std::optional<Json> parsed = parseJson(text);
    ASSERT_TRUE(parsed);
    Json expected = Json::object();
    expected["issues"] = Json::array();
    for (const ServerMatchIssue& i : snapshot.issues)
        expected["issues"].push_back(issueToJson(i));
    expected["machineIds"] = Json{{toJsonString(texts[1]), toJsonString(texts[4])}};
    expected["serverBaseUrls"] = Json::object();
    expected["onlineChecksSkipped"] = true;
    expected["audited"] = Json::object();
    EXPECT_EQ(dumpJson(*parsed, -1), dumpJson(expected, -1));

    const AuditSnapshot back = decodeAuditSnapshotText(text);
    ASSERT_EQ(back.issues.size(), snapshot.issues.size());
    for (qsizetype n = 0; n < back.issues.size(); ++n)
        EXPECT_EQ(issueText(back.issues[n]), issueText(snapshot.issues[n])) << n;
    EXPECT_EQ(back.machineIds, snapshot.machineIds);
    EXPECT_TRUE(back.onlineChecksSkipped);
}

// Text of other shapes (older writers, hand edits) reads as the general
// document reading reads it.
TEST(AuditSnapshotText, OddShapesReadAsTheDocumentReadsThem)
{
    const char* cases[] = {
        R"({"issues":[{"filePath":"/a.mkv"}]})",
        R"( { "issues" : [ { "filePath" : "/a.mkv" , "status" : 3 , "serverSeason" : "2" } ] } )",
        R"({"issues":[{"serverSeason":1.5,"serverEpisode":18446744073709551615,"localSeason":-0}]})",
        R"({"issues":[{"notes":"caf\u00e9 \ud83d\ude00 \/ \"q\""}]})",
        R"({"issues":[{"detectedAt":"not a time","serverTitle":null,"serverTitle":"later"}]})",
        R"({"issues":[7,{"filePath":"/b.mkv"},[1]]})",
        R"({"issues":{"filePath":"/c.mkv"},"machineIds":[1,2]})",
        R"({"audited":{"a":1,"b":true,"c":null,"d":1.25,"e":{"x":1},"f":"t"}})",
        R"({"machineIds":{"Den":"m1"},"machineIds":{"Den":"m2"}})",
        R"({"extra":{"deep":[{"a":[1,2,{"b":null}]}]},"onlineChecksSkipped":"yes"})",
        R"({"onlineChecksSkipped":true,"issues":[]})",
        R"({})",
    };
    for (const char* text : cases) {
        const QString input = QString::fromUtf8(text);
        const AuditSnapshot fast = decodeAuditSnapshotText(input);
        const AuditSnapshot general = decodeAuditSnapshotDocument(input);
        ASSERT_EQ(fast.issues.size(), general.issues.size()) << text;
        for (qsizetype n = 0; n < fast.issues.size(); ++n)
            EXPECT_EQ(issueText(fast.issues[n]), issueText(general.issues[n])) << text;
        EXPECT_EQ(fast.machineIds, general.machineIds) << text;
        EXPECT_EQ(fast.serverBaseUrls, general.serverBaseUrls) << text;
        EXPECT_EQ(fast.audited, general.audited) << text;
        EXPECT_EQ(fast.onlineChecksSkipped, general.onlineChecksSkipped) << text;
    }
    for (const char* broken : {"", "[]", "{\"issues\":[", "{\"issues\":[]} x", "\"text\""})
        EXPECT_THROW(decodeAuditSnapshotText(QString::fromUtf8(broken)), PelError) << broken;
}

TEST(IssueRules, ComparableTitlesAndWhatMayBePushed)
{
    const std::pair<const char*, const char*> titles[] = {
        {"The Office (US)", "office us"},
        {"An American Tail", "american tail"},
        {"A-Team", "team"},
        {"The A-Team", "a team"},
        {"", ""},
    };
    for (const auto& [in, out] : titles)
        EXPECT_EQ(comparableTitle(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(comparableTitle(std::nullopt), QString());

    ServerMatchIssue i = openIssue("/films/Dune.mkv");
    i.serverGuid = QStringLiteral("12");
    i.localTmdbId = 438631;
    i.serverTitle = QStringLiteral("Star Wars");
    EXPECT_TRUE(isSafeToPush(i));  // no local title: nothing disagrees
    i.serverTitle = QStringLiteral("Dune");
    i.localTitle = QStringLiteral("Dune: Part Two");
    EXPECT_TRUE(isFixableIssue(i));
    EXPECT_TRUE(titlesDisagree(i));
    EXPECT_FALSE(isSafeToPush(i));
    i.serverGuid = QString();
    EXPECT_FALSE(isFixableIssue(i));
    i.serverGuid = QStringLiteral("12");
    i.localTmdbId.reset();
    EXPECT_FALSE(isFixableIssue(i));
}

class FilmIdCache : public ::testing::Test {
protected:
    QString file() const { return dir.filePath(QStringLiteral("movie_tmdb_ids.json")); }
    std::unique_ptr<MovieTmdbIdCache> cache()
    {
        return std::make_unique<MovieTmdbIdCache>(
            file(), [this] { return now; }, std::chrono::milliseconds(50));
    }
    void writeFile(const Json& doc)
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dumpJson(doc, -1));
    }
    test::TempDir dir;
    QDateTime now = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate);
};

TEST_F(FilmIdCache, AnswersGrowOldAfterSevenOrThirtyDays)
{
    const qint64 day = 24LL * 3600 * 1000;
    const qint64 at = now.toMSecsSinceEpoch();
    writeFile(Json{{"schema", "pel-movie-tmdb-ids"},
                   {"version", 1},
                   {"films", Json{{"1", Json{{"tmdb", nullptr}, {"at", at - 7 * day}}},
                                  {"2", Json{{"tmdb", nullptr}, {"at", at - 7 * day - 1000}}},
                                  {"3", Json{{"tmdb", 603}, {"at", at - 29 * day}}},
                                  {"4", Json{{"tmdb", 604}, {"at", at - 31 * day}}},
                                  {"0", Json{{"tmdb", 5}, {"at", at}}},
                                  {"5", Json{{"tmdb", -3}, {"at", at}}},
                                  {"6", Json{{"tmdb", 7}}}}}});
    const auto c = cache();
    const struct {
        qint64 film;
        bool found;
        std::optional<qint64> tmdb;
    } cases[] = {{1, true, std::nullopt},  {2, false, std::nullopt}, {3, true, 603},          {4, false, std::nullopt},
                 {0, false, std::nullopt}, {5, false, std::nullopt}, {6, false, std::nullopt}};
    for (const auto& k : cases) {
        const MovieTmdbLookup got = test::await(c->lookup(k.film));
        EXPECT_EQ(got.found, k.found) << k.film;
        EXPECT_EQ(got.tmdb, k.tmdb) << k.film;
    }
}

TEST_F(FilmIdCache, ForeignOrNewerFilesAreIgnoredAndReplacedByOneWrite)
{
    writeFile(Json{{"schema", "pel-movie-tmdb-ids"},
                   {"version", 2},
                   {"films", Json{{"9", Json{{"tmdb", 1}, {"at", now.toMSecsSinceEpoch()}}}}}});
    const auto c = cache();
    EXPECT_FALSE(test::await(c->lookup(9)).found);
    test::await(c->remember(0, 5));  // no film id: nothing
    EXPECT_FALSE(c->writePending());
    test::await(c->remember(3, 0));
    test::await(c->remember(4, 11));
    test::await(c->remember(3, 12));
    EXPECT_TRUE(c->writePending());
    ASSERT_TRUE(settle([&] { return !c->writePending(); }));
    test::drainPendingWork();
    ASSERT_TRUE(settle([&] { return !readMovieTmdbFile(file()).entries.isEmpty(); }));
    const MovieTmdbMap read = readMovieTmdbFile(file());
    EXPECT_EQ(read.order, (QList<qint64>{3, 4}));
    EXPECT_EQ(read.entries.value(3).tmdb, std::optional<qint64>(12));
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".tmp")));

    const auto again = cache();
    EXPECT_EQ(test::await(again->lookup(4)).tmdb, std::optional<qint64>(11));
    test::await(again->remember(3, 0));
    test::await(again->flush());
    EXPECT_EQ(readMovieTmdbFile(file()).entries.value(3).tmdb, std::nullopt);
}

TEST_F(FilmIdCache, KeepsTheNewestTwentyThousandWhenWriting)
{
    MovieTmdbMap map;
    for (qint64 film = 1; film <= kMovieTmdbCacheLimit + 1; ++film)
        map.put(film, MovieTmdbEntry{film, now.addSecs(film)});
    writeMovieTmdbFile(file(), map, now);
    const MovieTmdbMap read = readMovieTmdbFile(file());
    EXPECT_EQ(read.order.size(), kMovieTmdbCacheLimit);
    EXPECT_FALSE(read.entries.contains(1));
    EXPECT_TRUE(read.entries.contains(kMovieTmdbCacheLimit + 1));
}

// The cap on reading keeps the entries the file lists first, not the keys
// that come first as text ("1", "10", "100", … "9999").
TEST_F(FilmIdCache, ReadsTheFirstTwentyThousandEntriesInTheFilesOrder)
{
    Json films = Json::object();
    Json::object_t& places = films.get_ref<Json::object_t&>();
    for (qint64 film = kMovieTmdbCacheLimit + 1; film >= 1; --film)
        places.emplace_back(std::to_string(film), Json{{"tmdb", film}, {"at", now.toMSecsSinceEpoch()}});
    writeFile(Json{{"schema", "pel-movie-tmdb-ids"}, {"version", 1}, {"films", films}});
    const MovieTmdbMap read = readMovieTmdbFile(file());
    ASSERT_EQ(read.order.size(), kMovieTmdbCacheLimit);
    EXPECT_EQ(read.order.front(), kMovieTmdbCacheLimit + 1);
    EXPECT_EQ(read.order.back(), 2);
    EXPECT_TRUE(read.entries.contains(9999));
    EXPECT_FALSE(read.entries.contains(1));
    EXPECT_EQ(read.entries.value(20000).tmdb, std::optional<qint64>(20000));
}

TEST(PathMapping, InfersTheServerPrefixOfALibraryRoot)
{
    struct Case {
        const char* name;
        QStringList roots;
        QStringList samples;
        QString prefix;
        QString folder;
        int segments;
        QStringList options;
    };
    const Case cases[] = {
        {"one trailing folder",
         {QStringLiteral("/mnt/media/TV")},
         {QStringLiteral("/data/tv/Show/S01E01.mkv")},
         QStringLiteral("/data"),
         QStringLiteral("/mnt/media/TV"),
         1,
         {QStringLiteral("/data"), QStringLiteral("/data/tv"), QStringLiteral("/data/tv/Show")}},
        {"two trailing folders",
         {QStringLiteral("/srv/media/TV")},
         {QStringLiteral("/volume1/media/TV/Show/x.mkv")},
         QStringLiteral("/volume1"),
         QStringLiteral("/srv/media/TV"),
         2,
         {QStringLiteral("/volume1"), QStringLiteral("/volume1/media"), QStringLiteral("/volume1/media/TV"),
          QStringLiteral("/volume1/media/TV/Show")}},
        {"a drive is never a prefix",
         {QStringLiteral("/nothing/alike")},
         {QStringLiteral("D:\\Media\\TV\\x.mkv")},
         QStringLiteral("D:\\Media"),
         QStringLiteral("/nothing/alike"),
         0,
         {QStringLiteral("D:\\Media"), QStringLiteral("D:\\Media\\TV")}},
        {"the run starts at the first segment",
         {QStringLiteral("/mnt/TV")},
         {QStringLiteral("/TV/Show/x.mkv")},
         QStringLiteral("/TV"),
         QStringLiteral("/mnt/TV"),
         1,
         {QStringLiteral("/TV"), QStringLiteral("/TV/Show")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PathMappingSuggestion> s = inferServerPathMapping(c.roots, c.samples);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->serverPrefix, c.prefix);
        EXPECT_EQ(s->localFolder, c.folder);
        EXPECT_EQ(s->matchedSegments, c.segments);
        EXPECT_EQ(s->exampleServerPath, c.samples.front());
        EXPECT_EQ(s->serverPrefixOptions, c.options);
    }
    EXPECT_FALSE(inferServerPathMapping({QStringLiteral("/mnt/TV")}, {QStringLiteral("/x.mkv")}));
    EXPECT_FALSE(inferServerPathMapping({QStringLiteral("  ")}, {QStringLiteral("/data/tv/x.mkv")}));
    EXPECT_EQ(stripTrailingSegments(QStringLiteral("C:\\a\\b/c"), QStringLiteral("b/c")), QStringLiteral("C:\\a"));
    EXPECT_EQ(stripTrailingSegments(QStringLiteral("/a/b"), QStringLiteral("x/y/z")), QStringLiteral("/a/b"));
}

TEST(PathMapping, SavesOrClearsTheConnectionsPrefix)
{
    dbtest::StartupDatabase db;
    db::ServerConnectionRow row;
    row.name = QStringLiteral("Living room");
    row.serverType = QStringLiteral("plex");
    row.url = QStringLiteral("http://127.0.0.2:32400");
    test::await(db.database->upsertServerConnection(row));
    EXPECT_TRUE(test::await(saveServerPathPrefix(*db.database, row.id, QStringLiteral("/data"))));
    EXPECT_EQ(test::await(db.database->serverConnectionById(row.id))->mediaPathPrefix, QStringLiteral("/data"));
    EXPECT_TRUE(test::await(saveServerPathPrefix(*db.database, row.id, QString())));
    EXPECT_EQ(test::await(db.database->serverConnectionById(row.id))->mediaPathPrefix, std::nullopt);
    EXPECT_FALSE(test::await(saveServerPathPrefix(*db.database, row.id + 1, QStringLiteral("/x"))));
}

}  // namespace
}  // namespace pel::matchcheck
