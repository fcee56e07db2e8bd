// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file table's rules: one entry per episode or film file, the rows a
// folder choice and a search leave in a column's order, and the folder tree
// beside the table. Entries are built once; the views hold indices into them.

#include "database/schema/Records.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace pel::views {

struct FileTableEntry {
    QString name;
    QString folder;
    QString showName;
    QString seasonEpisode;
    std::optional<qint64> season, episode;
    QString resolution;
    QString codec;
    qint64 size = 0;
    std::optional<QDateTime> addedAt;
    // For the details of one file.
    QString path;
    std::optional<QString> tracksJson;
    bool isEpisode = false;
};

// The folder a file lies in: "/" for a file in the root, "." for a bare name.
QString fileTableFolderOf(const QString& filePath);
// Episodes first, then films, each in the given order.
QList<FileTableEntry> fileTableEntries(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films);
// The entries a table over these rows opens with, at most `count` of them:
// the first by name, as the full table's opening order lists them, built
// without building the rest.
QList<FileTableEntry> firstFileTableEntriesByName(const QList<db::LibraryEpisode>& episodes,
                                                  const QList<db::LibraryMovie>& films, int count);

QString formatTableFileSize(qint64 bytes);
QString fileTableDateText(const std::optional<QDateTime>& date);

// The sort keys, in column order.
const QStringList& fileTableSortKeys();
bool fileTableEntryLess(const FileTableEntry& a, const FileTableEntry& b, const QString& sortKey);

struct FileTableView {
    QString sortKey = QStringLiteral("name");
    bool ascending = true;
    QString selectedFolder;  // empty: every folder
    QString query;
};
// The indices of the entries shown, in order.
QList<int> visibleFileTableEntries(const QList<FileTableEntry>& entries, const FileTableView& view);

struct FolderTreeRow {
    QString label;
    QString path;
    int depth = 0;
    int count = 0;
    bool hasChildren = false;
    bool operator==(const FolderTreeRow&) const = default;
};
// Over the entries that pass the search; the folder choice plays no part.
QList<FolderTreeRow> buildFolderTree(const QList<FileTableEntry>& entries, const QString& query);
// The rows on show: the top level, and deeper rows whose ancestors are all expanded.
QList<FolderTreeRow> listedFolderRows(const QList<FolderTreeRow>& rows, const QSet<QString>& expanded);

}  // namespace pel::views
