// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "naming/organise/GenreFolders.h"
#include "naming/organise/OrganiseChoices.h"
#include "tests/naming/organise/OrganiseTestSupport.h"

using namespace pel;
using namespace pel::orgtest;

namespace genre_folders_test {

NamedOrganiseItem genred(const QString& path, const QString& title, const QString& year, QStringList genres)
{
    NamedOrganiseItem i = film(path, title, year, genres.isEmpty() ? std::nullopt : std::optional(genres.first()));
    i.genres = std::move(genres);
    return i;
}

// The plan a page following the scan makes, through the real planner.
OrganisePlan followed(const Tree& t, const QList<NamedOrganiseItem>& items, OrganiseLayout layout,
                      const GenreFolderScan& scan, const OrganiseChoices& choices = {})
{
    return keepSeriesFolders(t.plan(withFollowedGenres(items, scan, choices), layout), scan, choices);
}

struct Library {
    Tree t;
    QString heat, alien, aliens, up, loose;
    Library()
    {
        heat = t.file(QStringLiteral("Comedy/Heat (1995)/heat.mkv"));
        alien = t.file(QStringLiteral("Action/Alien Collection/Alien (1979)/alien.mkv"));
        aliens = t.file(QStringLiteral("Action/Alien Collection/Aliens (1986)/aliens.mkv"));
        up = t.file(QStringLiteral("drama/Up (2009)/up.mkv"));
        loose = t.file(QStringLiteral("in/arrival.mkv"));
        t.folder(QStringLiteral("2019"));
        t.folder(QStringLiteral("Unsorted"));
        t.folder(QStringLiteral("Holiday photos"));
    }
    QList<NamedOrganiseItem> items() const
    {
        return {genred(heat, QStringLiteral("Heat"), QStringLiteral("1995"), {"Crime", "Comedy"}),
                genred(alien, QStringLiteral("Alien"), QStringLiteral("1979"), {"Horror"}),
                genred(aliens, QStringLiteral("Aliens"), QStringLiteral("1986"), {"Action"}),
                genred(up, QStringLiteral("Up"), QStringLiteral("2009"), {"Animation", "Drama"}),
                genred(loose, QStringLiteral("Arrival"), QStringLiteral("2016"), {"Science Fiction", "Drama"})};
    }
    GenreFolderScan scan() const { return scanGenreFolders(items(), {t.lib}, listChildFolderNames); }
};

TEST(GenreFolders, ScanFindsGenreAndSeriesFoldersAndHowFilmsSit)
{
    const Library l;
    const GenreFolderScan scan = l.scan();
    QStringList names;
    for (const QString& g : scan.genreFolders)
        names << g.mid(l.t.lib.size() + 1);
    names.sort();
    EXPECT_EQ(names, QStringList({"Action", "Comedy", "drama"})) << "years, Unsorted and other folders are not genres";
    EXPECT_EQ(scan.seriesFolders, QStringList({l.t.at(QStringLiteral("Action/Alien Collection"))}));
    EXPECT_TRUE(scan.filmsInOwnFolders);
    EXPECT_TRUE(followsGenreFolders(OrganiseLayout::genre, l.items(), scan));
    EXPECT_FALSE(followsGenreFolders(OrganiseLayout::flat, l.items(), scan));
    EXPECT_FALSE(followsGenreFolders(OrganiseLayout::genre, l.items(), GenreFolderScan{}));

    // One film straight in its genre folder, another alone in a folder not named after it.
    Tree t;
    const QString a = t.file(QStringLiteral("Horror/it.mkv"));
    const QString b = t.file(QStringLiteral("Horror/misc/heat.mkv"));
    const GenreFolderScan flat =
        scanGenreFolders({genred(a, QStringLiteral("It"), QStringLiteral("2017"), {"Horror"}),
                          genred(b, QStringLiteral("Heat"), QStringLiteral("1995"), {"Crime"})},
                         {t.lib}, listChildFolderNames);
    EXPECT_FALSE(flat.filmsInOwnFolders);
    EXPECT_TRUE(flat.seriesFolders.isEmpty()) << "one film alone does not make a series";
}

TEST(GenreFolders, FollowedPlanKeepsFilmsInOneOfTheirGenresAndMovesTheRest)
{
    const Library l;
    const GenreFolderScan scan = l.scan();
    const OrganisePlan plan = followed(l.t, l.items(), OrganiseLayout::genre, scan);
    ASSERT_EQ(plan.entries.size(), 5);
    EXPECT_EQ(plan.entries[0].reason, OrganiseReason::alreadyThere) << "Comedy is one of Heat's genres";
    EXPECT_EQ(plan.entries[1].reason, OrganiseReason::seriesFolder);
    EXPECT_EQ(plan.entries[1].existingFolder, l.t.at(QStringLiteral("Action/Alien Collection")));
    EXPECT_EQ(plan.entries[2].reason, OrganiseReason::seriesFolder);
    EXPECT_EQ(plan.entries[3].reason, OrganiseReason::alreadyThere) << "the folder drama matches Drama";
    // No genre order: the first of its genres that already has a folder, spelled as the folder is.
    EXPECT_EQ(plan.entries[4].reason, OrganiseReason::ok);
    EXPECT_EQ(l.t.rel(plan.entries[4]), QStringLiteral("drama/Arrival (2016)/arrival.mkv"));

    // The user's order comes before the folders; a choice beats the order, and a film chosen out of its
    // series is left to the planner, which refuses to start a second folder for it.
    OrganiseChoices choices;
    choices.genreOrder = {QStringLiteral("Science Fiction")};
    choices.genreOverrides.insert(l.alien, QStringLiteral("Horror"));
    choices.genreOverrides.insert(l.heat, QStringLiteral("Crime"));
    const OrganisePlan chosen = followed(l.t, l.items(), OrganiseLayout::genre, scan, choices);
    EXPECT_EQ(l.t.rel(chosen.entries[4]), QStringLiteral("Science Fiction/Arrival (2016)/arrival.mkv"));
    EXPECT_EQ(chosen.entries[1].reason, OrganiseReason::secondFolder);
    EXPECT_EQ(l.t.rel(chosen.entries[1]), QStringLiteral("Horror/Alien (1979)/alien.mkv"));
    EXPECT_EQ(l.t.rel(chosen.entries[0]), QStringLiteral("Crime/Heat (1995)/heat.mkv"));
    EXPECT_EQ(chosen.entries[2].reason, OrganiseReason::seriesFolder);
}

TEST(GenreFolders, OfferedGenresChoicesAndTexts)
{
    const Library l;
    const GenreFolderScan scan = l.scan();
    const QList<NamedOrganiseItem> items = l.items();
    EXPECT_EQ(organiseGenresOffered(items[0], scan), QStringList({"Crime", "Comedy", "Action", "drama"}));
    EXPECT_EQ(organiseGenresOffered(items[3], scan), QStringList({"Animation", "Drama", "Action", "Comedy"}))
        << "each genre once by its key, the film's own spelling first";
    EXPECT_TRUE(organiseGenresOffered(episode(l.loose, QStringLiteral("Show")), scan).isEmpty());

    EXPECT_EQ(genreSummaryText(scan),
              QStringLiteral("Found 3 genre folders and 1 series folder, with films in a folder of their own. A film "
                             "already in one of its genres stays, a series folder stays together, and only films in "
                             "the wrong genre move. Use a row's … menu to ignore a film or choose its genre."));
    GenreFolderScan one;
    one.genreFolders = {QStringLiteral("/x/Horror")};
    EXPECT_TRUE(genreSummaryText(one).startsWith(
        QStringLiteral("Found 1 genre folder, with films straight in the genre folder. ")));
    EXPECT_EQ(genreOrderText({}), QStringLiteral("Genre order: the order each film's record lists, preferring a "
                                                 "genre that already has a folder."));
    EXPECT_EQ(genreOrderText({"Drama", "Comedy"}), QStringLiteral("Genre order: Drama, Comedy."));

    test::TempDir data;
    OrganiseChoicesStore store(data.path());
    store.setGenreChoice(QString(l.heat).replace(QStringLiteral("/Comedy/"), QStringLiteral("/Comedy/./")),
                         QStringLiteral("  Crime\n\u200b "));
    store.setGenreOrder({" Drama ", "", "Drama", "Comedy"});
    OrganiseChoicesStore again(data.path());
    const OrganiseChoices read = again.load();
    EXPECT_EQ(organiseGenreChoiceFor(items[0], read), QStringLiteral("Crime")) << "stored under the canonical path";
    EXPECT_EQ(read.genreOrder, QStringList({"Drama", "Comedy"}));
    EXPECT_FALSE(again.setGenreChoice(l.heat, QStringLiteral(" \t ")).genreOverrides.contains(l.heat))
        << "a genre that cleans to nothing hands the file back to the order";
}

}  // namespace genre_folders_test
