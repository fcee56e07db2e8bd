// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Settings of the language-model assistant: the content-analysis instructions
// and the chat-completion endpoint that Pattern Assist asks. The key lives only
// in the secure store.

#include "core/settings/PreferenceKey.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace pel {

class PreferencesAccess;
class SecureStore;

struct AgentAiSettings {
    QString instructions;
    std::optional<QString> endpoint;
    std::optional<QString> apiKey;
    std::optional<QString> model;

    bool operator==(const AgentAiSettings&) const = default;
    // The endpoint, trimmed, is not empty.
    bool isEndpointSet() const;
    // The model, or "gpt-4o-mini" when none is set.
    QString modelOrDefault() const;
};

inline constexpr const char* kAgentInstructionsKey = "agent_instructions";
inline constexpr TextPreference kAgentInstructions{kAgentInstructionsKey, ""};
inline constexpr const char* kAgentEndpointKey = "agent_ai_endpoint";
inline constexpr const char* kAgentModelKey = "agent_ai_model";
inline constexpr const char* kAgentApiKeyKey = "agent_ai_api_key";
inline constexpr TextPreference kAgentEndpoint{kAgentEndpointKey};
inline constexpr TextPreference kAgentModel{kAgentModelKey};
// Where older versions kept the key, before it moved into the secure store.
inline constexpr TextPreference kLegacyAgentApiKey{kAgentApiKeyKey};
inline constexpr const char* kDefaultAgentModel = "gpt-4o-mini";

// Reads the record; a key an older version left in the preferences moves into
// the secure store once. A failing keyring reads as no key.
QCoro::Task<AgentAiSettings> loadAgentAiSettings(PreferencesAccess& preferences, SecureStore& secure);

// Writes the instructions always, the endpoint and model when present (absent
// ones keep what was stored). The key is written when present and deleted when
// absent, so a key emptied in the card never follows the next endpoint. Throws
// PelError when the keyring or the preferences refuse.
QCoro::Task<> storeAgentAiSettings(PreferencesAccess& preferences, SecureStore& secure, AgentAiSettings settings);

}  // namespace pel
