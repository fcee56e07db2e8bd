// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/watch/LibraryRootWatcher.h"

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "library/probe/FileRules.h"
#include "library/scan/LibraryScanController.h"
#include "library/storage/StorageProbe.h"

namespace pel {

namespace {

void say(const QString& message)
{
    logLine(QStringLiteral("LibraryRootWatcher"), message);
}

}  // namespace

bool isRelevantRootEvent(const WatchEvent& event, const std::function<bool(const QString&)>& isScanSkippedPath)
{
    if (event.kind != WatchEvent::Kind::created && event.kind != WatchEvent::Kind::movedIn)
        return false;
    if (isScanSkippedPath(event.path))
        return false;
    if (event.isFolder)
        return !isScanSkippedPath(event.path + QLatin1Char('/'));
    const QString extension = pathExtension(event.path).toLower();
    if (extension.isEmpty() || isBlockedExtension(extension))
        return false;
    const QString kind = mediaKindForExtension(extension);
    return kind == QLatin1String("video") || kind == QLatin1String("image") || kind == QLatin1String("audio");
}

std::function<QCoro::Task<>(qint64)> libraryRootScan(db::AppDatabase& database, LibraryScanController& scans)
{
    QPointer<LibraryScanController> guarded(&scans);
    db::AppDatabase* data = &database;
    return [data, guarded](qint64 id) -> QCoro::Task<> {
        const std::optional<db::LibraryRoot> root = co_await data->libraryRootById(id);
        if (!root || !guarded)
            co_return;
        co_await guarded->scanLibraryRoot(*root);
    };
}

LibraryRootWatcher::LibraryRootWatcher(LibraryRootWatcherOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    if (!m_options.isNetworkPath)
        m_options.isNetworkPath = [](const QString& path) { return pel::isNetworkPath(path); };
    if (!m_options.isScanSkippedPath)
        m_options.isScanSkippedPath = [](const QString& path) { return pel::isScanSkippedPath(path); };
    if (!m_options.clock)
        m_options.clock = std::make_shared<db::SteadyWatchClock>();
}

LibraryRootWatcher::~LibraryRootWatcher()
{
    *m_alive = false;
    stopAll();
}

void LibraryRootWatcher::followRoots(db::AppDatabase& database)
{
    m_followed = std::make_unique<db::WatchedRows<db::LibraryRoot>>(database);
    db::WatchedRows<db::LibraryRoot>* rows = m_followed.get();
    connect(&rows->watch(), &db::TableWatch::loaded, this, [this, rows] {
        QList<WatchedRootPath> roots;
        for (const db::LibraryRoot& r : rows->rows())
            roots.append({r.id, r.path});
        reconcile(roots);
    });
    connect(&rows->watch(), &db::TableWatch::loadFailed, this,
            [](const QString& error) { say(QStringLiteral("cannot read the library roots: ") + error); });
    rows->start();
}

void LibraryRootWatcher::stopAll()
{
    m_followed.reset();
    const QList<qint64> ids = m_roots.keys();
    for (qint64 id : ids)
        stopWatching(id);
}

void LibraryRootWatcher::reconcile(const QList<WatchedRootPath>& roots)
{
    QHash<qint64, QString> wanted;
    for (const WatchedRootPath& r : roots) {
        if (!m_options.isNetworkPath(r.path))
            wanted.insert(r.id, r.path);
    }
    const QList<qint64> watched = m_roots.keys();
    for (qint64 id : watched) {
        const auto it = wanted.constFind(id);
        if (it == wanted.constEnd() || it.value() != m_roots.value(id).path)
            stopWatching(id);
    }
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        if (!m_roots.contains(it.key()))
            watchRoot(it.key(), it.value());
    }
}

