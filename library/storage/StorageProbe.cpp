// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/StorageProbe.h"
#include "library/storage/StorageEnums.h"

#include "core/types/PelError.h"
#include "core/work/PreciseDeadline.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <thread>

namespace pel {

namespace {

// Compared exactly, case included, with the type field of a mount table line; FUSE mounts carry
// their subtype, as in "fuse.sshfs". A type not listed here counts as local.
const QStringList kNetworkFileSystems{"nfs",        "nfs4", "cifs",      "smb3",        "smbfs",
                                      "fuse.sshfs", "afs",  "ncpfs",     "fuse.rclone", "fuse.gvfsd-fuse",
                                      "9p",         "ceph", "glusterfs", "davfs"};

bool isWindowsStyle(const QString& path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return path.startsWith(QLatin1String("\\\\")) || drive.match(path).hasMatch();
}

// Makes two spellings of one folder compare equal. Backslashes go first because cleanPath on Linux
// takes them for ordinary characters: "C:\Films\..\TV" becomes "c:/tv". Unix paths keep their
// case.
QString normalisedInStyle(const QString& path, bool windows)
{
    if (windows) {
        QString p = path;
        p.replace(u'\\', u'/');
        return QDir::cleanPath(p).toLower();
    }
    return QDir::cleanPath(path);
}

// Asked only once path itself was reported as not found, to tell a lost drive or share from a
// deleted folder. It lists the anchor with the same lister, so it can block just as long as the
// first listing.
bool anchorIsGone(const QString& anchor, const QString& path, const FolderLister& lister)
{
    const bool windows = isWindowsStyle(anchor);
    // The anchor is the path just found absent, so a second listing would tell nothing new.
    if (normalisedInStyle(anchor, windows) == normalisedInStyle(path, windows))
        return true;
    const FolderListing listing = lister(anchor);
    // A Unix mount point stays behind as an empty folder when nothing is mounted on it. With
    // /mnt/nas empty, /mnt/nas/films counts as lost with its mount; with other entries there, only
    // the folder is missing. A Windows anchor that can be listed is present even when empty.
    if (listing.ok)
        return anchor.startsWith(u'/') && listing.empty;
    // A refusal proves that the anchor exists; every other error number counts as gone.
    if (listing.error)
        return classifyOsError(listing.error) != OsErrorKind::denied;
    return false;
}

QString secondsText(std::chrono::milliseconds ms)
{
    if (ms.count() % 1000 == 0)
        return QString::number(ms.count() / 1000) + QStringLiteral(" seconds");
    return QString::number(double(ms.count()) / 1000.0) + QStringLiteral(" seconds");
}

// What the worker tells the caller: first the network flag and anchor, read
// before the listing starts, then the result, which is also its last word.
struct ProbeEarly {
    bool network = false;
    std::optional<QString> anchor;
};

// The caller's end of one probe. It lives on the caller's thread until the
// worker's result arrives, even when the caller stopped waiting.
class ProbeChannel : public QObject {
public:
    ProbeChannel(bool network, std::optional<QString> anchor, std::function<void()> onTimeout,
                 std::function<void()> onLateExit)
        : m_network(network),
          m_anchor(std::move(anchor)),
          m_onTimeout(std::move(onTimeout)),
          m_onLateExit(std::move(onLateExit))
    {
        m_promise.start();
        QObject::connect(&m_deadline, &PreciseDeadline::expired, this, [this] { timedOut(); });
    }

    QFuture<ProbeResult> future() { return m_promise.future(); }

    void startTimer(std::chrono::milliseconds timeout)
    {
        m_timeout = timeout;
        m_deadline.start(timeout);
    }

    // For the case where no worker thread exists: the future still gets a result, and the caller
    // must delete the channel because onFinal will not come.
    void failToStart(const QString& error)
    {
        complete({ProbeOutcome::failed, m_network, m_anchor, QStringLiteral("The check could not start: ") + error});
    }

