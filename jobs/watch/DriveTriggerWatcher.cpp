// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/watch/DriveTriggerWatcher.h"

#include "core/log/Log.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace drive_trigger_watcher_detail {

// Polls for removable drives and starts the pipeline triggers that wait for them. A timer drives
// the poll, which loads the enabled triggers, takes a cheap fingerprint on a pool thread and asks
// the lister for details only when that text differs from the last one. From the listing it keeps
// the time since which each drive has been attached, and a trigger fires when that time is later
// than its last run. Fires run detached from the poll, and a shared alive flag tells suspended
// coroutines that the watcher is gone.
struct FingerprintRead {
    QString text;
    QString error;  // empty: read
};

QString errorOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

}  // namespace drive_trigger_watcher_detail

using namespace drive_trigger_watcher_detail;

QString driveKey(const QString& serial, int partition)
{
    return serial.trimmed().toLower() + QLatin1Char('#') + QString::number(partition);
}

QString readDrivesFingerprint(const QString& byIdFolder, const QString& mountsFile)
{
    QStringList devices;
    const QDir byId(byIdFolder);
    if (byId.exists()) {
        // The entries are links, some of them dangling while a device settles.
        const QStringList names =
            byId.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QString& name : names) {
            if (name.startsWith(QLatin1String("usb-")) || name.startsWith(QLatin1String("mmc-")))
                devices.append(name);
        }
        // Directory order is not fixed, so sorting makes the same set of devices give the same
        // text.
        std::sort(devices.begin(), devices.end());
    }
    QFile mounts(mountsFile);
    if (!mounts.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            (QStringLiteral("cannot read ") + mountsFile + QStringLiteral(": ") + mounts.errorString()).toStdString());
    QStringList mounted;
    // The mount table is a virtual file of unknown size: read to its end.
    const QList<QByteArray> lines = mounts.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // Internal discs are listed here too, so mounting one also changes the fingerprint and
        // causes a new listing.
        if (line.startsWith("/dev/"))
            mounted.append(QString::fromUtf8(line));
    }
    return devices.join(QLatin1Char('|')) + QLatin1Char('#') + mounted.join(QLatin1Char('|'));
}

DriveTriggerWatcher::DriveTriggerWatcher(DriveTriggerWatcherOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    // A drive found by the first listing is dated to this moment, even if it was plugged in long
    // before.
    m_lastPoll = now();
}

// Coroutines still waiting hold their own copy of the flag and test it before touching members
// again.
DriveTriggerWatcher::~DriveTriggerWatcher()
{
    *m_alive = false;
    if (m_timer)
        m_timer->stop();
}

QDateTime DriveTriggerWatcher::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

void DriveTriggerWatcher::start()
{
    if (m_timer)
        return;
    // The first poll comes one full interval after this call, not at once.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { pollDrives(); });
    m_timer->start(m_options.pollInterval);
}

bool DriveTriggerWatcher::isStarted() const
{
    return m_timer && m_timer->isActive();
}

QList<RemovableDrive> DriveTriggerWatcher::currentDrives() const
{
    QList<RemovableDrive> drives;
    for (const QString& key : m_order)
        drives.append(m_drives.value(key));
    return drives;
}

QCoro::Task<QString> DriveTriggerWatcher::drivesFingerprint()
{
    const QString byId = m_options.byIdFolder;
    const QString mountsFile = m_options.mountsFile;
    // Runs on a pool thread, so it captures copies of the paths instead of the watcher, and turns
    // an exception into text for the caller to log.
    std::function<FingerprintRead()> reading = [byId, mountsFile] {
        FingerprintRead read;
        try {
            read.text = readDrivesFingerprint(byId, mountsFile);
        } catch (const std::exception& e) {
            read.error = errorOf(e);
        }
        return read;
    };
    const FingerprintRead read = co_await runInPool(std::move(reading));
    if (!read.error.isEmpty()) {
        logLine(QStringLiteral("removable drives"), QStringLiteral("fingerprint failed: ") + read.error);
        co_return QString();
    }
    co_return read.text;
}

