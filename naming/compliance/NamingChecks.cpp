// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/compliance/NamingChecks.h"

#include <QDateTime>

#include <exception>

#include "core/log/Log.h"
#include "core/settings/VestibraSettings.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "naming/compliance/FolderSuggestionsController.h"
#include "naming/engine/DatabaseCompliance.h"

namespace pel {

QCoro::Task<ComplianceReport> runComplianceCheck(db::AppDatabase& database, const ComplianceCheckSteps& steps)
{
    const NamingSettings snapshot = steps.snapshot ? steps.snapshot() : NamingSettings();
    ComplianceReport report = co_await runComplianceInBackground(database, snapshot);
    if (steps.writeCache)
        co_await steps.writeCache(report);
    if (steps.holdReport)
        steps.holdReport(report);
    if (steps.preferences)
        VestibraSettings::lastComplianceScanMs.storeLater(*steps.preferences,
                                                          qint64(QDateTime::currentMSecsSinceEpoch()));
    co_return report;
}

}  // namespace pel
