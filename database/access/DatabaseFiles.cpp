// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/DatabaseFiles.h"
#include "database/access/DbLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace pel::db {

namespace {

// Replaces `target` with a copy of `source`.
void copyReplacing(const QString& source, const QString& target)
{
    if (QFile::exists(target) && !QFile::remove(target))
        throw std::runtime_error(("cannot replace " + target).toStdString());
    QFile in(source);
    if (!QFile::copy(source, target))
        throw std::runtime_error(("copy failed: " + in.errorString()).toStdString());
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

DatabaseFiles::DatabaseFiles(DatabaseLocations locations) : m_locations(std::move(locations)) {}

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
            copyReplacing(candidate, dbPath);
            for (const char* suffix : {"-wal", "-shm"}) {
                const QString side = candidate + QLatin1String(suffix);
                if (QFileInfo::exists(side))
                    copyReplacing(side, dbPath + QLatin1String(suffix));
            }
            dbLog(QStringLiteral("PEL: migrated database from ") + candidate + QStringLiteral(" to ") + dbPath);
        } catch (const std::exception& e) {
            dbLog(QStringLiteral("PEL: legacy db migration attempt failed at ") + candidate + QStringLiteral(": ") +
                  QString::fromUtf8(e.what()));
            continue;
        }
        QSaveFile marker(QDir(m_locations.appDataDir).filePath(QString::fromLatin1(kBundleMarkerName)));
        if (marker.open(QIODevice::WriteOnly)) {
            marker.write(("migrated_from:" + candidate + "\n").toUtf8());
            marker.commit();
        }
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
        if (!QFile::remove(path))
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
