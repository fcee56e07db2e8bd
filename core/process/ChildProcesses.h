// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/process/ChildProcessRecords.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace pel {

// The one tracker of the long-running programs this process starts (FFmpeg
// conversions, audio measurements, picture renders). A tracked child is killed
// when the process is told to stop by SIGTERM, SIGINT or SIGHUP, or when the
// main window closes. Each tracked child is also recorded with its start time
// (see ChildProcessRecords), so that the next start can stop exactly the ones
// a crash left behind. Interface thread only.
class ChildProcesses : public QObject {
    Q_OBJECT
public:
    using ExitFunction = std::function<void(int code)>;

    explicit ChildProcesses(QObject* parent = nullptr);

    // Adds a started process; it leaves the list as soon as it finishes, fails
    // or is destroyed. Returns the same process.
    QProcess* track(QProcess* process);

    // Sends SIGKILL to every tracked child still running, in registration
    // order, and empties the list. Returns how many were tracked (children that
    // had already ended count too). Kill failures are ignored.
    int killAll();

    int trackedCount() const { return int(m_tracked.size()); }

    // Once per process (a second tracker's call does nothing): on SIGTERM,
    // SIGINT or SIGHUP, `killAll`, log
    // "ChildProcesses: <SIGNAL>, stopped <n> process(es)" and end the process with
    // 128 + the signal number. The signal is noted by an async-signal-safe
    // handler and acted on in the event loop of the calling thread.
    void installSignalWatchers();
    // What a delivery does; called by the watchers, public for tests.
    void handleSignal(int signalNumber);
    // How the process ends after a signal (tests replace it); by default output
    // is flushed and the process ends at once, without closing the database.
    void setExitFunction(ExitFunction exit);

    // Where this run records its children (none: no records are kept). Set by
    // start-up after the leftover reaper has read the previous run's records.
    void setRecords(std::shared_ptr<ChildProcessRecords> records);

    static QString signalName(int signalNumber);

private:
    void forget(QProcess* process);
    void onSignalReadable();

    QList<QPointer<QProcess>> m_tracked;
    QSocketNotifier* m_notifier = nullptr;
    ExitFunction m_exit;
    std::shared_ptr<ChildProcessRecords> m_records;
};

}  // namespace pel
