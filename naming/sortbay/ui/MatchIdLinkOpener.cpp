// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/MatchIdLinkOpener.h"

#include "core/log/Log.h"
#include "core/ui/AppNotice.h"
#include "core/ui/NoticeBar.h"

#include <QDesktopServices>
#include <QPointer>
#include <QWidget>

namespace pel {

// Opens the page of a match id outside the program, or explains on the screen why not. Offline it
// ends early; otherwise the address must pass the host test before either launcher sees it. A
// refusal, a false answer and a caught exception share one closing notice, and a success stays
// silent.
QCoro::Task<> openMatchIdLink(QWidget* context, MatchIdLink link, MatchIdLinkServices services)
{
    // The screen can be closed while the launch is awaited; the launch still runs its course, and
    // only the notice is dropped.
    QPointer<QWidget> screen(context);
    const QString site = matchIdSiteName(link.site);
    if (services.onlineMode && !services.onlineMode()) {
        if (screen)
            ScreenNotices(screen.data())
                .notice(NoticeSeverity::Info, QStringLiteral("Online mode is off"),
                        QStringLiteral("Turn on online mode to open %1 pages. The copy button beside the id still "
                                       "works.")
                            .arg(site));
        co_return;
    }
    bool opened = false;
    std::optional<QString> error;
    const QString host = link.address.host();
    if (link.address.isValid() && isAllowedLinkHost(host)) {
        try {
            if (services.launch)
                opened = co_await services.launch(link.address);
            else
                opened = QDesktopServices::openUrl(link.address);
        } catch (const std::exception& e) {
            opened = false;
            error = QString::fromUtf8(e.what());
        }
    } else {
        // error stays empty here, so the notice below comes without a detail.
        logLine(QStringLiteral("openMatchIdLink"), QStringLiteral("blocked host \"%1\"").arg(host));
    }
    if (opened || !screen)
        co_return;
    postAppNotice(screen.data(), QStringLiteral("Could not open %1").arg(site),
                  QStringLiteral("Copy the id and look it up on %1 instead.").arg(site), error);
}

}  // namespace pel
