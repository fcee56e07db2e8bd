// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/compliance/ui/SortbayIntakeNotice.h"

#include <QPointer>
#include <memory>
#include <QWidget>

#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"

namespace pel {

NoticeBar* showSortbayIntakeNotice(QWidget* screen, const SortbayAddSkips& skips, int offered)
{
    const QString title = sortbayIntakeNoticeTitle(skips, offered);
    if (title.isEmpty() || !screen || !screen->isVisible())
        return nullptr;
    // A page opened just now may not have an overlay yet.
    NoticeOverlay* overlay = ScreenNotices(screen).overlay();
    if (!overlay)
        return nullptr;
    // Its one action is the standard "Dismiss" button, which closes it at once.
    auto target = std::make_shared<QPointer<NoticeBar>>();
    IconButton* dismiss = dismissAction([target] {
        if (*target)
            emit(*target)->closeRequested();
    });
    auto* bar = new NoticeBar(NoticeSeverity::Warning, title, describeSkippedPaths(skips), dismiss);
    *target = bar;
    bar->setClosable(false);
    overlay->showBar(bar, 20000);
    return bar;
}

}  // namespace pel
