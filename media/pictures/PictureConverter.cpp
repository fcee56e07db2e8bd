// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pictures/PictureConverter.h"

#include "core/process/ChildProcesses.h"
#include "core/process/ProcessStart.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PreciseDeadline.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

namespace pel {

QString converterFailureText(const QString& log)
{
    const QString l = log.toLower();
    if (l.contains(QLatin1String("no space left")))
        return QStringLiteral("The disk is full.");
    if (l.contains(QLatin1String("permission denied")) || l.contains(QLatin1String("access is denied")))
        return QStringLiteral("PEL was not allowed to write in that folder.");
    if (l.contains(QLatin1String("invalid data found")) || l.contains(QLatin1String("invalid png signature")) ||
        l.contains(QLatin1String("decod")))
        return QStringLiteral("This file could not be read as a picture. It may be damaged, or not a picture at all.");
    return QStringLiteral("The picture could not be converted.");
}

QCoro::Task<PictureConverterRun> runConverterProcess(PictureConverterContext context, QStringList arguments)
{
    using namespace std::chrono;
    if (context.tick)
        context.tick();
    PictureConverterRun run;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProgram(context.ffmpegPath);
    process.setArguments(arguments);
    // Awaited, and a missing program is reported at once instead of after a time-out.
    const std::optional<QString> startFailure = co_await startProcess(process, QIODevice::ReadOnly, seconds(10));
    if (startFailure) {
        run.failedToStart = true;
        run.log = *startFailure;
        co_return run;
    }
    if (context.children)
        context.children->track(&process);
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        if (co_await processFinishedWithin(process, milliseconds(200)))
            break;
        if (context.tick)
            context.tick();
        if (milliseconds(clock.elapsed()) > context.timeout) {
            process.terminate();
            run.timedOut = true;
            break;
        }
    }
    if (process.state() != QProcess::NotRunning && !co_await processFinishedWithin(process, seconds(5))) {
        // A program that ignores SIGTERM is not left running.
        process.kill();
        co_await processFinishedWithin(process, seconds(5));
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.log = QString::fromUtf8(process.readAllStandardError()).trimmed();
    co_return run;
}

QCoro::Task<PictureConverterOutcome> runPictureConverter(PictureConverterContext context, QStringList arguments,
                                                         QStringList expectedOutputs)
{
    const std::function<QCoro::Task<PictureConverterRun>()> work = [context, arguments]() {
        return runConverterProcess(context, arguments);
    };
    PictureConverterRun run;
    if (context.gate)
        run = co_await context.gate->run<PictureConverterRun>(work, QStringLiteral("Converting photos"));
    else
        run = co_await work();
    PictureConverterOutcome outcome;
    outcome.log = run.log;
    if (run.failedToStart) {
        outcome.error = QStringLiteral("The picture converter could not be started.");
        co_return outcome;
    }
    if (run.timedOut) {
        outcome.error = QStringLiteral("This picture took too long to convert and was stopped.");
        co_return outcome;
    }
    bool ok = run.exitCode == 0;
    for (const QString& path : expectedOutputs) {
        if (!ok)
            break;
        const QFileInfo info(path);
        ok = info.isFile() && info.size() > 0;
    }
    if (!ok)
        outcome.error = converterFailureText(run.log);
    co_return outcome;
}

}  // namespace pel
