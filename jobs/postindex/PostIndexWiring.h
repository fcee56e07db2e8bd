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
    // The scheduler's run-now.
    std::function<QCoro::Task<>(QString jobId)> runJobNow;
    // The "Auto-scan audio balance after library scan" switch; none: on.
    std::function<bool()> audioBalanceAutoScan;
};

// The services the pass's own steps run on; each outlives the pass.
struct PostIndexPasses {
    FolderSuggestionsController& folders;
    FileEnrichment& fileData;
    SubtitleSyncBatches& subtitleSync;
    // Made on first use by its owner.
    std::function<LibraryIdentify&()> identify;
    // The savings analysis of the library.
    std::function<QCoro::Task<>()> savingsAnalysis;
};

// Every body of the pass over the services.
PostIndexWork makePostIndexWork(const PostIndexServices& services, const PostIndexPasses& passes);

}  // namespace pel
