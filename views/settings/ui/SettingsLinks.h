// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Web pages opened from the settings screens: always in the desktop's browser,
// never inside the program, and from the About page only on a fixed list of
// hosts.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace pel {

// Opens an address outside the program; false when it could not.
using UrlLauncher = std::function<bool(const QUrl&)>;
// The desktop's browser.
UrlLauncher desktopUrlLauncher();

// Hosts compared exactly: a sub-domain of a listed host is not on the list.
const QStringList& allowedLinkHosts();
// The address when it is a web address (http or https) on an allowed host.
std::optional<QUrl> allowedLink(const QString& address);

// Opens an allowed address; anything else is dropped silently. With
// `closeFirst`, the dialog `context` sits in is closed before (while shown).
bool openAllowedLink(QWidget* context, const QString& address, bool closeFirst, const UrlLauncher& launch = {});
// Opens any web address the launcher takes; no message either way.
bool openWebPage(const QString& address, const UrlLauncher& launch = {});

}  // namespace pel
