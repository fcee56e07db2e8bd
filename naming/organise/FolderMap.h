// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder map: every library folder holding indexed episodes or films,
// with its name issues and damaged files, grouped under its library root.

#include "naming/organise/OrganisePlan.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace pel {

namespace db {
class AppDatabase;
struct LibraryEpisode;
struct LibraryMovie;
struct LibraryMediaItem;
}  // namespace db

struct FolderCounts {
    int files = 0;
    int damaged = 0;
};

struct FolderMapFolder {
    QString path;
    QString relativePath;
    int fileCount = 0;
    int damagedCount = 0;
    int nameIssueCount = 0;
    bool hasIssues() const { return damagedCount > 0 || nameIssueCount > 0; }
};

struct FolderMapGroup {
    std::optional<QString> root;  // none: outside every library root
    QList<FolderMapFolder> folders;
};

struct FolderMapModel {
    QList<FolderMapGroup> groups;
};

struct DamagedFile {
    QString filePath;
    QString fileName;
    QString integrityStatus;
    QString integrityDetail;
};

QString canonicalFolderKey(const QString& path);
QString parentFolderOf(const QString& filePath);
QString trimTrailingSeparators(const QString& path);

FolderMapModel groupFolders(const QList<QPair<QString, FolderCounts>>& counts, const QStringList& nameIssuePaths,
                            const QStringList& roots);

struct FolderMapViewState {
    bool issuesOnly = true;
    QSet<int> collapsedRoots;
    QSet<QString> expandedFolders;
};

struct FolderMapRootRow {
    int groupIndex = 0;
    FolderMapGroup group;
    int visibleFolders = 0;
};
struct FolderMapFolderRow {
    FolderMapFolder folder;
};
struct FolderMapDetailRow {
    FolderMapFolder folder;
};
using FolderMapRow = std::variant<FolderMapRootRow, FolderMapFolderRow, FolderMapDetailRow>;

QList<FolderMapRow> buildFolderMapRows(const FolderMapModel& model, const FolderMapViewState& state);

// Files and damaged files per folder text (the file path without its last
// segment, the separator kept), one grouped query per table.
QCoro::Task<QList<QPair<QString, FolderCounts>>> folderFileCounts(db::AppDatabase& database);
// Up to 500 damaged episodes, then up to 500 damaged films.
QCoro::Task<QList<DamagedFile>> damagedFiles(db::AppDatabase& database);
// The episodes and films directly in a folder, episodes first.
QCoro::Task<QList<OrganiseCandidate>> folderOrganiseCandidates(db::AppDatabase& database, QString folder);

OrganiseCandidate candidateFromEpisode(const db::LibraryEpisode& row, const QString& showName = {});
OrganiseCandidate candidateFromMovie(const db::LibraryMovie& row);
OrganiseCandidate candidateFromMediaRow(const db::LibraryMediaItem& row);

// The genre names of a JSON list text; anything else gives none.
QStringList parseGenreList(const std::optional<QString>& text);

}  // namespace pel
