// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The connectivity self-test: every saved media server, then the online
// lookup, checked one after another so each problem gets its own row.

#include "core/types/AppEnums.h"
#include "support/diag/DiagnosticsEnums.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

struct SelfTestRow {
    QString label;
    SelfTestStatus status = SelfTestStatus::skipped;
    QString detail;
    bool operator==(const SelfTestRow&) const = default;
};

// True: reachable. A probe that throws counts as false.
using SelfTestProbe = std::function<QCoro::Task<bool>()>;

struct SelfTestCheck {
    QString label;
    SelfTestProbe probe;
};

struct SelfTestChecks {
    QList<SelfTestCheck> servers;         // in stored order
    std::optional<SelfTestCheck> lookup;  // none while offline
    bool online = true;
};

// "Plex", "Jellyfin", "Emby" for their exact types; any other as stored.
QString serverKindLabel(const QString& serverType);
QString selfTestServerLabel(const QString& serverType, const QString& name);

QCoro::Task<bool> runSelfTestProbe(SelfTestProbe probe);
QCoro::Task<QList<SelfTestRow>> runSelfTestChecks(SelfTestChecks checks);
// The one row that stands for a run that could not be prepared.
SelfTestRow selfTestFailureRow(const QString& error);

}  // namespace pel
