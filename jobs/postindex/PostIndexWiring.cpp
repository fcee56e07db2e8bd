// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/postindex/PostIndexWiring.h"

#include "core/settings/OnlineMode.h"
#include "core/settings/SetupSettings.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "library/identify/LibraryIdentify.h"
#include "library/pictures/PhotoTakenDate.h"
#include "library/scan/FileEnrichment.h"
#include "naming/compliance/FolderSuggestionsController.h"

namespace pel {

// Turns the given services into the callbacks the post-index pass calls later; nothing is started
// here. The closures share ownership of the database and the preferences but hold plain pointers
// to the gate, the folder controller, the file data service and the subtitle batches, so those
// must outlive the returned work. The two argument structs may go away after the call, because
// whatever a closure needs is copied out of them first.
PostIndexWork makePostIndexWork(const PostIndexServices& s, const PostIndexPasses& passes)
{
    PostIndexWork work;
    const std::shared_ptr<db::AppDatabase> database = s.database;
    const std::shared_ptr<PreferencesAccess> preferences = s.preferences;
    BackgroundJobGate* gate = s.gate;
    if (gate) {
        work.underGate = [gate](std::function<QCoro::Task<>()> body, QString label) {
            return gate->run<void>(std::move(body), std::move(label));
        };
    }
    // Without preferences both callbacks stay empty, which the pass takes as online and setup
    // finished. With them, the setting is read at each call, so a change counts from the next
    // question on.
    if (preferences) {
        work.onlineMode = [preferences] { return onlineModeOn(*preferences); };
        work.setupFinished = [preferences] { return SetupSettings::onboardingCompleted.read(*preferences); };
    }
    const ComplianceCheckSteps steps = s.compliance;
    work.compliance = [database, steps]() -> QCoro::Task<> { co_await runComplianceCheck(*database, steps); };
    work.photoDates = [database, preferences, gate]() { return runPhotoDatesJob(*database, preferences, gate); };
    FolderSuggestionsController* folders = &passes.folders;
    work.folderSuggestionsHeld = [folders]() -> QCoro::Task<bool> {
        // The stored suggestions must have loaded first; asked earlier, the state could look empty
        // although suggestions are held.
        co_await folders->waitForStored();
        co_return folders->state().suggestions.has_value();
    };
    work.folderNames = [folders]() -> QCoro::Task<> { co_await folders->check(); };
    FileEnrichment* fileData = &passes.fileData;
    work.fileData = [fileData](std::optional<QStringList> roots) { return fileData->run(true, std::move(roots)); };
    const std::function<LibraryIdentify&()> identify = passes.identify;
    // The getter is called when the step runs, not while wiring, so its owner can put off making
    // the object until then.
    work.findPosters = [identify]() { return identify().run(); };
    work.runJobNow = s.runJobNow;
    work.savingsAnalysis = passes.savingsAnalysis;
    work.audioBalanceAutoScan = s.audioBalanceAutoScan;
    SubtitleSyncBatches* batches = &passes.subtitleSync;
    // Copied from the field set above, so this has to come after it; with no gate the runner is
    // empty and the batch runs directly.
    const GateRunner runner = work.underGate;
    work.subtitleSyncCatchUp = [database, batches, runner]() {
        return queueSubtitleSyncCatchUp(*database, *batches, runner);
    };
    return work;
}

}  // namespace pel
