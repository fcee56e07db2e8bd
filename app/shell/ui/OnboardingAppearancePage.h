// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/OnboardingPage.h"

#include <cstdint>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;

namespace pel {
class ThemeState;
}

namespace pel::app {

// The look: palette, theme, accent and accessibility, with a preview. Each
// change is pushed into the running program through `theme` (not stored).
class OnboardingAppearancePage : public OnboardingPage {
public:
    explicit OnboardingAppearancePage(ThemeState* theme);
    bool makePart(int part) override;
    void fill(const FirstRunChoices& choices) override;
    void read(FirstRunChoices& choices) const override;

private:
    void refresh();
    void rebuildPreview();
    void apply();
    void pickAccentColor();

    ThemeState* m_theme;
    std::optional<std::uint32_t> m_customAccent;
    QComboBox* m_mode = nullptr;
    QComboBox* m_accent = nullptr;
    QComboBox* m_palette = nullptr;
    QComboBox* m_accessibility = nullptr;
    QLabel* m_paletteDescription = nullptr;
    QLabel* m_accessibilityDescription = nullptr;
    QWidget* m_accentGroup = nullptr;
    QWidget* m_customRow = nullptr;
    QLabel* m_swatch = nullptr;
    QLabel* m_contrast = nullptr;
    QFrame* m_preview = nullptr;
    QWidget* m_previewBody = nullptr;
};

}  // namespace pel::app
