// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one comparison of version texts (numeric parts, then pre-release tags;
// build metadata never counts), the update channel and the verdict on going
// back to an older version. Free functions over text and the preferences.

#include "core/settings/PreferenceKey.h"
#include "core/types/AppEnums.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace pel {

class PreferencesAccess;

// The schema version the library database has now; older versions that ran
// with a lower one cannot open it.
inline constexpr qint64 kCurrentSchemaVersion = 54;
inline constexpr TextPreference kUpdateChannelKey{"update_channel"};

// True when `candidate` ranks strictly above `reference`.
bool isNewerVersion(const QString& candidate, const QString& reference);
QList<qint64> numericVersionParts(const QString& text);
bool hasNumericCore(const QString& text);
QString preReleaseTag(const QString& text);
int comparePreRelease(const QString& a, const QString& b);

UpdateChannel parseUpdateChannel(const QString& text);
QString updateChannelName(UpdateChannel channel);
// Stable when the setting is missing or cannot be read.
QCoro::Task<UpdateChannel> readUpdateChannel(PreferencesAccess& preferences);
QCoro::Task<> writeUpdateChannel(PreferencesAccess& preferences, UpdateChannel channel);
// The feed of the stored channel on the publisher's site.
QCoro::Task<QUrl> appcastUrlFor(PreferencesAccess& preferences, QUrl site);
QUrl appcastUrlOn(const QUrl& site, UpdateChannel channel);

// `history`: application version -> schema version it ran with, as the
// database's start-up step records it; none when it could not be read.
DowngradeSchemaVerdict downgradeSchemaVerdict(const std::optional<QList<QPair<QString, qint64>>>& history,
                                              const QString& version);

}  // namespace pel
