// SPDX-License-Identifier: GPL-3.0-or-later
// The file table dialog on its models: the count, header sorting, the folder
// tree and the search.

#include "views/explorer/ui/FileTableDialog.h"

#include "core/theme/AppPalette.h"
#include "core/ui/KitTheme.h"
#include "views/library/ui/ItemDetailsPane.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/GTestWaits.h"

namespace pel::views {
namespace {

// Drives a FileTableDialog as a user would, with header clicks, typed text and Escape, and reads
// the outcome back from its models and labels. The episodes and films are built in memory, and
// each test applies the dark theme before it makes a dialog. Small tables are checked straight
// after each action, while the large one is read once right after construction and again when its
// rows are loaded. Model testers in the first and last tests report breaches of Qt's model rules
// as warnings.
db::LibraryEpisode episodeFileTableDialog(const QString& path, const QString& show, int season, int number)
{
    db::LibraryEpisode e;
    e.filePath = path;
    e.fileName = path.section(QLatin1Char('/'), -1);
    e.showName = show;
    e.season = season;
    e.episode = number;
    e.fileSize = 2 * 1048576;
    return e;
}

QStringList column(const FileTableModel* model, int c)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, c).data().toString();
    return out;
}

TEST(FileTableDialog, SortsNarrowsAndSearches)
{
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    {
        FileTableDialog empty(QStringLiteral("Nothing"), {}, {});
        EXPECT_EQ(empty.countLabel()->text(), QStringLiteral("0 files"));
        EXPECT_EQ(empty.folderModel()->rowCount(), 0) << "only All folders";
    }
    db::LibraryMovie film;
    film.filePath = QStringLiteral("/movies/Heat.mkv");
    film.fileName = QStringLiteral("Heat.mkv");
    film.title = QStringLiteral("Heat");
    FileTableDialog dialog(QStringLiteral("1080p files"),
                           {episodeFileTableDialog("/tv/Lost/Season 1/b.mkv", "Lost", 1, 2),
                            episodeFileTableDialog("/tv/Lost/Season 1/a.mkv", "Lost", 1, 1),
                            episodeFileTableDialog("/tv/Dark/Season 2/c.mkv", "Dark", 2, 1)},
                           {film});
    QAbstractItemModelTester table(dialog.tableModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester folders(dialog.folderModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    dialog.show();
    EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("4 files"));
    // The episodes went in as b, a, c, so this order comes from the opening sort by name. Heat.mkv
    // is last because case is folded; by plain character code its capital H would put it first.
    EXPECT_EQ(column(dialog.tableModel(), 0), (QStringList{"a.mkv", "b.mkv", "c.mkv", "Heat.mkv"}));
    EXPECT_EQ(dialog.tableModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Name ▲"));
    EXPECT_EQ(column(dialog.tableModel(), 5).first(), QStringLiteral("2 MB"));

    // A header click sorts by its column; a second one turns the order round.
    const auto clickHeader = [&](int section) {
        // Clicks go to the viewport because a header view is a scroll area. The point is 5 pixels
        // inside the section, with any sideways scroll already counted in.
        QHeaderView* header = dialog.table()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    clickHeader(2);
    // The film has no season or episode, so its text is empty and sorts first.
    EXPECT_EQ(column(dialog.tableModel(), 2), (QStringList{"", "S01E01", "S01E02", "S02E01"}));
    clickHeader(2);
    EXPECT_EQ(column(dialog.tableModel(), 2).first(), QStringLiteral("S02E01"));
    EXPECT_EQ(dialog.tableModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("S/E ▼"));

    // The tree starts at its top level; a folder with sub-folders opens on a click.
    ASSERT_EQ(dialog.folderModel()->rowCount(), 2);
    EXPECT_EQ(dialog.folderModel()->row(1).path, QStringLiteral("/tv"));
    EXPECT_EQ(dialog.folderModel()->row(1).count, 3);
    // The argument is a row of the folder list, here /tv. Choosing it takes in files further down,
    // so three rows remain though none lies directly in /tv.
    dialog.chooseFolder(1);
    EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("3 files"));
    EXPECT_TRUE(dialog.clearFilterButton()->isVisible());
    EXPECT_EQ(dialog.folderModel()->rowCount(), 4) << "/tv opened: Dark and Lost below it";

    // A search that none of the folder's files holds empties the table.
    QTest::keyClicks(dialog.searchBox(), QStringLiteral("heat"));
    // The folder and the search must both match. Heat.mkv holds the typed text but lies in
    // /movies, outside the chosen /tv.
    EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("0 files"));
    EXPECT_TRUE(dialog.clearFilterButton()->isVisible());
    QTest::mouseClick(dialog.clearFilterButton(), Qt::LeftButton);
    // The button drops the folder and leaves the search in place: one row is shown instead of
    // four, and the button hides although the box still holds text.
    EXPECT_EQ(column(dialog.tableModel(), 0), QStringList{"Heat.mkv"});
    EXPECT_FALSE(dialog.clearFilterButton()->isVisible());
}

// The details pane of a row: Escape closes the pane and keeps the dialog;
// a folder without sub-folders shows a document, and a season and episode
// fit their column at the table's font.
TEST(FileTableDialog, EscapeInTheDetailsClosesThemAndTheColumnsHoldTheirTexts)
{
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    FileTableDialog dialog(QStringLiteral("Lost"), {episodeFileTableDialog("/tv/Lost/Season 1/a.mkv", "Lost", 1, 1)},
                           {});
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::mouseClick(dialog.table()->viewport(), Qt::LeftButton, {},
                      dialog.table()->visualRect(dialog.tableModel()->index(0, 0)).center());
    ASSERT_TRUE(dialog.detailsPane()->isVisible());
    // Focus may land on the pane or on a widget inside it, and not at once. The Escape below goes
    // to whichever widget has focus, so sent too early it could reach the dialog instead.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.detailsPane()->isAncestorOf(QApplication::focusWidget()) ||
                                 QApplication::focusWidget() == dialog.detailsPane(),
                             5000);
    EXPECT_LE(dialog.minimumSizeHint().width(), 800) << "the dialog with its details fits a small window";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.detailsPane()->isVisible(), 5000);
    EXPECT_TRUE(dialog.isVisible()) << "Escape closed the whole dialog";

    const QFontMetrics metrics(dialog.table()->font());
    // Measured with the table's own font, so the check holds for whatever font the platform
    // supplies.
    EXPECT_GE(dialog.table()->columnWidth(2), metrics.horizontalAdvance(QStringLiteral("S01E01")) + 8);
    FolderTreeRow leaf;
    leaf.hasChildren = false;
    EXPECT_EQ(folderTreeRowIcon(leaf), QStringLiteral("file"));
    leaf.hasChildren = true;
    EXPECT_EQ(folderTreeRowIcon(leaf), QStringLiteral("folder"));
}

