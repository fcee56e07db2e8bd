// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/ScanExclusions.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "library/probe/FileRules.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pel {

namespace {

// Keeps the list of excluded paths and texts in the preferences as JSON, and tests paths against
// it. Adding and removing both load the whole list, change it and save it whole; load also folds
// three older preference keys into it. Duplicates are recognised through exclusionIdentityKey.
// ScanExclusions is a matcher built from the entries at one moment, so it must be created again to
// see later changes.
constexpr TextListPreference kOldListKey{"vtb_scan_exclusions"};
constexpr TextListPreference kOldFilesKey{"vtb_scan_exclusions_files"};
constexpr TextListPreference kOldFoldersKey{"vtb_scan_exclusions_folders"};
}  // namespace

// Entries from removeAndIgnore are compared as normalized paths, the others as lower-case text, so
// typed "Sample" and "sample" are one entry. Kind plays no part in the key of a typed entry.
QString exclusionIdentityKey(const ScanExclusionEntry& entry)
{
    if (entry.source == ScanExclusionSource::removeAndIgnore)
        return entry.kind == ScanExclusionKind::folder ? folderPrefixKey(entry.value) : normalizedPathKey(entry.value);
    return entry.value.toLower();
}

ScanExclusionKind classifyExclusionKind(const QString& text)
{
    if (text.contains(u'*') || text.contains(u'?'))
        return ScanExclusionKind::pattern;
    if (text.endsWith(u'/') || text.endsWith(u'\\'))
        return ScanExclusionKind::folder;
    if (QDir::isAbsolutePath(text) && QFileInfo(text).isDir())
        return ScanExclusionKind::folder;
    if (text.contains(u'/') || text.contains(u'\\'))
        return ScanExclusionKind::file;
    return ScanExclusionKind::pattern;
}

// Only a non-empty "value" is required. An unknown kind name becomes pattern and an unknown source
// name becomes other, while a missing field, or an addedAt below 1, leaves the default of the
// struct.
std::optional<ScanExclusionEntry> scanExclusionEntryFromJson(const Json& element)
{
    if (!element.is_object())
        return std::nullopt;
    const auto value = element.find("value");
    if (value == element.end() || !value->is_string() || value->get<std::string>().empty())
        return std::nullopt;
    ScanExclusionEntry entry;
    entry.value = QString::fromStdString(value->get<std::string>());
    const auto kind = element.find("kind");
    if (kind != element.end() && kind->is_string())
        entry.kind = enumFromName<ScanExclusionKind>(QString::fromStdString(kind->get<std::string>()))
                         .value_or(ScanExclusionKind::pattern);
    const auto source = element.find("source");
    if (source != element.end() && source->is_string())
        entry.source = enumFromName<ScanExclusionSource>(QString::fromStdString(source->get<std::string>()))
                           .value_or(ScanExclusionSource::other);
    const auto added = element.find("addedAt");
    if (added != element.end() && added->is_number_integer() && added->get<qint64>() >= 1)
        entry.addedAt = added->get<qint64>();
    return entry;
}

// The field names and enum names must stay those that scanExclusionEntryFromJson looks up, or
// stored entries lose their kind and source on the next load.
Json scanExclusionEntryToJson(const ScanExclusionEntry& entry)
{
    Json j = Json::object();
    j["value"] = entry.value.toStdString();
    j["kind"] = enumName(entry.kind).toStdString();
    j["source"] = enumName(entry.source).toStdString();
    j["addedAt"] = entry.addedAt;
    return j;
}

// An element that is no usable entry is skipped and the rest are kept. Unreadable text, or JSON
// that is not an array, gives an empty list.
QList<ScanExclusionEntry> decodeScanExclusionEntries(const QString& stored)
{
    QList<ScanExclusionEntry> out;
    QString error;
    const std::optional<Json> decoded = parseJson(stored, &error);
    if (!decoded) {
        logLine(QStringLiteral("ScanExclusions"), QStringLiteral("stored list unreadable: ") + error);
        return out;
    }
    try {
        if (!decoded->is_array())
            return out;
        for (const auto& element : *decoded) {
            if (auto entry = scanExclusionEntryFromJson(element))
                out << *entry;
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("ScanExclusions"),
                QStringLiteral("stored list unreadable: ") + QString::fromUtf8(e.what()));
        // An exception midway drops what was read so far, so the caller does not take part of the
        // list for the whole.
        out.clear();
    }
    return out;
}

