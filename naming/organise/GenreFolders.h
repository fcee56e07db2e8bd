// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The genre folders a library already has, so that a genre layout can follow
// them: a film already in one of its genres stays, a series folder stays
// together, and only films in the wrong genre move.

#include "naming/organise/OrganisePlan.h"
#include "naming/organise/OrganiseEnums.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

struct OrganiseChoices;

struct GenreFolderScan {
    QStringList genreFolders;   // canonical paths, in listing order
    QStringList seriesFolders;  // canonical paths, each once
    bool filmsInOwnFolders = false;

    bool found() const { return !genreFolders.isEmpty(); }
};

// The genre folders directly inside the base folders, and how the films of
// the selection sit in them. A folder inside a genre folder is a series
// folder when it holds a film in a folder of its own, or two different
// films. Reads the disk only through listChildFolders.
GenreFolderScan scanGenreFolders(const QList<NamedOrganiseItem>& items, const QStringList& baseFolders,
                                 const std::function<QStringList(const QString&)>& listChildFolders);

// Whether the plan follows the scanned folders: a genre layout, a film in
// the selection and at least one genre folder found.
bool followsGenreFolders(OrganiseLayout layout, const QList<NamedOrganiseItem>& items, const GenreFolderScan& scan);

// The genres a film can be put in: its own, then the genre folders found
// (sorted), each once by title key. Empty for anything but a film.
QStringList organiseGenresOffered(const NamedOrganiseItem& item, const GenreFolderScan& scan);

// The genre the user chose for a file, or none.
std::optional<QString> organiseGenreChoiceFor(const NamedOrganiseItem& item, const OrganiseChoices& choices);

// The items with each film's genre picked against the scan: the user's
// choice; else the genre folder it already sits in when that is one of its
// genres; else the first of its genres in the user's genre order; else the
// first of its genres that already has a folder; else its first genre. A
// genre with a folder takes the folder's spelling.
QList<NamedOrganiseItem> withFollowedGenres(const QList<NamedOrganiseItem>& items, const GenreFolderScan& scan,
                                            const OrganiseChoices& choices);

// Films inside a series folder of the scan stay there (unless the user chose
// a genre for them): their entries become seriesFolder, naming the folder.
OrganisePlan keepSeriesFolders(const OrganisePlan& plan, const GenreFolderScan& scan, const OrganiseChoices& choices);

// "Found 3 genre folders and 1 series folder, with films …"
QString genreSummaryText(const GenreFolderScan& scan);
QString genreOrderText(const QStringList& genreOrder);

}  // namespace pel
