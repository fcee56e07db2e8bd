// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/notify/NotificationSink.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/duplicates/DuplicatesController.h"
#include "library/storage/Fingerprint.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace pel::duptest {

using namespace pel::dup;

// Polls the predicate while running the event loop of this thread, so queued events and timers can
// move the awaited work forward. The predicate is called many times and once more for the result,
// so it should only look at state and not change it. The result says whether the condition held at
// the end.
template <class Pred>
bool waitUntil(Pred done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing events, even when ms is 0.
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Records notifications instead of showing them. Both lists grow by one in the same call, so index
// i in events and in sent belongs to the same notification.
class Sink final : public NotificationSink {
public:
    QCoro::Task<> notify(QString event, QVariantMap details) override
    {
        events << event;
        sent << details;
        co_return;
    }
    QStringList events;
    QList<QVariantMap> sent;
};

// A library of one film in three copies (two byte-identical, one other) and
// two other films, with rows in the database.
struct Library {
    Library()
    {
        lib = files.filePath(QStringLiteral("lib"));
        QDir().mkpath(lib);
        db::LibraryRoot r;
        r.path = lib;
        r.type = QStringLiteral("movies");
        test::await(database->upsertLibraryRoot(r));
        // a and b share 4096 equal bytes but score 40 and 10, while c has half the size, other
        // bytes and a score of 20.
        a = film("Film.2020.1080p.mkv", QByteArray(4096, 'a'), 40);
        b = film("copy/Film.2020.1080p.mkv", QByteArray(4096, 'a'), 10);
        c = film("Film.2020.720p.x264.mkv", QByteArray(2048, 'c'), 20);
        film("Other.2001.mkv", "one", std::nullopt, QStringLiteral("Other"));
        film("Third.2002.mkv", "two", std::nullopt, QStringLiteral("Third"));
        // The aliasing constructor with an empty owner gives a shared_ptr that deletes nothing.
        // The database member keeps ownership, so copies of this pointer must not be used after
        // the Library is gone.
        shared = std::shared_ptr<db::AppDatabase>(std::shared_ptr<void>(), database.database.get());
        // The clock lambda reads now on each call, so a test moves the service's time by assigning
        // now. It captures this, so the Library has to stay where it was built.
        service = std::make_unique<DuplicateScanService>(shared, prefs, QualityProbe(), [this] { return now; });
    }

    // Writes the file first and the row after it, because the fingerprint is taken from the file
    // on disk. The year is the second dot-separated part of the relative path:
    // copy/Film.2020.1080p.mkv gives 2020, and a dot in the folder name would shift it.
    QString film(const QString& relative, const QByteArray& bytes, std::optional<double> score,
                 QString title = QStringLiteral("Film"))
    {
        const QString path = lib + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // Closing flushes the buffered bytes, without which the fingerprint below could read an
        // incomplete file.
        f.close();
        db::LibraryMovie row = dbtest::libraryMovie(path);
        row.title = title;
        row.year = relative.section(u'.', 1, 1);
        row.fileSize = bytes.size();
        row.fileHash = fingerprintFileNow(path);
        row.qualityScore = score;
        row.resolution = relative.contains("720p") ? QStringLiteral("720p") : QStringLiteral("1080p");
        test::await(database->upsertLibraryMovie(row));
        return path;
    }

    // Replaces scans and processing in the given links and leaves the others as the caller set
    // them. Both are raw pointers into this Library, so the controller must be destroyed first.
    std::unique_ptr<DuplicatesController> controller(DuplicatesControllerLinks links = {})
    {
        links.scans = service.get();
        links.processing = &processing;
        return std::make_unique<DuplicatesController>(links);
    }

    int movieRows() { return int(test::await(database->allLibraryMovies()).size()); }

    test::TempDir files;
    dbtest::StartupDatabase database;
    std::shared_ptr<db::AppDatabase> shared;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    ProcessingCenter processing;
    std::unique_ptr<DuplicateScanService> service;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    QString lib;
    QString a;
    QString b;
    QString c;
};

}  // namespace pel::duptest
