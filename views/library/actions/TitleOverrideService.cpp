// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/actions/TitleOverrideService.h"

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "library/parse/ShowFolder.h"
#include "naming/engine/DatabaseChosenNames.h"
#include "naming/engine/NameSanitizer.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/TrackRecordEntry.h"

#include <memory>

namespace pel {

namespace title_override_detail {

// One title_overrides row with the columns naming leaves out.
struct StoredOverride {
    ChosenNameRow row;
    // Kept beside the plain row because a change must compare the origin and record it as part of
    // the before-state.
    QString origin;
    QString serviceName;
};

// The one test of a usable id: missing, zero and negative ids all count as none. The JSON and
// database forms below rely on it, so a 0 is written as null in both.
bool positive(const std::optional<qint64>& id)
{
    return id && *id > 0;
}

Json idJson(const std::optional<qint64>& id)
{
    return positive(id) ? Json(*id) : Json(nullptr);
}

db::Value idValue(const std::optional<qint64>& id)
{
    return positive(id) ? db::Value(*id) : db::Value(nullptr);
}

// Keeps zero and negative integers as they are; callers that need a usable id apply positive()
// themselves.
std::optional<qint64> idOf(const db::Value& v)
{
    return v.isInteger() ? std::optional<qint64>(v.integer()) : std::nullopt;
}

// Null is meaningful in the details: a null "before" says no name had been chosen, a null "after"
// says the choice was removed.
Json nameJson(const std::optional<TitleOverrideName>& name)
{
    if (!name)
        return nullptr;
    return {{"name", name->name.toStdString()}, {"origin", name->origin.toStdString()}};
}

QString subjectFolderOf(const QString& path)
{
    // Either separator counts, whichever comes last. "/films/A/a.mkv" gives "/films/A", "/a.mkv"
    // keeps the root as "/" because at least one character is taken, and "a.mkv" gives an empty
    // string.
    const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return at < 0 ? QString() : path.left(std::max<qsizetype>(at, 1));
}

QString storedOrigin(const QString& origin)
{
    static const QStringList known = {QStringLiteral("english"), QStringLiteral("original"), QStringLiteral("alias"),
                                      QStringLiteral("typed")};
    // An origin outside the four known ones is stored as "typed", so the table gets no other value
    // from setName.
    return known.contains(origin) ? origin : QStringLiteral("typed");
}

QString noun(const QString& kind)
{
    return kind == QLatin1String("movie") ? QStringLiteral("film") : QStringLiteral("show");
}

void requireMatched(const NameTarget& target)
{
    // One usable id of either provider is enough. Without one there is nothing to store the name
    // under, since rows are found by id and not by title.
    if (!positive(target.tvdbId) && !positive(target.tmdbId))
        throw NameOverrideFailure(QStringLiteral("This ") + noun(target.kind) +
                                  QStringLiteral(" is not matched yet. Use Fix match first, then choose its name."));
}

// Every row of the kind, and the one in force for the target's ids.
struct OverridesOfKind {
    QList<StoredOverride> rows;
    // A copy of the row, so it can still be read after that row is updated or deleted.
    std::optional<StoredOverride> current;
};

QCoro::Task<OverridesOfKind> readOverrides(db::AppDatabase& tx, QString kind, std::optional<qint64> tmdbId,
                                           std::optional<qint64> tvdbId)
{
    const db::QueryResult read = co_await db::titleOverridesOfKind(tx, kind);
    OverridesOfKind out;
    QList<ChosenNameRow> plain;
    for (const db::Values& r : read.rows) {
        StoredOverride o;
        o.row.id = r[0].integer();
        o.row.kind = kind;
        o.row.tvdbId = idOf(r[1]);
        o.row.tmdbId = idOf(r[2]);
        o.row.name = r[3].isText() ? r[3].text() : QString();
        // Missing text gets a default here, so later comparisons and records need no null
        // handling.
        o.origin = r[4].isText() ? r[4].text() : QStringLiteral("typed");
        o.serviceName = r[5].isText() ? r[5].text() : QString();
        out.rows << o;
        plain << o.row;
    }
    // ChosenNames decides which row is in force, as it does in readCurrentTitleOverride, so both
    // give the same answer. Its rows lack origin and service name, so the full row is then found
    // again by its id.
    const ChosenNames names(plain, {});
    if (const std::optional<ChosenNameRow> found = names.lookup(kind, tmdbId, tvdbId))
        for (const StoredOverride& o : std::as_const(out.rows))
            if (o.row.id == found->id)
                out.current = o;
    co_return out;
}

// What one transaction hands back to the caller.
struct ChangeState {
    NameTarget target;
    QString name;
    QString origin;
    QDateTime at;
    // Stays at changed = false until a transaction has written its row and entry; the callers
    // audit on that flag.
    NameOverrideOutcome outcome;
};

QCoro::Task<> setInTransaction(db::AppDatabase& tx, ChangeState* s)
{
    const NameTarget& t = s->target;
    // Read in the same transaction that writes the name, so the clash check and the write work on
    // one state of the library.
    const LibraryNameIndex index = co_await readLibraryNameIndex(tx);
    const QList<ChosenNameRow> chosen = co_await readChosenNameRows(tx);
    // Only a film's year takes part in the clash check; for a show it is dropped even if the
    // target has one.
    const std::optional<QString> year = t.kind == QLatin1String("movie") ? t.year : std::nullopt;
    // Comes before the tests for an unchanged name, so a name that clashes is refused even when it
    // is already the stored one.
    if (const std::optional<QString> clash =
            findNameClash(index, t.kind, normalizeTitleKey(s->name), chosen, t.tmdbId, t.tvdbId, year))
        throw NameOverrideFailure(titleCollisionMessage(t.kind, s->name, *clash));
    const OverridesOfKind overrides = co_await readOverrides(tx, t.kind, t.tmdbId, t.tvdbId);
    const std::optional<StoredOverride>& current = overrides.current;
    const QString from = current ? current->row.name : t.name;
    // Filled in before the early returns, which then report the names with changed = false and no
    // entry id.
    s->outcome = NameOverrideOutcome{false, s->name, from, std::nullopt};
    // Choosing the name the title already goes by, with no choice stored, writes nothing.
    if (!current && s->name == t.name.trimmed())
        co_return;
    // Both must match to skip the write: the same name with its origin going from "alias" to
    // "typed" is still a change and gets its own entry.
    if (current && current->row.name == s->name && current->origin == s->origin)
        co_return;
    // The target's id wins and the current row fills a gap. With a row holding TVDB 10 and TMDB 20
    // and a target that knows only TVDB 10, both ids are written back and 20 is not lost.
    std::optional<qint64> tvdb = positive(t.tvdbId) ? t.tvdbId : (current ? current->row.tvdbId : std::nullopt);
    std::optional<qint64> tmdb = positive(t.tmdbId) ? t.tmdbId : (current ? current->row.tmdbId : std::nullopt);
    // An id is never stored on two rows of one kind.
    for (const StoredOverride& other : overrides.rows) {
        if (current && other.row.id == current->row.id)
            continue;
        // When another row holds the wanted id, this one falls back to what it already had. If the
        // current row has only TMDB 20, the target brings TVDB 10 and another row owns 10, the
        // write keeps TMDB 20 and leaves TVDB empty.
        if (positive(tvdb) && other.row.tvdbId == tvdb)
            tvdb = current ? current->row.tvdbId : std::nullopt;
        if (positive(tmdb) && other.row.tmdbId == tmdb)
            tmdb = current ? current->row.tmdbId : std::nullopt;
    }
    // Reached when the other rows have taken each usable id; the throw leaves the transaction
    // before anything is written.
    if (!positive(tvdb) && !positive(tmdb))
        throw NameOverrideFailure(
            QStringLiteral("PEL could not keep the name: another choice already holds this match. Use Fix match to "
                           "check it, then try again."));
    // The provider's name is kept beside the choice so that clearing can return to it. A blank
    // target name falls back to the stored one, then to the chosen name itself.
    QString service = t.name.trimmed();
    if (service.isEmpty())
        service = current && !current->serviceName.isEmpty() ? current->serviceName : s->name;
    db::TitleOverrideWrite written;
    written.kind = t.kind;
    written.tvdbId = idValue(tvdb);
    written.tmdbId = idValue(tmdb);
    written.name = s->name;
    written.origin = s->origin;
    written.serviceName = service;
    written.updatedAt = db::Value(db::dateTimeToStoredSeconds(s->at));
    // Updating in place keeps the row's id and avoids a second row for the same match.
    if (current) {
        const qint64 currentId = current->row.id;
        co_await db::updateTitleOverride(tx, written, currentId);
    } else {
        co_await db::insertTitleOverride(tx, written);
    }
    TitleOverrideChange change;
    change.kind = t.kind;
    change.tvdbId = tvdb;
    change.tmdbId = tmdb;
    change.serviceName = service;
    // Left unset for a first choice, which the details then show as a null "before".
    if (current)
        change.before = TitleOverrideName{current->row.name, current->origin};
    change.after = TitleOverrideName{s->name, s->origin};
    change.reason = QStringLiteral("user");
    // The entry shares the transaction with the row, so neither is stored without the other.
    const qint64 id = co_await recordTitleOverride(tx, t, change, s->name, from, s->at);
    s->outcome = NameOverrideOutcome{true, s->name, from, id};
}

QCoro::Task<> clearInTransaction(db::AppDatabase& tx, ChangeState* s)
{
    const NameTarget& t = s->target;
    const OverridesOfKind overrides = co_await readOverrides(tx, t.kind, t.tmdbId, t.tvdbId);
    const std::optional<StoredOverride>& current = overrides.current;
    // The name to return to: the target's present one, or the service name stored with the choice
    // when that is blank.
    QString back = t.name.trimmed();
    if (back.isEmpty() && current)
        back = current->serviceName;
    // With no choice stored, clearing is not an error; it reports the same name on both sides and
    // leaves no entry.
    if (!current) {
        s->outcome = NameOverrideOutcome{false, back, back, std::nullopt};
        co_return;
    }
    const qint64 currentId = current->row.id;
    co_await db::deleteTitleOverride(tx, currentId);
    TitleOverrideChange change;
    change.kind = t.kind;
    // Ids come from the deleted row, not the target, because the row may hold one that the target
    // lacks and the entry must describe what was removed.
    change.tvdbId = current->row.tvdbId;
    change.tmdbId = current->row.tmdbId;
    change.serviceName = back;
    // "after" stays unset, which marks the change as a removal.
    change.before = TitleOverrideName{current->row.name, current->origin};
    change.reason = QStringLiteral("user");
    const qint64 id = co_await recordTitleOverride(tx, t, change, back, current->row.name, s->at);
    s->outcome = NameOverrideOutcome{true, back, current->row.name, id};
}

Json auditDetails(const NameTarget& t, const NameOverrideOutcome& o)
{
    return {{"kind", t.kind.toStdString()},
            {"tvdbId", idJson(t.tvdbId)},
            {"tmdbId", idJson(t.tmdbId)},
            {"from", o.from.toStdString()},
            {"to", o.to.toStdString()}};
}

}  // namespace title_override_detail

using namespace title_override_detail;

QCoro::Task<QStringList> dropStaleTitleOverrides(db::AppDatabase& tx, QString kind, QString path,
                                                 QSet<qint64> staleTmdbIds, QSet<qint64> staleTvdbIds,
                                                 AuditInTransaction audit, QDateTime at)
{
    QStringList dropped;
    // With no stale ids the table is not read at all.
    if (staleTmdbIds.isEmpty() && staleTvdbIds.isEmpty())
        co_return dropped;
    // Only the list of rows is wanted here, so the lookup gets no ids and its current row is not
    // used.
    const std::optional<qint64> noId;
    const OverridesOfKind overrides = co_await readOverrides(tx, kind, noId, noId);
    for (const StoredOverride& o : overrides.rows) {
        // One stale id is enough to make the row a candidate, even if its other id is not in the
        // stale sets. The usage test below then looks at both ids.
        const bool stale = (o.row.tvdbId && staleTvdbIds.contains(*o.row.tvdbId)) ||
                           (o.row.tmdbId && staleTmdbIds.contains(*o.row.tmdbId));
        if (!stale)
            continue;
        // Another library row still belongs to that show or film: its name stays.
        const bool used = co_await isProviderIdStillUsed(tx, kind, o.row.tvdbId, o.row.tmdbId);
        // This answer depends on the library rows as they are now, so the caller must have written
        // the new match first; otherwise the old rows would keep the name in use.
        if (used)
            continue;
        const qint64 staleId = o.row.id;
        co_await db::deleteTitleOverride(tx, staleId);
        // A row without a service name falls back to its chosen name, so the entry has a name to
        // show as the new one.
        const QString serviceName = o.serviceName.isEmpty() ? o.row.name : o.serviceName;
        NameTarget subject;
        subject.kind = kind;
        subject.name = serviceName;
        subject.tvdbId = o.row.tvdbId;
        subject.tmdbId = o.row.tmdbId;
        subject.path = path;
        TitleOverrideChange change;
        change.kind = kind;
        change.tvdbId = o.row.tvdbId;
        change.tmdbId = o.row.tmdbId;
        change.serviceName = serviceName;
        change.before = TitleOverrideName{o.row.name, o.origin};
        change.reason = QStringLiteral("rematch");
        // The new name is the service name and the old one the chosen name, since dropping the
        // choice brings the service name back.
        co_await recordTitleOverride(tx, subject, change, serviceName, o.row.name, at);
        // Without an audit function the name is still dropped and still has its Track Record
        // entry.
        if (audit) {
            Json details = Json::object();
            details["kind"] = kind.toStdString();
            details["tvdbId"] = idJson(o.row.tvdbId);
            details["tmdbId"] = idJson(o.row.tmdbId);
            details["name"] = o.row.name.toStdString();
            details["why"] = "the show or film was matched to something else";
            const QString operation = QStringLiteral("title_override_dropped");
            co_await audit(tx, operation, path, details);
        }
        dropped << o.row.name;
    }
    co_return dropped;
}

Json titleOverrideDetails(const TitleOverrideChange& change)
{
    Json d = Json::object();
    d["schemaVersion"] = 1;
    d["kind"] = change.kind.toStdString();
    d["tvdbId"] = idJson(change.tvdbId);
    d["tmdbId"] = idJson(change.tmdbId);
    // An unknown service name is written as null rather than as an empty string.
    d["serviceName"] = change.serviceName.isEmpty() ? Json(nullptr) : Json(change.serviceName.toStdString());
    d["before"] = nameJson(change.before);
    d["after"] = nameJson(change.after);
    d["reason"] = change.reason.toStdString();
    return d;
}

QCoro::Task<qint64> recordTitleOverride(db::AppDatabase& tx, NameTarget subject, TitleOverrideChange change,
                                        QString newName, QString oldName, QDateTime at)
{
    TrackRecordEntry entry;
    // Source and target are the same path because only the name in the database changes; no file
    // moves.
    entry.sourcePath = subject.path;
    entry.targetPath = subject.path;
    entry.originalFileName = oldName;
    entry.newFileName = newName;
    // A show's path is already its folder, while a film's path is its file and needs the parent:
    // "/tv/A" stays "/tv/A", but "/films/A/a.mkv" becomes "/films/A". An empty path stays empty.
    entry.sourceDirectory = subject.path.isEmpty()                  ? QString()
                            : subject.kind == QLatin1String("show") ? subject.path
                                                                    : subjectFolderOf(subject.path);
    entry.changedAt = at;
    entry.source = QStringLiteral("Vestibra");
    entry.changeType = change_type::titleOverride;
    entry.details = QString::fromUtf8(dumpJson(titleOverrideDetails(change), -1));
    const qint64 id = co_await tx.upsertTrackRecordEntry(entry);
    co_return id;
}

QString chosenNameDroppedNotice(const QStringList& names, const QString& actor)
{
    if (names.isEmpty())
        return {};
    QStringList quoted;
    for (const QString& n : names)
        quoted << u'"' + n + u'"';
    // Starts with a space so it can follow another sentence. Names A and B with the actor "The
    // merge" give: The merge removed the chosen names "A", "B", and so on; a single name drops the
    // plural s.
    return u' ' + actor + QStringLiteral(" removed the chosen name") + (names.size() > 1 ? QStringLiteral("s") : "") +
           u' ' + quoted.join(QStringLiteral(", ")) +
           QStringLiteral(", which belonged to the old match. Choose one again with Name… if you want it.");
}

std::optional<NameTarget> filmNameTarget(const QString& matchStatus, std::optional<qint64> tvdbId,
                                         std::optional<qint64> tmdbId, QString name, QString path,
                                         std::optional<QString> year)
{
    // Tests only that an id is present. A film whose ids are all zero or negative still gets a
    // target, and setName and clearName then refuse it through requireMatched.
    if (matchStatus != QLatin1String("Matched") || (!tvdbId && !tmdbId))
        return std::nullopt;
    return NameTarget{QStringLiteral("movie"), std::move(name), tvdbId, tmdbId, std::move(path), std::move(year)};
}

QCoro::Task<std::optional<ChosenNameRow>> readCurrentTitleOverride(db::AppDatabase& database, QString kind,
                                                                   std::optional<qint64> tmdbId,
                                                                   std::optional<qint64> tvdbId)
{
    const QList<ChosenNameRow> rows = co_await readChosenNameRows(database);
    const ChosenNames names(rows, {});
    co_return names.lookup(kind, tmdbId, tvdbId);
}

QCoro::Task<std::optional<NameTarget>> showNameTarget(db::AppDatabase& database, QString name,
                                                      QList<db::LibraryEpisode> rows)
{
    QList<std::optional<qint64>> ids;
    QString folder;
    for (const db::LibraryEpisode& r : std::as_const(rows)) {
        // Only matched rows have a say in the id, but the folder may come from an unmatched one:
        // it is the first that is not empty.
        if (r.matchStatus == QLatin1String("Matched"))
            ids << r.seriesTvdbId;
        if (folder.isEmpty())
            folder = showFolderOf(r.filePath);
    }
    // Ties go to the id seen first.
    QHash<qint64, int> counts;
    std::optional<qint64> best;
    // One pass finds the most frequent id: each usable id raises its count and takes the lead only
    // when it is strictly ahead. For 5, 7, 7 the lead goes to 5, stays there at one each, then
    // moves to 7. Missing, zero and negative ids are not counted.
    for (const std::optional<qint64>& id : std::as_const(ids))
        if (positive(id) && ++counts[*id] > (best ? counts.value(*best) : 0))
            best = id;
    if (!best)
        co_return std::nullopt;
    // The TMDB id is left empty, so a show target is identified by its TheTVDB id alone.
    NameTarget target{QStringLiteral("show"), name, best, std::nullopt, folder, {}};
    // The cached name is only an improvement on the given one. If the read fails it is logged and
    // the target keeps `name`; a missing or blank cached name has the same result.
    try {
        const qint64 bestId = *best;
        const db::QueryResult cached = co_await db::cachedSeriesName(database, bestId);
        if (!cached.isEmpty() && cached.rows.front()[0].isText() && !cached.rows.front()[0].text().trimmed().isEmpty())
            target.name = cached.rows.front()[0].text().trimmed();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Name…"),
                QStringLiteral("the cached series could not be read: ") + QString::fromUtf8(e.what()));
    }
    co_return target;
}

