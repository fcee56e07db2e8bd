// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pictures/ThumbnailService.h"

#include "core/fs/DiskSpace.h"
#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace pel {

namespace thumbnails {

// Draws picture tiles in the order of need and keeps small copies of the pictures on disk. Tiles
// register interest in a path, and that count decides which waiting loads and queued thumbnails
// may start, so interest has to be registered before either is scheduled. Loads go ahead of
// thumbnails: each finished load pumps its own queue first, then the thumbnail queue. A thumbnail
// passes from a look at the disk through a free-space check to decoding, encoding and writing. The
// disk work runs on pool threads with copied data, while queues and counters stay with the
// service, and coroutines that may outlast it recheck a guarded pointer after waiting.
const QString kLog = QStringLiteral("ThumbnailService");

// The result of one tile load, awaited by whoever scheduled it.
struct TileOutcome {
    bool done = false;
    QImage image;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    // Callers set the image or the error beforehand, because a waiter reads them once done is
    // true. The handle is taken out as it is used, so a second call can't resume the same
    // coroutine twice. With nobody waiting yet, the flag alone lets a later co_await go straight
    // on.
    void complete()
    {
        done = true;
        if (const std::coroutine_handle<> h = std::exchange(waiter, {}))
            // Resumed from the event loop, never inside the bookkeeping that finished it.
            QTimer::singleShot(0, qApp, [h] { h.resume(); });
    }
};

// Holds no ownership: the awaiting frame keeps the outcome alive. A shared
// pointer in a co_awaited temporary is released twice by GCC 12, the second
// time after the task that owned the outcome had already freed it.
struct TileAwaiter {
    TileOutcome* outcome;
    bool await_ready() const noexcept { return outcome->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { outcome->waiter = h; }
    QImage await_resume()
    {
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        return outcome->image;
    }
};

// What a look at the disk found for one picture before its thumbnail is made.
struct KeptThumbnailLook {
    std::optional<QString> key;  // none: the picture is gone
    bool kept = false;
};

}  // namespace thumbnails

using thumbnails::kLog;

// One load waiting for a slot. The outcome is held separately from the task because the scheduling
// coroutine keeps it alive after the task has left the queue.
struct ThumbnailService::TileTask {
    QString path;
    std::function<QCoro::Task<QImage>()> load;
    std::function<void()> onCancel;
    std::shared_ptr<thumbnails::TileOutcome> outcome = std::make_shared<thumbnails::TileOutcome>();
};

// Shrinks so that the shorter side comes to kSide, unless the longer side would then pass 4096;
// the smaller of the two scales wins. Pictures are not enlarged, and sizes of zero or less come
// back unchanged.
QSize thumbnailTargetSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QSize(width, height);
    const double scale = std::min(double(ThumbnailService::kSide) / double(std::min(width, height)),
                                  4096.0 / double(std::max(width, height)));
    if (scale >= 1.0)
        return QSize(width, height);
    // Rounding could take the short side of a long strip to nothing: 100000 x 10 is capped at
    // scale 0.04096, giving 4096 x 0.41, and the floor of 1 makes that 4096 x 1.
    return QSize(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))));
}

QString fileExtensionOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.mid(dot).toLower();
}

// Judges by the extension alone, without opening the file. The same answer steers
// encodeThumbnail's scan and findThumbnail's search for a PNG, so the two must keep agreeing.
bool mayHaveAlpha(const QString& path)
{
    const QString e = fileExtensionOf(path);
    return e != QLatin1String(".jpg") && e != QLatin1String(".jpeg");
}

