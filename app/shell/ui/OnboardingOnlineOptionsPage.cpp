// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingOnlineOptionsPage.h"

#include "core/ui/ToggleSwitch.h"
#include "views/setup/SetupSteps.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pel::app {

// Shows a single switch for the TheTVDB lookup with a short explanation. makePart() builds the
// page in one call and ignores the part number; fill() then sets the switch from the choices and
// read() writes its state back.
bool OnboardingOnlineOptionsPage::makePart(int)
{
    QVBoxLayout* col = column();
    onboarding_screen::addHead(
        col, QStringLiteral("refresh"), setupStepHeading(SetupStep::onlineOptions),
        QStringLiteral("PEL handles metadata lookups for you out of the box — TheTVDB is the primary source and "
                       "our managed proxy handles authentication. Most users don't need to change anything here."));
    m_tvdb = new ToggleSwitch(QStringLiteral("TheTVDB (recommended — primary source)"), this);
    m_tvdb->setObjectName(QStringLiteral("setupTvdb"));
    col->addWidget(m_tvdb);
    col->addSpacing(4);
    col->addWidget(onboarding_screen::text(
        QStringLiteral("TheTVDB is community-maintained and is now PEL's primary metadata "
                       "source. Leave this on unless you have a specific reason to disable it."),
        11, TextTone::Muted));
    col->addStretch(1);
    return true;
}

// The switch is null until makePart() has run, so the page must be whole before this or read() is
// called.
void OnboardingOnlineOptionsPage::fill(const FirstRunChoices& choices)
{
    m_tvdb->setChecked(choices.useTvdb);
}

void OnboardingOnlineOptionsPage::read(FirstRunChoices& choices) const
{
    // Only this flag is written, so the other pages' choices pass through unchanged.
    choices.useTvdb = m_tvdb->isChecked();
}

}  // namespace pel::app
