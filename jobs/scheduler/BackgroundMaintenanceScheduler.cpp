// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"

#include "core/log/Log.h"
#include "core/settings/OnlineMode.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"

#include <QPointer>

#include <cmath>

namespace pel::jobs {

namespace {

const QString kSource = QStringLiteral("BackgroundMaintenanceScheduler");

QCoro::Task<std::optional<qint64>> withoutCount(std::function<QCoro::Task<>()> run)
{
    co_await run();
    co_return std::nullopt;
}

QCoro::Task<> droppingCount(JobBody body)
{
    co_await body();
}

// Written as an integer or a real.
std::optional<qint64> storedInteger(const PreferencesAccess& prefs, const PreferenceKeyAt<double>& key)
{
    if (const auto d = key.stored(prefs); d && std::isfinite(*d))
        return static_cast<qint64>(std::floor(*d));
    return std::nullopt;
}

}  // namespace

BackgroundJobSpec BackgroundJobSpec::plain(QString id, QString title, std::chrono::minutes interval,
                                           std::function<QCoro::Task<>()> run, bool needsOnline, bool outsideSlots)
{
    BackgroundJobSpec s;
    s.id = std::move(id);
    s.title = std::move(title);
    s.defaultInterval = interval;
    s.needsOnline = needsOnline;
    s.run = std::move(run);
    s.runsOutsideSlots = outsideSlots;
    return s;
}

BackgroundJobSpec BackgroundJobSpec::counted(QString id, QString title, std::chrono::minutes interval,
                                             JobBody runCounted, bool needsOnline, bool outsideSlots)
{
    BackgroundJobSpec s;
    s.id = std::move(id);
    s.title = std::move(title);
    s.defaultInterval = interval;
    s.needsOnline = needsOnline;
    s.runCounted = runCounted;
    s.run = [runCounted] { return droppingCount(runCounted); };
    s.runsOutsideSlots = outsideSlots;
    return s;
}

Json JobRunRecord::toJson() const
{
    Json j = Json::object();
    j["s"] = start.toMSecsSinceEpoch();
    j["f"] = finish.toMSecsSinceEpoch();
    j["ok"] = ok;
    if (count)
        j["n"] = *count;
    if (error)
        j["e"] = error->toStdString();
    return j;
}

std::optional<JobRunRecord> JobRunRecord::fromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto s = j.find("s"), f = j.find("f");
    if (s == j.end() || f == j.end() || !s->is_number_integer() || !f->is_number_integer())
        return std::nullopt;
    JobRunRecord r;
    r.start = QDateTime::fromMSecsSinceEpoch(s->get<qint64>());
    r.finish = QDateTime::fromMSecsSinceEpoch(f->get<qint64>());
    const auto ok = j.find("ok");
    r.ok = ok != j.end() && ok->is_boolean() && ok->get<bool>();
    if (const auto n = j.find("n"); n != j.end() && n->is_number_integer())
        r.count = n->get<qint64>();
    if (const auto e = j.find("e"); e != j.end())
        r.error = QString::fromStdString(e->is_string() ? e->get<std::string>() : e->dump());
    return r;
}

QList<JobRunRecord> decodeJobRuns(const QString& text)
{
    QList<JobRunRecord> out;
    if (text.trimmed().isEmpty())
        return out;
    const Json list = Json::parse(text.toStdString(), nullptr, false);
    if (list.is_discarded() || !list.is_array())
        return out;
    for (const Json& element : list)
        if (auto r = JobRunRecord::fromJson(element))
            out.append(std::move(*r));
    return out;
}

BackgroundMaintenanceScheduler::BackgroundMaintenanceScheduler(SchedulerEnv env, QObject* parent)
    : QObject(parent), m_env(std::move(env)), m_alive(std::make_shared<bool>(true))
{
    connect(&m_periodic, &QTimer::timeout, this, [this] { tick(); });
}

BackgroundMaintenanceScheduler::~BackgroundMaintenanceScheduler()
{
    *m_alive = false;
}

PreferenceKeyAt<bool> BackgroundMaintenanceScheduler::enabledKey(const QString& id)
{
    return kJobEnabled.at(id);
}

