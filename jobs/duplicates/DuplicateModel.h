// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The plain records of the duplicate finder: one indexed video file seen as a
// possible duplicate, a group of copies believed to be one content or one
// title, and the copy recommended to keep. Their compact JSON forms are the
// stored scan's.

#include "core/types/LibraryEnums.h"
#include "jobs/duplicates/DuplicateEnums.h"
#include "core/json/Json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::dup {

struct DuplicateCopy {
    QString path;
    QString fileName;
    QString kind;  // "episode" or "movie"
    std::optional<qint64> size;
    std::optional<QString> resolution;
    std::optional<QString> hash;
    std::optional<QString> show;
    std::optional<qint64> season;
    std::optional<qint64> episode;
    std::optional<QString> title;
    std::optional<QString> year;
    qint64 id = 0;
    std::optional<QString> qualityVerdict;
    std::optional<double> qualityScore;
    std::optional<QString> videoCodec;
    std::optional<qint64> bitrate;
    std::optional<QString> versionTag;
    std::optional<QString> tracksJson;
    std::optional<QString> fileIdentity;
    std::optional<qint64> linkCount;
    QStringList also;
    std::optional<QString> integrityStatus;
    std::optional<QString> matchKey;

    bool operator==(const DuplicateCopy&) const = default;

    Json toJson() const;
    // Throws PelError on a value of the wrong type.
    static DuplicateCopy fromJson(const Json& j);

    // The integrity check found the file broken or gone: it cannot be played.
    bool hasAttentionFlag() const;
    QSet<QString> subtitleLanguages() const;
};

using pel::DuplicateGroupType;
QString groupTypeName(DuplicateGroupType type);
// Any unknown name reads as `both`.
DuplicateGroupType groupTypeFromName(const QString& name);

struct DuplicateGroup {
    DuplicateGroupType type = DuplicateGroupType::contentDuplicate;
    QString key;
    QList<DuplicateCopy> copies;

    bool operator==(const DuplicateGroup&) const = default;
    Json toJson() const;
    static DuplicateGroup fromJson(const Json& j);

    // Not a content group, and at least two distinct non-empty resolutions.
    bool isResolutionVariantGroup() const;
    // The distinct non-empty resolutions in first-seen order.
    QStringList resolutions() const;
};

struct DuplicateRecommendation {
    DuplicateCopy keep;
    QList<DuplicateCopy> others;
    QString reason;

    bool operator==(const DuplicateRecommendation&) const = default;
    Json toJson() const;
    static DuplicateRecommendation fromJson(const Json& j);
};

// The identity of the matched item, from a row's match status and ids.
std::optional<QString> duplicateMatchKey(const QString& kind, const std::optional<QString>& matchStatus,
                                         std::optional<qint64> tvdbId, std::optional<qint64> tmdbId,
                                         std::optional<qint64> season, std::optional<qint64> episode);

// "1023 B", "1.0 KB", "1.5 MB", "2.00 GB".
QString formatBytes(qint64 bytes);
// "1 copy" / "2 copies": the count, a blank and the right word.
QString countText(qint64 n, const QString& one, const QString& many);

}  // namespace pel::dup
