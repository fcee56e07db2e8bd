// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/VideoPreviewItem.h"

#include "core/work/PoolRun.h"
#include "naming/organise/OrganisePlan.h"

#include <QFileInfo>

#include <functional>

namespace pel::player {

// Builds preview items by origin and finds their size. Items from a record or a server start with
// sizeKnown set, even without a size, so lookUpPreviewSize answers them at once; listed files
// leave it unset and are measured in the pool. The shared pointer keeps the item alive during that
// wait.
VideoPreviewItem VideoPreviewItem::fromRecord(const QString& path, const QString& name, QVariant record,
                                              std::optional<qint64> size)
{
    VideoPreviewItem item;
    item.path = path;
    item.title = name;
    item.sourceRecord = std::move(record);
    item.size = size;
    item.sizeKnown = true;
    return item;
}

VideoPreviewItem VideoPreviewItem::fromServerItem(const QString& streamAddress, const QString& itemTitle,
                                                  const QString& serverName)
{
    VideoPreviewItem item;
    item.path = streamAddress;
    // Trimming only tests for a blank title; a title with text is used as it came.
    item.title = (itemTitle.trimmed().isEmpty() ? QStringLiteral("Server item") : itemTitle) +
                 QStringLiteral(" — from ") + serverName;
    item.sizeKnown = true;
    return item;
}

VideoPreviewItem VideoPreviewItem::fromListedFile(const QString& path, const QString& storedName)
{
    VideoPreviewItem item;
    item.path = path;
    item.title = displayFileName(path, storedName);
    return item;
}

QCoro::Task<std::optional<qint64>> lookUpPreviewSize(std::shared_ptr<VideoPreviewItem> item)
{
    if (item->sizeKnown)
        co_return item->size;
    const QString path = item->path;
    // Captures a copy of the path and not the item, so the pool thread never touches shared
    // fields.
    const std::function<std::optional<qint64>()> length = [path]() -> std::optional<qint64> {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile() || !info.isReadable())
            return std::nullopt;
        return info.size();
    };
    const std::optional<qint64> read = co_await runInPool(length);
    // Tested again because another lookup of the same item may have finished during the wait.
    if (!item->sizeKnown) {
        item->size = read;
        item->sizeKnown = true;
    }
    co_return item->size;
}

}  // namespace pel::player
