// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"
#include "core/ui/NoticeBar.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pel {
class ChoiceBox;
class NoticeCard;
class PreferencesAccess;
class ToggleSwitch;
namespace db {
class AppDatabase;
}
}  // namespace pel

namespace pel::security {

class AuditLogPanel;
class BiometricService;
class CredentialPanel;
class PinPrompts;
class PinService;
class WrongAttemptsPanel;

// The values the page reads when it opens and writes back after a change.
struct SecurityPageState {
    bool pinSet = false;
    bool passwordSet = false;
    bool biometricEnabled = false;
    bool biometricAvailable = false;
    bool pinPanelOpen = false;
    bool passwordPanelOpen = false;
    int sessionMinutes = 15;
    bool backupMade = false;
    bool lockOnMinimize = true;
    int lockDelaySeconds = 0;
    bool requireForDelete = false;
    bool requireForAdmin = true;
    bool autoPurge = false;
    int autoPurgeDays = 30;
    bool autoSnapshot = true;
    QString integritySchedule = QStringLiteral("manual");

    bool lockSet() const { return pinSet || passwordSet; }
    int unlockMethods() const { return int(pinSet) + int(passwordSet) + int(biometricEnabled); }
};

// "The PIN lock screen comes back when ... 1 minute or more."
QString lockDelayExplanation(bool lockOnMinimize, int delaySeconds);
QString unlockMethodsText(int methods);

// The security settings screen: app lock methods, lockouts and erase, the
// session window, locking on minimise, which actions ask, maintenance
// schedules and the audit log.
class SecuritySettingsScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        PinService* pins = nullptr;
        BiometricService* biometrics = nullptr;
        PreferencesAccess* preferences = nullptr;
        PinPrompts* prompts = nullptr;
        std::function<db::AppDatabase*()> database;
        // Offers the tips of a newly set PIN over the page; none: no tips.
        std::function<void(QWidget* screen)> offerPinSetupTips;
    };
    explicit SecuritySettingsScreen(Deps deps, QWidget* parent = nullptr);

    const SecurityPageState& state() const { return m_state; }
    bool isLoaded() const { return m_loaded; }
    AuditLogPanel* auditPanel() const { return m_audit; }

    QCoro::Task<bool> confirmLockBeforeChange(std::optional<QString> warning);
    QCoro::Task<> recordSecuritySettingAudit(QString key, Json value);

    // The protected controls and the switches, as the user works them.
    QCoro::Task<> setRequireForDelete(bool on);
    QCoro::Task<> setRequireForAdmin(bool on);
    QCoro::Task<> setLockOnMinimize(bool on);
    QCoro::Task<> chooseLockDelay(int seconds);
    QCoro::Task<> chooseSessionMinutes(int minutes);
    // Turning a switch on opens the set-up panel; off removes the PIN (or the
    // password) after the lock confirms.
    QCoro::Task<> switchCredential(bool pin, bool on);
    QCoro::Task<> changeCredential(bool pin);
    QCoro::Task<> switchBiometric(bool on);
    QCoro::Task<> setMaintenance(std::function<void(SecurityPageState&)> change);

signals:
    void loadedValues();

private:
    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> guardedChange(std::function<void(SecurityPageState&)> apply, QString key, Json value,
                                bool needsConfirmation, QString warning);
    void build();
    void buildAppLock(QWidget* page);
    void buildWrongAttempts(QWidget* page);
    void buildSessionTimeout(QWidget* page);
    void buildDeletions(QWidget* page);
    void buildMaintenance(QWidget* page);
    void buildAuditLog(QWidget* page);
    void redraw();
    void rebuildPanels();

    Deps m_deps;
    ScreenNotices m_notices{this};
    SecurityPageState m_state;
    bool m_loaded = false;

    QVBoxLayout* m_column = nullptr;
    ToggleSwitch* m_pinSwitch = nullptr;
    QPushButton* m_changePin = nullptr;
    QWidget* m_pinPanelSlot = nullptr;
    ToggleSwitch* m_passwordSwitch = nullptr;
    QPushButton* m_changePassword = nullptr;
    QWidget* m_passwordPanelSlot = nullptr;
    QWidget* m_biometricCard = nullptr;
    ToggleSwitch* m_biometricSwitch = nullptr;
    NoticeCard* m_statusOk = nullptr;
    NoticeCard* m_statusWarn = nullptr;
    NoticeCard* m_backupCard = nullptr;
    QWidget* m_wrongSlot = nullptr;
    WrongAttemptsPanel* m_wrong = nullptr;
    ChoiceBox* m_session = nullptr;
    ToggleSwitch* m_minimizeSwitch = nullptr;
    QLabel* m_minimizeText = nullptr;
    QWidget* m_delayRow = nullptr;
    ChoiceBox* m_delay = nullptr;
    ToggleSwitch* m_deleteSwitch = nullptr;
    ToggleSwitch* m_adminSwitch = nullptr;
    QLabel* m_noLockWarning = nullptr;
    ToggleSwitch* m_purgeSwitch = nullptr;
    QWidget* m_purgeRow = nullptr;
    ChoiceBox* m_purgeDays = nullptr;
    ToggleSwitch* m_snapshotSwitch = nullptr;
    ChoiceBox* m_schedule = nullptr;
    AuditLogPanel* m_audit = nullptr;
};

}  // namespace pel::security
