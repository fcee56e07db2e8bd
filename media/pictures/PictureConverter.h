// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

class BackgroundJobGate;
class ChildProcesses;

struct PictureConverterRun {
    int exitCode = -1;
    QString log;
    bool timedOut = false;
    bool failedToStart = false;
};

struct PictureConverterOutcome {
    std::optional<QString> error;  // a sentence for the user
    QString log;
};

// What one conversion run needs besides its arguments.
struct PictureConverterContext {
    QString ffmpegPath;
    std::function<void()> tick;
    BackgroundJobGate* gate = nullptr;
    ChildProcesses* children = nullptr;
    std::chrono::milliseconds timeout = std::chrono::minutes(5);
};

// One FFmpeg run under the background gate ("Converting photos"): fine only
// when it exits 0 and every expected output exists and is not empty.
QCoro::Task<PictureConverterOutcome> runPictureConverter(PictureConverterContext context, QStringList arguments,
                                                         QStringList expectedOutputs);
QCoro::Task<PictureConverterRun> runConverterProcess(PictureConverterContext context, QStringList arguments);

// The user's sentence for a failed run, from FFmpeg's error output.
QString converterFailureText(const QString& log);

}  // namespace pel
