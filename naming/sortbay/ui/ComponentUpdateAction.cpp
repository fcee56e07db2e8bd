// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/ComponentUpdateAction.h"

#include "core/log/Log.h"
#include "core/ui/NoticeBar.h"

#include <QPointer>
#include <QWidget>

namespace pel::sortbay {

QCoro::Task<> installOfferedComponentUpdates(QWidget* notice, ComponentUpdater updater,
                                             std::function<void(bool installing)> setInstalling)
{
    QPointer<QWidget> shown(notice);
    if (!shown || !updater.installComponentUpdates)
        co_return;
    if (setInstalling)
        setInstalling(true);
    QStringList installed;
    try {
        installed = co_await updater.installComponentUpdates();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("components"), QStringLiteral("update failed: ") + QString::fromUtf8(e.what()));
    }
    if (!shown)
        co_return;
    if (setInstalling)
        setInstalling(false);
    if (updater.clearOfferedComponentUpdates)
        updater.clearOfferedComponentUpdates();
    if (!installed.isEmpty())
        ScreenNotices(shown.data())
            .notice(NoticeSeverity::Success, QStringLiteral("Updated"),
                    QStringLiteral("The updated components take effect the next time you start the app."));
    else
        ScreenNotices(shown.data())
            .notice(NoticeSeverity::Warning, QStringLiteral("Update not completed"),
                    QStringLiteral("The update could not be downloaded. It will be offered again the next time you "
                                   "start the app."));
}

}  // namespace pel::sortbay
