// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/settings/PreferencesAccess.h"
#include "core/types/BackgroundJobEntry.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/CleanupTexts.h"
#include "core/ui/CardList.h"
#include "jobs/cleanup/ui/TrashPage.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QTest>

using namespace pel;

namespace trash_page_test {

template <class Pred>
bool waitUntil(Pred done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Creates the missing folders, writes the file and returns its path, so that a call can stand
// directly where a path is expected.
QString put(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

struct World {
    World()
    {
        lib = files.filePath(QStringLiteral("lib"));
        QDir().mkpath(lib);
        db::LibraryRoot r;
        r.path = lib;
        r.type = QStringLiteral("movies");
        test::await(database->upsertLibraryRoot(r));
        // Points to the database without owning it: the shared pointer is built on an empty owner,
        // so letting go of it deletes nothing. The StartupDatabase stays the owner, which means a
        // page must not outlive its World.
        shared = std::shared_ptr<db::AppDatabase>(std::shared_ptr<void>(), database.database.get());
    }
    std::optional<QString> trash(const QString& name)
    {
        // Each file holds the four bytes of "data", which the size in the page's header is checked
        // against.
        return test::await(TrashService::trashFile(*database, *prefs, put(lib + u'/' + name, "data")));
    }
    std::unique_ptr<TrashPage> page()
    {
        TrashPageLinks l;
        l.database = shared;
        l.preferences = prefs;
        // The answer is read when the question is put, not when the page is built, so a test can
        // change it between two actions on the same page.
        l.confirm = [this](QWidget*, QString title, QString text, QString) -> QCoro::Task<bool> {
            asked << title + QStringLiteral(" | ") + text;
            co_return answer;
        };
        // Returns whatever result the test has set, so a refused PIN can be played through without
        // a dialog.
        l.confirmWithPin = [this](QWidget*, QString action) -> QCoro::Task<DeleteAuthResult> {
            pinActions << action;
            co_return pin;
        };
        l.processing = &processing;
        auto p = std::make_unique<TrashPage>(l);
        // Waits for the list and for the notes. Until its note is read an entry has no original
        // path, and tests that use the path would depend on timing.
        EXPECT_TRUE(waitUntil([&p] { return !p->isLoading() && !p->isReadingNotes(); }));
        return p;
    }
    std::optional<BackgroundJobEntry> task(const QString& title) const
    {
        // Finds a task by its full title. The title contains the number of files, so a batch of
        // the wrong size is not found.
        for (const BackgroundJobEntry& e : processing.entries())
            if (e.title == title)
                return e;
        return std::nullopt;
    }
    ProcessingCenter processing;
    test::TempDir files;
    dbtest::StartupDatabase database;
    std::shared_ptr<db::AppDatabase> shared;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    QString lib;
    QStringList asked;
    QStringList pinActions;
    bool answer = true;
    DeleteAuthResult pin = DeleteAuthResult::allowed;
};

TEST(TrashPage, DaysLeftCountCalendarDaysAtAnyHour)
{
    World w;
    w.trash("a.mkv");
    auto page = w.page();
    ASSERT_EQ(page->entries().size(), 1);
    // A copy of a real entry, of which only the deletion time is changed for each case.
    TrashEntry entry = page->entries()[0];
    const QDate day(2026, 3, 10);
    // Files are kept for 30 calendar days. One deleted 29 days ago at 9:00 has "1 day left"
    // already at 0:30, although only 28 full days have passed by then; counting by elapsed time
    // would say 2. From day 30 on the text stays at "purges today", so 45 days do not give a
    // negative number.
    const struct {
        int deletedDaysAgo;
        QTime now;
        const char* text;
    } cases[] = {
        {0, QTime(0, 30), "30 days left"},   {0, QTime(12, 0), "30 days left"},  {0, QTime(23, 30), "30 days left"},
        {29, QTime(0, 30), "1 day left"},    {29, QTime(23, 30), "1 day left"},  {30, QTime(0, 30), "purges today"},
        {30, QTime(23, 30), "purges today"}, {45, QTime(12, 0), "purges today"},
    };
    for (const auto& c : cases) {
        entry.deletedAt = QDateTime(day.addDays(-c.deletedDaysAgo), QTime(9, 0));
        TrashPageLinks l;
        l.database = w.shared;
        l.preferences = w.prefs;
        const QDateTime now(day, c.now);
        // The page takes its clock from the links, so each case needs a page of its own.
        l.now = [now] { return now; };
        TrashPage clocked(l);
        EXPECT_TRUE(waitUntil([&clocked] { return !clocked.isLoading(); }));
        EXPECT_EQ(clocked.daysLeftText(entry), QString::fromLatin1(c.text))
            << c.deletedDaysAgo << " " << c.now.toString().toStdString();
    }
}

TEST(TrashPage, ListsRestoresAndDeletesWithThePin)
{
    World w;
    w.trash("a.mkv");
    w.trash("b.mkv");
    auto page = w.page();
    ASSERT_EQ(page->entries().size(), 2);
    // Two files of four bytes each.
    EXPECT_EQ(page->headerText(), "2 files · 8 B");
    EXPECT_EQ(page->daysLeftText(page->entries()[0]), "30 days left");

    // A wrong PIN deletes nothing.
    w.pin = DeleteAuthResult::wrongCredential;
    test::await(page->deleteOne(page->entries()[0]));
    EXPECT_EQ(page->message(), std::optional<QString>("That PIN or password is not right, so nothing was deleted."));
    // Looked up on the disk rather than in the page, so a file that was deleted and is still
    // listed would be noticed.
    EXPECT_EQ(TrashService::listEntries({w.lib}).size(), 2);
    EXPECT_EQ(w.pinActions, QStringList{"Delete a file from the trash"});

    w.pin = DeleteAuthResult::allowed;
    // Copied, because the page replaces its list after the deletion and a reference into it would
    // no longer be valid.
    const TrashEntry first = page->entries()[0];
    test::await(page->deleteOne(first));
    EXPECT_EQ(page->message(), std::optional<QString>(QStringLiteral("Deleted %1.").arg(first.name())));
    ASSERT_EQ(page->entries().size(), 1);

    const TrashEntry second = page->entries()[0];
    test::await(page->restoreOne(second));
    EXPECT_TRUE(QFileInfo::exists(*second.originalPath));
    // The message names the folder the file went back to, not the full path of the file.
    EXPECT_EQ(page->message(), std::optional<QString>(QStringLiteral("Restored %1 to %2.").arg(second.name(), w.lib)));
    EXPECT_TRUE(page->entries().isEmpty());
    EXPECT_EQ(page->headerText(), "Empty");
}

TEST(TrashPage, BatchesSelectionAndEmptying)
{
    World w;
    w.trash("a.mkv");
    w.trash("b.mkv");
    // An entry without a sidecar cannot be put back.
    put(w.lib + QStringLiteral("/.pel-trash/2020-01-01/lost.mkv"));
    auto page = w.page();
    ASSERT_EQ(page->entries().size(), 3);
    page->selectAll(true);
    test::await(page->reload());
    EXPECT_EQ(page->selection().size(), 3);  // kept across a reload
    // Each batch is one task of the processing list, stepping through its files.
    QStringList steps;
    // A task shows only its current step, so the steps have to be collected while it runs. Each is
    // taken once, however many times the signal comes.
    QObject::connect(&w.processing, &ProcessingCenter::changed, [&] {
        for (const BackgroundJobEntry& e : w.processing.entries())
            if (e.state == ProcessingState::running && !steps.contains(e.step))
                steps << e.step;
    });
    test::await(page->restoreSelected());
    // The two files with notes are restored and leave the list. The one without stays, and the
    // batch does not stop because of it.
    EXPECT_EQ(page->entries().size(), 1);
    EXPECT_TRUE(page->selection().size() == 1);  // the one still listed
    const std::optional<BackgroundJobEntry> restoring = w.task(QStringLiteral("Restoring 3 files from the trash"));
    ASSERT_TRUE(restoring);
    // One failure marks the whole task as failed, although two files were restored. The step and
    // the error text carry the two numbers.
    EXPECT_EQ(restoring->state, ProcessingState::failed);
    EXPECT_EQ(restoring->step, QStringLiteral("2 of 3 restored"));
    EXPECT_EQ(restoring->error, std::optional<QString>(QStringLiteral("1 of 3 could not be restored")));
    // The empty text comes first because the task is already running before it names its first
    // file.
    EXPECT_EQ(steps, (QStringList{QString(), "1 of 3", "2 of 3", "3 of 3"}));

    // Together with the entry that could not be restored, this makes the two files of the next
    // batch. Deleting needs no note, so both can go.
    w.trash("c.mkv");
    test::await(page->reload());
    page->selectAll(true);
    test::await(page->deleteSelected());
    EXPECT_TRUE(w.asked.last().startsWith("Delete 2 files for good? | This permanently deletes the 2 selected files"));
    EXPECT_EQ(page->message(), std::optional<QString>("Deleted 2 files."));
    EXPECT_TRUE(page->entries().isEmpty());
    const std::optional<BackgroundJobEntry> deleting = w.task(QStringLiteral("Deleting 2 files from the trash"));
    ASSERT_TRUE(deleting);
    EXPECT_EQ(deleting->state, ProcessingState::done);
    EXPECT_EQ(deleting->step, QStringLiteral("2 of 2 deleted"));
    EXPECT_EQ(deleting->done, 2);

    w.trash("d.mkv");
    test::await(page->reload());
    // A refusal must leave the trash as it is, but the question has to be asked all the same.
    w.answer = false;
    test::await(page->emptyTrash());
    // The count is that of the files in the trash, with the singular for one file and one folder.
    EXPECT_EQ(w.asked.last(),
              "Empty the trash? | This permanently deletes all 1 file in the trash across 1 library "
              "folder. Nothing can be restored afterwards.");
    EXPECT_EQ(page->entries().size(), 1);
    w.answer = true;
    test::await(page->emptyTrash());
    EXPECT_EQ(page->message(), std::optional<QString>("Emptied the trash — 1 file removed."));
    EXPECT_TRUE(page->entries().isEmpty());
}

// The list opens from the folders alone; the notes follow. An entry acted on
// before its note was read is read first, so it still goes back where it was.
TEST(TrashPage, TheFoldersListFirstAndAnUnreadNoteIsReadBeforeARestore)
{
    World w;
    w.trash("a.mkv");
    w.trash("b.mkv");
    // Reads the folders without opening the notes, so the original path is still missing and the
    // entries say so.
    QList<TrashEntry> unread = TrashService::listEntriesUnread({w.lib});
    ASSERT_EQ(unread.size(), 2);
    for (const TrashEntry& e : unread) {
        EXPECT_TRUE(e.noteUnread);
        EXPECT_FALSE(e.originalPath.has_value());
        EXPECT_EQ(e.deletedAt.toLocalTime().date(), QDate::currentDate())
            << "the move's own time stands in for the note's";
    }
    // A copy, since readNotes() fills in the entries it is given and the unread ones are needed
    // again below.
    QList<TrashEntry> read = unread;
    TrashService::readNotes(read);
    const QList<TrashEntry> listed = TrashService::listEntries({w.lib});
    ASSERT_EQ(read.size(), listed.size());
    // Reading in two stages must give the same entries in the same order as reading all at once.
    for (int i = 0; i < read.size(); ++i) {
        EXPECT_FALSE(read[i].noteUnread);
        EXPECT_EQ(read[i].path, listed[i].path);
        EXPECT_EQ(read[i].originalPath, listed[i].originalPath);
        EXPECT_EQ(read[i].deletedAt, listed[i].deletedAt);
    }

    auto page = w.page();
    // Taken from the list of unread entries, so it carries no original path. The page can only
    // restore it by reading the note itself.
    const TrashEntry first = unread.front();
    test::await(page->restoreOne(first));
    EXPECT_EQ(page->message(), std::optional<QString>(QStringLiteral("Restored %1 to %2.").arg(first.name(), w.lib)));
    EXPECT_TRUE(QFileInfo::exists(w.lib + u'/' + first.name()));
}

// The rows are painted by one delegate; a click lands on the control under it.
TEST(TrashPage, PaintedRowsAnswerTheirCheckBoxAndButtons)
{
    World w;
    w.trash("a.mkv");
    w.trash("b.mkv");
    auto page = w.page();
    // The rows need a size and a visible list before their rectangles mean anything, and the
    // clicks below are aimed by those rectangles.
    page->resize(900, 600);
    page->show();
    ASSERT_EQ(page->model()->rowCount(), 2);
    QListView* list = page->list();
    ASSERT_TRUE(list->isVisible());
    // No widget per row: the select bar's box is the page's only check box.
    EXPECT_EQ(page->findChildren<QCheckBox*>().size(), 1);
    EXPECT_EQ(page->model()->rows()[0].lines[1].spans[0].text, QStringLiteral("From ") + w.lib);

    const auto partOf = [&](int row, TrashRowAction action) {
        const QRect rect = list->visualRect(page->model()->index(row));
        const CardHit wanted = action == TrashRowAction::toggle ? CardHit{CardHit::Kind::check, 0}
                               : action == TrashRowAction::restore
                                   ? CardHit{CardHit::Kind::button, TrashPage::kRestoreButton}
                                   : CardHit{CardHit::Kind::button, TrashPage::kDeleteButton};
        // Asks the delegate for the parts of the row with the same rectangle and font as the list,
        // so the clicks land on the controls as they are laid out and no positions are written
        // into the test.
        for (const CardDelegate::Part& p : CardDelegate::parts(rect, page->model()->rows()[row], list->fontMetrics()))
            if (p.hit.kind == wanted.kind && p.hit.button == wanted.button)
                return p;
        // Records the failure and returns an empty part, since a lambda that returns a value
        // cannot use ASSERT.
        ADD_FAILURE() << "no such part";
        return CardDelegate::Part{};
    };
    const QString second = page->entries()[1].path;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, partOf(1, TrashRowAction::toggle).rect.center());
    EXPECT_EQ(page->selection(), QSet<QString>{second});
    // The second click on the same box takes the row out of the selection again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, partOf(1, TrashRowAction::toggle).rect.center());
    EXPECT_TRUE(page->selection().isEmpty());
    // A click on the row itself selects only that row; Shift on a tick box adds the range.
    const QString firstPath = page->entries()[0].path;
    const QRect body = list->visualRect(page->model()->index(0));
    // Aimed to the left of the middle, away from the check box at one end and the buttons at the
    // other, which would answer the click themselves.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(body.center().x() - 100, body.center().y()));
    EXPECT_EQ(page->selection(), QSet<QString>{firstPath});
    // The range runs from the row clicked last, row 0, to this one, so both are selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      partOf(1, TrashRowAction::toggle).rect.center());
    EXPECT_EQ(page->selection(), (QSet<QString>{firstPath, second}));
    page->selectAll(false);

    EXPECT_EQ(partOf(0, TrashRowAction::restore).hint, "Put the file back where it was");
    EXPECT_EQ(partOf(0, TrashRowAction::remove).hint, "Delete for good");
    w.answer = false;
    // The question is answered with no below, so this entry is still in the list when its restore
    // button is clicked afterwards.
    const TrashEntry first = page->entries()[0];
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, partOf(0, TrashRowAction::remove).rect.center());
    // The click only starts the work, and the question comes up from the event loop, so it has to
    // be waited for.
    ASSERT_TRUE(waitUntil([&] { return !w.asked.isEmpty(); }));
    EXPECT_TRUE(
        w.asked.last().startsWith(QStringLiteral("Delete for good? | This permanently deletes ") + first.name()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, partOf(0, TrashRowAction::restore).rect.center());
    // Also waits until the page is no longer busy, so that it is not taken down in the middle of
    // its work when the test ends.
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 1 && !page->isBusy(); }));
    EXPECT_TRUE(QFileInfo::exists(*first.originalPath));
}

TEST(CleanupTexts, CountsAndReasons)
{
    EXPECT_EQ(fileCountText(1), "1 file");
    EXPECT_EQ(fileCountText(0), "0 files");
    QList<std::optional<QString>> reasons;
    for (int i = 0; i < 3; ++i)
        reasons << QStringLiteral("the trash could not take the file");
    // A reason of blanks and a missing one both count as "no reason given", which makes two of
    // them.
    reasons << QStringLiteral("a file error") << QStringLiteral("  ") << std::nullopt;
    // Equal reasons are put together and the most frequent comes first. A reason that occurs once
    // has no number before it.
    EXPECT_EQ(summarizeFailureReasons(reasons),
              "3 × the trash could not take the file · 2 × no reason given · a file error");
    // A known kind of failure gets a text of its own. Any other becomes a general one, so a raw
    // message with a path in it, such as the one below, is not shown.
    EXPECT_EQ(describeCleanupFailure(TrashMoveFailure("/x", "No space")), "the trash could not take the file");
    EXPECT_EQ(describeCleanupFailure(std::runtime_error("cannot open /x/y")), "an unexpected error");
}

}  // namespace trash_page_test
