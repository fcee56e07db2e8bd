// SPDX-License-Identifier: GPL-3.0-or-later
// The batch dialog's source picker: groups, filters, lines, and the requests
// of a selection; and the dialog's selection bar and start button.

#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "subtitles/generation/SourcePicker.h"
#include "subtitles/generation/ui/BatchSubtitleDialog.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace pel {
namespace {

// The tests follow library rows on their way to generation requests. buildPickerRows filters the
// rows and words them, buildPickerList arranges them under group and season lines, and
// batchGenerationRequests turns selected keys such as "episode:2" into requests. The last test
// drives the same path through the dialog, where clicks address lines by their index in the list,
// so its numbers depend on the order of the lines.
db::LibraryEpisode episode(qint64 id, const char* path, std::optional<qint64> season, std::optional<qint64> number,
                           const char* show = nullptr)
{
    db::LibraryEpisode e{};
    e.id = id;
    e.filePath = QString::fromUtf8(path);
    e.fileName = e.filePath.section(QLatin1Char('/'), -1);
    if (show)
        e.showName = QString::fromUtf8(show);
    e.season = season;
    e.episode = number;
    e.integrityStatus = QStringLiteral("OK");
    return e;
}

// The path is built from the title, so movie(9, "Heat") lies at /films/Heat.mkv. The "Unknown"
// status does not keep a movie out of the list.
db::LibraryMovie movie(qint64 id, const char* title)
{
    db::LibraryMovie m{};
    m.id = id;
    m.title = QString::fromUtf8(title);
    m.filePath = QStringLiteral("/films/") + QString::fromUtf8(title) + QStringLiteral(".mkv");
    m.fileName = m.filePath.section(QLatin1Char('/'), -1);
    m.integrityStatus = QStringLiteral("Unknown");
    return m;
}

TEST(SourcePickerTest, GroupNamesComeFromTheShowOrItsFolder)
{
    struct Case {
        const char* path;
        const char* group;
    };
    // A season folder (Season 1, S03, Specials) passes the name on to the folder above it. "TV
    // Shows" is not taken as a show's name, and a file directly in Dark has no season folder, so
    // both end up as "Ungrouped".
    for (const Case& c : {Case{"/media/TV/Dark/Season 1/ep.mkv", "Dark"},
                          Case{"/media/TV Shows/Season 2/x.mkv", "Ungrouped"}, Case{"/media/Dark/S03/x.mkv", "Dark"},
                          Case{"/media/Dark/x.mkv", "Ungrouped"}, Case{"/media/Dark/Specials/x.mkv", "Dark"}})
        EXPECT_EQ(pickerGroupName(episode(1, c.path, 1, 1)), QString::fromUtf8(c.group)) << c.path;
    // A show name wins over the folder and is trimmed.
    EXPECT_EQ(pickerGroupName(episode(1, "/media/Dark/S03/x.mkv", 1, 1, "  Named  ")), QStringLiteral("Named"));
}

TEST(SourcePickerTest, RowsTextsAndFilters)
{
    db::LibraryEpisode titled = episode(1, "/tv/Dark/Season 1/a.mkv", 1, 2, "Dark");
    titled.episodeTitle = QStringLiteral(" Lies ");
    db::LibraryEpisode big = episode(2, "/tv/Dark/Season 100/b.mkv", 100, 2, "Dark");
    db::LibraryEpisode unnumbered = episode(3, "/tv/Dark/Season 1/c.mkv", 1, std::nullopt, "Dark");
    db::LibraryEpisode subtitled = episode(4, "/tv/Dark/Season 1/d.mkv", 1, 4, "Dark");
    subtitled.subtitlePath = QStringLiteral("/tv/Dark/Season 1/d.srt");
    db::LibraryEpisode broken = episode(5, "/tv/Dark/Season 1/e.mkv", 1, 5, "Dark");
    broken.integrityStatus = QStringLiteral("Corrupt");
    db::LibraryEpisode missing = episode(6, "/tv/Dark/Season 1/f.mkv", 1, 6, "Dark");
    missing.isMissing = true;
    const QList<db::LibraryEpisode> episodes{titled, big, unnumbered, subtitled, broken, missing};

    const QList<PickerRow> rows = buildPickerRows(episodes, {movie(9, "Heat")}, PickerFilter{});
    // Seven rows go in and four come out: the default filter drops the subtitled episode, and the
    // corrupt and missing ones are dropped too.
    ASSERT_EQ(rows.size(), 4);
    // Numbers are padded to two digits but not cut, so season 100 stays S100. The title is
    // trimmed, and an episode without a number shows its file name.
    EXPECT_EQ(rows[0].text, QStringLiteral("S01E02 · Lies"));
    EXPECT_EQ(rows[1].text, QStringLiteral("S100E02"));
    EXPECT_EQ(rows[2].text, QStringLiteral("c.mkv"));
    EXPECT_EQ(rows[3].group, QStringLiteral("Movies"));
    // Just the corrupt file counts here; the missing one is left out of the list without being
    // counted.
    EXPECT_EQ(countUnreadableRows(episodes, {}), 1);
    EXPECT_EQ(
        unreadableRowsText(1),
        QStringLiteral("1 file is not listed because it will not open. Cleanup → Unreadable files has the reason."));

    // With false the subtitled episode comes back, 3 + 1 = 4, while the corrupt and missing ones
    // stay out.
    EXPECT_EQ(buildPickerRows(episodes, {}, PickerFilter{QString(), false}).size(), 4);
    EXPECT_EQ(buildPickerRows(episodes, {movie(9, "Heat")}, PickerFilter{QStringLiteral("heat"), true}).size(), 1);
    // The search spans group and text: "dark" comes from the group and "s01" from S01E02. S100E02
    // does not contain "s01", and c.mkv shows no season.
    EXPECT_EQ(buildPickerRows(episodes, {}, PickerFilter{QStringLiteral("dark s01"), true}).size(), 1);
}

TEST(SourcePickerTest, LinesBySeasonAndEpisode)
{
    // The rows arrive unsorted, with mixed case and with both an absent season and season 0, so
    // the expected order can't come from the input.
    const QList<db::LibraryEpisode> episodes{
        episode(1, "/tv/Dark/Season 1/b.mkv", 1, 2, "Dark"), episode(2, "/tv/Dark/Season 1/a.mkv", 1, 1, "Dark"),
        episode(3, "/tv/Dark/x.mkv", std::nullopt, 3, "Dark"), episode(4, "/tv/Dark/y.mkv", 0, 1, "Dark"),
        episode(5, "/tv/Alf/Season 1/z.mkv", 1, 1, "alf")};
    const QList<PickerRow> rows = buildPickerRows(episodes, {movie(8, "Zed"), movie(9, "alpha")}, PickerFilter{});
    QStringList shown;
    for (const PickerListEntry& e : buildPickerList(rows, {}))
        shown << (e.kind == PickerListEntry::Kind::video ? e.row.text : e.label);
    // Names sort without regard to case, so alf precedes Dark and alpha precedes Zed. An absent
    // season and season 0 share "Unknown season", which comes before Season 1. Movies have no
    // season line.
    EXPECT_EQ(shown, (QStringList{"alf", "Season 1", "S01E01", "Dark", "Unknown season", "S00E01", "x.mkv", "Season 1",
                                  "S01E01", "S01E02", "Movies", "alpha", "Zed"}));
    // Folding leaves one line per folded group: alf with its season and episode makes 3, plus Dark
    // and Movies makes 5.
    const QList<PickerListEntry> folded = buildPickerList(rows, {QStringLiteral("Dark"), QStringLiteral("Movies")});
    EXPECT_EQ(folded.size(), 5);
    EXPECT_EQ(folded[3].label, QStringLiteral("Dark"));
    // A show's keys are in the order the feed delivered its rows.
    EXPECT_EQ(folded[3].keys, (QStringList{"episode:1", "episode:2", "episode:3", "episode:4"}));
}

TEST(BatchSubtitleDialogTest, SelectionOrderLabelsAndTheStartButton)
{
    MemoryPreferences prefs;
    BatchSubtitleDialogLinks links;
    links.common.preferences = &prefs;
    BatchSubtitleDialog dialog(links);
    // Episode 2 of the season is fed first, so feed order and shown order differ and the checks
    // below can tell them apart.
    dialog.setFeeds(
        {episode(1, "/tv/Dark/Season 1/b.mkv", 1, 2, "Dark"), episode(2, "/tv/Dark/Season 1/a.mkv", 1, 1, "Dark")},
        {movie(9, "Heat")});
    EXPECT_EQ(dialog.startButton()->text(), QStringLiteral("Start generating"));
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    // Lines: Dark, Season 1, E01, E02, Movies, Heat.
    ASSERT_EQ(dialog.listModel()->rowCount(), 6);
    dialog.clickLine(5);
    dialog.clickLine(1, true);
    EXPECT_EQ(dialog.selectedKeys(), (QStringList{"movie:9", "episode:2", "episode:1"}));
    EXPECT_EQ(dialog.startButton()->text(), QStringLiteral("Queue 3 jobs"));

    // The search hides some: the bar counts the shown ones, the button all.
    dialog.searchBox()->setText(QStringLiteral("heat"));
    EXPECT_EQ(dialog.selectedLabel()->text(), QStringLiteral("1 selected"));
    EXPECT_EQ(dialog.startButton()->text(), QStringLiteral("Queue 3 jobs"));
    dialog.searchBox()->clear();

    // Three keys are selected but the map has rows for two; episode:1 is skipped, and the others
    // keep the order of selection.
    const QList<SubtitleGenRequest> requests = batchGenerationRequests(
        dialog.selectedKeys(),
        {{"movie:9", PickerRow{PickerItemKind::movie, 9, "Heat", "/films/Heat.mkv", "Movies", {}, {}}},
         {"episode:2", PickerRow{PickerItemKind::episode, 2, "S01E01", "/tv/a.mkv", "Dark", 1, 1}}},
        GenerationChoices{});
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].label, QStringLiteral("Heat"));
    EXPECT_EQ(requests[1].label, QStringLiteral("Dark  S01E01"));

    // One click folds both groups, taking the list from six lines to two.
    dialog.foldButton()->click();
    EXPECT_EQ(dialog.foldButton()->text(), QStringLiteral("Expand all"));
    EXPECT_EQ(dialog.listModel()->rowCount(), 2);
    dialog.clearButton()->click();
    EXPECT_TRUE(dialog.selectedKeys().isEmpty());
    // Episodes inside folded groups are selected as well, this time in feed order, so episode:1
    // comes before episode:2.
    dialog.selectShownButton()->click();
    EXPECT_EQ(dialog.selectedKeys(), (QStringList{"episode:1", "episode:2", "movie:9"}));
}

}  // namespace
}  // namespace pel
