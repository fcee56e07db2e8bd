// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/processing/ProcessingPanelRules.h"

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

using std::chrono::milliseconds;

// Turns job entries, lane loads and pause flags into the wording and visibility flags of a panel;
// it keeps no state, and the current time comes in as an argument. processingPanelContent does the
// assembling: it splits the tasks into sections, then decides which notes and which button label
// apply. A row's text comes from taskStatusText, which joins progressText with an estimate worded
// by timeLeftText for running work and uses relativeAgeText for finished work. The work status
// functions stand apart: workStatusOf chooses a status and the other two word it.
QString joined(const QStringList& labels)
{
    return labels.join(QStringLiteral(", "));
}

QString withLabels(QString line, const QStringList& running, const QStringList& waiting)
{
    if (!running.isEmpty())
        line += QStringLiteral(" (") + joined(running) + QLatin1Char(')');
    if (!waiting.isEmpty())
        line += QStringLiteral(" · waiting: ") + joined(waiting);
    return line;
}

}  // namespace

QString relativeAgeText(const std::optional<QDateTime>& time, const QDateTime& now)
{
    if (!time)
        return {};
    // A time later than now is clamped to 0 and reads as "just now". The divisions below truncate,
    // so 7199 seconds give "1 h ago".
    const qint64 secs = std::max<qint64>(0, time->secsTo(now));
    if (secs < 60)
        return QStringLiteral("just now");
    if (secs < 3600)
        return QString::number(secs / 60) + QStringLiteral(" min ago");
    if (secs >= 86400)
        return QString::number(secs / 86400) + QStringLiteral(" d ago");
    return QString::number(secs / 3600) + QStringLiteral(" h ago");
}

QString timeLeftText(milliseconds left)
{
    const qint64 secs = std::max<qint64>(0, left.count() / 1000);
    if (secs < 60)
        return QStringLiteral("under a minute left");
    if (secs < 3600)
        return QStringLiteral("about %1 min left").arg(secs / 60);
    const qint64 h = secs / 3600, m = (secs % 3600) / 60;
    // Minutes are left out from ten hours up, or when there are fewer than five of them: 3840
    // seconds give "about 1 h left", 3900 give "about 1 h 5 min left".
    if (h >= 10 || m < 5)
        return QStringLiteral("about %1 h left").arg(h);
    return QStringLiteral("about %1 h %2 min left").arg(h).arg(m);
}

std::optional<milliseconds> estimateTimeLeft(const BackgroundJobEntry& e, const QDateTime& now)
{
    // The order matters: total is tested before it is dereferenced. Requiring done >= 3 also keeps
    // the division below away from zero, and done < total keeps the remainder positive.
    if (e.state != ProcessingState::running || !e.total || !e.startedAt || e.done < 3 || e.done >= *e.total)
        return std::nullopt;
    const qint64 elapsed = e.startedAt->msecsTo(now);
    if (elapsed < 10000)
        return std::nullopt;
    // Assumes the remaining units take as long as the finished ones did on average: 3 of 12 done
    // in 30 s is 10 s each, so the 9 left give 90 s.
    return milliseconds(std::llround(double(elapsed) / double(e.done) * double(*e.total - e.done)));
}

QString progressText(const BackgroundJobEntry& e)
{
    // Without a usable total only the bare count can be shown, and a count of 0 gives an empty
    // text.
    if (!e.total || *e.total < 1)
        return e.done < 1 ? QString() : QString::number(e.done);
    // done is printed as it stands, not divided by total, so a percent entry must count on a scale
    // of 100.
    if (e.isPercent)
        return QString::number(e.done) + QLatin1Char('%');
    return QStringLiteral("%1 of %2").arg(e.done).arg(*e.total);
}

std::optional<double> progressFraction(const BackgroundJobEntry& e)
{
    if (!e.total || *e.total <= 0)
        return std::nullopt;
    // A done count beyond the total, or below zero, still yields a fraction between 0 and 1.
    return std::clamp(double(e.done) / double(*e.total), 0.0, 1.0);
}

QString taskStatusText(const BackgroundJobEntry& e, const QDateTime& now)
{
    switch (e.state) {
        case ProcessingState::queued: return QStringLiteral("waiting");
        case ProcessingState::done: return QStringLiteral("done · ") + relativeAgeText(e.finishedAt, now);
        case ProcessingState::failed: return QStringLiteral("failed · ") + relativeAgeText(e.finishedAt, now);
        case ProcessingState::cancelled: return QStringLiteral("stopped · ") + relativeAgeText(e.finishedAt, now);
        case ProcessingState::running: break;
    }
    QString text = progressText(e);
    // The estimate is added only when there is one, as in "3 of 12 · about 1 min left"; otherwise
    // the progress stands alone.
    if (const auto left = estimateTimeLeft(e, now))
        text = text.isEmpty() ? timeLeftText(*left) : text + QStringLiteral(" · ") + timeLeftText(*left);
    return text;
}

