// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/MissingEntries.h"
#include "jobs/cleanup/ui/MissingEntriesPage.h"

#include "database/access/AppDatabase.h"
#include "library/storage/StorageHealth.h"
#include "security/audit/AuditLog.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/storage/StorageTestSources.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTest>

using namespace pel;

namespace {

// Checks how library entries whose file is gone are collected, listed and removed, first through
// the free functions and then through the page on top of them. The fixture offers two library
// folders of which just one exists on disk, so that a lost file can be told from a folder that is
// merely unplugged. Rows go into the database before anything is collected or shown, because the
// page loads by itself. The page tests then wait for its loaded signal before they read entries,
// select or remove.
struct EntriesLibrary {
    EntriesLibrary()
    {
        here = files.filePath(QStringLiteral("here"));
        unplugged = files.filePath(QStringLiteral("unplugged"));
        // Just this folder is made. The second one stays a bare path, and its absence is what
        // makes it unreachable for the tests.
        QDir().mkpath(here);
        // Both folders count as library roots, so an entry under the absent one is held back as
        // "could not be checked" instead of being listed as gone.
        sources.roots = {here, unplugged};
    }
    // Adds one row and returns its id. Table and column names are joined into the statement
    // because SQL cannot bind them; the values are bound. For ".../Show/e1.mkv" these are the
    // path, "e1.mkv", "mkv", the flag as 0 or 1, and the title.
    qint64 insert(const QString& table, const QString& path, const QString& titleColumn, const QString& title,
                  bool missing)
    {
        const QString name = QFileInfo(path).fileName();
        // Pictures need a media_type as well. It goes into the column list and the value list at
        // the same position and as a literal, so the five bound values fit each table. An empty
        // title is passed as a default value, not as an empty string.
        test::await(database->execute(
            QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (file_path, file_name, extension, ") +
                (table == QLatin1String("library_media_items") ? QStringLiteral("media_type, ") : QString()) +
                QStringLiteral("is_missing, ") + titleColumn + QStringLiteral(") VALUES (?, ?, ?, ") +
                (table == QLatin1String("library_media_items") ? QStringLiteral("'photo', ") : QString()) +
                QStringLiteral("?, ?)"),
            {db::Value(path), db::Value(name), db::Value(QFileInfo(path).suffix()), db::Value(qint64(missing ? 1 : 0)),
             title.isEmpty() ? db::Value() : db::Value(title)}));
        // The highest id is the new row's as long as ids rise and nothing else writes to the table
        // in between.
        return test::await(database->select(QStringLiteral("SELECT max(id) FROM ") + table)).rows.at(0)[0].integer();
    }
    // Counts flagged and unflagged rows alike, which shows what a removal spared.
    qint64 count(const QString& table)
    {
        return test::await(database->select(QStringLiteral("SELECT count(*) FROM ") + table)).rows.at(0)[0].integer();
    }
    // Declared first and therefore destroyed last, after the database below it.
    test::TempDir files;
    dbtest::StartupDatabase database;
    test::LibraryRootsOnly sources;
    StorageHealth health;
    QString here;
    QString unplugged;
};

// Crosses the is_missing flag with the real state of the disk in three tables. Under a reachable
// folder the disk decides: a flagged row with a file is left out, an unflagged one without a file
// is listed.
TEST(MissingEntries, ListsWhatIsGoneExceptUnderAnUnreachableFolder)
{
    EntriesLibrary l;
    const QString kept = l.here + QStringLiteral("/home/kept.jpg");
    QDir().mkpath(QFileInfo(kept).path());
    QFile(kept).open(QIODevice::WriteOnly);
    const qint64 episode = l.insert(QStringLiteral("library_episodes"), l.here + QStringLiteral("/Show/e1.mkv"),
                                    QStringLiteral("show_name"), QStringLiteral("Show"), true);
    const QString present = l.here + QStringLiteral("/Show/e2.mkv");
    QDir().mkpath(QFileInfo(present).path());
    QFile(present).open(QIODevice::WriteOnly);
    l.insert(QStringLiteral("library_episodes"), present, QStringLiteral("show_name"), QStringLiteral("Show"), false);
    // Stored without a title, so its entry is expected to show the file name, "Film (2020).mkv",
    // in the title's place.
    const qint64 film = l.insert(QStringLiteral("library_movies"), l.here + QStringLiteral("/Film (2020).mkv"),
                                 QStringLiteral("title"), QString(), true);
    // Not flagged, but its file is gone (a conversion stopped before its
    // output was finished): listed after the flagged films.
    const qint64 ghost = l.insert(QStringLiteral("library_movies"), l.here + QStringLiteral("/Film [HEVC].mkv"),
                                  QStringLiteral("title"), QStringLiteral("Film"), false);
    // Not flagged, under the unplugged folder: neither judged nor counted.
    l.insert(QStringLiteral("library_movies"), l.unplugged + QStringLiteral("/Still there.mkv"),
             QStringLiteral("title"), QStringLiteral("Still there"), false);
    // Flagged and under the absent folder: this film is counted as skipped, unlike the unflagged
    // one above.
    l.insert(QStringLiteral("library_movies"), l.unplugged + QStringLiteral("/Away.mkv"), QStringLiteral("title"),
             QStringLiteral("Away"), true);
    // The flag is off and no file is made, so just a look at the disk can find this one.
    const qint64 photo = l.insert(QStringLiteral("library_media_items"), l.here + QStringLiteral("/home/gone.jpg"),
                                  QStringLiteral("title"), QStringLiteral("Beach"), false);
    // The opposite case: the flag is on but the file exists, so the entry must be neither listed
    // nor removed.
    l.insert(QStringLiteral("library_media_items"), kept, QStringLiteral("title"), QStringLiteral("Kept"), true);
    // An unflagged picture under the absent folder does count as skipped, where an unflagged film
    // does not. Together with Away.mkv it makes the total of 2.
    l.insert(QStringLiteral("library_media_items"), l.unplugged + QStringLiteral("/p.jpg"), QStringLiteral("title"),
             QString(), false);

    SkippedRootsTally tally;
    const QList<MissingEntry> entries = test::await(collectMissingEntries(*l.database, &l.health, &l.sources, tally));
    // The order matters too: episodes, then films with the flagged one first, then pictures.
    EXPECT_EQ(
        entries,
        (QList<MissingEntry>{
            {OrganiseKind::episode, episode, l.here + QStringLiteral("/Show/e1.mkv"), QStringLiteral("Show")},
            {OrganiseKind::movie, film, l.here + QStringLiteral("/Film (2020).mkv"), QStringLiteral("Film (2020).mkv")},
            {OrganiseKind::movie, ghost, l.here + QStringLiteral("/Film [HEVC].mkv"), QStringLiteral("Film")},
            {OrganiseKind::media, photo, l.here + QStringLiteral("/home/gone.jpg"), QStringLiteral("Beach")},
        }));
    // The kind is part of the key because each table has ids of its own: film 7 gives "movie:7",
    // which cannot clash with episode 7.
    EXPECT_EQ(entries.at(1).key(), QStringLiteral("movie:") + QString::number(film));
    EXPECT_EQ(tally.total(), 2) << "the unplugged folder's film and picture are counted, not listed";
    EXPECT_TRUE(tally.summary(QStringLiteral("listed"), QStringLiteral("entry")).has_value());

    // An empty list removes nothing; it must not be read as "no filter".
    EXPECT_EQ(test::await(removeMissingEntries(*l.database, {})), 0);
    EXPECT_EQ(test::await(removeMissingEntries(*l.database, entries)), 4);
    // Of 2 episodes, 4 films and 3 pictures inserted, 1, 2 and 1 were listed, which leaves 1, 2
    // and 2.
    EXPECT_EQ(l.count(QStringLiteral("library_episodes")), 1);
    EXPECT_EQ(l.count(QStringLiteral("library_movies")), 2) << "the unplugged films stay";
    EXPECT_EQ(l.count(QStringLiteral("library_media_items")), 2);
    EXPECT_TRUE(QFileInfo::exists(kept));
}

// Takes one page through its load, a cancelled removal and a confirmed one, after checking the
// wording on its own.
TEST(MissingEntries, ThePageListsRemovesAndSaysWhatItCouldNotCheck)
{
    struct Headline {
        int count;
        bool skipped;
        const char* text;
    };
    // The count picks singular or plural. Skipped folders change the sentence at a count of 0,
    // where a plain all-clear would claim more than was checked.
    for (const Headline& h : {Headline{1, false, "1 library entry points at a file that is missing from disk."},
                              Headline{3, true, "3 library entries point at a file that is missing from disk."},
                              Headline{0, false, "No missing entries — every library item points at a file on disk."},
                              Headline{0, true, "No missing entries in the folders that could be checked."}})
        EXPECT_EQ(missingEntriesHeadline(h.count, h.skipped), QString::fromUtf8(h.text)) << h.text;
    EXPECT_EQ(removeMissingEntriesTitle(1), QStringLiteral("Remove this entry?"));
    EXPECT_EQ(removeMissingEntriesTitle(3), QStringLiteral("Remove 3 missing entries?"));

    EntriesLibrary l;
    l.insert(QStringLiteral("library_movies"), l.here + QStringLiteral("/A.mkv"), QStringLiteral("title"),
             QStringLiteral("A"), true);
    l.insert(QStringLiteral("library_movies"), l.here + QStringLiteral("/B.mkv"), QStringLiteral("title"),
             QStringLiteral("B"), true);
    l.insert(QStringLiteral("library_movies"), l.unplugged + QStringLiteral("/Away.mkv"), QStringLiteral("title"),
             QStringLiteral("Away"), true);
    QStringList asked;
    bool yes = false;
    MissingEntriesLinks links;
    // Shares the fixture's database without owning it: the pointer is built on an empty owner, so
    // dropping it deletes nothing. The fixture must outlive the page, which the order of
    // declaration ensures.
    links.database = std::shared_ptr<db::AppDatabase>(std::shared_ptr<void>(), l.database.database.get());
    links.health = &l.health;
    links.sources = &l.sources;
    // Reads the answer when asked, through a reference, so the same page can be told "no" first
    // and "yes" later.
    links.confirm = [&](QWidget*, QString title, QString, QString) -> QCoro::Task<bool> {
        asked << title;
        co_return yes;
    };
    MissingEntriesPage page(links);
    int loads = 0;
    QObject::connect(&page, &MissingEntriesPage::loaded, &page, [&loads] { ++loads; });
    page.resize(800, 500);
    page.show();
    // The page's own first load; a second one started beside it could
    // outlive the test's database.
    QElapsedTimer waited;
    waited.start();
    // Gives up after ten seconds, so a page that does not load fails the assertion below instead
    // of hanging the run.
    while (loads == 0 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(loads, 1);
    ASSERT_EQ(page.entries().size(), 2);
    // The skipped flag is true because of Away.mkv, the third film, which is not among the two
    // listed.
    EXPECT_EQ(page.headline(), missingEntriesHeadline(2, true));
    ASSERT_TRUE(page.skippedSentence().has_value());

    page.list()->selectionModel()->select(page.list()->model()->index(1, 0), QItemSelectionModel::Select);
    ASSERT_EQ(page.selectedEntries().size(), 1);
    test::await(page.removeEntries(page.selectedEntries()));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Remove this entry?")});
    EXPECT_EQ(page.entries().size(), 2) << "cancelled";
    security::AuditLog audit(*l.database);
    // A cancelled removal leaves no audit record.
    EXPECT_TRUE(test::await(audit.query(10, QStringLiteral("cleanup_missing_entries"))).isEmpty());

    yes = true;
    test::await(page.removeEntries(page.entries()));
    EXPECT_EQ(asked.last(), QStringLiteral("Remove 2 missing entries?"));
    EXPECT_TRUE(page.entries().isEmpty());
    // Away.mkv still could not be checked, so the headline keeps to the cautious wording.
    EXPECT_EQ(page.headline(), QStringLiteral("No missing entries in the folders that could be checked."));
    EXPECT_EQ(l.count(QStringLiteral("library_movies")), 1) << "the unplugged drive's film stays";
    // One record covers the whole removal, not one for each entry.
    EXPECT_EQ(test::await(audit.query(10, QStringLiteral("cleanup_missing_entries"))).size(), 1);
    QStringList notices;
    // Searches the whole application, so the check does not depend on which widget holds the
    // notice.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* bar = qobject_cast<NoticeBar*>(w))
            notices << bar->title();
    EXPECT_TRUE(notices.contains(QStringLiteral("Removed 2 missing entries")));
}

// The selection bar's box shows none, some or all; the rows' check boxes add
// to the selection (Shift: the range from the anchor) and Ctrl+A toggles all.
TEST(MissingEntries, TheSelectionBarAndTheRowsCheckBoxes)
{
    EntriesLibrary l;
    for (const char* name : {"A", "B", "C"})
        l.insert(QStringLiteral("library_movies"),
                 l.here + QStringLiteral("/") + QLatin1String(name) + QStringLiteral(".mkv"), QStringLiteral("title"),
                 QLatin1String(name), true);
    MissingEntriesLinks links;
    // The other links keep their defaults; this test starts no removal, so no confirmation is
    // needed.
    links.database = std::shared_ptr<db::AppDatabase>(std::shared_ptr<void>(), l.database.database.get());
    MissingEntriesPage page(links);
    int loads = 0;
    QObject::connect(&page, &MissingEntriesPage::loaded, &page, [&loads] { ++loads; });
    page.resize(800, 500);
    page.show();
    // Only the page's own first load: a second one could outlive the database.
    QElapsedTimer waited;
    waited.start();
    while (loads == 0 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(page.entries().size(), 3);
    QCheckBox* box = page.selectAllBox();
    EXPECT_TRUE(box->isVisible()) << "shown with entries, before anything is selected";
    EXPECT_EQ(box->toolTip(), QStringLiteral("Select every entry listed (Ctrl+A)"));
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_FALSE(page.removeSelectedButton()->isVisible());

    // A click on the first row's check box, then Shift on the third's: all three.
    QListView* list = page.list();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // Aims 22 pixels in from the row's left edge, at half its height, to hit the check box and not
    // the rest of the row. A change to the row's layout has to be followed here.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 22, first.center().y()));
    ASSERT_EQ(page.selectedEntries().size(), 1);
    // One of three rows is selected, hence the middle state.
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(page.removeSelectedButton()->isVisible());
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(second.left() + 22, second.center().y()));
    EXPECT_EQ(page.selectedEntries().size(), 2) << "a check box adds, it does not select only its row";
    // Calls the handler directly; the second argument stands for Shift.
    page.checkBoxClicked(0, false);
    EXPECT_EQ(page.selectedEntries().size(), 1) << "and takes its row out again";
    // The anchor is still row 0, although that row was just taken out, so the range covers rows 0
    // to 2 and brings it back. From row 1 only two rows would be selected.
    page.checkBoxClicked(2, true);
    EXPECT_EQ(page.selectedEntries().size(), 3);
    EXPECT_EQ(box->checkState(), Qt::Checked);

    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(page.selectedEntries().isEmpty()) << "Ctrl+A with all selected clears";
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(page.selectedEntries().size(), 3);
    // Clicking the box while it is fully checked clears the selection, just as Ctrl+A does, and
    // the Remove button goes with it.
    box->click();
    EXPECT_TRUE(page.selectedEntries().isEmpty());
    EXPECT_FALSE(page.removeSelectedButton()->isVisible());
}

}  // namespace
