// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/ProgramTrash.h"
#include "jobs/cleanup/TrashService.h"
#include "core/ui/CardList.h"
#include "jobs/cleanup/ui/PreservedOriginalsPage.h"
#include "media/transcode/PreservedOriginals.h"
#include "media/transcode/TranscodeQueueService.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>

using namespace pel;

namespace preserved_page_test {

// Checks the page that lists preserved originals and the registry service behind it, from the
// wording of single lines to deleting, restoring, scanning and purging real files. A shared
// fixture holds a library folder, its database, the preferences and the scripted answers to the
// page's questions. A test adds rows, builds a page that has finished its first load, sets the
// answers and awaits an action. The page's rows may catch up later than the action ends, so those
// checks poll, while files and database rows are read directly. The helper here writes a four-byte
// file, makes its folders and returns the path.
QString put(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("data");
    return path;
}

// The page's callbacks hold a pointer to this object, so it must stay in place and outlive each
// page it builds. The tests declare it first for that reason.
struct World {
    World()
    {
        lib = files.filePath(QStringLiteral("lib"));
        QDir().mkpath(lib);
        db::LibraryRoot r;
        r.path = lib;
        r.type = QStringLiteral("movies");
        // Stored before the service and the pages are built, so they find the library root from
        // the start.
        test::await(database->upsertLibraryRoot(r));
        // A pointer without ownership, built on an empty owner: pages can hold it, but it does not
        // keep the database alive.
        shared = std::shared_ptr<db::AppDatabase>(std::shared_ptr<void>(), database.database.get());
        // The service and the trash get the same preferences object, so a test can turn the trash
        // off after the fixture is built and still change what happens.
        service = std::make_unique<PreservedOriginals>(*database.database, prefs.get(),
                                                       programTrash(*database.database, *prefs));
    }
    // Registers a copy and writes its file under _originals. The original place stays empty unless
    // a test fills it: "a.mkv" gives a file at lib/Film/_originals/a.mkv and just the path
    // lib/Film/a.mkv.
    qint64 add(const QString& name, const QString& source, qint64 minutesAgo, bool keep = false)
    {
        db::PreservedOriginal row;
        row.sourceFeature = source;
        row.originalPath = lib + QStringLiteral("/Film/") + name;
        row.preservedPath = put(lib + QStringLiteral("/Film/_originals/") + name);
        // Matches the four bytes of "data" that the helper writes.
        row.sizeBytes = 4;
        // Counted back from the fixture's clock, so a larger number means an older row: 300 is
        // five hours ago.
        row.createdAt = now.addSecs(-60 * minutesAgo);
        row.userMarkedKeep = keep;
        return test::await(database->upsertPreservedOriginal(row));
    }
    // Builds a page whose questions are answered by the fixture. Each callback notes what it was
    // asked, so a test can check both the texts and whether a question came up at all.
    std::unique_ptr<PreservedOriginalsPage> page()
    {
        PreservedOriginalsPageLinks l;
        l.database = shared;
        l.service = service.get();
        l.preferences = prefs;
        // The captured pointer lives in the function object and not in the coroutine, so the page
        // has to keep that object while a question is open. The answer is read at the time of
        // asking.
        l.confirm = [this](QWidget*, QString title, QString text, QString) -> QCoro::Task<bool> {
            asked << title + QStringLiteral(" | ") + text;
            co_return answer;
        };
        // Any value in pin grants the request; just an empty optional, after pin.reset(), refuses
        // it. The refusal text is noted in both cases, so finding it in the list does not mean
        // that the request was refused.
        l.authorizeDeletion = [this](QWidget*, QString message, QString refusal) -> QCoro::Task<bool> {
            pinAsks << message;
            refusals << refusal;
            co_return pin.has_value();
        };
        l.showScanResult = [this](QWidget*, QString message) -> QCoro::Task<> {
            scanResults << message;
            co_return;
        };
        // Hands the page the same fixed time that the rows' ages are counted from.
        l.now = [this] { return now; };
        auto p = std::make_unique<PreservedOriginalsPage>(l);
        // Waits up to five seconds for the first load. An ASSERT is not possible here because the
        // function returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&p] { return !p->isLoading(); }, 5000));
        return p;
    }
    test::TempDir files;
    dbtest::StartupDatabase database;
    std::shared_ptr<db::AppDatabase> shared;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    // Declared after the database and the preferences it uses, and so destroyed before them.
    std::unique_ptr<PreservedOriginals> service;
    // Taken once per fixture, so ages do not drift while a test runs.
    QDateTime now = QDateTime::currentDateTime();
    QString lib;
    QStringList asked;
    QStringList pinAsks;
    QStringList refusals;
    QStringList scanResults;
    bool answer = true;
    std::optional<QString> pin = QString();
};

// Looks at all levels below the host but not beyond it, so notices shown elsewhere are not picked
// up.
QStringList barTitles(QWidget* host)
{
    QStringList out;
    for (NoticeBar* b : host->findChildren<NoticeBar*>())
        out << b->title();
    return out;
}

TEST(PreservedOriginalsPage, TextsOfTheCountLineAndTheAge)
{
    // Without rows the line ends after the count, with no dash and no breakdown.
    EXPECT_EQ(PreservedOriginalsPage::countLineText({}), QStringLiteral("0 preserved original(s)"));
    db::PreservedOriginal t;
    t.sourceFeature = QStringLiteral("transcoder");
    db::PreservedOriginal r;
    r.sourceFeature = QStringLiteral("manual_rename");
    // Features come in the order of their first row, not by name or count. The list test further
    // down starts with a transcoder row and gets "transcoder" first.
    EXPECT_EQ(PreservedOriginalsPage::countLineText({r, t, t}),
              QStringLiteral("3 preserved original(s) — manual_rename: 1 • transcoder: 2"));

    const QDateTime now(QDate(2026, 5, 1), QTime(12, 0));
    // Ages are cut down to whole units, so 90 minutes is "1h". Hours run on to 47; at 48 the text
    // changes to days.
    const struct {
        qint64 minutes;
        const char* text;
    } ages[] = {{0, "0m ago"}, {59, "59m ago"}, {90, "1h ago"}, {47 * 60, "47h ago"}, {48 * 60, "2d ago"}};
    for (const auto& a : ages)
        EXPECT_EQ(PreservedOriginalsPage::ageText(now.addSecs(-60 * a.minutes), now), QString::fromUtf8(a.text))
            << a.minutes;
}

TEST(PreservedOriginalsPage, EmptyRegistryShowsTheEmptyStateWithoutSelectionBar)
{
    World w;
    auto page = w.page();
    page->show();
    EXPECT_EQ(page->countLine(), QStringLiteral("0 preserved original(s)"));
    EXPECT_EQ(page->totalSizeLine(), formatBytes(0));
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("preserved-empty-state")), nullptr);
    auto* selectAll = page->findChild<QWidget*>(QStringLiteral("preserved-select-all"));
    ASSERT_NE(selectAll, nullptr);
    // Asks whether the box would show along with the page, so the result does not hang on the
    // state of the window. The box exists even with an empty list and is just hidden.
    EXPECT_FALSE(selectAll->isVisibleTo(page.get()));
}

