// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

namespace pel::db {

inline constexpr TextPreference kSchemaHistoryKey{"pel_schema_history"};
inline constexpr int kSchemaHistoryLimit = 40;

// Application version -> schema version, in the order first recorded.
using SchemaHistory = QList<QPair<QString, qint64>>;

// Reads `pel_schema_history`; throws std::invalid_argument when it is not JSON.
QCoro::Task<SchemaHistory> readSchemaHistory(PreferencesAccess& preferences);
// Records that `appVersion` uses this schema version. Never fails; failures are logged.
QCoro::Task<> recordSchemaHistory(PreferencesAccess& preferences, QString appVersion);

}  // namespace pel::db
