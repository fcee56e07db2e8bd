// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ChildProcesses.h"

#include "core/log/Log.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pel {

namespace child_signals {

// The one process-wide piece: a signal handler can reach no object, so it
// writes the signal into this pipe, and the tracker that installed the
// watchers reads it in its event loop. Signal dispositions belong to the
// process, so only the first tracker to ask installs them.
int g_pipe[2] = {-1, -1};
bool g_installed = false;

constexpr std::array<int, 3> kWatched = {SIGTERM, SIGINT, SIGHUP};

// Runs in signal context, so it calls only write, which is async-signal-safe, and puts errno back
// for the code it interrupted. The write end is non-blocking: with a full buffer the byte is
// dropped instead of hanging the handler.
extern "C" void onSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// _Exit runs no destructors and no atexit handlers, so the log and the stdio buffers have to be
// flushed first or their last lines would be lost.
void exitNow(int code)
{
    flushLog();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace child_signals

ChildProcesses::ChildProcesses(QObject* parent) : QObject(parent), m_exit(&child_signals::exitNow) {}

QProcess* ChildProcesses::track(QProcess* process)
{
    if (!process)
        return process;
    m_tracked.append(process);
    // Read now and captured below, because QProcess reports 0 once the child has ended and its
    // record could no longer be found.
    const qint64 pid = process->processId();
    // Only queued here: the records read /proc and write their file on their own thread.
    if (m_records && pid > 0)
        m_records->add(pid);
    // A crash reports both errorOccurred and finished, so this can run twice for one child; the
    // second pass finds nothing left in the list.
    auto done = [this, process, pid] {
        forget(process);
        if (m_records && pid > 0)
            m_records->remove(pid);
    };
    connect(process, &QProcess::finished, this, done);
    connect(process, &QProcess::errorOccurred, this, [done, process](QProcess::ProcessError error) {
        // A crash or failed start ends it; a read or write error does not.
        if (error == QProcess::FailedToStart || error == QProcess::Crashed || process->state() == QProcess::NotRunning)
            done();
    });
    // By now the QPointers to the object are already cleared and only its QObject part is left, so
    // the entry is found as null or by address, without calling into QProcess.
    connect(process, &QObject::destroyed, this, [this, pid](QObject* gone) {
        m_tracked.removeIf([gone](const QPointer<QProcess>& p) { return p.isNull() || p.data() == gone; });
        if (m_records && pid > 0)
            m_records->remove(pid);
    });
    return process;
}

void ChildProcesses::forget(QProcess* process)
{
    m_tracked.removeIf([process](const QPointer<QProcess>& p) { return p.isNull() || p.data() == process; });
}

int ChildProcesses::killAll()
{
    // Takes the whole list first, so m_tracked is empty before the first kill and a second call
    // returns 0. Nothing here waits for a child to end.
    const QList<QPointer<QProcess>> children = std::exchange(m_tracked, {});
    for (const QPointer<QProcess>& child : children) {
        if (!child || child->state() == QProcess::NotRunning)
            continue;
        const qint64 pid = child->processId();
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
    return int(children.size());
}

void ChildProcesses::installSignalWatchers()
{
    using namespace child_signals;
    if (g_installed)
        return;
    // Set before anything can fail, so a failed socketpair is logged and not tried again.
    g_installed = true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        for (int s : kWatched)
            logLine(QStringLiteral("ChildProcesses"), QStringLiteral("cannot watch %1: %2").arg(signalName(s), error));
        return;
    }
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ChildProcesses::onSignalReadable);
    // The handlers go in last: the socket pair and its notifier must exist before the first byte
    // can be written.
    for (int s : kWatched) {
        struct sigaction action {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(s, &action, nullptr) != 0)
            logLine(
                QStringLiteral("ChildProcesses"),
                QStringLiteral("cannot watch %1: %2").arg(signalName(s), QString::fromLocal8Bit(std::strerror(errno))));
    }
}

void ChildProcesses::onSignalReadable()
{
    // Takes one byte per activation; the notifier fires again while more are waiting.
    unsigned char byte = 0;
    if (::read(child_signals::g_pipe[0], &byte, 1) == 1)
        handleSignal(int(byte));
}

void ChildProcesses::handleSignal(int signalNumber)
{
    const int stopped = killAll();
    logLine(QStringLiteral("ChildProcesses"),
            QStringLiteral("%1, stopped %2 process(es)").arg(signalName(signalNumber)).arg(stopped));
    // SIGTERM is 15, so it ends with 143. This comes last because the default exit function does
    // not return.
    m_exit(128 + signalNumber);
}

void ChildProcesses::setExitFunction(ExitFunction exit)
{
    // An empty function restores the default, so m_exit can be called without a check.
    m_exit = exit ? std::move(exit) : ExitFunction(&child_signals::exitNow);
}

void ChildProcesses::setRecords(std::shared_ptr<ChildProcessRecords> records)
{
    m_records = std::move(records);
}

QString ChildProcesses::signalName(int signalNumber)
{
    switch (signalNumber) {
        case SIGTERM: return QStringLiteral("SIGTERM");
        case SIGINT: return QStringLiteral("SIGINT");
        case SIGHUP: return QStringLiteral("SIGHUP");
        default: return QStringLiteral("signal %1").arg(signalNumber);
    }
}

}  // namespace pel