TEST(PreservedOriginalsPage, ListsNewestFirstAndTheKeepLabelFollowsTheSelection)
{
    World w;
    // Added at 300, 5 and 100 minutes ago, so the list must sort them as 5, 100, 300 and not keep
    // the order of insertion.
    const qint64 old = w.add(QStringLiteral("a.mkv"), QStringLiteral("transcoder"), 300, true);
    const qint64 young = w.add(QStringLiteral("b.mkv"), QStringLiteral("transcoder"), 5, true);
    const qint64 plain = w.add(QStringLiteral("c.mkv"), QStringLiteral("manual_rename"), 100);
    auto page = w.page();
    ASSERT_EQ(page->rows().size(), 3);
    EXPECT_EQ(page->rows().at(0).id, young);
    EXPECT_EQ(page->rows().at(2).id, old);
    EXPECT_EQ(page->countLine(), QStringLiteral("3 preserved original(s) — transcoder: 2 • manual_rename: 1"));

    page->clickRow(QString::number(old), false, false);
    // The last argument makes the click add to the selection; with both off, as above, the row is
    // selected alone.
    page->clickRow(QString::number(young), false, true);
    // Each selected row is already kept, so the button offers the way back. One row without the
    // mark is enough to turn it into "Keep forever" again, as the next click shows.
    EXPECT_EQ(page->keepSelectedButton()->text(), QStringLiteral("Drop keep forever"));
    page->clickRow(QString::number(plain), false, true);
    EXPECT_EQ(page->keepSelectedButton()->text(), QStringLiteral("Keep forever"));
}

