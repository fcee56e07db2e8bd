// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fires the drive-attached pipeline triggers when their drive appears. Each
// poll reads two small things (the attached USB and memory-card devices and
// the mount table) and lists the drives in detail only when they changed.
// Nothing is read while no drive trigger is enabled. Interface thread only.

#include "pipelines/model/PipelineTrigger.h"
#include "pipelines/triggers/TriggerText.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace pel {

// The removable drives with serial, partition and mount point; empty when
// they cannot be listed.
class DriveLister {
public:
    virtual ~DriveLister() = default;
    virtual QCoro::Task<QList<RemovableDrive>> listRemovableDrives() = 0;
};

// "abc123#1": the serial trimmed and lower-cased, and the partition.
QString driveKey(const QString& serial, int partition);

// "usb-…|mmc-…#/dev/… line|/dev/… line" from the by-id folder and the mount
// table; throws when the mount table cannot be read. A missing by-id folder
// gives an empty first part.
QString readDrivesFingerprint(const QString& byIdFolder, const QString& mountsFile);

struct DriveTriggerWatcherOptions {
    DriveLister* lister = nullptr;
    std::function<QCoro::Task<QList<PipelineTrigger>>()> listTriggers;
    // Runs the trigger for the drive and records its run on the trigger.
    std::function<QCoro::Task<>(PipelineTrigger trigger, RemovableDrive drive)> fire;
    std::function<QDateTime()> clock;  // none: the current time
    std::chrono::milliseconds pollInterval{10000};
    QString byIdFolder = QStringLiteral("/dev/disk/by-id");
    QString mountsFile = QStringLiteral("/proc/mounts");
};

class DriveTriggerWatcher : public QObject {
    Q_OBJECT
public:
    explicit DriveTriggerWatcher(DriveTriggerWatcherOptions options, QObject* parent = nullptr);
    ~DriveTriggerWatcher() override;

    // The periodic poll; the program starts it only when drive triggers are on.
    void start();
    bool isStarted() const;

    // One poll; never throws. A poll started while one runs does nothing.
    QCoro::Task<> pollDrives();
    // The fingerprint, or "" when it cannot be read (logged).
    QCoro::Task<QString> drivesFingerprint();
    // The drives of the last listing, in listing order.
    QList<RemovableDrive> currentDrives() const;
    int firesInFlight() const { return m_firesInFlight; }

private:
    void fireTrigger(const PipelineTrigger& trigger, const RemovableDrive& drive);
    QDateTime now() const;

    DriveTriggerWatcherOptions m_options;
    QTimer* m_timer = nullptr;
    bool m_polling = false;
    std::optional<QString> m_lastFingerprint;
    QDateTime m_lastPoll;
    QList<QString> m_order;  // drive keys in listing order
    QHash<QString, RemovableDrive> m_drives;
    QHash<QString, QDateTime> m_attachedSince;
    QSet<qint64> m_triggersInFlight;
    int m_firesInFlight = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
