// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the library still lacks (descriptions, lookups, posters, file
// details), counted on the database worker, and the texts of the "Fetch
// missing" dialog and of the notice after it.

#include "core/types/LibraryEnums.h"
#include "views/library/LibraryViewEnums.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <array>

namespace pel::db {
class AppDatabase;
}

namespace pel::views {

struct LibraryGaps {
    qint64 filmsWithoutDescription = 0;
    qint64 filmsToLookUp = 0;
    qint64 showsToLookUp = 0;
    qint64 showsWithoutPoster = 0;
    qint64 filesWithoutDetails = 0;
    // Films and show names looked up before that matched nothing.
    qint64 triedBefore = 0;
    bool operator==(const LibraryGaps&) const = default;
};

inline constexpr std::array<LibraryGapKind, 3> kGapKinds = {LibraryGapKind::descriptions, LibraryGapKind::identify,
                                                            LibraryGapKind::fileData};

QCoro::Task<LibraryGaps> countLibraryGaps(db::AppDatabase& database);

QString gapKindName(LibraryGapKind kind);
qint64 gapCount(const LibraryGaps& gaps, LibraryGapKind kind);
// Every kind at 0; the earlier lookups do not count.
bool nothingMissing(const LibraryGaps& gaps);

// A tick per kind, and whether those looked up before are tried again.
struct FetchChoice {
    std::array<bool, 3> ticks = {false, false, false};
    bool retry = false;
    bool ticked(LibraryGapKind kind) const { return ticks[size_t(kind)]; }
    bool any() const { return ticks[0] || ticks[1] || ticks[2] || retry; }
    bool operator==(const FetchChoice&) const = default;
};

// The kinds that are missing something and can be fetched now; retry off.
FetchChoice presetFetchChoice(const LibraryGaps& gaps, bool online);
// Lookups and descriptions need the metadata service; file details do not.
bool gapTickable(const LibraryGaps& gaps, LibraryGapKind kind, bool online);
QString gapLabel(const LibraryGaps& gaps, LibraryGapKind kind, bool online);
QString retryLabel(qint64 triedBefore);
QString fetchMissingIntro(const LibraryGaps& gaps);

// What one "Fetch now" started, for the notice after it.
struct StartedJobs {
    QStringList started;
    QStringList alreadyRunning;
    bool isEmpty() const { return started.isEmpty() && alreadyRunning.isEmpty(); }
};
// The identify pass's entry: "looking up 3 films and shows", or
// "fetching missing posters" when nothing waits to be looked up.
QString lookingUpText(const LibraryGaps& gaps, bool retry);
struct StartedJobsTexts {
    bool success = false;  // else info
    QString title;
    QString text;
};
StartedJobsTexts startedJobsTexts(const StartedJobs& jobs);

}  // namespace pel::views