TEST(PreservedOriginalsPage, RowsThatLeaveTheRegistryLeaveTheListAndTheSelection)
{
    World w;
    const qint64 gone = w.add(QStringLiteral("a.mkv"), QStringLiteral("transcoder"), 10);
    const qint64 stays = w.add(QStringLiteral("b.mkv"), QStringLiteral("transcoder"), 20);
    auto page = w.page();
    page->selectAll();
    ASSERT_EQ(page->selection().keys().size(), 2);
    // As the expiry purge does, behind the page's back.
    test::await(w.database->deletePreservedOriginals({gone}));
    // Nobody tells the page to reload; it has to notice the change in the database by itself,
    // hence the polling.
    QTRY_COMPARE(page->rows().size(), 1);
    EXPECT_EQ(page->rows().front().id, stays);
    // The selection holds ids as text. A stale id left in it would put a row that no longer exists
    // into the next batch action.
    EXPECT_EQ(page->selection().keys(), QSet<QString>{QString::number(stays)});
}

TEST(PreservedOriginalsPage, BatchDeleteMovesTheCopiesToTheTrashAndReportsTheCount)
{
    World w;
    const qint64 a = w.add(QStringLiteral("a.mkv"), QStringLiteral("transcoder"), 10);
    w.add(QStringLiteral("b.mkv"), QStringLiteral("transcoder"), 20);
    auto page = w.page();
    page->selectAll();
    test::await(page->deleteSelected());
    // One question covers the whole batch, however many rows are selected.
    EXPECT_EQ(w.asked.size(), 1);
    EXPECT_EQ(w.asked.front(),
              QStringLiteral("Move 2 preserved originals to the trash? | The selected files move to the PEL trash, "
                             "and Undo in Track Record puts them back. They leave this list. The current files they "
                             "were kept for are not affected."));
    EXPECT_EQ(w.pinAsks, QStringList{QStringLiteral("Enter your PIN or password to delete 2 preserved originals.")});
    // The wording handed over in case of a refusal; the request itself was granted here.
    EXPECT_EQ(w.refusals, QStringList{QStringLiteral("Nothing was deleted")});
    QTRY_COMPARE(page->rows().size(), 0);
    EXPECT_FALSE(QFileInfo::exists(w.lib + QStringLiteral("/Film/_originals/a.mkv")));
    EXPECT_EQ(barTitles(page->noticeHost()), QStringList{QStringLiteral("Deleted 2 files")});
    // The batch must release its busy mark once it is done.
    EXPECT_FALSE(page->isBatchBusy());
    (void)a;
}

