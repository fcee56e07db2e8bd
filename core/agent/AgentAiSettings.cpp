// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/agent/AgentAiSettings.h"

#include "core/log/Log.h"
#include "core/secure/SecureStore.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"

namespace pel {

// Loads and saves the assistant's settings across two stores: text preferences, and the secure
// store for the API key. Loading prefers the key in the secure store and falls back to the legacy
// preference, moving it over when the write succeeds. Saving writes the preferences first, then
// the key, and clears the legacy copy last.
bool AgentAiSettings::isEndpointSet() const
{
    return endpoint && !endpoint->trimmed().isEmpty();
}

QString AgentAiSettings::modelOrDefault() const
{
    return model && !model->isEmpty() ? *model : QString::fromLatin1(kDefaultAgentModel);
}

// Both references are used after suspension points, so the preferences and the store must outlive
// the task.
QCoro::Task<AgentAiSettings> loadAgentAiSettings(PreferencesAccess& preferences, SecureStore& secure)
{
    const QString keyName = QString::fromLatin1(kAgentApiKeyKey);
    AgentAiSettings s;
    const SecureResult stored = co_await secure.read(keyName);
    if (stored.ok() && !stored.value.isEmpty()) {
        s.apiKey = stored.value;
    } else {
        const QString legacy = kLegacyAgentApiKey.stored(preferences).value_or(QString());
        if (!legacy.isEmpty()) {
            const SecureResult moved = co_await secure.write(keyName, legacy);
            // The legacy copy goes only after the new one is written. If the write fails, the key
            // stays in the preferences, still serves this session, and the next load tries again.
            if (moved.ok())
                co_await kLegacyAgentApiKey.remove(preferences);
            else
                logLine(QStringLiteral("AgentAiSettings"),
                        QStringLiteral("could not move the API key into the keyring: ") + moved.error);
            s.apiKey = legacy;
        }
    }
    if (s.apiKey)
        registerLogSecret(*s.apiKey);
    s.instructions = kAgentInstructions.read(preferences);
    s.endpoint = kAgentEndpoint.stored(preferences);
    s.model = kAgentModel.stored(preferences);
    co_return s;
}

QCoro::Task<> storeAgentAiSettings(PreferencesAccess& preferences, SecureStore& secure, AgentAiSettings settings)
{
    co_await kAgentInstructions.store(preferences, settings.instructions);
    if (settings.endpoint)
        co_await kAgentEndpoint.store(preferences, *settings.endpoint);
    if (settings.model)
        co_await kAgentModel.store(preferences, *settings.model);
    const QString keyName = QString::fromLatin1(kAgentApiKeyKey);
    if (settings.apiKey && !settings.apiKey->isEmpty()) {
        const SecureResult r = co_await secure.write(keyName, *settings.apiKey);
        if (!r.ok())
            throw PelError(QStringLiteral("Could not store the API key: ") + r.error);
    } else {
        const SecureResult r = co_await secure.remove(keyName);
        // NotFound passes, since a key that was never stored is already gone.
        if (!r.ok() && r.status != SecureResult::Status::NotFound)
            throw PelError(QStringLiteral("Could not remove the API key: ") + r.error);
    }
    // Runs only after the keyring step succeeded. A legacy copy left behind would bring a deleted
    // key back on the next load.
    if (kLegacyAgentApiKey.isSet(preferences))
        co_await kLegacyAgentApiKey.remove(preferences);
}

}  // namespace pel
