// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/access/AppDatabase.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace pel::db {

struct TableWatchWaits {
    std::chrono::milliseconds busy{4000};
    std::chrono::milliseconds idle{400};
};

// Reloads a value whenever one table changes, at most once per wait: the busy
// wait while background work runs (as `isBusy` says), else the idle wait. One
// load at a time; changes during a load give one more load after it.
class TableWatch : public QObject {
    Q_OBJECT
public:
    using Waits = TableWatchWaits;
    using Loader = std::function<QCoro::Task<>()>;

    TableWatch(AppDatabase& database, const QString& table, Loader loader, std::function<bool()> isBusy = {},
               TableWatchWaits waits = TableWatchWaits(), QObject* parent = nullptr);

    // Loads at once and starts listening.
    void start();
    // Scanning ended: a scheduled reload is moved up to the idle wait.
    void busyEnded();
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

    Loader m_loader;
    std::function<bool()> m_isBusy;
    Waits m_waits;
    QTimer m_timer;
    QElapsedTimer m_sinceLoadStart;
    bool m_loading = false;
    bool m_again = false;
    int m_loads = 0;
};

// A value computed from the database and recomputed after each change of
// one table, off the interface thread.
template <class T>
class WatchedValue {
public:
    using Compute = std::function<QCoro::Task<T>(AppDatabase&)>;
    WatchedValue(AppDatabase& database, const QString& table, Compute compute, std::function<bool()> isBusy = {},
                 TableWatchWaits waits = TableWatchWaits())
        : m_database(database),
          m_compute(std::move(compute)),
          m_watch(
              database, table, [this]() { return reload(); }, std::move(isBusy), waits)
    {}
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
            m_value = std::move(value);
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
        : WatchedValue<QList<Rec>>(database, QString::fromLatin1(Rec::table().name), &WatchedRows::readAll,
                                   std::move(isBusy), waits)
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
            m_database, QStringLiteral("audio_balance_reports"),
            [suppressed](AppDatabase& d) { return d.flaggedAudioReports(suppressed); });
    }

private:
    AppDatabase& m_database;
};

}  // namespace pel::db
