// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "naming/patterns/PatternsSession.h"

class QWidget;

namespace pel {

class RenameProfileFeed;

// The desktop file chooser as the profile screens use it; tests answer it.
struct ProfileFileDialogs {
    // A chosen path, or nothing when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title, QString suggestedName)> save;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title)> open;
};

// The desktop's chooser (portal first): save with the suggested name, open JSON files.
ProfileFileDialogs desktopProfileFileDialogs();

// What the profile page and picker are given by whoever opens them.
struct ProfileScreensSetup {
    RenameProfileFeed* feed = nullptr;
    ProfileFileDialogs files = desktopProfileFileDialogs();
    // The original file names of the Track Record's entries (regex tester samples).
    std::function<QStringList()> trackRecordNames;
    PatternsSession::Setup patterns;
    std::function<void()> openAiSettings;
    // Where the picker's file exports go (the system's temporary folder when empty).
    QString tempDir;
};

}  // namespace pel
