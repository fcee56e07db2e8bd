// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/OnboardingPage.h"

#include <functional>

class QCheckBox;

namespace pel::app {

// The crash-report and usage opt-ins; the privacy link goes to `openPrivacySettings`.
class OnboardingDiagnosticsPage : public OnboardingPage {
public:
    explicit OnboardingDiagnosticsPage(std::function<void()> openPrivacySettings);
    bool makePart(int part) override;
    void fill(const FirstRunChoices& choices) override;
    void read(FirstRunChoices& choices) const override;

private:
    std::function<void()> m_openPrivacySettings;
    QCheckBox* m_crash = nullptr;
    QCheckBox* m_usage = nullptr;
};

}  // namespace pel::app
