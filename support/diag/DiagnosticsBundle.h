// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The diagnostics zip a user saves and attaches to a support request. Nothing
// is sent: the bytes go only to the path the user picks. Every section is
// scrubbed on its way in (values under secret-looking keys, tokens, keys and
// passwords quoted in texts, the home folder), since a user cannot be expected
// to read the file before sharing it.

#include "core/json/Json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

class DiagnosticsService;
class PreferencesAccess;

// The replaceable sources of one bundle; the callers fill in the program's own.
struct DiagnosticsSources {
    // Given the suggested file name: the chosen path, or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString)> pickSavePath;
    std::function<QCoro::Task<Json>()> bundleInfo;
    std::function<QCoro::Task<QList<Json>>()> recentErrors;
    std::function<QCoro::Task<Json>()> apiLatency;
    std::function<QCoro::Task<QList<Json>>()> auditEntries;
    std::function<QCoro::Task<QList<Json>>()> stallLog;
    std::function<QDateTime()> clock;
};

// What the facts section reads, each on its own so one failure only blanks its value.
struct BundleInfoReaders {
    // Version and build number; throws when the package information cannot be read.
    std::function<std::pair<QString, QString>()> packageInfo;
    std::function<QString()> osVersion;
    std::function<QCoro::Task<QString>()> supportId;
    // Throws when the setting cannot be read.
    std::function<bool()> onlineMode;
    std::function<QDateTime()> nowUtc;
};

class DiagnosticsBundle {
public:
    static inline const QString kUnavailableSection = QStringLiteral("{\"error\":\"unavailable\"}");
    static constexpr int kMaxAuditEntries = 500;

    // `homeFolder` is replaced by "~" in every text; empty leaves paths alone.
    explicit DiagnosticsBundle(DiagnosticsSources sources, QString homeFolder);

    // The five entries, in their fixed order, zipped.
    QCoro::Task<QByteArray> build();
    const DiagnosticsSources& sources() const { return m_sources; }

    // "pel-diagnostics-YYYYMMDD-HHMMSS.zip" of the local time `at`.
    static QString suggestedFileName(const QDateTime& at);

    // One section's text in UTF-8; its failure becomes the unavailable text.
    static QCoro::Task<QByteArray> guardSection(std::function<QCoro::Task<QByteArray>()> section);

    static QCoro::Task<Json> bundleInfo(BundleInfoReaders readers);
    static QCoro::Task<Json> apiLatencyReport(DiagnosticsService* diagnostics);

    // Secrets and the home folder out of one JSON value, in place.
    static void scrub(Json& value, const QString& homeFolder);
    static QString scrubText(const QString& text, const QString& homeFolder);

    // Named entries as a zip archive (deflated).
    static QByteArray zipEntries(const QList<std::pair<QString, QByteArray>>& entries);

private:
    DiagnosticsSources m_sources;
    QString m_home;
};

// Collects and writes the bundle to the path the user picks; none when cancelled.
// Failures of the dialog, the zip or the write reach the caller.
QCoro::Task<std::optional<QString>> saveDiagnosticsZip(DiagnosticsBundle* bundle);

// The stall log "ui_stalls.log" of `dataFolder`: its JSON-object lines in file order.
QList<Json> readUiStallLog(const QString& dataFolder);

}  // namespace pel
