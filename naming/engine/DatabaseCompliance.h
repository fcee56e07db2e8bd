// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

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
    MediaNameFacts facts;
};

// Every episode with a show name, season and episode, and every film with a
// title. The last episode of a range and the part come from the file's name,
// read by the same parser as the rename queue, so both compute one name.
QCoro::Task<QList<ComplianceRow>> readComplianceRows(db::AppDatabase& database);

// Counts and the deviating rows; a row complies when its file name equals the
// expected one exactly.
ComplianceReport buildComplianceReport(const QList<ComplianceRow>& rows, const ExpectedNameBuilder& expected,
                                       const QDateTime& checkedAt);

// The library's report computed off the interface thread with a database
// object of its own and the builder bound to the snapshot.
QCoro::Task<ComplianceReport> runComplianceInBackground(db::AppDatabase& database, NamingSettings snapshot);

}  // namespace pel
