// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QProcess>

#include <chrono>
#include <memory>

namespace pel {

// Kills a started process and waits, without holding the thread, up to
// `limit` for it to end. Gives the process back when it ended (its child
// reaped, its buffered output still readable). One that has not ended by then
// (a program held in the kernel) is left to end by itself and nothing is given
// back: see leaveToFinish.
QCoro::Task<std::unique_ptr<QProcess>> killAndReap(std::unique_ptr<QProcess> process, std::chrono::milliseconds limit);

// Takes a process that was told to end from its owner: the object deletes
// itself once the child finishes, which reaps it, so neither the owner nor a
// destructor waits for it (QProcess's own destructor would block) and no
// zombie stays. The tracker's connections stay.
void leaveToFinish(std::unique_ptr<QProcess> process);

}  // namespace pel
