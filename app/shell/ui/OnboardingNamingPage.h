// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/OnboardingPage.h"

class QComboBox;
class QLabel;

namespace pel::app {

// The media server's naming preset and how files are renamed, with examples
// and a hint under each choice.
class OnboardingNamingPage : public OnboardingPage {
public:
    bool makePart(int part) override;
    void fill(const FirstRunChoices& choices) override;
    void read(FirstRunChoices& choices) const override;

private:
    void refreshHints();

    QComboBox* m_preset = nullptr;
    QComboBox* m_folders = nullptr;
    QComboBox* m_capitalization = nullptr;
    QComboBox* m_titleMode = nullptr;
    QLabel* m_presetDescription = nullptr;
    QLabel* m_exampleEpisode = nullptr;
    QLabel* m_exampleMovie = nullptr;
    QLabel* m_folderHint = nullptr;
    QLabel* m_capitalizationHint = nullptr;
    QLabel* m_titleModeHint = nullptr;
};

}  // namespace pel::app
