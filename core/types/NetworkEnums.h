// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of media servers, network and the program's own services.

#include "core/types/Enum.h"

namespace pel {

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
