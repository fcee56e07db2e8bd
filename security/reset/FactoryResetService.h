// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/fs/FileOperations.h"
#include "core/types/BackupEnums.h"
#include "security/reset/ResetEnums.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {
class SecureStore;
}

namespace pel::security {

inline constexpr const char* kPendingMarkerName = "factory_reset.pending";
inline constexpr const char* kModelsFolderName = "ai";

// The secure-store keys deleted by name, whatever the store's index holds.
QStringList knownSecureKeys();
// The application's own files beside the database.
QStringList knownDataFiles();

// Returns the program to its first-run state on this computer: the database
// (overwritten, then deleted) at every location it has lived, the secure
// store, the preferences and the program's own files. The user's media and
// anything outside the data folders stay. A marker written first makes the
// next start sweep again whatever this run could not finish.
class FactoryResetService {
public:
    struct Environment {
        QString appDataFolder;
        QString legacyDataFolder;                // the older data folder of the former identifier
        std::optional<QString> documentsFolder;  // none: the platform has none
        // The per-application folder looked up afresh; none without one.
        std::function<std::optional<QString>()> platformDataFolder;
        SecureStore* store = nullptr;
        // Every key the store ever wrote (its index); may throw.
        std::function<QStringList()> listSecureKeys;
        // Keys that records in the preferences name (cloud destination
        // credentials), read before the preferences go, so that they are
        // deleted even when the index cannot be listed; may throw.
        std::function<QStringList()> recordedSecureKeys;
        // Empties the preferences, in memory and on disk.
        std::function<QCoro::Task<>()> clearPreferences;
        // Files in the data folder the erase keeps (the stores' own files, the instance lock).
        QStringList keptFileNames;
        std::chrono::milliseconds deleteRetryWait{200};
        int deleteAttempts = 10;
        std::function<FsResult(const QString&)> removeFile;  // tests make deletions fail
    };

    explicit FactoryResetService(Environment environment);

    const Environment& environment() const { return m_env; }

    // Marker, then the sweep; false when an error stopped it (the marker stays).
    QCoro::Task<bool> reset(ResetKind kind = ResetKind::factory);
    QCoro::Task<> sweep(QString folder, ResetKind kind);

    void writePendingMarker(const QString& folder, ResetKind kind);
    std::optional<QString> secondDataFolder() const;
    QStringList databaseLocations() const;
    QCoro::Task<> eraseDatabases(QString folder);
    QCoro::Task<> eraseDatabaseFiles(QString databasePath);
    static QCoro::Task<> overwriteWithRandomBytes(QString path);
    QCoro::Task<bool> deleteWithRetry(QString path);
    QCoro::Task<> eraseSecureStore();
    QCoro::Task<> clearPreferences();
    QCoro::Task<> deleteKnownFiles(QString folder);
    QCoro::Task<QStringList> eraseFolderContents(QString folder);

private:
    Environment m_env;
};

}  // namespace pel::security