QString encodeScanExclusionEntries(const QList<ScanExclusionEntry>& entries)
{
    Json list = Json::array();
    for (const auto& e : entries)
        list.push_back(scanExclusionEntryToJson(e));
    return QString::fromStdString(list.dump());
}

ScanExclusionEntry typedScanExclusionEntry(const QString& value, qint64 addedAt)
{
    return {value, classifyExclusionKind(value), ScanExclusionSource::typed, addedAt};
}

// Newest first. The sort is stable because migrated entries share one timestamp and should keep
// their order.
QList<ScanExclusionEntry> sortScanExclusions(QList<ScanExclusionEntry> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ScanExclusionEntry& a, const ScanExclusionEntry& b) { return a.addedAt > b.addedAt; });
    return entries;
}

// Returns only the entries that were really added, which may be fewer than were passed in. The
// reference to settings must stay valid until the task finishes.
QCoro::Task<QList<ScanExclusionEntry>> addScanExclusions(PreferencesAccess& settings, QList<ScanExclusionEntry> entries)
{
    QList<ScanExclusionEntry> stored = co_await ScanExclusions::load(settings);
    QSet<QString> keys;
    for (const ScanExclusionEntry& e : std::as_const(stored))
        keys.insert(exclusionIdentityKey(e));
    QList<ScanExclusionEntry> added;
    for (const ScanExclusionEntry& e : std::as_const(entries)) {
        if (e.value.isEmpty())
            continue;
        const QString key = exclusionIdentityKey(e);
        if (keys.contains(key))
            continue;
        // Recording the key at once also drops duplicates within the same batch, not just those
        // already stored.
        keys.insert(key);
        added << e;
    }
    // With nothing new, the preferences are not written.
    if (added.isEmpty())
        co_return added;
    stored << added;
    co_await saveScanExclusions(settings, stored);
    co_return added;
}

// Gives nothing both for blank text and for an entry that is already in the list.
QCoro::Task<std::optional<ScanExclusionEntry>> addTypedScanExclusion(PreferencesAccess& settings, QString text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        co_return std::nullopt;
    const QList<ScanExclusionEntry> wanted{typedScanExclusionEntry(value, QDateTime::currentMSecsSinceEpoch())};
    const QList<ScanExclusionEntry> added = co_await addScanExclusions(settings, wanted);
    if (added.isEmpty())
        co_return std::nullopt;
    co_return added.first();
}

QCoro::Task<> removeScanExclusion(PreferencesAccess& settings, ScanExclusionEntry entry)
{
    const QList<ScanExclusionEntry> stored = co_await ScanExclusions::load(settings);
    const QString key = exclusionIdentityKey(entry);
    QList<ScanExclusionEntry> kept;
    for (const ScanExclusionEntry& e : stored) {
        // Stricter than the duplicate test when adding: kind and source must agree as well as the
        // key. addedAt is ignored, so the caller's copy may carry another time.
        if (e.kind == entry.kind && e.source == entry.source && exclusionIdentityKey(e) == key)
            continue;
        kept << e;
    }
    if (kept.size() == stored.size())
        co_return;
    co_await saveScanExclusions(settings, kept);
}

QCoro::Task<> saveScanExclusions(PreferencesAccess& settings, QList<ScanExclusionEntry> entries)
{
    co_await kScanExclusionEntriesKey.store(settings, encodeScanExclusionEntries(entries));
}