std::optional<QImage> decodeForThumbnail(const QString& path)
{
    QImageReader reader(path);
    QByteArray bytes;
    QBuffer buffer;
    if (!reader.canRead()) {
        // A name that misleads the reader: the bytes decide.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    }
    // Asking for the reduced size before read() lets the format's decoder do the scaling. If the
    // size can't be told in advance, the picture is read at its full size.
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(thumbnailTargetSize(size.width(), size.height()));
    QImage image = reader.read();
    if (image.isNull()) {
        logLine(kLog, QStringLiteral("could not decode ") + path + QStringLiteral(": ") + reader.errorString());
        return std::nullopt;
    }
    // This format fixes the byte order as red, green, blue, alpha on every platform, which the
    // alpha scan in encodeThumbnail relies on.
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// Chooses PNG when at least one pixel is not fully opaque, otherwise JPEG. A PNG source with every
// alpha byte at 255 therefore ends up as a .jpg, which is why findThumbnail tries that name for
// every picture.
EncodedThumbnail encodeThumbnail(const QImage& picture, bool alphaPossible)
{
    EncodedThumbnail out;
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    const QImage rgba =
        picture.format() == QImage::Format_RGBA8888 ? picture : picture.convertToFormat(QImage::Format_RGBA8888);
    bool translucent = false;
    if (alphaPossible) {
        for (int y = 0; y < rgba.height() && !translucent; ++y) {
            const uchar* line = rgba.constScanLine(y);
            // The alpha is the fourth byte of each pixel. The inner break leaves the row, and the
            // flag in the outer condition ends the scan.
            for (int x = 0; x < rgba.width(); ++x)
                if (line[x * 4 + 3] != 255) {
                    translucent = true;
                    break;
                }
        }
    }
    if (translucent) {
        QImageWriter writer(&buffer, "png");
        writer.write(rgba);
        out.extension = QStringLiteral("png");
        return out;
    }
    // The alpha byte is dropped, not blended.
    const QImage rgb = rgba.convertToFormat(QImage::Format_RGBX8888).convertToFormat(QImage::Format_RGB888);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    writer.setSubType("4:2:0");
    writer.write(rgb);
    out.extension = QStringLiteral("jpg");
    return out;
}

int pruneThumbnailFolder(const QString& folder, const QDateTime& now)
{
    // Ten minutes of grace: a younger .part file may still be in the middle of being written by a
    // pool thread.
    const QDateTime cutoff = now.addSecs(-600);
    int deleted = 0;
    QList<std::pair<QDateTime, QString>> kept;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        if (name.endsWith(QLatin1String(".part"))) {
            if (info.lastModified() < cutoff && QFile::remove(info.filePath()))
                ++deleted;
        } else if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".png"))) {
            kept.append({info.lastRead(), info.filePath()});
        }
    }
    constexpr int kKept = 20000;
    if (kept.size() <= kKept)
        return deleted;
    // Least recently read first, so the loop below deletes from the front. With 20003 finished
    // thumbnails, the three that have gone unread longest are removed.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < kept.size() - kKept; ++i)
        if (QFile::remove(kept[i].second))
            ++deleted;
    return deleted;
}

ThumbnailService::ThumbnailService(Setup setup, QObject* parent) : QObject(parent), m_setup(std::move(setup))
{
    // A caller may supply its own check; this is the default. The lambda captures nothing and
    // takes the folder by value, so the coroutine's frame holds what it needs across the wait.
    if (!m_setup.hasSpace)
        m_setup.hasSpace = [](QString folder) -> QCoro::Task<bool> {
            const FreeSpaceCheck check = co_await checkFreeSpace(folder, kRoomBytes);
            co_return check.fits;
        };
}

ThumbnailService::~ThumbnailService()
{
    // Pool jobs share this flag and look at it before writing, so an encode that is still under
    // way when the service goes leaves no file behind.
    m_alive->store(false);
    // A waiting load is owned here and nowhere else: its caller would stay
    // suspended for ever, keeping its frame and whatever that holds.
    const std::deque<std::shared_ptr<TileTask>> waiting = std::exchange(m_waiting, {});
    for (const std::shared_ptr<TileTask>& task : waiting) {
        task->outcome->error = std::make_exception_ptr(PictureRenderCancelled());
        task->outcome->complete();
    }
}

