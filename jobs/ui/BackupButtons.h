// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QHBoxLayout;
class QWidget;

namespace pel {

class KitButton;

// "Back up now" and "Restore from a backup…", the two ways into the library
// backups wherever a screen offers them.
struct BackupButtonPair {
    KitButton* backUp = nullptr;
    KitButton* restore = nullptr;
};

// Adds both to `row`, "Back up now" first as the accent. While `screen`
// lives, its clicks run `backUp`, and `restoreFromBackup` over the screen
// (nothing without one).
BackupButtonPair addBackupButtons(QHBoxLayout& row, QWidget* parent, QWidget* screen, std::function<void()> backUp,
                                  std::function<void(QWidget* screen)> restoreFromBackup);

}  // namespace pel
