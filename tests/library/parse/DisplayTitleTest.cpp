// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/DisplayTitle.h"

#include "tests/library/parse/QtPrinters.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

TEST(DisplayTitle, TitleOfAFileByKind)
{
    struct Case {
        const char* path;
        const char* libraryFolder;
        const char* kind;
        const char* title;
    };
    const Case cases[] = {
        {"/media/tv/Example.S03E12.720p.mkv", "/media/tv", "TV", "Example S03E12"},
        {"/media/tv/Example/Season 3/Example.Season.3.mkv", "/media/tv", "TV", "Example S03"},
        // A path inside the library folder, given relative to it.
        {"Example/Example.S01E02.mkv", "/media/tv", "TV", "Example S01E02"},
        {"/media/films/Example.2004.1080p.BluRay.mkv", "/media/films", "Movie", "Example (2004)"},
        {"/media/films/Example.1080p.BluRay.mkv", "/media/films", "Movie", "Example"},
        {"/media/films/Example_Film_Extended.mkv", "/media/films", "HomeVideo", "Example Film"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayTitleForFile(c.path, c.libraryFolder, c.kind), QString::fromUtf8(c.title)) << c.path;
}

TEST(DisplayTitle, IdentityDialogStartsFromTheQueuedFile)
{
    QueuedFileIdentity film{"/media/films/Example.2004.1080p.mkv", "/media/films", "Movie", {}, {}, {}};
    IdentityDialogFields filmFields;
    filmFields.title = "Example (2004)";
    filmFields.year = "2004";
    EXPECT_EQ(identityFieldsForQueuedFile(film), filmFields);

    struct Case {
        std::optional<QString> showId;
        std::optional<int> season;
        QStringList showNames;
        const char* label;
        int season_;
        const char* showName;
    };
    const Case cases[] = {
        {"81189", 4, {"Stored Name", "Other"}, "Stored Name", 4, "Stored Name"},
        {"81189", {}, {}, "Show ID 81189", 1, "Show ID 81189"},
        // Without a label the parsed show name fills the field.
        {{}, {}, {}, "", 1, "Example"},
    };
    for (const Case& c : cases) {
        QueuedFileIdentity episode{"/media/tv/Example.S02E05.mkv", "/media/tv", "TV", c.showId, c.season, c.showNames};
        const IdentityDialogFields f = identityFieldsForQueuedFile(episode);
        EXPECT_TRUE(f.episodeLayout);
        EXPECT_EQ(f.title, "Example S02E05");
        EXPECT_EQ(f.showId, c.showId);
        EXPECT_EQ(f.showLabel, QString::fromUtf8(c.label));
        EXPECT_EQ(f.season, c.season_);
        EXPECT_EQ(f.showName, QString::fromUtf8(c.showName)) << c.label;
    }
}

}  // namespace
