// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/access/DatabaseFiles.h"
#include "database/access/DatabaseKey.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace pel::db {

class SqliteConnection;
struct QueryResult;

inline constexpr qint64 kPreEncryptionBackupMaxAgeSecs = 604800;
inline constexpr qint64 kPurgeChunkBytes = 4194304;
inline constexpr const char* kEncryptingCopySuffix = ".encrypting.tmp";
inline constexpr const char* kPreEncryptionBackupSuffix = ".pre-encryption.bak";

// The points of the encryption in place after which a run may stop; tests stop
// there to prove that the next start still finds the library.
enum class EncryptionStep { copyVerified, originalSetAside, copyInPlace, sideFilesMoved };
using EncryptionStopPoint = std::function<void(EncryptionStep)>;

// Everything the pre-flight needs from outside; tests build their own.
struct PreflightContext {
    DatabaseFiles files;
    SecureStore& store;
    KeyReadTimings timings = {};
};

// Makes sure the database file, if any, is encrypted and opens with the key
// from the keyring. Throws DbKeyUnavailableException, DbPreflightFailure or
// the file system's error.
QCoro::Task<> preflightDatabase(PreflightContext context);

bool isPlaintextSqliteFile(const QString& path);
// Converts a plain database into an encrypted one at the same path; throws
// DbPreflightFailure("migration-failed"). `stopPoint` is called after each step.
void encryptDatabaseInPlace(const QString& databasePath, const QString& keyHex,
                            const EncryptionStopPoint& stopPoint = {});
// When the database file is missing and the encrypted copy of an interrupted
// conversion opens with the key, moves the copy into place (and the plain
// file's side files beside its backup); true when it did. A copy that does
// not open is left alone. Throws the file system's error.
bool finishInterruptedEncryption(const QString& databasePath, const QString& keyHex);
// Throws DbPreflightFailure("open-failed") when the key does not unlock the file.
void testDatabaseKey(const QString& path, const QString& keyHex);
// Zeroes and deletes "<db>.pre-encryption.bak" once it is 7 days old, and only
// beside a finished database (never while ".encrypting.tmp" is there). Never throws.
void purgePreEncryptionBackup(const QString& databasePath);
// Sets the database file and its side files aside as ".bak" (or ".bak-<ms>");
// without a database file, the encrypted copy of an interrupted conversion;
// none when there is neither.
std::optional<QString> sidelineDatabase(const DatabaseFiles& files);
// PRAGMA user_version of an open database; 0 when it cannot be read.
qint64 readUserVersion(SqliteConnection& connection);
QueryResult selectRows(SqliteConnection& connection, const QString& sql);

}  // namespace pel::db
