// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingMediaServerPage.h"

#include "views/setup/SetupSteps.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pel::app {

// Wraps a server connection form in a setup page and hands it the submit callback given at
// construction. The form is made in makePart(), so form() returns null before that. The page
// leaves fill() and read() at their empty defaults, so nothing entered here reaches the first-run
// choices through them.
OnboardingMediaServerPage::OnboardingMediaServerPage(servers::ServerConnectForm::Submit submit)
    : m_submit(std::move(submit))
{}

bool OnboardingMediaServerPage::makePart(int)
{
    QVBoxLayout* col = column();
    onboarding_screen::addHead(
        col, QStringLiteral("settings"), setupStepHeading(SetupStep::mediaServer),
        QStringLiteral("PEL works fully without a media server. If you DO use Plex, Jellyfin, Emby, or Tautulli, "
                       "connecting lets PEL fix wrong metadata matches and keep your library aligned with what "
                       "your server already knows."));
    col->addSpacing(4);
    // The callback is passed without std::move, so the page keeps its own. The page is the form's
    // parent and deletes it.
    m_form = new servers::ServerConnectForm(m_submit, this);
    m_form->setObjectName(QStringLiteral("setupServerForm"));
    col->addWidget(m_form);
    col->addSpacing(16);
    QLabel* skip = onboarding_screen::text(QStringLiteral("Skip this step — you can configure server connections "
                                                          "anytime from Settings → Server Integrations."),
                                           11, TextTone::Muted);
    // A label's font can't be edited in place, so a copy is changed and set back, which keeps the
    // size text() chose.
    QFont italic = skip->font();
    italic.setItalic(true);
    skip->setFont(italic);
    skip->setAlignment(Qt::AlignHCenter);
    col->addWidget(skip);
    col->addStretch(1);
    return true;
}

}  // namespace pel::app
