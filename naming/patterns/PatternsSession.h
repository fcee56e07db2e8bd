// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the patterns screen holds and its two runs: the suggestions of the
// active tab, and refinements through Pattern Assist. The screen draws it.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "core/agent/AgentAiSettings.h"
#include "core/json/Json.h"
#include "naming/patterns/PatternSuggestion.h"
#include "naming/patterns/PatternEnums.h"

namespace pel {

class PatternAssist;
class PreferencesAccess;
class SecureStore;

enum class PatternsTab { describe, browse, examples, flatten, import };

class PatternsSession : public QObject {
    Q_OBJECT
public:
    struct Setup {
        PreferencesAccess* preferences = nullptr;  // use_online_mode and the assistant's settings
        SecureStore* secure = nullptr;             // the assistant's key
        PatternAssist* assist = nullptr;           // none: offline engines only
    };

    explicit PatternsSession(Setup setup, QObject* parent = nullptr);

    PatternsTab tab = PatternsTab::describe;
    QString describeText, refineText, flattenText, importText;
    QList<QPair<QString, QString>> examples{{}, {}};
    QList<PatternSuggestion> suggestions;
    bool busy = false;
    bool hasGenerated = false;
    std::optional<QString> message;
    bool onlineMode = true;
    bool endpointConfigured = false;
    QString endpointText;
    std::optional<AgentAiSettings> settings;
    PatternCategory category = PatternCategory::general;
    QList<Json> history;

    // Reads online mode and the assistant's settings.
    QCoro::Task<> load();
    void selectTab(PatternsTab tab);
    void addExample();
    void removeExample(int row);
    void startOver();
    QCoro::Task<> generate();
    QCoro::Task<> refine();

    // Changes made by the session itself (the screen redraws).
    void notify() { emit changed(); }

signals:
    void changed();

private:
    QCoro::Task<AgentAiSettings> currentSettings();
    Setup m_setup;
};

}  // namespace pel
