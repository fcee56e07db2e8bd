// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The plain-text report the About page copies for a support request: which
// build runs on what, the database's shape and the online services' health.

#include "core/diag/ApiLatencyStat.h"

#include <QMap>
#include <QString>

#include <optional>

namespace pel {

// Every value stays unknown until loaded; unknown values read "(loading)".
struct AboutFacts {
    std::optional<QString> applicationName;
    std::optional<QString> version;
    std::optional<QString> buildNumber;
    std::optional<qint64> schemaVersion;
    std::optional<QString> databasePath;
    std::optional<qint64> databaseFileSize;
    std::optional<QString> osVersion;
    std::optional<QString> gpuEncoders;
    std::optional<qint64> sortbayItems;
    std::optional<qint64> libraryEpisodes;
    std::optional<qint64> libraryMovies;
    std::optional<qint64> trackRecordEntries;
    std::optional<qint64> trackRecordReverted;
    std::optional<qint64> transcodeQueueRows;
    std::optional<qint64> auditLogRows;
    std::optional<QMap<QString, ApiLatencyStat>> latency;
};

// "Pelorin" without a name; the version, "+" and the build number (0 without one).
QString aboutApplicationName(const AboutFacts& facts);
QString aboutVersionText(const AboutFacts& facts);
QString formatDbFileSize(const std::optional<qint64>& bytes);
// `serviceHost`: the host of the publisher's service whose health is judged.
QString aboutDiagnosticsReport(const AboutFacts& facts, const QString& serviceHost, UtcMicros now);

}  // namespace pel
