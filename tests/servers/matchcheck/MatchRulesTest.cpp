// SPDX-License-Identifier: GPL-3.0-or-later
// The file-name verdict on a server's own match, the title keys, the notes,
// the quick-audit sample and the unchanged-item rule.

#include "servers/matchcheck/MatchRecords.h"

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

using servers::MediaServerItem;

// Checks the rules that decide whether a server's match is believable, each on small hand-built
// items with no server or database behind them. The builders here make films, episodes and
// file-name identities, and the tests feed them to the comparison, text, sampling and filter
// functions. Items are told apart by their serverGuid, which the builders derive from the title or
// from show, season and number. Changing that pattern therefore breaks the expected lists of the
// sampling test.
MediaServerItem filmMatchRules(const QString& path, const QString& title, std::optional<qint64> tmdb = {},
                               std::optional<qint64> tvdb = {})
{
    MediaServerItem item;
    item.filePath = path;
    item.title = title;
    item.type = QStringLiteral("Movie");
    item.tmdbId = tmdb;
    item.tvdbId = tvdb;
    item.serverType = QStringLiteral("jellyfin");
    item.serverGuid = QStringLiteral("g-") + title;
    return item;
}

// An absent season is written as 0 in the path and the guid, but item.season itself stays empty.
// Show "Specials" without a season, number 1, therefore gets the guid Specials-0-1, just as season
// 0 would, so a test must use different numbers for the two.
MediaServerItem episode(const QString& show, std::optional<qint64> season, qint64 number,
                        std::optional<qint64> tvdb = {})
{
    MediaServerItem item;
    item.filePath = QStringLiteral("/tv/%1/S%2E%3.mkv").arg(show).arg(season.value_or(0)).arg(number);
    item.title = QStringLiteral("Episode %1").arg(number);
    item.showName = show;
    item.type = QStringLiteral("TV");
    item.season = season;
    item.episode = number;
    item.tvdbId = tvdb;
    item.serverType = QStringLiteral("plex");
    item.serverGuid = QStringLiteral("%1-%2-%3").arg(show).arg(season.value_or(0)).arg(number);
    return item;
}

// The TheTVDB id comes before the TMDB id here, the reverse of filmMatchRules. That is why a film
// identity is written with an empty id first, as in 95, {}, 604.
FileNameIdentity identity(const QString& name, const QString& kind, int score, std::optional<qint64> tvdb = {},
                          std::optional<qint64> tmdb = {}, QStringList others = {})
{
    return FileNameIdentity{name, others, tvdb, tmdb, score, kind};
}

// When kind is none, the notes and local ids of the row are not compared.
struct VerdictCase {
    const char* name;
    MediaServerItem item;
    std::optional<FileNameIdentity> identity;
    std::optional<QString> kind;  // none: no finding
    QString notes;
    std::optional<qint64> localTmdb;
    std::optional<qint64> localTvdb;
};

