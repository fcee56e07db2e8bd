// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ui/BackupButtons.h"

#include "core/ui/KitControls.h"

#include <QHBoxLayout>

namespace pel {

BackupButtonPair addBackupButtons(QHBoxLayout& row, QWidget* parent, QWidget* screen, std::function<void()> backUp,
                                  std::function<void(QWidget* screen)> restoreFromBackup)
{
    BackupButtonPair made;
    made.backUp = new KitButton(QStringLiteral("Back up now"), KitButton::Kind::Accent, parent);
    QObject::connect(made.backUp, &QPushButton::clicked, screen, std::move(backUp));
    made.restore = new KitButton(QStringLiteral("Restore from a backup…"), KitButton::Kind::Standard, parent);
    QObject::connect(made.restore, &QPushButton::clicked, screen, [screen, restore = std::move(restoreFromBackup)] {
        if (restore)
            restore(screen);
    });
    row.addWidget(made.backUp);
    row.addWidget(made.restore);
    return made;
}

}  // namespace pel
