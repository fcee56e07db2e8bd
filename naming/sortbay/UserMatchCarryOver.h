// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A library file the user matched by hand keeps that match when it is handed
// to the Sortbay: its new queue item starts from the chosen film or show.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

// What a user-matched library row passes on to the queue item of its file.
struct UserMatchCarry {
    bool episode = false;
    qint64 tvdbId = 0;  // the film's, or the show's
    QString title;      // film title, or show name
    QString year;       // films only
    std::optional<qint64> season;
    std::optional<qint64> episodeNumber;
    bool operator==(const UserMatchCarry&) const = default;
};

// The user-matched films and episodes among `paths`, by file path, read in
// chunks of 500 paths. Rows matched otherwise, or without a TheTVDB id of at
// least 1, give nothing.
QCoro::Task<QHash<QString, UserMatchCarry>> readUserMatches(db::AppDatabase& database, QStringList paths);

// Marks a new queue item with the carried match; an episode takes the row's
// season and episode when its file name says otherwise.
void applyUserMatch(db::MediaItem& item, const UserMatchCarry& carry);

// Both of the above over new queue items, by their original paths.
QCoro::Task<> carryUserMatches(db::AppDatabase& database, QList<db::MediaItem>& items);

}  // namespace pel
