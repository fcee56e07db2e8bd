// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/DatabaseCompliance.h"

#include "database/access/AppDatabase.h"
#include "naming/engine/RegenerateNames.h"

namespace pel {
namespace db_compliance_detail {

QString textAt(const db::Values& r, size_t i)
{
    return r[i].isText() ? r[i].text() : QString();
}

std::optional<QString> optionalTextAt(const db::Values& r, size_t i)
{
    if (!r[i].isText())
        return std::nullopt;
    return r[i].text();
}

std::optional<int> intAt(const db::Values& r, size_t i)
{
    if (!r[i].isInteger())
        return std::nullopt;
    return int(r[i].integer());
}

// The extension as the file name shows it, else the stored one with its dot.
QString extensionOf(const QString& fileName, const QString& stored)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        return fileName.mid(dot);
    if (stored.isEmpty() || stored.startsWith(QLatin1Char('.')))
        return stored;
    return QLatin1Char('.') + stored;
}

}  // namespace db_compliance_detail

QCoro::Task<QList<ComplianceRow>> readComplianceRows(db::AppDatabase& database)
{
    using namespace db_compliance_detail;
    QList<ComplianceRow> rows;

    QString episodeSql = QStringLiteral(
        "SELECT id, file_path, file_name, extension, show_name, season, episode, episode_title FROM library_episodes "
        "WHERE show_name IS NOT NULL AND trim(show_name) <> '' AND season IS NOT NULL AND episode IS NOT NULL "
        "ORDER BY id");
    const db::QueryResult episodes = co_await database.select(std::move(episodeSql));
    rows.reserve(qsizetype(episodes.rows.size()));
    for (const db::Values& r : episodes.rows) {
        ComplianceRow row;
        row.id = r[0].integer();
        row.filePath = textAt(r, 1);
        row.fileName = textAt(r, 2);
        row.mediaType = QStringLiteral("episode");
        row.facts.title = textAt(r, 4);
        row.facts.season = intAt(r, 5);
        row.facts.episode = intAt(r, 6);
        row.facts.episodeTitle = optionalTextAt(r, 7);
        row.facts.extension = extensionOf(row.fileName, textAt(r, 3));
        const ParsedEpisodeName parsed = parseEpisodeNameForNaming(row.fileName, row.filePath, true);
        // A range only counts when it continues the stored episode.
        if (parsed.episode == row.facts.episode && parsed.episodeEnd && *parsed.episodeEnd > *row.facts.episode)
            row.facts.episodeEnd = parsed.episodeEnd;
        row.facts.part = parsed.part;
        rows.append(row);
    }

    QString filmSql = QStringLiteral(
        "SELECT id, file_path, file_name, extension, title, year FROM library_movies "
        "WHERE title IS NOT NULL AND trim(title) <> '' ORDER BY id");
    const db::QueryResult films = co_await database.select(std::move(filmSql));
    for (const db::Values& r : films.rows) {
        ComplianceRow row;
        row.id = r[0].integer();
        row.filePath = textAt(r, 1);
        row.fileName = textAt(r, 2);
        row.mediaType = QStringLiteral("movie");
        row.facts.title = textAt(r, 4);
        const std::optional<QString> year = optionalTextAt(r, 5);
        if (year && !year->trimmed().isEmpty())
            row.facts.year = year->trimmed();
        row.facts.extension = extensionOf(row.fileName, textAt(r, 3));
        rows.append(row);
    }
    co_return rows;
}

ComplianceReport buildComplianceReport(const QList<ComplianceRow>& rows, const ExpectedNameBuilder& expected,
                                       const QDateTime& checkedAt)
{
    ComplianceReport report;
    for (const ComplianceRow& row : rows) {
        const QString name = expected(row.facts);
        ++report.totalFiles;
        if (name == row.fileName) {
            ++report.compliantFiles;
            continue;
        }
        ++report.deviatingFiles;
        report.deviations.append({row.filePath, row.fileName, name, false, row.mediaType, row.id});
    }
    report.checkedAt = checkedAt;
    return report;
}

namespace db_compliance_detail {

QCoro::Task<ComplianceReport> computeCompliance(db::AppDatabase& database, ExpectedNameBuilder expected)
{
    const QList<ComplianceRow> rows = co_await readComplianceRows(database);
    ComplianceReport report = buildComplianceReport(rows, expected, QDateTime::currentDateTimeUtc());
    co_return report;
}

}  // namespace db_compliance_detail

QCoro::Task<ComplianceReport> runComplianceInBackground(db::AppDatabase& database, NamingSettings snapshot)
{
    const ExpectedNameBuilder expected = expectedNameBuilder(snapshot);
    std::function<QCoro::Task<ComplianceReport>(db::AppDatabase&)> computation = [expected](db::AppDatabase& own) {
        return db_compliance_detail::computeCompliance(own, expected);
    };
    ComplianceReport report = co_await database.runOffMainIsolate<ComplianceReport>(std::move(computation));
    co_return report;
}

}  // namespace pel
