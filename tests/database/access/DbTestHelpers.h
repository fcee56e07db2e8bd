// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/sqlite/DbLog.h"
#include "database/sqlite/SqliteConnection.h"

#include <QMutex>
#include <QStringList>

namespace pel::dbtest {

// Collects the database layer's log lines while alive.
class LogCapture {
public:
    LogCapture()
    {
        m_previous = db::setDbLogSink([this](const QString& line) {
            QMutexLocker lock(&m_mutex);
            m_lines << line;
        });
    }
    ~LogCapture() { db::setDbLogSink(m_previous); }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString& part) const
    {
        for (const QString& l : lines())
            if (l.contains(part))
                return true;
        return false;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    db::DbLogSink m_previous;
};

// A plain (unencrypted) SQLite file with one table of rows.
inline void makePlainDatabase(const QString& path, int userVersion = 7)
{
    db::SqliteConnection c;
    c.open(path);
    c.executeScript(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"
                                   "INSERT INTO t (name) VALUES ('a'), ('b''s');"
                                   "PRAGMA user_version = %1;")
                        .arg(userVersion));
}

inline void makeEncryptedDatabase(const QString& path, const QString& hex)
{
    db::SqliteConnection c;
    c.open(path);
    c.applyKey(hex);
    c.executeScript(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"
                       "INSERT INTO t (name) VALUES ('x');"));
}

}  // namespace pel::dbtest

#include "database/access/AppDatabase.h"
#include "database/sqlite/DatabaseWorker.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QDir>

namespace pel::dbtest {

// Collects the change notices that reach a database object's listeners.
struct ChangeNotices {
    explicit ChangeNotices(db::AppDatabase& db)
    {
        QObject::connect(db.changeHub().get(), &db::TableChangeHub::changed, &context,
                         [this](const QList<db::TableUpdate>& u) { heard += u; });
    }
    QList<db::TableUpdate> take()
    {
        QCoreApplication::processEvents();
        return std::exchange(heard, {});
    }
    QObject context;
    QList<db::TableUpdate> heard;
};

// Runs the event loop until `done` holds or `ms` milliseconds have passed.
template <class F>
void spinUntil(F done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A library row with just the columns a whole-row save needs; its file name
// is the path's last segment.
template <class Row>
Row libraryRow(const QString& path)
{
    Row r;
    r.filePath = path;
    r.fileName = path.section(QLatin1Char('/'), -1);
    r.extension = QStringLiteral("mkv");
    r.matchStatus = QStringLiteral("Unknown");
    r.integrityStatus = QStringLiteral("Unknown");
    r.qualityVerdict = QStringLiteral("unknown");
    return r;
}
inline db::LibraryEpisode libraryEpisode(const QString& path)
{
    return libraryRow<db::LibraryEpisode>(path);
}
inline db::LibraryMovie libraryMovie(const QString& path)
{
    return libraryRow<db::LibraryMovie>(path);
}

// A start-up database object over a temporary application data folder and an
// in-memory keyring; closed (worker stopped) when the fixture ends.
class StartupDatabase {
public:
    StartupDatabase()
    {
        config.locations = {dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                            dir.filePath(QStringLiteral("old"))};
        config.store = &store;
        config.timings = {std::chrono::milliseconds(50), std::chrono::milliseconds(1)};
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
    }
    ~StartupDatabase()
    {
        // A test may end while a statement is opening the database. The
        // opening ends first, so that closing stops its worker instead of
        // leaving it running into the program's exit.
        spinUntil([] { return db::DatabaseWorker::openingsUnderWay() == 0; }, 30000);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        database->close();
        // Statements the close let finish resume their callers now, while the
        // database they belong to still exists, not in a later test.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void reopen()
    {
        database->close();
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
    }
    QString path() const { return dir.filePath(QStringLiteral("app/pelorin.sqlite")); }
    db::AppDatabase& operator*() { return *database; }
    db::AppDatabase* operator->() { return database.get(); }

    pel::test::TempDir dir;
    pel::test::InMemorySecureStore store;
    db::DatabaseOpenConfig config;
    std::unique_ptr<db::AppDatabase> database;
};

}  // namespace pel::dbtest
