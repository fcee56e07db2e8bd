// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/AutoCleanupRun.h"

#include "core/json/Json.h"
#include "core/settings/PreferencesAccess.h"
#include "jobs/cleanup/SubtitleCleanupSweeps.h"
#include "security/audit/AuditLog.h"

namespace pel {

// Builds the clean-up steps as coroutine lambdas; nothing is cleaned until the caller invokes
// them. Each one shares ownership of the database, but preferences and notifications are plain
// pointers that must outlive the steps. The captures live in the lambda and not in the coroutine
// frame, so the returned steps must also stay alive until their tasks finish.
OpenTimeCleanupSteps automaticCleanupSteps(std::shared_ptr<db::AppDatabase> database, PreferencesAccess* preferences,
                                           NotificationSink* notifications)
{
    OpenTimeCleanupSteps steps;
    steps.removeExpiredOriginals = [database, preferences, notifications]() -> QCoro::Task<int> {
        // The service is a local of the coroutine, so it lives until the awaited clean-up has
        // finished.
        LibraryCleanupService service(*database, *preferences);
        service.notifications = notifications;
        const int removed = co_await service.cleanUpExpiredOriginals();
        co_return removed;
    };
    // Deletes nothing itself: it records the count it is handed, and a count of zero is recorded
    // too.
    steps.auditExpiredOriginals = [database](int count) -> QCoro::Task<> {
        Json details = Json::object();
        details["count"] = count;
        details["reason"] = "retention_policy";
        const std::optional<QString> noTarget;
        const std::optional<Json> held(details);
        co_await security::recordAuditGuarded(database, QStringLiteral("auto_cleanup"), noTarget, held);
    };
    steps.removeSubtitleBackups = [database, preferences]() -> QCoro::Task<int> {
        LibraryCleanupService service(*database, *preferences);
        const int deleted = co_await service.autoCleanSubtitleBaks();
        co_return deleted;
    };
    steps.trashOrphanSubtitles = [database, preferences]() -> QCoro::Task<int> {
        LibraryCleanupService service(*database, *preferences);
        const int moved = co_await service.autoCleanOrphanSubtitles();
        co_return moved;
    };
    steps.trashOtherLanguageSubtitles = [database, preferences]() -> QCoro::Task<int> {
        LibraryCleanupService service(*database, *preferences);
        const int moved = co_await service.autoCleanLanguageMismatches();
        co_return moved;
    };
    return steps;
}

}  // namespace pel
