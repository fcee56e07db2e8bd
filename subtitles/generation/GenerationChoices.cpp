// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/GenerationChoices.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pel {

// Carries the generation dialogs from saved settings to a queued request. Saved settings become
// the starting choices, and a video's choices become one request through singleGenerationRequest,
// which copies them and fills in a language code when none was picked. Alongside that, the folder
// listing finds subtitles already next to a video, and two builders word the notices shown before
// generating. No state is shared; only the folder listing touches the disk.
GenerationChoices GenerationChoices::fromSettings(const SubtitleGenSettings& settings, const QStringList& offeredIds)
{
    GenerationChoices c;
    c.language = settings.defaultAudioLanguage;
    c.translateToEnglish = settings.translateToEnglish;
    // The last used model hides the default one completely. If it is set but no longer offered,
    // the default is not tried and profileId stays empty.
    const std::optional<QString> wanted =
        settings.lastUsedModelProfileId ? settings.lastUsedModelProfileId : settings.defaultModelProfileId;
    if (wanted && offeredIds.contains(*wanted))
        c.profileId = wanted;
    return c;
}

GenerationNotice existingSubtitlesNotice(const QStringList& names)
{
    const qsizetype n = names.size();
    GenerationNotice notice;
    notice.title = n == 1 ? QStringLiteral("This file already has a subtitle")
                          : QStringLiteral("This file already has %1 subtitles").arg(n);
    // At most three names are spelled out: five files give "a, b, c and 2 more".
    notice.text = names.mid(0, 3).join(QStringLiteral(", "));
    if (n >= 4)
        notice.text += QStringLiteral(" and %1 more").arg(n - 3);
    notice.text += QStringLiteral(". The new subtitle is saved beside ") +
                   (n == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
                   QStringLiteral(" under its own name, so nothing you have is replaced.");
    return notice;
}

std::optional<GenerationNotice> readinessWarning(const GenerationReadiness& readiness)
{
    if (readiness.canGenerate())
        return std::nullopt;
    // Checked first because a missing model while offline needs its own advice. Every other state
    // that cannot generate gets the FFmpeg text below.
    if (!readiness.modelInstalled && !readiness.onlineMode)
        return GenerationNotice{
            QStringLiteral("AI model not downloaded"),
            QStringLiteral("Subtitle generation needs a speech-recognition model, and downloading one "
                           "requires online mode. Turn online mode on, or download a model from "
                           "Settings → AI Models.")};
    return GenerationNotice{QStringLiteral("FFmpeg is needed to generate"),
                            QStringLiteral("Generation reads the audio out of the video with FFmpeg. Install it from "
                                           "Dashboard → Next steps, then come back.")};
}

SubtitleGenRequest singleGenerationRequest(qint64 itemId, const QString& videoPath, const QString& title,
                                           const GenerationChoices& choices)
{
    SubtitleGenRequest r;
    r.itemId = itemId;
    r.path = videoPath;
    r.label = title;
    r.languageCode = choices.language.value_or(QStringLiteral("auto"));
    r.languageLabel = requestLanguageLabel(choices.translateToEnglish, choices.language);
    r.translateToEnglish = choices.translateToEnglish;
    r.modelProfileId = choices.profileId;
    return r;
}

QStringList subtitleFilesBeside(const QString& videoPath)
{
    const QFileInfo video(videoPath);
    // Only the last suffix is removed, so "Show.S01E02.mkv" gives "Show.S01E02".
    const QString stem = video.completeBaseName();
    static const QStringList extensions{QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"),
                                        QStringLiteral("vtt"), QStringLiteral("sub")};
    QStringList names;
    for (const QFileInfo& f : video.dir().entryInfoList(QDir::Files)) {
        if (!extensions.contains(f.suffix().toLower()))
            continue;
        const QString name = f.fileName();
        // The dot after the stem keeps neighbours apart: for "Alien.mkv", "Alien.en.srt" matches
        // but "Alien 2.srt" does not. The stem is compared case-sensitively, the extension above
        // is not.
        if (name.startsWith(stem + QLatin1Char('.')))
            names << name;
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace pel
