// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/Preflight.h"
#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "database/sqlite/DbErrors.h"
#include "database/sqlite/DbLog.h"
#include "database/sqlite/SqlText.h"
#include "database/sqlite/SqliteConnection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <stdexcept>

namespace pel::db {

namespace {

// Brings the database file to a state in which the stored key opens it: finishes an interrupted
// encryption, loads the key, converts a plain file, tests the result and wipes an old plain
// backup. The conversion verifies an encrypted copy and then swaps files by renaming, so the
// presence of original and copy tells the next start how far it came. The key-dependent file work
// runs in a pool while the coroutine awaits it. Sidelining is the separate way out, which renames
// the database away instead of repairing it.
const char* const kOpenFailedMessage = "The database could not be unlocked with the stored encryption key.";
const char* const kMigrationFailedMessage = "Migrating the unencrypted database to encrypted storage failed.";

QString nowMsText()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Turns a failed result into an exception, so that the steps after a failed rename do not run.
void renameOrThrow(const QString& from, const QString& to)
{
    if (const FsResult r = renameNoReplace(from, to); !r.ok())
        throw std::runtime_error(("Could not rename " + from + " to " + to + ": " + r.message()).toStdString());
}

// An exception from the callback takes the caller's failure path, just as a failing step would.
void stopAt(const EncryptionStopPoint& stopPoint, EncryptionStep step)
{
    if (stopPoint)
        stopPoint(step);
}

// The plain backup of the latest conversion: the one with the highest time
// stamp, else the one without.
std::optional<QString> latestPreEncryptionBackup(const QString& databasePath)
{
    const QFileInfo db(databasePath);
    const QString base = db.fileName() + QString::fromLatin1(kPreEncryptionBackupSuffix);
    std::optional<QString> latest;
    // Starts below 0 so that the backup without a stamp, counted as 0, still wins when it is the
    // only one.
    qint64 latestStamp = -1;
    for (const QString& name : db.dir().entryList({base + QStringLiteral("*")}, QDir::Files | QDir::Hidden)) {
        qint64 stamp = 0;
        if (name != base) {
            bool ok = false;
            // For "x.pre-encryption.bak.1700" this parses 1700. For "x.pre-encryption.bak-wal" it
            // gets "wal", which is no number, so side files are skipped.
            stamp = name.mid(base.size() + 1).toLongLong(&ok);
            // The dot is tested as well, because "x.pre-encryption.bak-12" would otherwise parse
            // as 12.
            if (!ok || name.at(base.size()) != QLatin1Char('.'))
                continue;
        }
        if (stamp > latestStamp) {
            latestStamp = stamp;
            latest = db.dir().filePath(name);
        }
    }
    return latest;
}

// Best effort: exceptions are swallowed so that a leftover file cannot fail the pre-flight, and
// the message is logged only after a removal.
void removeBridgeFile(const QString& dir, const QString& message)
{
    try {
        // An empty name would make QDir mean the working directory.
        if (dir.isEmpty())
            return;
        const QString path = QDir(dir).filePath(QStringLiteral(".pel_db_key"));
        if (QFileInfo::exists(path) && removeFile(path).ok())
            dbLog(message);
    } catch (...) {
    }
}

}  // namespace

QueryResult selectRows(SqliteConnection& connection, const QString& sql)
{
    return connection.query(sql);
}

// A caller cannot tell a failed read from a real version 0, which is also what a new SQLite file
// reports.
qint64 readUserVersion(SqliteConnection& connection)
{
    try {
        const QueryResult r = selectRows(connection, QStringLiteral("PRAGMA user_version;"));
        if (r.rows.empty() || r.rows[0].empty())
            return 0;
        const Value& v = r.rows[0][0];
        if (v.isInteger())
            return v.integer();
        bool ok = false;
        // Text is accepted too; text that is not a whole number counts as 0.
        const qint64 parsed = v.isText() ? v.text().toLongLong(&ok) : 0;
        return ok ? parsed : 0;
    } catch (...) {
        return 0;
    }
}

// False does not prove encryption: a missing or unreadable file gives it too. The pre-flight then
// treats an existing file as encrypted and leaves the verdict to testDatabaseKey().
bool isPlaintextSqliteFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        dbLog(QStringLiteral("[db-preflight] header read failed for ") + path + QStringLiteral(": ") +
              file.errorString());
        return false;
    }
    // A plain SQLite file begins with a fixed 16-byte text. A shorter file yields fewer bytes
    // here, without an error.
    const QByteArray head = file.read(16);
    file.close();
    return hasPlainSqliteHeader(head);
}

