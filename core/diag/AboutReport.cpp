// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/AboutReport.h"

#include "core/types/Enum.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

// Turns a snapshot of optional facts into the lines of a plain-text diagnostics report. Values not
// yet loaded print this placeholder, so the report can be made at any moment, even from an empty
// snapshot. The health line and the per-host latency list both draw on the same latency map, but
// the list appears only when that map has entries.
const QString kLoading = QStringLiteral("(loading)");

QString orLoading(const std::optional<QString>& value)
{
    return value ? *value : kLoading;
}

QString orLoading(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : kLoading;
}

}  // namespace

QString aboutApplicationName(const AboutFacts& facts)
{
    return facts.applicationName && !facts.applicationName->isEmpty() ? *facts.applicationName
                                                                      : QStringLiteral("Pelorin");
}

// With nothing loaded this gives "?+0"; version "1.2" with build "34" gives "1.2+34".
QString aboutVersionText(const AboutFacts& facts)
{
    const QString build = facts.buildNumber && !facts.buildNumber->isEmpty() ? *facts.buildNumber : QStringLiteral("0");
    return facts.version.value_or(QStringLiteral("?")) + u'+' + build;
}

// Units step by 1024, with one decimal for KB and MB and two for GB: 1536 bytes read "1.5 KB" and
// 1073741824 read "1.00 GB".
QString formatDbFileSize(const std::optional<qint64>& bytes)
{
    if (!bytes)
        return kLoading;
    const qint64 b = *bytes;
    if (b < 1024)
        return QStringLiteral("%1 B").arg(b);
    if (b < 1048576)
        return QStringLiteral("%1 KB").arg(double(b) / 1024.0, 0, 'f', 1);
    if (b >= 1073741824)
        return QStringLiteral("%1 GB").arg(double(b) / 1073741824.0, 0, 'f', 2);
    return QStringLiteral("%1 MB").arg(double(b) / 1048576.0, 0, 'f', 1);
}

QString aboutDiagnosticsReport(const AboutFacts& facts, const QString& serviceHost, UtcMicros now)
{
    QStringList lines{
        QStringLiteral("Application: ") + aboutApplicationName(facts),
        QStringLiteral("Version: ") + aboutVersionText(facts),
        QStringLiteral("Platform: Linux"),
        QStringLiteral("OS version: ") + orLoading(facts.osVersion),
        QStringLiteral("DB schema version: ") + orLoading(facts.schemaVersion),
        QStringLiteral("DB path: ") + orLoading(facts.databasePath),
        QStringLiteral("DB file size: ") + formatDbFileSize(facts.databaseFileSize),
        QStringLiteral("GPU encoders verified: ") + orLoading(facts.gpuEncoders),
        QString(),
        QStringLiteral("Counts:"),
        QStringLiteral("  Sortbay items pending: ") + orLoading(facts.sortbayItems),
        QStringLiteral("  Library episodes: ") + orLoading(facts.libraryEpisodes),
        QStringLiteral("  Library movies: ") + orLoading(facts.libraryMovies),
        QStringLiteral("  Track Record entries: ") + orLoading(facts.trackRecordEntries) +
            (facts.trackRecordReverted ? QStringLiteral(" (%1 reverted)").arg(*facts.trackRecordReverted) : QString()),
        QStringLiteral("  Transcode queue rows: ") + orLoading(facts.transcodeQueueRows),
        QStringLiteral("  Audit log rows: ") + orLoading(facts.auditLogRows),
        QString(),
    };
    // Stays empty when the map is not loaded or lacks the service's host; serviceHealthOf then
    // answers noRecentData, so the health line is printed either way.
    std::optional<ApiLatencyStat> serviceStat;
    if (facts.latency && facts.latency->contains(serviceHost))
        serviceStat = facts.latency->value(serviceHost);
    lines.append(QStringLiteral("  Online services health: ") + enumName(serviceHealthOf(serviceStat, now)));
    if (facts.latency && !facts.latency->isEmpty()) {
        lines.append(QString());
        lines.append(QStringLiteral("API latency (per host, since last factory reset):"));
        QList<QPair<QString, ApiLatencyStat>> hosts;
        for (auto it = facts.latency->cbegin(); it != facts.latency->cend(); ++it)
            hosts.append({it.key(), it.value()});
        // Hosts with a known last call come first, newest on top. Those without one compare as
        // equal, and the stable sort keeps them, like hosts with equal times, in the map's key
        // order.
        std::stable_sort(hosts.begin(), hosts.end(), [](const auto& a, const auto& b) {
            if (a.second.lastAt.has_value() != b.second.lastAt.has_value())
                return a.second.lastAt.has_value();
            return a.second.lastAt.value_or(0) > b.second.lastAt.value_or(0);
        });
        for (const auto& [host, stat] : hosts) {
            // The zero check avoids a division by zero, as a record read from JSON may carry a
            // count of 0. Halves round away from zero: 10 ms over 4 calls is 2.5 and prints as 3.
            const qint64 average = stat.count == 0 ? 0 : qint64(std::llround(double(stat.sumMs) / double(stat.count)));
            QString line = QStringLiteral("  %1: %2 calls, avg %3ms, min %4ms, max %5ms")
                               .arg(host)
                               .arg(stat.count)
                               .arg(average)
                               .arg(stat.minMs)
                               .arg(stat.maxMs);
            if (stat.lastStatus)
                line += QStringLiteral(", last status %1").arg(*stat.lastStatus);
            lines.append(line);
        }
    }
    return lines.join(u'\n');
}

}  // namespace pel
