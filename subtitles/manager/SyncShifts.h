// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The three ways the "Audio sync" tab writes a timing correction: one row's
// suggested fix, one typed offset for a whole group, and the suggested fixes
// of many rows in one run. The files themselves are written by the one
// offset writer, which keeps the backup and the Track Record entry.

#include "core/types/NoticeSeverity.h"
#include "core/types/SubtitleEnums.h"
#include "subtitles/timing/TimingEnums.h"
#include "subtitles/manager/SyncCheckList.h"
#include "subtitles/timing/SubtitleOffsetWriter.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

struct SyncShiftNotice {
    NoticeSeverity severity = NoticeSeverity::Info;
    QString title;
    QString text;
    enum class Action { None, OpenTrackRecord, AdjustManually } action = Action::None;
    std::optional<SyncCheckItem> row;  // the row an action opens
};

// What the flows need of the screen they run in.
struct SyncShiftHost {
    std::function<bool()> alive;  // the screen is still shown
    std::function<SyncResults&()> results;
    std::function<void()> rebuild;
    std::function<QCoro::Task<bool>(QString title, QString text, QString confirm)> confirm;
    // The group shift's own dialog; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString text)> askOffset;
    std::function<QCoro::Task<SubtitleOffsetOutcome>(SubtitleOffsetRequest)> apply;  // throws on failure
    std::function<void(SyncShiftNotice)> notify;
    std::function<QString()> newBatchId;
    // The processing list's entry of an apply-all run.
    std::function<void(QString id, QString title)> processingStart;
    std::function<bool(QString id)> processingRunning;
    std::function<void(QString id, int done, int total, QString detail)> processingProgress;
    std::function<void(QString id, std::optional<QString> error)> processingFinish;
};

// The group dialog's text: trimmed, "," read as ".", a finite decimal number.
std::optional<double> parseShiftOffset(const QString& text);
QString groupShiftDebugLog(const QString& groupLabel, double value);

struct GroupShiftCounts {
    int rows = 0;
    int shifted = 0, unchanged = 0, format = 0, untimed = 0, failed = 0;
};
SyncShiftNotice groupShiftNotice(const GroupShiftCounts& c, double value);

struct ApplyAllCounts {
    int applied = 0, belowThreshold = 0, unsupported = 0, untimed = 0, changed = 0, failed = 0;
};
SyncShiftNotice applyAllNotice(const ApplyAllCounts& c);
SyncShiftNotice applyFixNotice(SubtitleOffsetOutcome outcome);

inline const QString kApplyAllProcessingId = QStringLiteral("subtitle_sync_apply_all");

QCoro::Task<> applySyncFix(SyncShiftHost host, SyncCheckItem row, AudioSyncResult shown);
QCoro::Task<GroupShiftCounts> shiftSyncGroup(SyncShiftHost host, SyncCheckGroup group);
QCoro::Task<ApplyAllCounts> applyAllSyncFixes(SyncShiftHost host, QList<SyncCheckItem> rows);

}  // namespace pel
