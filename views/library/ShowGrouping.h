// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How episode files are gathered into shows. Shows are not stored: every
// build of the TV Shows tab forms them from the episode rows, so the grouping
// is memoised on the identity of the row list.

#include "database/queries/LibraryListRows.h"
#include "database/schema/Records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::views {

struct ShowFolderRecord {
    QString filePath;
    QString showName;  // empty, or "ungrouped" in any case: no name
    std::optional<qint64> tvdbId;
};

struct ShowGrouping {
    QList<QString> keyOfRecord;          // per record in the order given: "tvdb:…", "name:…" or "name:#…"
    QList<QString> pathOfRecord;         // the records' file paths, in the same order
    QHash<QString, QString> labelByKey;  // key -> display name
    QSet<QString> guessedKeys;           // keys whose every group took a folder's name

    // The key of the record with that file path (the first one), or empty.
    // Goes through the records: a hash of every path cost the tab more than
    // its rare look-ups save.
    QString keyOfPath(const QString& path) const;
};

// The first key after ordering by count (highest first), ties by key.
template <class K>
struct TopEntry {
    K key;
    int count = 0;
    int secondCount = 0;
};
std::optional<TopEntry<QString>> topEntry(const QHash<QString, int>& counts);
std::optional<TopEntry<qint64>> topEntry(const QHash<qint64, int>& counts);

// A folder name without a trailing "Season 2", ".S02" or "- Series 3".
QString withoutSeasonSuffix(const QString& folderName);
ShowGrouping groupShowFolders(const QList<ShowFolderRecord>& records);

// The show name the folders above a season folder give, or none.
std::optional<QString> folderShowName(const QString& filePath);
// The label an episode is grouped under before folder grouping; never empty.
QString showGroupLabel(const db::EpisodeListRow& row);
QString showGroupLabel(const db::LibraryEpisode& row);

// The most common value that is set and not 0; ties to the value seen first.
std::optional<qint64> mostCommonValue(const QList<std::optional<qint64>>& values);

// The result of one grouping pass over all episode rows. Rows are indices into
// the list the pass was given.
struct ShowListGrouping {
    // Its labels and guessed keys; its per-record lists are left empty (the
    // group key of each row is `groupKeyOfRow`), as a large list holds them
    // per row.
    ShowGrouping maps;
    QStringList codecOptions;
    QStringList hdrOptions;
    QStringList showKeys;                   // order of first appearance
    QHash<QString, QList<int>> rowsByShow;  // show key -> row indices in list order
    QList<QString> keyOfRow;                // show key per row index
    QList<QString> groupKeyOfRow;           // group key ("tvdb:…", a label …) per row index
};
ShowListGrouping groupShowsForTab(const QList<db::EpisodeListRow>& rows);
ShowListGrouping groupShowsForTab(const QList<db::LibraryEpisode>& rows);

// Show key -> the name shown for it, only where that differs from the key: a
// show grouped by its TheTVDB id shows the series name known for that id.
QHash<QString, QString> showDisplayNames(const ShowListGrouping& grouping, const QHash<qint64, QString>& seriesNames);

// Show key -> count of its rows whose file has another copy (only counts above 0).
QHash<QString, int> duplicatesPerShow(const ShowListGrouping& grouping, const QList<db::EpisodeListRow>& rows,
                                      const QHash<QString, int>& copiesByPath);

}  // namespace pel::views