QCoro::Task<> DriveTriggerWatcher::pollDrives()
{
    if (m_polling)
        co_return;
    m_polling = true;
    const std::shared_ptr<bool> alive = m_alive;
    QString failure;
    try {
        QList<PipelineTrigger> kept;
        if (m_options.listTriggers) {
            const QList<PipelineTrigger> all = co_await m_options.listTriggers();
            if (!*alive)
                co_return;
            for (const PipelineTrigger& t : all) {
                if (t.enabled && t.kind == PipelineTriggerKind::driveAttached)
                    kept.append(t);
            }
        }
        if (kept.isEmpty()) {
            // This return skips the reset at the end; without it here, every later poll would be
            // refused.
            m_polling = false;
            co_return;
        }
        // Taken before the reads: a drive that appears while they run is then dated, by the next
        // poll, no later than it really appeared.
        const QDateTime pollTime = now();
        const QString fingerprint = co_await drivesFingerprint();
        if (!*alive)
            co_return;
        // The optional tells the first poll, which always lists, from a failed read, whose empty
        // text is a value like any other.
        if (!m_lastFingerprint || *m_lastFingerprint != fingerprint) {
            m_lastFingerprint = fingerprint;
            QList<RemovableDrive> listed;
            if (m_options.lister) {
                listed = co_await m_options.lister->listRemovableDrives();
                if (!*alive)
                    co_return;
            }
            QList<QString> order;
            QHash<QString, RemovableDrive> drives;
            for (const RemovableDrive& d : listed) {
                const QString key = driveKey(d.serial, d.partition);
                // A key listed twice keeps its first place in the order but takes the later
                // entry's data.
                if (!drives.contains(key))
                    order.append(key);
                drives.insert(key, d);
            }
            for (const QString& key : std::as_const(order)) {
                // The drive came at some point after the previous poll, so that poll's time is
                // used. A known key keeps its time: a mere mount change is not a new attachment.
                if (!m_attachedSince.contains(key))
                    m_attachedSince.insert(key, m_lastPoll);
            }
            // Forgetting a drive that has gone lets it get a new time, and so fire again, when it
            // returns.
            for (auto it = m_attachedSince.begin(); it != m_attachedSince.end();) {
                if (drives.contains(it.key()))
                    ++it;
                else
                    it = m_attachedSince.erase(it);
            }
            m_order = order;
            m_drives = drives;
        }
        m_lastPoll = pollTime;
        for (const PipelineTrigger& t : std::as_const(kept)) {
            const QString serial = t.serial.trimmed().toLower();
            std::optional<RemovableDrive> match;
            QString matchKey;
            for (const QString& key : std::as_const(m_order)) {
                const RemovableDrive d = m_drives.value(key);
                // Partition 0 in a trigger accepts any partition; with #1 and #2 of one serial
                // attached, the one listed first is taken.
                if (d.serial.trimmed().toLower() == serial && (t.partition == 0 || d.partition == t.partition)) {
                    match = d;
                    matchKey = key;
                    break;
                }
            }
            if (!match)
                continue;
            const auto since = m_attachedSince.constFind(matchKey);
            if (since == m_attachedSince.constEnd())
                continue;
            const QDateTime lastRun = t.lastFiredAt.value_or(t.createdAt);
            // Fires once per attachment: with a last run at 10:00:00 and a drive dated 12:00:00 it
            // fires, and once a run at 12:00:11 is recorded, later polls skip it. A trigger that
            // never ran is measured from its creation.
            if (!(since.value() > lastRun))
                continue;
            if (m_triggersInFlight.contains(t.id))
                continue;
            // Entered before the call, because the fire coroutine starts at once and may finish,
            // removing the id, before the call returns. While the id is present, a long pipeline
            // is not started again by the next poll.
            m_triggersInFlight.insert(t.id);
            fireTrigger(t, *match);
        }
    } catch (const std::exception& e) {
        failure = errorOf(e);
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty())
        logLine(QStringLiteral("drive trigger"), QStringLiteral("poll failed: ") + failure);
    m_polling = false;
}

void DriveTriggerWatcher::fireTrigger(const PipelineTrigger& trigger, const RemovableDrive& drive)
{
    // Everything the coroutine needs is passed as a parameter, which its frame copies; captures
    // would die with the temporary lambda at the end of the statement.
    ++m_firesInFlight;
    // Not waited for: later polls go on while the pipeline runs.
    [](DriveTriggerWatcher* self, std::shared_ptr<bool> alive,
       std::function<QCoro::Task<>(PipelineTrigger, RemovableDrive)> fire, PipelineTrigger trigger,
       RemovableDrive drive) -> QCoro::Task<> {
        QString failure;
        try {
            if (fire)
                co_await fire(trigger, drive);
        } catch (const std::exception& e) {
            failure = errorOf(e);
        }
        if (!failure.isEmpty())
            logLine(QStringLiteral("drive trigger ") + QString::number(trigger.id),
                    QStringLiteral("fire failed: ") + failure);
        // The failure is logged before this test because logging needs no member; past it, self
        // must still exist.
        if (!*alive)
            co_return;
        self->m_triggersInFlight.remove(trigger.id);
        --self->m_firesInFlight;
    }(this, m_alive, m_options.fire, trigger, drive);
}

}  // namespace pel
