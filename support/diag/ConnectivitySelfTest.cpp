// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/diag/ConnectivitySelfTest.h"

namespace pel {

// Runs the reachability checks and turns their outcomes into labelled rows. runSelfTestChecks
// awaits the server probes in list order, then the lookup probe, passing each through
// runSelfTestProbe so that a failure becomes a row and the run goes on. The label helpers only
// build text and leave an unknown server type unchanged.
QString serverKindLabel(const QString& serverType)
{
    if (serverType == QLatin1String("plex"))
        return QStringLiteral("Plex");
    if (serverType == QLatin1String("jellyfin"))
        return QStringLiteral("Jellyfin");
    if (serverType == QLatin1String("emby"))
        return QStringLiteral("Emby");
    return serverType;
}

QString selfTestServerLabel(const QString& serverType, const QString& name)
{
    return serverKindLabel(serverType) + QStringLiteral(": ") + name;
}

// The probe is taken by value so the callable and its captures live in this coroutine's frame
// until the awaited task finishes.
QCoro::Task<bool> runSelfTestProbe(SelfTestProbe probe)
{
    if (!probe)
        co_return false;
    try {
        const bool reachable = co_await probe();
        co_return reachable;
    } catch (...) {
        co_return false;
    }
}

// Taking the checks by value keeps the list alive across each suspension, as the loop holds
// references into it. Two servers give three rows, the lookup's included; no servers give two.
QCoro::Task<QList<SelfTestRow>> runSelfTestChecks(SelfTestChecks checks)
{
    QList<SelfTestRow> rows;
    for (const SelfTestCheck& check : checks.servers) {
        const bool reachable = co_await runSelfTestProbe(check.probe);
        rows.append(reachable ? SelfTestRow{check.label, SelfTestStatus::ok, QStringLiteral("Reachable")}
                              : SelfTestRow{check.label, SelfTestStatus::failed,
                                            QStringLiteral("Could not connect — check the URL / token")});
    }
    if (checks.servers.isEmpty())
        rows.append({QStringLiteral("Media servers"), SelfTestStatus::skipped, QStringLiteral("None configured")});
    const QString lookup = QStringLiteral("Online lookup");
    // An absent lookup is reported like offline mode, and testing it here keeps the dereference
    // below valid.
    if (!checks.online || !checks.lookup) {
        rows.append({lookup, SelfTestStatus::skipped, QStringLiteral("Offline mode is on")});
        co_return rows;
    }
    const bool reachable = co_await runSelfTestProbe(checks.lookup->probe);
    rows.append(reachable ? SelfTestRow{lookup, SelfTestStatus::ok, QStringLiteral("Reachable")}
                          : SelfTestRow{lookup, SelfTestStatus::failed,
                                        QStringLiteral("Lookup failed — online features may not work right now")});
    co_return rows;
}

SelfTestRow selfTestFailureRow(const QString& error)
{
    return {QStringLiteral("Self-test"), SelfTestStatus::failed, QStringLiteral("Could not run: ") + error};
}

}  // namespace pel
