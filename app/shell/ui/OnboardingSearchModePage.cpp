// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingSearchModePage.h"

#include "views/setup/SetupSteps.h"
#include "views/setup/ui/SetupChoiceCard.h"

#include <QVBoxLayout>

namespace pel::app {

OnboardingSearchModePage::OnboardingSearchModePage(std::function<void(bool online)> picked)
    : m_picked(std::move(picked))
{}

bool OnboardingSearchModePage::makePart(int)
{
    QVBoxLayout* col = column();
    onboarding_screen::addHead(
        col, QStringLiteral("search"), setupStepHeading(SetupStep::searchMode),
        QStringLiteral("This controls whether PEL makes any network calls. You can switch anytime."));
    m_onlineCard = new SetupChoiceCard(
        QStringLiteral("refresh"), QStringLiteral("Online"),
        QStringLiteral("TheTVDB matching, optional LLM for pattern assist, media server integration."), this);
    m_offlineCard = new SetupChoiceCard(
        QStringLiteral("success"), QStringLiteral("Offline"),
        QStringLiteral("Filename parsing, built-in AI prediction engine, EXIF/metadata extraction, local tagging. No "
                       "network calls except submitting bug reports/feedback."),
        this);
    connect(m_onlineCard, &QAbstractButton::clicked, this, [this] { m_picked(true); });
    connect(m_offlineCard, &QAbstractButton::clicked, this, [this] { m_picked(false); });
    onboarding_screen::addCardPair(col, m_onlineCard, m_offlineCard);
    m_offlineNote =
        onboarding_screen::infoBox(QStringLiteral("Offline mode skips the API and media server setup steps. The AI "
                                                  "pattern assist will use the built-in offline prediction engine "
                                                  "instead of LLM."));
    col->addWidget(m_offlineNote);
    col->addStretch(1);
    return true;
}

void OnboardingSearchModePage::showMode(bool online)
{
    m_onlineCard->setSelected(online);
    m_offlineCard->setSelected(!online);
    m_offlineNote->setVisible(!online);
}

}  // namespace pel::app
