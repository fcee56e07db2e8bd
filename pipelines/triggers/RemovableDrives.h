// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The attached removable drives, as the block-device lister reports them:
// one record per mounted USB or memory-card device or partition, known by
// its serial number and partition rather than by where it is mounted.

#include "core/json/Json.h"
#include "pipelines/triggers/TriggerText.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace pel {

// Never fails: the empty list when the drives cannot be listed.
QCoro::Task<QList<RemovableDrive>> listRemovableDrives();
// The lister's JSON answer; the empty list when it is not the expected JSON.
QList<RemovableDrive> parseLsblkDrives(const QByteArray& output);
// Its "mountpoint", else its first usable "mountpoints" entry; never swap.
std::optional<QString> mountPointOf(const Json& device);
// "abc123#1": the serial trimmed and lower-cased, and the partition.
QString removableDriveKey(const RemovableDrive& drive);
// A serial that other drives of the same model may share.
bool looksLikeGenericSerial(const QString& serial);

}  // namespace pel
