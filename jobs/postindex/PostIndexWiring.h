// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The post-index pass over the program's own services.

#include "jobs/postindex/PostIndexJobs.h"
#include "jobs/postindex/SubtitleSyncCatchUp.h"
#include "naming/compliance/NamingChecks.h"

#include <memory>

namespace pel {

namespace db {
class AppDatabase;
}
class BackgroundJobGate;
class FileEnrichment;
class FolderSuggestionsController;
class LibraryIdentify;
class PreferencesAccess;

struct PostIndexServices {
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<PreferencesAccess> preferences;  // use_online_mode, onboarding_completed, photo dates
    BackgroundJobGate* gate = nullptr;
    ComplianceCheckSteps compliance;
    FolderSuggestionsController* folders = nullptr;
    FileEnrichment* fileData = nullptr;
    // Made on first use by its owner; none: find_posters is not available.
    std::function<LibraryIdentify&()> identify;
    // The scheduler's run-now; none until the scheduler exists.
    std::function<QCoro::Task<>(QString jobId)> runJobNow;
    // Outlives the pass; none: the stand-in that is not available.
    SubtitleSyncBatches* subtitleSync = nullptr;
    // The savings analysis of the library; none: not available.
    std::function<QCoro::Task<>()> savingsAnalysis;
    // The "Auto-scan audio balance after library scan" switch; none: on.
    std::function<bool()> audioBalanceAutoScan;
};

// Every body the services allow; the rest stay empty and fail as not available.
PostIndexWork makePostIndexWork(const PostIndexServices& services);

}  // namespace pel
