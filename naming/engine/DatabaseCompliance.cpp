// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/DatabaseCompliance.h"

#include <exception>

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "naming/engine/DatabaseChosenNames.h"
#include "naming/engine/RegenerateNames.h"
#include "core/work/PoolRun.h"

#include <algorithm>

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

std::optional<qint64> idAt(const db::Values& r, size_t i)
{
    if (!r[i].isInteger())
        return std::nullopt;
    return r[i].integer();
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

bool isSeparator(QChar ch)
{
    return ch.isSpace() || ch == QLatin1Char('.') || ch == QLatin1Char('_') || ch == QLatin1Char('-');
}

}  // namespace db_compliance_detail

QString collapsedNameKey(const QString& text, bool (*isSeparator)(QChar))
{
    QString key;
    key.reserve(text.size());
    bool pendingBlank = false;
    for (const QChar ch : text) {
        if (isSeparator(ch)) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank && !key.isEmpty())
            key += QLatin1Char(' ');
        pendingBlank = false;
        key += ch;
    }
    return key.toLower();
}

QString complianceNameKey(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return collapsedNameKey(dot >= 1 ? fileName.left(dot) : fileName, &db_compliance_detail::isSeparator);
}

namespace db_compliance_detail {

ComplianceRow episodeRowOf(const db::Values& r)
{
    ComplianceRow row;
    row.id = r[0].integer();
    row.filePath = textAt(r, 1);
    row.fileName = textAt(r, 2);
    row.mediaType = QStringLiteral("episode");
    row.tmdbId = idAt(r, 8);
    row.tvdbId = idAt(r, 9);
    row.facts.title = textAt(r, 4);
    row.facts.season = intAt(r, 5);
    row.facts.episode = intAt(r, 6);
    row.facts.episodeTitle = optionalTextAt(r, 7);
    row.facts.extension = extensionOf(row.fileName, textAt(r, 3));
    return row;
}

ComplianceRow filmRowOf(const db::Values& r)
{
    ComplianceRow row;
    row.id = r[0].integer();
    row.filePath = textAt(r, 1);
    row.fileName = textAt(r, 2);
    row.mediaType = QStringLiteral("movie");
    row.tmdbId = idAt(r, 6);
    row.tvdbId = idAt(r, 7);
    row.facts.title = textAt(r, 4);
    const std::optional<QString> year = optionalTextAt(r, 5);
    if (year && !year->trimmed().isEmpty())
        row.facts.year = year->trimmed();
    row.facts.extension = extensionOf(row.fileName, textAt(r, 3));
    return row;
}

// Up to `limit` rows of one table after `afterId`, by id; no limit when 0.
QCoro::Task<QList<ComplianceRow>> readRows(db::AppDatabase& database, bool films, qint64 afterId, int limit)
{
    const db::QueryResult result = co_await db::complianceRows(database, films, afterId, qint64(limit));
    QList<ComplianceRow> rows;
    rows.reserve(qsizetype(result.rows.size()));
    for (const db::Values& r : result.rows)
        rows.append(films ? filmRowOf(r) : episodeRowOf(r));
    co_return rows;
}

}  // namespace db_compliance_detail

QCoro::Task<QList<ComplianceRow>> readComplianceRows(db::AppDatabase& database)
{
    using namespace db_compliance_detail;
    QList<ComplianceRow> rows = co_await readRows(database, false, 0, 0);
    const QList<ComplianceRow> films = co_await readRows(database, true, 0, 0);
    rows.append(films);
    co_return rows;
}

namespace db_compliance_detail {

// The range and part of an episode file as the rename queue reads them; only
// asked of files whose name is not the plain single-episode name, since that
// parse is most of the scan's time.
bool addRangeAndPart(const ComplianceRow& row, MediaNameFacts& facts)
{
    if (row.mediaType != QLatin1String("episode") || !facts.episode)
        return false;
    const ParsedEpisodeName parsed = parseEpisodeNameForNaming(row.fileName, row.filePath, true);
    bool added = false;
    // A range only counts when it continues the stored episode.
    if (parsed.episode == facts.episode && parsed.episodeEnd && *parsed.episodeEnd > *facts.episode) {
        facts.episodeEnd = parsed.episodeEnd;
        added = true;
    }
    if (parsed.part) {
        facts.part = parsed.part;
        added = true;
    }
    return added;
}

}  // namespace db_compliance_detail

