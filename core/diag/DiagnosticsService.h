// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps the per-host latency counters, caps them at 32 hosts and stores them in
// the preferences under "pel_diagnostics_api_latency_v1".

#include "core/diag/ApiLatencyStat.h"
#include "core/net/ApiCallSink.h"
#include "core/settings/PreferenceKey.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class PreferencesAccess;

using ApiLatencyMap = QMap<QString, ApiLatencyStat>;

class DiagnosticsService final : public ApiCallSink {
public:
    static constexpr int kMaxHosts = 32;
    static constexpr TextPreference kSettingKey{"pel_diagnostics_api_latency_v1"};

    // Until preferences are set it keeps counters in memory.
    explicit DiagnosticsService(std::shared_ptr<PreferencesAccess> prefs = {}, std::function<UtcMicros()> clock = {});
    ~DiagnosticsService() override;

    void setPreferences(std::shared_ptr<PreferencesAccess> prefs);

    // Folds one call into the host's counters and writes the map; completes when
    // written. An empty host or a negative duration is ignored.
    QCoro::Task<> record(qint64 durationMs, QString host, qint64 status) override;

    // A copy of the counters, read from the preferences when not cached yet.
    QCoro::Task<ApiLatencyMap> snapshot();

    // Keeps at most 32 hosts, dropping those whose last call is oldest (never
    // called first).
    static void trim(ApiLatencyMap& map);
    static QString toStoredText(const ApiLatencyMap& map);

    static UtcMicros systemNow();

private:
    QCoro::Task<ApiLatencyMap> load();
    static void foldCall(ApiLatencyMap& map, const QString& host, qint64 durationMs, qint64 status, UtcMicros now);

    std::shared_ptr<PreferencesAccess> m_prefs;
    std::function<UtcMicros()> m_clock;
    std::optional<ApiLatencyMap> m_cache;
};

}  // namespace pel
