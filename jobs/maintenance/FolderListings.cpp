// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/FolderListings.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFuture>

namespace pel {

namespace {

QHash<QString, QStringList> listFolders(const QStringList& folders)
{
    QHash<QString, QStringList> out;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        out.insert(folder, dir.exists() ? dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::NoSort)
                                        : QStringList());
    }
    return out;
}

}  // namespace

QCoro::Task<> FolderListings::ensureListed(QStringList folders)
{
    QStringList unlisted;
    for (const QString& folder : folders)
        if (!m_names.contains(folder) && !unlisted.contains(folder))
            unlisted.append(folder);
    if (unlisted.isEmpty())
        co_return;
    std::function<QHash<QString, QStringList>()> listing = [unlisted] { return listFolders(unlisted); };
    const QHash<QString, QStringList> listed = co_await runInPool(std::move(listing));
    m_names.insert(listed);
    m_listings += int(listed.size());
}

}  // namespace pel
