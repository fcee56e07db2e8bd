// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Audit entries that a removal writes together: thousands of rows then make
// one commit instead of one each.

#include "core/json/Json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace pel {

// One audit entry of a removal.
struct RemovalAuditEntry {
    QString operation;
    QString target;
    Json details;
};

// Writes the entries in one transaction; throws when they could not be written.
using AuditAll = std::function<QCoro::Task<>(QList<RemovalAuditEntry>)>;

}  // namespace pel
