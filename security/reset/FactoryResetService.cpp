// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/reset/FactoryResetService.h"

#include "core/log/Log.h"
#include "core/secure/SecureStore.h"
#include "core/types/PelError.h"
#include "database/access/DatabaseFiles.h"
#include "security/lock/PinHashing.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

namespace pel::security {

namespace factory_reset {

void resetLog(const QString& message)
{
    logLine(QStringLiteral("FactoryResetService"), message);
}

constexpr qint64 kChunk = 65536;

// Runs on a pool thread: a large database must not stall the interface.
void overwriteNow(const QString& path)
{
    const qint64 length = QFileInfo(path).size();
    if (length <= 0)
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PelError(file.errorString());
    qint64 left = length;
    while (left > 0) {
        const qint64 n = std::min(left, kChunk);
        const QByteArray bytes = secureRandomBytes(int(n));
        if (file.write(bytes) != n) {
            const QString error = file.errorString();
            file.close();
            throw PelError(error);
        }
        left -= n;
    }
    if (!file.flush()) {
        const QString error = file.errorString();
        file.close();
        throw PelError(error);
    }
    file.close();
}

}  // namespace factory_reset

using namespace factory_reset;

QStringList knownSecureKeys()
{
    return {QStringLiteral("app_pin_hash"),
            QStringLiteral("app_pin_salt"),
            QStringLiteral("app_password_hash"),
            QStringLiteral("app_password_salt"),
            QStringLiteral("app_db_key"),
            QStringLiteral("tmdb_api_key"),
            QStringLiteral("tvdb_token"),
            QStringLiteral("agent_ai_api_key"),
            QStringLiteral("vtb_opensubtitles_api_key"),
            QStringLiteral("pin_lock_failures"),
            QStringLiteral("pin_lock_cooldown_end_ms"),
            QStringLiteral("pin_lock_cooldown_batches"),
            QStringLiteral("pin_total_failures"),
            QStringLiteral("pin_lockout_base_seconds"),
            QStringLiteral("pin_erase_after"),
            QStringLiteral("require_pin_for_delete"),
            QStringLiteral("require_pin_for_admin")};
}

QStringList knownDataFiles()
{
    return {QStringLiteral("track_record.json"),          QStringLiteral("processing_history.json"),
            QStringLiteral("review_dismissals.json"),     QStringLiteral("whisper_backend_guard.json"),
            QStringLiteral("whisper_backend_probe.json"), QStringLiteral("compliance_cache.json"),
            QStringLiteral("stats_cache.json"),           QStringLiteral("transcode_analysis_cache.json"),
            QStringLiteral("api_latency.json"),           QStringLiteral("audit_log.json"),
            QStringLiteral(".pel-bundle-migration"),      QStringLiteral(".pel-flat-path-migrated")};
}

FactoryResetService::FactoryResetService(Environment environment) : m_env(std::move(environment))
{
    if (!m_env.removeFile)
        m_env.removeFile = [](const QString& path) { return pel::removeFile(path); };
    if (!m_env.platformDataFolder)
        m_env.platformDataFolder = []() -> std::optional<QString> {
            const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
            if (dir.isEmpty())
                return std::nullopt;
            return dir;
        };
}

QCoro::Task<bool> FactoryResetService::reset(ResetKind kind)
{
    try {
        const QString folder = m_env.appDataFolder;
        writePendingMarker(folder, kind);
        co_await sweep(folder, kind);
        co_return true;
    } catch (...) {
        resetLog(QStringLiteral("reset failed — ") + errorText(std::current_exception()));
        co_return false;
    }
}

void FactoryResetService::writePendingMarker(const QString& folder, ResetKind kind)
{
    try {
        if (!QDir().mkpath(folder))
            throw PelError(QStringLiteral("cannot create ") + folder);
        const QString text = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QStringLiteral("\nkind: ") +
                             enumName(kind) + QLatin1Char('\n');
        const FsResult r =
            writeFileAtomically(QDir(folder).filePath(QString::fromLatin1(kPendingMarkerName)), text.toUtf8());
        if (!r.ok())
            throw PelError(r.message());
    } catch (...) {
        resetLog(QStringLiteral("could not write the pending marker — ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> FactoryResetService::sweep(QString folder, ResetKind kind)
{
    resetLog(QStringLiteral("sweeping ") + folder + QStringLiteral(" (") + enumName(kind) + QLatin1Char(')'));
    const std::optional<QString> second = secondDataFolder();
    co_await eraseDatabases(folder);
    co_await eraseSecureStore();
    co_await clearPreferences();
    co_await deleteKnownFiles(folder);
    if (second)
        co_await deleteKnownFiles(*second);
    if (kind == ResetKind::wrongAttempts) {
        co_await eraseFolderContents(folder);
        if (second)
            co_await eraseFolderContents(*second);
    }
}

std::optional<QString> FactoryResetService::secondDataFolder() const
{
    std::optional<QString> dir;
    try {
        dir = m_env.platformDataFolder();
    } catch (...) {
        return std::nullopt;
    }
    if (!dir || dir->isEmpty() || !QFileInfo(*dir).isDir())
        return std::nullopt;
    if (lexicalCanonicalPath(*dir) == lexicalCanonicalPath(m_env.appDataFolder))
        return std::nullopt;
    return dir;
}

QStringList FactoryResetService::databaseLocations() const
{
    const QString name = QString::fromLatin1(db::kDatabaseFileName);
    QStringList out;
    out << QDir(m_env.appDataFolder).filePath(name);
    if (!m_env.legacyDataFolder.isEmpty())
        out << QDir(m_env.legacyDataFolder).filePath(name);
    if (m_env.documentsFolder && !m_env.documentsFolder->isEmpty())
        out << QDir(*m_env.documentsFolder).filePath(name);
    if (const std::optional<QString> second = secondDataFolder())
        out << QDir(*second).filePath(name);
    return out;
}

QCoro::Task<> FactoryResetService::eraseDatabases(QString folder)
{
    Q_UNUSED(folder);
    for (const QString& path : databaseLocations()) {
        const bool existed = QFileInfo::exists(path);
        co_await eraseDatabaseFiles(path);
        if (existed)
            resetLog(QStringLiteral("database at ") + path + QStringLiteral(" — ") +
                     (QFileInfo::exists(path) ? QStringLiteral("STILL THERE") : QStringLiteral("removed")));
    }
}

QCoro::Task<> FactoryResetService::eraseDatabaseFiles(QString databasePath)
{
    QStringList candidates{databasePath, databasePath + QStringLiteral("-wal"), databasePath + QStringLiteral("-shm"),
                           databasePath + QStringLiteral("-journal")};
    const QFileInfo info(databasePath);
    const QString base = info.fileName();
    const QDir dir = info.dir();
    if (dir.exists()) {
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo& e : entries) {
            if (e.isSymLink() || !e.isFile())
                continue;
            if (e.fileName().startsWith(base) && e.fileName().endsWith(QStringLiteral(".bak")))
                candidates << e.absoluteFilePath();
        }
    }
    for (const QString& path : std::as_const(candidates)) {
        if (!QFileInfo::exists(path))
            continue;
        try {
            co_await overwriteWithRandomBytes(path);
        } catch (...) {
            resetLog(QStringLiteral("overwrite failed for ") + path + QStringLiteral(" — ") +
                     errorText(std::current_exception()));
        }
        co_await deleteWithRetry(path);
    }
}

QCoro::Task<> FactoryResetService::overwriteWithRandomBytes(QString path)
{
    std::function<void()> overwriting = [path] {
        struct Release {
            ~Release() { releaseThreadRandomState(); }
        } release;
        overwriteNow(path);
    };
    co_await runInPool(std::move(overwriting));
}

QCoro::Task<bool> FactoryResetService::deleteWithRetry(QString path)
{
    QString error;
    for (int attempt = 1; attempt <= m_env.deleteAttempts; ++attempt) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            co_return true;
        const FsResult r = m_env.removeFile(path);
        if (r.ok())
            co_return true;
        error = r.message();
        if (attempt < m_env.deleteAttempts)
            co_await QCoro::sleepFor(m_env.deleteRetryWait);
    }
    resetLog(QStringLiteral("could not delete ") + path + QStringLiteral(" — ") + error +
             QStringLiteral(" (left for the next launch)"));
    co_return false;
}

QCoro::Task<> FactoryResetService::eraseSecureStore()
{
    if (!m_env.store)
        co_return;
    QStringList keys;
    try {
        if (!m_env.listSecureKeys)
            throw PelError(QStringLiteral("the store keeps no list of its keys"));
        keys = m_env.listSecureKeys();
    } catch (...) {
        resetLog(QStringLiteral("could not list secure storage — ") + errorText(std::current_exception()) +
                 QStringLiteral("; deleting the known keys only"));
        keys.clear();
    }
    QStringList named = knownSecureKeys();
    try {
        if (m_env.recordedSecureKeys)
            named += m_env.recordedSecureKeys();
    } catch (...) {
        resetLog(QStringLiteral("could not read the keys the preferences name — ") +
                 errorText(std::current_exception()));
    }
    for (const QString& name : std::as_const(named))
        if (!keys.contains(name))
            keys << name;
    for (const QString& key : std::as_const(keys)) {
        try {
            co_await m_env.store->remove(key);
        } catch (...) {
            // One key that will not go must not keep the others.
        }
    }
}

QCoro::Task<> FactoryResetService::clearPreferences()
{
    if (!m_env.clearPreferences)
        co_return;
    try {
        co_await m_env.clearPreferences();
    } catch (...) {
        resetLog(QStringLiteral("preferences clear failed — ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> FactoryResetService::deleteKnownFiles(QString folder)
{
    const QDir dir(folder);
    for (const QString& name : knownDataFiles()) {
        const QString path = dir.filePath(name);
        if (QFileInfo::exists(path))
            co_await deleteWithRetry(path);
    }
    if (m_env.documentsFolder && !m_env.documentsFolder->isEmpty()) {
        const QString old = QDir(*m_env.documentsFolder).filePath(QStringLiteral("track_record.json"));
        try {
            if (QFileInfo::exists(old))
                co_await deleteWithRetry(old);
        } catch (...) {
        }
    }
}

QCoro::Task<QStringList> FactoryResetService::eraseFolderContents(QString folder)
{
    QStringList left;
    const QDir dir(folder);
    if (!dir.exists())
        co_return left;
    QStringList kept = m_env.keptFileNames;
    kept << QString::fromLatin1(kModelsFolderName) << QString::fromLatin1(kPendingMarkerName);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& e : entries) {
        const QString name = e.fileName();
        if (kept.contains(name))
            continue;
        const QString path = e.absoluteFilePath();
        try {
            if (e.isSymLink()) {
                const FsResult r = m_env.removeFile(path);
                if (!r.ok())
                    throw PelError(r.message());
            } else if (e.isDir()) {
                if (!QDir(path).removeRecursively())
                    throw PelError(QStringLiteral("the folder could not be removed"));
            } else if (e.isFile()) {
                const bool deleted = co_await deleteWithRetry(path);
                if (!deleted)
                    left << name;
            } else {
                const FsResult r = m_env.removeFile(path);
                if (!r.ok())
                    throw PelError(r.message());
            }
        } catch (...) {
            resetLog(QStringLiteral("could not erase ") + path + QStringLiteral(" — ") +
                     errorText(std::current_exception()));
            left << name;
        }
    }
    QString line = QStringLiteral("erased ") + folder;
    if (!left.isEmpty())
        line += QStringLiteral(", left for the next launch: [") + left.join(QStringLiteral(", ")) + QLatin1Char(']');
    resetLog(line);
    co_return left;
}

}  // namespace pel::security
