// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/compliance/NamingChecks.h"

#include <QDateTime>

#include <exception>

#include "core/log/Log.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "core/types/PreferencesAccess.h"
#include "naming/compliance/FolderSuggestionsController.h"
#include "naming/engine/DatabaseCompliance.h"

namespace pel {
namespace naming_checks_detail {

void report(ProcessingCenter* processing, const QString& id, const QString& title, ProcessingState state,
            std::optional<QString> error = std::nullopt, QString step = {})
{
    if (!processing)
        return;
    BackgroundJobEntry entry;
    if (const std::optional<BackgroundJobEntry> known = processing->findById(id))
        entry = *known;
    entry.id = id;
    entry.title = title;
    entry.step = std::move(step);
    entry.state = state;
    entry.error = std::move(error);
    if (state == ProcessingState::running) {
        entry.startedAt = QDateTime::currentDateTime();
        entry.finishedAt.reset();
    } else if (state != ProcessingState::queued) {
        entry.finishedAt = QDateTime::currentDateTime();
    }
    processing->upsert(entry);
}

}  // namespace naming_checks_detail

QCoro::Task<ComplianceReport> runComplianceCheck(db::AppDatabase& database, const ComplianceCheckSteps& steps)
{
    const NamingSettings snapshot = steps.snapshot ? steps.snapshot() : NamingSettings();
    ComplianceReport report = co_await runComplianceInBackground(database, snapshot);
    if (steps.writeCache)
        co_await steps.writeCache(report);
    if (steps.holdReport)
        steps.holdReport(report);
    if (steps.preferences)
        steps.preferences->setLater(QStringLiteral("vtb_last_compliance_scan_ms"),
                                    PreferenceValue(qint64(QDateTime::currentMSecsSinceEpoch())));
    co_return report;
}

PostIndexNamingJobs::PostIndexNamingJobs(db::AppDatabase& database, ComplianceCheckSteps compliance,
                                         FolderSuggestionsController& folders, ProcessingCenter* processing)
    : m_database(database), m_compliance(std::move(compliance)), m_folders(folders), m_processing(processing)
{}

QCoro::Task<> PostIndexNamingJobs::run(int newFiles, std::optional<QString>)
{
    using namespace naming_checks_detail;
    const QString complianceId = QStringLiteral("compliance");
    const QString complianceTitle = QStringLiteral("Naming compliance");
    const QString foldersId = QStringLiteral("folder_names");
    const QString foldersTitle = QStringLiteral("Folder names");
    report(m_processing, complianceId, complianceTitle, ProcessingState::queued);
    report(m_processing, foldersId, foldersTitle, ProcessingState::queued);

    report(m_processing, complianceId, complianceTitle, ProcessingState::running);
    try {
        co_await runComplianceCheck(m_database, m_compliance);
        report(m_processing, complianceId, complianceTitle, ProcessingState::done);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("PostIndexJobs"), complianceId + QStringLiteral(" failed: ") + errorText(e));
        report(m_processing, complianceId, complianceTitle, ProcessingState::failed, errorText(e));
    }

    co_await m_folders.waitForStored();
    if (newFiles == 0 && m_folders.state().checkedAt) {
        report(m_processing, foldersId, foldersTitle, ProcessingState::done, std::nullopt,
               QStringLiteral("Skipped: nothing new"));
        co_return;
    }
    report(m_processing, foldersId, foldersTitle, ProcessingState::running);
    try {
        co_await m_folders.check();
        report(m_processing, foldersId, foldersTitle, ProcessingState::done);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("PostIndexJobs"), foldersId + QStringLiteral(" failed: ") + errorText(e));
        report(m_processing, foldersId, foldersTitle, ProcessingState::failed, errorText(e));
    }
}

}  // namespace pel