TEST(FileNameVerdict, KindsNotesAndLocalIds)
{
    const QString matrix = QStringLiteral("/m/The Matrix (1999).mkv");
    // The scores mark out the cutoff: the same film pair gives wrong_match at 95 and nothing at
    // 89, and 90 is enough for no_match. A film's finding carries the TMDB id, 604. The show's
    // carries only TheTVDB 81189, although its identity also has TMDB 5. Equal ids outweigh
    // different titles, and a name contained in the other or listed among the record's other names
    // counts as agreement. Without an id to offer, the result falls back to no_match_manual.
    const VerdictCase cases[] = {
        {"film matched to another id", filmMatchRules(matrix, QStringLiteral("The Matrix"), 603),
         identity(QStringLiteral("The Matrix Reloaded"), QStringLiteral("Movie"), 95, {}, 604),
         QStringLiteral("wrong_match"),
         QStringLiteral(
             "Server matched \"The Matrix\" but the file name looks like \"The Matrix Reloaded\" (TMDB 604)."),
         604, std::nullopt},
        {"doubtful identity raises nothing",
         filmMatchRules(matrix, QStringLiteral("The Matrix"), 603),
         identity(QStringLiteral("The Matrix Reloaded"), QStringLiteral("Movie"), 89, {}, 604),
         std::nullopt,
         {},
         {},
         {}},
        {"no id on the server, show identified",
         [] {
             MediaServerItem item = episode(QStringLiteral("Example Show"), 1, 1);
             item.tvdbId.reset();
             return item;
         }(),
         identity(QStringLiteral("Example Show"), QStringLiteral("TV"), 90, 81189, 5), QStringLiteral("no_match"),
         QStringLiteral("No id on the server; the file name identifies this as \"Example Show\" (TVDB 81189)."),
         std::nullopt, 81189},
        {"same TheTVDB id, titles apart",
         episode(QStringLiteral("Something Else"), 1, 1, 81189),
         identity(QStringLiteral("Example Show"), QStringLiteral("TV"), 100, 81189),
         std::nullopt,
         {},
         {},
         {}},
        {"names contain each other",
         episode(QStringLiteral("Office"), 1, 1, 1),
         identity(QStringLiteral("The Office (US)"), QStringLiteral("TV"), 100),
         std::nullopt,
         {},
         {},
         {}},
        {"another name of the record agrees",
         episode(QStringLiteral("La Casa de Papel"), 1, 1, 1),
         identity(QStringLiteral("Money Heist"), QStringLiteral("TV"), 100, {}, {},
                  {QStringLiteral("La casa de papel")}),
         std::nullopt,
         {},
         {},
         {}},
        {"doubtful match, nothing to offer", filmMatchRules(matrix, QStringLiteral("Alien"), 348),
         identity(QStringLiteral("The Matrix"), QStringLiteral("Movie"), 100), QStringLiteral("no_match_manual"),
         QStringLiteral("Likely wrong match: server \"Alien\" vs file name \"The Matrix\". Review on the server "
                        "manually."),
         std::nullopt, std::nullopt},
        {"nothing on either side",
         filmMatchRules(matrix, QStringLiteral("The Matrix")),
         std::nullopt,
         QStringLiteral("no_match_manual"),
         QStringLiteral("No match on the server, and the file name could not be identified automatically."),
         {},
         {}},
        {"identified without an id",
         filmMatchRules(matrix, QStringLiteral("The Matrix")),
         identity(QStringLiteral("The Matrix"), QStringLiteral("Movie"), 100),
         QStringLiteral("no_match_manual"),
         QStringLiteral("The file name looks like \"The Matrix\", but it needs a manual match on the server."),
         {},
         {}},
        {"no path", filmMatchRules(QString(), QStringLiteral("The Matrix")), std::nullopt, std::nullopt, {}, {}, {}},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ServerMatchFinding> f = compareWithFileName(c.item, c.identity);
        // No result at all and a result without an issueType both count as raising nothing.
        if (!c.kind) {
            EXPECT_FALSE(f && f->issueType);
            continue;
        }
        // Stops the whole test and not just this row, because the lines below read through f.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->issueType, c.kind);
        EXPECT_EQ(f->notes, c.notes);
        EXPECT_EQ(f->localTmdbId, c.localTmdb);
        EXPECT_EQ(f->localTvdbId, c.localTvdb);
        EXPECT_EQ(f->localSeason, c.item.season);
        EXPECT_EQ(f->serverGuid, c.item.serverGuid);
    }
}

