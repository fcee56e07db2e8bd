// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "naming/organise/FolderMap.h"
#include "tests/naming/organise/OrganiseWorld.h"

using namespace pel;
using namespace pel::orgtest;

namespace {

QString describe(const FolderMapRow& row)
{
    if (const auto* r = std::get_if<FolderMapRootRow>(&row))
        return QStringLiteral("root:") + r->group.root.value_or(QStringLiteral("-")) + u':' +
               QString::number(r->visibleFolders);
    if (const auto* f = std::get_if<FolderMapFolderRow>(&row))
        return QStringLiteral("folder:") + f->folder.path;
    return QStringLiteral("detail:") + std::get<FolderMapDetailRow>(row).folder.path;
}

}  // namespace

TEST(FolderMap, GroupsFoldersUnderTheLongestRoot)
{
    const QList<QPair<QString, FolderCounts>> counts = {
        {QStringLiteral("/lib/"), {1, 0}},
        {QStringLiteral("/lib/TV/Show/"), {2, 1}},
        {QStringLiteral("\\lib\\tv\\show\\"), {1, 0}},
        {QStringLiteral("/other/x/"), {1, 0}},
        {QStringLiteral("/lib/a/"), {4, 0}},
    };
    const QStringList issues = {QStringLiteral("/lib/TV/Show/a.mkv"), QStringLiteral("/gone/b.mkv")};
    const FolderMapModel model = groupFolders(counts, issues, {QStringLiteral("/lib"), QStringLiteral("/lib/TV/")});
    ASSERT_EQ(model.groups.size(), 3);
    EXPECT_EQ(model.groups[0].root, QStringLiteral("/lib"));
    ASSERT_EQ(model.groups[0].folders.size(), 2);
    EXPECT_EQ(model.groups[0].folders[0].relativePath, QString());  // "(top of this folder)"
    EXPECT_EQ(model.groups[0].folders[1].relativePath, QStringLiteral("a"));
    const FolderMapFolder show = model.groups[1].folders.value(0);
    EXPECT_EQ(show.path, QStringLiteral("/lib/TV/Show"));
    EXPECT_EQ(show.relativePath, QStringLiteral("Show"));
    EXPECT_EQ(show.fileCount, 3);
    EXPECT_EQ(show.damagedCount, 1);
    EXPECT_EQ(show.nameIssueCount, 1);
    EXPECT_EQ(model.groups[2].root, std::nullopt);
    ASSERT_EQ(model.groups[2].folders.size(), 2);
    EXPECT_EQ(model.groups[2].folders[0].relativePath, QStringLiteral("/gone"));
    EXPECT_EQ(model.groups[2].folders[0].fileCount, 0);

    FolderMapViewState state;
    auto rows = [&] {
        QStringList out;
        for (const auto& r : buildFolderMapRows(model, state))
            out << describe(r);
        return out;
    };
    EXPECT_EQ(rows(), (QStringList{"root:/lib/TV/:1", "folder:/lib/TV/Show", "root:-:1", "folder:/gone"}));
    state.expandedFolders = {QStringLiteral("/lib/TV/Show"), QStringLiteral("/lib/a")};
    state.collapsedRoots = {2};
    EXPECT_EQ(rows(), (QStringList{"root:/lib/TV/:1", "folder:/lib/TV/Show", "detail:/lib/TV/Show", "root:-:1"}));
    state.issuesOnly = false;
    EXPECT_EQ(rows().size(), 7);  // a folder without issues never opens
}

TEST(FolderMap, CountsDamagedFilesAndCandidatesFromTheDatabase)
{
    test::TempDir dir;
    OrganiseWorld w(dir.path());
    const QString folder = w.library + QStringLiteral("/Show_1");
    const qint64 e1 = w.addEpisode(folder + QStringLiteral("/a.mkv"));
    w.addEpisode(folder + QStringLiteral("/Season 1/b.mkv"));
    w.addEpisode(w.library + QStringLiteral("/ShowX1/c.mkv"));  // "_" is no wildcard
    const qint64 m1 = w.addMovie(folder + QStringLiteral("/film.mkv"));
    syncWait(w.database->execute(QStringLiteral("UPDATE library_movies SET integrity_status = 'HashMismatch', "
                                                "integrity_detail = ' bad block ', genres_json = '[\" Crime \", 3]'"),
                                 {}, db::TableUpdate{QStringLiteral("library_movies"), db::UpdateKind::Update}));
    syncWait(w.database->execute(
        QStringLiteral("UPDATE library_episodes SET integrity_status = 'Pending' WHERE id = ?"), {db::Value(e1)},
        db::TableUpdate{QStringLiteral("library_episodes"), db::UpdateKind::Update}));

    const auto counts = test::await(folderFileCounts(*w.database));
    QMap<QString, QPair<int, int>> byFolder;
    for (const auto& [f, c] : counts)
        byFolder.insert(f, {c.files, c.damaged});
    EXPECT_EQ(byFolder.value(folder + u'/'), qMakePair(2, 1));
    EXPECT_EQ(byFolder.value(folder + QStringLiteral("/Season 1/")), qMakePair(1, 0));
    EXPECT_EQ(byFolder.size(), 3);

    const QList<DamagedFile> damaged = test::await(damagedFiles(*w.database));
    ASSERT_EQ(damaged.size(), 1);
    EXPECT_EQ(damaged[0].integrityStatus, QStringLiteral("HashMismatch"));

    const QList<OrganiseCandidate> candidates = test::await(folderOrganiseCandidates(*w.database, folder + u'/'));
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0].id, e1);
    EXPECT_EQ(candidates[0].kind, OrganiseKind::episode);
    EXPECT_EQ(candidates[1].id, m1);
    EXPECT_EQ(candidates[1].genre, QStringLiteral("Crime"));
    EXPECT_EQ(parseGenreList(QStringLiteral("{\"a\":1}")), QStringList());
}
