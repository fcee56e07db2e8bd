// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/AppSettings.h"
#include "naming/engine/DatabaseChosenNames.h"
#include "naming/engine/DatabaseRegenerateNames.h"

#include <memory>

namespace pel::app {

// The naming engine over the library database, and the application settings
// whose naming changes regenerate the queue's proposed names through it.
// Lives on the interface thread beside the database object, destroyed before it.
class NamingServices {
public:
    struct Links {
        std::shared_ptr<db::AppDatabase> database;
        PreferencesStore* store = nullptr;  // none: the settings are not offered
        ThemeState* theme = nullptr;
        SecureStore* secure = nullptr;
        QString appDataFolder;
    };

    explicit NamingServices(Links links);
    ~NamingServices();

    DatabaseChosenNames& chosenNames() { return m_chosenNames; }
    RegenerateNamesServices& regenerate() { return m_regenerate; }
    NamingChangeHandler& namingChange() { return m_handler; }
    // The organise step's folder layouts, chosen-name overlay and target check.
    const OrganiseNamingPlanner& planner() const { return m_planner; }
    // Null when the preferences could not be read this session.
    AppSettings* settings() { return m_settings.get(); }

private:
    std::shared_ptr<db::AppDatabase> m_database;
    DatabaseChosenNames m_chosenNames;
    // The organise step's folder layouts and target check are not part of
    // this build; regeneration stops with that message where it needs them.
    UnbuiltOrganiseNamingPlanner m_planner;
    DatabaseRegenerateNamesServices m_regenerate;
    EngineNamingChangeHandler m_handler;
    std::unique_ptr<AppSettings> m_settings;
};

}  // namespace pel::app
