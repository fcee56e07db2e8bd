// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingUpdatesPage.h"

#include "views/setup/SetupSteps.h"
#include "views/setup/ui/SetupChoiceCard.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pel::app {

using onboarding_screen::text;

OnboardingUpdatesPage::OnboardingUpdatesPage(std::function<void(UpdateChannel)> picked) : m_picked(std::move(picked)) {}

bool OnboardingUpdatesPage::makePart(int)
{
    QVBoxLayout* col = column();
    QLabel* title = text(setupStepHeading(SetupStep::updates), 22, TextTone::Primary, QFont::Bold);
    title->setObjectName(QStringLiteral("setupHeading"));
    col->addWidget(title);
    col->addSpacing(8);
    m_intro = text(QString(), 13);
    col->addWidget(m_intro);
    col->addSpacing(16);
    col->addWidget(text(QStringLiteral("Which versions to get"), 14, TextTone::Primary, QFont::DemiBold));
    col->addSpacing(8);
    m_releaseCard = new SetupChoiceCard(QStringLiteral("success"), QStringLiteral("Release (recommended)"),
                                        QStringLiteral("Tested versions. Most people stay here."), this);
    m_betaCard = new SetupChoiceCard(QStringLiteral("refresh"), QStringLiteral("Beta"),
                                     QStringLiteral("New features earlier. They may have rough edges."), this);
    for (auto [card, channel] : {std::pair{m_releaseCard, UpdateChannel::stable}, {m_betaCard, UpdateChannel::beta}}) {
        const UpdateChannel picked = channel;
        connect(card, &QAbstractButton::clicked, this, [this, picked] { m_picked(picked); });
    }
    onboarding_screen::addCardPair(col, m_releaseCard, m_betaCard);
    auto* beta = text(QStringLiteral("If a beta version gives you trouble, switch back to Release in Settings → About. "
                                     "You keep the beta version until the next Release update, and About can also "
                                     "reinstall the version before it."),
                      12, TextTone::Secondary);
    m_betaNote = beta;
    col->addWidget(beta);
    col->addSpacing(10);
    col->addWidget(text(QStringLiteral("You can change this any time in Settings → About."), 12, TextTone::Muted));
    col->addStretch(1);
    return true;
}

void OnboardingUpdatesPage::showChannel(UpdateChannel channel)
{
    m_releaseCard->setSelected(channel == UpdateChannel::stable);
    m_betaCard->setSelected(channel == UpdateChannel::beta);
    m_betaNote->setVisible(channel == UpdateChannel::beta);
}

void OnboardingUpdatesPage::showOnlineMode(bool online)
{
    m_intro->setText(online
                         ? QStringLiteral("Pelorin updates itself. It checks for a new version each time it starts and "
                                          "tells you when one is ready; you choose when to install it.")
                         : QStringLiteral("Pelorin updates itself even in offline mode: it checks for a new version "
                                          "each time it starts and tells you when one is ready; you choose when to "
                                          "install it. Offline mode stops lookups and sync, not updates."));
}

}  // namespace pel::app
