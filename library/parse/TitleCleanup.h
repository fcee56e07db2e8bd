// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/regex/EcmaRegex.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// Whole-token tests.
const EcmaRegex& resolutionTokenPattern();  // 720p, 1080i, 2160p, 4k (case-insensitive)
const EcmaRegex& releaseTagTokenPattern();  // bluray, x264, aac ... (case-insensitive)
const EcmaRegex& yearTokenPattern();        // 19xx / 20xx

// The ten release-tag patterns, in order, searched anywhere in a text.
const QList<EcmaRegex>& qualityTagPatterns();

// Smallest start, over the release-tag patterns, of a pattern's first match with
// non-blank text in front of it; the text's length when none gives one.
qsizetype qualityTagStart(const QString& text);

// Don_t -> Don't, We_re -> We're.
QString repairApostrophes(const QString& text);

// The one title clean-up used for titles taken from file and folder names.
QString cleanTitle(const QString& text);

struct FolderHint {
    QString showName;
    int season = 0;
    bool operator==(const FolderHint&) const = default;
};
std::optional<FolderHint> showAndSeasonFromFolderName(const QString& folderPath);

bool folderNameMatchesCandidates(const QString& folderPath, const QStringList& candidates,
                                 const QString& furtherTitle = QString());

QString titleEquivalenceKey(const QString& title);
bool titlesEquivalent(const QString& a, const QString& b);

QStringList searchVariantsByOmission(const QString& title);
QStringList searchVariantsByTruncation(const QString& title);
QStringList searchVariantsBySpelling(const QString& title);

}  // namespace pel