// A table too large to build at once opens with its first screenful by name,
// then takes the whole table from the pool, with a view chosen meanwhile.
TEST(FileTableDialog, ALargeTableOpensWithItsFirstRowsAndLoadsTheRest)
{
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    QList<db::LibraryEpisode> episodes;
    const int n = FileTableModel::kBuildAtOnce + 500;
    // Names alternate between a small a and a capital B, and their numbers run down as i runs up,
    // so the built order differs from the name order. With case folded, A film.mkv belongs between
    // the a names and the B names.
    for (int i = 0; i < n; ++i)
        episodes << episodeFileTableDialog(
            QStringLiteral("/tv/Show %1/Season 1/%2 e%3.mkv").arg(i % 40).arg(i % 2 ? "B" : "a").arg(n - i),
            QStringLiteral("Show %1").arg(i % 40), 1, i);
    db::LibraryMovie film;
    film.filePath = QStringLiteral("/movies/A film.mkv");
    film.fileName = QStringLiteral("A film.mkv");
    film.title = QStringLiteral("A film");

    FileTableDialog dialog(QStringLiteral("All files"), episodes, {film});
    QAbstractItemModelTester table(dialog.tableModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // Read before the test waits for the load, so this can hold just the opening rows. If the load
    // is already done it holds the whole table, and the comparisons at the end still work.
    const QStringList opening = column(dialog.tableModel(), 0);
    EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("%1 files").arg(n + 1));
    if (!dialog.tableModel()->isLoaded()) {
        EXPECT_EQ(opening.size(), FileTableModel::kOpeningRows);
        // Name is already the sort column, so asking for it again reverses the direction.
        dialog.sortBy(QStringLiteral("name"));  // turned round while loading
    }
    QTRY_VERIFY_WITH_TIMEOUT(dialog.tableModel()->isLoaded(), 30000);
    ASSERT_EQ(dialog.tableModel()->rowCount(), n + 1);
    EXPECT_GT(dialog.folderModel()->rowCount(), 0);
    const QStringList all = column(dialog.tableModel(), 0);
    // Still ascending means the table was loaded before a reversal was asked for. Otherwise the
    // reversal outlived the load, and a second one brings back the order the opening rows were in.
    if (dialog.tableModel()->view().ascending) {
        EXPECT_EQ(all.mid(0, opening.size()), opening) << "the first rows stay where they were";
    } else {
        dialog.sortBy(QStringLiteral("name"));
        EXPECT_EQ(column(dialog.tableModel(), 0).mid(0, opening.size()), opening);
    }
}

}  // namespace
}  // namespace pel::views
