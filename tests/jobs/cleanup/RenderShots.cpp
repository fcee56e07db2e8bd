// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the trash page to PNG for a person to look at (PEL_SHOTS_DIR);
// compares nothing.
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/ui/MissingEntriesPage.h"
#include "jobs/cleanup/ui/SmartPurgeFlow.h"
#include "jobs/cleanup/ui/TrashPage.h"
#include "jobs/cleanup/ui/UnreadableFilesView.h"
#include "library/scan/UndecodableNames.h"
#include "library/storage/StorageHealth.h"
#include "tests/library/storage/StorageTestSources.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>

#include <gtest/gtest.h>

using namespace pel;

// Four files go through TrashService::trashFile and a fifth is placed by hand, then each frame is
// shot twice: once with the filled library and once with a database that has no roots.
TEST(RenderShots, TrashPage)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::TempDir files;
    dbtest::StartupDatabase database;
    auto prefs = std::make_shared<MemoryPreferences>();
    const QString lib = files.filePath(QStringLiteral("lib"));
    db::LibraryRoot r;
    r.path = lib;
    r.type = QStringLiteral("movies");
    test::await(database->upsertLibraryRoot(r));
    // Adjacent literals join, so this is four names. The last is 112 characters long and shows
    // what a row does with text that may not fit.
    for (const char* name : {"Harbour.Lights.2019.1080p.mkv", "Show.S01E02.720p.mkv", "Film.2001.mkv",
                             "The.Long.Voyage.Home.Across.The.Northern.Sea.Extended.Edition.2019.2160p.UHD.BluRay."
                             "x265.HDR10.DTS-HD.MA.7.1.mkv"}) {
        const QString path = lib + QStringLiteral("/Films/") + name;
        // QFile::open does not create folders, so lib/Films must exist first. On later passes
        // mkpath finds it there and changes nothing.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1500000, 'x'));
        // Closing flushes the buffered bytes, so the file has its full 1,500,000 bytes and no open
        // handle when trashFile takes it.
        f.close();
        test::await(TrashService::trashFile(*database, *prefs, path));
    }
    {
        // One without a note of where it came from.
        QDir().mkpath(lib + QStringLiteral("/.pel-trash/2026-01-02"));
        // Writing straight into the trash folder bypasses trashFile. The end of this block
        // destroys the QFile, which flushes and closes it before the page looks.
        QFile lost(lib + QStringLiteral("/.pel-trash/2026-01-02/Lost.Clip.mkv"));
        lost.open(QIODevice::WriteOnly);
        lost.write(QByteArray(2048, 'x'));
    }
    // Aliasing an empty shared_ptr gives a pointer that owns nothing. StartupDatabase keeps the
    // ownership, so it must outlive every page that holds this handle.
    std::shared_ptr<db::AppDatabase> shared(std::shared_ptr<void>(), database.database.get());
    // This database gets no upsertLibraryRoot call, unlike the first, which is what makes the page
    // empty.
    dbtest::StartupDatabase other;
    std::shared_ptr<db::AppDatabase> noRoots(std::shared_ptr<void>(), other.database.get());
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool empty : {false, true}) {
            TrashPageLinks l;
            l.database = shared;
            l.preferences = prefs;
            if (empty)
                l.database = noRoots;  // the empty state
            auto* page = new TrashPage(l);
            // The window dies at the end of each pass, before the databases and preferences
            // declared outside the loop that the page's links refer to.
            std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
            QElapsedTimer t;
            t.start();
            // Loading finishes through the event loop, so events must be pumped here. After 5000
            // ms the wait gives up and the shot is taken in whatever state the page has reached.
            while (page->isLoading() && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // A load that timed out can leave the list empty even in the filled case, and first()
            // on an empty QList is not allowed.
            if (!empty && !page->entries().isEmpty())
                page->setSelected(page->entries().first().path, true);
            EXPECT_TRUE(
                test::saveShot(window.get(), empty ? QStringLiteral("trash_empty") : QStringLiteral("trash"), frame));
        }
    });
}

