// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/settings/ui/FeatureTipsSection.h"

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace pel {

class AppSettings;
class ChoiceBox;
class KitButton;
class SettingsSection;
class ToggleSwitch;
class UiScaleController;

// The General page: connectivity, appearance, metadata language, feature tips
// and the two resets. Every control writes through the application settings at
// once, and the page follows their change tick.
class GeneralSettingsPage : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        AppSettings* settings = nullptr;
        UiScaleController* uiScale = nullptr;
        CoachTipSource tips;
        // The reset flows over the page; none: the button is disabled.
        std::function<void(QWidget* page)> resetPreferences;
        std::function<void(QWidget* page)> factoryReset;
    };
    explicit GeneralSettingsPage(Deps deps, QWidget* parent = nullptr);

    // "100%" for 1.0.
    static QString scaleText(double value);

    ToggleSwitch* onlineSwitch() const { return m_online; }
    QLabel* onlineLabel() const { return m_onlineLabel; }
    QWidget* tvdbWarning() const { return m_tvdbWarning; }
    KitButton* tvdbButton() const { return m_tvdbButton; }
    ChoiceBox* themeChoice() const { return m_theme; }
    ChoiceBox* paletteChoice() const { return m_palette; }
    ChoiceBox* accentChoice() const { return m_accent; }
    QLabel* accentNote() const { return m_accentNote; }
    ChoiceBox* accessibilityChoice() const { return m_accessibility; }
    QWidget* varyAccentsRow() const { return m_varyRow; }
    ChoiceBox* languageChoice() const { return m_language; }
    ToggleSwitch* originalTitlesSwitch() const { return m_originalTitles; }
    QSlider* scaleSlider() const { return m_scaleSlider; }
    QLabel* scaleLabel() const { return m_scaleLabel; }
    QWidget* scaleResetButton() const { return m_scaleReset; }

    // Circles of the given colours, for a choice's swatches, left-aligned in
    // `width` places so the labels of a list line up.
    static QIcon swatchIcon(const QList<QColor>& colours, int width = 0);

    // Runs a setter, showing its failure over the page.
    void apply(QCoro::Task<> write);

private:
    SettingsSection* buildConnectivity();
    SettingsSection* buildAppearance();
    QWidget* buildScaleRow();
    SettingsSection* buildLanguage();
    SettingsSection* buildFeatureTips();
    SettingsSection* buildRecovery();
    void sync();
    void showScale(double value);
    void showSwatches(bool dark);

    Deps m_deps;
    ToggleSwitch* m_online = nullptr;
    QLabel* m_onlineLabel = nullptr;
    QWidget* m_tvdbWarning = nullptr;
    KitButton* m_tvdbButton = nullptr;
    ChoiceBox* m_theme = nullptr;
    ChoiceBox* m_palette = nullptr;
    ChoiceBox* m_accent = nullptr;
    QLabel* m_accentNote = nullptr;
    ChoiceBox* m_accessibility = nullptr;
    QWidget* m_varyRow = nullptr;
    ToggleSwitch* m_vary = nullptr;
    ChoiceBox* m_language = nullptr;
    ToggleSwitch* m_originalTitles = nullptr;
    QSlider* m_scaleSlider = nullptr;
    QLabel* m_scaleLabel = nullptr;
    QWidget* m_scaleReset = nullptr;
};

// A switch with its wrapping label beside it.
QWidget* settingsSwitchRow(ToggleSwitch* toggle, QLabel* label, QWidget* parent = nullptr);

}  // namespace pel
