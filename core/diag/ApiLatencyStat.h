// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Per-host counters of the calls made to the program's own online services.

#include "core/types/NetworkEnums.h"

#include "core/json/Json.h"

#include <QString>

#include <optional>

namespace pel {

// A point in time in UTC, as microseconds since 1970-01-01.
using UtcMicros = qint64;

struct ApiLatencyStat {
    qint64 count = 0;
    qint64 sumMs = 0;
    qint64 minMs = 0;
    qint64 maxMs = 0;
    std::optional<qint64> lastStatus;  // -1: the last call got no response
    std::optional<UtcMicros> lastAt;
    qint64 consecFail = 0;
    std::optional<UtcMicros> lastContactAt;  // last call that did not fail
    std::optional<UtcMicros> lastSuccessAt;  // last status from 200 to 399

    static bool isFailure(qint64 status) { return status < 0 || status >= 500; }
    static bool isSuccess(qint64 status) { return status >= 200 && status < 400; }

    // Folds one call into `previous` (nothing for a host's first call).
    static ApiLatencyStat folded(const std::optional<ApiLatencyStat>& previous, qint64 durationMs, qint64 status,
                                 UtcMicros now);

    Json toJson() const;
    // Nothing when the four counts are not all integers.
    static std::optional<ApiLatencyStat> fromJson(const Json& j);

    friend bool operator==(const ApiLatencyStat&, const ApiLatencyStat&) = default;
};

// "2025-03-01T09:15:02.120Z", with three more digits when microseconds are set.
QString utcIsoText(UtcMicros t);
// ISO 8601 date-time, with "Z", an offset, or none (local time); nothing when
// the text is not one.
std::optional<UtcMicros> parseUtcIso(const QString& text);

// Health of the online service's API host from its counters.
ServiceHealth serviceHealthOf(const std::optional<ApiLatencyStat>& stat, UtcMicros now);

}  // namespace pel
