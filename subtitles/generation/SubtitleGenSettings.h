// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's subtitle generation choices ("tessaly_" preferences), read
// afresh on every use so that a change on the settings page holds for the
// next read; the cue timing each pace stands for; the audio languages offered.

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/types/SubtitleEnums.h"
#include "subtitles/generation/GenerationEnums.h"
#include "subtitles/generation/TranscriptRecords.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace pel {

namespace tessalykeys {
inline constexpr TextPreference defaultModel{"tessaly_default_model_profile_id"};
inline constexpr TextPreference lastUsedModel{"tessaly_last_used_model_profile_id"};
inline constexpr TextPreference defaultLanguage{"tessaly_default_audio_language"};
inline constexpr TextPreference runMode{"tessaly_default_run_mode"};
inline constexpr BoolPreference translate{"tessaly_translate_to_english"};
inline constexpr TextPreference pace{"tessaly_subtitle_pace"};
inline constexpr BoolPreference holdThroughSilence{"tessaly_hold_through_silence"};
inline constexpr IntPreference filesAtOnce{"tessaly_files_at_once"};
}  // namespace tessalykeys

QString runModeName(TessalyRunMode mode);
QString paceName(SubtitlePace pace);
SubtitleTimingOptions cueTimingFor(SubtitlePace pace, bool holdThroughSilence);
int normaliseFilesAtOnce(std::optional<qint64> value);

struct SubtitleGenSettings {
    std::optional<QString> defaultModelProfileId;
    std::optional<QString> lastUsedModelProfileId;
    std::optional<QString> defaultAudioLanguage;
    TessalyRunMode runMode = TessalyRunMode::parallel;
    bool translateToEnglish = false;
    SubtitlePace pace = SubtitlePace::standard;
    bool holdThroughSilence = true;
    int filesAtOnce = 2;

    static SubtitleGenSettings fromPrefs(const PreferencesAccess& preferences);
    SubtitleTimingOptions cueTiming() const { return cueTimingFor(pace, holdThroughSilence); }
};

// Code and display name, in the order offered.
const QList<std::pair<QString, QString>>& audioLanguageChoices();
QString languageDisplayName(const std::optional<QString>& code);
QString requestLanguageLabel(bool translateToEnglish, const std::optional<QString>& code);

QCoro::Task<> rememberLastUsedProfile(PreferencesAccess& preferences, std::optional<QString> profileId);
QCoro::Task<> saveFilesAtOnce(PreferencesAccess& preferences, qint64 value);

}  // namespace pel
