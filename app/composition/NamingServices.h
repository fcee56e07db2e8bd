// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/AppSettings.h"
#include "naming/engine/DatabaseChosenNames.h"
#include "naming/compliance/FileNameIgnoreStore.h"
#include "naming/compliance/FolderSuggestionsController.h"
#include "naming/compliance/NamingChecks.h"
#include "naming/engine/DatabaseRegenerateNames.h"
#include "naming/engine/FolderDestinations.h"

#include <memory>

namespace pel::app {

// The naming engine over the library database, and the application settings
// whose naming changes regenerate the queue's proposed names through it.
// Lives on the interface thread beside the database object, destroyed before it.
class NamingServices {
public:
    struct Links {
        std::shared_ptr<db::AppDatabase> database;
        ThemeState* theme = nullptr;
        SecureStore* secure = nullptr;
        QString appDataFolder;
        ProcessingCenter* processing = nullptr;
        // The compliance cache file and the application's held report.
        std::function<QCoro::Task<>(ComplianceReport)> writeComplianceCache;
        std::function<void(ComplianceReport)> holdComplianceReport;
    };

    // `preferences` are the session's: the file's, or memory ones when it could not be read.
    NamingServices(Links links, PreferencesAccess& preferences);
    ~NamingServices();

    DatabaseChosenNames& chosenNames() { return m_chosenNames; }
    RegenerateNamesServices& regenerate() { return m_regenerate; }
    // The organise step's folder layouts, chosen-name overlay and target check.
    const OrganiseNamingPlanner& planner() const { return m_planner; }
    NamingChangeHandler& namingChange() { return m_handler; }
    // Over the session's preferences.
    AppSettings& settings() { return *m_settings; }
    FolderSuggestionsController& folderSuggestions() { return *m_folderSuggestions; }
    IgnoredFileNames& ignoredFileNames() { return m_ignoredFileNames; }
    ComplianceCheckSteps complianceCheckSteps() const { return m_complianceSteps; }

private:
    std::shared_ptr<db::AppDatabase> m_database;
    DatabaseChosenNames m_chosenNames;
    LayoutNamingPlanner m_planner;
    DatabaseRegenerateNamesServices m_regenerate;
    EngineNamingChangeHandler m_handler;
    std::unique_ptr<AppSettings> m_settings;
    IgnoredFileNames m_ignoredFileNames;
    std::unique_ptr<FolderSuggestionsController> m_folderSuggestions;
    ComplianceCheckSteps m_complianceSteps;
};

}  // namespace pel::app
