// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/TriggerSchedule.h"


namespace pel {

namespace {

QDateTime baseOf(const PipelineTrigger& t)
{
    return t.lastFiredAt ? *t.lastFiredAt : t.createdAt;
}

QTime slotTime(const PipelineTrigger& t)
{
    const int m = std::clamp(t.dailyAtMinutes, 0, 1439);
    return QTime(m / 60, m % 60);
}

// The date whose slot is the latest one not after now.
QDate latestSlotDate(const PipelineTrigger& t, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    if (localWallTime(today, slotTime(t)) <= now)
        return today;
    return today.addDays(-1);
}

}  // namespace

QDateTime localWallTime(const QDate& date, const QTime& time)
{
    // Offsets a day either side are those before and after any change that
    // day, as clock changes lie months apart.
    const qint64 wallUtcMs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const auto offsetAt = [](qint64 ms) {
        return qint64(QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc()) * 1000;
    };
    const qint64 before = offsetAt(wallUtcMs - 86'400'000);
    const qint64 after = offsetAt(wallUtcMs + 86'400'000);
    std::optional<qint64> best;
    for (qint64 offset : {before, after}) {
        const qint64 instant = wallUtcMs - offset;
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant);
        if (local.date() == date && local.time() == time && (!best || instant < *best))
            best = instant;
    }
    if (!best)
        best = wallUtcMs - before;  // in the gap: as many minutes after the change
    return QDateTime::fromMSecsSinceEpoch(*best);
}

QDateTime triggerSlotOn(const PipelineTrigger& t, int year, int month, int day)
{
    const QDate date = QDate(year, month, 1).addDays(day - 1);
    return localWallTime(date, slotTime(t));
}

QDateTime triggerLatestSlot(const PipelineTrigger& t, const QDateTime& now)
{
    if (t.cadence == ScheduleCadence::intervalHours)
        return baseOf(t).addSecs(qint64(t.intervalHours) * 3600);
    return localWallTime(latestSlotDate(t, now), slotTime(t));
}

bool triggerIsDue(const PipelineTrigger& t, const QDateTime& now)
{
    if (t.kind != PipelineTriggerKind::schedule || !t.enabled)
        return false;
    if (t.cadence == ScheduleCadence::intervalHours)
        return t.intervalHours > 0 && now >= baseOf(t).addSecs(qint64(t.intervalHours) * 3600);
    return baseOf(t) < triggerLatestSlot(t, now);
}

std::optional<QDateTime> triggerNextRun(const PipelineTrigger& t, const QDateTime& now)
{
    if (t.kind != PipelineTriggerKind::schedule || !t.enabled)
        return std::nullopt;
    if (t.cadence == ScheduleCadence::intervalHours) {
        const QDateTime next = baseOf(t).addSecs(qint64(t.intervalHours) * 3600);
        return next < now ? now : next;
    }
    if (triggerIsDue(t, now))
        return now;
    return localWallTime(latestSlotDate(t, now).addDays(1), slotTime(t));
}

}  // namespace pel
