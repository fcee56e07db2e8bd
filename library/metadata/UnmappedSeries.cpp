// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/UnmappedSeries.h"

#include "database/queries/IdentifyQueries.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace pel {

namespace {

const QString kTvdbSite = QStringLiteral("https://thetvdb.com/");

}  // namespace

QString tvdbSeriesLink(qint64 tvdbId, const std::optional<QString>& slug)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    const QString trimmed = slug.value_or(QString()).trimmed();
    if (!trimmed.isEmpty() && plain.match(trimmed).hasMatch())
        return kTvdbSite + QStringLiteral("series/") + trimmed;
    return kTvdbSite + QStringLiteral("dereferrer/series/") + QString::number(tvdbId);
}

std::optional<int> yearOfFirstAired(const std::optional<QString>& firstAired)
{
    if (!firstAired || firstAired->size() < 4)
        return std::nullopt;
    bool ok = false;
    const int year = firstAired->left(4).toInt(&ok);
    return ok ? std::optional<int>(year) : std::nullopt;
}

QCoro::Task<UnmappedSeriesReport> UnmappedSeriesReport::load(db::AppDatabase& database)
{
    const db::QueryResult ids = co_await db::presentSeriesTvdbIds(database);
    const QList<db::CachedSeriesRow> cached = co_await database.allCachedSeries();
    QHash<qint64, const db::CachedSeriesRow*> byId;
    for (const db::CachedSeriesRow& row : cached)
        byId.insert(row.tvdbId, &row);
    UnmappedSeriesReport report;
    for (const db::Values& v : ids.rows) {
        if (!v.at(0).isInteger())
            continue;
        const qint64 id = v.at(0).integer();
        const db::CachedSeriesRow* row = byId.value(id);
        if (!row || !row->remoteIdsCheckedAt) {
            ++report.uncheckedCount;
        } else if (!row->tmdbId) {
            report.rows.append(
                UnmappedSeriesRow{id, row->name, yearOfFirstAired(row->firstAired), tvdbSeriesLink(id, row->slug)});
        } else {
            ++report.mappedCount;
        }
    }
    std::sort(report.rows.begin(), report.rows.end(), [](const UnmappedSeriesRow& a, const UnmappedSeriesRow& b) {
        const QString la = a.name.toLower();
        const QString lb = b.name.toLower();
        if (la != lb)
            return la < lb;
        return a.tvdbId < b.tvdbId;
    });
    co_return report;
}

QString UnmappedSeriesReport::toCsv() const
{
    const QString end = QStringLiteral("\r\n");
    QString text = QChar(0xFEFF) + QStringLiteral("tvdb_id,series_name,year,thetvdb_url") + end;
    for (const UnmappedSeriesRow& row : rows)
        text += QString::number(row.tvdbId) + u',' + csvSafeCell(row.name) + u',' +
                (row.year ? QString::number(*row.year) : QString()) + u',' + csvSafeCell(row.link) + end;
    return text;
}

QString todayYmd()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

FsResult writeTextFileAtomically(const QString& path, const QString& text)
{
    return writeFileAtomically(path, text.toUtf8());
}

}  // namespace pel
