// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include "naming/engine/ChosenNames.h"
#include "naming/engine/ComplianceReport.h"

namespace pel {

namespace db {
class AppDatabase;
}

// One library episode or film with the facts its standard name is built from.
struct ComplianceRow {
    qint64 id = 0;
    QString filePath;
    QString fileName;
    QString mediaType;  // "episode" or "movie"
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    MediaNameFacts facts;
};

// Every episode with a show name and every film with a title, episodes first,
// each by id.
QCoro::Task<QList<ComplianceRow>> readComplianceRows(db::AppDatabase& database);

// What two names are compared by: the name before its extension, lower case,
// runs of blanks, dots, underscores and hyphens as one blank, trimmed.
QString complianceNameKey(const QString& fileName);
// The text in lower case with every run of separators as one blank, none at
// the start or end.
QString collapsedNameKey(const QString& text, bool (*isSeparator)(QChar));

// Counts and the deviating rows, with the user's chosen show and film names
// laid over the library's. The last episode of a range and the part come from
// the file's name, read by the same parser as the rename queue, so both build
// one name.
ComplianceReport buildComplianceReport(const QList<ComplianceRow>& rows, const ExpectedNameBuilder& expected,
                                       const ChosenNames& chosen, const QDateTime& checkedAt);

// The scan over one database object: chosen names (the library's own names
// when they cannot be read), rows read `pageRows` at a time, report. Failures
// of the rows reach the caller.
QCoro::Task<ComplianceReport> scanNamingCompliance(db::AppDatabase& database, ExpectedNameBuilder expected,
                                                   int pageRows = 5000);

// The scan off the interface thread with a database object of its own and the
// builder bound to the snapshot.
QCoro::Task<ComplianceReport> runComplianceInBackground(db::AppDatabase& database, NamingSettings snapshot);

}  // namespace pel
