// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The undo of a chosen show or film name ("title_override" entries), and the
// name-collision check it shares with the name dialog.

#include "naming/track_record/TrackRecordEntry.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

struct TitleOverrideName {
    QString name;
    QString origin;
};

// The details of a "title_override" entry as read back.
struct TitleOverrideChange {
    QString kind;  // "show" or "movie"
    std::optional<qint64> tvdbId;
    std::optional<qint64> tmdbId;
    QString serviceName;
    std::optional<TitleOverrideName> before;
    std::optional<TitleOverrideName> after;
    QString reason;  // "user" or "rematch"
    static std::optional<TitleOverrideChange> parse(const std::optional<QString>& details);
};

// The name of another show or film of the library that `name` would collide
// with, or nothing.
QCoro::Task<std::optional<QString>> findNameCollision(db::AppDatabase& database, QString kind,
                                                      std::optional<qint64> tmdbId, std::optional<qint64> tvdbId,
                                                      QString name);
QString titleCollisionMessage(const QString& kind, const QString& name, const QString& colliding);

using UndoAudit = std::function<QCoro::Task<>(QString operation, QString targetPath, Json details)>;

// Nothing when the name change was put back, else why not. `audit` none:
// logged as not installed.
QCoro::Task<std::optional<QString>> undoTitleOverride(db::AppDatabase& database, TrackRecordEntry entry,
                                                      UndoAudit audit);

}  // namespace pel
