// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the video preview dialog plays: a local file or a server item's
// stream, its title line and its size once known.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace pel::player {

struct VideoPreviewItem {
    QString path;  // a local file, or the address of a server item's stream
    QString title;
    QVariant sourceRecord;  // the opening screen's record; invalid when there is none
    std::optional<qint64> size;
    bool sizeKnown = false;

    // A listed record with a path, a name and a stored size.
    static VideoPreviewItem fromRecord(const QString& path, const QString& name, QVariant record,
                                       std::optional<qint64> size);
    // A media-server item: no size, and none is looked up.
    static VideoPreviewItem fromServerItem(const QString& streamAddress, const QString& itemTitle,
                                           const QString& serverName);
    // A file listed on a screen: its size is looked up when shown.
    static VideoPreviewItem fromListedFile(const QString& path, const QString& storedName = {});
};

// The size of the item: the known one, else the local file's length off the
// interface thread (none when it cannot be read). The first lookup to finish
// marks the size known; a later one keeps that result.
QCoro::Task<std::optional<qint64>> lookUpPreviewSize(std::shared_ptr<VideoPreviewItem> item);

}  // namespace pel::player