TEST(FileNameVerdict, IssueOfAFindingAndItsJsonForm)
{
    // Server id 1 against file-name id 2 at full score gives a finding to convert.
    const std::optional<ServerMatchFinding> f =
        compareWithFileName(filmMatchRules(QStringLiteral("/m/a.mkv"), QStringLiteral("A"), 1),
                            identity(QStringLiteral("B"), QStringLiteral("Movie"), 100, {}, 2));
    ASSERT_TRUE(f);
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00.000Z"), Qt::ISODateWithMs);
    const ServerMatchIssue issue = issueFromAuditFinding(*f, QStringLiteral("Living room"), at);
    EXPECT_EQ(issue.id, 0);
    EXPECT_EQ(issue.status, u"open");
    EXPECT_FALSE(issue.localFilePath);
    const Json json = issueToJson(issue);
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    // The keys are compared in the order they are iterated, and filePath comes before detectedAt,
    // so Json must keep insertion order and not sort its keys. The issue's id has no key in this
    // form.
    EXPECT_EQ(keys, (std::vector<std::string>{"filePath",      "serverType",    "serverName",    "serverTitle",
                                              "serverSeason",  "serverEpisode", "serverTmdbId",  "serverTvdbId",
                                              "serverGuid",    "localTitle",    "localSeason",   "localEpisode",
                                              "localTmdbId",   "localTvdbId",   "localFilePath", "issueType",
                                              "suggestedName", "notes",         "status",        "detectedAt"}));
    // A film has no season, yet the key is still written, with null as its value.
    EXPECT_TRUE(json["serverSeason"].is_null());
    EXPECT_EQ(json["detectedAt"], "2026-03-01T10:00:00.000Z");
    // Compares JSON with JSON, so a field without a key, such as id, is not covered by this round
    // trip.
    EXPECT_EQ(issueToJson(issueFromJson(json)), json);
    // A bare object reads back with empty texts and an open status.
    const ServerMatchIssue bare = issueFromJson(Json::object());
    EXPECT_EQ(bare.status, u"open");
    EXPECT_TRUE(bare.filePath.isEmpty());
}

TEST(MatchTexts, KeysNotesAndNumbers)
{
    EXPECT_EQ(looseTitleKey(QStringLiteral("Law & Order")), looseTitleKey(QStringLiteral("Law and Order")));
    // Spaces and the dash are dropped and letters are lowercased, but accents and non-Latin
    // letters stay.
    EXPECT_EQ(looseTitleKey(QStringLiteral("Amélie — 東京")), QStringLiteral("amélie東京"));
    EXPECT_EQ(alphanumericKey(QStringLiteral("The Office (US)")), QStringLiteral("theofficeus"));
    // Two digits is a minimum width: 5 becomes 05, while 100 is not cut.
    EXPECT_EQ(seasonEpisodeText(100, 5), QStringLiteral("S100E05"));
    EXPECT_EQ(seasonEpisodeText(1, 5), QStringLiteral("S01E05"));
    EXPECT_EQ(serverLabel(QStringLiteral("tautulli")), QStringLiteral("the server"));
    EXPECT_EQ(userChoiceNote(QStringLiteral("Aliens"), QStringLiteral("Alien"), QStringLiteral("plex"),
                             QStringLiteral("Server: \"Alien\" vs Local: \"Aliens\"")),
              QStringLiteral("You set this to \"Aliens\"; Plex says \"Alien\". Your choice stands; fix it on Plex. "
                             "Server: \"Alien\" vs Local: \"Aliens\""));
    // A missing choice prints as empty quotes, and an empty note adds no trailing space.
    EXPECT_EQ(userChoiceNote(std::nullopt, QStringLiteral("X"), QStringLiteral("emby"), QString()),
              QStringLiteral("You set this to \"\"; Emby says \"X\". Your choice stands; fix it on Emby."));
    // A suggestion equal to the current name, or an empty one, gives no value.
    EXPECT_FALSE(suggestedNameIfDifferent(QStringLiteral("a.mkv"), QStringLiteral("a.mkv")));
    EXPECT_FALSE(suggestedNameIfDifferent(QString(), QStringLiteral("a.mkv")));
    EXPECT_EQ(suggestedNameIfDifferent(QStringLiteral("b.mkv"), QStringLiteral("a.mkv")), QStringLiteral("b.mkv"));

    MediaServerItem item = episode(QStringLiteral("Example Show"), 2, 5, 81189);
    // An absent value leaves an empty place between its bars, so later fields keep their position.
    // The item's title and path are not part of the text, so a change to those alone does not
    // alter the fingerprint.
    EXPECT_EQ(itemFingerprint(item), QStringLiteral("81189||2|5|Example Show"));
}

