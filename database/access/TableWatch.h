// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/schema/Tables.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pel::db {

// Time as table watches see it: a monotonic clock and one-shot timers on it.
// The program's runs on the steady clock; tests move one by hand.
class WatchClock {
public:
    class Timer {
    public:
        virtual ~Timer() = default;
        // (Re)starts the one pending call after `wait`.
        virtual void start(std::chrono::milliseconds wait) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };
    virtual ~WatchClock() = default;
    virtual std::chrono::milliseconds now() const = 0;
    // A timer that calls `fire` on the thread that made it.
    virtual std::unique_ptr<Timer> timer(std::function<void()> fire) = 0;
};

// The steady clock, with timers that never fire before their wait has passed.
class SteadyWatchClock final : public WatchClock {
public:
    std::chrono::milliseconds now() const override;
    std::unique_ptr<Timer> timer(std::function<void()> fire) override;
};

struct TableWatchWaits {
    TableWatchWaits(std::chrono::milliseconds busyWait = std::chrono::milliseconds(4000),
                    std::chrono::milliseconds idleWait = std::chrono::milliseconds(400),
                    std::shared_ptr<WatchClock> onClock = {})
        : busy(busyWait), idle(idleWait), clock(std::move(onClock))
    {}
    std::chrono::milliseconds busy;
    std::chrono::milliseconds idle;
    // What the waits are measured on; the steady clock when none is given.
    std::shared_ptr<WatchClock> clock;
};

// Reloads a value whenever one table changes, at most once per wait: the busy
// wait while background work runs (as `isBusy` says), else the idle wait. One
// load at a time; changes during a load give one more load after it.
class TableWatch : public QObject {
    Q_OBJECT
public:
    using Waits = TableWatchWaits;
    using Loader = std::function<QCoro::Task<>()>;

    TableWatch(AppDatabase& database, Table table, Loader loader, std::function<bool()> isBusy = {},
               TableWatchWaits waits = TableWatchWaits(), QObject* parent = nullptr);

    // Loads at once and starts listening.
    void start();
    // Scanning ended: a scheduled reload is moved up to the idle wait.
    void busyEnded();
    // As a change of the table does: a load after the wait, or after the
    // running load.
    void requestLoad() { onChange(); }
    int loadCount() const { return m_loads; }

signals:
    void loadStarted();
    void loaded();
    void loadFailed(const QString& error);

private:
    void onChange();
    void schedule();
    void runLoad();
    QCoro::Task<> load();

    // Time since the last load started; `none` before the first.
    std::chrono::milliseconds sinceLoadStart(std::chrono::milliseconds none) const;

    Loader m_loader;
    std::function<bool()> m_isBusy;
    Waits m_waits;
    std::unique_ptr<WatchClock::Timer> m_timer;
    std::optional<std::chrono::milliseconds> m_loadStartedAt;
    bool m_loading = false;
    bool m_again = false;
    int m_loads = 0;
};

// Frees a value that may be a large list (100,000 rows take ~70 ms to free)
// on a pool thread. The holders that copied it let go of their copies while
// the new value is delivered, so the last reference is dropped only once
// that delivery is over.
template <class T>
void releaseOffInterfaceThread(T value)
{
    auto held = std::make_shared<T>(std::move(value));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [held]() mutable { workPool()->start([last = std::move(held)]() mutable { last.reset(); }); },
        Qt::QueuedConnection);
}

// A value computed from the database and recomputed after each change of
// one table, off the interface thread.
template <class T>
class WatchedValue {
public:
    using Compute = std::function<QCoro::Task<T>(AppDatabase&)>;
    WatchedValue(AppDatabase& database, Table table, Compute compute, std::function<bool()> isBusy = {},
                 TableWatchWaits waits = TableWatchWaits())
        : m_database(database),
          m_compute(std::move(compute)),
          m_watch(
              database, table, [this]() { return reload(); }, std::move(isBusy), waits)
    {}
    // The last value may be every row of a table: freed off the interface thread.
    ~WatchedValue() { releaseOffInterfaceThread(std::exchange(m_value, T{})); }
    WatchedValue(const WatchedValue&) = delete;
    WatchedValue& operator=(const WatchedValue&) = delete;
    void start() { m_watch.start(); }
    const T& value() const { return m_value; }
    TableWatch& watch() { return m_watch; }

private:
    QCoro::Task<> reload()
    {
        // The value may be gone by the time the load returns.
        QPointer<TableWatch> alive(&m_watch);
        Compute compute = m_compute;
        T value = co_await m_database.runOffMainIsolate(std::move(compute));
        if (alive)
            releaseOffInterfaceThread(std::exchange(m_value, std::move(value)));
    }

    AppDatabase& m_database;
    Compute m_compute;
    T m_value{};
    TableWatch m_watch;
};

// The live list of every row of one table (the episode and film lists of the views).
template <class Rec>
class WatchedRows : public WatchedValue<QList<Rec>> {
public:
    WatchedRows(AppDatabase& database, std::function<bool()> isBusy = {}, TableWatchWaits waits = TableWatchWaits())
        : WatchedValue<QList<Rec>>(database, Rec::table().handle(), &WatchedRows::readAll, std::move(isBusy), waits)
    {}
    const QList<Rec>& rows() const { return this->value(); }

private:
    static QCoro::Task<QList<Rec>> readAll(AppDatabase& d) { co_return co_await d.selectRecords<Rec>(); }
};

// Reads the loudness reports for the loudness screens.
class AudioBalanceReportStore {
public:
    explicit AudioBalanceReportStore(AppDatabase& database) : m_database(database) {}
    // Open reports (mild, strong, severe; not suppressed), worst first, newest first within a severity.
    std::unique_ptr<WatchedValue<QList<AudioBalanceReport>>> watchFlaggedReports(bool suppressed = false)
    {
        return std::make_unique<WatchedValue<QList<AudioBalanceReport>>>(
            m_database, tables::audioBalanceReports,
            [suppressed](AppDatabase& d) { return d.flaggedAudioReports(suppressed); });
    }
    // Takes files out of the review list (true) or brings them back, in one
    // statement; gives the number of rows changed.
    QCoro::Task<qint64> setSuppressed(QStringList paths, bool value)
    {
        if (paths.isEmpty())
            co_return 0;
        QString marks;
        Values args{Value(qint64(value ? 1 : 0))};
        for (const QString& path : std::as_const(paths)) {
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            args.push_back(Value(path));
        }
        const std::optional<TableUpdate> update(
            TableUpdate{QStringLiteral("audio_balance_reports"), UpdateKind::Update});
        const ExecResult result = co_await m_database.execute(
            QStringLiteral("UPDATE audio_balance_reports SET suppressed = ? WHERE audio_path IN (") + marks + u')',
            std::move(args), update);
        co_return result.changes;
    }

private:
    AppDatabase& m_database;
};

}  // namespace pel::db
