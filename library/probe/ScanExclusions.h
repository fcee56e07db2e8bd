// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's list of files, folders and text patterns that library scans pass
// over: its stored form, the one-time migration from the older three lists,
// and the matcher a scan consults for every file.

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/types/ValueTypes.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include "core/json/Json.h"

#include <optional>

namespace pel {

inline constexpr TextPreference kScanExclusionEntriesKey{"vtb_scan_exclusion_entries"};

// Identity key that keeps the list free of duplicates.
QString exclusionIdentityKey(const ScanExclusionEntry& entry);
ScanExclusionKind classifyExclusionKind(const QString& text);
std::optional<ScanExclusionEntry> scanExclusionEntryFromJson(const Json& element);
Json scanExclusionEntryToJson(const ScanExclusionEntry& entry);
QList<ScanExclusionEntry> decodeScanExclusionEntries(const QString& stored);
QString encodeScanExclusionEntries(const QList<ScanExclusionEntry>& entries);

// A typed entry: its kind guessed from the text.
ScanExclusionEntry typedScanExclusionEntry(const QString& value, qint64 addedAt);
// Newest first; entries added at the same time keep their stored order.
QList<ScanExclusionEntry> sortScanExclusions(QList<ScanExclusionEntry> entries);
// Appends the entries whose keys are not listed yet (nor repeated earlier in
// `entries`) and answers those; nothing is written when none is new.
QCoro::Task<QList<ScanExclusionEntry>> addScanExclusions(PreferencesAccess& settings,
                                                         QList<ScanExclusionEntry> entries);
// The trimmed text as a typed entry added now; none when empty or already listed.
QCoro::Task<std::optional<ScanExclusionEntry>> addTypedScanExclusion(PreferencesAccess& settings, QString text);
// Drops the stored entries with the same key, kind and source.
QCoro::Task<> removeScanExclusion(PreferencesAccess& settings, ScanExclusionEntry entry);
QCoro::Task<> saveScanExclusions(PreferencesAccess& settings, QList<ScanExclusionEntry> entries);

class ScanExclusions {
public:
    // The stored entries, after migrating the older lists when present.
    static QCoro::Task<QList<ScanExclusionEntry>> load(PreferencesAccess& settings);
    static QCoro::Task<ScanExclusions> create(PreferencesAccess& settings);
    static ScanExclusions fromEntries(const QList<ScanExclusionEntry>& entries);

    bool matches(const QString& path) const;

private:
    QSet<QString> m_fileKeys;
    QStringList m_folderPrefixes;
    QStringList m_substrings;
};

}  // namespace pel
