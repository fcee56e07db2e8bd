// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The alignment of one folder's episodes on one series, decided over the
// whole TV queue at once. It reads nothing but the rows, so a large queue is
// walked off the interface thread.

#include "database/schema/Records.h"

#include <QList>

namespace pel {

// The TV rows, in queue order, that their folder's alignment moves to the
// folder's series: each with that series id set and its film id cleared,
// folder by folder in the order the folders first appear.
QList<db::MediaItem> folderSeriesMoves(const QList<db::MediaItem>& rows);

}  // namespace pel