QCoro::Task<NameOverrideOutcome> TitleOverrideService::setName(NameTarget target, QString name, QString origin)
{
    // These checks come before the transaction, so a refusal here touches no table.
    requireMatched(target);
    // Trimmed after the length cut, because the cut can leave a space at the end. The tidy form is
    // what gets validated, compared and stored.
    const QString tidy = clampNameLength(name).trimmed();
    const QString refusal = validateFolderName(tidy);
    if (!refusal.isEmpty())
        throw NameOverrideFailure(refusal);
    if (!m_services.database)
        throw NameOverrideFailure(QStringLiteral("The library is not open."));
    auto state = std::make_shared<ChangeState>();
    state->target = target;
    state->name = tidy;
    // Brought to a known origin first, so the comparison with the stored row does not see a
    // difference that storing would remove.
    state->origin = storedOrigin(origin);
    state->at = now();
    // The work holds a plain pointer; the shared state lives in this coroutine until the
    // transaction has been awaited.
    ChangeState* held = state.get();
    std::function<QCoro::Task<>(db::AppDatabase&)> work = [held](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await setInTransaction(tx, held);
    };
    // A NameOverrideFailure thrown inside the work ends setName here, so a refused name is not
    // audited.
    co_await m_services.database->transaction(std::move(work));
    // Audited after the transaction and only for a real change; setting the same name again leaves
    // no audit entry.
    if (state->outcome.changed)
        co_await auditChange(QStringLiteral("title_override_set"), target, state->outcome);
    co_return NameOverrideOutcome(state->outcome);
}

