// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Subtitle Manager's banners and cards say: the speech backend that
// crashed, the missing tools and model, and the rescan for subtitle files.

#include "core/types/NoticeSeverity.h"
#include "core/types/SubtitleEnums.h"
#include "subtitles/engine/BackendGuard.h"
#include "subtitles/models/InstalledModels.h"

#include <QString>

#include <optional>

namespace pel {

struct SpeechBackendNotice {
    QString title;
    QString body;
    bool isError = false;
    bool offersRetry = false;
};
std::optional<SpeechBackendNotice> speechBackendNotice(const GuardState& state);

// The FFmpeg installer as the page sees it.
struct FfmpegInstallView {
    bool installing = false;
    QString status;
    std::optional<QString> error;
};

// Banners: none while the check loads.
bool ffmpegBannerShown(const std::optional<GenerationReadiness>& check);
bool modelBannerShown(const std::optional<GenerationReadiness>& check);
QString ffmpegBannerText(const FfmpegInstallView& install);

// The Generate card's text; none while loading (the card then says it checks).
QString generateCardText(const std::optional<GenerationReadiness>& check);

struct SubtitleRescanCounts {
    int scanned = 0;
    int marked = 0;
};
struct ManagerNotice {
    NoticeSeverity severity = NoticeSeverity::Info;
    QString title;
    QString text;
};
// After "Rescan subtitles": the counts, or the failure's text.
ManagerNotice rescanNotice(const std::optional<SubtitleRescanCounts>& counts, const QString& failure = {});

}  // namespace pel
