// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/LibraryListExport.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/text/CsvCell.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pel::dashboard {

namespace {

// Turns library rows into the text of a CSV or JSON export, and reads what a backup folder's
// manifest reports. Both exporters walk the episodes before the movies and return the finished
// text without touching a file. They differ in how an absent value looks: an empty cell in CSV,
// null in JSON. The backup reader works apart from them: it picks a folder, parses its manifest
// and passes the counts and the creation date through tolerant helpers, so an odd count becomes 0
// and an unparsable date is shown as written.
QString text(const std::optional<QString>& value)
{
    return csvSafeCell(value.value_or(QString()));
}

// Skips csvSafeCell because the result can hold only digits and a minus sign, or nothing. An
// absent value gives an empty cell, which stays distinct from a stored 0.
QString number(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QString();
}

// Absent becomes null while an empty text stays "", so a reader of the JSON can tell the two
// apart; the CSV cannot show that difference.
Json jsonText(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json jsonNumber(const std::optional<qint64>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

QString libraryListCsv(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies)
{
    const QString crlf = QStringLiteral("\r\n");
    // The mark lets spreadsheet programs recognise the text as UTF-8 once it is encoded that way.
    // The header fixes nine columns, and both loops below must supply nine cells in this order,
    // since cells are matched to columns by position alone.
    QString out = QString(QChar(0xFEFF)) +
                  QStringLiteral("type,fileName,filePath,showName,title,season,episode,resolution,fileSize") + crlf;
    for (const db::LibraryEpisode& e : episodes)
        out += QStringList{QStringLiteral("episode"),
                           csvSafeCell(e.fileName),
                           csvSafeCell(e.filePath),
                           text(e.showName),
                           QString(),
                           number(e.season),
                           number(e.episode),
                           text(e.resolution),
                           number(e.fileSize)}
                   .join(QLatin1Char(',')) +
               crlf;
    // The empty cells hold the places of showName, season and episode. Dropping one would move the
    // resolution and the size under the wrong headings.
    for (const db::LibraryMovie& m : movies)
        out += QStringList{QStringLiteral("movie"),
                           csvSafeCell(m.fileName),
                           csvSafeCell(m.filePath),
                           QString(),
                           text(m.title),
                           QString(),
                           QString(),
                           text(m.resolution),
                           number(m.fileSize)}
                   .join(QLatin1Char(',')) +
               crlf;
    return out;
}

QString libraryListJson(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies)
{
    Json list = Json::array();
    for (const db::LibraryEpisode& e : episodes) {
        Json o = Json::object();
        o["type"] = "episode";
        o["fileName"] = e.fileName.toStdString();
        o["filePath"] = e.filePath.toStdString();
        o["showName"] = jsonText(e.showName);
        o["season"] = jsonNumber(e.season);
        o["episode"] = jsonNumber(e.episode);
        o["resolution"] = jsonText(e.resolution);
        o["fileSize"] = jsonNumber(e.fileSize);
        list.push_back(std::move(o));
    }
    // Unlike the CSV, a movie object leaves out showName, season and episode altogether, and an
    // episode object has no title; readers should look at "type" before expecting a key.
    for (const db::LibraryMovie& m : movies) {
        Json o = Json::object();
        o["type"] = "movie";
        o["fileName"] = m.fileName.toStdString();
        o["filePath"] = m.filePath.toStdString();
        o["title"] = jsonText(m.title);
        o["resolution"] = jsonText(m.resolution);
        o["fileSize"] = jsonNumber(m.fileSize);
        list.push_back(std::move(o));
    }
    return QString::fromStdString(list.dump(2));
}

QString libraryListFileName(const QString& todayYmd, bool json)
{
    return QStringLiteral("pel-library-list-") + todayYmd + (json ? QStringLiteral(".json") : QStringLiteral(".csv"));
}

namespace {

qint64 countOf(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key))
        return 0;
    const Json& v = object.at(key);
    if (v.is_null())
        return 0;
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number())
        return qint64(std::trunc(v.get<double>()));
    // Other kinds are tried through their JSON text, which fails to parse as an integer for a
    // boolean, array or object and so ends as 0.
    const QString asText =
        v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
    bool ok = false;
    const qint64 n = asText.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

QString backupDateText(const QString& createdAt)
{
    // Matches a zone at the very end, such as Z, +02:00 or +0200. The test is made on the text
    // because a date without a zone parses as local time, and converting that to UTC would shift
    // the hours that were written.
    static const QRegularExpression zoned(QStringLiteral("(Z|[+-]\\d{2}:?\\d{2})$"));
    const bool hasZone = zoned.match(createdAt).hasMatch();
    QDateTime t = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(createdAt, Qt::ISODate);
    if (!t.isValid()) {
        // Fractions longer than milliseconds: the minutes are all that is shown.
        static const QRegularExpression longFraction(
            QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})\\.\\d+"));
        // Cuts the fraction but keeps what follows it: "2026-03-04T05:06:07.123456+02:00" becomes
        // "2026-03-04T05:06:07+02:00", which ends as "2026-03-04 03:06" in UTC.
        const QRegularExpressionMatch m = longFraction.match(createdAt);
        if (m.hasMatch())
            t = QDateTime::fromString(m.captured(1) + createdAt.mid(m.capturedLength()), Qt::ISODate);
    }
    if (!t.isValid())
        return createdAt;
    if (hasZone)
        t = t.toUTC();
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

std::optional<LastBackupView> readLastBackup(const QString& folder)
{
    // The try encloses the whole search, so a manifest that fails to open or parse is logged and
    // the result is none; a half-filled view is never returned.
    try {
        const QDir dir(folder);
        if (!dir.exists())
            return std::nullopt;
        QStringList candidates;
        for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            if (info.fileName().startsWith(QLatin1String("pel_backup_")))
                candidates << info.filePath();
        // Descending order by path text. The paths share the folder and prefix, so the rest of the
        // name decides: a name ending in 2026-03-04 comes before one ending in 2026-03-03. The
        // order follows the names, not the folders' file times.
        std::sort(candidates.begin(), candidates.end(), std::greater<QString>());
        for (const QString& candidate : candidates) {
            const QString path = candidate + QStringLiteral("/backup_manifest.json");
            // A folder without a manifest file is passed over, and the next one in the order is
            // tried.
            if (!QFileInfo(path).isFile())
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            const Json manifest = Json::parse(file.readAll().toStdString());
            if (!manifest.is_object())
                throw std::runtime_error("the manifest is not an object");
            LastBackupView view;
            view.manifestPath = path;
            // The fallback word is no date, so backupDateText hands it back unchanged and it is
            // shown as it stands.
            const QString created = manifest.contains("createdAt") && manifest.at("createdAt").is_string()
                                        ? QString::fromStdString(manifest.at("createdAt").get<std::string>())
                                        : QStringLiteral("Unknown");
            view.date = backupDateText(created);
            // Only a JSON true counts; the text "true" or the number 1 leaves the flag false.
            view.encrypted = manifest.contains("encrypted") && manifest.at("encrypted") == Json(true);
            const Json totals = manifest.contains("totals") ? manifest.at("totals") : Json::object();
            view.episodes = countOf(totals, "episodes");
            view.movies = countOf(totals, "movies");
            view.series = countOf(totals, "series");
            // Without a diff object the changes stay unset, which differs from a diff whose counts
            // are all 0. The rows must keep the order episodes, movies, series, since they carry
            // no label.
            if (manifest.contains("diff") && manifest.at("diff").is_object()) {
                const Json& d = manifest.at("diff");
                view.changes = std::array<BackupChangeRow, 3>{
                    BackupChangeRow{countOf(d, "episodesAdded"), countOf(d, "episodesRemoved")},
                    BackupChangeRow{countOf(d, "moviesAdded"), countOf(d, "moviesRemoved")},
                    BackupChangeRow{countOf(d, "seriesAdded"), countOf(d, "seriesRemoved")}};
            }
            return view;
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("StatsDashboardView"),
                QStringLiteral("StatsDashboardView: failed to read backup manifest — ") + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

}  // namespace pel::dashboard