    void onEarly(const ProbeEarly& early)
    {
        // A later timeout reports these values. An early message without an anchor keeps the one
        // given at construction.
        m_network = early.network;
        if (early.anchor)
            m_anchor = early.anchor;
    }

    // The worker's result; after it the worker only ends.
    void onFinal(const ProbeResult& result)
    {
        // Runs only if onTimeout had its turn before, so a caller can pair the two, for example to
        // add and remove a waiting path.
        if (m_timedOut && m_onLateExit)
            m_onLateExit();
        complete(result);
        // Only here may a channel with a running worker be deleted, since the worker holds a bare
        // pointer to it until this last message is posted.
        deleteLater();
    }

private:
    void timedOut()
    {
        if (m_completed)
            return;
        // Set before anything else so that the worker's later result is known to be late. The
        // callback then runs before the future completes, and its bookkeeping is done when the
        // awaiting code resumes.
        m_timedOut = true;
        if (m_onTimeout)
            m_onTimeout();
        complete({ProbeOutcome::timedOut, m_network, m_anchor,
                  QStringLiteral("No answer within ") + secondsText(m_timeout) + u'.'});
    }

    void complete(const ProbeResult& r)
    {
        // The first answer wins: a result after a timeout is dropped here, which keeps the promise
        // to one result and one finish.
        if (m_completed)
            return;
        m_completed = true;
        m_deadline.stop();
        m_promise.addResult(r);
        m_promise.finish();
    }

    QPromise<ProbeResult> m_promise;
    PreciseDeadline m_deadline;
    std::chrono::milliseconds m_timeout{0};
    bool m_network;
    std::optional<QString> m_anchor;
    std::function<void()> m_onTimeout;
    std::function<void()> m_onLateExit;
    bool m_timedOut = false;
    bool m_completed = false;
};

}  // namespace

// Reads no further than the first real entry, so a huge folder costs no more than a small one.
// Failure leaves ok unset and the error number in error.
FolderListing listFolderEntries(const QString& path)
{
    FolderListing r;
    const QByteArray native = QFile::encodeName(path);
    DIR* dir = ::opendir(native.constData());
    if (!dir) {
        r.error = errno;
        return r;
    }
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // be zero beforehand.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        r.empty = false;
        break;
    }
    // Saved before closedir, which may overwrite errno.
    const int readError = errno;
    ::closedir(dir);
    // Once an entry was seen the folder is known to be readable and not empty, so an error counts
    // only without one.
    if (readError != 0 && r.empty) {
        r.error = readError;
        return r;
    }
    r.ok = true;
    return r;
}

bool hasNetworkPrefix(const QString& path)
{
    const QString t = path.trimmed();
    return t.startsWith(QLatin1String("\\\\")) || t.startsWith(QLatin1String("//"));
}

// The longest mount point holding the path decides. With "/" on ext4 and "/mnt/nas" on nfs4,
// "/mnt/nas/films" matches both, and length 8 beats 1, so it is a network path. An unreadable
// table gives false.
bool isNetworkPath(const QString& path, const QString& mountsPath)
{
    if (hasNetworkPrefix(path))
        return true;
    QFile mounts(mountsPath);
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(mounts.readAll());
    qsizetype bestLength = -1;
    QString bestType;
    for (const QString& line : text.split(u'\n')) {
        const QStringList fields = line.split(u' ');
        if (fields.size() < 3)
            continue;
        QString mountPoint = fields[1];
        // The mount table writes a space inside a mount point as \040, because spaces separate its
        // fields.
        mountPoint.replace(QLatin1String("\\040"), QLatin1String(" "));
        // The closing slash keeps /mnt/nas from claiming /mnt/nas2; the root already ends in one.
        const QString prefix = mountPoint.endsWith(u'/') ? mountPoint : mountPoint + u'/';
        const bool matches = path == mountPoint || path.startsWith(prefix);
        if (matches && mountPoint.size() > bestLength) {
            bestLength = mountPoint.size();
            bestType = fields[2];
        }
    }
    return bestLength >= 0 && kNetworkFileSystems.contains(bestType);
}

