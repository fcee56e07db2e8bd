// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts of the processing panel, its task rows and the work status
// indicator, as pure functions of their inputs so that the screens only lay
// them out.

#include "core/types/BackgroundJobEntry.h"
#include "core/types/WorkStatus.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace pel {

QString relativeAgeText(const std::optional<QDateTime>& time, const QDateTime& now);
QString timeLeftText(std::chrono::milliseconds left);
std::optional<std::chrono::milliseconds> estimateTimeLeft(const BackgroundJobEntry& entry, const QDateTime& now);
QString progressText(const BackgroundJobEntry& entry);
std::optional<double> progressFraction(const BackgroundJobEntry& entry);
// The text at the right of a task row's title.
QString taskStatusText(const BackgroundJobEntry& entry, const QDateTime& now);

struct TaskSections {
    QList<BackgroundJobEntry> running;
    QList<BackgroundJobEntry> queued;
    QList<BackgroundJobEntry> recent;
};
inline constexpr int kRecentTasksShown = 12;
TaskSections splitProcessingTasks(const QList<BackgroundJobEntry>& tasks);

// One pipeline lane as the panel reads it.
struct LaneLoad {
    QString kind;  // "transcode" or "subtitle_generate"
    int limit = 1;
    QStringList running;
    QStringList waiting;
};
QString laneStatusLine(const LaneLoad& lane);
QString workerSlotsLine(const QStringList& running, const QStringList& waiting, int slotCount);

// Everything the panel is rebuilt from.
struct ProcessingPanelInputs {
    QList<BackgroundJobEntry> tasks;
    QStringList gateRunning;
    QStringList gateWaiting;
    bool pausedByUser = false;
    int playbackHolds = 0;
    QList<LaneLoad> lanes;  // in display order
    int workers = 1;
    int cores = 1;
};

struct ProcessingPanelContent {
    TaskSections sections;
    bool nothingRunning = false;
    // Empty: the "Why it may be slow" section is not shown.
    QStringList slowNotes;
    bool pauseButtonShown = false;
    QString pauseButtonLabel;
};
ProcessingPanelContent processingPanelContent(const ProcessingPanelInputs& in);

WorkStatus workStatusOf(int running, bool pausedByUser);
QString workStatusLabel(WorkStatus status);
QString workStatusToolTip(WorkStatus status, int running);

}  // namespace pel