// Both outcomes are remembered: a folder once found is returned directly, and a failure is logged
// once and not tried again during the life of this service.
std::optional<QString> ThumbnailService::cacheFolder()
{
    if (m_folder)
        return m_folder;
    if (m_noFolder)
        return std::nullopt;
    const std::optional<QString> appData = m_setup.appDataDirectory ? m_setup.appDataDirectory() : std::nullopt;
    const QString folder = appData ? QDir(*appData).filePath(QStringLiteral("cache/picture_thumbs")) : QString();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        m_noFolder = true;
        logLine(kLog,
                QStringLiteral("no cache folder: ") + (folder.isEmpty() ? QStringLiteral("no application data folder")
                                                                        : QStringLiteral("cannot create ") + folder));
        return std::nullopt;
    }
    m_folder = folder;
    return m_folder;
}

// Size and modification time are part of the hash, so an edited picture gets a new key and its old
// thumbnail is simply no longer found until pruning takes it. Including kSide does the same when
// the thumbnail size changes. The text for "/a.png" with 10 bytes and time 5 starts
// "/a.png|10:5|".
QString ThumbnailService::thumbnailKey(const QString& path, qint64 modifiedMs, qint64 size)
{
    const QByteArray text =
        (path + u'|' + QString::number(size) + u':' + QString::number(modifiedMs) + u'|' + QString::number(kSide))
            .toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

std::optional<QString> ThumbnailService::findThumbnail(const QString& folder, const QString& key, const QString& path)
{
    QStringList candidates{QDir(folder).filePath(key + QStringLiteral(".jpg"))};
    if (mayHaveAlpha(path))
        candidates << QDir(folder).filePath(key + QStringLiteral(".png"));
    for (const QString& c : candidates) {
        // An empty file doesn't count as a thumbnail, so the picture is made again.
        const QFileInfo info(c);
        if (info.isFile() && info.size() > 0)
            return c;
    }
    return std::nullopt;
}

void ThumbnailService::requestTile(const QString& path)
{
    // Several tiles may show one picture, hence a count. New interest can make a load that was
    // passed over eligible, so the queue is pumped again.
    m_interest[path] += 1;
    if (!m_waiting.empty())
        pumpTileLoads();
}

void ThumbnailService::releaseTile(const QString& path)
{
    const auto it = m_interest.find(path);
    // Two or more just counts down. The last release removes the entry instead of leaving a zero,
    // because the pumps test for interest with contains().
    if (it != m_interest.end() && *it >= 2) {
        *it -= 1;
        return;
    }
    m_interest.remove(path);
    // The waiting task itself stays queued, so a tile that scrolls back can still get it started.
    // Its callback is taken out before the call and so runs at most once; it must not schedule or
    // pump loads, as that would change the queue being walked here.
    for (const std::shared_ptr<TileTask>& task : m_waiting)
        if (task->path == path && task->onCancel)
            std::exchange(task->onCancel, {})();
}

QCoro::Task<QImage> ThumbnailService::scheduleTileLoad(QString path, std::function<QCoro::Task<QImage>()> load,
                                                       std::function<void()> onCancel)
{
    auto task = std::make_shared<TileTask>();
    task->path = path;
    task->load = std::move(load);
    task->onCancel = std::move(onCancel);
    const std::shared_ptr<thumbnails::TileOutcome> outcome = task->outcome;
    m_waiting.push_back(task);
    // The load may finish inside this call, in which case the await below doesn't suspend. After
    // the await only locals are used, since the destructor also wakes waiting callers.
    pumpTileLoads();
    thumbnails::TileAwaiter waiting{outcome.get()};
    const QImage image = co_await waiting;
    co_return image;
}

void ThumbnailService::pumpTileLoads()
{
    while (m_runningLoads < kMaxLoads) {
        // Takes the oldest load that a tile still wants, and searches afresh each round because a
        // load that finishes at once pumps this queue again from within.
        const auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
                                     [this](const auto& t) { return m_interest.contains(t->path); });
        if (it == m_waiting.end())
            break;
        std::shared_ptr<TileTask> task = *it;
        m_waiting.erase(it);
        // Counted before the start, as a load that finishes at once takes the count down again
        // inside the call.
        ++m_runningLoads;
        runTileLoad(QPointer<ThumbnailService>(this), task);
    }
    // Trims the oldest unwanted loads when too many wait, and their callers get a cancellation.
    // Wanted loads are kept even over the limit: with three too many and two of them unwanted, one
    // stays in excess.
    qsizetype excess = qsizetype(m_waiting.size()) - kMaxWaiting;
    for (auto it = m_waiting.begin(); excess > 0 && it != m_waiting.end();) {
        if (m_interest.contains((*it)->path)) {
            ++it;
            continue;
        }
        const std::shared_ptr<TileTask> dropped = *it;
        it = m_waiting.erase(it);
        dropped->outcome->error = std::make_exception_ptr(PictureRenderCancelled());
        dropped->outcome->complete();
        --excess;
    }
}