void testDatabaseKey(const QString& path, const QString& keyHex)
{
    SqliteConnection connection;
    try {
        connection.open(path);
        connection.applyKey(keyHex);
        // Setting a key does not prove it. This query has to read the first page, and there a
        // wrong key shows.
        selectRows(connection, QStringLiteral("SELECT count(*) FROM sqlite_master;"));
        connection.close();
    } catch (...) {
        // Saved before close(), so the thrown failure carries the original cause and its text.
        const auto error = std::current_exception();
        connection.close();
        throw DbPreflightFailure(QStringLiteral("open-failed"), QString::fromUtf8(kOpenFailedMessage), errorText(error),
                                 error);
    }
}

// The copy is built and tested while the original keeps its name; only then do two renames
// exchange them. A run killed before the first rename leaves the original in use; one killed
// between them leaves only the copy, which finishInterruptedEncryption() moves in.
void encryptDatabaseInPlace(const QString& databasePath, const QString& keyHex, const EncryptionStopPoint& stopPoint)
{
    const QString copyPath = databasePath + QString::fromLatin1(kEncryptingCopySuffix);
    QString backupPath = databasePath + QString::fromLatin1(kPreEncryptionBackupSuffix);
    dbLog(QStringLiteral("[db-migrate] plaintext legacy DB detected at ") + databasePath +
          QStringLiteral(" — starting in-place encryption migration"));
    SqliteConnection plain;
    try {
        // A copy left by an earlier run has to go first, since ATTACH would open that file and the
        // export would write into it.
        if (QFileInfo::exists(copyPath)) {
            dbLog(QStringLiteral("[db-migrate] removing stale tmp ") + copyPath);
            if (!removeFile(copyPath).ok())
                throw std::runtime_error("Could not remove the stale encrypted copy");
        }
        dbLog(QStringLiteral("[db-migrate] step 1/4: opening plaintext DB (no key)"));
        plain.open(databasePath);
        const qint64 version = readUserVersion(plain);
        dbLog(QStringLiteral("[db-migrate] source schema version: ") + QString::number(version));

        dbLog(QStringLiteral("[db-migrate] step 2/4: sqlcipher_export → ") + copyPath);
        // The path stands inside an SQL literal, where an unescaped quote would end the string
        // early.
        plain.executeScript(QStringLiteral("ATTACH DATABASE '") + escapeSqlQuotes(copyPath) +
                            QStringLiteral("' AS encrypted KEY ") + rawKeyLiteral(keyHex) + QLatin1Char(';'));
        plain.query(QStringLiteral("SELECT sqlcipher_export('encrypted');"));
        plain.executeScript(QStringLiteral("PRAGMA encrypted.user_version = ") + QString::number(version) +
                            QLatin1Char(';'));
        // Detached and closed before the test and the renames, so that this connection no longer
        // holds either file.
        plain.executeScript(QStringLiteral("DETACH DATABASE encrypted;"));
        plain.close();

        dbLog(QStringLiteral("[db-migrate] step 3/4: verifying encrypted copy opens"));
        testDatabaseKey(copyPath, keyHex);
        stopAt(stopPoint, EncryptionStep::copyVerified);

        dbLog(QStringLiteral("[db-migrate] step 4/4: swapping files (original → ") + backupPath + QLatin1Char(')'));
        // An earlier backup is kept: the new one gets a suffix such as ".1700000000000", which
        // latestPreEncryptionBackup() can order.
        if (QFileInfo::exists(backupPath))
            backupPath += QLatin1Char('.') + nowMsText();
        // From here until the next rename there is no file at the database path.
        renameOrThrow(databasePath, backupPath);
        stopAt(stopPoint, EncryptionStep::originalSetAside);
        if (!renameNoReplace(copyPath, databasePath).ok()) {
            // Puts the original back. If that works, both files exist again and the handler below
            // deletes the copy; if not, the copy stays for the next start to finish.
            renameNoReplace(backupPath, databasePath);
            throw std::runtime_error("Could not move the encrypted copy onto the database path");
        }
        stopAt(stopPoint, EncryptionStep::copyInPlace);
        // These belong to the plain file. Beside the encrypted one SQLite would take them for its
        // own journal, so they follow the backup under its new name.
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString side = databasePath + QLatin1String(suffix);
            if (QFileInfo::exists(side))
                renameOrThrow(side, backupPath + QLatin1String(suffix));
        }
        stopAt(stopPoint, EncryptionStep::sideFilesMoved);
        dbLog(QStringLiteral("[db-migrate] migration complete; plaintext original kept at ") + backupPath);
    } catch (...) {
        // Held before the cleanup, which has calls of its own, and rethrown below to sort it by
        // type.
        const auto error = std::current_exception();
        plain.close();
        // Only while the original is still in place: after the first rename
        // of the swap the copy is the database, and the next start finishes it.
        if (QFileInfo::exists(copyPath) && QFileInfo::exists(databasePath))
            removeFile(copyPath);
        dbLog(QStringLiteral("[db-migrate] FAILED — original left untouched: ") + errorText(error));
        try {
            std::rethrow_exception(error);
        } catch (const DbPreflightFailure& inner) {
            // A failed test of the copy arrives as "open-failed". Callers see "migration-failed"
            // instead, with the inner message and cause kept.
            throw DbPreflightFailure(QStringLiteral("migration-failed"), inner.message(), inner.causeText(),
                                     inner.cause());
        } catch (...) {
            throw DbPreflightFailure(QStringLiteral("migration-failed"), QString::fromUtf8(kMigrationFailedMessage),
                                     errorText(error), error);
        }
    }
}

