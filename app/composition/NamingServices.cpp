// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/NamingServices.h"

namespace pel::app {

// Joins the naming engine and the settings in a loop: the settings are built over the change
// handler, and the handler reads the naming settings back through a callback. The handler is made
// while m_settings is still null, so no regeneration may start before the body fills it.
NamingServices::NamingServices(Links links, PreferencesAccess& preferences)
    : m_database(std::move(links.database)),
      m_chosenNames(*m_database),
      m_regenerate(*m_database, m_chosenNames, m_planner),
      // Read when each regeneration starts, so it sees the change just written.
      m_handler(
          m_regenerate, [this]() { return m_settings->namingSettings(); }, links.appDataFolder),
      m_ignoredFileNames(links.appDataFolder)
{
    AppSettings::Links settingsLinks;
    settingsLinks.theme = links.theme;
    settingsLinks.secure = links.secure;
    m_settings = std::make_unique<AppSettings>(preferences, m_handler, settingsLinks);
    m_folderSuggestions = std::make_unique<FolderSuggestionsController>(
        *m_database, std::make_shared<FolderSuggestionStore>(links.appDataFolder));
    // Captures this, so a copy of the steps must not be called once this object is gone.
    m_complianceSteps.snapshot = [this]() { return m_settings->namingSettings(); };
    m_complianceSteps.writeCache = std::move(links.writeComplianceCache);
    m_complianceSteps.holdReport = std::move(links.holdComplianceReport);
    m_complianceSteps.preferences = &preferences;
}

NamingServices::~NamingServices() = default;

}  // namespace pel::app
