// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The other files of a queued episode's folder that a show picked by hand
// can be laid on, grouped by the show their names give.

#include "database/access/AppDatabase.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel::sortbay {

struct RelatedFilesGroup {
    QString label;
    QList<db::MediaItem> candidates;
    QStringList fileNames;
};

struct RelatedShowGroups {
    QList<RelatedFilesGroup> groups;
    // The show the item's own file name gives; may be empty.
    QString currentShow;
    int fileCount() const;
};

// A group key of one file: its parsed show name without an episode suffix,
// lower-cased; "Other" when the name gives no show.
QString relatedGroupKey(const db::MediaItem& item);

// The TheTVDB series of a show name, for joining groups that are one series;
// none leaves every group as it is.
using SeriesIdLookup = std::function<QCoro::Task<std::optional<qint64>>(QString showName)>;

// The TV items of the item's folder, without those that already carry the
// show (a close first candidate), grouped by key with the item's own group
// first.
QCoro::Task<RelatedShowGroups> relatedShowGroups(db::AppDatabase& database, qint64 id, QString showName,
                                                 SeriesIdLookup seriesOf = {});

}  // namespace pel::sortbay
