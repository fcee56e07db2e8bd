// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/DatabaseFiles.h"
#include "database/sqlite/DbLog.h"
#include "core/fs/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace pel::db {

namespace {

const QString kCopySuffix = QStringLiteral(".copying.tmp");

// Copies the database at `source` and its side files to `target`: each under a
// temporary name first, then the side files and last the database renamed into
// place. The database file thus appears only with everything it needs, and a
// copy that fails leaves nothing behind, so the next start tries again.
void copyDatabaseInto(const QString& source, const QString& target, const MoveFileSystem& fs)
{
    QStringList suffixes{QString()};
    for (const char* side : {"-wal", "-shm"})
        if (QFileInfo::exists(source + QLatin1String(side)))
            suffixes << QString::fromLatin1(side);
    QStringList staged, placed;
    auto undo = [&] {
        for (const QString& path : std::as_const(staged) + placed)
            fs.remove(path);
    };
    for (const QString& suffix : std::as_const(suffixes)) {
        const QString temp = target + suffix + kCopySuffix;
        if (QFileInfo::exists(temp))
            fs.remove(temp);  // left by an interrupted start
        if (const FsResult r = fs.copy(source + suffix, temp); !r.ok()) {
            undo();
            throw std::runtime_error(("copy failed: " + r.message()).toStdString());
        }
        staged << temp;
    }
    while (!staged.isEmpty()) {
        const QString temp = staged.takeLast();
        const QString final = temp.chopped(kCopySuffix.size());
        // A side file without its database is a leftover of an earlier try.
        if (final != target && QFileInfo::exists(final))
            fs.remove(final);
        if (const FsResult r = fs.rename(temp, final); !r.ok()) {
            staged << temp;
            undo();
            throw std::runtime_error(("cannot move the copy to " + final + ": " + r.message()).toStdString());
        }
        placed << final;
    }
}

}  // namespace

QString appDataDirectory()
{
    static const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (dir.isEmpty())
        throw std::runtime_error("Unable to get application support directory");
    return dir;
}

DatabaseLocations DatabaseLocations::platform()
{
    DatabaseLocations l;
    l.appDataDir = appDataDirectory();
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty())
        l.documentsDir = docs;
    // Two levels up from the data folder, then the toolkit's default
    // organisation folder of an unconfigured project and the old app folder.
    QDir up(l.appDataDir);
    up.cdUp();
    up.cdUp();
    l.legacyDataDir = up.filePath(QStringLiteral("com.example/korvedo"));
    return l;
}

DatabaseFiles::DatabaseFiles(DatabaseLocations locations, MoveFileSystem fs)
    : m_locations(std::move(locations)), m_fs(std::move(fs))
{}

QString DatabaseFiles::databasePathNoCopy() const
{
    if (m_locations.appDataDir.isEmpty())
        throw std::runtime_error("Unable to get application support directory");
    return QDir(m_locations.appDataDir).filePath(QString::fromLatin1(kDatabaseFileName));
}

std::optional<QString> DatabaseFiles::legacyDocumentsDatabasePath() const
{
    if (!m_locations.documentsDir || m_locations.documentsDir->isEmpty()) {
        dbLog(QStringLiteral("DB: no Documents folder to look for an old database in: no documents directory"));
        return std::nullopt;
    }
    return QDir(*m_locations.documentsDir).filePath(QString::fromLatin1(kDatabaseFileName));
}

QString DatabaseFiles::resolveDatabaseFile() const
{
    const QString dbPath = databasePathNoCopy();
    if (!QDir().mkpath(m_locations.appDataDir))
        throw std::runtime_error("Unable to create application support directory");
    if (QFileInfo::exists(dbPath))
        return dbPath;

    QStringList candidates;
    if (auto docs = legacyDocumentsDatabasePath())
        candidates << *docs;
    if (!m_locations.legacyDataDir.isEmpty())
        candidates << QDir(m_locations.legacyDataDir).filePath(QString::fromLatin1(kDatabaseFileName));

    for (const QString& candidate : std::as_const(candidates)) {
        if (!QFileInfo::exists(candidate))
            continue;
        try {
            copyDatabaseInto(candidate, dbPath, m_fs);
            dbLog(QStringLiteral("PEL: migrated database from ") + candidate + QStringLiteral(" to ") + dbPath);
        } catch (const std::exception& e) {
            dbLog(QStringLiteral("PEL: legacy db migration attempt failed at ") + candidate + QStringLiteral(": ") +
                  QString::fromUtf8(e.what()));
            continue;
        }
        writeFileAtomically(QDir(m_locations.appDataDir).filePath(QString::fromLatin1(kBundleMarkerName)),
                            ("migrated_from:" + candidate + "\n").toUtf8());
        break;
    }
    return dbPath;
}

std::optional<QString> DatabaseFiles::readBundleMigrationMarker() const
{
    try {
        if (m_locations.appDataDir.isEmpty())
            return std::nullopt;
        const QString path = QDir(m_locations.appDataDir).filePath(QString::fromLatin1(kBundleMarkerName));
        QFile file(path);
        if (!file.exists())
            return std::nullopt;
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        if (!removeFile(path).ok())
            return std::nullopt;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("migrated_from:")))
                return line.mid(14).trimmed();
        }
        return QString(QLatin1String(""));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace pel::db
