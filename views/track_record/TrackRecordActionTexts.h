// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Track Record screen asks and says around each action: the undo
// kind of an entry with its menu item, dialog and result notice, the batch
// notice, and the choices of the keyboard undo and the auto-clear days.

#include "core/types/NoticeSeverity.h"
#include "views/track_record/TrackRecordList.h"

#include <QStringList>

#include <optional>

namespace pel::track_record_view {

enum class UndoKind {
    SubtitleChange,
    TranscodeOriginal,
    TranscodeCopy,
    Trash,
    ServerMatch,
    SavedSubtitle,
    PhotoShrink,
    PhotoConvert,
    LibraryRemoval,
    NameOverride,
    ShowMerge,
    Other,
};

// `all` is the store's whole list, for the links between a conversion's entries.
UndoKind undoKindOf(const TrackRecordEntry& entry, const QList<TrackRecordEntry>& all);
// Active, and not a name override that a rematch made.
bool canUndoFromMenu(const TrackRecordEntry& entry);

struct UndoDialogText {
    QString menuItem;
    bool historyIcon = false;  // subtitle changes; else the undo icon
    QString title;
    QString body;
    QString button;
};
UndoDialogText undoDialogText(const TrackRecordEntry& entry, UndoKind kind);

struct NoticeText {
    NoticeSeverity level = NoticeSeverity::Info;
    QString title;
    QString body;  // empty: none
};

// The undo's answer as the screen reads it.
struct UndoOutcome {
    QStringList failures;
    int undone = 0;
};

NoticeText oneEntryUndoNotice(const TrackRecordEntry& entry, UndoKind kind, const UndoOutcome& outcome);
NoticeText batchUndoNotice(const UndoOutcome& outcome);
// The keyboard undo: the newest active "rename" among the shown entries.
const TrackRecordEntry* newestShownRename(const EntryRefs& visible);
NoticeText undoLastRenameNotice(const TrackRecordEntry& entry, const UndoOutcome& outcome);

QString removeFromHistoryBody(int n);
QString exportDialogText(int n);
// The auto-clear days of the box's text: 90 when empty, not a number or below 1.
int autoClearDaysFrom(const QString& text);
// The export's suggested file name on `today`.
QString exportFileName(const QDate& today, const QString& format);

}  // namespace pel::track_record_view
