// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/settings/ui/SettingsLinks.h"

#include <QDesktopServices>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace pel {

namespace {

// Turns typed or fixed addresses into checked web URLs and passes them to a launcher. Both open
// functions go through this parser, which accepts http and https with a host; openAllowedLink()
// also requires the host to be on the fixed list, while openWebPage() does not. A refused address
// yields false and the launcher is not called.
std::optional<QUrl> webAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    // An address without a scheme, such as "github.com/x", parses as a relative path with no host
    // and is refused here.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // Only web pages: a file or custom scheme on a listed host is not a link of ours.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    return url;
}

}  // namespace

UrlLauncher desktopUrlLauncher()
{
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

const QStringList& allowedLinkHosts()
{
    static const QStringList hosts = {
        QStringLiteral("pelorin.app"),
        QStringLiteral("www.pelorin.app"),
        QStringLiteral("status.pelorin.app"),
        QStringLiteral("api.pelorin.app"),
        QStringLiteral("pelorin-labs.com"),
        QStringLiteral("www.pelorin-labs.com"),
        QStringLiteral("support.pelorin-labs.com"),
        QStringLiteral("downloads.pelorin-labs.com"),
        QStringLiteral("github.com"),
        QStringLiteral("reddit.com"),
        QStringLiteral("www.reddit.com"),
        QStringLiteral("thetvdb.com"),
        QStringLiteral("themoviedb.org"),
        QStringLiteral("www.themoviedb.org"),
    };
    return hosts;
}

std::optional<QUrl> allowedLink(const QString& address)
{
    const std::optional<QUrl> url = webAddress(address);
    // QUrl keeps the host lower-cased, so the list compares exactly.
    if (!url || !allowedLinkHosts().contains(url->host()))
        return std::nullopt;
    return url;
}

bool openAllowedLink(QWidget* context, const QString& address, bool closeFirst, const UrlLauncher& launch)
{
    // Checked before anything is closed, so a refused address leaves the dialog open.
    const std::optional<QUrl> url = allowedLink(address);
    if (!url)
        return false;
    // window() is the top-level widget around the context; when that is not a QDialog, nothing is
    // closed.
    if (closeFirst && context && context->isVisible())
        if (auto* dialog = qobject_cast<QDialog*>(context->window()))
            dialog->close();
    // An empty std::function tests false, so leaving out the launcher selects the desktop's.
    return (launch ? launch : desktopUrlLauncher())(*url);
}

bool openWebPage(const QString& address, const UrlLauncher& launch)
{
    const std::optional<QUrl> url = webAddress(address);
    if (!url)
        return false;
    return (launch ? launch : desktopUrlLauncher())(*url);
}

}  // namespace pel
