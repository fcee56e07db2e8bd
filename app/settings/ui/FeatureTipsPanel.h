// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Feature tips" block of the General page: the switch that turns the
// one-time tips on or off, and the reset that lets every tip appear again.

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

namespace pel {

class CoachTipStateHolder;
class KitButton;
class ToggleSwitch;

// "3 tips dismissed and won't re-appear." / "No tips dismissed yet."
QString dismissedTipsText(int count);

class FeatureTipsPanel : public QWidget {
    Q_OBJECT
public:
    explicit FeatureTipsPanel(CoachTipStateHolder* tips, QWidget* parent = nullptr);

    ToggleSwitch* enabledSwitch() const { return m_switch; }
    QLabel* countLabel() const { return m_count; }
    KitButton* resetButton() const { return m_reset; }
    bool isResetting() const { return m_resetting; }

    QCoro::Task<> toggle(bool enabled);
    QCoro::Task<> reset();

private:
    void sync();

    CoachTipStateHolder* m_tips;
    ToggleSwitch* m_switch;
    QLabel* m_count;
    KitButton* m_reset;
    bool m_resetting = false;
};

}  // namespace pel
