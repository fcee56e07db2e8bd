// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/SortbayScreenServices.h"

#include "core/ui/NoticeBar.h"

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

void noteUnavailable(QWidget* context, const QString& what)
{
    if (!context || !context->isVisible())
        return;
    if (NoticeOverlay* overlay = NoticeOverlay::of(context))
        overlay->showBar(
            new NoticeBar(NoticeSeverity::Info, what + QStringLiteral(" is not available in this build.")));
}

}  // namespace pel::sortbay