TEST(QuickAuditSample, TwoEpisodesPerShowAndSeasonFilmsFirst)
{
    QList<MediaServerItem> items;
    for (int e = 1; e <= 5; ++e)
        items << episode(QStringLiteral("Long"), 1, e);
    items << episode(QStringLiteral("Short"), 1, 1) << filmMatchRules(QStringLiteral("/m/f.mkv"), QStringLiteral("F"))
          << episode(QStringLiteral("Short"), 1, 2);
    // Season absent and season 0 are one group of three.
    items << episode(QStringLiteral("Specials"), std::nullopt, 1) << episode(QStringLiteral("Specials"), 0, 2)
          << episode(QStringLiteral("SPECIALS "), 0, 3);
    QStringList picked;
    for (const MediaServerItem& item : sampleServerItems(items))
        picked << *item.serverGuid;
    // The picks fit positions 0 and n/2 of each group: five episodes of Long give 1 and 3, two of
    // Short give both, and three of Specials give 1 and 2. The third Specials item would be picked
    // too if its capitals, its trailing space or the absent season split the group. The film leads
    // although it was added in the middle.
    EXPECT_EQ(picked, (QStringList{QStringLiteral("g-F"), QStringLiteral("Long-1-1"), QStringLiteral("Long-1-3"),
                                   QStringLiteral("Short-1-1"), QStringLiteral("Short-1-2"),
                                   QStringLiteral("Specials-0-1"), QStringLiteral("Specials-0-2")}));
}

TEST(UnchangedItems, SkippedOnlyWhenSameFingerprintAndNotFlagged)
{
    const MediaServerItem same = episode(QStringLiteral("A"), 1, 1, 7);
    MediaServerItem changed = episode(QStringLiteral("A"), 1, 2, 7);
    MediaServerItem flagged = episode(QStringLiteral("A"), 1, 3, 7);
    MediaServerItem noGuid = episode(QStringLiteral("A"), 1, 4, 7);
    noGuid.serverGuid = QString();
    QHash<QString, QString> stored;
    stored.insert(*same.serverGuid, itemFingerprint(same));
    stored.insert(*changed.serverGuid, itemFingerprint(changed));
    stored.insert(*flagged.serverGuid, itemFingerprint(flagged));
    // Stores a matching fingerprint under the empty guid as well, so that a plain lookup would
    // find one. The item must still be checked, because an empty guid identifies nothing.
    stored.insert(QString(), itemFingerprint(noGuid));
    // Has to come after the fingerprints are stored: the stored text starts with 7 and the item
    // now gives 8.
    changed.tvdbId = 8;
    // The flagged item's fingerprint still matches, so only its place in the last argument keeps
    // it from being skipped. The items left to check keep their input order.
    const UnchangedFilter out = filterUnchanged(stored, {same, changed, flagged, noGuid}, {*flagged.serverGuid});
    EXPECT_EQ(out.skipped, 1);
    ASSERT_EQ(out.toCheck.size(), 3);
    EXPECT_EQ(out.toCheck[0].serverGuid, changed.serverGuid);
    EXPECT_EQ(out.toCheck[1].serverGuid, flagged.serverGuid);
    EXPECT_EQ(out.toCheck[2].serverGuid, noGuid.serverGuid);
}

TEST(FileNameKeys, LookupKeyAndNamesAgree)
{
    MediaServerItem show = episode(QStringLiteral("Example Show"), 1, 1, 1);
    // Replaces the builder's path, whose file name S1E1.mkv does not contain the show's name.
    show.filePath = QStringLiteral("/tv/Example Show/Season 01/Example.Show.S01E01.mkv");
    EXPECT_EQ(lookupKey(show), QStringLiteral("tv|example show"));
    EXPECT_TRUE(namesAgree(show));
    // The path stays as it was, so the disagreement comes from the server's name alone.
    show.showName = QStringLiteral("Different");
    EXPECT_FALSE(namesAgree(show));
    MediaServerItem none = show;
    // Without a path there is no file name to build a key from, and a missing name must not count
    // as agreement.
    none.filePath.reset();
    EXPECT_FALSE(lookupKey(none));
    EXPECT_FALSE(namesAgree(none));
}

}  // namespace
}  // namespace pel::matchcheck