TEST(PreservedOriginalsPage, CancelledPinOrDialogDeletesNothing)
{
    World w;
    w.add(QStringLiteral("a.mkv"), QStringLiteral("transcoder"), 10);
    auto page = w.page();
    page->selectAll();
    // Two rounds, each with one gate closed: first the dialog says yes and the PIN is refused, for
    // a batch; then the PIN would pass and the dialog says no, for a single row. Either one must
    // be enough to stop the deletion.
    w.pin.reset();
    test::await(page->deleteSelected());
    w.answer = false;
    w.pin = QString();
    test::await(page->deleteOne(page->rows().front()));
    EXPECT_TRUE(QFileInfo::exists(w.lib + QStringLiteral("/Film/_originals/a.mkv")));
    // The registry row has to survive as well as the file.
    EXPECT_EQ(test::await(w.database->selectRecords<db::PreservedOriginal>()).size(), 1);
}

TEST(PreservedOriginalsPage, DeleteOneWithTheTrashOffSaysSoAndDeletesForGood)
{
    World w;
    // With the trash off the same action deletes for good, and the question must say so before
    // anything happens.
    test::await(BoolPreference("trash_enabled").store(*w.prefs, false));
    w.add(QStringLiteral("a.mkv"), QStringLiteral("transcoder"), 10);
    auto page = w.page();
    test::await(page->deleteOne(page->rows().front()));
    ASSERT_EQ(w.asked.size(), 1);
    EXPECT_EQ(w.asked.front(),
              QStringLiteral("Delete file permanently? | \"a.mkv\" will be deleted for good, because the trash is "
                             "turned off in Settings → Storage & Backups. It leaves this list. The current file at ") +
                  w.lib + QStringLiteral("/Film/a.mkv is not affected."));
    EXPECT_EQ(w.pinAsks, QStringList{QStringLiteral("Enter your PIN or password to delete a.mkv.")});
    QTRY_COMPARE(page->rows().size(), 0);
    // The row's id must not stay marked as busy after its file is gone.
    EXPECT_TRUE(page->busyIds().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(w.lib + QStringLiteral("/Film/_originals/a.mkv")));
}

TEST(PreservedOriginalsPage, KeepForeverToggleAndBatchChangeTheRows)
{
    World w;
    w.add(QStringLiteral("a.mkv"), QStringLiteral("transcoder"), 10);
    w.add(QStringLiteral("b.mkv"), QStringLiteral("transcoder"), 20);
    auto page = w.page();
    page->selectAll();
    test::await(page->setKeepForeverSelected(true));
    // The size is checked first, because the rows may be in the middle of a reload and reading
    // index 1 of a shorter list would fail.
    QTRY_VERIFY(page->rows().size() == 2 && page->rows().at(0).userMarkedKeep && page->rows().at(1).userMarkedKeep);
    EXPECT_EQ(barTitles(page->noticeHost()), QStringList{QStringLiteral("Changed 2 files")});
    // Flips the mark of the newest row alone. The order goes by age and not by the mark, so the
    // same row is at index 0 afterwards.
    test::await(page->toggleKeepForever(page->rows().front()));
    QTRY_VERIFY(!page->rows().at(0).userMarkedKeep);
}

TEST(PreservedOriginalsPage, RestorePutsTheCopyBackAndRefusesCopiesAlreadyInPlace)
{
    World w;
    w.add(QStringLiteral("a.mkv"), QStringLiteral("transcoder"), 10);
    // What the retroactive scan registers: the same path on both sides.
    db::PreservedOriginal found;
    found.sourceFeature = QStringLiteral("transcoder");
    // Original and preserved path are the same, so there is nowhere to move this file to.
    found.preservedPath = put(w.lib + QStringLiteral("/Film/_originals/old.mkv"));
    found.originalPath = found.preservedPath;
    found.createdAt = w.now;
    test::await(w.database->upsertPreservedOriginal(found));
    auto page = w.page();
    ASSERT_EQ(page->rows().size(), 2);
    page->selectAll();
    test::await(page->restoreSelected());
    // Of the two selected rows one is restored and leaves the list; the one already in place is
    // passed over and stays registered.
    QTRY_COMPARE(page->rows().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(w.lib + QStringLiteral("/Film/a.mkv")));
    EXPECT_TRUE(QFileInfo::exists(found.preservedPath));
    EXPECT_EQ(page->rows().front().preservedPath, found.preservedPath);
    // Its row's Restore button (the second) stays off.
    ASSERT_EQ(page->model()->rows().size(), 1);
    const CardRow& row = page->model()->rows().front();
    // Guards the index accesses below, since the buttons are told apart by position alone.
    ASSERT_EQ(row.buttons.size(), 3);
    EXPECT_FALSE(row.buttons[1].enabled);
    EXPECT_EQ(row.buttons[1].hint, "This copy is already at its original place");
    EXPECT_TRUE(row.buttons[2].enabled);
}