// Whatever is neither running nor queued counts as recent, and only the first kRecentTasksShown of
// those are kept in list order. The input must therefore have its newest finished entries first,
// which is how mergeProcessingTasks sorts them.
TaskSections splitProcessingTasks(const QList<BackgroundJobEntry>& tasks)
{
    TaskSections s;
    for (const BackgroundJobEntry& e : tasks) {
        if (e.state == ProcessingState::running)
            s.running << e;
        else if (e.state == ProcessingState::queued)
            s.queued << e;
        else if (s.recent.size() < kRecentTasksShown)
            s.recent << e;
    }
    return s;
}

QString laneStatusLine(const LaneLoad& lane)
{
    const int count = int(lane.running.size());
    // More running than the limit allows is worded apart, since "3 of 2 busy" would make no sense:
    // it becomes "3 busy, limit lowered to 2".
    const QString busy = count > lane.limit ? QStringLiteral("%1 busy, limit lowered to %2").arg(count).arg(lane.limit)
                                            : QStringLiteral("%1 of %2 busy").arg(count).arg(lane.limit);
    // Every kind other than "transcode" is named as subtitle generation, so a further kind needs a
    // case of its own here.
    const QString name =
        lane.kind == QLatin1String("transcode") ? QStringLiteral("transcode") : QStringLiteral("subtitle generation");
    return withLabels(QStringLiteral("Pipeline ") + name + QStringLiteral(" slots: ") + busy, lane.running,
                      lane.waiting);
}

QString workerSlotsLine(const QStringList& running, const QStringList& waiting, int slotCount)
{
    return withLabels(QStringLiteral("Worker slots: %1 of %2 busy").arg(running.size()).arg(slotCount), running,
                      waiting);
}

ProcessingPanelContent processingPanelContent(const ProcessingPanelInputs& in)
{
    ProcessingPanelContent c;
    c.sections = splitProcessingTasks(in.tasks);
    const bool active = !c.sections.running.isEmpty() || !c.sections.queued.isEmpty();
    c.nothingRunning = !active;
    QStringList laneLines;
    for (const LaneLoad& lane : in.lanes)
        if (!lane.running.isEmpty() || !lane.waiting.isEmpty())
            laneLines << laneStatusLine(lane);
    // The notes stay empty, which hides their section, unless a task is active, something waits at
    // the gate or a lane has work. Entries in gateRunning alone do not open the section, though
    // they do show the pause button.
    if (active || !in.gateWaiting.isEmpty() || !laneLines.isEmpty()) {
        if (in.playbackHolds > 0)
            c.slowNotes << QStringLiteral(
                "Paused while a video is playing, so playback stays smooth. Work continues from where it stopped when "
                "you close the player.");
        if (in.pausedByUser)
            c.slowNotes << QStringLiteral(
                "Paused by you. Nothing is lost — a scan skips what it already indexed, so Resume carries on from "
                "there.");
        c.slowNotes << workerSlotsLine(in.gateRunning, in.gateWaiting, 2);
        c.slowNotes << laneLines;
        c.slowNotes << QStringLiteral(
                           "Per-file passes read %1 files at once (half of your %2 cores) so the rest of "
                           "the machine stays free.")
                           .arg(in.workers)
                           .arg(in.cores);
        c.slowNotes << QStringLiteral(
            "Files on a network share answer one round-trip at a time; a first pass over a "
            "big folder is bound by that, not by CPU.");
    }
    // A user's pause keeps the button up even with no work left; otherwise Resume would be out of
    // reach.
    c.pauseButtonShown = active || !in.gateRunning.isEmpty() || !in.gateWaiting.isEmpty() || in.pausedByUser;
    c.pauseButtonLabel =
        in.pausedByUser ? QStringLiteral("Resume background work") : QStringLiteral("Pause background work");
    return c;
}

// Idle wins over the pause: paused with a count of 0 is idle, not paused.
WorkStatus workStatusOf(int running, bool pausedByUser)
{
    if (running < 1)
        return WorkStatus::idle;
    return pausedByUser ? WorkStatus::paused : WorkStatus::processing;
}

QString workStatusLabel(WorkStatus status)
{
    switch (status) {
        case WorkStatus::paused: return QStringLiteral("Paused");
        case WorkStatus::processing: return QStringLiteral("Processing");
        case WorkStatus::idle: break;
    }
    return QStringLiteral("Idle");
}

// The same count is worded as "waiting" while paused and as "running" otherwise; idle ignores it.
QString workStatusToolTip(WorkStatus status, int running)
{
    switch (status) {
        case WorkStatus::paused: return QStringLiteral("Paused — %1 waiting; resume from the panel").arg(running);
        case WorkStatus::processing: return QStringLiteral("Processing — %1 running").arg(running);
        case WorkStatus::idle: break;
    }
    return QStringLiteral("Processing — nothing running");
}

}  // namespace pel
