// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingWelcomePage.h"

#include "app/shell/ui/ShellIcons.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/StatusPreviews.h"
#include "views/setup/SetupSteps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pel::app {

using onboarding_screen::followTheme;
using onboarding_screen::text;

// Three parts (the top, the card, the line under it), each small enough for a
// turn of its own.
bool OnboardingWelcomePage::makePart(int part)
{
    QVBoxLayout* col = column();
    if (part == 0) {
        auto* logo = new AppLogo(productMarkPixmap(128), 64, false, this);
        col->addWidget(logo, 0, Qt::AlignHCenter);
        col->addSpacing(12);
        QLabel* title = text(setupStepHeading(SetupStep::welcome), 28, TextTone::Primary, QFont::Bold);
        title->setObjectName(QStringLiteral("onboardingTitle"));
        title->setAlignment(Qt::AlignHCenter);
        col->addWidget(title);
        col->addSpacing(8);
        QLabel* intro = text(QStringLiteral("Your all-in-one media library manager. This setup walks you through the "
                                            "key options — everything can be changed later from Settings."),
                             13);
        intro->setAlignment(Qt::AlignHCenter);
        col->addWidget(intro);
        col->addSpacing(16);
        return false;
    }
    if (part == 1) {
        auto* card = new SettingsSection(QStringLiteral("What PEL does:"));
        for (const char* line :
             {"Smart rename — AI-assisted pattern matching to clean up filenames for Plex, Jellyfin, and more",
              "Library management — track, tag, and organize your media collection",
              "Content matching — identify episodes and movies using TheTVDB, or offline analysis",
              "Server integration — connect to Plex/Jellyfin to fix wrong matches automatically",
              "Privacy-first — works fully offline, encrypted database, no tracking by default"})
            card->addWidget(new BulletRow(QString::fromUtf8(line)));
        col->addWidget(card);
        col->addSpacing(12);
        return false;
    }
    auto* next = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    followTheme(symbol, [symbol] {
        symbol->setPixmap(kitIconPixmap(QStringLiteral("info"), toneColor(TextTone::Secondary), 16));
    });
    next->addWidget(symbol, 0, Qt::AlignTop);
    next->addWidget(text(QStringLiteral("Next: choose online or offline mode. Online gives the best results but "
                                        "offline works great too."),
                         12, TextTone::Secondary),
                    1);
    col->addLayout(next);
    col->addStretch(1);
    return true;
}

}  // namespace pel::app