// Three rows are inserted as already missing: a film and an episode under a root that exists, and
// a film under a root that does not, so both kinds of root are on the page.
TEST(RenderShots, MissingEntriesPage)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::TempDir files;
    dbtest::StartupDatabase database;
    const QString here = files.filePath(QStringLiteral("lib"));
    // Only lib is created. The usb-drive folder is listed as a root below but stays absent from
    // disk.
    QDir().mkpath(here);
    test::LibraryRootsOnly sources;
    sources.roots = {here, files.filePath(QStringLiteral("usb-drive"))};
    StorageHealth health;
    // A table or column name cannot be bound to a placeholder, so both are joined into the SQL.
    // For library_episodes the last column becomes show_name, for library_movies it is title; the
    // values themselves are bound.
    const auto add = [&](const QString& table, const QString& path, const QString& title) {
        test::await(database->execute(
            QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (file_path, file_name, extension, is_missing, ") +
                (table == QLatin1String("library_movies") ? QStringLiteral("title") : QStringLiteral("show_name")) +
                QStringLiteral(") VALUES (?, ?, 'mkv', 1, ?)"),
            {db::Value(path), db::Value(QFileInfo(path).fileName()), db::Value(title)}));
    };
    add(QStringLiteral("library_movies"),
        here + QStringLiteral("/Films/Harbour Lights (2019)/Harbour Lights (2019).mkv"),
        QStringLiteral("Harbour Lights"));
    add(QStringLiteral("library_episodes"),
        here + QStringLiteral("/TV/Northern Line/Season 01/Northern Line - S01E02.mkv"),
        QStringLiteral("Northern Line"));
    add(QStringLiteral("library_movies"), files.filePath(QStringLiteral("usb-drive/Away.mkv")), QStringLiteral("Away"));
    std::shared_ptr<db::AppDatabase> shared(std::shared_ptr<void>(), database.database.get());
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        MissingEntriesLinks l;
        l.database = shared;
        // Health and sources are passed as plain pointers to locals of the test, which outlive the
        // window made in each pass.
        l.health = &health;
        l.sources = &sources;
        auto* page = new MissingEntriesPage(l);
        std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
        // The load has to finish before the next line, which asks the model for its first row.
        test::await(page->load());
        page->list()->selectionModel()->select(page->list()->model()->index(0, 0), QItemSelectionModel::Select);
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("missing_entries"), frame));
    });
}

// The dialog is fed a result built by hand, with eight moves, one missing entry and one possible
// rename, so no database or purge run is involved.
TEST(RenderShots, SmartPurgeResultsDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    SmartPurgeResult result;
    const auto finding = [](const QString& oldName, std::optional<QString> newName, SmartPurgeVerdict verdict) {
        SmartPurgeFinding f;
        f.kind = QStringLiteral("movie");
        f.oldFileName = oldName;
        f.oldPath = QStringLiteral("/media/Films/") + oldName;
        f.newFileName = newName;
        // A finding without a new name keeps its new path unset as well, as for the missing entry
        // below.
        if (newName)
            f.newPath = QStringLiteral("/media/Moved/") + *newName;
        f.verdict = verdict;
        return f;
    };
    for (int i = 0; i < 8; ++i)
        result.repointed << finding(QStringLiteral("Film %1 (2001).mkv").arg(i),
                                    QStringLiteral("Film %1 (2001).mkv").arg(i), SmartPurgeVerdict::moved);
    result.flaggedMissing << finding(QStringLiteral("Harbour Lights (2019).mkv"), std::nullopt,
                                     SmartPurgeVerdict::missing);
    result.pendingReconcile << finding(QStringLiteral("Holiday 2020.mkv"), QStringLiteral("Holiday 2020 final.mkv"),
                                       SmartPurgeVerdict::renamed);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* host = new QWidget;
        std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
        // The dialog is on the stack and declared after the window, so it is destroyed first. In
        // the other order a parent widget would delete an object it must not free.
        SmartPurgeResultsDialog dialog(result, QStringLiteral("1 folder was not checked: USB drive."),
                                       SmartPurgeFlowLinks{}, host, window.get());
        dialog.show();
        EXPECT_TRUE(test::saveShot(&dialog, QStringLiteral("smart_purge_results"), frame));
    });
}

// The view draws on two stores here: a film row with a StructuralError status in the database, and
// a path recorded in the preferences.
TEST(RenderShots, UnreadableFilesWithANameTheScanLeftOut)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    dbtest::StartupDatabase database;
    MemoryPreferences prefs;
    db::LibraryMovie broken;
    broken.title = QStringLiteral("Harbour Lights");
    broken.fileName = QStringLiteral("Harbour.Lights.2019.1080p.mkv");
    broken.filePath = QStringLiteral("/media/Films/Harbour.Lights.2019.1080p.mkv");
    broken.integrityStatus = QStringLiteral("StructuralError");
    test::await(database->upsertLibraryMovie(broken));
    // U+FFFD is the character a decoder puts in place of bytes it cannot read. The path is stored
    // under its folder, and no such file is created.
    test::await(storeUndecodableNames(prefs, QStringLiteral("/media/Films"),
                                      {QStringLiteral("/media/Films/Caf\uFFFD.Noir.2001.mkv")}));
    std::shared_ptr<db::AppDatabase> shared(std::shared_ptr<void>(), database.database.get());
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        UnreadableFilesLinks l;
        l.database = shared;
        l.preferences = &prefs;
        auto* view = new UnreadableFilesView(l);
        std::unique_ptr<QWidget> window(test::showInShotWindow(view, frame.size));
        QElapsedTimer t;
        t.start();
        // Same bounded wait as for the trash page: events are pumped until loading ends or 5000 ms
        // pass.
        while (view->isLoading() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("unreadable_files"), frame));
    });
}
