// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/SharedServices.h"
#include "core/text/TextSanitizer.h"

namespace pel::db {

// Small helpers that need no database handle: readers of decoded JSON that drop a value of the
// wrong type instead of throwing, a sum of counters, a sort rule and a piece of SQL text.
QList<Json> decodeJsonObjectList(const Json& value)
{
    QList<Json> out;
    if (!value.is_array())
        return out;
    for (const Json& element : value)
        if (element.is_object())
            out << element;
    return out;
}

void PathIntakeCounts::add(const PathIntakeCounts& o)
{
    alreadyQueued += o.alreadyQueued;
    notVideo += o.notVideo;
    leftAlone += o.leftAlone;
    unreadable += o.unreadable;
    moved += o.moved;
}

std::optional<QString> readOptionalText(const Json& value, qsizetype maxLength)
{
    if (!value.is_string())
        return std::nullopt;
    return sanitizeDisplayText(QString::fromStdString(value.get<std::string>()), maxLength);
}

bool detail::seriesNameThenIdBefore(const QString& nameA, qint64 tvdbA, const QString& nameB, qint64 tvdbB)
{
    // "Alpha" and "alpha" tie once lowered, so the smaller id decides; with equal ids neither
    // comes first, as std::sort requires.
    const int byName = QString::compare(nameA.toLower(), nameB.toLower(), Qt::CaseSensitive);
    if (byName != 0)
        return byName < 0;
    return tvdbA < tvdbB;
}

QString matchConfidenceFilmFilter()
{
    // Without the IS NULL test, rows with no source would drop out, because comparing NULL with
    // 'user' gives NULL, not false.
    return QStringLiteral(
        "(match_source IS NULL OR NOT match_source = 'user') AND (tvdb_id IS NOT NULL OR tmdb_id IS "
        "NOT NULL)");
}

}  // namespace pel::db
