// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Setting and clearing the name a user chose for a matched show or film: the
// title_overrides row, its Track Record entry (which the Track Record's undo
// reads back) and its audit entry.

#include "core/json/Json.h"
#include "core/types/PelError.h"
#include "database/queries/LibraryEditQueries.h"
#include "database/schema/Records.h"
#include "naming/engine/ChosenNames.h"
#include "naming/track_record/TitleOverrideUndo.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

// The show or film being named.
struct NameTarget {
    QString kind;  // "show" or "movie"
    QString name;  // the name it goes by now
    std::optional<qint64> tvdbId;
    std::optional<qint64> tmdbId;
    QString path;  // a film's file, a show's folder; may be empty
    std::optional<QString> year;
};

struct NameOverrideOutcome {
    bool changed = false;
    QString to;    // the name now in force
    QString from;  // the name before
    std::optional<qint64> entryId;
};

// A refusal of a name change; nothing was written.
class NameOverrideFailure : public PelError {
public:
    using PelError::PelError;
};

// The details JSON of a "title_override" entry, keys in their fixed order.
Json titleOverrideDetails(const TitleOverrideChange& change);

// Writes the Track Record entry of one change of a chosen name and answers its
// id; the caller changes title_overrides itself, in the same transaction.
QCoro::Task<qint64> recordTitleOverride(db::AppDatabase& tx, NameTarget subject, TitleOverrideChange change,
                                        QString newName, QString oldName, QDateTime at);

// " <actor> removed the chosen name(s) "…", which belonged to the old match. …",
// empty without names.
QString chosenNameDroppedNotice(const QStringList& names, const QString& actor = QStringLiteral("Fix match"));

// The provider-id test of the chosen names lives with its statement.
using db::isProviderIdStillUsed;
using db::providerIdClause;
using db::ProviderIdClause;

// Writes an audit entry inside the caller's transaction.
using AuditInTransaction =
    std::function<QCoro::Task<>(db::AppDatabase& tx, QString operation, QString target, Json details)>;
// Inside a fix's transaction: the chosen names of the kind that belonged to
// the old match (an id in the stale sets) and that no library row carries any
// more are deleted, each with its "rematch" Track Record entry and its audit
// entry; the names removed, in table order. Any failure fails the caller's
// transaction.
QCoro::Task<QStringList> dropStaleTitleOverrides(db::AppDatabase& tx, QString kind, QString path,
                                                 QSet<qint64> staleTmdbIds, QSet<qint64> staleTvdbIds,
                                                 AuditInTransaction audit, QDateTime at);

// The film target of a row: only a matched film with an id gets one.
std::optional<NameTarget> filmNameTarget(const QString& matchStatus, std::optional<qint64> tvdbId,
                                         std::optional<qint64> tmdbId, QString name, QString path,
                                         std::optional<QString> year);

// The chosen name in force for the ids, or none.
QCoro::Task<std::optional<ChosenNameRow>> readCurrentTitleOverride(db::AppDatabase& database, QString kind,
                                                                   std::optional<qint64> tmdbId,
                                                                   std::optional<qint64> tvdbId);

// The show target of a show's rows: the most frequent TheTVDB id among its
// matched episodes, named by the cached series (else by `name`); none
// without such an id.
QCoro::Task<std::optional<NameTarget>> showNameTarget(db::AppDatabase& database, QString name,
                                                      QList<db::LibraryEpisode> rows);

struct TitleOverrideServices {
    db::AppDatabase* database = nullptr;
    std::function<QCoro::Task<>(QString operation, QString target, Json details)> audit;  // none: logged
    std::function<QDateTime()> now;                                                       // none: the clock
};

class TitleOverrideService {
public:
    explicit TitleOverrideService(TitleOverrideServices services) : m_services(std::move(services)) {}

    // Throws NameOverrideFailure with the sentence for the user.
    QCoro::Task<NameOverrideOutcome> setName(NameTarget target, QString name, QString origin);
    QCoro::Task<NameOverrideOutcome> clearName(NameTarget target);

private:
    QCoro::Task<> auditChange(QString operation, NameTarget target, NameOverrideOutcome outcome);
    QDateTime now() const { return m_services.now ? m_services.now() : QDateTime::currentDateTime(); }

    TitleOverrideServices m_services;
};

// The notice texts of a change that went through.
QString nameChangedTitle(const QString& to);
QString nameChangedText(const QString& kind);

}  // namespace pel
