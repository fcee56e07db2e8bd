// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/originals/OwnFolders.h"

#include "core/fs/SiblingPath.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pel {

QString trashDayFolderName(const QDateTime& time)
{
    const QDate d = time.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString trashFolderFor(const QString& path, const QStringList& roots)
{
    const QString file = QDir::cleanPath(path);
    const QString parent = QFileInfo(file).path();
    QString chosen;
    for (const QString& root : roots) {
        const QString r = QDir::cleanPath(root);
        if (r.isEmpty())
            continue;
        const QString prefix = r.endsWith(u'/') ? r : r + u'/';
        const bool holds = file.startsWith(prefix) || r == parent;
        if (holds && r.size() > chosen.size())
            chosen = r;
    }
    if (chosen.isEmpty())
        chosen = parent;
    return (chosen.endsWith(u'/') ? chosen : chosen + u'/') + QStringLiteral(".pel-trash");
}

QCoro::Task<QString> moveToOriginalsFolder(QString path, QString fileName)
{
    std::function<QString()> move = [path, fileName]() -> QString {
        const QString folder = QFileInfo(path).path() + QStringLiteral("/_originals");
        if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
            throw PelError(QStringLiteral("Could not create the folder %1").arg(folder));
        const QString target = uniqueSiblingPath(folder + u'/' + fileName);
        QFile file(path);
        if (!file.rename(target))
            throw PelError(QStringLiteral("Could not move %1 to %2: %3").arg(path, target, file.errorString()));
        return target;
    };
    const QString target = co_await runInPool(std::move(move));
    co_return target;
}

const QRegularExpression& ownFoldersPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[\\\\/](_originals|\\.pel-trash|\\.pel_trash)[\\\\/]"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

}  // namespace pel
