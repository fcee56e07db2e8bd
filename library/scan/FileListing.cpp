// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/FileListing.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace pel {

// Lists the regular files below a root in pieces through POSIX directory calls, and sets apart
// entries whose raw names do not survive decoding to text and back. A pull hands out files already
// found and reads another folder only when none are left; folders met on the way wait on a stack.
// Names that fail to decode are gathered across folders and leave with the next piece.
bool isUndecodablePath(const QString& listedPath)
{
    // U+FFFD can be a genuine character in a name, so the disk is asked before the path counts as
    // undecodable.
    return listedPath.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(listedPath);
}

QStringList undecodableNamesIn(const QString& folder)
{
    QStringList found;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return found;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (dirent* entry = ::readdir(dir)) {
        const QString decoded = QFile::decodeName(entry->d_name);
        if (decoded.contains(QChar::ReplacementCharacter) &&
            QFile::encodeName(decoded) != QByteArrayView(entry->d_name))
            found << prefix + decoded;
    }
    ::closedir(dir);
    return found;
}

namespace {
QDateTime fromTimespec(const struct timespec& ts)
{
    // Cut to whole milliseconds: 5 s and 1999999 ns give 5001.
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000, Qt::UTC);
}
}  // namespace

FileListing::FileListing(QString root) : m_root(std::move(root))
{
    // Child paths add their own separator; the size test keeps a root of "/" from becoming empty.
    while (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
}

std::optional<QString> FileListing::open()
{
    ListingPiece piece;
    listFolder(m_root, piece, true);
    // Set even after a failure, so a later pull finds nothing queued and reports done instead of
    // trying the root again.
    m_opened = true;
    return m_rootError;
}

void FileListing::listFolder(const QString& folder, ListingPiece& piece, bool isRoot)
{
    const QByteArray native = QFile::encodeName(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir) {
        const QString error = folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        if (isRoot)
            m_rootError = error;
        else
            piece.errors << error;
        return;
    }
    // The descriptor belongs to the directory stream and is closed by closedir, so it must not be
    // closed separately.
    const int fd = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const QString decoded = QFile::decodeName(name);
        const QString path = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + decoded;
        // Invalid bytes decode to U+FFFD; such a path names something else, or nothing.
        if (decoded.contains(QChar::ReplacementCharacter) && QFile::encodeName(decoded) != QByteArrayView(name)) {
            m_undecodable << path;
            continue;
        }
        if (entry->d_type == DT_DIR) {
            m_folders.push_back(path);
            continue;
        }
        // Some file systems do not fill in the type; those entries go on to the status call, while
        // links and devices stop here.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        struct stat st {};
        // Without the no-follow flag, a link of unknown type would be judged by its target and
        // could lead the walk out of the tree or round in a loop.
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            m_folders.push_back(path);
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        m_pending.push_back({path, qint64(st.st_size), fromTimespec(st.st_mtim), fromTimespec(st.st_ctim), std::nullopt,
                             quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_nlink)});
    }
    ::closedir(dir);
}

ListingPiece FileListing::pull(int max)
{
    ListingPiece piece;
    if (!m_opened)
        open();
    while (int(piece.files.size()) < max) {
        if (!m_pending.empty()) {
            // Taken from the end so that nothing has to shift: with 5 waiting and room for 3, the
            // last three leave and two stay.
            const int take = std::min<int>(max - int(piece.files.size()), int(m_pending.size()));
            std::move(m_pending.end() - take, m_pending.end(), std::back_inserter(piece.files));
            m_pending.resize(m_pending.size() - size_t(take));
            continue;
        }
        // A piece filled exactly by the last files comes back with done still false; the next pull
        // is then empty and done.
        if (m_folders.empty()) {
            piece.done = true;
            break;
        }
        const QString next = m_folders.back();
        m_folders.pop_back();
        listFolder(next, piece, false);
    }
    piece.undecodable = std::exchange(m_undecodable, {});
    return piece;
}

}  // namespace pel