// Started without being awaited, so it holds the task itself and catches whatever the load throws;
// otherwise the slot would not be given back. The caller gets its result even if the service has
// gone in the meantime.
QCoro::Task<> ThumbnailService::runTileLoad(QPointer<ThumbnailService> self, std::shared_ptr<TileTask> task)
{
    try {
        task->outcome->image = co_await task->load();
    } catch (...) {
        task->outcome->error = std::current_exception();
    }
    task->outcome->complete();
    if (!self)
        co_return;
    --self->m_runningLoads;
    self->pumpTileLoads();
    self->pumpThumbnails();
}

void ThumbnailService::enqueueThumbnail(const QString& path)
{
    // A path is queued or being made at most once, so two jobs don't write the same .part file.
    if (m_queued.contains(path) || m_making.contains(path))
        return;
    m_queued.insert(path);
    m_queue.push_back(path);
    pumpThumbnails();
}

void ThumbnailService::pumpThumbnails()
{
    // Thumbnails hold back as long as a wanted tile load is waiting for a slot; runTileLoad pumps
    // again when one ends.
    for (const std::shared_ptr<TileTask>& t : m_waiting)
        if (m_interest.contains(t->path))
            return;
    while (m_making.size() < kMaxMaking && !m_queue.empty()) {
        const QString path = m_queue.front();
        m_queue.pop_front();
        m_queued.remove(path);
        // A path that no tile wants any more is dropped, not put back. It takes a new
        // enqueueThumbnail call, after requestTile, to bring it in again.
        if (!m_interest.contains(path) || m_making.contains(path))
            continue;
        m_making.insert(path);
        runThumbnail(QPointer<ThumbnailService>(this), path);
    }
}

QCoro::Task<> ThumbnailService::runThumbnail(QPointer<ThumbnailService> self, QString path)
{
    co_await self->makeThumbnail(path);
    if (!self)
        co_return;
    // Leaves the set before the signal, so a listener can enqueue the same path again. The signal
    // says that the attempt has ended, whether or not a thumbnail came of it.
    self->m_making.remove(path);
    emit self->thumbnailDone(path);
    self->pumpThumbnails();
}

QCoro::Task<bool> ThumbnailService::hasRoom(QString folder)
{
    QPointer<ThumbnailService> self(this);
    const QDateTime now = m_setup.now();
    // The drive is asked at most once in 30 seconds; 20 seconds after a check, the earlier answer
    // still serves. The time is noted before the wait so that other thumbnails arriving meanwhile
    // use the last known answer instead of starting their own check.
    if (!m_lastSpaceCheck || m_lastSpaceCheck->msecsTo(now) >= 30000) {
        m_lastSpaceCheck = now;
        const bool space = co_await m_setup.hasSpace(folder);
        if (!self)
            co_return false;
        m_spaceOk = space;
    }
    if (!m_spaceOk && !m_spaceWarned) {
        m_spaceWarned = true;
        logLine(kLog, QStringLiteral("not keeping thumbnails: the drive holding ") + folder +
                          QStringLiteral(" is within 2147483648 bytes of full. Tiles draw from the originals."));
    }
    co_return bool(m_spaceOk);
}

