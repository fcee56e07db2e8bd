// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fires drive triggers when their drive is attached. A cheap fingerprint of
// the attached USB and memory-card devices and of the mounted devices is
// taken every 10 seconds; only when it changes are the drives listed again.
// A drive counts as attached from the poll before the one that first saw it,
// so each attachment fires its trigger once.

#include "pipelines/model/PipelineTrigger.h"
#include "pipelines/triggers/TriggerText.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace pel {

// "usb-…|mmc-…#/dev/sdb1 /media/x …|…": the device names of the by-id folder
// that start with "usb-" or "mmc-", sorted, then the mount lines of devices.
// Throws when the mounts file cannot be read.
QString attachedDriveFingerprint(const QString& byIdFolder = QStringLiteral("/dev/disk/by-id"),
                                 const QString& mountsFile = QStringLiteral("/proc/mounts"));

// Same serial (trimmed, any letter case), and the trigger's partition 0 or the drive's.
bool driveMatches(const PipelineTrigger& trigger, const RemovableDrive& drive);

class DriveWatcher : public QObject {
    Q_OBJECT
public:
    struct Sources {
        // The drive triggers to check; only enabled ones of that kind are used.
        std::function<QCoro::Task<QList<PipelineTrigger>>()> triggers;
        std::function<QCoro::Task<QString>()> fingerprint;
        std::function<QCoro::Task<QList<RemovableDrive>>()> drives;
        // Completes once the trigger's result is recorded.
        std::function<QCoro::Task<>(PipelineTrigger trigger, QString mountPoint)> fire;
        std::function<QDateTime()> clock;
    };
    static constexpr int kPollPeriodMs = 10'000;

    explicit DriveWatcher(Sources sources, QObject* parent = nullptr);
    ~DriveWatcher() override;

    // Polls every period from now on; a second call changes nothing.
    void start();
    bool started() const { return m_timer != nullptr; }
    // One poll; does nothing while another is still busy.
    QCoro::Task<> poll();
    bool busy() const { return m_busy; }
    int firing() const { return int(m_firing.size()); }

private:
    void launchFire(PipelineTrigger trigger, QString mountPoint);

    Sources m_sources;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QTimer* m_timer = nullptr;
    bool m_busy = false;
    std::optional<QString> m_lastFingerprint;
    QDateTime m_lastPoll;
    QList<RemovableDrive> m_drives;  // the last listing, one per drive key, in listing order
    QHash<QString, QDateTime> m_firstSeen;
    QSet<qint64> m_firing;
};

// The watcher of this build: the real fingerprint (read off the interface
// thread), the block-device lister, and the given triggers and firing.
DriveWatcher::Sources systemDriveSources(std::function<QCoro::Task<QList<PipelineTrigger>>()> triggers,
                                         std::function<QCoro::Task<>(PipelineTrigger, QString)> fire);

}  // namespace pel