TEST(PreservedOriginalsPage, PartialFailureNamesCountsAndReasons)
{
    World w;
    auto page = w.page();
    page->show();
    CleanupBatchResult result;
    // 3 done and 2 failed make 5 files in all, which gives the "2 of 5" in the notice.
    result.done = 3;
    result.failures = {QStringLiteral("the trash could not take the file"),
                       QStringLiteral("the trash could not take the file")};
    page->reportPartialFailure(result, QStringLiteral("deleted"), QStringLiteral("Deleted"));
    QStringList titles;
    // The loop variable hides the fixture of the same name; inside the loop it is a widget.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* bar = qobject_cast<NoticeBar*>(w))
            titles << bar->title();
    EXPECT_TRUE(titles.contains(QStringLiteral("2 of 5 files could not be deleted")))
        << titles.join(u'|').toStdString();
}

TEST(PreservedOriginalsPage, ScanNowRegistersFilesOfOriginalsFoldersAndSaysHowMany)
{
    World w;
    // A file on disk with no registry row; the scan has to find it by the name of its folder.
    put(w.lib + QStringLiteral("/Show/_originals/e01.mkv"));
    auto page = w.page();
    test::await(page->scanNow());
    ASSERT_EQ(w.scanResults.size(), 1);
    EXPECT_EQ(w.scanResults.front(),
              QStringLiteral("Registered 1 file(s) found in _originals/ folders. They will appear in the list above."));
    QTRY_COMPARE(page->rows().size(), 1);
    // The file is registered by now, so a second scan must not add it again.
    test::await(page->scanNow());
    // value() gives an empty string if the second message did not come, so the check fails cleanly
    // instead of reading past the end.
    EXPECT_EQ(w.scanResults.value(1), QStringLiteral("No new preserved originals found. The list is up to date."));
}

