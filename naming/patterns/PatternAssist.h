// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The optional assistant that asks the user's own OpenAI-compatible
// chat-completion endpoint for rename rules. Nothing is sent while online mode
// is off or for an endpoint the endpoint rule refuses; the key goes only to the
// endpoint's own origin and never into a log.

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "core/json/Json.h"
#include "naming/patterns/PatternSuggestion.h"

namespace pel {

class PreferencesAccess;

// https anywhere; http only for localhost, 127.0.0.1 and ::1.
bool isAllowedChatEndpointUrl(const QString& endpoint);

const QString& patternAssistGuardText();
const QString& patternAssistRenamingText();
// The guard text, two line feeds and the renaming text.
QString patternAssistSystemMessage();

// "Rename task: " and the task cut to 4000 characters and cleaned of chat markers.
QString renameTaskMessage(const QString& task);
// The same without the prefix.
QString refineMessage(const QString& refinement);

// {"role": role, "content": content}
Json chatMessage(const QString& role, const QString& content);

class PatternAssist {
public:
    struct Timeouts {
        std::chrono::milliseconds testConnect{10000};
        std::chrono::milliseconds testReceive{10000};
        std::chrono::milliseconds suggestConnect{15000};
        std::chrono::milliseconds suggestReceive{30000};
    };
    struct Setup {
        // use_online_mode (true when absent); none counts as online.
        PreferencesAccess* preferences = nullptr;
        Timeouts timeouts = {};
        // Trusted besides the system's authorities (tests' CA).
        QList<QSslCertificate> extraCaCertificates = {};
    };

    explicit PatternAssist(Setup setup);

    // Nothing when the endpoint answered, else the failure's text.
    QCoro::Task<std::optional<QString>> testConnection(QString apiKey, QString endpoint, QString model);
    // Never throws: failures become an empty list or one error suggestion.
    QCoro::Task<QList<PatternSuggestion>> suggest(QString apiKey, QString task, QString endpoint, QString model,
                                                  QList<Json> history = {});

    // Reads the model's answer; every rule passes the same reading gate as stored rules.
    static QList<PatternSuggestion> parseReply(const QString& reply);
    static PatternSuggestion errorSuggestion(const QString& text);

private:
    bool online() const;
    Setup m_setup;
};

}  // namespace pel
