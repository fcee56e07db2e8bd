// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/DriveWatcher.h"

#include "pipelines/triggers/RemovableDrives.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace pel {

// Polls for attached drives on a timer and starts the matching triggers without waiting for them
// to finish. A poll goes from the enabled drive triggers to a fingerprint, from a changed
// fingerprint to a new drive listing, and from there to comparing a drive's first-seen time with
// the trigger's last firing or creation. Polls and firings are coroutines that can outlive the
// watcher, so a poll checks a shared flag after its waits and a firing holds a guarded pointer.
QString attachedDriveFingerprint(const QString& byIdFolder, const QString& mountsFile)
{
    QStringList devices;
    const QDir byId(byIdFolder);
    if (byId.exists()) {
        // Names only: the entries are links, never followed.
        for (const QString& name : byId.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (name.startsWith(QLatin1String("usb-")) || name.startsWith(QLatin1String("mmc-")))
                devices << name;
        }
        // Sorted so that the order in which the folder lists its links cannot change the
        // fingerprint.
        std::sort(devices.begin(), devices.end());
    }
    QFile mounts(mountsFile);
    if (!mounts.open(QIODevice::ReadOnly | QIODevice::Text))
        throw PelError(mountsFile + QStringLiteral(": ") + mounts.errorString());
    QStringList mounted;
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        // Lines of virtual file systems such as proc or tmpfs are left out, so their mounts do not
        // cause a new drive listing.
        if (line.startsWith("/dev/"))
            mounted << QString::fromUtf8(line);
    }
    return devices.join(u'|') + u'#' + mounted.join(u'|');
}

// Partition 0 in the trigger accepts whichever partition is mounted; any other number must equal
// the drive's own.
bool driveMatches(const PipelineTrigger& trigger, const RemovableDrive& drive)
{
    return trigger.serial.trimmed().toLower() == drive.serial.trimmed().toLower() &&
           (trigger.partition == 0 || trigger.partition == drive.partition);
}

DriveWatcher::DriveWatcher(Sources sources, QObject* parent) : QObject(parent), m_sources(std::move(sources))
{
    // Drives found by the first listing are dated from this moment, so a drive already attached at
    // start can fire a trigger last fired before it.
    m_lastPoll = m_sources.clock ? m_sources.clock() : QDateTime::currentDateTime();
}

// The flag is shared with suspended polls, which read it after each wait and leave without
// touching members once it is false.
DriveWatcher::~DriveWatcher()
{
    *m_alive = false;
}

void DriveWatcher::start()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollPeriodMs);
    connect(m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer->start();
}