bool finishInterruptedEncryption(const QString& databasePath, const QString& keyHex)
{
    const QString copyPath = databasePath + QString::fromLatin1(kEncryptingCopySuffix);
    // While the original is present the copy may be half written, so it is left for the next
    // conversion to delete and rebuild.
    if (QFileInfo::exists(databasePath) || !QFileInfo::exists(copyPath))
        return false;
    try {
        // The copy must open with the key before it takes the database's name; a failure is logged
        // and reported as false rather than thrown.
        testDatabaseKey(copyPath, keyHex);
    } catch (const std::exception& e) {
        dbLog(QStringLiteral("[db-migrate] the encrypted copy of an interrupted conversion does not open; left at ") +
              copyPath + QStringLiteral(": ") + errorText(e));
        return false;
    }
    dbLog(QStringLiteral("[db-migrate] finishing the swap of an interrupted conversion: ") + copyPath +
          QStringLiteral(" → ") + databasePath);
    renameOrThrow(copyPath, databasePath);
    // The plain file's side files, when the run stopped before they moved.
    if (const auto backup = latestPreEncryptionBackup(databasePath)) {
        // The copy had another name until the rename above, so side files found under the database
        // path stem from the plain original. They go to the newest backup, the one that original
        // became.
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString side = databasePath + QLatin1String(suffix);
            if (QFileInfo::exists(side))
                renameOrThrow(side, *backup + QLatin1String(suffix));
        }
    }
    return true;
}

void purgePreEncryptionBackup(const QString& databasePath)
{
    try {
        const QString path = databasePath + QString::fromLatin1(kPreEncryptionBackupSuffix);
        QFileInfo info(path);
        if (!info.exists())
            return;
        // Without a finished, working database the backup may be the only copy.
        if (!QFileInfo::exists(databasePath) ||
            QFileInfo::exists(databasePath + QString::fromLatin1(kEncryptingCopySuffix)))
            throw std::runtime_error("the encrypted database is not complete");
        // A modification time in the future gives a negative age and an invalid one gives 0; both
        // keep the backup.
        const qint64 ageSecs = info.lastModified().secsTo(QDateTime::currentDateTime());
        if (ageSecs < kPreEncryptionBackupMaxAgeSecs)
            return;
        const qint64 length = info.size();
        QFile file(path);
        // ReadWrite keeps the existing length. WriteOnly would truncate the file, and there would
        // be nothing left to overwrite.
        if (!file.open(QIODevice::ReadWrite))
            throw std::runtime_error(file.errorString().toStdString());
        bool ok = file.seek(0);
        const QByteArray zeros(int(std::min<qint64>(length, kPurgeChunkBytes)), '\0');
        qint64 done = 0;
        while (ok && done < length) {
            const qint64 n = std::min<qint64>(length - done, kPurgeChunkBytes);
            // The shared buffer serves full chunks. A backup of 9437184 bytes takes two writes of
            // 4194304 and a last one of 1048576 from its own shorter array; an empty backup skips
            // the loop.
            const qint64 written = n == zeros.size() ? file.write(zeros) : file.write(QByteArray(int(n), '\0'));
            // A short write counts as a failure and ends the loop.
            ok = written == n;
            done += n;
        }
        // flush() stands first so that it runs even after a failed write.
        ok = file.flush() && ok;
        // Fetched before close(), which clears the error text.
        const QString error = file.errorString();
        file.close();
        // After a failed overwrite the file is not deleted, so a later run can try again.
        if (!ok)
            throw std::runtime_error(error.toStdString());
        if (const FsResult r = removeFile(path); !r.ok())
            throw std::runtime_error(("delete failed: " + r.message()).toStdString());
        // Days are whole ones: an age of 700000 seconds is logged as 8.
        dbLog(QStringLiteral("preflightDatabase: purged stale pre-encryption backup (%1 MB, %2 days old)")
                  .arg(QString::number(double(length) / 1048576.0, 'f', 1))
                  .arg(ageSecs / 86400));
    } catch (const std::exception& e) {
        dbLog(QStringLiteral("preflightDatabase: pre-encryption backup purge skipped — ") +
              QString::fromUtf8(e.what()));
    }
}

