// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace pel {

class KitButton;
class PreferencesAccess;
class TelemetryService;
class ToggleSwitch;

// The Security & Privacy page: the way to the full security settings and the
// two opt-ins (crash reports, weekly usage stats) with a preview of the
// snapshot that would be sent.
class SecurityPrivacyPage : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        TelemetryService* telemetry = nullptr;
        PreferencesAccess* preferences = nullptr;
        std::function<QString()> namingPreset;
        // The full security settings screen; none: the button is disabled.
        std::function<QWidget*()> makeSecuritySettings;
    };
    explicit SecurityPrivacyPage(Deps deps, QWidget* parent = nullptr);

    ToggleSwitch* crashSwitch() const { return m_crash; }
    ToggleSwitch* usageSwitch() const { return m_usage; }
    KitButton* openSecurityButton() const { return m_openSecurity; }
    KitButton* previewButton() const { return m_preview; }
    // The full security settings shown in place of the overview; null while not.
    QWidget* securitySettings() const { return m_full; }

    void openSecuritySettings();
    void closeSecuritySettings();
    QCoro::Task<> storeOptIns();
    QCoro::Task<> showPreview();

private:
    Deps m_deps;
    QStackedWidget* m_stack;
    QWidget* m_overview;
    QWidget* m_full = nullptr;
    ToggleSwitch* m_crash;
    ToggleSwitch* m_usage;
    KitButton* m_openSecurity;
    KitButton* m_preview;
};

}  // namespace pel
