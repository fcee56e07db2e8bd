// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/LibraryBackupWriter.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/RestoreQueries.h"
#include "jobs/backup/BackupContainer.h"
#include "jobs/backup/BackupLocation.h"
#include "jobs/backup/BackupPruning.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pel::backup {

namespace {

// Backs up the library into a new time-stamped folder holding a packed export and a JSON manifest,
// or writes a bare export to one chosen file. backUp settles the encryption key and picks the
// previous backup, then writeBackup creates the folder, writes the export, compares its keys with
// the previous one's and writes the manifest last. A failed file write becomes an exception, and
// writeBackup answers an exception by deleting the new folder. Trouble reading the previous
// backup's export only costs the manifest its diff.
void writeOrThrow(const QString& path, const QByteArray& bytes)
{
    const FsResult written = writeFileAtomically(path, bytes);
    if (!written.ok())
        throw std::runtime_error(QStringLiteral("%1 could not be written: %2")
                                     .arg(QFileInfo(path).fileName(), written.message())
                                     .toStdString());
}

// The count is looked up by its column label "n". An empty result, a missing column or a
// non-integer value counts as 0, while an exception from the query still reaches the caller.
QCoro::Task<qint64> countRows(db::AppDatabase& database, db::Table table)
{
    const db::QueryResult result = co_await db::countTableRows(database, table);
    const int n = result.columnIndex(QStringLiteral("n"));
    if (result.rows.empty() || n < 0 || !result.rows.front()[size_t(n)].isInteger())
        co_return 0;
    co_return result.rows.front()[size_t(n)].integer();
}

// Bytes that do not decode, or decode to something other than an object, give none instead of
// empty sets. Empty sets would make the diff report the whole library as newly added.
std::optional<BackupKeySets> keySetsOf(const QByteArray& bytes, const std::optional<QString>& key)
{
    BackupDecodeResult decoded = decodeBackupBytesNow(bytes, key);
    if (!decoded.data || !decoded.data->is_object())
        return std::nullopt;
    return backupKeySets(*decoded.data);
}

// Takes its arguments by value and hands them to the closure, so the pool thread works on data it
// owns while the caller is suspended.
QCoro::Task<std::optional<BackupKeySets>> keySetsInPool(QByteArray bytes, std::optional<QString> key)
{
    std::function<std::optional<BackupKeySets>()> reading = [bytes = std::move(bytes), key] {
        return keySetsOf(bytes, key);
    };
    return runInPool(std::move(reading));
}

}  // namespace

QString compressionRatioText(qint64 originalBytes, qint64 compressedBytes)
{
    // Also keeps the division below from dividing by zero.
    if (originalBytes < 1)
        return QStringLiteral("0%");
    // The share saved, not the share left. It turns negative when packing made the data larger:
    // 1200 bytes from 1000 gives "-20.0%".
    const double saved = 100.0 - double(compressedBytes) / double(originalBytes) * 100.0;
    return QString::number(saved, 'f', 1) + QLatin1Char('%');
}

QString createBackupFolder(const QString& folder, const QDateTime& at)
{
    // The year comes first and the parts have fixed widths, so sorting the names as text sorts
    // them by time; findPreviousBackup depends on this. 09:30:05 on 1 May 2024 becomes
    // 2024-05-01T09-30-05.
    QString stamp = at.toLocalTime().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'));
    stamp = stamp.section(QLatin1Char('.'), 0, 0);
    const QString base = kBackupFolderPrefix + stamp;
    const QDir parent(folder);
    QString candidate = parent.filePath(base);
    // mkpath also succeeds for a folder that already exists, so without this search two backups
    // made within the same second would share one folder.
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = parent.filePath(base + QStringLiteral("_%1").arg(n));
    if (!QDir().mkpath(candidate))
        throw std::runtime_error(QStringLiteral("The backup folder could not be created.").toStdString());
    return candidate;
}

