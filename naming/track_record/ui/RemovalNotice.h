// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The notice after library items left the library, with the Undo that puts
// them back through the Track Record.

#include "naming/track_record/TrackRecord.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>

#include <functional>

class QWidget;

namespace pel {

class NoticeBar;

struct RemovalNoticeServices {
    // The Track Record's one undo; none: no Undo is offered.
    std::function<QCoro::Task<TrackRecordUndoResult>(QSet<qint64> ids)> undo;
    std::function<QDateTime()> now;  // none: the clock
};

// "Film", or "3 films".
QString removalNoticeNoun(const QString& noun, int count);
// The Undo stays offered this long after the removal.
inline constexpr qint64 kRemovalUndoWindowMs = 60 * 1000;

// After a removal: "Nothing was removed" when the PIN or password was
// refused; else the notice of what left, with Undo while `ids` are fresh.
// Returns the bar shown, or null.
NoticeBar* announceLibraryRemoval(RemovalNoticeServices services, QWidget* screen, bool keepOutOfScans, bool ran,
                                  const QString& noun, int count, QList<qint64> ids, QDateTime removedAt);

// The Undo of the removal notice.
QCoro::Task<> putBackRemovedItems(RemovalNoticeServices services, QWidget* screen, QList<qint64> ids, QString nounText,
                                  bool plural);

}  // namespace pel
