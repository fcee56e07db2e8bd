// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/OnboardingPage.h"

class QCheckBox;
class QLabel;
class QSlider;

namespace pel::app {

// Deleting: the trash switch and how long trashed files are kept.
class OnboardingDeletingPage : public OnboardingPage {
public:
    bool makePart(int part) override;
    void fill(const FirstRunChoices& choices) override;
    void read(FirstRunChoices& choices) const override;

private:
    void refresh();

    QCheckBox* m_trash = nullptr;
    QWidget* m_retentionBlock = nullptr;
    QLabel* m_retentionTitle = nullptr;
    QLabel* m_trashOffHint = nullptr;
    QSlider* m_retention = nullptr;
    QLabel* m_retentionLabel = nullptr;
};

}  // namespace pel::app
