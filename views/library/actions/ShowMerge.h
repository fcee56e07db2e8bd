// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Merging shows: every episode stored under one of the merged names takes the
// kept name, and the kept show's match when it has one, in one transaction
// with the Track Record entry that separates them again.

#include "core/json/Json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

struct ShowMergeServices {
    db::AppDatabase* database = nullptr;
    // The audit entry of a merge that changed rows; none: logged as not written.
    std::function<QCoro::Task<>(QString operation, QString target, Json details)> audit;
    // The audit entries of chosen names the merge drops, inside its
    // transaction; none: the names are dropped unaudited.
    std::function<QCoro::Task<>(db::AppDatabase& tx, QString operation, QString target, Json details)>
        auditInTransaction;
    std::function<QDateTime()> now;  // none: the clock
    // Called after each step ("rows renamed", "entry written", "committed"); tests stop there.
    std::function<void(const QString& step)> stepHook;
};

struct ShowMergeResult {
    int episodes = 0;  // rows that took the kept name
    std::optional<qint64> entryId;
    // Chosen names of the merged shows' old matches that no row uses any more.
    QStringList chosenNamesRemoved;
};

// Nothing changes when the kept name is empty or the only name, or when no
// episode stores one of the other names.
QCoro::Task<ShowMergeResult> mergeShows(ShowMergeServices services, QStringList names, QString kept);

// The notice of a merge's outcome.
QString showMergeNotice(int episodes, const QString& keptShownName);
// Its second line: what the merge removed of the chosen names; empty without any.
QString showMergeRemovedNamesNote(const QStringList& removed);

}  // namespace pel
