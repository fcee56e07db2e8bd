// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingFinishPage.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "views/setup/SetupSteps.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pel::app {

using onboarding_screen::followTheme;
using onboarding_screen::text;

// Builds a closing page of cards from a local table, one card for each row, and marks the row
// flagged as the start with a stronger border and a badge. All of it is made in one call and the
// part number is ignored. The page has no controls to fill or read, so it keeps the base class's
// empty fill() and read(). Colours are set inside followTheme() callbacks rather than once at
// creation, so that they can be worked out again from the current theme.
bool OnboardingFinishPage::makePart(int)
{
    QVBoxLayout* col = column();
    QLabel* title = text(setupStepHeading(SetupStep::finish), 22, TextTone::Primary, QFont::Bold);
    title->setObjectName(QStringLiteral("setupHeading"));
    col->addWidget(title);
    col->addSpacing(8);
    col->addWidget(text(QStringLiteral("The dashboard you land on next has three doors."), 13));
    col->addSpacing(16);
    struct Door {
        const char* icon;
        const char* title;
        const char* description;
        bool start;
    };
    // The table drives the loop below: a new row gives a new card. Only a row with start set gets
    // the accent border and the badge.
    const Door doors[] = {
        {"folder", "Vestibra Storage",
         "Your collection. Add the folders your shows and movies live in and PEL indexes them: posters, episodes, "
         "matches, subtitles, media-server sync, storage and cleanup all live here.",
         true},
        {"add", "The Sortbay",
         "New files, before they join the collection. Drop downloads in, see the name PEL proposes for each one, and "
         "apply.",
         false},
        {"refresh", "The Track Record",
         "Every change PEL made, with one-click undo. Nothing is renamed, moved or deleted without a line here.",
         false},
    };
    for (const Door& door : doors) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("setupDoor"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto* symbol = new QLabel(card);
        // The callback below captures these copies and not the door itself, because the table is
        // local and is gone once makePart() returns.
        const bool start = door.start;
        const QString icon = QString::fromUtf8(door.icon);
        followTheme(card, [card, symbol, start, icon] {
            const QColor accent = toQColor(KitTheme::current().kitAccent());
            const QColor border = start ? accent : toQColor(KitTheme::current().palette().borderColor());
            // The #setupDoor selector keeps the border off the labels inside the card. The start
            // card gets 2px in the accent colour, the others 1px in the palette's border colour.
            // HexArgb keeps any transparency the theme colours carry, which the plain name() would
            // drop.
            card->setStyleSheet(
                QStringLiteral("#setupDoor { background: %1; border: %2px solid %3; border-radius: 8px; }")
                    .arg(toQColor(KitTheme::current().palette().controlFillColor()).name(QColor::HexArgb))
                    .arg(start ? 2 : 1)
                    .arg(border.name(QColor::HexArgb)));
            // The accent is painted into the pixmap, so a new accent needs a new pixmap; a style
            // sheet could not recolour it.
            symbol->setPixmap(kitIconPixmap(icon, accent, 22));
        });
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* textCol = new QVBoxLayout;
        textCol->setSpacing(4);
        auto* head = new QHBoxLayout;
        head->addWidget(text(QString::fromUtf8(door.title), 14, TextTone::Primary, QFont::DemiBold));
        if (door.start) {
            QLabel* badge = text(QStringLiteral("Start here"), 10, TextTone::Accent, QFont::DemiBold);
            followTheme(badge, [badge] {
                QColor tint = toQColor(KitTheme::current().kitAccent());
                // An alpha of 0.15 comes out as 38 of 255, hex 26, so the style gets #26rrggbb.
                // Without HexArgb below, the badge would be filled with the solid accent, the same
                // colour family as its text.
                tint.setAlphaF(0.15);
                badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px; padding: 1px 6px;")
                                         .arg(tint.name(QColor::HexArgb)));
            });
            head->addWidget(badge);
        }
        // Takes up the spare width, so the badge stays right beside the title.
        head->addStretch(1);
        textCol->addLayout(head);
        textCol->addWidget(text(QString::fromUtf8(door.description), 13, TextTone::Secondary));
        // The stretch of 1 gives the spare width to the text and leaves the icon column at its own
        // size.
        row->addLayout(textCol, 1);
        col->addWidget(card);
        col->addSpacing(10);
    }
    col->addSpacing(6);
    col->addWidget(text(QStringLiteral("Everything you chose in this setup can be changed in Settings. Settings → "
                                       "Documentation explains every screen in the app."),
                        12, TextTone::Muted));
    col->addStretch(1);
    return true;
}

}  // namespace pel::app
