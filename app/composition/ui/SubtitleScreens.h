// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "subtitles/models/CuratedModels.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QObject;

namespace pel::security {
class PinPrompts;
}

namespace pel::app {

class CompositionRoot;
class OpenDatabase;

// The Subtitle Manager over the program's database, media servers, naming
// settings and the library's own rename follow-up; its Track Record opens
// behind the app lock's prompts.
QWidget* makeSubtitleManagerScreen(CompositionRoot& root, OpenDatabase& open, security::PinPrompts& prompts,
                                   QWidget* parent);

// "Add a model" over the program's downloads, opened by the speech-model
// choice of the generation dialogs: the id of a model added, or none.
using AddModelOpener = std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget>, QList<ModelProfile>)>;
AddModelOpener subtitleAddModelOpener(CompositionRoot& root, OpenDatabase& open);
// The "Audio quality" page: flagged files, their fixes and the library scan.
QWidget* makeAudioBalanceReviewPage(CompositionRoot& root, OpenDatabase& open, QWidget* parent);
// The manual alignment of a library row's subtitle (kind "movie" or
// "episode"), opened over `screen`.
std::function<void(QWidget* screen, QString kind, qint64 id)> manualAlignmentOpener(CompositionRoot& root,
                                                                                    OpenDatabase& open);
// Tells `onCount` the number of flagged files not ignored, now and after each change, while `context` lives.
void followAudioFlaggedCount(OpenDatabase& open, QObject* context, std::function<void(int)> onCount);

}  // namespace pel::app