// Finds the share, drive or mount folder that must be present for the path to exist, from the text
// alone without touching the disk. Relative paths and Unix paths outside the known mount places
// have none.
std::optional<QString> mountAnchorFor(const QString& rawPath, const std::optional<QString>& userOverride)
{
    const QString path = rawPath.trimmed();
    // Either slash style gives the same anchor: "//nas/films/new" becomes "\\nas\films". A server
    // without a share has no anchor.
    if (hasNetworkPrefix(path)) {
        QString p = path;
        p.replace(u'/', u'\\');
        const QStringList parts = p.split(u'\\', Qt::SkipEmptyParts);
        if (parts.size() < 2)
            return std::nullopt;
        return QStringLiteral("\\\\") + parts[0] + u'\\' + parts[1];
    }
    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]):"));
    if (const auto m = drive.match(path); m.hasMatch())
        return m.captured(1).toUpper() + QStringLiteral(":\\");
    if (!path.startsWith(u'/'))
        return std::nullopt;

    // The root is element 0, so sizes and counts below include it: /mnt/nas/films has four
    // segments, and firstSegments(3) gives "/mnt/nas".
    QStringList segments{QStringLiteral("/")};
    segments << QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    const auto firstSegments = [&](int n) { return u'/' + segments.mid(1, n - 1).join(u'/'); };
    // Here the volume lies below a user folder: /run/media/anna/disk/films gives
    // /run/media/anna/disk.
    if (segments.size() >= 5 && segments[1] == QLatin1String("run") && segments[2] == QLatin1String("media"))
        return firstSegments(5);
    if (segments.size() >= 3 && segments[1] == QLatin1String("media")) {
        // Both /media/disk and /media/anna/disk occur, and only the user name tells them apart.
        // With user "anna", /media/anna/disk/films gives /media/anna/disk; any other second folder
        // is taken as the volume itself. An override replaces the environment even when empty.
        const QString user = userOverride ? *userOverride : qEnvironmentVariable("USER");
        if (segments.size() >= 4 && !user.isEmpty() && segments[2] == user)
            return firstSegments(4);
        return firstSegments(3);
    }
    if (segments.size() >= 3 && segments[1] == QLatin1String("mnt"))
        return firstSegments(3);
    return std::nullopt;
}

// Takes errno values as listFolderEntries stores them. The group chosen decides the outcome in
// probeInWorker; a number not listed ends as a plain failure.
OsErrorKind classifyOsError(std::optional<int> error)
{
    if (!error)
        return OsErrorKind::other;
    switch (*error) {
        case 2:
        case 20: return OsErrorKind::notFound;
        case 1:
        case 13: return OsErrorKind::denied;
        case 6:
        case 19: return OsErrorKind::deviceGone;
        case 100:
        case 101:
        case 103:
        case 104:
        case 107:
        case 110:
        case 111:
        case 112:
        case 113:
        case 116:
        case 121: return OsErrorKind::network;
        default: return OsErrorKind::other;
    }
}

QString osErrorText(const FolderListing& failure)
{
    if (!failure.error)
        return failure.message;
    return QString::fromLocal8Bit(std::strerror(*failure.error)).trimmed() + QStringLiteral(" (error ") +
           QString::number(*failure.error) + u')';
}