void LibraryRootWatcher::watchRoot(qint64 id, const QString& path)
{
    if (m_roots.contains(id))
        stopWatching(id);
    Root root;
    root.path = path;
    try {
        RecursiveWatcher::Options options;
        const std::function<bool(const QString&)> skipped = m_options.isScanSkippedPath;
        // The skip rules name a folder by what lies in it ("/.Trash/").
        options.skipFolder = [skipped](const QString& folder) {
            return skipped(folder) || skipped(folder + QLatin1Char('/'));
        };
        options.maxWatches = m_options.folderCap;
        options.addWatch = m_options.addWatch;
        auto* watcher = new RecursiveWatcher(path, std::move(options), this);
        root.watcher = watcher;
        connect(watcher, &RecursiveWatcher::events, this,
                [this, id](const QList<WatchEvent>& events) { onRootEvents(id, events); });
        connect(watcher, &RecursiveWatcher::error, this, [this, id](const QString& error) {
            const auto it = m_roots.find(id);
            if (it == m_roots.end())
                return;
            it->lastError = error;
            // A subfolder that cannot be watched, or a missed burst of
            // events; the rest of the tree stays watched.
            if (it->watcher && it->watcher->watchCount() > 0)
                say(it->path + QStringLiteral(": ") + error);
        });
        const int cap = m_options.folderCap;
        connect(watcher, &RecursiveWatcher::watchLimit, this, [this, id, cap](bool systemLimit) {
            onRootWatchError(id, systemLimit ? QStringLiteral("the system's limit of folder watches is reached "
                                                              "(fs.inotify.max_user_watches)")
                                             : QStringLiteral("more than %1 folders to watch").arg(cap));
        });
        connect(watcher, &RecursiveWatcher::ended, this, [this, id] { onRootWatchDone(id); });
        m_roots.insert(id, root);
        startRoot(id, QPointer<RecursiveWatcher>(watcher));
    } catch (const std::exception& e) {
        say(QStringLiteral("cannot watch ") + path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        if (root.watcher)
            root.watcher->deleteLater();
        m_roots.remove(id);
    }
}

QCoro::Task<> LibraryRootWatcher::startRoot(qint64 id, QPointer<RecursiveWatcher> watcher)
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool started = co_await watcher->start();
    if (!*alive || !watcher)
        co_return;
    const auto it = m_roots.constFind(id);
    if (it == m_roots.constEnd() || it->watcher != watcher)
        co_return;
    if (!started) {
        onRootWatchError(id, it->lastError.isEmpty() ? QStringLiteral("the folder cannot be watched") : it->lastError);
        emit rootWatchStarted(id, false);
        co_return;
    }
    emit rootWatchStarted(id, true);
}

void LibraryRootWatcher::stopWatching(qint64 id)
{
    const auto it = m_roots.find(id);
    if (it == m_roots.end())
        return;
    if (it->timer) {
        // This may run inside the timer's own call: it goes after that.
        it->timer->stop();
        QMetaObject::invokeMethod(
            this, [timer = std::move(it->timer)] {}, Qt::QueuedConnection);
    }
    if (RecursiveWatcher* watcher = it->watcher) {
        // This may run inside one of the watcher's own signals.
        disconnect(watcher, nullptr, this, nullptr);
        watcher->deleteLater();
    }
    m_roots.erase(it);
}

QString LibraryRootWatcher::watchedPath(qint64 id) const
{
    return m_roots.value(id).path;
}

int LibraryRootWatcher::watchedFolderCount(qint64 id) const
{
    const auto it = m_roots.constFind(id);
    return it != m_roots.constEnd() && it->watcher ? it->watcher->watchCount() : 0;
}

bool LibraryRootWatcher::scanPending(qint64 id) const
{
    const auto it = m_roots.constFind(id);
    return it != m_roots.constEnd() && it->timer && it->timer->isActive();
}

void LibraryRootWatcher::onRootEvents(qint64 id, const QList<WatchEvent>& events)
{
    const auto it = m_roots.find(id);
    if (it == m_roots.end())
        return;
    bool relevant = false;
    for (const WatchEvent& e : events) {
        if (isRelevantRootEvent(e, m_options.isScanSkippedPath)) {
            relevant = true;
            break;
        }
    }
    if (!relevant)
        return;
    if (!it->timer)
        it->timer = m_options.clock->timer([this, id] { runScan(id); });
    it->timer->start(m_options.quietTime);
}

void LibraryRootWatcher::runScan(qint64 id)
{
    const auto it = m_roots.find(id);
    if (it == m_roots.end())
        return;
    if (!m_options.scanRoot)
        return;
    emit scanStarted(id);
    [](std::function<QCoro::Task<>(qint64)> scan, qint64 id, QPointer<LibraryRootWatcher> self) -> QCoro::Task<> {
        try {
            co_await scan(id);
        } catch (const std::exception& e) {
            say(QStringLiteral("scan of root %1 failed: %2").arg(id).arg(QString::fromUtf8(e.what())));
        }
        if (self)
            emit self->scanFinished(id);
    }(m_options.scanRoot, id, QPointer<LibraryRootWatcher>(this));
}

void LibraryRootWatcher::onRootWatchError(qint64 id, const QString& error)
{
    const auto it = m_roots.constFind(id);
    if (it == m_roots.constEnd())
        return;
    say(QStringLiteral("watch on ") + it->path + QStringLiteral(" ended: ") + error);
    stopWatching(id);
}

void LibraryRootWatcher::onRootWatchDone(qint64 id)
{
    stopWatching(id);
}

}  // namespace pel
