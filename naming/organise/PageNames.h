// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pages of the library views by name, so that any screen can switch to
// another page without knowing its place in the navigation.

#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// The page names in navigation order (index 0 to 15).
const QStringList& libraryPageNames();
// Trimmed, lower case, "&" replaced by "and", every other run of characters
// outside a-z and 0-9 one blank.
QString normalizePageName(const QString& text);
// The index of the page of that name ("home videos" stands for "home media");
// none for an unknown or empty name.
std::optional<int> pageIndexByName(const QString& name);

}  // namespace pel
