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

// The visible entries, filtered and sorted, as pointers into `entries`.
EntryRefs filterTrackRecord(const QList<TrackRecordEntry>& entries, const TrackRecordListFilter& filter);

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

QList<TrackRecordRow> buildTrackRecordRows(const EntryRefs& visible, const QSet<QString>& openedBatches);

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