std::optional<QString> findPreviousBackup(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    // A missing folder simply has no backups yet. One that exists but cannot be listed would look
    // just as empty, so that case is logged.
    if (!dir.isReadable()) {
        logLine(QStringLiteral("LibraryBackupWriter"), QStringLiteral("Backup diff: could not list ") + folder +
                                                           QStringLiteral(": the folder is not readable"));
        return std::nullopt;
    }
    QStringList names = dir.entryList({kBackupFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    // Descending text order puts the latest stamp first, and a name with "_2" ahead of the same
    // stamp without it.
    std::sort(names.begin(), names.end(), std::greater<>());
    for (const QString& name : names)
        if (isFinishedBackup(dir.filePath(name)) && findExportInFolder(dir.filePath(name)))
            return dir.filePath(name);
    return std::nullopt;
}

QCoro::Task<std::optional<BackupKeySets>> readPreviousBackupKeys(QString backupFolder, std::optional<QString> keyText)
{
    // A path refused here counts as having no keys, before the folder is looked into.
    if (!isSafeBackupPath(backupFolder))
        co_return std::nullopt;
    const auto ref = findExportInFolder(lexicalCanonicalPath(backupFolder));
    if (!ref)
        co_return std::nullopt;
    std::optional<QString> key;
    // The key goes along just for an encrypted export. Without one the answer is none, so the
    // caller loses the comparison but not its backup.
    if (ref->encrypted) {
        if (!keyText || keyText->isEmpty())
            co_return std::nullopt;
        key = keyText;
    }
    const BackupFileBytes read = co_await readBackupFileBytes(ref->path);
    if (read.tooLarge)
        co_return std::nullopt;
    if (read.failure) {
        logLine(QStringLiteral("LibraryBackupWriter"),
                QStringLiteral("Backup diff: the previous backup could not be read: ") + *read.failure);
        co_return std::nullopt;
    }
    const std::optional<BackupKeySets> sets = co_await keySetsInPool(read.bytes, key);
    co_return sets;
}

LibraryBackupWriter::LibraryBackupWriter(Dependencies deps) : m_deps(std::move(deps)) {}

void LibraryBackupWriter::reach(const char* step) const
{
    if (m_deps.beforeStep)
        m_deps.beforeStep(step);
}

QCoro::Task<QString> LibraryBackupWriter::backUp(QString folder, BackupTrigger trigger)
{
    std::optional<QString> keyText;
    // An unset preference, or no preferences object, means a plain backup.
    if (m_deps.preferences && kAutoEncryptSetting.stored(*m_deps.preferences).value_or(false)) {
        if (m_deps.databaseKeyText)
            keyText = co_await m_deps.databaseKeyText();
        // Must stop here: writeBackup takes an empty key to mean no encryption and would write the
        // library in plain form although the setting asks for encryption.
        if (!keyText || keyText->isEmpty())
            throw std::runtime_error(
                "The database key could not be read from the keyring, so no encrypted backup was made.");
    }
    // Has to come before the next call, which moves the folder path away and adds a new backup to
    // it.
    const std::optional<QString> previous = findPreviousBackup(folder);
    const QString made = co_await writeBackup(std::move(folder), std::move(keyText), previous, trigger);
    co_return made;
}

QCoro::Task<> LibraryBackupWriter::exportLibraryTo(QString path)
{
    const QDateTime at = m_deps.clock ? m_deps.clock() : QDateTime::currentDateTime();
    Json envelope = co_await buildLibraryEnvelope(*m_deps.database, at);
    const std::optional<QString> noKey;
    const BackupPayload payload = co_await packBackupPayload(std::move(envelope), noKey);
    // What an earlier export to this path left when it was killed.
    removeStaleWriteTemporaries(path);
    writeOrThrow(path, payload.bytes);
}

QCoro::Task<QString> LibraryBackupWriter::writeBackup(QString folder, std::optional<QString> keyText,
                                                      std::optional<QString> previous, BackupTrigger trigger)
{
    // Read once, so the folder name, the envelope and the manifest carry the same moment.
    const QDateTime at = m_deps.clock ? m_deps.clock() : QDateTime::currentDateTime();
    // One backup runs at a time: a folder without its manifest is one that
    // was killed part way.
    removeUnfinishedBackups(folder);
    // Stays outside the try block: if this throws there is no folder of ours to remove.
    const QString made = createBackupFolder(folder, at);
    const bool encrypted = keyText && !keyText->isEmpty();
    const QString exportName = encrypted ? kEncryptedExportName : kPlainExportName;
    std::exception_ptr failure;
    try {
        reach("envelope");
        Json envelope = co_await buildLibraryEnvelope(*m_deps.database, at);
        // Taken before the envelope is moved into packing, after which it can no longer be read.
        const BackupKeySets current = backupKeySets(envelope);
        reach("pack");
        // A named key, not a conditional temporary: GCC 12 destroys such an
        // argument of an awaited call twice, freeing the key text under us.
        const std::optional<QString> packKey = encrypted ? keyText : std::nullopt;
        const BackupPayload payload = co_await packBackupPayload(std::move(envelope), packKey);
        reach("export");
        writeOrThrow(QDir(made).filePath(exportName), payload.bytes);
        std::optional<BackupDiff> diff;
        if (previous) {
            const QString previousFolder = *previous;
            // Reads with this backup's own key. If this one is plain and the previous one
            // encrypted, no keys come back, and the manifest names the previous path but has no
            // diff.
            const std::optional<BackupKeySets> keys = co_await readPreviousBackupKeys(previousFolder, packKey);
            if (keys)
                diff = computeBackupDiff(*keys, current);
        }
        // These totals count table rows, whereas the totals inside the diff count distinct keys,
        // so the two can differ.
        const qint64 episodes = co_await countRows(*m_deps.database, db::tables::libraryEpisodes);
        const qint64 movies = co_await countRows(*m_deps.database, db::tables::libraryMovies);
        const qint64 series = co_await countRows(*m_deps.database, db::tables::indexedSeries);
        Json manifest = Json::object();
        manifest["createdAt"] = exportTimeText(at).toStdString();
        manifest["backupVersion"] = 2;
        manifest["trigger"] = enumKey(trigger).toStdString();
        manifest["totals"] = Json{{"episodes", episodes}, {"movies", movies}, {"series", series}};
        manifest["compression"] =
            Json{{"method", "gzip"},
                 {"originalBytes", payload.jsonBytes},
                 {"compressedBytes", payload.gzipBytes},
                 {"ratio", compressionRatioText(payload.jsonBytes, payload.gzipBytes).toStdString()}};
        manifest["encrypted"] = encrypted;
        manifest["exportFile"] = exportName.toStdString();
        if (diff)
            manifest["diff"] = diff->toJson();
        if (previous)
            manifest["previousBackupPath"] = previous->toStdString();
        reach("manifest");
        // Written last because its presence marks the folder as finished. Written earlier, it
        // would let a run killed during the export pass for a complete backup.
        writeOrThrow(QDir(made).filePath(kManifestName), QByteArray::fromStdString(manifest.dump(2)));
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleanup removes the folder with whatever was written so far, then the caller receives the
    // original exception.
    if (failure) {
        QDir(made).removeRecursively();
        std::rethrow_exception(failure);
    }
    // Reached after a complete backup only, and outside the try block, so a failure to store the
    // flag does not delete the finished folder.
    if (m_deps.preferences)
        co_await kBackupBeforeLockDone.store(*m_deps.preferences, true);
    co_return made;
}

}  // namespace pel::backup
