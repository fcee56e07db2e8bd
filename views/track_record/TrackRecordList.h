// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Track Record screen's list shows of the store's entries: the
// filter and sort, the rows with batch groups folded, and every text that the
// list derives from entries. All pure; rows point into the list they were
// built from, which must outlive them.

#include "naming/track_record/TrackRecordEntry.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace pel::track_record_view {

inline const QString kAll = QStringLiteral("All");
inline const QString kViewActive = QStringLiteral("Active");
inline const QString kViewUndone = QStringLiteral("Undone");

struct TrackRecordListFilter {
    QString view = kViewActive;  // "Active", "All" or "Undone"
    QString source = kAll;
    QString changeType = kAll;
    std::optional<QDate> from;
    std::optional<QDate> to;
    QString query;
    QString sortColumn = QStringLiteral("date");  // directory, original, new, date, source, type
    bool ascending = false;
    bool operator==(const TrackRecordListFilter&) const = default;
};

using EntryRefs = QList<const TrackRecordEntry*>;

// What the filter, the sort and the grouping read of every entry, worked out
// once per list of entries: a date's instant costs a time-zone lookup and a
// batch id a string hash, too much to repeat for 100,000 entries on every
// keystroke. Built over a list that must outlive it unchanged.
class TrackRecordListIndex {
public:
    TrackRecordListIndex() = default;
    explicit TrackRecordListIndex(const QList<TrackRecordEntry>& entries);
    // Whether this index was built over exactly this list.
    bool covers(const QList<TrackRecordEntry>& entries) const
    {
        return m_base == entries.constData() && m_size == entries.size();
    }
    qint64 changedAtMs(const TrackRecordEntry& e) const { return m_changedAt[size_t(&e - m_base)]; }
    // The entry's batch as a number from 0, or -1 without one.
    int batchOf(const TrackRecordEntry& e) const { return m_batch[size_t(&e - m_base)]; }
    int batchCount() const { return m_batchCount; }

private:
    const TrackRecordEntry* m_base = nullptr;
    qsizetype m_size = -1;
    std::vector<qint64> m_changedAt;
    std::vector<int> m_batch;
    int m_batchCount = 0;
};

// The visible entries, filtered and sorted, as pointers into `entries`; with
// an index over `entries`, its values are read instead of worked out.
EntryRefs filterTrackRecord(const QList<TrackRecordEntry>& entries, const TrackRecordListFilter& filter,
                            const TrackRecordListIndex* index = nullptr);

struct TrackRecordRow {
    // An entry row when `entries` holds one entry and `batchId` is empty.
    bool isGroup = false;
    const TrackRecordEntry* entry = nullptr;  // entry row
    bool inGroup = false;                     // entry row under an opened group
    QString batchId;                          // group row
    EntryRefs entries;                        // group row: its visible members, in list order
    bool expanded = false;                    // group row
    // The entry ids the row stands for (a group: all its members).
    QSet<qint64> ids() const;
};

// `index`, when given, covers the list the visible entries point into.
QList<TrackRecordRow> buildTrackRecordRows(const EntryRefs& visible, const QSet<QString>& openedBatches,
                                           const TrackRecordListIndex* index = nullptr);

struct UndoSelectionCounts {
    int trash = 0;
    int renames = 0;
    int moves = 0;
    int subtitles = 0;
    int matches = 0;
    int library = 0;
    int other = 0;
    int total() const { return trash + renames + moves + subtitles + matches + library + other; }
    static UndoSelectionCounts of(const EntryRefs& visible, const QSet<qint64>& selected);
};

QString undoActionLabel(const EntryRefs& visible, const QSet<qint64>& selected);
QString undoActionTooltip(const EntryRefs& visible, const QSet<qint64>& selected);
// The same from counts already taken (one pass over a long list, not two).
QString undoActionLabel(const UndoSelectionCounts& counts);
QString undoActionTooltip(const UndoSelectionCounts& counts, bool anySelected);

QString trackRecordGroupTitle(const EntryRefs& entries);
QString trackRecordGroupFolder(const EntryRefs& entries);
// The group's undone line: `allUndone` with its tooltip, or a text "U of N
// undone", or nothing.
struct GroupUndoneLine {
    bool allUndone = false;
    QString text;     // the "U of N undone" text when some are undone
    QString tooltip;  // "All N undone" when all are
};
GroupUndoneLine trackRecordGroupUndoneLine(const EntryRefs& entries);

QString formatTrackRecordTime(const QDateTime& time);
QString changeTypeBadgeText(const QString& changeType);
bool changeTypeBadgeIsAccent(const QString& changeType);
QString newNameCellText(const TrackRecordEntry& entry);
QString newNameCellTooltip(const TrackRecordEntry& entry);

QString trackRecordEmptyMessage(const TrackRecordListFilter& filter, const QList<TrackRecordEntry>& all);

// The source and type choosers of the column header: (shown, value).
struct FilterChoice {
    QString shown;
    QString value;
};
const QList<FilterChoice>& trackRecordSourceChoices();
const QList<FilterChoice>& trackRecordTypeChoices();
// The view chooser: (shown, view).
const QList<FilterChoice>& trackRecordViewChoices();

// "N entry" / "N entries".
QString entriesCountText(int n);

}  // namespace pel::track_record_view
