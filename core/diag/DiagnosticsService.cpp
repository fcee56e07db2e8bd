// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/DiagnosticsService.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"

#include <algorithm>
#include <chrono>

namespace pel {

// Counts the calls made to each host and keeps the counters both in memory and as one JSON object
// in the preferences. record() and snapshot() both go through load(), which fills the cache on
// first use; record() then folds the call in, trims the map, updates the cache and writes the
// whole map back. Without preferences a memory store takes their place, and without a clock the
// system clock does.
DiagnosticsService::DiagnosticsService(std::shared_ptr<PreferencesAccess> prefs, std::function<UtcMicros()> clock)
    : m_prefs(prefs ? std::move(prefs) : std::make_shared<MemoryPreferences>()),
      m_clock(clock ? std::move(clock) : &DiagnosticsService::systemNow)
{}

DiagnosticsService::~DiagnosticsService() = default;

void DiagnosticsService::setPreferences(std::shared_ptr<PreferencesAccess> prefs)
{
    m_prefs = std::move(prefs);
    // The cached counters belong to the previous store. Dropping them makes the next load() read
    // the new one; nothing is carried over.
    m_cache.reset();
}

UtcMicros DiagnosticsService::systemNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void DiagnosticsService::trim(ApiLatencyMap& map)
{
    while (map.size() > kMaxHosts) {
        // Oldest last call first; a host never called counts as older than any.
        auto oldest = std::min_element(map.begin(), map.end(), [](const ApiLatencyStat& a, const ApiLatencyStat& b) {
            if (!a.lastAt)
                return b.lastAt.has_value();
            return b.lastAt && *a.lastAt < *b.lastAt;
        });
        map.erase(oldest);
    }
}

QString DiagnosticsService::toStoredText(const ApiLatencyMap& map)
{
    Json j = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        j[it.key().toStdString()] = it->toJson();
    return QString::fromStdString(j.dump());
}

void DiagnosticsService::foldCall(ApiLatencyMap& map, const QString& host, qint64 durationMs, qint64 status,
                                  UtcMicros now)
{
    std::optional<ApiLatencyStat> previous;
    const auto it = map.constFind(host);
    if (it != map.cend())
        previous = *it;
    // The trim has to follow the insert: a call to a 33rd host first makes 33 entries, then the
    // one with the oldest last call goes.
    map.insert(host, ApiLatencyStat::folded(previous, durationMs, status, now));
    trim(map);
}

// The cache is returned through an explicit copy (co_return of a member moves it).
QCoro::Task<ApiLatencyMap> DiagnosticsService::load()
{
    if (m_cache)
        co_return ApiLatencyMap(*m_cache);
    const std::shared_ptr<PreferencesAccess> prefs = m_prefs;
    constexpr TextPreference key = kSettingKey;
    const std::optional<QString> stored = key.stored(*prefs);
    if (m_cache)
        co_return ApiLatencyMap(*m_cache);  // another caller finished loading meanwhile
    ApiLatencyMap map;
    if (stored && !stored->isEmpty()) {
        QString error;
        const std::optional<Json> root = parseJson(*stored, &error);
        if (!root) {
            // The unreadable text stays in the preferences until the next record() overwrites it
            // with a fresh map.
            logLine(QStringLiteral("DiagnosticsService"), QLatin1String("load failed, resetting: ") + error);
        } else if (root->is_object()) {
            for (auto it = root->begin(); it != root->end(); ++it) {
                if (!it->is_object())
                    continue;
                // One malformed entry is skipped without losing the others. The host cap is not
                // applied here but by the next foldCall().
                if (auto stat = ApiLatencyStat::fromJson(*it))
                    map.insert(QString::fromStdString(it.key()), *stat);
            }
        }
    }
    // Set even when the map is empty, so that missing or unreadable text is not read again on
    // every call.
    m_cache = map;
    co_return map;
}

QCoro::Task<ApiLatencyMap> DiagnosticsService::snapshot()
{
    const ApiLatencyMap map = co_await load();
    co_return map;
}

QCoro::Task<> DiagnosticsService::record(qint64 durationMs, QString host, qint64 status)
{
    if (host.isEmpty() || durationMs < 0)
        co_return;
    const UtcMicros now = m_clock();
    ApiLatencyMap map = co_await load();
    // Work on the newest cache, so that calls recorded while this one waited for
    // the first read are not lost.
    if (m_cache)
        map = *m_cache;
    foldCall(map, host, durationMs, status, now);
    // Updated before the write suspends, so a call recorded meanwhile builds on this one.
    m_cache = map;
    // This reference keeps the store alive until the write ends, even if setPreferences() replaces
    // it meanwhile.
    const std::shared_ptr<PreferencesAccess> prefs = m_prefs;
    constexpr TextPreference key = kSettingKey;
    const QString text = toStoredText(map);
    co_await key.store(*prefs, text);
}

}  // namespace pel
