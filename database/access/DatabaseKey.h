// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/secure/SecureStore.h"
#include "core/types/BackupEnums.h"
#include "database/access/DatabaseAccessEnums.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace pel::db {

inline constexpr const char* kDbKeyEntry = "app_db_key";

QString dbKeyActionText(DbKeyAction action);

// Waits of the key read; tests shorten them.
struct KeyReadTimings {
    std::chrono::milliseconds attemptTimeout{5000};
    std::chrono::milliseconds backoffStep{150};
};

// What three read attempts brought: the stored text, or none. `definitelyAbsent`
// is true only when every attempt got a plain "no such entry" from the keyring;
// a time-out or an error leaves it false, since a key may still be stored.
struct DbKeyRead {
    std::optional<QString> value;
    bool definitelyAbsent = false;
};

using DatabaseExistsTest = std::function<QCoro::Task<bool>()>;

class DatabaseKeyService {
public:
    explicit DatabaseKeyService(SecureStore& store, KeyReadTimings timings = {});

    // Up to three bounded attempts with 150 ms and 300 ms between them.
    QCoro::Task<DbKeyRead> readDbKey();
    // The key bytes; makes and stores a new key only when the keyring
    // definitely holds none and `databaseExists` answers false.
    QCoro::Task<QByteArray> loadDatabaseKey(DatabaseExistsTest databaseExists = {});
    // The stored Base64 text, or none on any failure; never makes a key.
    QCoro::Task<std::optional<QString>> databaseKeyBase64();

private:
    SecureStore& m_store;
    KeyReadTimings m_timings;
};

// The decision table of the key: a read key is used; without one a key may be
// made only when a test was given and it answers false.
QCoro::Task<DbKeyAction> decideDbKeyAction(bool keyWasRead, DatabaseExistsTest databaseExists);

// Decodes strict Base64; throws std::invalid_argument on malformed text.
QByteArray decodeStoredKey(const QString& base64);

}  // namespace pel::db
