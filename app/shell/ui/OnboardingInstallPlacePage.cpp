// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingInstallPlacePage.h"

#include "views/setup/SetupSteps.h"
#include "views/setup/ui/SetupChoiceCard.h"

#include <QVBoxLayout>

namespace pel::app {

// Offers two cards for where the program runs and reports a click to the callback as a place
// string. The click handlers change nothing on the page themselves; showPlace() sets the selection
// and the note from the place it is given. makePart() builds it all in one call and must run
// before showPlace(), which uses the cards and the note without testing them.
OnboardingInstallPlacePage::OnboardingInstallPlacePage(std::function<void(const QString& place)> picked)
    : m_picked(std::move(picked))
{}

bool OnboardingInstallPlacePage::makePart(int)
{
    QVBoxLayout* col = column();
    onboarding_screen::addHead(
        col, QStringLiteral("folder"), setupStepHeading(SetupStep::installPlace),
        QStringLiteral("PEL reads your media files directly. The closer the install is to where your media "
                       "lives, the faster scans and transcodes run. You can change this later."));
    m_singleMachine = new SetupChoiceCard(
        QStringLiteral("home"), QStringLiteral("On the machine that hosts my media"),
        QStringLiteral("Best performance — scans, hashes, and transcodes run against local disk. Recommended if your "
                       "home server / NAS runs Windows or desktop Linux."),
        this);
    m_separateDesktop = new SetupChoiceCard(
        QStringLiteral("folder"), QStringLiteral("On a desktop, with media on a network share"),
        QStringLiteral("Works fine but slower — every file's metadata travels over the network. Wired gigabit: fine. "
                       "Wi-Fi: noticeably slow on big libraries."),
        this);
    // These strings must match the ones showPlace() compares with, or a reported place would
    // select no card when shown back. The callback must not be empty, as calling an empty
    // std::function throws.
    connect(m_singleMachine, &QAbstractButton::clicked, this, [this] { m_picked(QStringLiteral("single_machine")); });
    connect(m_separateDesktop, &QAbstractButton::clicked, this,
            [this] { m_picked(QStringLiteral("separate_desktop")); });
    onboarding_screen::addCardPair(col, m_singleMachine, m_separateDesktop);
    m_shareNote = onboarding_screen::infoBox(QStringLiteral(
        "Make sure your network share is mounted and the credentials persist across reboots. A future build will let "
        "you install a worker on the media-host machine to offload heavy compute."));
    col->addWidget(m_shareNote);
    col->addStretch(1);
    return true;
}

// Each card is set from its own comparison, so at most one is selected. With "separate_desktop"
// the second card is selected and the share note appears; any other string hides the note, and an
// unknown one clears both cards.
void OnboardingInstallPlacePage::showPlace(const QString& place)
{
    m_singleMachine->setSelected(place == QLatin1String("single_machine"));
    m_separateDesktop->setSelected(place == QLatin1String("separate_desktop"));
    m_shareNote->setVisible(place == QLatin1String("separate_desktop"));
}

}  // namespace pel::app
