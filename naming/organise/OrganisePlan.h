// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where each file of a selection goes under an organise layout, and for
// every file that stays, why. The planner only reads the disk, through the
// callbacks it is given.

#include "core/types/NamingEnums.h"
#include "naming/organise/OrganiseEnums.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace pel {

struct OrganiseChoices;

// One library file an organise run may move. The organise preparation puts
// the user's chosen show or film name in place of the service's one; the
// same record then serves as the planner's item.
struct OrganiseCandidate {
    OrganiseKind kind = OrganiseKind::media;
    qint64 id = 0;
    QString path;
    QString fileName;  // as stored
    QString showName;  // episodes
    std::optional<int> season;
    QString title;  // films and home media
    std::optional<QString> year;
    std::optional<QString> genre;
    QStringList genres;
    std::optional<qint64> tvdbId;
    std::optional<qint64> tmdbId;
    std::optional<qint64> size;
    std::optional<QString> subtitlePath;
};
using NamedOrganiseItem = OrganiseCandidate;

struct OrganiseMove {
    NamedOrganiseItem item;
    QString destination;  // full path; empty when there is none
    OrganiseReason reason = OrganiseReason::ok;
    bool crossDrive = false;
    QString baseFolder;
    std::optional<QString> existingFolder;
};

struct OrganisePlan {
    OrganiseLayout layout = OrganiseLayout::showSeason;
    QString destination;
    QString root;
    QList<OrganiseMove> entries;

    int movedCount() const;
    int skippedCount() const { return int(entries.size()) - movedCount(); }
    int countOf(OrganiseReason reason) const;
    int crossDriveCount() const;
    qint64 crossDriveBytes() const;
};

// The stored file name when it equals the base name of the path ignoring
// case, else the base name.
QString displayFileName(const QString& path, const QString& storedName);
QString displayFileName(const NamedOrganiseItem& item);

// Whether a folder name is a genre, year or "Unsorted" folder; the extra
// names are the lower-cased cleaned genres of the items.
bool isLayoutFolderName(const QString& name, const QSet<QString>& extraGenres = {});

// A folder name matches a title (with an optional year) when their keys are
// equal, bracketed parts aside, and the years, where both have one, agree.
bool folderMatchesTitle(const QString& folderName, const QString& title, const std::optional<QString>& year);

// The season a folder name denotes: 0 for Specials, n for "Season n", "S n",
// "Series n"; none otherwise.
std::optional<int> seasonOfFolderName(const QString& name);

// The folder, relative to the base folder, the layout gives the item; none
// for an episode without a show name. Parts are joined by "/".
std::optional<QString> organiseFolderFor(const NamedOrganiseItem& item, OrganiseLayout layout);

QString seasonFolderName(const NamedOrganiseItem& item, const QString& showFolder, const QStringList& childNames);

// Per item, the folder that already holds its show or film.
using RootOf = std::function<std::optional<QString>(const QString& path)>;
QList<std::optional<QString>> existingFoldersFor(const QList<NamedOrganiseItem>& items, const RootOf& rootOf);

// The folders that hold the items' existing show and film folders, each once.
QStringList existingBaseFolders(const QList<NamedOrganiseItem>& items, OrganiseLayout layout,
                                const QStringList& libraryFolders);

// Names of the folders and links directly inside a folder, links not
// followed; empty when the folder cannot be read. Blocking.
QStringList listChildFolderNames(const QString& folder);

// Whether a file and a destination lie on different volumes: the device of
// the file against that of the destination's nearest existing folder.
// Blocking.
bool crossesVolume(const QString& file, const QString& destination);

struct PlanCallbacks {
    std::function<bool(const QString&)> exists;                      // none: a file on disk
    std::function<QStringList(const QString&)> listChildFolders;     // none: listChildFolderNames
    std::function<bool(const QString&, const QString&)> crossDrive;  // none: crossesVolume
};

OrganisePlan planOrganise(const QList<NamedOrganiseItem>& items, OrganiseLayout layout, const QString& root,
                          const QString& destination, const QStringList& libraryFolders,
                          const PlanCallbacks& callbacks = {}, bool inPlace = false);

// Folder listings keyed by canonical folder path, kept by the caller across calls.
using ChildFolderCache = QHash<QString, QStringList>;

// The same plan, with folder listings made in one pool worker per pass and
// destination files tested in chunks off the interface thread. Throws when a
// worker fails; the caller then plans directly.
QCoro::Task<OrganisePlan> planOrganiseAsync(QList<NamedOrganiseItem> items, OrganiseLayout layout, QString root,
                                            ChildFolderCache* childFolderCache, QString destination,
                                            QStringList libraryFolders, bool inPlace = false);

OrganisePlan applyIgnoredChoices(const OrganisePlan& plan, const OrganiseChoices& choices);

}  // namespace pel