namespace db_compliance_detail {

struct CheckedRange {
    int compliant = 0;
    QList<ComplianceDeviation> deviations;
    std::exception_ptr failure;  // of a check run on the pool, kept until every check has ended
};

CheckedRange checkRange(const QList<ComplianceRow>& rows, qsizetype from, qsizetype to,
                        const ExpectedNameBuilder& expected, const ChosenNames& chosen)
{
    CheckedRange out;
    const bool anyChosen = !chosen.rows().isEmpty();
    for (qsizetype i = from; i < to; ++i) {
        const ComplianceRow& row = rows[i];
        MediaNameFacts facts = row.facts;
        if (anyChosen) {
            const QString kind =
                row.mediaType == QLatin1String("movie") ? QStringLiteral("movie") : QStringLiteral("show");
            const std::optional<ChosenNameRow> overlay = chosen.lookupUsable(kind, row.tmdbId, row.tvdbId);
            if (overlay && !overlay->name.isEmpty())
                facts.title = overlay->name;
        }
        const QString fileKey = complianceNameKey(row.fileName);
        QString expectedName = expected(facts);
        if (fileKey == complianceNameKey(expectedName)) {
            ++out.compliant;
            continue;
        }
        if (addRangeAndPart(row, facts)) {
            expectedName = expected(facts);
            if (fileKey == complianceNameKey(expectedName)) {
                ++out.compliant;
                continue;
            }
        }
        out.deviations.append({row.filePath, row.fileName, expectedName, false, row.mediaType, row.id});
    }
    return out;
}

}  // namespace db_compliance_detail

ComplianceReport buildComplianceReport(const QList<ComplianceRow>& rows, const ExpectedNameBuilder& expected,
                                       const ChosenNames& chosen, const QDateTime& checkedAt)
{
    db_compliance_detail::CheckedRange checked =
        db_compliance_detail::checkRange(rows, 0, rows.size(), expected, chosen);
    ComplianceReport report;
    report.totalFiles = int(rows.size());
    report.compliantFiles = checked.compliant;
    report.deviations = std::move(checked.deviations);
    report.deviatingFiles = int(report.deviations.size());
    report.checkedAt = checkedAt;
    return report;
}

QCoro::Task<ComplianceReport> scanNamingCompliance(db::AppDatabase& database, ExpectedNameBuilder expected,
                                                   int pageRows)
{
    using namespace db_compliance_detail;
    ChosenNames chosen;
    try {
        chosen = co_await readChosenNames(database);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("NamingCompliance"),
                QStringLiteral("chosen names could not be read, using the service's names: ") +
                    QString::fromUtf8(e.what()));
    }
    // Each page is checked on the pool while the next one is read; the checks
    // hold references into this frame, so every one ends before it does.
    std::vector<QCoro::Task<CheckedRange>> checks;
    int total = 0;
    std::exception_ptr failure;
    try {
        for (int pass = 0; pass < 2; ++pass) {
            const bool films = pass == 1;
            qint64 after = 0;
            for (;;) {
                QList<ComplianceRow> page = co_await readRows(database, films, after, std::max(1, pageRows));
                if (page.isEmpty())
                    break;
                after = page.back().id;
                total += int(page.size());
                const bool last = page.size() < std::max(1, pageRows);
                std::function<CheckedRange()> check = [page = std::move(page), &expected, &chosen] {
                    try {
                        return checkRange(page, 0, page.size(), expected, chosen);
                    } catch (...) {
                        CheckedRange failed;
                        failed.failure = std::current_exception();
                        return failed;
                    }
                };
                checks.push_back(runInPool(std::move(check)));
                if (last)
                    break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    std::vector<CheckedRange> parts;
    for (QCoro::Task<CheckedRange>& check : checks)
        parts.push_back(co_await check);
    if (failure)
        std::rethrow_exception(failure);
    ComplianceReport report;
    for (CheckedRange& part : parts) {
        if (part.failure)
            std::rethrow_exception(part.failure);
        report.compliantFiles += part.compliant;
        report.deviations.append(std::move(part.deviations));
    }
    report.totalFiles = total;
    report.deviatingFiles = int(report.deviations.size());
    report.checkedAt = QDateTime::currentDateTime();
    logLine(QStringLiteral("NamingComplianceService"), QStringLiteral("%1/%2 compliant, %3 deviations")
                                                           .arg(report.compliantFiles)
                                                           .arg(report.totalFiles)
                                                           .arg(report.deviatingFiles));
    co_return report;
}

QCoro::Task<ComplianceReport> runComplianceInBackground(db::AppDatabase& database, NamingSettings snapshot)
{
    const ExpectedNameBuilder expected = expectedNameBuilder(snapshot);
    std::function<QCoro::Task<ComplianceReport>(db::AppDatabase&)> computation = [expected](db::AppDatabase& own) {
        return scanNamingCompliance(own, expected);
    };
    ComplianceReport report = co_await database.runOffMainIsolate<ComplianceReport>(std::move(computation));
    co_return report;
}

}  // namespace pel