// Runs on the worker thread and may block for as long as the file system does. An exception
// derived from std::exception during listing becomes a failed result; others pass to the thread's
// own handler.
ProbeResult probeInWorker(const QString& path, const StorageProbeEnv& env,
                          const std::function<void(bool, const std::optional<QString>&)>& early)
{
    bool network = false;
    try {
        network = isNetworkPath(path, env.mountsPath);
    } catch (...) {
        network = false;
    }
    const std::optional<QString> anchor = mountAnchorFor(path, env.user);
    // Must come before the listing, which may hang: the timeout answer can then still name the
    // network flag and the anchor.
    if (early)
        early(network, anchor);
    try {
        const FolderLister lister = env.lister ? env.lister : FolderLister(listFolderEntries);
        const FolderListing listing = lister(path);
        if (listing.ok)
            return {listing.empty ? ProbeOutcome::empty : ProbeOutcome::ok, network, anchor, std::nullopt};
        if (!listing.error)
            return {ProbeOutcome::failed, network, anchor, listing.message};
        const QString detail = osErrorText(listing);
        switch (classifyOsError(listing.error)) {
            case OsErrorKind::notFound:
                // Only this case pays for a second listing, that of the anchor.
                return {
                    anchor && anchorIsGone(*anchor, path, lister) ? ProbeOutcome::anchorMissing : ProbeOutcome::missing,
                    network, anchor, detail};
            case OsErrorKind::denied: return {ProbeOutcome::denied, network, anchor, detail};
            case OsErrorKind::deviceGone: return {ProbeOutcome::anchorMissing, network, anchor, detail};
            // The error itself proves a network folder, whatever the mount table said.
            case OsErrorKind::network: return {ProbeOutcome::failed, true, anchor, detail};
            case OsErrorKind::other: break;
        }
        return {ProbeOutcome::failed, network, anchor, detail};
    } catch (const std::exception& e) {
        return {ProbeOutcome::failed, network, anchor, errorText(e)};
    }
}

namespace {

// Starts the worker and the answer timer; the future completes exactly once.
QFuture<ProbeResult> launchProbe(const QString& path, std::function<void()> onTimeout, std::function<void()> onLateExit,
                                 const StorageProbeEnv& env)
{
    // The mount table is kernel memory and never hangs; reading it here means
    // a share that times out before the worker starts is still known as one.
    auto* channel = new ProbeChannel(isNetworkPath(path, env.mountsPath), mountAnchorFor(path, env.user),
                                     std::move(onTimeout), std::move(onLateExit));
    QFuture<ProbeResult> answer = channel->future();
    try {
        // Path and environment are captured by value because the thread can outlive this call and
        // its caller.
        std::thread worker([channel, path, env] {
            pthread_setname_np(pthread_self(), "storage-probe");
            ProbeResult final;
            try {
                final = probeInWorker(path, env, [channel](bool network, const std::optional<QString>& anchor) {
                    // Queued calls run on the channel's thread in the order posted, so onEarly
                    // precedes onFinal and the channel's fields need no lock. That thread must run
                    // an event loop.
                    QMetaObject::invokeMethod(
                        channel, [channel, early = ProbeEarly{network, anchor}] { channel->onEarly(early); },
                        Qt::QueuedConnection);
                });
            } catch (const std::exception& e) {
                final = {ProbeOutcome::failed, false, std::nullopt, errorText(e)};
            } catch (...) {
                final = {ProbeOutcome::failed, false, std::nullopt,
                         QStringLiteral("The check stopped without an answer.")};
            }
            QMetaObject::invokeMethod(
                channel, [channel, final] { channel->onFinal(final); }, Qt::QueuedConnection);
        });
        // A thread stuck in a system call cannot be cancelled or joined without waiting, so it is
        // let go and ends when the call returns.
        worker.detach();
    } catch (const std::exception& e) {
        // std::thread throws when the system grants no thread. No worker will then post a result,
        // so the channel is released here.
        channel->failToStart(QString::fromUtf8(e.what()));
        channel->deleteLater();
        return answer;
    }
    // Even a very fast worker cannot complete the channel before this line, as its queued result
    // waits until this thread returns to its event loop.
    channel->startTimer(env.answerTimeout);
    return answer;
}

}  // namespace

// Resumes at the worker's answer or the timeout, whichever is first. After a timeout onLateExit
// may follow long after this task has ended, or never if the worker stays stuck, so whatever the
// callbacks use must allow for that.
QCoro::Task<ProbeResult> probeFolder(QString path, std::function<void()> onTimeout, std::function<void()> onLateExit,
                                     StorageProbeEnv env)
{
    auto awaitedValue = co_await launchProbe(path, std::move(onTimeout), std::move(onLateExit), env);
    co_return awaitedValue;
}

}  // namespace pel
