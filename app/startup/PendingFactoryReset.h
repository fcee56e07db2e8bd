// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/SetupSettings.h"
#include "core/types/BackupEnums.h"
#include "security/reset/ResetEnums.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace pel {
class PreferencesAccess;
}  // namespace pel

namespace pel::app {

inline constexpr const char* kFactoryResetMarker = "factory_reset.pending";
inline constexpr auto kErasedNoticeKey = SetupSettings::erasedAfterWrongAttempts;

// The kind named by the marker's "kind: <word>" line; factory otherwise.
ResetKind resetKindFromMarker(const QString& markerText);

// Finishes a reset that an earlier run started; true when one was finished.
// The marker stays when the sweep fails, so the next start tries again.
// `sweep` is the factory reset's sweep of the data folder.
QCoro::Task<bool> finishPendingFactoryReset(QString appDataFolder,
                                            std::function<QCoro::Task<>(QString, ResetKind)> sweep,
                                            PreferencesAccess& settings);

}  // namespace pel::app
