// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/ScanSupport.h"

#include "core/work/PoolRun.h"
#include "library/probe/FileRules.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace pel {

// Answers a scan's questions about files on disk: which names share one file, which subtitles
// belong to a video, which paths exist, and which ones the program has just put back. The lookups
// block, and only existingUnknownPaths moves its work to the pool. Identities come from stat,
// which follows links, so a symbolic link gets the identity of its target. The put-back table is
// shared by the whole process and is reached under a single mutex.
std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0)
        return std::nullopt;
    return fileIdentityOf(quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_nlink));
}

FileIdentity fileIdentityOf(quint64 device, quint64 inode, qint64 linkCount)
{
    FileIdentity id;
    // Device 2049 and inode 255 give "801:ff". Hard links to one file share both numbers and so
    // the same text.
    id.identity = QString::number(device, 16) + QLatin1Char(':') + QString::number(inode, 16);
    id.linkCount = linkCount;
    return id;
}

QStringList folderEntryNames(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // System brings in links that lead nowhere as well as special files. The order is left open
    // because listForVideo sorts when it has to.
    return dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
}

QStringList sidecarNamesIn(const QString& folder)
{
    QStringList found;
    const QByteArray native = QFile::encodeName(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return found;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        const QString name = QFile::decodeName(raw);
        // Tested before any status call, so a folder full of videos costs little more than reading
        // its names.
        if (!SubtitleSidecars::hasSidecarExtension(name))
            continue;
        // A name that is not valid text leads to nothing; listings by name leave it out.
        if (name.contains(QChar::ReplacementCharacter) && QFile::encodeName(name) != QByteArrayView(raw))
            continue;
        // As folderEntryNames: anything but a folder (through links), and links that lead nowhere.
        bool listed = entry->d_type == DT_REG;
        // Links need a look at their target, and some file systems report no type at all, so both
        // go through the status call.
        if (!listed && entry->d_type != DT_DIR) {
            struct stat st {};
            // Following the link fails when its target is gone; the second call looks at the link
            // itself and keeps it.
            if (::fstatat(fd, raw, &st, 0) == 0)
                listed = !S_ISDIR(st.st_mode);
            else
                listed = ::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        }
        if (listed)
            found << name;
    }
    ::closedir(dir);
    return found;
}

namespace SubtitleSidecars {

namespace {

// The first dot-separated part after the video's stem, when it has two or
// three characters: "pt.br" reads "pt", "forced" reads none. Looser than the
// sweep's pick of the best sidecar, which wants the language part alone.
std::optional<QString> sidecarLanguage(const QString& rest)
{
    // The rest begins with a dot, as in ".en.forced"; skipping empty parts makes "en" the first
    // one.
    const QStringList parts = rest.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.front().size() < 2 || parts.front().size() > 3)
        return std::nullopt;
    return parts.front().toLower();
}

}  // namespace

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
    const QString videoStem = pathStem(info.fileName());
    const QString stem = videoStem.toLower();
    QList<SubtitleSidecar> found;
    // Taken by value but still sharing its data; the const iterators below keep the check from
    // making a copy.
    QStringList names = folderNames(folder);
    // A scan hands each video of a folder the same names, sorted once: a
    // sort here would copy them for every video.
    if (!std::is_sorted(names.cbegin(), names.cend()))
        names.sort();
    for (const QString& name : names) {
        if (!hasSidecarExtension(name))
            continue;
        const QString subStem = pathStem(name).toLower();
        // The dot keeps neighbours apart: for "Movie.mkv", "movie.en.srt" matches and "Movie2.srt"
        // does not.
        if (subStem != stem && !subStem.startsWith(stem + QLatin1Char('.')))
            continue;
        SubtitleSidecar s;
        s.path = folder + QLatin1Char('/') + name;
        // An exact stem match has no room for a language, so it stays unset.
        if (subStem != stem)
            s.language = sidecarLanguage(pathStem(name).mid(videoStem.size()));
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
// Maps the canonical text of a path to the UTC time at which its entry expires.
QHash<QString, QDateTime>& putBackRegistry()
{
    static QHash<QString, QDateTime> r;
    return r;
}
// The caller must hold the mutex. Locking it again here would deadlock, as QMutex is not recursive
// by default.
void pruneLocked()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto& r = putBackRegistry();
    // Erasing gives the next valid iterator, so the loop must not advance as well.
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
    // Restoring the same path again replaces the entry and starts its 120 s anew.
    putBackRegistry().insert(canonicalPathText(path), QDateTime::currentDateTimeUtc().addSecs(120));
}

bool isPutBackByProgram(const QString& path)
{
    QMutexLocker lock(&putBackMutex());
    // With nothing remembered, the path need not be made canonical at all.
    if (path.isEmpty() || putBackRegistry().isEmpty())
        return false;
    // Expired entries go first, so being in the table is the whole answer. A hit stays there and
    // can be asked for again until it expires.
    pruneLocked();
    return putBackRegistry().contains(canonicalPathText(path));
}

bool pathExistsOnDisk(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // lstat looks at the link itself, so a dangling link counts as existing.
    if (::lstat(native.constData(), &st) == 0)
        return true;
    // Only these two errors prove that the path is absent. Others, such as a denied folder, leave
    // it open, and answering false would pass a present file off as gone.
    if (errno != ENOENT && errno != ENOTDIR)
        throw std::runtime_error("Cannot check existence of file");
    return false;
}

QCoro::Task<QSet<QString>> existingUnknownPaths(QStringList paths, ReachabilityCheck unreachableRootFor)
{
    QStringList reachable;
    reachable.reserve(paths.size());
    // The check returns a value when the storage is unreachable, and without a check every path is
    // tested. A path left out here is also absent from the result, so absence alone does not mean
    // the file was deleted.
    for (const QString& p : paths)
        if (!unreachableRootFor || !unreachableRootFor(p))
            reachable << p;
    // The set is built where the files are tested: a library's worth of
    // inserts stays off the caller's thread.
    std::function<QSet<QString>()> testing = [reachable = std::move(reachable)]() {
        QSet<QString> out;
        out.reserve(reachable.size());
        // A failed test throws out of the loop, so no partial set is returned.
        for (const QString& p : reachable)
            if (pathExistsOnDisk(p))
                out.insert(p);
        return out;
    };
    QSet<QString> existing = co_await runInPool(std::move(testing));
    co_return existing;
}

}  // namespace pel
