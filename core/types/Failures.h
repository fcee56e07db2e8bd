// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Failures that callers branch on. Each prints exactly its text form.

#include "core/types/DbFailures.h"
#include "core/types/PelError.h"

#include <optional>

namespace pel {

// --- start-up and database: core/types/DbFailures.h ---

// --- naming ---

class NameChoicesUnavailable : public PelError {
public:
    NameChoicesUnavailable();
};

// --- metadata service ---

// Details of an error answer of the metadata service.
struct ProxyErrorInfo {
    QString code;
    bool retryable = false;
    std::optional<QString> userMessage;
    std::optional<QString> incident;
    std::optional<qint64> retryAfterSec;
    std::optional<int> httpStatus;
    std::optional<QString> detail;  // technical description of a transport failure
    friend bool operator==(const ProxyErrorInfo&, const ProxyErrorInfo&) = default;
};

}  // namespace pel