PreferenceKeyAt<double> BackgroundMaintenanceScheduler::intervalKey(const QString& id)
{
    return kJobIntervalMinutes.at(id);
}

PreferenceKeyAt<double> BackgroundMaintenanceScheduler::lastRunKey(const QString& id)
{
    return kJobLastRunMs.at(id);
}

PreferenceKeyAt<QString> BackgroundMaintenanceScheduler::runsKey(const QString& id)
{
    return kJobRuns.at(id);
}

void BackgroundMaintenanceScheduler::registerJob(BackgroundJobSpec spec)
{
    for (auto& existing : m_jobs) {
        if (existing.id == spec.id) {
            existing = std::move(spec);
            return;
        }
    }
    m_jobs.append(std::move(spec));
}

QList<BackgroundJobSpec> BackgroundMaintenanceScheduler::jobs() const
{
    return m_jobs;
}

std::optional<BackgroundJobSpec> BackgroundMaintenanceScheduler::job(const QString& id) const
{
    for (const auto& s : m_jobs)
        if (s.id == id)
            return s;
    return std::nullopt;
}

void BackgroundMaintenanceScheduler::start()
{
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(m_env.timings.firstTick, this, [this] { tick(); });
    m_periodic.start(m_env.timings.period);
}

void BackgroundMaintenanceScheduler::stop()
{
    m_periodic.stop();
    m_started = false;
}

QDateTime BackgroundMaintenanceScheduler::now() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTime();
}

void BackgroundMaintenanceScheduler::bumpRevision()
{
    ++m_revision;
    emit revisionChanged(m_revision);
}

void BackgroundMaintenanceScheduler::emitEvent(const BackgroundJobSpec& spec, const QString& kind,
                                               std::optional<QString> error)
{
    if (m_sink)
        m_sink(spec.id, spec.title, kind, std::move(error));
}

bool BackgroundMaintenanceScheduler::isSchedulerEnabled() const
{
    // Stored as anything but true switches the tick off; absent counts as on.
    if (!kEnabled.isSet(*m_env.preferences))
        return true;
    return kEnabled.stored(*m_env.preferences).value_or(false);
}

bool BackgroundMaintenanceScheduler::isOnline() const
{
    if (m_env.onlineMode)
        return m_env.onlineMode();
    return onlineModeOn(*m_env.preferences);
}

bool BackgroundMaintenanceScheduler::isJobEnabled(const QString& id) const
{
    return enabledKey(id).stored(*m_env.preferences).value_or(true);
}

std::chrono::minutes BackgroundMaintenanceScheduler::effectiveInterval(const QString& id) const
{
    if (const auto stored = storedInteger(*m_env.preferences, intervalKey(id)))
        return std::chrono::minutes(*stored);
    if (const auto spec = job(id))
        return spec->defaultInterval;
    return std::chrono::minutes(1440);
}

