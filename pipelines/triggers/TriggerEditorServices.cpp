// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/TriggerEditorServices.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"

#include <QDir>
#include <QPointer>

namespace pel {

std::optional<RemovableDrive> AttachedDrives::find(const QString& serial, int partition) const
{
    const QString wanted = serial.trimmed();
    for (const RemovableDrive& d : m_drives)
        if (d.serial.trimmed().compare(wanted, Qt::CaseInsensitive) == 0 &&
            (partition == 0 || d.partition == partition))
            return d;
    return std::nullopt;
}

LibraryRootsLive::LibraryRootsLive(std::shared_ptr<db::AppDatabase> database, QObject* parent)
    : QObject(parent), m_database(std::move(database))
{
    m_database->onTableChanges(this, db::tables::libraryRoots, std::nullopt, [this] { reload(); });
    reload();
}

LibraryRootsLive::LibraryRootsLive(std::optional<QStringList> paths, QObject* parent)
    : QObject(parent), m_paths(std::move(paths))
{}

QCoro::Task<> LibraryRootsLive::reload()
{
    QPointer<LibraryRootsLive> self(this);
    const int generation = ++m_generation;
    const std::shared_ptr<db::AppDatabase> database = m_database;
    QList<db::LibraryRoot> roots;
    QString failure;
    try {
        roots = co_await database->allLibraryRoots();
    } catch (const std::exception& e) {
        failure = errorText(e);
        logLine(QStringLiteral("LibraryRootsLive"), failure);
    }
    if (!self || generation != m_generation)
        co_return;
    if (!failure.isEmpty()) {
        m_error = failure;
        emit changed();
        co_return;
    }
    setRows(roots);
}

void LibraryRootsLive::setRows(QList<db::LibraryRoot> rows)
{
    QStringList paths;
    for (const db::LibraryRoot& r : rows)
        paths << r.path;
    m_rows = std::move(rows);
    m_error.clear();
    setPaths(paths);
}

bool isOutsideLibrary(const QString& folder, const QStringList& roots)
{
    if (folder.isEmpty())
        return false;
    const QString f = QDir::cleanPath(folder);
    for (const QString& root : roots) {
        if (root.isEmpty())
            continue;
        const QString r = QDir::cleanPath(root);
        if (f == r || f.startsWith(r.endsWith(u'/') ? r : r + u'/'))
            return false;
    }
    return true;
}

}  // namespace pel
