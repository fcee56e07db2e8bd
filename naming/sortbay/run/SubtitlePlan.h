// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which subtitle files follow a renamed video, what each is called beside it,
// and why the others stay. Pure: the disk is asked only through the callback.

#include "naming/sortbay/run/RunTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

// SubtitleNameFacts and SidecarRenameOutcome (RunTypes.h) are the value types:
// the language is empty when none was found, the flags are joined with dots
// in the order forced, sdh, cc, hi.

// The name beside a video of stem `newVideoStem`; nothing without a language.
std::optional<QString> subtitleFileNameFor(const SubtitleNameFacts& facts, const QString& newVideoStem);

enum class SubtitleLocation { beside, subtitleFolder, languageFolder, elsewhere };

struct NameWord {
    QString text;
    int start = 0;
    int end = 0;  // one past the last character
    bool operator==(const NameWord&) const = default;
};

SubtitleNameFacts parseSubtitleFileName(const QString& fileName, const std::optional<QString>& videoStem = {});
SubtitleLocation subtitleLocationOf(const QString& subtitlePath, const QString& videoFolder);
bool isSubtitleFolderName(const QString& name);
std::optional<QString> normalizeSubtitleLanguage(const QString& word);
QList<NameWord> splitNameWords(const QString& text);
bool isSubtitleCopyIndex(const QString& text);
bool isSubtitleExtension(const QString& lowerExtensionWithDot);

// Whether a regular file is at the path, at once.
bool fileExists(const QString& path);

// The plan for the candidates (files in and under the old video's folder),
// after the video moved from `oldVideo` to `newVideo`. A subtitle belongs to
// the video when its stem is the video's stem or continues it after a dot,
// and not to a longer-named other video of the folder.
QList<SidecarRenameOutcome> planSubtitleSidecarRenames(const QStringList& candidates, const QString& newVideo,
                                                       const std::function<bool(const QString&)>& exists,
                                                       const QString& oldVideo);

}  // namespace pel
