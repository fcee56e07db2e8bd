// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/ScanSupport.h"

#include "core/work/PoolRun.h"
#include "library/probe/FileRules.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

namespace pel {

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0)
        return std::nullopt;
    FileIdentity id;
    id.identity = QString::number(quint64(st.st_dev), 16) + QLatin1Char(':') + QString::number(quint64(st.st_ino), 16);
    id.linkCount = qint64(st.st_nlink);
    return id;
}

QStringList folderEntryNames(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    return dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
}

namespace SubtitleSidecars {

bool hasSidecarExtension(const QString& fileName)
{
    static const QStringList kExtensions{QStringLiteral(".srt"), QStringLiteral(".ass"), QStringLiteral(".ssa"),
                                         QStringLiteral(".vtt"), QStringLiteral(".smi"), QStringLiteral(".sub")};
    return kExtensions.contains(pathExtension(fileName).toLower());
}

QList<SubtitleSidecar> listForVideo(const QString& videoPath,
                                    const std::function<QStringList(const QString& folder)>& folderNames)
{
    const QFileInfo info(videoPath);
    const QString folder = info.path();
    const QString stem = pathStem(info.fileName()).toLower();
    QList<SubtitleSidecar> found;
    QStringList names = folderNames(folder);
    names.sort();
    for (const QString& name : names) {
        if (!hasSidecarExtension(name))
            continue;
        const QString subStem = pathStem(name).toLower();
        if (subStem != stem && !subStem.startsWith(stem + QLatin1Char('.')))
            continue;
        SubtitleSidecar s;
        s.path = folder + QLatin1Char('/') + name;
        if (subStem != stem)
            s.language = parseSidecarSuffix(pathStem(name).mid(stem.size() + 1)).language;
        found << s;
    }
    return found;
}

QList<SubtitleSidecar> listForVideo(const QString& videoPath)
{
    return listForVideo(videoPath, folderEntryNames);
}

}  // namespace SubtitleSidecars

namespace {
QMutex& putBackMutex()
{
    static QMutex m;
    return m;
}
QHash<QString, QDateTime>& putBackRegistry()
{
    static QHash<QString, QDateTime> r;
    return r;
}
void pruneLocked()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto& r = putBackRegistry();
    for (auto it = r.begin(); it != r.end();)
        it = it.value() <= now ? r.erase(it) : std::next(it);
}
}  // namespace

void pruneRestoredPaths()
{
    QMutexLocker lock(&putBackMutex());
    pruneLocked();
}

void rememberRestoredPath(const QString& path)
{
    if (path.isEmpty())
        return;
    QMutexLocker lock(&putBackMutex());
    pruneLocked();
    putBackRegistry().insert(canonicalPathText(path), QDateTime::currentDateTimeUtc().addSecs(120));
}

bool isPutBackByProgram(const QString& path)
{
    QMutexLocker lock(&putBackMutex());
    if (path.isEmpty() || putBackRegistry().isEmpty())
        return false;
    pruneLocked();
    return putBackRegistry().contains(canonicalPathText(path));
}

QCoro::Task<QSet<QString>> existingUnknownPaths(QStringList paths, ReachabilityCheck unreachableRootFor)
{
    QStringList reachable;
    reachable.reserve(paths.size());
    for (const QString& p : paths)
        if (!unreachableRootFor || !unreachableRootFor(p))
            reachable << p;
    // The set is built where the files are tested: a library's worth of
    // inserts stays off the caller's thread.
    std::function<QSet<QString>()> testing = [reachable = std::move(reachable)]() {
        QSet<QString> out;
        out.reserve(reachable.size());
        for (const QString& p : reachable) {
            struct stat st {};
            const QByteArray native = QFile::encodeName(p);
            if (::lstat(native.constData(), &st) == 0) {
                out.insert(p);
            } else if (errno != ENOENT && errno != ENOTDIR) {
                throw std::runtime_error("Cannot check existence of file");
            }
        }
        return out;
    };
    QSet<QString> existing = co_await runInPool(std::move(testing));
    co_return existing;
}

}  // namespace pel
