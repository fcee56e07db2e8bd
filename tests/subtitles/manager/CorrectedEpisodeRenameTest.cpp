// SPDX-License-Identifier: GPL-3.0-or-later
// The corrected rename of a mismatched episode, on real files and a real
// database file, with the library's follow-up step scripted.

#include "subtitles/manager/CorrectedEpisodeRename.h"

#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Turns spaces into dots and adds the title part just when the request has one: "Breaking Bad",
// season 1, episode 3 and no title give "Breaking.Bad.S01E03" plus the extension. No dot is put
// before the extension, so the request has to bring its own.
QString scene(const CorrectedNameRequest& r)
{
    // The copy is needed because replace changes the string in place and the request is const.
    return QString(r.showName).replace(QLatin1Char(' '), QLatin1Char('.')) + QLatin1Char('.') +
           seasonEpisodeLabel(r.season, r.episode) +
           (r.episodeTitle ? QLatin1Char('.') + QString(*r.episodeTitle).replace(QLatin1Char(' '), QLatin1Char('.'))
                           : QString()) +
           r.extension;
}

class CorrectedRenameTest : public ::testing::Test {
protected:
    dbtest::StartupDatabase database;
    test::TempDir dir;
    // The from and to paths that reached the follow-up step, in call order. An empty list means
    // the rename stopped before that step.
    QList<QPair<QString, QString>> followed;
    // The answer of the scripted follow-up step. Setting it to false plays a follow-up that could
    // not be saved, while the file itself has already moved.
    bool recorded = true;

    CorrectedRenameLinks links()
    {
        CorrectedRenameLinks l;
        l.database = database.database.get();
        l.buildName = scene;
        // The "shown:" prefix can't come from a real path, so finding it in the stored row proves
        // that this hook's result was saved.
        l.displayPathAfterMove = [](const std::optional<QString>&, const QString&, const QString& to) {
            return std::optional<QString>(QStringLiteral("shown:") + to);
        };
        // The captured this lives in the closure, not in the coroutine frame, so the closure has
        // to outlive the awaited call.
        l.followRename = [this](QString from, QString to) -> QCoro::Task<bool> {
            followed.append({from, to});
            co_return recorded;
        };
        return l;
    }
    // Returns the row with the id the database gave it, which renameEpisodeFile needs to find the
    // row again. Season and episode may be left empty to play a file whose numbers are unknown.
    db::LibraryEpisode addRow(const QString& path, std::optional<qint64> season, std::optional<qint64> episode)
    {
        db::LibraryEpisode row = dbtest::libraryEpisode(path);
        row.showName = QStringLiteral("Breaking Bad");
        row.season = season;
        row.episode = episode;
        row.id = test::await(database->upsertLibraryEpisode(row));
        return row;
    }
};

TEST_F(CorrectedRenameTest, RenamesToTheMatchedEpisodeAndTheRowFollows)
{
    const QString source = dir.write(QStringLiteral("Breaking.Bad.S01E02.mkv"), "video");
    const db::LibraryEpisode row = addRow(source, 1, 2);
    VerifyResult result;
    result.detectedSeason = 1;
    result.detectedEpisode = 3;
    result.episodeTitle = QStringLiteral("And the Bag's in the River");
    // The numbers come from the result (1 and 3), not from the row (1 and 2), while the show name
    // comes from the row.
    const CorrectedRenamePlan plan = planCorrectedRename(row, result, scene);
    ASSERT_TRUE(plan.newName);
    EXPECT_EQ(*plan.newName, QStringLiteral("Breaking.Bad.S01E03.And.the.Bag's.in.the.River.mkv"));

    int unsaved = 0;
    recorded = false;
    const std::optional<QString> message = test::await(renameEpisodeFile(
        links(), row.id, plan.season, plan.episode, *plan.newName, source, result.episodeTitle, [&] { ++unsaved; }));
    // No message means the rename worked. The failed follow-up is told through the callback alone
    // and doesn't undo the move.
    EXPECT_FALSE(message);
    const QString target = dir.filePath(*plan.newName);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(followed, (QList<QPair<QString, QString>>{{source, target}}));
    EXPECT_EQ(unsaved, 1) << "a Track Record write that failed is reported";
    // Looking the row up by the new path shows that its path was changed along with the file.
    const auto stored = test::await(database->episodeByPath(target));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->episode, 3);
    EXPECT_EQ(stored->fileName, *plan.newName);
    EXPECT_EQ(stored->episodeTitle, result.episodeTitle);
    EXPECT_EQ(stored->displayPath, QStringLiteral("shown:") + target);
}

TEST_F(CorrectedRenameTest, ClashesSameNamesAndMissingNumbers)
{
    const QString source = dir.write(QStringLiteral("a.mkv"), "video");
    dir.write(QStringLiteral("taken.mkv"), "other");
    // The link's target doesn't exist, so a plain existence check, which follows links, would call
    // the name free. The entry still occupies the name in the folder.
    QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling.mkv")));
    EXPECT_EQ(findNameClash(source, QStringLiteral("taken.mkv")),
              QStringLiteral("Another file is already called \"taken.mkv\" in that folder, so nothing was renamed."));
    EXPECT_TRUE(findNameClash(source, QStringLiteral("dangling.mkv"))) << "links are not followed";
    // The file's own present name is no clash; otherwise a rename to the same name would be
    // refused.
    EXPECT_FALSE(findNameClash(source, QStringLiteral("a.mkv")));
    EXPECT_FALSE(findNameClash(source, QStringLiteral("free.mkv")));

    const db::LibraryEpisode row = addRow(source, std::nullopt, std::nullopt);
    // The clash text comes back as the message, before anything is moved. The empty callback is
    // enough because the follow-up step isn't reached.
    EXPECT_EQ(
        test::await(renameEpisodeFile(links(), row.id, 1, 1, QStringLiteral("taken.mkv"), source, std::nullopt, {})),
        findNameClash(source, QStringLiteral("taken.mkv")));
    EXPECT_TRUE(followed.isEmpty());

    // The same name: no clash, the rename is recorded all the same.
    EXPECT_FALSE(
        test::await(renameEpisodeFile(links(), row.id, 1, 1, QStringLiteral("a.mkv"), source, std::nullopt, {})));
    EXPECT_EQ(followed.size(), 1);
    EXPECT_TRUE(QFile::exists(source));
    const auto stored = test::await(database->episodeByPath(source));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->episodeTitle) << "no title in the result leaves the row's";

    // Missing numbers: 1 for the new values, 00 in the label.
    EXPECT_EQ(seasonEpisodeLabel(std::nullopt, std::nullopt), QStringLiteral("S00E00"));
    // Neither the row nor the empty result has numbers, so the plan falls back to season 1,
    // episode 1 rather than the zeros of the label.
    const CorrectedRenamePlan plan = planCorrectedRename(row, VerifyResult{}, scene);
    EXPECT_EQ(plan.season, 1);
    EXPECT_EQ(plan.episode, 1);
    db::LibraryEpisode nameless = row;
    // Without a show name there is nothing to build a file name from, so the plan has no new name.
    nameless.showName.reset();
    EXPECT_FALSE(planCorrectedRename(nameless, VerifyResult{}, scene).newName);
}

}  // namespace
}  // namespace pel
