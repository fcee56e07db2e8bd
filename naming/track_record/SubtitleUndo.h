// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The undo of subtitle rewrites (offset sync, review approval) and of a
// subtitle rescued from a deleted copy.

#include "core/types/PelError.h"

#include <QCoro/QCoroTask>

namespace pel {

class PathAccessGuard;
namespace db {
class AppDatabase;
}

// A backup that no longer holds the bytes it was made with.
class SubtitleBackupChangedError : public PelError {
public:
    using PelError::PelError;
};

// A refusal whose text is the whole failure sentence of the entry.
class UndoRefusal : public PelError {
public:
    using PelError::PelError;
};

// Writes the entry's backup back over its subtitle file (after checking the
// backup's size and digest when recorded) and marks it and every later
// rewrite of that file undone. False when the entry is absent, undone, of
// another type, or its backup is gone. Raises SubtitleBackupChangedError, and
// UndoRefusal when the guard refuses the subtitle or the backup.
QCoro::Task<bool> undoSubtitleRewrite(db::AppDatabase& database, PathAccessGuard* guard, qint64 entryId);

// Deletes the rescued subtitle file and marks the entry undone; false when
// the entry is absent, undone, of another type, or its file is gone.
QCoro::Task<bool> undoSubtitleRescue(db::AppDatabase& database, PathAccessGuard* guard, qint64 entryId);

}  // namespace pel
