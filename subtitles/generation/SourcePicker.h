// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library videos the batch generation dialog offers: episodes grouped by
// show and season, films in a group of their own, filtered by search and by
// whether a subtitle is already there, and the requests of a selection.

#include "database/schema/Records.h"
#include "subtitles/generation/GenerationChoices.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

enum class PickerItemKind { episode, movie };

struct PickerRow {
    PickerItemKind kind = PickerItemKind::episode;
    qint64 rowId = 0;
    QString text;
    QString path;
    QString group;
    std::optional<qint64> seasonNumber;
    std::optional<qint64> episodeNumber;
    friend bool operator==(const PickerRow&, const PickerRow&) = default;
};

QString pickerKey(const PickerRow& row);

struct PickerFilter {
    QString searchQuery;  // trimmed, lower case
    bool hideWithSubtitle = true;
};

// Episodes as delivered, then films as delivered.
QList<PickerRow> buildPickerRows(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies,
                                 const PickerFilter& filter);
int countUnreadableRows(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies);
// The show folder of a video path (the folder before a season folder); none without one.
std::optional<QString> showFolderFromPath(const QString& videoPath);
QString pickerGroupName(const db::LibraryEpisode& episode);
inline const QString kMoviesGroup = QStringLiteral("Movies");

struct PickerListEntry {
    enum class Kind { groupHeader, seasonHeader, video };
    Kind kind = Kind::video;
    QString label;     // group name or season label
    QString foldKey;   // group name or season key
    QStringList keys;  // of a header: the keys of its rows
    PickerRow row;     // of a video line
};

QList<PickerListEntry> buildPickerList(const QList<PickerRow>& rows, const QSet<QString>& collapsed);
// The group names of the shown rows ("Movies" when a film is shown).
QSet<QString> pickerGroupNames(const QList<PickerRow>& rows);

// One request per selected row, in selection order; keys without a row are dropped.
QList<SubtitleGenRequest> batchGenerationRequests(const QStringList& selectedKeys,
                                                  const QHash<QString, PickerRow>& rowsByKey,
                                                  const GenerationChoices& choices);
// "1 file is not listed…" / "n files are not listed…".
QString unreadableRowsText(int count);

}  // namespace pel
