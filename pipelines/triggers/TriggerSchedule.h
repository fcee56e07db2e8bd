// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// When a schedule trigger is due and when it runs next. All times are local
// date-times; `now` is handed in so that tests choose the clock.

#include "pipelines/model/PipelineTrigger.h"

#include <QDateTime>

#include <optional>

namespace pel {

// The local date-time of a wall-clock time on a date. A time that the clock
// skips (spring forward) is read as the same minutes after the change; a time
// that occurs twice (fall back) is the first occurrence.
QDateTime localWallTime(const QDate& date, const QTime& time);

// That day at the hour and minute of dailyAtMinutes (clamped to 0..1439); a
// day beyond the month's end rolls into the next month.
QDateTime triggerSlotOn(const PipelineTrigger& t, int year, int month, int day);
// dailyAt: today's slot when not after now, else yesterday's;
// intervalHours: base + intervalHours hours.
QDateTime triggerLatestSlot(const PipelineTrigger& t, const QDateTime& now);
bool triggerIsDue(const PipelineTrigger& t, const QDateTime& now);
std::optional<QDateTime> triggerNextRun(const PipelineTrigger& t, const QDateTime& now);

}  // namespace pel
