// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

namespace pel {

// One freeze of the interface thread.
struct UiStall {
    QDateTime at;  // local time of the late tick
    std::chrono::microseconds blocked{0};
    QStringList running;  // labels holding a slot of the background work gate
    QStringList waiting;  // labels waiting at the gate

    // "<time>  froze 2.3s  <running, or nothing on the work gate>[ · waiting: …]"
    QString describe() const;
    // {"at", "blocked_ms", "running", "waiting"}
    Json toJson() const;
};

struct UiStallTiming {
    std::chrono::milliseconds tick{250};
    std::chrono::microseconds shortest{1'500'000};  // both bounds are recorded
    std::chrono::microseconds longest{60'000'000};  // longer: a suspend or a debugger, not a freeze
    int keptLines = 300;
};
struct UiStallSources {
    std::function<QStringList()> runningLabels;  // none: nothing on the gate
    std::function<QStringList()> waitingLabels;
    std::function<qint64()> monotonicMicros;  // none: a steady clock
    std::function<QDateTime()> localNow;      // none: the current local time
    std::function<QString()> logPath;         // none: ui_stalls.log in the data folder; may throw
};

// Notices freezes of the interface thread from inside it: a timer that should
// fire every tick is late by as long as the thread was blocked. Freezes within
// the recorded range are logged with what the work gate held at that moment
// and appended to `ui_stalls.log` (JSON Lines, newest lines kept) in the
// application data folder. The tick does no input or output; the file is
// written off the thread, one write at a time.
class UiStallWatchdog : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "ui_stalls.log";

    using Timing = UiStallTiming;
    using Sources = UiStallSources;

    explicit UiStallWatchdog(Sources sources = {}, Timing timing = {}, QObject* parent = nullptr);
    ~UiStallWatchdog() override;  // waits for a running write

    // Where the gate's labels come from (start-up wires the work gate in).
    void setGateLabels(std::function<QStringList()> running, std::function<QStringList()> waiting);

    // Starts the periodic tick; a second call does nothing.
    void start();
    bool isStarted() const { return m_timer != nullptr; }
    // One tick; the timer calls it, tests may too.
    void tick();
    bool isWriting() const { return m_writing; }

signals:
    void stallRecorded(const pel::UiStall& stall);
    // A write of the file ended (written or failed).
    void flushed();

private:
    void flush();
    qint64 nowMicros() const;

    Sources m_sources;
    Timing m_timing;
    QTimer* m_timer = nullptr;
    qint64 m_expectedTick = 0;
    bool m_writing = false;
    QList<UiStall> m_pending;
    QFuture<QString> m_write;
};

}  // namespace pel
