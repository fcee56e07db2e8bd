// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of media servers, network and the program's own services.

#include "core/types/Enum.h"

namespace pel {

// What happened when a media server presented a certificate that the platform does not trust: the connection has no pinned fingerprint yet …
enum class MediaServerCertEvent { firstSeen, changed };
template <>
struct EnumInfo<MediaServerCertEvent> {
    static constexpr const char* typeName = "MediaServerCertEvent";
    static constexpr EnumEntry entries[] = {
        {"firstSeen"},
        {"changed"},
    };
};

// Plain-language class of a failed media-server connection test: unknown; the saved token or API key was refused; the server answered too …
enum class ServerFailureKind { unknown, authRejected, slowResponse, hostNotResponding, tlsFailed, portRefused };
template <>
struct EnumInfo<ServerFailureKind> {
    static constexpr const char* typeName = "ServerFailureKind";
    static constexpr EnumEntry entries[] = {
        {"unknown"}, {"authRejected"}, {"slowResponse"}, {"hostNotResponding"}, {"tlsFailed"}, {"portRefused"},
    };
};

// Class of a failed HTTP call: no connection, a socket error or a time-out; a TLS or certificate failure; an answer with HTTP status 500 or …
enum class NetworkFailureKind { connection, insecure, serverError, unexpected };
template <>
struct EnumInfo<NetworkFailureKind> {
    static constexpr const char* typeName = "NetworkFailureKind";
    static constexpr EnumEntry entries[] = {
        {"connection"},
        {"insecure"},
        {"serverError"},
        {"unexpected"},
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

// Class of a call to the support service: no failure; online mode is off; HTTP status 429 without the error "quota_exceeded" (too many …
enum class SupportErrorKind {
    none,
    offline,
    rateLimited,
    quotaExceeded,
    invalidRequest,
    network,
    serverError,
    notFound,
    unexpected
};
template <>
struct EnumInfo<SupportErrorKind> {
    static constexpr const char* typeName = "SupportErrorKind";
    static constexpr EnumEntry entries[] = {
        {"none"},    {"offline"},     {"rateLimited"}, {"quotaExceeded"}, {"invalidRequest"},
        {"network"}, {"serverError"}, {"notFound"},    {"unexpected"},
    };
};

// Kind of a notice built from the service-status document.
enum class ServiceNoticeKind { announcement, upcomingMaintenance, activeMaintenance, outage };
template <>
struct EnumInfo<ServiceNoticeKind> {
    static constexpr const char* typeName = "ServiceNoticeKind";
    static constexpr EnumEntry entries[] = {
        {"announcement"},
        {"upcomingMaintenance"},
        {"activeMaintenance"},
        {"outage"},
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

// Health of the online service's API host, derived from that host's latency counters: noRecentData when there are no counters or …
enum class ServiceHealth { noRecentData, ok, unreachable, degraded };
template <>
struct EnumInfo<ServiceHealth> {
    static constexpr const char* typeName = "ServiceHealth";
    static constexpr EnumEntry entries[] = {
        {"noRecentData"},
        {"ok"},
        {"unreachable"},
        {"degraded"},
    };
};

}  // namespace pel