// Reads the stored entries and, while the old list key still exists, merges the old lists into
// them. Nothing in the body is awaited, so it does not suspend between reading and storing.
QCoro::Task<QList<ScanExclusionEntry>> ScanExclusions::load(PreferencesAccess& settings)
{
    constexpr auto entriesKey = kScanExclusionEntriesKey;
    QList<ScanExclusionEntry> entries;
    if (const auto stored = entriesKey.stored(settings))
        entries = decodeScanExclusionEntries(*stored);

    // The old list key alone decides whether migration runs; the two other old keys are only read
    // to classify its entries.
    const auto oldList = kOldListKey.stored(settings);
    if (!oldList)
        co_return entries;

    const auto oldFiles = kOldFilesKey.stored(settings);
    const auto oldFolders = kOldFoldersKey.stored(settings);
    const QSet<QString> files = oldFiles ? QSet<QString>(oldFiles->begin(), oldFiles->end()) : QSet<QString>{};
    const QSet<QString> folders = oldFolders ? QSet<QString>(oldFolders->begin(), oldFolders->end()) : QSet<QString>{};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    QList<ScanExclusionEntry> migrated;
    QSet<QString> seenInMigration;
    // The old files and folders lists are searched by normalized key, not by the text itself. A
    // hit in files wins over one in folders, and text found in neither is treated as typed and
    // classified afresh.
    for (const QString& t : *oldList) {
        if (t.isEmpty())
            continue;
        ScanExclusionEntry entry;
        if (files.contains(normalizedPathKey(t)))
            entry = {t, ScanExclusionKind::file, ScanExclusionSource::removeAndIgnore, now};
        else if (folders.contains(folderPrefixKey(t)))
            entry = {t, ScanExclusionKind::folder, ScanExclusionSource::removeAndIgnore, now};
        else
            entry = {t, classifyExclusionKind(t), ScanExclusionSource::typed, now};
        // Within the old list, two texts are duplicates only if kind, source and identity all
        // agree: "Sample" and "sample", both typed patterns, leave just the first.
        const QString dedupe =
            enumName(entry.kind) + u'|' + enumName(entry.source) + u'|' + exclusionIdentityKey(entry);
        if (seenInMigration.contains(dedupe))
            continue;
        seenInMigration.insert(dedupe);
        migrated << entry;
    }

    QList<ScanExclusionEntry> merged = entries;
    QSet<QString> seen;
    for (const auto& e : entries)
        seen.insert(exclusionIdentityKey(e));
    // Against the stored entries the identity key alone counts. Those were put in first, so a
    // stored entry keeps its kind, source and time over a migrated one.
    for (const auto& e : migrated) {
        const QString key = exclusionIdentityKey(e);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        merged << e;
    }

    // Memory changes at once; a failed file write is only logged.
    entriesKey.storeLater(settings, encodeScanExclusionEntries(merged));
    // The old keys go only after the merged list has been handed to the preferences. With the old
    // list gone, later loads return early above.
    kOldListKey.removeLater(settings);
    kOldFilesKey.removeLater(settings);
    kOldFoldersKey.removeLater(settings);
    co_return merged;
}

QCoro::Task<ScanExclusions> ScanExclusions::create(PreferencesAccess& settings)
{
    co_return fromEntries(co_await load(settings));
}

// Sorts the entries into three stores. Only removeAndIgnore entries of kind file or folder are
// matched as paths; all others, typed files and folders included, become lower-case substrings.
ScanExclusions ScanExclusions::fromEntries(const QList<ScanExclusionEntry>& entries)
{
    ScanExclusions m;
    for (const auto& e : entries) {
        // An empty substring is contained in every path, so one such entry would exclude
        // everything.
        if (e.value.isEmpty())
            continue;
        if (e.source == ScanExclusionSource::removeAndIgnore && e.kind == ScanExclusionKind::file)
            m.m_fileKeys.insert(normalizedPathKey(e.value));
        else if (e.source == ScanExclusionSource::removeAndIgnore && e.kind == ScanExclusionKind::folder)
            m.m_folderPrefixes << folderPrefixKey(e.value);
        else
            m.m_substrings << e.value.toLower();
    }
    return m;
}

// The path goes through the same normalizedPathKey as the stored file keys, which must stay so for
// the lookup to hit. Normalizing and lower-casing are skipped when no entry needs them. A
// substring may hit anywhere, directories included: "sample" excludes "/tv/Sample/a.mkv".
bool ScanExclusions::matches(const QString& path) const
{
    if (!m_fileKeys.isEmpty() || !m_folderPrefixes.isEmpty()) {
        const QString key = normalizedPathKey(path);
        if (m_fileKeys.contains(key))
            return true;
        for (const QString& prefix : m_folderPrefixes) {
            if (key.startsWith(prefix))
                return true;
        }
    }
    if (!m_substrings.isEmpty()) {
        const QString low = path.toLower();
        for (const QString& s : m_substrings) {
            if (low.contains(s))
                return true;
        }
    }
    return false;
}

}  // namespace pel
