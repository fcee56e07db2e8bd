// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/RecursiveWatcher.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pel {

namespace {

// IN_MOVE_SELF tells when the root itself is moved away; a subfolder's move
// is seen in its parent.
constexpr std::uint32_t kFolderMask = IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE |
                                      IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;
// Events of folders whose watch is not merged yet wait at most this many.
constexpr int kHeldEventLimit = 20000;

int systemAddWatch(int fd, const QByteArray& path, std::uint32_t mask)
{
    return ::inotify_add_watch(fd, path.constData(), mask);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

struct RecursiveWatcher::Shared {
    int fd = -1;
    Options options;
    std::atomic<int> count{0};
    std::atomic<bool> stopped{false};
    ~Shared()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct RecursiveWatcher::TreeResult {
    QList<QPair<int, QString>> watched;
    QList<WatchEvent> found;
    bool rootFailed = false;
    QString rootError;
    QStringList failures;
    bool limit = false;
    bool systemLimit = false;
};

RecursiveWatcher::RecursiveWatcher(QString root, Options options, QObject* parent)
    : QObject(parent), m_root(std::move(root)), m_shared(std::make_shared<Shared>())
{
    while (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
    if (!options.addWatch)
        options.addWatch = systemAddWatch;
    m_shared->options = std::move(options);
}

RecursiveWatcher::~RecursiveWatcher()
{
    *m_alive = false;
    stop();
}

void RecursiveWatcher::stop()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_shared)
        m_shared->stopped = true;
    // Pool work still holding the descriptor closes it when it ends.
    m_shared.reset();
    m_paths.clear();
}

RecursiveWatcher::TreeResult RecursiveWatcher::addTree(std::shared_ptr<Shared> shared, QString folder, bool listFiles)
{
    TreeResult result;
    const Options& options = shared->options;
    QStringList pending{folder};
    bool first = true;
    while (!pending.isEmpty()) {
        if (shared->stopped)
            break;
        const QString current = pending.takeLast();
        const bool isTop = first;
        first = false;
        if (!isTop && options.skipFolder && options.skipFolder(current))
            continue;
        if (options.maxWatches > 0 && shared->count.load() >= options.maxWatches) {
            result.limit = true;
            break;
        }
        const QByteArray encoded = QFile::encodeName(current);
        errno = 0;
        const int wd = options.addWatch(shared->fd, encoded, kFolderMask);
        if (wd < 0) {
            const int error = errno;
            if (error == ENOSPC) {
                result.limit = true;
                result.systemLimit = true;
                break;
            }
            if (isTop) {
                result.rootFailed = true;
                result.rootError = systemError(error);
                break;
            }
            // A folder that vanished meanwhile is no failure.
            if (error != ENOENT && error != ENOTDIR)
                result.failures.append(current + QStringLiteral(": ") + systemError(error));
            continue;
        }
        ++shared->count;
        result.watched.append({wd, current});
        DIR* dir = ::opendir(encoded.constData());
        if (!dir)
            continue;
        while (dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            const QString child = current + QLatin1Char('/') + QFile::decodeName(name);
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                const QByteArray path = QFile::encodeName(child);
                if (::lstat(path.constData(), &st) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_DIR) {
                pending.append(child);
                if (listFiles)
                    result.found.append({WatchEvent::Kind::created, child, true});
            } else if (listFiles) {
                result.found.append({WatchEvent::Kind::created, child, false});
            }
        }
        ::closedir(dir);
    }
    return result;
}

QCoro::Task<bool> RecursiveWatcher::start()
{
    if (m_started)
        co_return m_shared != nullptr;
    m_started = true;
    QPointer<RecursiveWatcher> self(this);
    std::shared_ptr<Shared> shared = m_shared;
    if (!shared)
        co_return false;
    shared->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (shared->fd < 0) {
        emit error(QStringLiteral("could not start watching: ") + systemError(errno));
        co_return false;
    }
    m_notifier = new QSocketNotifier(shared->fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    const QString root = m_root;
    std::function<TreeResult()> adding = [shared, root] { return addTree(shared, root, false); };
    const TreeResult result = co_await runInPool(std::move(adding));
    if (!self || m_shared != shared)
        co_return false;
    if (result.rootFailed) {
        emit error(QStringLiteral("could not watch ") + root + QStringLiteral(": ") + result.rootError);
        co_return false;
    }
    merge(result, false);
    co_return true;
}

void RecursiveWatcher::merge(const TreeResult& result, bool reportFound)
{
    // Grown once: a tree of many folders otherwise rehashes on the
    // interface thread several times over.
    m_paths.reserve(m_paths.size() + result.watched.size());
    for (const auto& [wd, path] : result.watched) {
        // A folder reached twice (made while its parent was being listed)
        // has one descriptor; it counts once.
        if (m_paths.contains(wd) && m_shared)
            --m_shared->count;
        m_paths.insert(wd, path);
    }
    if (!result.failures.isEmpty()) {
        QString text = QStringLiteral("could not watch ") + result.failures.first();
        if (result.failures.size() > 1)
            text += QStringLiteral(" (and %1 more folders)").arg(result.failures.size() - 1);
        emit error(text);
    }
    if (result.limit && !m_limitReported) {
        m_limitReported = true;
        emit watchLimit(result.systemLimit);
    }
    if (reportFound && !result.found.isEmpty())
        emit events(result.found);
    if (!m_held.isEmpty()) {
        QList<RawWatchEvent> held;
        held.swap(m_held);
        handle(held);
    }
}

void RecursiveWatcher::watchNewFolder(const QString& folder)
{
    std::shared_ptr<Shared> shared = m_shared;
    if (!shared)
        return;
    if (shared->options.skipFolder && shared->options.skipFolder(folder))
        return;
    QPointer<RecursiveWatcher> self(this);
    std::function<TreeResult()> adding = [shared, folder] { return addTree(shared, folder, true); };
    QCoro::connect(runInPool(std::move(adding)), this, [self, shared](const TreeResult& result) {
        if (self && self->m_shared == shared)
            self->merge(result, true);
    });
}

void RecursiveWatcher::readEvents()
{
    if (!m_shared)
        return;
    const int fd = m_shared->fd;
    QList<RawWatchEvent> raw;
    bool overflow = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            raw.append({e->wd, e->mask, e->cookie, e->len ? QFile::decodeName(e->name) : QString()});
        }
    }
    if (overflow)
        emit error(QStringLiteral("the system's event queue overflowed, so some changes under ") + m_root +
                   QStringLiteral(" were missed"));
    handle(raw);
}

void RecursiveWatcher::handle(const QList<RawWatchEvent>& raw)
{
    QList<WatchEvent> out;
    QHash<std::uint32_t, QString> movedAway;
    bool rootLost = false;
    for (const RawWatchEvent& e : raw) {
        if (e.mask & (IN_IGNORED | IN_MOVE_SELF)) {
            const auto own = m_paths.constFind(e.wd);
            if (own != m_paths.constEnd() && own.value() == m_root)
                rootLost = true;
            if (e.mask & IN_IGNORED)
                forgetDescriptor(e.wd);
            continue;
        }
        const auto found = m_paths.constFind(e.wd);
        if (found == m_paths.constEnd()) {
            if (m_held.size() < kHeldEventLimit)
                m_held.append(e);
            continue;
        }
        if (e.name.isEmpty())
            continue;
        const QString path = found.value() + QLatin1Char('/') + e.name;
        const bool isFolder = (e.mask & IN_ISDIR) != 0;
        if (e.mask & IN_CREATE) {
            out.append({WatchEvent::Kind::created, path, isFolder});
            if (isFolder)
                watchNewFolder(path);
        } else if (e.mask & IN_MOVED_TO) {
            out.append({WatchEvent::Kind::movedIn, path, isFolder});
            if (isFolder) {
                const auto from = movedAway.constFind(e.cookie);
                if (from != movedAway.constEnd()) {
                    renameUnder(from.value(), path);
                    movedAway.remove(e.cookie);
                } else {
                    watchNewFolder(path);
                }
            }
        } else if (e.mask & IN_MOVED_FROM) {
            out.append({WatchEvent::Kind::movedOut, path, isFolder});
            if (isFolder)
                movedAway.insert(e.cookie, path);
        } else if (e.mask & IN_CLOSE_WRITE) {
            out.append({WatchEvent::Kind::closedWrite, path, false});
        } else if (e.mask & IN_MODIFY) {
            if (!isFolder)
                out.append({WatchEvent::Kind::written, path, false});
        } else if (e.mask & IN_DELETE) {
            out.append({WatchEvent::Kind::deleted, path, isFolder});
        }
    }
    // Folders moved out of the tree: their watches would report on places
    // that are no longer here.
    for (const QString& gone : std::as_const(movedAway))
        forgetUnder(gone);
    if (!out.isEmpty())
        emit events(out);
    if (rootLost && m_shared)
        endAfterRootLoss();
}

void RecursiveWatcher::endAfterRootLoss()
{
    // This may run inside the notifier's own signal: it is let go of later.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_shared->stopped = true;
    m_shared.reset();
    m_paths.clear();
    m_held.clear();
    emit ended();
}

void RecursiveWatcher::forgetDescriptor(int wd)
{
    // The cap counts the watches held now, not every one ever made.
    if (m_paths.remove(wd) && m_shared)
        --m_shared->count;
}

void RecursiveWatcher::forgetUnder(const QString& folder)
{
    const QString prefix = folder + QLatin1Char('/');
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (it.value() == folder || it.value().startsWith(prefix)) {
            if (m_shared) {
                ::inotify_rm_watch(m_shared->fd, it.key());
                --m_shared->count;
            }
            it = m_paths.erase(it);
        } else {
            ++it;
        }
    }
}

void RecursiveWatcher::renameUnder(const QString& from, const QString& to)
{
    const QString prefix = from + QLatin1Char('/');
    for (auto it = m_paths.begin(); it != m_paths.end(); ++it) {
        if (it.value() == from)
            it.value() = to;
        else if (it.value().startsWith(prefix))
            it.value() = to + it.value().mid(from.size());
    }
}

}  // namespace pel
