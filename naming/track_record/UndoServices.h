// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The undo of each change type that another part of the program owns, as
// the Track Record undo calls it.

#include "naming/track_record/TrackRecordEntry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace pel {

// What the undo of a transcode answers: nothing in `message` when it put the
// change back; `covered` are further entries of that conversion it undid.
struct TranscodeUndoOutcome {
    std::optional<QString> message;
    QSet<qint64> covered;
};

// What putting library removals back answers.
struct LibraryRemovalUndoOutcome {
    QStringList failures;
    int restored = 0;
};

class TrackRecordUndoServices {
public:
    virtual ~TrackRecordUndoServices() = default;

    // Nothing when the match was put back, else the service's sentence.
    virtual QCoro::Task<std::optional<QString>> revertServerMatch(TrackRecordEntry entry) = 0;
    // Nothing when separated again, else the sentence why not.
    virtual QCoro::Task<std::optional<QString>> undoShowMerge(TrackRecordEntry entry) = 0;
    virtual QCoro::Task<std::optional<QString>> undoTitleOverride(TrackRecordEntry entry) = 0;
    virtual QCoro::Task<bool> undoSubtitleRescue(qint64 entryId) = 0;
    virtual QCoro::Task<std::optional<QString>> undoPhotoConvert(TrackRecordEntry entry) = 0;
    // Whether the transcode undo takes this entry (its types, or a "trash"
    // entry a later conversion links to).
    virtual bool transcodeHandles(const TrackRecordEntry& entry, const QList<TrackRecordEntry>& all) const = 0;
    virtual QCoro::Task<TranscodeUndoOutcome> undoTranscode(TrackRecordEntry entry, QList<TrackRecordEntry> all) = 0;
    virtual QCoro::Task<bool> undoSubtitleChange(qint64 entryId) = 0;
    // Renames the folder back without a Track Record entry of its own;
    // nothing on success, else the service's sentence (may be empty).
    virtual QCoro::Task<std::optional<QString>> renameFolderBack(QString folder, QString newName) = 0;
    virtual QCoro::Task<LibraryRemovalUndoOutcome> undoLibraryRemovals(QList<TrackRecordEntry> entries) = 0;
    // Puts back the library row saved when a file went to the trash.
    virtual QCoro::Task<> restoreTrashedLibraryRow(QString details, QString restoredPath) = 0;
};

// Renames a library folder back for the undo, without a Track Record entry
// of its own: nothing on success, else the sentence why not (may be empty).
class FolderRenameBack {
public:
    virtual ~FolderRenameBack() = default;
    virtual QCoro::Task<std::optional<QString>> renameFolderBack(QString folder, QString newName) = 0;
};

}  // namespace pel