QCoro::Task<> ThumbnailService::makeThumbnail(QString path)
{
    const std::optional<QString> folder = cacheFolder();
    if (!folder)
        co_return;
    // The service may go while a check or an encode is out.
    QPointer<ThumbnailService> self(this);
    try {
        const QString target = *folder;
        // Every touch of the disk runs on a pool thread: the tiles that asked
        // are being scrolled on the interface thread.
        using Look = thumbnails::KeptThumbnailLook;
        std::function<Look()> look = [path, target]() -> Look {
            const QFileInfo info(path);
            if (!info.exists())
                return {};
            Look out;
            out.key = thumbnailKey(path, info.lastModified().toMSecsSinceEpoch(), info.size());
            out.kept = findThumbnail(target, *out.key, path).has_value();
            return out;
        };
        const Look seen = co_await runInPool(std::move(look));
        // Failed keys hold the file's size and time, so an undecodable picture is skipped until it
        // changes.
        if (!self || !seen.key || seen.kept || m_failedKeys.contains(*seen.key))
            co_return;
        const QString key = *seen.key;
        const bool room = co_await hasRoom(target);
        if (!self || !room)
            co_return;
        // Decoding, encoding and writing run on a pool thread with the data only.
        std::function<bool()> work = [path, target, key, alive = m_alive]() -> bool {
            const bool alpha = mayHaveAlpha(path);
            const std::optional<QImage> picture = decodeForThumbnail(path);
            if (!picture)
                return false;
            const std::optional<EncodedThumbnail> encoded = encodeThumbnail(*picture, alpha);
            if (!encoded)
                return false;
            if (!alive->load())
                return true;  // nothing to remember: the service is gone
            // Written under a name that findThumbnail doesn't look for and renamed when complete,
            // so a half-written thumbnail isn't picked up. A .part left behind by a failure is
            // cleared by pruning.
            const QString part = QDir(target).filePath(key + QStringLiteral(".part"));
            const QString finalPath = QDir(target).filePath(key + u'.' + encoded->extension);
            QFile file(part);
            if (!file.open(QIODevice::WriteOnly) || file.write(encoded->bytes) != encoded->bytes.size())
                throw PelError(QStringLiteral("cannot write ") + part);
            file.close();
            // QFile::rename refuses to replace an existing file, such as an empty one that
            // findThumbnail passed over.
            QFile::remove(finalPath);
            if (!QFile::rename(part, finalPath))
                throw PelError(QStringLiteral("cannot rename ") + part);
            return true;
        };
        const bool written = co_await runInPool(std::move(work));
        if (!self)
            co_return;
        // False means that decoding failed, and the key is remembered. Write and rename errors are
        // thrown instead, so they are logged below and the picture may be tried again.
        if (!written) {
            m_failedKeys.insert(key);
            co_return;
        }
        if (++m_writesSincePrune >= kPruneEvery) {
            m_writesSincePrune = 0;
            // Runs on without being awaited. The pointer is a parameter, not a capture, because
            // the closure is destroyed at the end of this statement while the coroutine's frame
            // keeps its own copy of its parameters.
            [](QPointer<ThumbnailService> self) -> QCoro::Task<> {
                try {
                    if (self)
                        co_await self->prune();
                } catch (const std::exception& error) {
                    logLine(kLog, QStringLiteral("prune failed: ") + errorText(error));
                }
            }(QPointer<ThumbnailService>(this));
        }
    } catch (const std::exception& error) {
        logLine(kLog, path + QStringLiteral(": ") + errorText(error));
    }
}

QCoro::Task<int> ThumbnailService::prune()
{
    const std::optional<QString> folder = cacheFolder();
    if (!folder)
        co_return 0;
    const QString target = *folder;
    const QDateTime now = m_setup.now();
    // The job gets copies of the folder and the time, and no member is touched after the wait, so
    // the service may go while pruning runs.
    std::function<int()> work = [target, now] { return pruneThumbnailFolder(target, now); };
    try {
        const int deleted = co_await runInPool(std::move(work));
        co_return deleted;
    } catch (const std::exception& error) {
        logLine(kLog, QStringLiteral("prune failed: ") + errorText(error));
        co_return 0;
    }
}

// Given here to callers whose load was still waiting when it was trimmed from the queue or the
// service was destroyed; loads already running finish normally.
PictureRenderCancelled::PictureRenderCancelled()
    : Cancelled(QStringLiteral("The picture left the screen before it was drawn."))
{}

}  // namespace pel