std::optional<QDateTime> BackgroundMaintenanceScheduler::lastRunTime(const QString& id) const
{
    const auto ms = storedInteger(*m_env.preferences, lastRunKey(id));
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

std::optional<QDateTime> BackgroundMaintenanceScheduler::nextDueTime(const QString& id) const
{
    const auto last = lastRunTime(id);
    if (!last)
        return std::nullopt;
    return last->addSecs(qint64(effectiveInterval(id).count()) * 60);
}

QList<JobRunRecord> BackgroundMaintenanceScheduler::runsOf(const QString& id) const
{
    return decodeJobRuns(runsKey(id).stored(*m_env.preferences).value_or(QString()));
}

std::optional<JobRunRecord> BackgroundMaintenanceScheduler::lastRunRecord(const QString& id) const
{
    const auto runs = runsOf(id);
    if (runs.isEmpty())
        return std::nullopt;
    return runs.last();
}

bool BackgroundMaintenanceScheduler::isDue(const BackgroundJobSpec& spec, bool online, const QDateTime& at) const
{
    if (!isJobEnabled(spec.id))
        return false;
    if (spec.needsOnline && !online)
        return false;
    const auto lastMs = storedInteger(*m_env.preferences, lastRunKey(spec.id));
    if (!lastMs)
        return true;
    const qint64 sinceMs = at.toMSecsSinceEpoch() - *lastMs;
    const qint64 graceMs = std::chrono::milliseconds(kGrace).count();
    const qint64 intervalMs = std::chrono::milliseconds(effectiveInterval(spec.id)).count();
    return sinceMs + graceMs >= intervalMs;
}

QCoro::Task<> BackgroundMaintenanceScheduler::tick()
{
    QPointer<BackgroundMaintenanceScheduler> self(this);
    if (!isSchedulerEnabled()) {
        emit ticked(false);
        co_return;
    }
    const bool online = isOnline();
    const QDateTime at = now();

    QList<BackgroundJobSpec> order;
    for (const auto& s : m_jobs)
        if (s.runsOutsideSlots)
            order.append(s);
    for (const auto& s : m_jobs)
        if (!s.runsOutsideSlots)
            order.append(s);

    for (const BackgroundJobSpec& spec : order) {
        if (!self)
            co_return;
        if (isRunning(spec.id) || !isDue(spec, online, at))
            continue;
        if (spec.runsOutsideSlots)
            runJob(spec);  // runs beside the tick; it ends on its own
        else
            co_await runJob(spec);
    }
    if (self)
        emit self->ticked(true);
}

QCoro::Task<> BackgroundMaintenanceScheduler::runJob(BackgroundJobSpec spec)
{
    if (m_running.contains(spec.id))
        co_return;
    QPointer<BackgroundMaintenanceScheduler> self(this);
    const std::shared_ptr<PreferencesAccess> prefs = m_env.preferences;
    const QPointer<BackgroundJobGate> gate(m_env.gate);

    m_running.insert(spec.id);
    emitEvent(spec, QStringLiteral("start"));
    JobRunRecord record;
    record.start = now();
    bumpRevision();

    const std::function<QCoro::Task<>()> plainRun = spec.run;
    const JobBody body = spec.runCounted ? spec.runCounted : JobBody([plainRun] { return withoutCount(plainRun); });
    std::optional<QString> failure;
    try {
        if (!body || (!spec.runCounted && !plainRun))
            throw PelError(QStringLiteral("the job has no work"));
        if (!gate)
            throw PelError(QStringLiteral("the background job gate is gone"));
        if (spec.runsOutsideSlots) {
            co_await gate->waitWhilePaused();
            record.count = co_await body();
        } else {
            record.count = co_await gate->run<std::optional<qint64>>(body, spec.title);
        }
        if (!self)
            co_return;
        record.finish = now();
        record.ok = true;
        if (!spec.runCounted)
            record.count.reset();
        co_await lastRunKey(spec.id).store(*prefs, qint64(record.finish.toMSecsSinceEpoch()));
    } catch (const std::exception& e) {
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    if (failure) {
        logLine(kSource, QStringLiteral("job ") + spec.id + QStringLiteral(" failed: ") + *failure);
        record.finish = now();
        record.ok = false;
        record.count.reset();
        record.error = failure;
    }
    try {
        co_await recordRun(spec.id, record);
    } catch (const std::exception& e) {
        logLine(kSource, QStringLiteral("run of ") + spec.id + QStringLiteral(" not recorded: ") + errorText(e));
    }
    if (!self)
        co_return;
    if (failure)
        emitEvent(spec, QStringLiteral("failed"), failure);
    else
        emitEvent(spec, QStringLiteral("done"));
    m_running.remove(spec.id);
    bumpRevision();
}

QCoro::Task<> BackgroundMaintenanceScheduler::runJobNow(QString id)
{
    const auto spec = job(id);
    if (!spec)
        co_return;
    const BackgroundJobSpec s = *spec;
    co_await runJob(s);
}

QCoro::Task<> BackgroundMaintenanceScheduler::recordRun(QString id, JobRunRecord record)
{
    QList<JobRunRecord> runs = runsOf(id);
    runs.append(std::move(record));
    while (runs.size() > kRunsKept)
        runs.removeFirst();
    Json list = Json::array();
    for (const auto& r : runs)
        list.push_back(r.toJson());
    co_await runsKey(id).store(*m_env.preferences, QString::fromStdString(list.dump()));
}

}  // namespace pel::jobs
