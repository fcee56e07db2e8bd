// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/AutoCleanupRun.h"

#include "core/json/Json.h"
#include "core/types/PelError.h"
#include "core/types/PreferencesAccess.h"
#include "jobs/cleanup/SubtitleCleanupSweeps.h"
#include "media/transcode/PreservedOriginals.h"
#include "security/audit/AuditLog.h"

#include <QDateTime>

namespace pel {

OpenTimeCleanupSteps automaticCleanupSteps(std::shared_ptr<db::AppDatabase> database, PreferencesAccess* preferences,
                                           PreservedOriginals* originals)
{
    OpenTimeCleanupSteps steps;
    steps.removeExpiredOriginals = [originals]() -> QCoro::Task<int> {
        if (!originals)
            co_return 0;
        const int removed = co_await originals->purgeExpired(QDateTime::currentDateTime());
        co_return removed;
    };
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
    // The language sweep is not built: with its switch off nothing was asked for.
    steps.trashOtherLanguageSubtitles = [preferences]() -> QCoro::Task<int> {
        const bool on = preferences->getBool(QStringLiteral("subtitle_cleanup_auto_languages")).value_or(false);
        const bool some = !preferences->getStringList(QStringLiteral("subtitle_cleanup_retained_languages"))
                               .value_or(QStringList())
                               .isEmpty();
        if (on && some)
            throw PelError(
                QStringLiteral("Moving subtitles in other languages to the trash is not available in this "
                               "build"));
        co_return 0;
    };
    return steps;
}

}  // namespace pel
