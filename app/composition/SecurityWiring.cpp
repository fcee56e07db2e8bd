// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/SecurityWiring.h"

#include "app/settings/IndexedSecureStore.h"
#include "app/settings/PreferencesStore.h"
#include "app/startup/InstanceLock.h"
#include "core/settings/PreferenceKey.h"
#include "jobs/backup/CloudDestinations.h"

#include <stdexcept>

namespace pel::app {

namespace {

// Empties the preferences through their interface (the file store clears its file too).
QCoro::Task<> clearAllPreferences(PreferencesAccess* settings, PreferencesStore* store)
{
    if (store) {
        co_await store->clear();
        co_return;
    }
    const QStringList keys = settings->keys();
    for (const QString& key : keys)
        co_await PreferencesByName::remove(*settings, key);
}

}  // namespace

SecurityWiring::SecurityWiring(SecureStore& secure, PreferencesAccess& preferences, PreferencesStore* file,
                               Folders folders)
    : m_pins(secure, preferences), m_lockPolicy(m_pins, preferences), m_appLock(m_lockPolicy)
{
    security::FactoryResetService::Environment env;
    env.appDataFolder = folders.appData;
    env.legacyDataFolder = folders.legacyData;
    env.documentsFolder = folders.documents;
    if (folders.injected)
        env.platformDataFolder = []() -> std::optional<QString> { return std::nullopt; };
    env.store = &secure;
    SecureStore* store = &secure;
    env.listSecureKeys = [store]() -> QStringList {
        if (auto* indexed = dynamic_cast<IndexedSecureStore*>(store))
            return indexed->indexedKeys();
        throw std::runtime_error("the store keeps no index of its keys");
    };
    PreferencesAccess* prefs = &preferences;
    env.recordedSecureKeys = [prefs] {
        QStringList keys;
        for (const backup::CloudBackupDestination& d : backup::readCloudDestinations(*prefs))
            if (d.credentialsKey.startsWith(backup::kCloudCredentialPrefix))
                keys << d.credentialsKey;
        return keys;
    };
    env.clearPreferences = [prefs, file] { return clearAllPreferences(prefs, file); };
    env.keptFileNames = {QString::fromLatin1(PreferencesStore::kFileName),
                         QString::fromLatin1(InstanceLock::kFileName)};
    m_resetService = std::make_unique<security::FactoryResetService>(std::move(env));
}

SecurityWiring::~SecurityWiring() = default;

}  // namespace pel::app
