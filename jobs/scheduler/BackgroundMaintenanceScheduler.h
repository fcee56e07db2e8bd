// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one periodic scheduler of background housekeeping: registered jobs run
// from a tick when due, or at once by id; every run is reported as an event
// and kept as a run record in the preferences store.

#include "core/settings/PreferenceKey.h"
#include "core/json/Json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pel {
class BackgroundJobGate;
class PreferencesAccess;
}  // namespace pel

namespace pel::jobs {

// A job's work as it is handed in: the count of items handled, or none.
using JobBody = std::function<QCoro::Task<std::optional<qint64>>()>;

struct BackgroundJobSpec {
    QString id;
    QString title;  // also the gate label and the processing-list title
    std::chrono::minutes defaultInterval{1440};
    bool needsOnline = false;
    std::function<QCoro::Task<>()> run;
    JobBody runCounted;  // empty for jobs without a count
    bool runsOutsideSlots = false;

    // A job whose count is dropped (no "n" in its records).
    static BackgroundJobSpec plain(QString id, QString title, std::chrono::minutes interval,
                                   std::function<QCoro::Task<>()> run, bool needsOnline = false,
                                   bool outsideSlots = false);
    // A job whose count reaches its run records; `run` awaits it and drops it.
    static BackgroundJobSpec counted(QString id, QString title, std::chrono::minutes interval, JobBody runCounted,
                                     bool needsOnline = false, bool outsideSlots = false);
};

struct JobRunRecord {
    QDateTime start;
    QDateTime finish;
    bool ok = false;
    std::optional<qint64> count;
    std::optional<QString> error;

    Json toJson() const;
    static std::optional<JobRunRecord> fromJson(const Json& j);
    bool operator==(const JobRunRecord&) const = default;
};

// Reads a stored runs list: bad text or a non-list gives none; unreadable
// elements are dropped.
QList<JobRunRecord> decodeJobRuns(const QString& text);

struct ScheduledJobStatus {
    BackgroundJobSpec spec;
    std::optional<JobRunRecord> lastRun;
    std::optional<QDateTime> nextDue;
    bool enabled = true;
    bool running = false;
    bool waitingForOnline = false;
};
using ScheduledJobsState = QList<ScheduledJobStatus>;

struct SchedulerTimings {
    std::chrono::milliseconds firstTick = std::chrono::seconds(20);
    std::chrono::milliseconds period = std::chrono::minutes(15);
};

struct SchedulerEnv {
    std::shared_ptr<PreferencesAccess> preferences;  // required
    BackgroundJobGate* gate = nullptr;               // required
    // Online mode; empty: `use_online_mode` in the preferences (absent: on).
    std::function<bool()> onlineMode;
    std::function<QDateTime()> now;  // empty: the system clock
    SchedulerTimings timings;
};

class BackgroundMaintenanceScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kEnabledKey = "pel_bg_scheduler_enabled";
    static constexpr BoolPreference kEnabled{kEnabledKey, true};
    static constexpr std::chrono::seconds kGrace{450};
    static constexpr int kRunsKept = 10;

    // kind: "start", "done" or "failed" (with the failure's text).
    using EventSink =
        std::function<void(const QString& id, const QString& title, const QString& kind, std::optional<QString> error)>;

    explicit BackgroundMaintenanceScheduler(SchedulerEnv env, QObject* parent = nullptr);
    ~BackgroundMaintenanceScheduler() override;

    // Each job's own settings, by its id.
    static constexpr BoolPreferences kJobEnabled{"pel_bg_job_", "_enabled", true};
    static constexpr NumberPreferences kJobIntervalMinutes{"pel_bg_job_", "_interval_min"};
    // Written whole; read back as any number, as before.
    static constexpr NumberPreferences kJobLastRunMs{"pel_bg_job_", "_last_run_ms"};
    static constexpr TextPreferences kJobRuns{"pel_bg_job_", "_runs"};
    static PreferenceKeyAt<bool> enabledKey(const QString& id);
    static PreferenceKeyAt<double> intervalKey(const QString& id);
    static PreferenceKeyAt<double> lastRunKey(const QString& id);
    static PreferenceKeyAt<QString> runsKey(const QString& id);

    // A second spec with an id already known replaces it in place.
    void registerJob(BackgroundJobSpec spec);
    QList<BackgroundJobSpec> jobs() const;
    std::optional<BackgroundJobSpec> job(const QString& id) const;
    void setEventSink(EventSink sink) { m_sink = std::move(sink); }

    // Timers: first tick after `firstTick`, then every `period`; once only.
    void start();
    void stop();
    bool isStarted() const { return m_started; }

    // Runs the due jobs: outside-slot ones are started without waiting, the
    // others one after another. Does nothing with the master switch off.
    QCoro::Task<> tick();
    // Runs one job unless it is running already; a failure is recorded, never raised.
    QCoro::Task<> runJob(BackgroundJobSpec spec);
    // Unknown ids do nothing; checks neither switches nor online mode.
    QCoro::Task<> runJobNow(QString id);
    QCoro::Task<> recordRun(QString id, JobRunRecord record);

    QList<JobRunRecord> runsOf(const QString& id) const;
    std::optional<JobRunRecord> lastRunRecord(const QString& id) const;
    std::optional<QDateTime> lastRunTime(const QString& id) const;
    std::chrono::minutes effectiveInterval(const QString& id) const;
    std::optional<QDateTime> nextDueTime(const QString& id) const;
    bool isJobEnabled(const QString& id) const;
    bool isSchedulerEnabled() const;
    bool isOnline() const;
    bool isRunning(const QString& id) const { return m_running.contains(id); }
    bool anyRunning() const { return !m_running.isEmpty(); }
    int revision() const { return m_revision; }
    // Whether a job would run from a tick at `now`.
    bool isDue(const BackgroundJobSpec& spec, bool online, const QDateTime& now) const;

signals:
    void revisionChanged(int revision);
    // After each tick: whether it looked at the jobs (the master switch was on).
    void ticked(bool ran);

private:
    QDateTime now() const;
    void bumpRevision();
    void emitEvent(const BackgroundJobSpec& spec, const QString& kind, std::optional<QString> error = std::nullopt);

    SchedulerEnv m_env;
    QList<BackgroundJobSpec> m_jobs;
    QSet<QString> m_running;
    int m_revision = 0;
    EventSink m_sink;
    QTimer m_periodic;
    bool m_started = false;
    std::shared_ptr<bool> m_alive;
};

}  // namespace pel::jobs
