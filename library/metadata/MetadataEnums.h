// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of metadata, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Result of comparing a show's episodes with the metadata service's list: none missing; some missing; no series match (no TheTVDB identifier …
enum class SeriesCompareStatus { allPresent, hasMissing, noSeriesMatch, lookupFailed, episodeListNotCached };
template <>
struct EnumInfo<SeriesCompareStatus> {
    static constexpr const char* typeName = "SeriesCompareStatus";
    static constexpr EnumEntry entries[] = {
        {"allPresent"}, {"hasMissing"}, {"noSeriesMatch"}, {"lookupFailed"}, {"episodeListNotCached"},
    };
};

// Health of the metadata-service client as seen by its circuit breaker.
enum class ProxyDegradationState { healthy, degraded };
template <>
struct EnumInfo<ProxyDegradationState> {
    static constexpr const char* typeName = "ProxyDegradationState";
    static constexpr EnumEntry entries[] = {
        {"healthy"},
        {"degraded"},
    };
};

// Overall state in the service-status document; the texts "operational", "degraded", "outage" and "maintenance" map to the values of the same …
enum class OverallStatus { operational, degraded, outage, maintenance, unknown };
template <>
struct EnumInfo<OverallStatus> {
    static constexpr const char* typeName = "OverallStatus";
    static constexpr OverallStatus fallback = OverallStatus::unknown;
    static constexpr EnumEntry entries[] = {
        {"operational"}, {"degraded"}, {"outage"}, {"maintenance"}, {"unknown"},
    };
};

// State of one component in the service-status document; the texts "up", "slow", "down" and "maintenance" map to the values of the same name, …
enum class ComponentStatus { up, slow, down, maintenance, unknown };
template <>
struct EnumInfo<ComponentStatus> {
    static constexpr const char* typeName = "ComponentStatus";
    static constexpr ComponentStatus fallback = ComponentStatus::unknown;
    static constexpr EnumEntry entries[] = {
        {"up"}, {"slow"}, {"down"}, {"maintenance"}, {"unknown"},
    };
};

}  // namespace pel
