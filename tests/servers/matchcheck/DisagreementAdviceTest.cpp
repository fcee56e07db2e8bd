// SPDX-License-Identifier: GPL-3.0-or-later
// The advice of a disagreement row: its kind, the way out it recommends and
// the actions it offers.

#include "servers/matchcheck/ui/DisagreementAdvice.h"

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

// Both paths end in the same file name but lie in different folders, so the name's SxxExx marker
// is the evidence the advice can weigh. The numbers come server first, then local: (1, 2, 1, 3)
// means the server says S01E02 and PEL says S01E03.
ServerMatchIssue episodeIssue(const char* path, int serverSeason, int serverEpisode, int localSeason, int localEpisode)
{
    ServerMatchIssue issue;
    issue.issueType = QStringLiteral("se_mismatch");
    issue.serverType = QStringLiteral("plex");
    issue.filePath = QStringLiteral("/srv/tv/") + QString::fromUtf8(path);
    issue.localFilePath = QStringLiteral("/home/u/tv/") + QString::fromUtf8(path);
    issue.serverSeason = serverSeason;
    issue.serverEpisode = serverEpisode;
    issue.localSeason = localSeason;
    issue.localEpisode = localEpisode;
    return issue;
}

TEST(DisagreementAdvice, EpisodeNumbersFollowTheFileName)
{
    struct Case {
        ServerMatchIssue issue;
        AdviceAction recommended;
        const char* sentence;
    };
    // With the server at S01E02 and PEL at S01E03, a name saying S01E03 backs PEL, so the server
    // is to be fixed. A name saying S01E02 backs the server, so the file is to be renamed. No
    // marker, or S04E09, backs neither and leaves watching as the way to tell.
    const std::vector<Case> cases{
        {episodeIssue("Show.S01E03.mkv", 1, 2, 1, 3), AdviceAction::fixOnServer,
         "The file name says S01E03, like PEL."},
        // Agreeing with both sides still points at the server.
        {episodeIssue("Show.S01E03.mkv", 1, 3, 1, 3), AdviceAction::fixOnServer,
         "The file name says S01E03, like PEL."},
        {episodeIssue("Show.S01E02.mkv", 1, 2, 1, 3), AdviceAction::renameFile,
         "The file name says S01E02, like your server; PEL read it differently."},
        {episodeIssue("Show.mkv", 1, 2, 1, 3), AdviceAction::watchHere,
         "The file name backs neither side. Watch a few seconds to tell."},
        {episodeIssue("Show.S04E09.mkv", 1, 2, 1, 3), AdviceAction::watchHere,
         "The file name backs neither side. Watch a few seconds to tell."},
    };
    for (const Case& c : cases) {
        const DisagreementAdvice advice = adviceForIssue(c.issue);
        // The kind comes from the issue type alone here: it stays wrongEpisode even in the row
        // where both sides say S01E03.
        EXPECT_EQ(advice.kind, DisagreementKind::wrongEpisode) << c.issue.filePath.toStdString();
        EXPECT_EQ(advice.recommended, c.recommended) << c.issue.filePath.toStdString();
        EXPECT_EQ(advice.sentence, QString::fromUtf8(c.sentence));
    }
    // Without a local path the server's file name decides.
    ServerMatchIssue serverOnly = episodeIssue("Show.S01E03.mkv", 1, 2, 1, 3);
    // The server's path still ends in Show.S01E03.mkv, which matches PEL's episode 3 and not the
    // server's 2, so the advice is the same as with a local path.
    serverOnly.localFilePath.reset();
    EXPECT_EQ(adviceForIssue(serverOnly).recommended, AdviceAction::fixOnServer);
}

