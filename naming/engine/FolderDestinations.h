// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

#include "naming/engine/RegenerateNames.h"

namespace pel {

// A folder name without trailing dots and blanks, with a device name guarded.
QString finishFolderName(const QString& name);

// Whether an episode title already carries an episode marker (or is blank), so
// that it cannot stand as the title in a name.
bool hasEpisodeMarker(const std::optional<QString>& episodeTitle, const QString& showName);

// Destination of an episode relative to its current folder; "" when episodes stay.
QString tvDestinationFolder(const QString& showName, const QString& format, const QString& layoutsKey,
                            std::optional<int> season);
// Destination of a film relative to its current folder; "" when films stay. The
// label year goes into the film's own folder name, the folder year is the
// fallback of year folders.
QString movieDestinationFolder(const QString& title, const QString& format, const QString& layoutsKey,
                               const std::optional<QString>& folderYear, const std::optional<QString>& labelYear,
                               const std::optional<QString>& genre);

// The "name" (else "title") of the first record of a JSON list, trimmed; "" otherwise.
QString firstJsonListEntry(const QString& listJson);

// The facts as stored in name_parts_json; nothing when neither title nor chosen is set.
std::optional<QString> movieNameFactsToJson(const MovieNameFacts& facts);

// The user's chosen show (type "TV") or film ("Movie") name of a queue item.
std::optional<QString> chosenNameOf(const QueueNamingItem& item, const ChosenNames& chosen);

// Whether the item goes to its destination folder rather than staying in its own.
bool movesToDestination(const QString& type, const std::optional<QString>& destinationPath,
                        const FolderLayouts& layouts);
// The queue's target of a file: its folder, the destination when it moves, the
// proposed name. Relative destinations only; the rename run refuses escapes.
QString queueTargetPath(const QString& originalPath, const QString& newName, const QString& type,
                        const std::optional<QString>& destinationPath, const FolderLayouts& layouts);
// False without a proposed name; else whether the file already is its target.
bool isInTargetFolder(const QString& originalPath, const std::optional<QString>& newName, const QString& type,
                      const std::optional<QString>& destinationPath, const QString& layoutsKey);
bool isInTargetFolder(const QueueNamingItem& item, const QString& layoutsKey);

// Recomputes the item's proposed name, destination and film facts from the
// options and the chosen names; a typed name is never touched. Without force,
// nothing happens while the chosen name is the one last applied. True when the
// name or the destination changed.
bool regenerateName(QueueNamingItem& item, const ChosenNames& chosen, const NameFormatOptions& options,
                    bool force = false);

// The naming settings' folder layouts and name overlay, for regeneration and
// the rename run.
class LayoutNamingPlanner : public OrganiseNamingPlanner {
public:
    bool hasEpisodeMarker(const QString& episodeTitle, const QString& showName) const override;
    QString tvDestinationFolder(const QString& showName, const QString& format, const QString& layoutsKey,
                                std::optional<int> season) const override;
    QString movieDestinationFolder(const QString& title, const QString& format, const QString& layoutsKey,
                                   const std::optional<QString>& folderYear, const std::optional<QString>& filmYear,
                                   const std::optional<QString>& genre) const override;
    bool regenerateName(QueueNamingItem& item, const ChosenNames& chosen, const NameFormatOptions& options,
                        bool force) const override;
    bool isInTargetFolder(const QueueNamingItem& item, const QString& layoutsKey) const override;
};

}  // namespace pel
