// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/process/OrphanFfmpegReaper.h"

#include "core/process/ChildProcesses.h"
#include "core/process/ProcFs.h"
#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "core/types/PelError.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace pel {

namespace reaper_detail {

QString baseName(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool sigkill(qint64 pid)
{
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

}  // namespace reaper_detail

QList<qint64> OrphanFfmpegReaper::findOrphans(const OrphanReaperInputs& inputs)
{
    using reaper_detail::baseName;
    const qint64 ownPid = inputs.ownPid > 0 ? inputs.ownPid : qint64(::getpid());
    const QString ownExecutable = inputs.ownExecutable.isEmpty()
                                      ? procfs::executable(QStringLiteral("/proc"), qint64(::getpid()))
                                      : inputs.ownExecutable;
    QString ownName = baseName(ownExecutable);
    if (ownName.endsWith(QStringLiteral(" (deleted)")))
        ownName.chop(10);
    const QString packaged = inputs.ffmpegPath.contains(u'/') ? lexicalCanonicalPath(inputs.ffmpegPath) : QString();

    QList<qint64> found;
    for (const qint64 pid : procfs::listPids(inputs.procRoot)) {
        if (pid == ownPid)
            continue;
        const QString exe = procfs::executable(inputs.procRoot, pid);
        if (exe.isEmpty())
            continue;
        const procfs::ProcStat stat = procfs::readStat(inputs.procRoot, pid);

        bool ours = !packaged.isEmpty() && exe == packaged;
        for (const ChildProcessRecord& r : inputs.records) {
            if (ours)
                break;
            ours = r.pid == pid && stat.startTime && *stat.startTime == r.startTime &&
                   (r.executable.isEmpty() || r.executable == exe);
        }
        if (!ours)
            continue;

        // A child of a running instance (this one included) is still wanted.
        if (stat.parentPid && *stat.parentPid > 1 && !ownName.isEmpty() &&
            baseName(procfs::executable(inputs.procRoot, *stat.parentPid)) == ownName)
            continue;
        found.append(pid);
    }
    return found;
}

int OrphanFfmpegReaper::run(const OrphanReaperInputs& inputs, const KillFunction& kill)
{
    try {
        const KillFunction send = kill ? kill : KillFunction(&reaper_detail::sigkill);
        int stopped = 0;
        for (const qint64 pid : findOrphans(inputs))
            if (send(pid))
                ++stopped;
        if (stopped > 0)
            logLine(QStringLiteral("OrphanFfmpegReaper"),
                    QStringLiteral("stopped %1 FFmpeg process(es) left by an earlier run").arg(stopped));
        return stopped;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("OrphanFfmpegReaper"), errorText(e));
        return 0;
    }
}

QFuture<int> startLeftoverReaper(const QString& recordsPath, const std::optional<QString>& ffmpegPath,
                                 ChildProcesses& children)
{
    auto records = std::make_shared<ChildProcessRecords>(recordsPath);
    OrphanReaperInputs inputs;
    inputs.records = records->readPrevious();
    inputs.ffmpegPath = ffmpegPath.value_or(QString());
    children.setRecords(records);
    return QtConcurrent::run(workPool(), [inputs] { return OrphanFfmpegReaper::run(inputs); });
}

}  // namespace pel