QCoro::Task<NameOverrideOutcome> TitleOverrideService::clearName(NameTarget target)
{
    requireMatched(target);
    if (!m_services.database)
        throw NameOverrideFailure(QStringLiteral("The library is not open."));
    // No name or origin is set, since clearing works out the name to return to from the target and
    // the stored row.
    auto state = std::make_shared<ChangeState>();
    state->target = target;
    state->at = now();
    ChangeState* held = state.get();
    std::function<QCoro::Task<>(db::AppDatabase&)> work = [held](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await clearInTransaction(tx, held);
    };
    co_await m_services.database->transaction(std::move(work));
    if (state->outcome.changed)
        co_await auditChange(QStringLiteral("title_override_clear"), target, state->outcome);
    co_return NameOverrideOutcome(state->outcome);
}

QCoro::Task<> TitleOverrideService::auditChange(QString operation, NameTarget target, NameOverrideOutcome outcome)
{
    const Json details = auditDetails(target, outcome);
    // The audit target is the path, which may be empty; the ids in the details still tell which
    // title it was. Without an audit function a log line says the change was not audited.
    if (m_services.audit)
        co_await m_services.audit(operation, target.path, details);
    else
        logLine(QStringLiteral("TitleOverrideService"),
                QStringLiteral("audit log is not installed; ") + operation + QStringLiteral(" not audited"));
}

QString nameChangedTitle(const QString& to)
{
    return QStringLiteral("Now called “") + to + QStringLiteral("”");
}

QString nameChangedText(const QString& kind)
{
    // Any kind other than "show" gets the film sentence, which leaves out new episodes.
    return kind == QLatin1String("show")
               ? QStringLiteral("The library, Organize and renames use this name. Scans and new episodes keep it.")
               : QStringLiteral("The library, Organize and renames use this name. Scans keep it.");
}

}  // namespace pel