std::optional<QString> sidelineDatabase(const DatabaseFiles& files)
{
    const QString dbPath = files.resolveDatabaseFile();
    // The copy of an interrupted conversion stands for the database it replaces.
    const QString pendingCopy = dbPath + QString::fromLatin1(kEncryptingCopySuffix);
    const bool pending = !QFileInfo::exists(dbPath) && QFileInfo::exists(pendingCopy);
    if (!pending && !QFileInfo::exists(dbPath))
        return std::nullopt;
    QString target = dbPath + QStringLiteral(".bak");
    // An existing ".bak" is kept, and the new one gets the current milliseconds in its name.
    if (QFileInfo::exists(target))
        target = dbPath + QStringLiteral(".bak-") + nowMsText();
    renameOrThrow(pending ? pendingCopy : dbPath, target);
    // Left behind, a "-wal" file would be taken up by the next database created at this path.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString side = dbPath + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            renameOrThrow(side, target + QLatin1String(suffix));
    }
    dbLog(QStringLiteral("PEL: database sidelined to ") + target + QStringLiteral(" for fresh start"));
    return target;
}

QCoro::Task<> preflightDatabase(PreflightContext context)
{
    DatabaseKeyService keys(context.store, context.timings);
    // Filled by whichever branch loads the key first, so the key service is asked once per run.
    std::optional<QByteArray> key;
    // A run stopped between the two renames of the encryption leaves no
    // database file and the encrypted copy, which holds the library: it is
    // moved into place before anything could create or copy in another file.
    const QString plannedPath = context.files.databasePathNoCopy();
    if (!QFileInfo::exists(plannedPath) &&
        QFileInfo::exists(plannedPath + QString::fromLatin1(kEncryptingCopySuffix))) {
        // Always true: the copy is already encrypted, so its existing key is needed and a new one
        // could not open it.
        DatabaseExistsTest copyExists = []() -> QCoro::Task<bool> { co_return true; };
        key = co_await keys.loadDatabaseKey(std::move(copyExists));
        const QString hex = keyHex(*key);
        // Registered before the work that uses the key, so it is known to the log by the time
        // lines are written.
        registerLogSecret(hex);
        // The result is not passed on; the checks below look at the disk again.
        std::function<void()> finish = [plannedPath, hex] { finishInterruptedEncryption(plannedPath, hex); };
        co_await runInPool(std::move(finish));
    }
    const QString dbPath = context.files.resolveDatabaseFile();
    const bool existed = QFileInfo::exists(dbPath);
    const bool plain = existed && isPlaintextSqliteFile(dbPath);
    if (!key) {
        // A plain file counts as no encrypted database, because nothing depends on a key yet and a
        // new one may be made for it.
        DatabaseExistsTest encryptedExisted = [existed, plain]() -> QCoro::Task<bool> { co_return existed && !plain; };
        key = co_await keys.loadDatabaseKey(std::move(encryptedExisted));
    }
    // Without a file there is nothing to convert or test, but the key has been loaded by now, so a
    // failure to get it has already been thrown.
    if (existed) {
        const QString hex = keyHex(*key);
        registerLogSecret(hex);
        // The order matters: a throw from the conversion or the test skips the purge, so the plain
        // backup is wiped only after the database has opened with the key. The captures are
        // copies, since this runs in the pool.
        std::function<void()> work = [dbPath, hex, plain] {
            if (plain)
                encryptDatabaseInPlace(dbPath, hex);
            testDatabaseKey(dbPath, hex);
            purgePreEncryptionBackup(dbPath);
        };
        co_await runInPool(std::move(work));
    }
    // Reached only when the steps above succeeded; a failed pre-flight leaves these files in
    // place.
    removeBridgeFile(QFileInfo(dbPath).absolutePath(), QStringLiteral("Cleaned up stale .pel_db_key bridge file"));
    if (context.files.locations().documentsDir)
        removeBridgeFile(*context.files.locations().documentsDir,
                         QStringLiteral("Cleaned up stale legacy .pel_db_key bridge file"));
}

}  // namespace pel::db
