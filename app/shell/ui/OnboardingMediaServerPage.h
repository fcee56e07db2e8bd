// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/OnboardingPage.h"
#include "views/setup/ui/ServerConnectForm.h"

namespace pel::app {

// An optional media server, connected through the form's submit.
class OnboardingMediaServerPage : public OnboardingPage {
public:
    explicit OnboardingMediaServerPage(servers::ServerConnectForm::Submit submit);
    bool makePart(int part) override;
    servers::ServerConnectForm* form() const { return m_form; }

private:
    servers::ServerConnectForm::Submit m_submit;
    servers::ServerConnectForm* m_form = nullptr;
};

}  // namespace pel::app
