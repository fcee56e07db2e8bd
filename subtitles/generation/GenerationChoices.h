// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the generation dialogs ask (audio language, translation, speech model)
// and the texts of their notices.

#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/generation/SubtitleGenSettings.h"
#include "subtitles/models/InstalledModels.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace pel {

struct GenerationChoices {
    std::optional<QString> language;  // none: detected
    bool translateToEnglish = false;
    std::optional<QString> profileId;

    // The saved defaults; a remembered model that is no longer offered gives none.
    static GenerationChoices fromSettings(const SubtitleGenSettings& settings, const QStringList& offeredIds);
    friend bool operator==(const GenerationChoices&, const GenerationChoices&) = default;
};

struct GenerationNotice {
    QString title;
    QString text;
    friend bool operator==(const GenerationNotice&, const GenerationNotice&) = default;
};

// Names sorted by the caller.
GenerationNotice existingSubtitlesNotice(const QStringList& names);
std::optional<GenerationNotice> readinessWarning(const GenerationReadiness& readiness);
// The request of one video from the dialog's choices.
SubtitleGenRequest singleGenerationRequest(qint64 itemId, const QString& videoPath, const QString& title,
                                           const GenerationChoices& choices);
// Subtitle files beside a video (same stem), file names in plain character order. Blocking.
QStringList subtitleFilesBeside(const QString& videoPath);

}  // namespace pel