// A row's restore asks first and then for the PIN; a refused PIN or a "no"
// leaves both files where they are.
TEST(PreservedOriginalsPage, RestoringOneAsksThenChecksTheLockThenPutsTheCopyBack)
{
    World w;
    const QString kept = w.lib + QStringLiteral("/Film/_originals/a.mkv");
    const QString original = w.lib + QStringLiteral("/Film/a.mkv");
    w.add(QStringLiteral("a.mkv"), QStringLiteral("transcoder"), 10);
    // The converted copy now at the original place.
    {
        // The block closes the file at its end, so its content is on disk before the page gets to
        // move it.
        QFile f(original);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("converted");
    }
    auto page = w.page();
    w.answer = false;
    test::await(page->restoreOne(page->rows().front()));
    ASSERT_EQ(w.asked.size(), 1);
    EXPECT_EQ(w.asked.front(),
              QStringLiteral("Restore preserved original? | This puts the preserved copy:\n\n") + kept +
                  QStringLiteral("\n\nback at:\n\n") + original +
                  QStringLiteral("\n\nA file already there moves to the PEL trash, and Undo in Track Record puts it "
                                 "back. The preserved copy leaves this list. A converted copy with a different name is "
                                 "not touched."));
    // After a "no" the PIN must not be asked for at all, which fixes the order of the two
    // questions.
    EXPECT_TRUE(w.pinAsks.isEmpty());
    w.answer = true;
    w.pin.reset();
    test::await(page->restoreOne(page->rows().front()));
    EXPECT_EQ(w.pinAsks, QStringList{QStringLiteral("Restoring replaces the file at ") + original +
                                     QStringLiteral(". Enter your PIN or password to go ahead.")});
    EXPECT_EQ(w.refusals, QStringList{QStringLiteral("Nothing was restored")});
    // The dialog was accepted but the PIN refused, so the copy has to be where it was.
    EXPECT_TRUE(QFileInfo::exists(kept));
    w.pin = QString();
    test::await(page->restoreOne(page->rows().front()));
    QTRY_COMPARE(page->rows().size(), 0);
    EXPECT_FALSE(QFileInfo::exists(kept));
    QFile back(original);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // "data" is the content of the preserved copy; "converted" would mean that the old file was
    // still in place.
    EXPECT_EQ(back.readAll(), QByteArray("data"));
    // The converted copy went to the trash with its entry, in the restore's batch.
    const QList<db::TrackRecordEntry> entries = test::await(w.database->selectRecords<db::TrackRecordEntry>());
    // Two steps in this order: the file in the way goes to the trash, then the copy moves to the
    // freed place.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].changeType, QStringLiteral("trash"));
    EXPECT_EQ(entries[0].source, QStringLiteral("Preserved originals"));
    EXPECT_EQ(entries[1].changeType, QStringLiteral("move"));
    // Two empty batch ids would compare equal as well, so the line after next makes sure that
    // there really is one.
    EXPECT_EQ(entries[0].batchId, entries[1].batchId);
    EXPECT_TRUE(entries[0].batchId.has_value());
}

TEST(PreservedOriginalsPage, RestoringSelectedAsksWithTheTrashSentenceAndThenForThePin)
{
    World w;
    // Turns the question's sentence about files in the way from "moves to the trash" into "deleted
    // for good".
    test::await(BoolPreference("trash_enabled").store(*w.prefs, false));
    w.add(QStringLiteral("a.mkv"), QStringLiteral("transcoder"), 10);
    w.add(QStringLiteral("b.mkv"), QStringLiteral("transcoder"), 20);
    auto page = w.page();
    page->selectAll();
    w.pin.reset();
    test::await(page->restoreSelected());
    ASSERT_EQ(w.asked.size(), 1);
    EXPECT_EQ(w.asked.front(),
              QStringLiteral("Restore 2 files? | Each selected preserved copy goes back to where its original was. A "
                             "file already there is deleted for good, because the trash is turned off. The preserved "
                             "copies leave this list."));
    EXPECT_EQ(w.pinAsks, QStringList{QStringLiteral("Restoring replaces the files at their original places. Enter "
                                                    "your PIN or password to go ahead.")});
    EXPECT_EQ(w.refusals, QStringList{QStringLiteral("Nothing was restored")});
    // The refused PIN stops the whole batch: both rows and the copy stay.
    EXPECT_EQ(page->rows().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(w.lib + QStringLiteral("/Film/_originals/a.mkv")));
}

