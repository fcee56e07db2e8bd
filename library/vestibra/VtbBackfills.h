// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pure parts of the library browser's open-time passes: which duplicate
// rows go, and the store of file names that gave no episode title.

#include "core/settings/PreferenceKey.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace pel {

class PreferencesAccess;

// One row of a table as the duplicate-path clean-up weighs it.
struct DuplicateRowSummary {
    std::optional<qint64> addedAt;  // stored seconds; none counts as the earliest time
    qint64 id = 0;
    QString filePath;
};

// Of every group of two or more rows with one path, the ids of all rows but
// the most recently added; on a shared newest time the highest id stays.
// Groups in the order their paths first occur.
QList<qint64> pickStaleDuplicateIds(const QList<DuplicateRowSummary>& rows);

inline constexpr TextPreference kTitleParseFailuresKey{"vtb_title_parse_failures_v1"};
inline constexpr qint64 kTitleParseFailuresLifeMs = 2592000000;  // 30 days

// 32-bit FNV-1a over the UTF-16 units of id, NUL, path, NUL, file name: the
// key under which a name that gave no title is remembered.
quint32 titleParseFailureFingerprint(qint64 id, const QString& filePath, const QString& fileName);

// Names that gave no episode title, kept as {"at": ms, "fp": [...]}; the whole
// list lapses 30 days after "at".
struct TitleParseFailures {
    static QSet<quint32> load(const PreferencesAccess& preferences, qint64 nowMs);
    // `startedAt` none: the stored "at" stays (now when it cannot be read).
    static void save(PreferencesAccess& preferences, const QSet<quint32>& fingerprints, std::optional<qint64> startedAt,
                     qint64 nowMs);
};

}  // namespace pel