TEST(DisagreementAdvice, KindsOfTheOtherIssueTypes)
{
    struct Case {
        const char* type;
        const char* serverTitle;
        const char* localTitle;
        DisagreementKind kind;
        AdviceAction recommended;
    };
    // A title_mismatch is split by comparing the titles: "&" against "and" is only spelling, while
    // Lost and Last differ by one letter and still count as two titles. A title missing on one
    // side also counts as different. An issue type the advice does not know falls back to
    // looseMatch.
    const std::vector<Case> cases{
        {"id_mismatch", "Alien", "Aliens", DisagreementKind::differentTitles, AdviceAction::watchHere},
        {"title_mismatch", "Law & Order", "Law and Order", DisagreementKind::spellingOnly, AdviceAction::ignore},
        {"title_mismatch", "Lost", "Last", DisagreementKind::differentTitles, AdviceAction::watchHere},
        {"title_mismatch", nullptr, "Lost", DisagreementKind::differentTitles, AdviceAction::watchHere},
        {"missing_local_id", "Lost", nullptr, DisagreementKind::notIdentified, AdviceAction::identify},
        {"unverified_match", "Lost", "Lost!", DisagreementKind::looseMatch, AdviceAction::watchHere},
        {"odd_kind", nullptr, nullptr, DisagreementKind::looseMatch, AdviceAction::watchHere},
    };
    for (const Case& c : cases) {
        ServerMatchIssue issue;
        issue.issueType = QString::fromUtf8(c.type);
        // A null pointer leaves the field as constructed instead of storing an empty text, so
        // those rows exercise a title that is absent.
        if (c.serverTitle)
            issue.serverTitle = QString::fromUtf8(c.serverTitle);
        if (c.localTitle)
            issue.localTitle = QString::fromUtf8(c.localTitle);
        const DisagreementAdvice advice = adviceForIssue(issue);
        EXPECT_EQ(advice.kind, c.kind) << c.type << " " << (c.serverTitle ? c.serverTitle : "-");
        EXPECT_EQ(advice.recommended, c.recommended) << c.type;
        // The wording is left open for these kinds, but a row must always have something to say.
        EXPECT_FALSE(advice.sentence.isEmpty());
    }
}

TEST(DisagreementAdvice, OfferedActions)
{
    // One issue is filled in step by step, so each expected list shows what the last change added
    // or took away. With neither a suggested name nor a server id, only the server fix and
    // ignoring remain.
    ServerMatchIssue issue;
    issue.issueType = QStringLiteral("se_mismatch");
    issue.serverType = QStringLiteral("jellyfin");
    EXPECT_EQ(availableAdviceActions(issue, false),
              (QList<AdviceAction>{AdviceAction::fixOnServer, AdviceAction::ignore}));
    // The suggested name brings in renameFile. The server id set next is empty, so watchHere must
    // stay out.
    issue.suggestedName = QStringLiteral("Show - S01E02.mkv");
    issue.serverGuid = QStringLiteral("");
    EXPECT_EQ(availableAdviceActions(issue, false),
              (QList<AdviceAction>{AdviceAction::fixOnServer, AdviceAction::renameFile, AdviceAction::ignore}));
    // A file that is gone is never renamed; an empty server id cannot be watched.
    issue.serverGuid = QStringLiteral("abc");
    // The second argument says the local file is gone. The suggested name is still set, yet
    // renameFile disappears, while the id "abc" now allows watchHere.
    EXPECT_EQ(availableAdviceActions(issue, true),
              (QList<AdviceAction>{AdviceAction::fixOnServer, AdviceAction::watchHere, AdviceAction::ignore}));
    // Without a local identification there is nothing to send to the server, so fixOnServer gives
    // way to identify, which comes last in the list.
    issue.issueType = QStringLiteral("missing_local_id");
    EXPECT_EQ(availableAdviceActions(issue, true),
              (QList<AdviceAction>{AdviceAction::watchHere, AdviceAction::ignore, AdviceAction::identify}));
    // A known server type is shown under its proper name; an unknown one such as kodi is shown
    // exactly as stored.
    EXPECT_EQ(adviceActionLabel(AdviceAction::fixOnServer, QStringLiteral("jellyfin")),
              QStringLiteral("Fix on Jellyfin"));
    EXPECT_EQ(adviceActionLabel(AdviceAction::fixOnServer, QStringLiteral("kodi")), QStringLiteral("Fix on kodi"));
}

}  // namespace
}  // namespace pel::matchcheck
