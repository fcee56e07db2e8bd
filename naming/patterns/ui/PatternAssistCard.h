// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Pattern Assist card of the settings: the user's own chat-completion
// endpoint, its key and model, a connection test and saving.

#include "core/agent/AgentAiSettings.h"

#include <QCoro/QCoroTask>
#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace pel {

class KitButton;
class ProgressRing;
class PatternAssist;
class PreferencesAccess;
class SecureStore;

class PatternAssistCard : public QFrame {
    Q_OBJECT
public:
    struct Setup {
        PreferencesAccess* preferences = nullptr;
        SecureStore* secure = nullptr;
        PatternAssist* assist = nullptr;
        // Turns online mode on (the application's settings).
        std::function<QCoro::Task<>(bool)> setUseOnlineMode;
    };

    explicit PatternAssistCard(Setup setup, QWidget* parent = nullptr);

    QCoro::Task<> testConnection();
    QCoro::Task<> save();
    QCoro::Task<> enableOnlineMode();
    void refreshOnlineMode();
    // Fills the fields from the stored settings (the card does this when it opens).
    QCoro::Task<> loadFields();
    void applyPreset(int index);

    QPlainTextEdit* instructionsBox() const { return m_instructions; }
    QLineEdit* endpointBox() const { return m_endpoint; }
    QLineEdit* keyBox() const { return m_key; }
    QLineEdit* modelBox() const { return m_model; }
    KitButton* saveButton() const { return m_save; }
    KitButton* testButton() const { return m_test; }
    QList<KitButton*> presetButtons() const { return m_presets; }
    QLabel* resultLine() const { return m_result; }
    QWidget* offlineWarning() const { return m_offline; }
    QWidget* body() const { return m_body; }
    bool isOnline() const { return m_online; }
    // True until the online flag and the stored settings are read; meanwhile
    // the card shows only a progress ring.
    bool isLoading() const { return m_loading; }
    ProgressRing* testingRing() const { return m_testRing; }
    const QString& lastPassedEndpoint() const { return m_lastPassed; }

signals:
    // The last notice's text, for whoever shows the card (and tests).
    void noticed(const QString& text);
    void loaded();

private:
    void notice(int severity, const QString& text);
    void redraw();
    Setup m_setup;
    QPlainTextEdit* m_instructions;
    QLineEdit* m_endpoint;
    QLineEdit* m_key;
    QLineEdit* m_model;
    KitButton* m_save;
    KitButton* m_test;
    QList<KitButton*> m_presets;
    QLabel* m_result;
    QWidget* m_offline;
    QWidget* m_body;
    ProgressRing* m_loadingRing;
    ProgressRing* m_testRing;
    bool m_loading = true;
    bool m_testing = false;
    bool m_saving = false;
    bool m_online = true;
    QString m_lastPassed;
    std::optional<AgentAiSettings> m_cached;
};

}  // namespace pel
