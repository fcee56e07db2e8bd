// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/SortbayScreenServices.h"

#include <QFileInfo>
#include <QWidget>

namespace pel::sortbay {

ComparedFile compareSideOfItem(const db::MediaItem& item)
{
    return {item.originalPath, item.fileName, item, item.fileSize, true};
}

ComparedFile compareSideOfFile(const QString& path)
{
    return {path, QFileInfo(path).fileName(), std::nullopt, std::nullopt, false};
}

}  // namespace pel::sortbay
