// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/UndoServices.h"

#include "core/types/PelError.h"

namespace pel {

namespace undo_services {

[[noreturn]] void unavailable(const char* what)
{
    throw PelError(QString::fromLatin1(what) + QStringLiteral(" is not available yet"));
}

}  // namespace undo_services

QCoro::Task<std::optional<QString>> TrackRecordUndoServices::revertServerMatch(TrackRecordEntry)
{
    undo_services::unavailable("Putting a server match back");
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TrackRecordUndoServices::undoShowMerge(TrackRecordEntry)
{
    undo_services::unavailable("Separating merged shows");
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TrackRecordUndoServices::undoTitleOverride(TrackRecordEntry)
{
    undo_services::unavailable("Putting a chosen name back");
    co_return std::nullopt;
}

QCoro::Task<bool> TrackRecordUndoServices::undoSubtitleRescue(qint64)
{
    undo_services::unavailable("Undoing a saved subtitle");
    co_return false;
}

QCoro::Task<std::optional<QString>> TrackRecordUndoServices::undoPhotoConvert(TrackRecordEntry)
{
    undo_services::unavailable("Undoing a picture conversion");
    co_return std::nullopt;
}

bool TrackRecordUndoServices::transcodeHandles(const TrackRecordEntry& entry, const QList<TrackRecordEntry>&) const
{
    return entry.changeType == change_type::transcodeReplace || entry.changeType == change_type::transcodeCreate ||
           entry.changeType == change_type::transcodeArchiveOriginal ||
           entry.changeType == change_type::transcodeDeleteOriginal;
}

QCoro::Task<TranscodeUndoOutcome> TrackRecordUndoServices::undoTranscode(TrackRecordEntry, QList<TrackRecordEntry>)
{
    undo_services::unavailable("Undoing a transcode");
    co_return TranscodeUndoOutcome{};
}

QCoro::Task<bool> TrackRecordUndoServices::undoSubtitleChange(qint64)
{
    undo_services::unavailable("Undoing a subtitle change");
    co_return false;
}

QCoro::Task<std::optional<QString>> TrackRecordUndoServices::renameFolderBack(QString, QString)
{
    undo_services::unavailable("Renaming a library folder");
    co_return std::nullopt;
}

QCoro::Task<LibraryRemovalUndoOutcome> TrackRecordUndoServices::undoLibraryRemovals(QList<TrackRecordEntry>)
{
    undo_services::unavailable("Putting removed items back");
    co_return LibraryRemovalUndoOutcome{};
}

QCoro::Task<> TrackRecordUndoServices::restoreTrashedLibraryRow(QString, QString)
{
    co_return;
}

}  // namespace pel
