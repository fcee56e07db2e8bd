// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/process/ChildProcessRecords.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

class ChildProcesses;

// What the reaper looks at; the defaults describe this process.
struct OrphanReaperInputs {
    // The packaged FFmpeg of this installation; empty or without a slash: no
    // process is matched by its program.
    QString ffmpegPath;
    // Children recorded by the earlier run (ChildProcessRecords::readPrevious).
    QList<ChildProcessRecord> records;
    QString procRoot = QStringLiteral("/proc");
    qint64 ownPid = 0;      // 0: this process
    QString ownExecutable;  // empty: this process's resolved executable
};

// Stops what an earlier run that ended without cleaning up (a crash, a kill
// from outside) left running. A process qualifies only when it is one this
// installation started — a recorded child whose kernel start time still
// matches — or its program is exactly this installation's packaged FFmpeg.
// Either way it is spared while its parent is a live instance of the program.
// A user's own FFmpeg elsewhere on the system is never touched.
class OrphanFfmpegReaper {
public:
    using KillFunction = std::function<bool(qint64 pid)>;  // true when the signal was sent

    // The ids to stop, in /proc listing order.
    static QList<qint64> findOrphans(const OrphanReaperInputs& inputs);
    // Sends SIGKILL to each, logs "OrphanFfmpegReaper: stopped <n> FFmpeg
    // process(es) left by an earlier run" when n > 0 and returns n. Never throws:
    // a failure is logged as "OrphanFfmpegReaper: <error>" and gives 0.
    static int run(const OrphanReaperInputs& inputs, const KillFunction& kill = {});
};

// Start-up's step: reads the previous run's records from `recordsPath`, hands
// a fresh record file to `children`, and runs the reaper on a worker thread
// (not to be waited for). Returns the reaper's count.
QFuture<int> startLeftoverReaper(const QString& recordsPath, const std::optional<QString>& ffmpegPath,
                                 ChildProcesses& children);

}  // namespace pel