QCoro::Task<> DriveWatcher::poll()
{
    if (m_busy)
        co_return;
    m_busy = true;
    const std::shared_ptr<bool> alive = m_alive;
    // Held by the frame: the watcher may go while a poll waits.
    const Sources sources = m_sources;
    // Taken before the first wait, so a drive attached while this poll runs is not dated later
    // than its attachment when the next poll finds it.
    const QDateTime started = sources.clock ? sources.clock() : QDateTime::currentDateTime();
    QString failure;
    try {
        QList<PipelineTrigger> triggers;
        if (sources.triggers) {
            const QList<PipelineTrigger> all = co_await sources.triggers();
            for (const PipelineTrigger& t : all) {
                if (t.enabled && t.kind == PipelineTriggerKind::driveAttached)
                    triggers << t;
            }
        }
        if (!*alive)
            co_return;
        if (!triggers.isEmpty()) {
            QString fingerprint;
            try {
                if (sources.fingerprint)
                    fingerprint = co_await sources.fingerprint();
            } catch (const std::exception& e) {
                logLine(QStringLiteral("DriveWatcher"),
                        QStringLiteral("removable drives: fingerprint failed: ") + errorText(e));
                fingerprint.clear();
            }
            if (!*alive)
                co_return;
            // The optional is empty before the first poll, so that poll lists the drives even when
            // the fingerprint is an empty string after a failure.
            if (!m_lastFingerprint || *m_lastFingerprint != fingerprint) {
                m_lastFingerprint = fingerprint;
                QList<RemovableDrive> listed;
                if (sources.drives)
                    listed = co_await sources.drives();
                if (!*alive)
                    co_return;
                QList<RemovableDrive> drives;
                QSet<QString> keys;
                for (const RemovableDrive& d : listed) {
                    const QString key = removableDriveKey(d);
                    if (keys.contains(key))
                        continue;
                    keys.insert(key);
                    drives << d;
                    // Still the start of the previous sampling poll. With polls at 10:00:00 and
                    // 10:00:10, a drive plugged in at 10:00:04 is dated 10:00:00; a drive already
                    // known keeps its older time.
                    if (!m_firstSeen.contains(key))
                        m_firstSeen.insert(key, m_lastPoll);
                }
                // Forgetting drives that are gone gives a drive plugged in again a new first-seen
                // time, which lets its trigger fire again.
                for (auto it = m_firstSeen.begin(); it != m_firstSeen.end();) {
                    if (keys.contains(it.key()))
                        ++it;
                    else
                        it = m_firstSeen.erase(it);
                }
                // Kept for later polls: while the fingerprint stays the same, a newly added
                // trigger is still matched against this listing.
                m_drives = drives;
            }
            // Must follow the listing above, which dates new drives with the old value. Polls
            // without an enabled drive trigger do not get here and leave the time as it was.
            m_lastPoll = started;
            for (const PipelineTrigger& t : triggers) {
                const auto drive = std::find_if(m_drives.cbegin(), m_drives.cend(),
                                                [&t](const RemovableDrive& d) { return driveMatches(t, d); });
                if (drive == m_drives.cend())
                    continue;
                const auto seen = m_firstSeen.constFind(removableDriveKey(*drive));
                const QDateTime since = t.lastFiredAt.value_or(t.createdAt);
                // A drive first seen at 10:00:00 fires a trigger last fired at 09:50, but not
                // again once 10:00:10 is recorded as its last firing. The set of running firings
                // covers the time until that record is written.
                if (seen == m_firstSeen.cend() || !(*seen > since) || m_firing.contains(t.id))
                    continue;
                launchFire(t, drive->mountPoint);
            }
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty())
        logLine(QStringLiteral("DriveWatcher"), QStringLiteral("drive trigger: poll failed: ") + failure);
    // Reached after a failed poll too; otherwise one failure would stop all later polls.
    m_busy = false;
}

void DriveWatcher::launchFire(PipelineTrigger trigger, QString mountPoint)
{
    if (!m_sources.fire)
        return;
    // Marked before the coroutine starts, because it runs at once up to its first wait and may
    // already remove the id before the call returns.
    m_firing.insert(trigger.id);
    // The lambda captures nothing and takes its data as parameters: these are copied into the
    // coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    [](QPointer<DriveWatcher> self, std::function<QCoro::Task<>(PipelineTrigger, QString)> fire, PipelineTrigger t,
       QString at) -> QCoro::Task<> {
        QString failure;
        try {
            co_await fire(t, at);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!failure.isEmpty())
            logLine(QStringLiteral("DriveWatcher"), QStringLiteral("drive trigger ") + QString::number(t.id) +
                                                        QStringLiteral(": fire failed: ") + failure);
        if (self)
            self->m_firing.remove(t.id);
    }(QPointer<DriveWatcher>(this), m_sources.fire, std::move(trigger), std::move(mountPoint));
}

namespace drive_watcher_detail {
// A function without parameters for the pool, since a pointer to attachedDriveFingerprint would
// lose its default arguments.
QString systemFingerprint()
{
    return attachedDriveFingerprint();
}

// Off the interface thread: the by-id folder and the mounts file are files.
QCoro::Task<QString> readFingerprint()
{
    const QString fingerprint = co_await runInPool(&systemFingerprint);
    co_return fingerprint;
}
}  // namespace drive_watcher_detail

DriveWatcher::Sources systemDriveSources(std::function<QCoro::Task<QList<PipelineTrigger>>()> triggers,
                                         std::function<QCoro::Task<>(PipelineTrigger, QString)> fire)
{
    DriveWatcher::Sources s;
    s.triggers = std::move(triggers);
    s.fire = std::move(fire);
    s.fingerprint = &drive_watcher_detail::readFingerprint;
    s.drives = [] { return listRemovableDrives(); };
    s.clock = [] { return QDateTime::currentDateTime(); };
    return s;
}

}  // namespace pel
