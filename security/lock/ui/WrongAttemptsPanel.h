// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace pel {
class ChoiceBox;
class ToggleSwitch;
}  // namespace pel

namespace pel::security {

class PinService;

// A success notice bar over the window of `context` (title only, closable).
void showSuccessNotice(QWidget* context, const QString& title, const QString& text = {});

// The label of a lockout choice ("1 hour"), without " (default)".
QString lockoutChoiceLabel(int seconds);

// "First lockout lasts" and the optional erase after wrong attempts.
class WrongAttemptsPanel : public QWidget {
    Q_OBJECT
public:
    using ConfirmChange = std::function<QCoro::Task<bool>()>;
    using AuditChange = std::function<QCoro::Task<>(QString setting, Json value)>;
    WrongAttemptsPanel(PinService& pins, bool hasLock, ConfirmChange confirmChange, AuditChange auditChange,
                       QWidget* parent = nullptr);

    int baseSeconds() const { return m_baseSeconds; }
    std::optional<int> eraseAfter() const { return m_eraseAfter; }
    ChoiceBox* lockoutChoice() const { return m_lockout; }
    ToggleSwitch* eraseSwitch() const { return m_switch; }
    ChoiceBox* eraseChoice() const { return m_eraseChoice; }

    QCoro::Task<> chooseLockout(int seconds);
    QCoro::Task<> switchErase(bool on);
    QCoro::Task<> applyEraseLimit(std::optional<int> count);
    // Asks, stores and audits; false when the user declined or the panel went.
    QCoro::Task<bool> confirmAndStore(std::function<QCoro::Task<>()> store, QString setting, Json value);

private:
    QCoro::Task<> load();
    void redraw();

    PinService& m_pins;
    bool m_hasLock;
    ConfirmChange m_confirm;
    AuditChange m_audit;
    int m_baseSeconds = 30;
    std::optional<int> m_eraseAfter;
    ChoiceBox* m_lockout = nullptr;
    ToggleSwitch* m_switch = nullptr;
    QLabel* m_description = nullptr;
    ChoiceBox* m_eraseChoice = nullptr;
    QWidget* m_eraseRow = nullptr;
};

}  // namespace pel::security
