// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QIODevice>
#include <QString>

#include <chrono>
#include <optional>

class QProcess;

namespace pel {

// Waits, without holding the thread, until a process given to start() runs or
// has failed to start, or for `limit` (never less). Empty when it runs;
// otherwise why not, in the words QProcess's own blocking wait leaves in
// errorString() ("execvp: No such file or directory", "Process operation timed
// out"). A failed start is answered at once, not after the limit.
QCoro::Task<std::optional<QString>> processStartFailure(QProcess& process, std::chrono::milliseconds limit);

// Starts the process (program and arguments set) on a turn of the calling
// thread's event loop of its own, then waits as processStartFailure does. A
// start holds its thread until the new program is loaded, a millisecond or
// more on a busy machine: starts asked for together go one per turn, with the
// thread's other events answered between them.
QCoro::Task<std::optional<QString>> startProcess(QProcess& process, QIODevice::OpenMode mode,
                                                 std::chrono::milliseconds limit);

}  // namespace pel