// Purged and deleted copies go through the trash service: each has its trash
// entry under "Preserved originals", which puts it back.
TEST(PreservedOriginalsRegistryTrash, PurgedAndDeletedCopiesHaveATrashEntryThatUndoesIt)
{
    World w;
    const qint64 due = w.add(QStringLiteral("old.mkv"), QStringLiteral("transcoder"), 10);
    // Read back so that the changed row carries its id and the upsert meets the existing row
    // instead of adding a second.
    db::PreservedOriginal row =
        *test::await(w.database->selectSingle<db::PreservedOriginal>(QStringLiteral("WHERE id = ?"), {db::Value(due)}));
    // One minute before the time given to the purge, so this copy is due. The other one gets no
    // such date and must be left for the explicit removal.
    row.retentionUntil = w.now.addSecs(-60);
    test::await(w.database->upsertPreservedOriginal(row));
    const qint64 other = w.add(QStringLiteral("other.mkv"), QStringLiteral("transcoder"), 20);
    EXPECT_EQ(test::await(w.service->purgeExpired(w.now)), 1);
    EXPECT_TRUE(test::await(w.service->remove(other)));
    const QList<db::TrackRecordEntry> entries = test::await(w.database->selectRecords<db::TrackRecordEntry>());
    ASSERT_EQ(entries.size(), 2);
    for (const db::TrackRecordEntry& e : entries) {
        EXPECT_EQ(e.changeType, QStringLiteral("trash"));
        EXPECT_EQ(e.source, QStringLiteral("Preserved originals"));
        // The copy has to be at the target path as well, or the entry could not undo anything.
        EXPECT_TRUE(e.targetPath.contains(QStringLiteral("/.pel-trash/"))) << e.targetPath.toStdString();
        EXPECT_TRUE(QFileInfo::exists(e.targetPath));
    }
    // The purge ran before the removal, so its entry comes first.
    EXPECT_EQ(entries[0].sourcePath, w.lib + QStringLiteral("/Film/_originals/old.mkv"));
    // The trash puts the purged copy back where it was kept.
    const QList<TrashEntry> listed = TrashService::listEntries({w.lib});
    ASSERT_EQ(listed.size(), 2);
    for (const TrashEntry& e : listed)
        EXPECT_TRUE(test::await(TrashService::restore(e, w.database.database.get())).has_value());
    // Both come back under _originals, where they were kept, and not at the original place in
    // Film.
    EXPECT_TRUE(QFileInfo::exists(w.lib + QStringLiteral("/Film/_originals/old.mkv")));
    EXPECT_TRUE(QFileInfo::exists(w.lib + QStringLiteral("/Film/_originals/other.mkv")));
}

// With the trash off the purge deletes the expired copies for good through
// the same service: counted, audited once, and nothing in Track Record.
TEST(PreservedOriginalsRegistryTrash, WithTheTrashOffThePurgeDeletesForGoodAndRecordsNothing)
{
    World w;
    test::await(BoolPreference("trash_enabled").store(*w.prefs, false));
    // Both copies are made due in the same way, so a single purge has to take the two of them.
    for (const char* name : {"a.mkv", "b.mkv"}) {
        const qint64 id = w.add(QString::fromLatin1(name), QStringLiteral("transcoder"), 10);
        db::PreservedOriginal row = *test::await(
            w.database->selectSingle<db::PreservedOriginal>(QStringLiteral("WHERE id = ?"), {db::Value(id)}));
        row.retentionUntil = w.now.addSecs(-60);
        test::await(w.database->upsertPreservedOriginal(row));
    }
    EXPECT_EQ(test::await(w.service->purgeExpired(w.now)), 2);
    EXPECT_FALSE(QFileInfo::exists(w.lib + QStringLiteral("/Film/_originals/a.mkv")));
    EXPECT_FALSE(QFileInfo::exists(w.lib + QStringLiteral("/Film/_originals/b.mkv")));
    // A file deleted for good cannot be put back, so no entry may offer to undo it.
    EXPECT_TRUE(test::await(w.database->selectRecords<db::TrackRecordEntry>()).isEmpty());
    EXPECT_TRUE(TrashService::listEntries({w.lib}).isEmpty());
    // The registry rows go together with the files, or the page would list copies that no longer
    // exist.
    EXPECT_TRUE(test::await(w.database->selectRecords<db::PreservedOriginal>()).isEmpty());
    const QList<db::AuditLogEntry> audit = test::await(w.database->selectRecords<db::AuditLogEntry>());
    // One record for the whole run with the number of files in its details, not one for each file.
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit[0].operation, QStringLiteral("preserved_original_purge_expired"));
    EXPECT_EQ(audit[0].details, std::optional<QString>(QStringLiteral("{\"count\":2}")));
}

}  // namespace preserved_page_test
