// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plain classes and short technical texts of failed HTTP calls, for notices,
// error details and logs. Neither ever fails.

#include "core/types/NetworkEnums.h"

#include <QString>

#include <exception>

namespace pel::net {

// An HttpTransportError by its type (a bad response is `serverError` from
// status 500 up); anything else `unexpected`.
NetworkFailureKind classifyNetworkFailure(const std::exception_ptr& error);

// "request connection timeout", "request bad response, HTTP 503", "request
// unknown, <cause>"; for other failures their type's name. At most 240
// characters and "…".
QString describeNetworkFailure(const std::exception_ptr& error);

}  // namespace pel::net
