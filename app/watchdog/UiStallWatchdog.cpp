// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/watchdog/UiStallWatchdog.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "core/types/PelError.h"
#include "database/access/DatabaseFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace pel {

namespace stall_watchdog {

// Turns late timer ticks into log entries and lines of JSON. A tick measures its own delay, and
// one within the configured range is stamped with the gate's labels, logged, queued and announced.
// The flush then hands the whole queue to the pool as one batch. Stalls that arrive during a write
// stay queued until its end starts the next flush. The queue and the writing flag stay on the
// object's thread, so they need no lock.
const QString kTag = QStringLiteral("UiStallWatchdog");

QString localIso(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

qint64 steadyMicros()
{
    // The clock starts at the first call and later calls share it, so a value has meaning only as
    // a difference from another.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed() / 1000;
}

// Appends `lines` to the file and keeps its newest `kept` lines; the error text, or empty.
QString appendLines(const QString& path, const QList<QByteArray>& lines, int kept)
{
    QList<QByteArray> all;
    QFile existing(path);
    if (existing.exists()) {
        // An existing file that cannot be read ends the append here, before the rewrite below
        // could replace its lines with just the new ones.
        if (!existing.open(QIODevice::ReadOnly))
            return existing.errorString();
        for (const QByteArray& line : existing.readAll().split('\n'))
            if (!line.isEmpty())
                all.append(line);
    }
    all.append(lines);
    // With 299 lines on file, 2 new ones and a limit of 300, mid(1) drops the oldest line.
    if (all.size() > kept)
        all = all.mid(all.size() - kept);
    QByteArray text;
    for (const QByteArray& line : all)
        text += line + '\n';
    const FsResult r = writeFileAtomically(path, text);
    return r.ok() ? QString() : r.message();
}

}  // namespace stall_watchdog

QString UiStall::describe() const
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(blocked).count();
    QString text =
        stall_watchdog::localIso(at) + QStringLiteral("  froze ") + QString::number(double(ms) / 1000.0, 'f', 1) +
        QStringLiteral("s  ") +
        (running.isEmpty() ? QStringLiteral("nothing on the work gate") : running.join(QStringLiteral(", ")));
    if (!waiting.isEmpty())
        text += QStringLiteral(" · waiting: ") + waiting.join(QStringLiteral(", "));
    return text;
}

Json UiStall::toJson() const
{
    Json j = Json::object();
    j["at"] = stall_watchdog::localIso(at);
    j["blocked_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(blocked).count();
    j["running"] = running;
    j["waiting"] = waiting;
    return j;
}

UiStallWatchdog::UiStallWatchdog(Sources sources, Timing timing, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_timing(timing)
{
    m_expectedTick = nowMicros();
}

UiStallWatchdog::~UiStallWatchdog()
{
    // The pool task works on copies, so this wait only lets the current batch finish; stalls still
    // queued are dropped.
    m_write.waitForFinished();
}

void UiStallWatchdog::setGateLabels(std::function<QStringList()> running, std::function<QStringList()> waiting)
{
    m_sources.runningLabels = std::move(running);
    m_sources.waitingLabels = std::move(waiting);
}

qint64 UiStallWatchdog::nowMicros() const
{
    return m_sources.monotonicMicros ? m_sources.monotonicMicros() : stall_watchdog::steadyMicros();
}

void UiStallWatchdog::start()
{
    if (m_timer)
        return;
    const qint64 tickMicros = std::chrono::duration_cast<std::chrono::microseconds>(m_timing.tick).count();
    // Counted from here, or the time between construction and start would look like a freeze at
    // the first tick.
    m_expectedTick = nowMicros() + tickMicros;
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(m_timing.tick);
    connect(m_timer, &QTimer::timeout, this, &UiStallWatchdog::tick);
    m_timer->start();
}

void UiStallWatchdog::tick()
{
    const qint64 now = nowMicros();
    const qint64 late = now - m_expectedTick;
    // The next tick is expected from now, not from the missed time, so one freeze is counted once.
    // With a 250 ms tick, a tick at 10.00 s expects 10.25 s; if the next runs at 12.55 s, it is
    // 2.3 s late and expects 12.80 s.
    m_expectedTick = now + std::chrono::duration_cast<std::chrono::microseconds>(m_timing.tick).count();
    if (late < m_timing.shortest.count() || late > m_timing.longest.count())
        return;

    UiStall stall;
    stall.at = m_sources.localNow ? m_sources.localNow() : QDateTime::currentDateTime();
    stall.blocked = std::chrono::microseconds(late);
    if (m_sources.runningLabels)
        stall.running = m_sources.runningLabels();
    if (m_sources.waitingLabels)
        stall.waiting = m_sources.waitingLabels();
    logTagged(stall_watchdog::kTag, stall.describe());
    m_pending.append(stall);
    emit stallRecorded(stall);
    flush();
}

void UiStallWatchdog::flush()
{
    if (m_writing || m_pending.isEmpty())
        return;
    m_writing = true;
    const QList<UiStall> taken = std::exchange(m_pending, {});
    QList<QByteArray> lines;
    for (const UiStall& s : taken)
        lines.append(dumpJson(s.toJson(), -1));

    QString path;
    QString error;
    try {
        path = m_sources.logPath ? m_sources.logPath()
                                 : QDir(db::appDataDirectory()).filePath(QString::fromLatin1(kFileName));
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    const auto finish = [this](const QString& failure) {
        if (!failure.isEmpty())
            logTagged(stall_watchdog::kTag, QStringLiteral("could not write the log: ") + failure);
        // Cleared before the signal, so a slot sees no write running. The flush after it picks up
        // stalls queued meanwhile; a failed batch is logged but not queued again.
        m_writing = false;
        emit flushed();
        flush();
    };
    if (!error.isEmpty()) {
        finish(error);
        return;
    }
    const int kept = m_timing.keptLines;
    m_write =
        QtConcurrent::run(workPool(), [path, lines, kept] { return stall_watchdog::appendLines(path, lines, kept); });
    // The context object brings the result back to this object's thread, where finish may touch
    // its members.
    m_write.then(this, finish);
}

}  // namespace pel
